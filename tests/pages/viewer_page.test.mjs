// The built viewer page in headless Chromium: what it reads from its address,
// how it splits and colours the text, what a failure leaves, that its inline
// style needs the served nonce, and how it copes with large and hostile texts.
//
// The page reads its text from the program's scheme (viewer-text with the
// page's own query). Here the served pages' origin stands for the scheme's,
// in the page's policy too (the policy is the one the program serves, with
// that one name changed), and the test answers the text.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { servedInChromium, until } from './page_fake.mjs';

const env = servedInChromium();

// Runs in the page before its scripts: notes any use of the command channel,
// policy violations, when the page has drawn its text's first rows (and the
// frame after) and when it has cut every row (its block no longer busy).
function watchPage() {
  window.__bridge = [];
  window.webkit = {
    messageHandlers: {
      pelk: {
        postMessage: (m) => {
          window.__bridge.push(m);
          return new Promise(() => {});
        },
      },
    },
  };
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  new MutationObserver(() => {
    const out = document.getElementById('out');
    if (!out?.hasAttribute('data-shown')) return;
    if (window.__shownAt === undefined) {
      window.__shownAt = performance.now();
      requestAnimationFrame(() => setTimeout(() => (window.__paintedAt = performance.now()), 0));
    }
    if (!out.hasAttribute('aria-busy')) window.__cutAt ??= performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['aria-busy', 'data-shown'] });
}

// Opens the viewer at `query`; its text request is answered with `text`, or
// with `status` alone when that is not 200.
async function openViewer(query, text, { status = 200 } = {}) {
  const { origin } = env.site;
  const context = await env.browser.newContext({ viewport: { width: 860, height: 620 } });
  const asked = [];
  await context.route('**/favicon.ico', (route) => route.fulfill({ status: 204 }));
  await context.route(`${origin}/viewer.html**`, async (route) => {
    const response = await route.fetch();
    const headers = response.headers();
    headers['content-security-policy'] = headers['content-security-policy'].replaceAll('pelkapp://app', origin);
    await route.fulfill({ response, headers });
  });
  await context.route(`${origin}/viewer-text**`, async (route) => {
    asked.push(route.request().url().slice(origin.length));
    if (status !== 200) return route.fulfill({ status });
    return route.fulfill({
      status,
      headers: { 'Content-Type': 'text/plain; charset=utf-8', 'X-Content-Type-Options': 'nosniff' },
      body: text,
    });
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) errors.push(`console: ${m.text()}`);
  });
  await page.addInitScript(watchPage);
  const response = await page.goto(`${origin}/viewer.html${query}`);
  assert.equal(response.status(), 200);
  return {
    page,
    asked,
    bridge: () => page.evaluate(() => window.__bridge),
    settle: () => page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => setTimeout(r, 0)), 20))),
    problems: async () => {
      // Violation reports are queued as tasks; let them arrive.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      return [...errors, ...(await page.evaluate(() => window.__violations))];
    },
    close: () => context.close(),
  };
}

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

test('the page reads the text of its own query; the text is split at line feeds and coloured only as a diff', async () => {
  const cases = [
    {
      name: 'a diff: every line class, the first matching rule wins',
      query: '?kind=diff&arg=job%3A0a1b2c3d%2D4e5f',
      answer: DIFF,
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
      lines: ['|+ looks added\n', '|diff --git looks like a file\n', '|-x\n', '|\n'],
    },
    {
      name: 'no query: a log of the empty id',
      query: '',
      answer: "that job's gone",
      lines: ["|that job's gone\n"],
    },
    {
      name: 'keys present but empty stay empty; an empty answer is one empty line',
      query: '?kind=&arg=',
      answer: '',
      lines: ['|\n'],
    },
    {
      name: 'form decoding: escapes decoded, a bare plus is a space, an escaped one survives',
      query: '?kind=diff&arg=tree%3A%2Fhome%2Fu%2Fmy%20app%3Av2%5Cx+y%2Bz',
      answer: 'nothing changed. clean as a whistle.',
      lines: ['|nothing changed. clean as a whistle.\n'],
    },
    {
      name: 'kind compares exactly',
      query: '?kind=Diff&arg=x',
      answer: '+a\n-b',
      lines: ['|+a\n', '|-b\n'],
    },
  ];
  for (const c of cases) {
    const v = await openViewer(c.query, c.answer);
    await loaded(v.page);
    assert.deepEqual(v.asked, [`/viewer-text${c.query}`], c.name);
    assert.deepEqual(await v.bridge(), [], `${c.name}: nothing over the command channel`);
    assert.deepEqual(await lines(v.page), c.lines, c.name);
    assert.deepEqual(await v.problems(), [], c.name);
    await v.close();
  }
});

test('a refused read leaves "loading…" and asks nothing more', async () => {
  for (const status of [403, 404, 500]) {
    const v = await openViewer('?kind=log&arg=x', '', { status });
    await until('the read', async () => v.asked.length === 1);
    await v.settle();
    assert.equal(await v.page.textContent('#out'), 'loading…', `${status}`);
    assert.equal(await v.page.getAttribute('#out', 'data-shown'), null, `${status}`);
    assert.equal(v.asked.length, 1);
    assert.deepEqual(await v.bridge(), []);
    // Only the failed load is reported, as the browser reports any.
    assert.ok((await v.problems()).every((p) => /status of \d+/.test(p)), `${status}`);
    await v.close();
  }
});

test('the served policy lets the viewer connect to its text and nowhere else', async () => {
  const connect = (csp) => csp.split(';').map((d) => d.trim().split(/\s+/)).find(([name]) => name === 'connect-src')?.slice(1);
  assert.deepEqual(connect(env.site.served['/viewer.html'].csp), ['ipc:', 'http://ipc.localhost', 'pelkapp://app/viewer-text']);
  assert.deepEqual(connect(env.site.served['/index.html'].csp), ['ipc:', 'http://ipc.localhost']);
  const v = await openViewer('?kind=log&arg=x', 'text');
  await loaded(v.page);
  const reads = await v.page.evaluate(async () => {
    const tries = ['viewer-text?kind=log&arg=y', 'viewer-texts', 'index.html', 'viewer-text/../index.html'];
    return Promise.all(tries.map((t) => fetch(t).then((r) => `${t} ${r.status}`, () => `${t} refused`)));
  });
  assert.deepEqual(reads, ['viewer-text?kind=log&arg=y 200', 'viewer-texts refused', 'index.html refused',
    'viewer-text/../index.html refused']);
  const refused = await v.problems();
  assert.equal(refused.filter((p) => /^connect-src /.test(p)).length, 3, refused.join('\n'));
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
      await page.waitForFunction(() => window.__paintedAt !== undefined, null, { timeout: 60_000 });
      // From the text's arrival (the end of its response) on.
      const answeredAt = await page.evaluate(() =>
        performance.getEntriesByType('resource').find((e) => e.name.includes('/viewer-text')).responseEnd);
      const firstFrame = await page.evaluate(() => window.__paintedAt) - answeredAt;
      assert.ok(await showsStart(page, answer), `${c.name}: the first line shows`);
      await cut(page);
      await page.waitForFunction(() => window.__cutAt !== undefined);
      const allCut = await page.evaluate(() => window.__cutAt) - answeredAt;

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
