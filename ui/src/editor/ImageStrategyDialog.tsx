// The question how to store one pasted, dropped or picked image, while the strategy setting is "ask".
// The answer serves that image only; the setting stays "ask".
import type { MouseEvent } from 'react';
import { translate } from '../i18n';
import { useUiStore, type ImageStrategyChoice } from '../state/uiStore';
import '../widgets/dialog.css';
import './ImageStrategyDialog.css';

/** The choices, in the order shown: value, title and description (source texts). */
export const IMAGE_STRATEGY_OPTIONS: readonly { value: ImageStrategyChoice; title: string; desc: string }[] = [
  {
    value: 'assetDir',
    title: '复制到资源目录',
    desc: '保存到文档同级的 .assets 目录，插入相对路径。便于同步与整体迁移（推荐）',
  },
  {
    value: 'base64',
    title: '内嵌为 Base64',
    desc: '图片编码进文档，单文件自包含。体积约增加 33%，文档变大后编辑会变卡',
  },
  {
    value: 'original',
    title: '引用原图路径',
    desc: '不复制文件，直接写入图片的绝对路径。原图移动后预览会失效',
  },
];

/** Always mounted by the root view; shows itself while an image-strategy question is pending. */
export function ImageStrategyDialog() {
  const request = useUiStore((s) => s.imageStrategyRequest);
  const answer = useUiStore((s) => s.resolveImageStrategy);
  if (!request) return null;

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) answer(null);
  };
  return (
    <div className="overlay" onMouseDown={onBackdrop}>
      <div className="dialog dialog-narrow" role="dialog" aria-label={translate('插入图片')}>
        <div className="dialog-header">
          <span className="dialog-title">{translate('插入图片')}</span>
          <span className="dialog-spacer" />
          <button type="button" className="icon-btn" aria-label={translate('取消')} onClick={() => answer(null)}>
            ✕
          </button>
        </div>
        <div className="dialog-body">
          <div className="strategy-file">{request.fileName}</div>
          {IMAGE_STRATEGY_OPTIONS.map((option) => (
            <button
              key={option.value}
              type="button"
              className="strategy-option"
              data-strategy={option.value}
              onClick={() => answer(option.value)}
            >
              <span className="strategy-title">{translate(option.title)}</span>
              <span className="strategy-desc">{translate(option.desc)}</span>
            </button>
          ))}
        </div>
        <div className="dialog-footer">
          <button type="button" className="btn ghost ghost-btn" onClick={() => answer(null)}>
            {translate('取消')}
          </button>
        </div>
      </div>
    </div>
  );
}
