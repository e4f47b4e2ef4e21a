// Where the active document lies: its folders as segments, counted from the workspace when it lies
// inside it. A folder segment finds that folder in the tree.
import { Fragment } from 'react';
import { useFileStore, useTabStore } from '../documents';
import { translate } from '../i18n';
import './Breadcrumb.css';

export interface BreadcrumbSegment {
  label: string;
  /** The path the segment stands for; none for an untitled document. */
  path: string | null;
}

/** The segments of `path`, relative to the workspace `root` when the path lies inside it. */
export function breadcrumbSegments(path: string | null, root: string | null, rootName: string): BreadcrumbSegment[] {
  if (path === null) return [{ label: translate('未保存的文档'), path: null }];
  const trimmedRoot = root?.replace(/\/+$/, '') ?? null;
  const inside = trimmedRoot !== null && trimmedRoot !== '' && path.startsWith(trimmedRoot + '/');
  const base = inside ? trimmedRoot : path.startsWith('/') ? '' : null;
  const rest = inside ? path.slice(trimmedRoot.length + 1) : path;
  const segments: BreadcrumbSegment[] = inside ? [{ label: rootName || translate('工作区'), path: trimmedRoot }] : [];
  let prefix = base;
  for (const part of rest.split('/')) {
    if (!part) continue;
    prefix = prefix === null ? part : `${prefix}/${part}`;
    segments.push({ label: part, path: prefix });
  }
  return segments;
}

export function Breadcrumb() {
  const tab = useTabStore((s) => s.tabs.find((t) => t.id === s.activeId) ?? null);
  const rootPath = useFileStore((s) => s.rootPath);
  const rootName = useFileStore((s) => s.rootName);
  if (!tab) return null;
  const segments = breadcrumbSegments(tab.path, rootPath, rootName);

  const reveal = (path: string) => {
    const files = useFileStore.getState();
    files.select(path);
    if (!files.expanded[path]) void files.toggleDir(path);
  };

  return (
    <div className="breadcrumb" title={tab.path ?? undefined}>
      {segments.map((segment, index) => {
        const last = index === segments.length - 1;
        return (
          <Fragment key={index}>
            {index > 0 && <span className="breadcrumb-sep">›</span>}
            {segment.path !== null && !last ? (
              <button type="button" className="breadcrumb-seg" onClick={() => reveal(segment.path!)}>
                {segment.label}
              </button>
            ) : (
              <span className="breadcrumb-current">{segment.label}</span>
            )}
          </Fragment>
        );
      })}
      {tab.dirty && <span className="breadcrumb-dirty" title={translate('未保存的修改')} />}
    </div>
  );
}
