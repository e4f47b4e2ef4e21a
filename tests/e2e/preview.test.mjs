// The live preview in the real program, under the release security policy: math with its fonts,
// diagrams drawn by the engine the page loads only for a document that has one, local images beside
// the document (and no web image), a document's fixed full-window element kept inside the pane,
// scrolling in step with the editor, the outline's jumps, and typing that reaches the preview.

import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { writeFileSync } from 'node:fs';
import { makeCorpus } from '../fixtures/preview/corpus.mjs';
import { makeHome, waitFor, withApp } from './harness.mjs';
import { focusEditor, press } from './support/editing.mjs';

const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/preview');

let home;
before(async () => {
    home = await makeHome();
});
after(() => home?.dispose());

/** Copies a fixture into a folder of the home; answers its path there. */
function place(fixture, folder = 'docs') {
    const target = home.path(folder, fixture);
    mkdirSync(path.dirname(target), { recursive: true });
    copyFileSync(path.join(fixtures, fixture), target);
    return target;
}

/** Waits until the preview shows an element matching `selector`. */
const shown = (app, selector, what = selector) =>
    waitFor(() => app.execute((selector) => document.querySelector(`.preview-scroll ${selector}`) !== null, selector), {
        what,
        ms: 30_000,
    });

/** Starts recording the page's security-policy violations in `window.__violations`. */
const recordViolations = (app) =>
    app.execute(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (event) =>
            window.__violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
        );
        return true;
    });

test('math renders with its own fonts', async (t) => {
    const doc = place('math.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await shown(app, '.katex-display', 'display math');
        const facts = await app.executeAsync((done) => {
            document.fonts.ready.then(() => {
                const math = document.querySelector('.preview-scroll .katex .mathnormal');
                done({
                    inline: document.querySelectorAll('.preview-scroll p .katex').length,
                    display: document.querySelectorAll('.preview-scroll .katex-display').length,
                    mathml: document.querySelectorAll('.preview-scroll math annotation[encoding="application/x-tex"]').length,
                    family: math ? getComputedStyle(math).fontFamily : null,
                    loaded: [...document.fonts].filter((f) => f.family.includes('KaTeX') && f.status === 'loaded').map((f) => f.family),
                    // (not "error": the client would take such a result for a failure)
                    failure: document.querySelector('.preview-scroll .katex-error')?.getAttribute('title') ?? null,
                });
            });
        });
        assert.equal(facts.inline, 1);
        assert.equal(facts.display, 2);
        assert.equal(facts.mathml, 3);
        assert.match(facts.family, /KaTeX_Math/);
        // The faces load once the formulas are laid out, which can come after `fonts.ready` settled.
        const loaded = await waitFor(
            () =>
                app.execute(() => {
                    const families = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family);
                    return families.includes('KaTeX_Math') && families.includes('KaTeX_Main') ? families : false;
                }),
            { what: `the KaTeX fonts (loaded at first: ${facts.loaded})` },
        );
        assert.ok(loaded.includes('KaTeX_Math') && loaded.includes('KaTeX_Main'));
        assert.match(facts.failure ?? '', /ParseError/, 'the invalid formula shows its error');
    });
});

test('a flowchart, a sequence diagram and a gantt chart render; the engine loads only with a diagram', async (t) => {
    const plain = place('plain.md');
    const diagrams = place('diagrams.md');
    await withApp(t, home, { args: [plain] }, async (app) => {
        await recordViolations(app);
        await shown(app, 'h1', 'the plain document');
        // Give a diagram pass the time it would take; none may load the engine's code.
        await new Promise((resolve) => setTimeout(resolve, 1500));
        const engineLinks = () => app.execute(() => document.querySelectorAll('link[href*="mermaid.core"]').length);
        assert.equal(await engineLinks(), 0, 'no diagram engine for a document without diagrams');

        await app.execute((file) => {
            window.__zuvra.emit('open-file', file);
            return true;
        }, diagrams);
        await waitFor(() => app.execute(() => document.querySelectorAll('.preview-scroll .mermaid-rendered svg').length === 3), {
            what: 'three drawn diagrams',
            ms: 30_000,
        });
        const facts = await app.execute(() => ({
            kinds: [...document.querySelectorAll('.preview-scroll .mermaid-rendered svg')].map((svg) => svg.getAttribute('aria-roledescription')),
            errors: document.querySelectorAll('.preview-scroll .mermaid-error').length,
            violations: window.__violations,
        }));
        assert.deepEqual(facts.kinds, ['flowchart-v2', 'sequence', 'gantt']);
        assert.equal(facts.errors, 0);
        assert.deepEqual(facts.violations, []);
        assert.ok((await engineLinks()) > 0, 'the engine was loaded for the diagrams');
    });
});

test('an image beside the document shows, its path with spaces and CJK; a web image does not', async (t) => {
    const doc = place('images.md', 'docs/图文 笔记');
    copyFileSync(path.join(fixtures, 'pixel.png'), home.file('docs/图文 笔记/图片 文件夹/小 图.png'));
    await withApp(t, home, { args: [doc] }, async (app) => {
        await recordViolations(app);
        const images = await waitFor(
            async () => {
                const state = await app.execute(() =>
                    [...document.querySelectorAll('.preview-scroll img')].map((img) => ({
                        src: img.getAttribute('src'),
                        width: img.naturalWidth,
                        complete: img.complete,
                        classes: img.className,
                    })),
                );
                return state.length === 2 && state.every((img) => img.complete) && !state[0].classes.includes('img-loading') ? state : undefined;
            },
            { what: 'both images to settle' },
        );
        assert.equal(images[0].src, `asset://localhost/${encodeURIComponent(home.path('docs/图文 笔记/图片 文件夹/小 图.png'))}`);
        assert.equal(images[0].width, 4);
        assert.equal(images[0].classes, '');
        assert.equal(images[1].src, 'https://example.com/remote.png');
        assert.equal(images[1].width, 0);
        const violations = await app.execute(() => window.__violations);
        assert.ok(violations.some((v) => v.startsWith('img-src https://example.com')), `blocked: ${violations}`);
    });
});

test('a document with a fixed full-window element stays inside the preview pane', async (t) => {
    const doc = place('overlay.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await shown(app, '#md-cover', 'the fixed element');
        const facts = await app.execute(() => {
            const cover = document.querySelector('#md-cover').getBoundingClientRect();
            const pane = document.querySelector('.preview-scroll').getBoundingClientRect();
            const editor = document.querySelector('.editor-host').getBoundingClientRect();
            const hit = document.elementFromPoint(editor.left + editor.width / 2, editor.top + editor.height / 2);
            return {
                inside: cover.left >= pane.left && cover.top >= pane.top && cover.right <= pane.right + 0.5 && cover.bottom <= pane.bottom + 0.5,
                editorHit: hit?.closest('.editor-host') !== null,
                coverHitInPane: document.elementFromPoint(pane.left + 20, pane.top + 20)?.closest('.preview-scroll') !== null,
            };
        });
        assert.deepEqual(facts, { inside: true, editorHit: true, coverHitInPane: true });
    });
});

/** The source line at the top of the editor, from its line-number gutter. */
const editorTopLine = (app) =>
    app.execute(() => {
        const scroller = document.querySelector('.cm-scroller').getBoundingClientRect();
        // Just below the 8 px margin the editor leaves above a line it scrolls to.
        const y = scroller.top + 10;
        for (const cell of document.querySelectorAll('.cm-lineNumbers .cm-gutterElement')) {
            const rect = cell.getBoundingClientRect();
            if (rect.height > 0 && rect.top <= y && rect.bottom > y) return Number(cell.textContent);
        }
        return null;
    });

/** The source line of the last anchored preview element at or above the preview's reading line. */
const previewTopLine = (app) =>
    app.execute(() => {
        const scroller = document.querySelector('.preview-scroll');
        const top = scroller.getBoundingClientRect().top + 8 + 1;
        let line = null;
        for (const el of scroller.querySelectorAll('[data-source-line]')) {
            if (el.getBoundingClientRect().top <= top) line = Number(el.getAttribute('data-source-line'));
        }
        return line;
    });

test('scrolling the editor brings the preview to the same source line, and back', async (t) => {
    const doc = place('long.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'Section 1' });
        await shown(app, 'h2[data-source-line="231"]', 'the long document');

        // The editor scrolled down: the preview follows to the same source line.
        await app.execute(() => {
            document.querySelector('.cm-scroller').scrollTop = 1400;
            return true;
        });
        let seen = null;
        const editorLine = await waitFor(async () => {
            seen = await editorTopLine(app);
            return seen !== null && seen > 20 ? seen : undefined;
        }, { what: 'the editor scrolled' }).catch((error) => {
            throw new Error(`${error.message} (top line ${seen})`);
        });
        await waitFor(async () => Math.abs((await previewTopLine(app)) - editorLine) <= 1, {
            what: `the preview at line ${editorLine}`,
        });

        // Past the lock's life, the preview to a later heading: the editor follows to its line.
        await new Promise((resolve) => setTimeout(resolve, 400));
        await app.execute(() => {
            const scroller = document.querySelector('.preview-scroll');
            const heading = scroller.querySelector('h2[data-source-line="171"]');
            scroller.scrollTop += heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top - 4;
            return true;
        });
        await waitFor(async () => (await editorTopLine(app)) === 171, { what: 'the editor at line 171' });
    });
});

test('the outline lists the headings and jumps to them', async (t) => {
    const doc = place('long.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'Section 1' });
        const items = await waitFor(
            async () => {
                const texts = await app.execute(() => [...document.querySelectorAll('.outline-item .outline-text')].map((e) => e.textContent));
                return texts.length === 21 ? texts : undefined;
            },
            { what: 'the outline' },
        );
        assert.equal(items[0], 'Long document');
        assert.equal(items[15], 'Section 15');
        await shown(app, '#section-15', 'the rendered heading');

        await app.browser.$('.outline-item[title="Section 15"]').click();
        const facts = await waitFor(
            async () => {
                const state = await app.execute(() => {
                    const scroller = document.querySelector('.preview-scroll');
                    const heading = scroller.querySelector('#section-15');
                    return {
                        headingTop: Math.round(heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top),
                        cursorLine: document.querySelector('.cm-activeLine')?.textContent ?? null,
                        active: document.querySelector('.outline-item.active')?.getAttribute('title') ?? null,
                    };
                });
                return state.cursorLine === '## Section 15' && state.active === 'Section 15' ? state : undefined;
            },
            { what: 'the jump to Section 15' },
        );
        assert.ok(Math.abs(facts.headingTop - 12) <= 1, `the heading stands 12 px below the top (${facts.headingTop})`);
    });
});

test('typing reaches the preview, block by block, rendered in the worker', async (t) => {
    const doc = place('plain.md');
    const { output } = await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'Plain' });
        await shown(app, 'h1', 'the document');
        const kept = await app.execute(() => {
            window.__firstHeading = document.querySelector('.preview-scroll h1');
            return true;
        });
        assert.ok(kept);
        await press(app, ['Control', 'End']);
        await press(app, ['Enter']);
        await press(app, ['Enter']);
        await press(app, 'typed words');
        await waitFor(() => app.execute(() => document.querySelector('.preview-scroll p:last-child')?.textContent === 'typed words'), {
            what: 'the typed paragraph',
        });
        const facts = await app.execute(() => ({
            same: document.querySelector('.preview-scroll h1') === window.__firstHeading,
            last: document.querySelector('.preview-scroll p:last-child')?.textContent,
            meta: document.querySelector('.preview-meta')?.textContent ?? '',
        }));
        assert.equal(facts.same, true, 'the unchanged heading kept its element');
        assert.equal(facts.last, 'typed words');
        assert.match(facts.meta, /^(\d+ms)?$/);
    });
    // The render and outline workers started under the release policy: nothing fell back to the page.
    assert.doesNotMatch(output, /\[(preview|outline)\] 后台线程/);
});

test('a large document keeps only the blocks near the view in the page, and still jumps, links and copies', async (t) => {
    const doc = home.path('docs', 'large.md');
    mkdirSync(path.dirname(doc), { recursive: true });
    const body = makeCorpus(600_000, 3).replace(/^#+ .*$/gm, (line) => line.replace(/#+/, '###'));
    const tail = Array.from({ length: 100 }, (_, i) => `Tail paragraph ${i}.`).join('\n\n');
    const text = `# Large start\n\n[to the far end](#far-end-heading)\n\n${body}\n\n# Far end heading\n\n${tail}\n\nThe last words.\n`;
    writeFileSync(doc, text);
    const lines = text.split('\n').length;
    await withApp(t, home, { args: [doc] }, async (app) => {
        await shown(app, '#large-start', 'the start of the document');
        const page = await waitFor(
            async () => {
                const state = await app.execute(() => ({
                    elements: document.querySelectorAll('.preview-scroll *').length,
                    // The whole text has arrived when the last group stands for the end of the document.
                    lastLine: Number(document.querySelector('.preview-scroll .preview-group:last-child')?.getAttribute('data-source-line') ?? 0),
                    far: document.querySelector('.preview-scroll #far-end-heading') !== null,
                    outline: [...document.querySelectorAll('.outline-item')].map((e) => e.getAttribute('title')),
                }));
                return state.lastLine > lines / 2 && state.outline.includes('Far end heading') ? state : undefined;
            },
            { what: 'the page and the outline of the whole document', ms: 60_000 },
        );
        assert.equal(page.far, false, 'the far end is not in the page');
        assert.ok(page.elements < 6000, `the page holds few elements (${page.elements})`);

        // The outline jumps to a heading far outside the blocks in the page. (Clicked from the page: the
        // floating outline and its long list may stand over what a pointer would aim at.)
        await app.execute(() => {
            document.querySelector('.outline-item[title="Far end heading"]').click();
            return true;
        });
        const jump = await waitFor(
            () =>
                app.execute(() => {
                    const scroller = document.querySelector('.preview-scroll');
                    const heading = scroller.querySelector('#far-end-heading');
                    return heading ? Math.round(heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top) : undefined;
                }),
            { what: 'the jump to the far heading' },
        );
        assert.ok(Math.abs(jump - 12) <= 1, `the heading stands 12 px below the top (${jump})`);

        // Back at the top, a link to the far heading goes there too.
        await app.execute(() => {
            document.querySelector('.preview-scroll').scrollTop = 0;
            return true;
        });
        await shown(app, 'a[href="#far-end-heading"]', 'the link at the top');
        await app.execute(() => {
            document.querySelector('.preview-scroll a[href="#far-end-heading"]').click();
            return true;
        });
        await waitFor(
            () =>
                app.execute(() => {
                    const scroller = document.querySelector('.preview-scroll');
                    const heading = scroller.querySelector('#far-end-heading');
                    if (!heading) return false;
                    const top = heading.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
                    return top >= 0 && top < scroller.clientHeight;
                }),
            { what: 'the link to reach the far heading' },
        );

        // Selecting the whole preview copies the text of the whole document.
        const copied = await app.execute(() => {
            const scroller = document.querySelector('.preview-scroll');
            const range = document.createRange();
            range.selectNodeContents(scroller);
            const selection = window.getSelection();
            selection.removeAllRanges();
            selection.addRange(range);
            const event = new ClipboardEvent('copy', { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
            scroller.dispatchEvent(event);
            const text = event.clipboardData.getData('text/plain');
            return { start: text.includes('Large start'), end: text.includes('The last words.'), length: text.length };
        });
        assert.equal(copied.start, true);
        assert.equal(copied.end, true);

        // Typing into one block changes only that block's elements: every group stays in the page as it was.
        // By now the render worker has paused long enough to rest: the one the typing wakes knows the page's blocks.
        await new Promise((resolve) => setTimeout(resolve, 2500));
        await app.execute(() => {
            document.querySelector('.preview-scroll').scrollTop = 0;
            return true;
        });
        await shown(app, '#large-start', 'the start of the document again');
        await app.execute(() => {
            window.__groups = [...document.querySelectorAll('.preview-scroll .preview-group')];
            window.__heading = document.querySelector('.preview-scroll #large-start');
            return true;
        });
        await focusEditor(app, { text: 'Large start' });
        await press(app, ['Control', 'Home']);
        await press(app, ['ArrowDown']);
        await press(app, ['ArrowDown']);
        await press(app, 'Now ');
        await waitFor(
            () => app.execute(() => document.querySelector('.preview-scroll a[href="#far-end-heading"]')?.parentElement.textContent.startsWith('Now to the far end')),
            { what: 'the typed words in the preview' },
        );
        const kept = await app.execute(() => {
            const groups = [...document.querySelectorAll('.preview-scroll .preview-group')];
            return {
                groups: groups.length === window.__groups.length && groups.every((g, i) => g === window.__groups[i]),
                heading: document.querySelector('.preview-scroll #large-start') === window.__heading,
            };
        });
        assert.deepEqual(kept, { groups: true, heading: true });
    });
});

test('a raw element left open does not hide the rest of the document', async (t) => {
    const doc = place('unclosed.md');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await shown(app, 'p', 'the document');
        const facts = await waitFor(
            async () => {
                const state = await app.execute(() => ({
                    headings: [...document.querySelectorAll('.preview-scroll h1')].map((h) => h.textContent),
                    end: document.querySelector('.preview-scroll')?.textContent.includes('The end.') ?? false,
                }));
                return state.headings.length === 2 ? state : undefined;
            },
            { what: 'both headings' },
        );
        assert.deepEqual(facts.headings, ['After the title', 'After the style']);
        assert.equal(facts.end, true);
    });
});

test('the properties dialog writes front matter into the document, and the preview leaves it out', async (t) => {
    const doc = place('plain.md', 'docs/properties');
    await withApp(t, home, { args: [doc] }, async (app) => {
        await focusEditor(app, { text: 'Plain' });
        await press(app, ['Control', 'Shift', 'd']);
        await waitFor(() => app.execute(() => document.querySelector('.front-matter-dialog .muted') !== null), {
            what: 'the properties dialog',
        });
        await app.browser.$('.front-matter-dialog .link-btn').click();
        await app.browser.$('.front-matter-dialog .fm-key').setValue('title');
        await app.browser.$('.front-matter-dialog .fm-value').setValue('Hello');
        await app.browser.$('.front-matter-dialog .primary-btn').click();
        const lines = await waitFor(
            async () => {
                const texts = await app.execute(() => [...document.querySelectorAll('.cm-line')].slice(0, 5).map((l) => l.textContent));
                return texts[0] === '---' ? texts : undefined;
            },
            { what: 'the block in the editor' },
        );
        assert.deepEqual(lines, ['---', 'title: Hello', '---', '', '# Plain']);
        const preview = await waitFor(
            async () => {
                const state = await app.execute(() => ({
                    first: document.querySelector('.preview-scroll > div > .preview-group > *')?.outerHTML ?? null,
                    text: document.querySelector('.preview-scroll')?.textContent ?? '',
                    dialog: document.querySelector('.front-matter-dialog') !== null,
                }));
                return state.first?.includes('data-source-line="5"') ? state : undefined;
            },
            { what: 'the preview counting the block lines' },
        );
        assert.equal(preview.first, '<h1 id="plain" data-source-line="5">Plain</h1>');
        assert.doesNotMatch(preview.text, /title: Hello/);
        assert.equal(preview.dialog, false);
    });
});
