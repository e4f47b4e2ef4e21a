import test from 'node:test';
import { makeHome, launch } from './harness.mjs';
const MB = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
test('rejection probe', async (t) => {
  const home = await makeHome();
  t.after(() => home.dispose());
  const app = await launch(home, { binary: MB, cwd: '/tmp' });
  try {
    await app.browser.url('file:///tmp/exp/page.html');
    const probes = [
      (done) => { Promise.reject('x').then(null, (e) => done({ e })); },
      (done) => { Promise.reject('x').catch((e) => setTimeout(() => done({ e }), 0)); },
      (done) => { new Promise((_, rej) => setTimeout(() => rej('late'), 10)).then(null, (e) => done({ e })); },
      (done) => { done({ ok: false, error: 'plain' }); },
      (done) => { done({ error: 'plain' }); },
      (done) => { done({ e: 'plain' }); },
    ];
    for (const p of probes) {
      try { console.log('OK', JSON.stringify(await app.executeAsync(p))); } catch (e) { console.log('ERR', e.message); }
    }
  } finally { await app.close(); }
});
