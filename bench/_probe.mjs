import { launch, makeHome, waitFor } from '../tests/e2e/harness.mjs';
import { makeCorpus } from '../tests/fixtures/preview/corpus.mjs';
const home = await makeHome();
const text = `${makeCorpus(1_000_000, 1)}\nThe end.\n`;
const doc = home.file('docs/big.md', text);
const app = await launch(home, { args: [doc] });
try {
  await app.waitForInterface();
  const t0 = Date.now();
  await waitFor(() => app.execute(() => document.querySelector('.preview-scroll [data-source-line]') !== null), { ms: 120_000, what: 'first' });
  console.log('first', Date.now() - t0);
  for (let i = 0; i < 60; i++) {
    await new Promise((r) => setTimeout(r, 2000));
    const s = await app.execute(() => [document.querySelectorAll('.preview-scroll > div > *').length, document.querySelector('.preview-meta').textContent, document.querySelector('.preview-scroll').textContent.includes('The end.')]);
    console.log(Date.now() - t0, s);
    if (s[2]) break;
  }
  await app.browser.$('.editor-host .cm-content').click();
  await app.browser.keys('zqxjkv');
  const t1 = Date.now();
  for (let i = 0; i < 30; i++) {
    await new Promise((r) => setTimeout(r, 1000));
    const s = await app.execute(() => [document.querySelector('.cm-content').textContent.includes('zqxjkv'), document.querySelector('.preview-scroll').textContent.includes('zqxjkv'), document.querySelector('.preview-meta').textContent]);
    console.log(Date.now() - t1, s);
    if (s[1]) break;
  }
} finally {
  await app.close();
  console.log(app.output().split('\n').filter((l) => /CONSOLE (ERROR|LOG)|preview\]|outline\]/.test(l)).join('\n'));
  await home.dispose();
}
