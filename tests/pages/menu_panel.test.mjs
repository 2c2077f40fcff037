// The built tray panel in headless Chromium against a fake shell: what it
// draws from the panel state, the commands its controls send, when it
// rebuilds, and that texts from the core stay text.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { coreAnswer, fromCore, openPage, servedInChromium, until } from './page_fake.mjs';

const env = servedInChromium();

const HOTKEYS = ['Ctrl+Alt+Space', 'Ctrl+Shift+Space', 'Alt+Space', 'Ctrl+Alt+Z'];

// The panel's state as the core writes it (fixtures/core_answers.json), with
// these values.
const menuState = (over = {}) => fromCore('menu_state', {
  project: null,
  recents: [],
  jobs: [],
  hotkey: 'Ctrl+Alt+Space',
  hotkeys: HOTKEYS,
  shell: 'bash',
  version: '0.1.0',
  autostart: false,
  ...over,
});

// A job of the panel's list as the core writes it, with these values.
const job = (status, title, over = {}) => fromCore(coreAnswer('menu_state').jobs[0], {
  id: '00000000-0000-4000-8000-000000000000',
  title,
  agent: 'claude',
  project: 'shop',
  status,
  word: { running: 'cooking', succeeded: 'served', failed: 'flopped', inTerminal: 'in terminal' }[status],
  lastStep: `${title} step`,
  branch: null,
  settled: false,
  started: '2026-01-02T03:04:05Z',
  ended: null,
  ...over,
});

// Opens the panel in a window of the `menu` size and waits for its first draw.
async function openPanel(state, answers = {}) {
  const p = await openPage(env, '/menu.html', {
    viewport: { width: 340, height: 560 },
    answers: { menu_state: state, ...answers },
  });
  await p.page.waitForSelector('#menu .head');
  await until('the panel to subscribe', async () => (await p.sent('event.listen')).length === 3);
  return p;
}

// The panel as a tree: an element with element children is {"tag.class": [children]},
// any other element "tag.class: text"; a select lists its entries as "text=value",
// the chosen one marked with "*"; a checkbox reads on/off; bare text is quoted.
const outline = (page, selector = '#menu > *') =>
  page.$$eval(selector, (kids) => {
    const walk = (n) => {
      if (n.nodeType === Node.TEXT_NODE) return JSON.stringify(n.textContent);
      const name = [n.localName, ...n.classList].join('.');
      if (n.localName === 'select') {
        return { [name]: [...n.options].map((o) => `${o.selected ? '*' : ''}${o.text}=${o.value}`) };
      }
      if (n.localName === 'input') return `${name}[${n.type}]: ${n.checked ? 'on' : 'off'}`;
      if (n.children.length === 0) return `${name}: ${n.textContent}`;
      return { [name]: [...n.childNodes].map(walk) };
    };
    return kids.map(walk);
  });

// Remembers the panel's draws so far; rebuilt() tells whether it has been drawn anew since.
async function watchRebuilds(page) {
  await page.evaluate(() => {
    window.__drawn = document.getElementById('menu').dataset.drawn;
  });
  return () => page.evaluate(() => document.getElementById('menu').dataset.drawn !== window.__drawn);
}

test('with no project and no jobs the panel shows its six parts, and its buttons send their commands', async () => {
  const p = await openPanel(menuState(), {
    open_wheel: null,
    edit_wheel: null,
    quit: null,
    set_autostart: { reject: 'no autostart folder' },
  });
  assert.deepEqual(await outline(p.page), [
    { 'div.row.head': ['div.logo: pelk', 'div.dim: v0.1.0 · Ctrl+Alt+Space'] },
    {
      section: [
        'div.label: project',
        'div.big: no project yet',
        { select: ['*switch project…=', 'choose a folder…=__choose'] },
        { 'div.row': ['button.lime: open the wheel', 'button: edit wheel'] },
      ],
    },
    {
      'section.jobs': [
        { 'div.row': ['div.label: jobs · 0 cooking'] },
        'div.dim: nothing cooking. hold the hotkey and flick a slice.',
      ],
    },
    {
      section: [
        'div.label: settings',
        {
          select: [
            '*hotkey: Ctrl+Alt+Space=Ctrl+Alt+Space',
            'hotkey: Ctrl+Shift+Space=Ctrl+Shift+Space',
            'hotkey: Alt+Space=Alt+Space',
            'hotkey: Ctrl+Alt+Z=Ctrl+Alt+Z',
          ],
        },
        { 'label.check': ['input[checkbox]: off', '" start at login"'] },
        'div.dim: agents run in bash',
      ],
    },
    { 'div.row.foot': ['button.tiny: quit pelk'] },
  ]);
  // The captions are upper-cased by the style sheet only.
  assert.equal(await p.page.innerText('#menu .label'), 'PROJECT');

  await p.page.click('text=open the wheel');
  await p.page.click('text=edit wheel');
  await p.page.click('text=quit pelk');
  // A refused start-up change says nothing: the box keeps the click until the next draw.
  assert.ok((await p.page.$eval('input[type=checkbox]', (e) => e.getBoundingClientRect().width)) > 0, 'drawn');
  await p.page.click('input[type=checkbox]');
  await p.settle();
  assert.deepEqual(
    (await p.calls()).filter((c) => !['event.listen', 'menu_state'].includes(c.cmd)),
    [
      { cmd: 'open_wheel', args: { ring: null } },
      { cmd: 'edit_wheel', args: {} },
      { cmd: 'quit', args: {} },
      { cmd: 'set_autostart', args: { on: true } },
    ],
  );
  assert.equal((await p.sent('menu_state')).length, 1);
  assert.equal(await p.page.isChecked('input[type=checkbox]'), true);
  assert.equal(await p.page.$('.problem'), null);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('a project with recents and jobs: names, the five newest rows, the cooking count and clear done', async () => {
  const jobs = [
    job('succeeded', 'Fix Login'),
    job('running', 'Ship it', { lastStep: '', project: 'Shop', agent: 'claude' }),
    job('inTerminal', 'Shell', { lastStep: '', project: 'shop', agent: 'ghostty' }),
    job('failed', 'Lint'),
    job('running', 'Tests'),
    job('running', 'Sixth is running'),
    job('succeeded', 'Seventh'),
  ];
  const recents = ['/w/Shop', '/home/u/api/', 'C:\\work\\shop\\', 'D:/src/api', '/', ''];
  const p = await openPanel(
    menuState({ project: { path: '/w/Shop', kind: 'node', name: 'Shop' }, recents, jobs, autostart: true }),
    { open_wheel: null, clear_finished: null },
  );
  const [, project, jobsPart, settings] = await outline(p.page);
  assert.equal(project.section[1], 'div.big: shop');
  assert.deepEqual(project.section[2].select, [
    '*switch project…=',
    'Shop=/w/Shop',
    'api=/home/u/api/',
    'shop=C:\\work\\shop\\',
    'api=D:/src/api',
    '/=/',
    '=',
    'choose a folder…=__choose',
  ]);
  assert.deepEqual(jobsPart['section.jobs'], [
    { 'div.row': ['div.label: jobs · 3 cooking', 'button.tiny: clear done'] },
    {
      'div.list': [
        { 'div.job.succeeded': ['div.jt: fix login · served', 'div.dim: Fix Login step'] },
        { 'div.job.running': ['div.jt: ship it · cooking', 'div.dim: Shop · claude'] },
        { 'div.job.inTerminal': ['div.jt: shell · in terminal', 'div.dim: shop · ghostty'] },
        { 'div.job.failed': ['div.jt: lint · flopped', 'div.dim: Lint step'] },
        { 'div.job.running': ['div.jt: tests · cooking', 'div.dim: Tests step'] },
      ],
    },
  ]);
  assert.equal(settings.section[2]['label.check'][0], 'input[checkbox]: on');

  // Each row's bar tells its status; a job in a terminal has none.
  assert.deepEqual(
    await p.page.$$eval('.job', (rows) => rows.map((r) => getComputedStyle(r).boxShadow)),
    [
      'rgb(212, 255, 58) 3px 0px 0px 0px inset',
      'rgb(184, 168, 255) 3px 0px 0px 0px inset',
      'none',
      'rgb(255, 184, 201) 3px 0px 0px 0px inset',
      'rgb(184, 168, 255) 3px 0px 0px 0px inset',
    ],
  );

  await p.page.click('.job.failed');
  assert.deepEqual(await p.sent('open_wheel'), [{ ring: 'jobs' }]);

  // clear done: the jobs the core kept are drawn again, the button stays while one is not running.
  const kept = [jobs[1], job('succeeded', 'Unmerged'), jobs[4]];
  await p.answer({ menu_state: menuState({ jobs: kept }) });
  const rebuilt = await watchRebuilds(p.page);
  await p.page.click('text=clear done');
  await until('the panel to be drawn again', rebuilt);
  assert.deepEqual(await p.sent('clear_finished'), [{}]);
  assert.deepEqual((await outline(p.page, '.jobs .list > *')).map((e) => Object.keys(e)[0]), [
    'div.job.running',
    'div.job.succeeded',
    'div.job.running',
  ]);
  assert.equal(await p.page.textContent('text=clear done'), 'clear done');

  // A refused clear draws nothing again.
  await p.answer({ clear_finished: { reject: 'busy' } });
  const fetches = (await p.sent('menu_state')).length;
  await p.page.click('text=clear done');
  await p.settle();
  assert.equal((await p.sent('clear_finished')).length, 2);
  assert.equal((await p.sent('menu_state')).length, fetches);

  // Only running jobs: no clear done.
  await p.answer({ menu_state: menuState({ jobs: [jobs[1], jobs[4]] }) });
  await p.emit('jobs', []);
  await until('clear done to go', async () => (await p.page.$('text=clear done')) === null);
  assert.equal(await p.page.textContent('#menu section:nth-of-type(2) .label'), 'jobs · 2 cooking');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('a failed hot-key change shows its problem until the next change succeeds', async () => {
  // A stored hot key that is not offered: the head shows it, the select its first entry.
  const p = await openPanel(menuState({ hotkey: 'Ctrl+Alt+Q' }), {
    set_hotkey: { reject: 'Ctrl+Alt+Z: <b>grabbed</b> by another program' },
  });
  assert.equal(await p.page.textContent('.head .dim'), 'v0.1.0 · Ctrl+Alt+Q');
  const hotkeySelect = '#menu > section:last-of-type select';
  assert.equal(await p.page.$eval(hotkeySelect, (s) => s.value), 'Ctrl+Alt+Space');

  let rebuilt = await watchRebuilds(p.page);
  await p.page.selectOption(hotkeySelect, 'Ctrl+Alt+Z');
  await until('the panel to be drawn again', rebuilt);
  assert.deepEqual(await p.sent('set_hotkey'), [{ hotkey: 'Ctrl+Alt+Z' }]);
  const problemPart = { section: ["div.problem: that hotkey's taken: Ctrl+Alt+Z: <b>grabbed</b> by another program"] };
  const parts = await outline(p.page);
  assert.equal(parts.length, 6);
  assert.deepEqual(parts[3], problemPart, 'between the jobs and the settings');
  assert.equal(await p.page.$eval(hotkeySelect, (s) => s.value), 'Ctrl+Alt+Space', 'the select shows the state again');

  // Rebuilds for other reasons keep it.
  for (const event of ['jobs', 'refresh']) {
    rebuilt = await watchRebuilds(p.page);
    await p.emit(event, event === 'jobs' ? [] : null);
    await until(`the ${event} rebuild`, rebuilt);
    assert.deepEqual((await outline(p.page))[3], problemPart, event);
  }

  await p.answer({ set_hotkey: null });
  await p.answer({ menu_state: menuState({ hotkey: 'Ctrl+Alt+Z' }) });
  rebuilt = await watchRebuilds(p.page);
  await p.page.selectOption(hotkeySelect, 'Ctrl+Alt+Z');
  await until('the panel to be drawn again', rebuilt);
  assert.equal(await p.page.$('.problem'), null);
  assert.equal(await p.page.textContent('.head .dim'), 'v0.1.0 · Ctrl+Alt+Z');
  assert.equal(await p.page.$eval(hotkeySelect, (s) => s.value), 'Ctrl+Alt+Z');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('switching project: a recent, the folder chooser chosen or cancelled, a refused switch', async () => {
  const p = await openPanel(menuState({ recents: ['/w/shop', '/w/api'] }), { use_project: null });
  const projectSelect = '#menu > section:first-of-type select';
  const pick = async (value) => {
    const rebuilt = await watchRebuilds(p.page);
    await p.page.selectOption(projectSelect, value);
    await until(`the panel to be drawn again after ${value}`, rebuilt);
    assert.equal(await p.page.$eval(projectSelect, (s) => s.value), '', 'the select is back on "switch project…"');
  };

  await pick('/w/api');
  await p.answer({ 'dialog.open': null }); // cancelled
  await pick('__choose');
  await p.answer({ 'dialog.open': '/home/u/new project' });
  await pick('__choose');
  assert.deepEqual(await p.sent('dialog.open'), [
    { options: { directory: true, title: 'use project' } },
    { options: { directory: true, title: 'use project' } },
  ]);
  assert.deepEqual(await p.sent('use_project'), [{ path: '/w/api' }, { path: '/home/u/new project' }]);

  // A refused switch ends there.
  await p.answer({ use_project: { reject: 'no such folder' } });
  const fetches = (await p.sent('menu_state')).length;
  await p.page.selectOption(projectSelect, '/w/shop');
  await p.settle();
  assert.deepEqual((await p.sent('use_project')).at(-1), { path: '/w/shop' });
  assert.equal((await p.sent('menu_state')).length, fetches);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('while jobs print, the rows keep their place under the caption, a select keeps the focus, no frame is empty', async () => {
  const jobsAt = (step, over = {}) =>
    Array.from({ length: 7 }, (_, i) =>
      job(i < 2 ? 'running' : 'succeeded', `Job ${i}`, { lastStep: `job ${i} at step ${step}`, ...over[i] }));
  const p = await openPanel(menuState({ recents: ['/w/shop'], jobs: jobsAt(0) }));
  // Every frame from here on: the five rows are there, and the caption and
  // the fifth row (scrolled to below) are in sight.
  await p.page.evaluate(() => {
    const seen = (e) => {
      const r = e?.getBoundingClientRect();
      return !!r && [r.top + 2, r.bottom - 2].every((y) => e.contains(document.elementFromPoint(r.left + r.width / 2, y)));
    };
    window.__sight = () => {
      const rows = document.querySelectorAll('.job');
      return `${rows.length} rows, caption ${seen(document.querySelector('.jobs .label')) ? 'seen' : 'hidden'}, `
        + `fifth ${seen(rows[4]) ? 'seen' : 'hidden'}`;
    };
    let box = document.querySelector('.job');
    while (box && !(box.scrollHeight > box.clientHeight && getComputedStyle(box).overflowY !== 'visible')) {
      box = box.parentElement;
    }
    box.scrollTop = box.scrollHeight;
    window.__frames = [];
    const watch = () => {
      window.__frames.push(window.__sight());
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });
  const hotkeySelect = '#menu > section:last-of-type select';
  await p.page.focus(hotkeySelect);
  await p.page.evaluate((s) => (window.__select = document.querySelector(s)), hotkeySelect);
  assert.equal(await p.page.evaluate(() => window.__sight()), '5 rows, caption seen, fifth seen');

  for (let step = 1; step <= 8; step++) {
    // Midway the second job ends.
    const over = step >= 4 ? { 1: { status: 'succeeded', word: 'served' } } : {};
    await p.answer({ menu_state: menuState({ recents: ['/w/shop'], jobs: jobsAt(step, over) }) });
    await p.emit('jobs', []);
    await until(`step ${step} drawn`, async () => (await p.page.textContent('.job .dim')) === `job 0 at step ${step}`);
  }
  await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const frames = await p.page.evaluate(() => window.__frames);
  assert.ok(frames.length > 8, `${frames.length} frames watched`);
  assert.deepEqual([...new Set(frames)], ['5 rows, caption seen, fifth seen']);
  assert.equal(await p.page.textContent('.jobs .label'), 'jobs · 1 cooking');
  assert.deepEqual(await p.page.$$eval('.job', (rows) => rows.map((r) => r.className)),
    ['job running', 'job succeeded', 'job succeeded', 'job succeeded', 'job succeeded']);
  assert.equal(await p.page.textContent('.job:nth-child(5) .dim'), 'job 4 at step 8');
  assert.equal(await p.page.evaluate(() => window.__select.isConnected && document.activeElement === window.__select),
    true, 'the select the user opened is still the one with the focus');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('the panel is drawn against the window edge at the tray icon, whatever its height', async () => {
  const p = await openPanel(menuState());
  const gaps = () => p.page.$eval('#menu', (m) => {
    const r = m.getBoundingClientRect();
    return { top: r.top, bottom: innerHeight - r.bottom };
  });
  assert.equal((await gaps()).top, 8, 'below the icon: on the top edge');
  for (const jobs of [[], [job('running', 'A'), job('failed', 'B')]]) {
    await p.answer({ menu_state: menuState({ jobs }) });
    await p.emitAll(['panel_at_tray', 'above'], ['refresh', null]);
    await until(`${jobs.length} jobs drawn`, async () => (await p.page.$$('.job')).length === jobs.length);
    assert.equal((await gaps()).bottom, 8, `above the icon with ${jobs.length} jobs: on the bottom edge`);
  }
  await p.emit('panel_at_tray', 'below');
  assert.equal((await gaps()).top, 8, 'back below the icon');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('the panel is drawn only from a whole answer: nothing is emptied while waiting, the last answer wins', async () => {
  const p = await openPanel(menuState({ version: '1' }));
  await p.hold();
  const states = [menuState({ version: '2' }), { reject: 'gone' }, menuState({ version: '4' })];
  await p.answer({ menu_state: () => states.shift() });
  await p.emit('jobs', []);
  await p.emit('refresh');
  await p.emit('jobs', []);
  await until('three fetches', async () => (await p.sent('menu_state')).length === 4);
  const head = () => p.page.textContent('.head .dim');
  assert.equal(await head(), 'v1 · Ctrl+Alt+Space', 'unchanged while the answers are out');
  await p.release();
  await until('the first answer', async () => (await head()) === 'v2 · Ctrl+Alt+Space');
  const rebuilt = await watchRebuilds(p.page);
  await p.release();
  await p.settle();
  assert.equal(await rebuilt(), false, 'a failed fetch leaves the panel as it was');
  await p.release();
  await until('the last answer', async () => (await head()) === 'v4 · Ctrl+Alt+Space');
  assert.equal(await p.page.$$eval('#menu > .head', (h) => h.length), 1);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('while hidden a change of the jobs only marks the panel stale: it is fetched once when the panel shows', async () => {
  const p = await openPanel(menuState());
  const setHidden = (hidden) =>
    p.page.evaluate((h) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  const fetches = async () => (await p.sent('menu_state')).length;
  const head = () => p.page.textContent('.head .dim');
  const before = await fetches();

  await setHidden(true);
  await p.emit('jobs', []);
  await p.emit('jobs', []);
  await p.settle();
  assert.equal(await fetches(), before, 'nothing fetched while hidden');
  await p.answer({ menu_state: menuState({ version: '2' }) });
  await setHidden(false);
  await until('the fetch on showing', async () => (await head()) === 'v2 · Ctrl+Alt+Space');
  assert.equal(await fetches(), before + 1);

  // A refresh is drawn at once, hidden or not, and leaves nothing stale.
  await setHidden(true);
  await p.emit('jobs', []);
  await p.answer({ menu_state: menuState({ version: '3' }) });
  await p.emit('refresh');
  await until('the refresh', async () => (await head()) === 'v3 · Ctrl+Alt+Space');
  await setHidden(false);
  await p.settle();
  assert.equal(await fetches(), before + 2);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('from its hiding until a state asked for since is drawn, the panel is marked stale and shows nothing', async () => {
  const p = await openPanel(menuState({ version: '1' }));
  const setHidden = (hidden) =>
    p.page.evaluate((h) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  const root = () => p.page.evaluate(() => ({
    stale: document.documentElement.hasAttribute('data-stale'),
    veiled: document.documentElement.hasAttribute('data-veiled'),
  }));
  const seen = () => p.page.evaluate(() => {
    const shown = (e) => e.checkVisibility({ visibilityProperty: true });
    const menu = document.getElementById('menu');
    return shown(menu) && [...menu.children].some(shown);
  });
  const head = () => p.page.textContent('.head .dim');
  assert.deepEqual(await root(), { stale: false, veiled: false }, 'a panel loaded on show is current');
  assert.equal(await seen(), true);

  // An answer asked for before the hiding comes after it: the panel stays stale.
  await p.hold();
  await p.answer({ menu_state: menuState({ version: '2' }) });
  await p.emit('jobs', []);
  await setHidden(true);
  await p.release();
  assert.equal(await head(), 'v2 · Ctrl+Alt+Space');
  assert.deepEqual(await root(), { stale: true, veiled: false }, 'drawn before the showing, so out of date');
  assert.equal(await seen(), false);

  // The showing's refresh, once drawn, ends it; until then nothing shows.
  await p.answer({ menu_state: menuState({ version: '3' }) });
  await p.emit('refresh');
  await setHidden(false);
  assert.deepEqual(await root(), { stale: true, veiled: false }, 'the answer is still out');
  assert.equal(await seen(), false);
  await p.release();
  await until('the fresh state drawn', async () => (await head()) === 'v3 · Ctrl+Alt+Space');
  assert.deepEqual(await root(), { stale: false, veiled: false });
  assert.equal(await seen(), true);

  // A showing with no refresh asks by itself; a failed answer shows the panel bare.
  await p.answer({ menu_state: { reject: 'gone' } });
  await setHidden(true);
  await setHidden(false);
  await p.release();
  await until('the failed fetch', async () => (await root()).veiled);
  assert.deepEqual(await root(), { stale: false, veiled: true });
  assert.equal(await seen(), false, 'the out-of-date rows stay hidden');
  await p.answer({ menu_state: menuState({ version: '4' }) });
  await p.emit('jobs', []);
  await p.release();
  await until('the next state', async () => (await head()) === 'v4 · Ctrl+Alt+Space');
  assert.deepEqual(await root(), { stale: false, veiled: false });
  assert.equal(await seen(), true);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('texts from agents, git and file names are shown as text and keep the panel in its frame', async () => {
  const hostile = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>';
  const long = 'x'.repeat(20000);
  const p = await openPanel(
    menuState({
      project: { path: `/w/${hostile}`, kind: 'generic', name: `${hostile}${long}` },
      recents: [`/w/${hostile}/`],
      jobs: [
        job('running', `${hostile}\u0007\u001b[31m${long}`, { lastStep: `${hostile}${long}` }),
        job('failed', 'a\u2028b\u0000c', { lastStep: '' }),
      ],
    }),
  );
  assert.equal(await p.page.$$eval('#menu img, #menu script', (e) => e.length), 0);
  assert.equal(await p.page.evaluate(() => window.__ran), undefined);
  assert.equal(await p.page.textContent('.big'), `${hostile.toLowerCase()}${long}`);
  assert.equal(await p.page.textContent('.job.failed .jt'), 'a\u2028b\u0000c · flopped');
  const frame = await p.page.$eval('#menu', (m) => ({
    width: m.getBoundingClientRect().width,
    overflowing: m.scrollWidth > m.clientWidth,
  }));
  assert.deepEqual(frame, { width: 324, overflowing: false });
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('prints how long a draw of the panel takes with a hundred jobs', async () => {
  const jobs = Array.from({ length: 100 }, (_, i) => job(i % 3 ? 'succeeded' : 'running', `job ${i}`));
  const p = await openPanel(menuState({ jobs }));
  const times = [];
  for (let i = 0; i < 20; i++) {
    const ms = await p.page.evaluate(async () => {
      const menu = document.getElementById('menu');
      const drawn = menu.dataset.drawn;
      const t0 = performance.now();
      window.__pelk_dispatch('refresh', 'null');
      while (menu.dataset.drawn === drawn) await new Promise((r) => setTimeout(r, 0));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now() - t0;
    });
    times.push(ms);
  }
  times.sort((a, b) => a - b);
  console.log(`panel draw with 100 jobs, event to painted frame (fake shell): median ${times[10].toFixed(1)} ms, `
    + `worst ${times[19].toFixed(1)} ms`);
  assert.equal(await p.page.$$eval('.job', (rows) => rows.length), 5);
  await p.close();
});
