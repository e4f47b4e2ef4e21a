import test from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, launch, withApp } from './harness.mjs';
const MB = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
test('harness proof on MiniBrowser', async (t) => {
  const home = await makeHome();
  t.after(() => home.dispose());
  const app = await launch(home, { binary: MB, cwd: '/tmp' });
  try {
    await app.browser.url('file:///tmp/exp/page.html');
    await app.waitForInterface();
    console.log('title', await app.browser.getTitle());
    console.log(await app.invoke('ok', { a: [1, '二'] }));
    console.log(await app.invoke('nope', {}));
    console.log('env', await app.execute(() => 1));
    const r = await app.executeAsync((done) => {
      document.addEventListener('securitypolicyviolation', (e) => done({ d: e.effectiveDirective, p: e.originalPolicy }));
      const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true'; document.head.append(s);
      setTimeout(() => done('none'), 3000);
    });
    console.log('csp', r, await app.execute(() => window.__inlineRan ?? null));
    console.log('pid', app.pid, require_ps(app.pid));
  } finally {
    console.log('ending', await app.close());
    console.log(app.output());
  }
});
import { execSync } from 'node:child_process';
function require_ps(pid) { return execSync(`ps -o pid,ppid,args -p ${pid}`).toString(); }
