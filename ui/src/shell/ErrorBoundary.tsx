import { Component, type ErrorInfo, type ReactNode } from 'react';
import { errorMessage } from '../bridge/errors';
import { translate } from '../i18n';
import '../widgets/dialog.css';
import './ErrorBoundary.css';

interface Props {
  children: ReactNode;
}

interface State {
  error: unknown;
  info: string | null;
}

/** Clears every value the page stored (settings, recent items, session snapshot, ...). */
function clearLocalData(): void {
  try {
    localStorage.clear();
  } catch {
    // a storage that cannot be cleared is no reason to keep the user on this screen
  }
}

/**
 * Shows a recovery screen instead of a tree that failed to render. Errors of event handlers and
 * asynchronous work never reach it; its three actions are the only way back.
 */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, info: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    // A thrown null or undefined still has to show the screen.
    return { error: error ?? new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[ErrorBoundary] 渲染异常', error, info.componentStack);
    this.setState({ info: info.componentStack ?? null });
  }

  render() {
    const { error, info } = this.state;
    if (!error) return this.props.children;
    const stack = info?.trim();
    return (
      <div className="error-boundary" role="alert">
        <h1>{translate('界面渲染出错')}</h1>
        <div className="error-message">{errorMessage(error)}</div>
        {stack && <pre className="error-stack">{stack}</pre>}
        <div className="error-actions">
          <button type="button" className="btn primary" onClick={() => this.setState({ error: null, info: null })}>
            {translate('重试')}
          </button>
          <button type="button" className="btn" onClick={() => location.reload()}>
            {translate('重新加载')}
          </button>
          <button
            type="button"
            className="btn danger"
            onClick={() => {
              clearLocalData();
              location.reload();
            }}
          >
            {translate('清空本地数据并重载')}
          </button>
        </div>
      </div>
    );
  }
}
