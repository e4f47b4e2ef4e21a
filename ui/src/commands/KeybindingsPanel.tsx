// The key-binding list of the settings dialog: every command with its accelerator, a filter, a key
// recorder per row, unbinding and resets, and the message when a key is taken by another command.
import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';
import { commandRegistry, effectiveAccel, eventToAccel, hasOverride, keyRecorder, type Command } from '.';
import { categoryLabels } from './CommandPalette';
import { getLocale, translate } from '../i18n';
import { useSettingsStore } from '../settings/settingsStore';

const titleOf = (command: Command) => translate(command.title, command.titleVars);

const categoryOf = (command: Command) => {
  const label = categoryLabels[command.category];
  return label === undefined ? command.category : translate(label);
};

/** The commands whose shown title, id or accelerator contains the query, ignoring case and outer spaces. */
export function filterCommands(commands: readonly Command[], search: string): Command[] {
  const query = search.trim().toLowerCase();
  if (query === '') return [...commands];
  return commands.filter(
    (command) =>
      titleOf(command).toLowerCase().includes(query) ||
      command.id.toLowerCase().includes(query) ||
      (effectiveAccel(command) ?? '').toLowerCase().includes(query),
  );
}

function Recorder({ onDone, onCancel }: { onDone: (accel: string | null) => void; onCancel: () => void }) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Every key is the recorder's: none reaches the field, the page or another handler.
    event.preventDefault();
    event.stopPropagation();
    if (event.key === 'Escape') return onCancel();
    if (event.key === 'Backspace' || event.key === 'Delete') return onDone(null);
    const accel = eventToAccel(event.nativeEvent);
    // A bare modifier names no chord yet: keep waiting for the key.
    if (accel) onDone(accel);
  };
  return (
    <input
      className="kb-record"
      autoFocus
      readOnly
      placeholder={translate('按下新的快捷键…（Esc 取消，Backspace 清除）')}
      onKeyDown={onKeyDown}
      onBlur={onCancel}
    />
  );
}

/** The key-binding editor below the last settings row. */
export function KeybindingsPanel() {
  const [commands] = useState(() => commandRegistry.all());
  const keybindings = useSettingsStore((s) => s.keybindings);
  const [search, setSearch] = useState('');
  const [recording, setRecording] = useState<string | null>(null);
  const [conflict, setConflict] = useState<string | null>(null);

  // While a row records, the shortcut dispatcher leaves every key to the recorder.
  useEffect(() => {
    if (recording === null) return;
    keyRecorder.recording = true;
    return () => {
      keyRecorder.recording = false;
    };
  }, [recording]);

  // The bindings are read through effectiveAccel and the titles through translate: `keybindings` and the
  // locale stand for them in the dependencies.
  const locale = getLocale();
  const shown = useMemo(() => filterCommands(commands, search), [commands, search, keybindings, locale]);

  const record = (command: Command, accel: string | null) => {
    const owner = useSettingsStore.getState().setKeybinding(command.id, accel);
    if (owner === null) {
      setConflict(null);
    } else {
      const holder = commands.find((c) => c.id === owner);
      setConflict(
        translate('「{accel}」已被「{title}」占用，未生效', { accel: accel ?? '', title: holder ? titleOf(holder) : owner }),
      );
    }
    setRecording(null);
  };

  const startRecording = (id: string) => {
    setRecording(id);
    setConflict(null);
  };

  const reset = (id: string) => {
    useSettingsStore.getState().resetKeybinding(id);
    setConflict(null);
  };

  const resetAll = () => {
    useSettingsStore.getState().clearKeybindings();
    setConflict(null);
  };

  return (
    <div className="keybindings-panel">
      <div className="kb-toolbar">
        <input
          className="kb-search"
          value={search}
          placeholder={translate('搜索命令或快捷键…')}
          onChange={(event) => setSearch(event.target.value)}
        />
        <button type="button" className="btn small" onClick={resetAll}>
          {translate('全部恢复默认')}
        </button>
      </div>
      {conflict !== null && <div className="kb-conflict">{conflict}</div>}
      <div className="kb-list">
        {shown.length === 0 ? (
          <div className="kb-empty">{translate('没有匹配的命令')}</div>
        ) : (
          shown.map((command) => {
            const isRecording = recording === command.id;
            const custom = hasOverride(command.id);
            const accel = effectiveAccel(command);
            return (
              <div key={command.id} className={custom ? 'kb-row custom' : 'kb-row'} data-command={command.id}>
                <span className="kb-category">{categoryOf(command)}</span>
                <span className="kb-title" title={command.id}>
                  {titleOf(command)}
                </span>
                {isRecording ? (
                  <Recorder onDone={(next) => record(command, next)} onCancel={() => setRecording(null)} />
                ) : (
                  <span className={accel ? 'kb-accel' : 'kb-accel empty'}>{accel ?? translate('未绑定')}</span>
                )}
                <span className="kb-actions">
                  {!isRecording && (
                    <button type="button" className="btn small ghost" onClick={() => startRecording(command.id)}>
                      {translate('修改')}
                    </button>
                  )}
                  {custom && !isRecording && (
                    <button type="button" className="btn small ghost" onClick={() => reset(command.id)}>
                      {translate('重置')}
                    </button>
                  )}
                </span>
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
