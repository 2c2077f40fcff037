// The built viewer page in headless Chromium against a fake shell: what it
// asks for from its address, how it splits and colours the answer, what a
// failure leaves, that its inline style needs the served nonce, and how it
// copes with large and hostile texts.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPage, servedInChromium, until } from './page_fake.mjs';

const env = servedInChromium();

const openViewer = (query, viewerText) =>
  openPage(env, `/viewer.html${query}`, {
    viewport: { width: 860, height: 620 },
    answers: { viewer_text: viewerText },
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

test('large and hostile texts are drawn as text and keep their classes; prints how long 5 MB take', async () => {
  const hostile = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>\u0000\u001b[31m\ufffd\u2028';
  const lineOf = (i) => `${String(i).padStart(6, '0')} ${hostile} ${'lorem ipsum dolor sit amet '.repeat(3)}`;
  const log = [];
  let size = 0;
  for (let i = 0; size < 5 * 1024 * 1024; i++) {
    log.push(lineOf(i));
    size += log.at(-1).length + 1;
  }
  const text = log.join('\n');
  // One line of 5 MB, with a pair of surrogates wherever it may be cut.
  const oneLine = `+${'y\u{1f600}'.repeat(5 * 1024 * 1024 / 3)}`;
  for (const [name, query, answer, lineCount, classes] of [
    ['5 MB log, many lines', '?kind=log&arg=x', text, log.length, ['']],
    ['5 MB diff, many lines', '?kind=diff&arg=x', text.replaceAll('\n0', '\n+0'), log.length, ['', 'add']],
    ['5 MB diff, one added line', '?kind=diff&arg=x', oneLine, 1, ['add']],
  ]) {
    const v = await openViewer(query, answer);
    await loaded(v.page);
    await v.page.waitForFunction(() => window.__paintedAt > window.__answeredAt);
    const ms = await v.page.evaluate(() => window.__paintedAt - window.__answeredAt);
    console.log(`viewer, ${name} (${answer.length} UTF-16 units, ${lineCount} lines): ${ms.toFixed(0)} ms from the `
      + 'answer to the first frame painted after it');
    const drawn = await v.page.$eval('#out', (o) => {
      const spans = [...o.querySelectorAll('span')];
      return {
        length: o.textContent.length,
        lines: o.textContent.split('\n').length - 1,
        classes: [...new Set(spans.map((s) => s.className))].sort(),
        cutInPairs: spans.filter((s) => /^[\udc00-\udfff]/.test(s.textContent)).length,
        elements: o.querySelectorAll('img, script').length,
      };
    });
    assert.deepEqual(
      drawn,
      { length: answer.length + 1, lines: lineCount, classes, cutInPairs: 0, elements: 0 },
      name,
    );
    assert.equal(await v.page.evaluate(() => window.__ran), undefined, name);
    await v.close();
  }
});
