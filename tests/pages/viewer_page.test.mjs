// The built viewer page in headless Chromium against a fake shell: what it
// asks for from its address, how it splits and colours the answer, what a
// failure leaves, that its inline style needs the served nonce, and how it
// copes with large and hostile texts.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPage, servedInChromium, until } from './page_fake.mjs';

const env = servedInChromium();

// The page notes when it has cut every row of its text (its block is no longer
// busy), for the tests that time it.
function noteCut() {
  new MutationObserver((m, o) => {
    if (document.getElementById('out')?.hasAttribute('aria-busy') !== false) return;
    window.__cutAt = performance.now();
    o.disconnect();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['aria-busy'] });
}

const openViewer = (query, viewerText) =>
  openPage(env, `/viewer.html${query}`, {
    viewport: { width: 860, height: 620 },
    answers: { viewer_text: viewerText },
    init: noteCut,
  });

const loaded = (page) => page.waitForFunction(() => document.getElementById('out').textContent !== 'loading…');

// Each drawn line as "class|text" (an unclassed line as "|text").
const lines = (page) => page.$$eval('#out span', (spans) => spans.map((s) => `${s.className}|${s.textContent}`));

const DIFF = [
  'diff --git a/x b/x',
  'index 1c2d..3e4f 100644',
  'new file mode 100644',
  '--- a/x',
  '+++ b/x',
  '@@ -1,3 +1,3 @@ fn main',
  ' context',
  '-removed',
  '+added',
  '---was a removed "--" line',
  '+++is an added "++" line',
  '\\ No newline at end of file',
  'crlf line\r',
  'Binary files a/logo.png and b/logo.png differ',
].join('\n');

test('the address decides what is asked for; the answer is split at line feeds and coloured only as a diff', async () => {
  const cases = [
    {
      name: 'a diff: every line class, the first matching rule wins',
      query: '?kind=diff&arg=job%3A0a1b2c3d%2D4e5f',
      answer: DIFF,
      args: { kind: 'diff', arg: 'job:0a1b2c3d-4e5f' },
      lines: [
        'file|diff --git a/x b/x\n',
        '|index 1c2d..3e4f 100644\n',
        '|new file mode 100644\n',
        'file|--- a/x\n',
        'file|+++ b/x\n',
        'hunk|@@ -1,3 +1,3 @@ fn main\n',
        '| context\n',
        'del|-removed\n',
        'add|+added\n',
        'file|---was a removed "--" line\n',
        'file|+++is an added "++" line\n',
        '|\\ No newline at end of file\n',
        '|crlf line\r\n',
        '|Binary files a/logo.png and b/logo.png differ\n',
      ],
    },
    {
      name: 'a log: no classes, a final line feed gives a last empty line',
      query: '?kind=log&arg=0a1b2c3d-4e5f',
      answer: '+ looks added\ndiff --git looks like a file\n-x\n',
      args: { kind: 'log', arg: '0a1b2c3d-4e5f' },
      lines: ['|+ looks added\n', '|diff --git looks like a file\n', '|-x\n', '|\n'],
    },
    {
      name: 'no query: a log of the empty id',
      query: '',
      answer: "that job's gone",
      args: { kind: 'log', arg: '' },
      lines: ["|that job's gone\n"],
    },
    {
      name: 'keys present but empty stay empty; an empty answer is one empty line',
      query: '?kind=&arg=',
      answer: '',
      args: { kind: '', arg: '' },
      lines: ['|\n'],
    },
    {
      name: 'form decoding: escapes decoded, a bare plus is a space, an escaped one survives',
      query: '?kind=diff&arg=tree%3A%2Fhome%2Fu%2Fmy%20app%3Av2%5Cx+y%2Bz',
      answer: 'nothing changed. clean as a whistle.',
      args: { kind: 'diff', arg: 'tree:/home/u/my app:v2\\x y+z' },
      lines: ['|nothing changed. clean as a whistle.\n'],
    },
    {
      name: 'kind compares exactly',
      query: '?kind=Diff&arg=x',
      answer: '+a\n-b',
      args: { kind: 'Diff', arg: 'x' },
      lines: ['|+a\n', '|-b\n'],
    },
  ];
  for (const c of cases) {
    const v = await openViewer(c.query, c.answer);
    await loaded(v.page);
    assert.deepEqual(await v.calls(), [{ cmd: 'viewer_text', args: c.args }], c.name);
    assert.deepEqual(await lines(v.page), c.lines, c.name);
    assert.deepEqual(await v.problems(), [], c.name);
    await v.close();
  }
});

test('a failed call leaves "loading…" and asks nothing more', async () => {
  const v = await openViewer('?kind=log&arg=x', { reject: 'Command viewer_text not found' });
  await until('the call', async () => (await v.calls()).length === 1);
  await v.settle();
  assert.equal(await v.page.textContent('#out'), 'loading…');
  assert.equal((await v.calls()).length, 1);
  assert.deepEqual(await v.problems(), []);
  await v.close();
});

test('the inline style applies through the served nonce only', async () => {
  const v = await openViewer('?kind=diff&arg=x', '+a');
  await loaded(v.page);
  const style = await v.page.evaluate(() => {
    const css = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
    const before = { body: css('body', 'backgroundColor'), add: css('.add', 'color'), pad: css('pre', 'paddingLeft') };
    // A style without the nonce, and a style attribute, are refused.
    const s = document.createElement('style');
    s.textContent = 'body { background: rgb(1, 2, 3) !important }';
    document.head.append(s);
    document.getElementById('out').setAttribute('style', 'color: rgb(4, 5, 6) !important');
    return { before, after: { body: css('body', 'backgroundColor'), out: css('#out', 'color') } };
  });
  assert.deepEqual(style, {
    before: { body: 'rgb(29, 23, 48)', add: 'rgb(212, 255, 58)', pad: '22px' },
    after: { body: 'rgb(29, 23, 48)', out: 'rgb(246, 243, 255)' },
  });
  const html = await (await fetch(`${env.site.origin}/viewer.html`)).text();
  assert.match(html, /<style nonce="test">/);
  const refused = await v.problems();
  assert.ok(refused.length > 0 && refused.every((p) => /style-src/.test(p)), refused.join('\n'));
  await v.close();
});

// ---- large texts: only the rows on screen are elements ------------------------------

// Waits (up to 30 s) until cond() holds: a scroll by a key reaches the page
// a frame or more after the key.
async function eventually(cond) {
  for (let i = 0; i < 600 && !(await cond()); i++) await new Promise((r) => setTimeout(r, 50));
  return cond();
}

const cut = (page) => page.waitForFunction(() => !document.getElementById('out').hasAttribute('aria-busy'), null,
  { timeout: 120_000 });

// The row elements the user sees (inside the window), top to bottom.
const onScreen = (page) => page.$$eval('#out span', (spans) => spans
  .map((s) => ({ s, r: s.getBoundingClientRect() }))
  .filter(({ r }) => r.bottom > 0.5 && r.top < innerHeight - 0.5)
  .map(({ s, r }) => ({ text: s.textContent, cls: s.className, top: r.top, bottom: r.bottom,
    last: s === s.parentElement.lastElementChild, first: s === s.parentElement.firstElementChild })));

// The text's first row at the top of the window, or its last row wholly in
// view at the bottom of a window scrolled to the end.
const showsStart = async (page, text) => {
  const row = (await onScreen(page))[0];
  return row?.first === true && row.top >= 0 && row.text.length > 1 && text.startsWith(row.text.slice(0, -1));
};
const showsEnd = async (page, text) => {
  const row = (await onScreen(page)).at(-1);
  const bottom = await page.evaluate(() => innerHeight);
  return row?.last === true && row.bottom <= bottom + 0.5 && row.text.length > 1 && text.endsWith(row.text.slice(0, -1));
};

// Numbered lines: which line a row of one shows.
const numberOf = (row) => Number(/^[+ ]?(\d+)/.exec(row.text)?.[1]);

const hostile = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>\u0000\u001b[31m\ufffd\u2028';

function text5mb(lineOf) {
  const lines = [];
  for (let size = 0, i = 0; size < 5 * 1024 * 1024; i++) {
    lines.push(lineOf(i));
    size += lines.at(-1).length + 1;
  }
  return lines;
}

test('a 5 MB answer draws a screenful of elements at once and reaches its end with the keys; prints how long it takes',
  async () => {
    const y = ['the first line', ...Array(2_600_000).fill('y'), 'the last line'];
    const numbered = text5mb((i) => String(i).padStart(7, '0'));
    const busy = text5mb((i) => `${i % 3 ? '+' : ' '}${String(i).padStart(6, '0')} ${hostile} ${'lorem ipsum '.repeat(8)}`);
    // One line of 5 MB, a pair of surrogates wherever it may be cut.
    const long = `+${'y\u{1f600}'.repeat(5 * 1024 * 1024 / 3)}`;
    const cases = [
      { name: '10 lines (the reference)', kind: 'log', lines: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'] },
      { name: "2.6 million lines of 'y'", kind: 'log', lines: y },
      { name: `${numbered.length} numbered lines`, kind: 'log', lines: numbered, numbered: true },
      { name: `a diff of ${busy.length} long hostile lines`, kind: 'diff', lines: busy, numbered: true },
      { name: 'a diff of one line', kind: 'diff', lines: [long] },
    ];
    for (const c of cases) {
      const answer = c.lines.join('\n');
      const v = await openViewer(`?kind=${c.kind}&arg=x`, answer);
      const { page } = v;
      await page.waitForFunction(() => window.__paintedAt > window.__answeredAt, null, { timeout: 60_000 });
      const firstFrame = await page.evaluate(() => window.__paintedAt - window.__answeredAt);
      assert.ok(await showsStart(page, answer), `${c.name}: the first line shows`);
      await cut(page);
      const allCut = await page.evaluate(() => window.__cutAt - window.__answeredAt);

      for (const key of ['End', 'Home', 'Control+End']) {
        await page.keyboard.press(key);
        const there = await eventually(() => (key === 'Home' ? showsStart(page, answer) : showsEnd(page, answer)));
        assert.ok(there, `${c.name}: ${key} shows the ${key === 'Home' ? 'first' : 'last'} line: `
          + JSON.stringify((await onScreen(page)).slice(0, 2).map((r) => ({ ...r, text: r.text.slice(0, 50) }))));
      }
      const elements = await page.$$eval('#out *', (e) => e.length);
      assert.ok(elements < 150, `${c.name}: ${elements} elements`);

      if (c.numbered) {
        // Page by page from the top: each screen goes on from the one before,
        // its lines in order (the rows that begin a line carry its number).
        const numbers = async () => (await onScreen(page)).map(numberOf).filter((n) => !Number.isNaN(n));
        // Rows drawn from the top of the window to its bottom: the page has
        // caught up with the scroll.
        const covered = async () => {
          const rows = await onScreen(page);
          return rows.length > 0 && rows[0].top <= 20 && rows.at(-1).bottom >= 600;
        };
        // A key the engine scrolls by itself (a text shorter than the block's
        // bound) scrolls smoothly: the screen counts once it no longer moves.
        const still = () => page.evaluate(() => new Promise((done) => {
          let [y, frames] = [scrollY, 0];
          const next = () => {
            frames = scrollY === y ? frames + 1 : 0;
            y = scrollY;
            if (frames === 3) done(true);
            else requestAnimationFrame(next);
          };
          requestAnimationFrame(next);
        }));
        await page.keyboard.press('Home');
        assert.ok(await eventually(async () => await still() && await showsStart(page, answer) && await covered()), c.name);
        let previous = await numbers();
        for (let i = 0; i < 5; i++) {
          await page.keyboard.press('PageDown');
          assert.ok(await eventually(async () => await still() && (await numbers())[0] !== previous[0] && await covered()),
            `${c.name}: page ${i} moved`);
          const now = await numbers();
          assert.ok(now[0] > previous[0] && now[0] <= previous.at(-1) + 1, `${c.name}: page ${i} starts at ${now[0]}, `
            + `the one before showed ${previous[0]} to ${previous.at(-1)}`);
          assert.ok(now.every((n, j) => n === now[0] + j), `${c.name}: page ${i} in order: ${now}`);
          previous = now;
        }
      }
      if (c.kind === 'diff') {
        // Every row of a line has the line's class: "+" lines are additions.
        let line = null;
        for (const r of await onScreen(page)) {
          if (c.numbered ? !Number.isNaN(numberOf(r)) : true) line = c.numbered ? r.text[0] : c.lines[0][0];
          if (line !== null) assert.equal(r.cls, line === '+' ? 'add' : '', `${c.name}: ${r.text.slice(0, 30)}`);
        }
      }
      assert.equal(await page.evaluate(() => window.__ran), undefined, c.name);
      console.log(`viewer, ${c.name} (${(answer.length / 1024 / 1024).toFixed(1)} M UTF-16 units): `
        + `${firstFrame.toFixed(0)} ms from the answer to the first frame painted after it, `
        + `${allCut.toFixed(0)} ms until every row is cut`);
      assert.deepEqual(await v.problems(), [], c.name);
      await v.close();
    }
  });

// The window's width decides where a long line is cut: every row fits in it
// on one line, whatever its tabs, wide characters and pairs of surrogates,
// and no character is lost or split; after a resize too.
test('rows fit the width: long lines are cut between characters, tabs and wide ones counted', async () => {
  const lines = [
    'short',
    'x'.repeat(500),
    '\tindented\tby\ttabs\t'.repeat(20),
    '漢字とかなの長い行'.repeat(40),
    'emoji 😀🎉 and more '.repeat(30),
    'e\u0301 combined '.repeat(50),
    '',
    'end',
  ];
  const v = await openViewer('?kind=log&arg=x', lines.join('\n'));
  await cut(v.page);
  for (const width of [860, 420]) {
    await v.page.setViewportSize({ width, height: 4000 }); // every row on screen
    await cut(v.page);
    await v.page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => r(true))));
    const rows = await v.page.$$eval('#out span', (spans) => spans.map((s) => ({
      text: s.textContent,
      lines: new Set([...s.getClientRects()].filter((r) => r.width > 0).map((r) => r.top)).size,
    })));
    const wrapped = rows.filter((r) => r.lines > 1);
    assert.deepEqual(wrapped, [], `width ${width}: rows that wrap`);
    assert.equal(rows.map((r) => r.text.slice(0, -1)).join(''), lines.join(''), `width ${width}: the text, in order`);
    assert.ok(rows.every((r) => !/[\ud800-\udbff]\n$/.test(r.text)), `width ${width}: no pair cut`);
    assert.ok(rows.length > lines.length + 10, `width ${width}: long lines were cut (${rows.length} rows)`);
  }
  assert.deepEqual(await v.problems(), []);
  await v.close();
});

test('select all and copy takes the whole text, not only the rows on screen', async () => {
  const text = Array.from({ length: 100_000 }, (_, i) => `line ${i}`).join('\n');
  const v = await openViewer('?kind=log&arg=x', text);
  await cut(v.page);
  await v.page.evaluate(() => addEventListener('copy', (e) => (window.__copied = e.clipboardData.getData('text/plain'))));
  await v.page.keyboard.press('Control+a');
  await v.page.keyboard.press('Control+c');
  assert.equal(await v.page.evaluate(() => window.__copied), text);
  await v.close();
});
