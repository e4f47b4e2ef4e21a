const PROBE_ID = 'csp-probe-zuvra';
const PROBE_COLOUR = 'rgb(1, 2, 3)';

const BLOCKED_MESSAGE = [
  '[Zuvra] 内联样式已被 CSP 拦截：编辑器与预览的样式将大面积失效。',
  '请检查外壳配置的安全部分（config/app_config.hpp），以下两项必须同时成立：',
  "  1. 安全策略 kReleasePolicy 的 style-src 保留 'unsafe-inline'；",
  "  2. 样式豁免 kStyleExemption 含有 \"style-src\"，即外壳不向 style-src 自动插入脚本哈希或 nonce（插入的 nonce 会让 'unsafe-inline' 失效）。",
].join('\n');

/**
 * Checks at start-up that an inline style element takes effect under the page's security policy;
 * the editor, preview, math and diagrams all depend on it. Logs what to fix when it does not.
 */
export function checkInlineStyles(): void {
  const style = document.createElement('style');
  const probe = document.createElement('div');
  try {
    style.textContent = `#${PROBE_ID}{color:rgb(1,2,3)}`;
    probe.id = PROBE_ID;
    document.head.append(style);
    document.body.append(probe);
    if (getComputedStyle(probe).color !== PROBE_COLOUR) console.error(BLOCKED_MESSAGE);
  } catch {
    // the self-test must never keep the interface from starting
  } finally {
    probe.remove();
    style.remove();
  }
}
