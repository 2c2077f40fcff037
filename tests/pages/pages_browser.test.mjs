// The built pages in headless Chromium, served with the policy the program
// sends, against a fake of the shell's command channel: every page loads its
// script and style without a policy violation, commands resolve or reject with
// their text, and events reach the page's listeners.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { coreAnswer, openPage as openFaked, servedInChromium, until } from './page_fake.mjs';

const env = servedInChromium();

// Opens a page with the fake shell answering from `answers`.
const openPage = async (path, answers = {}) => {
  const p = await openFaked(env, path, { answers });
  // The policy violations so far: the reports, and the console's words for them.
  p.policy = async () => {
    await p.problems(); // lets the queued reports arrive
    return [...p.errors.filter((e) => /Content Security Policy/i.test(e)), ...(await p.violations())];
  };
  return p;
};

// The tray panel's state as the core answers it.
const emptyMenu = coreAnswer('menu_state');

const listened = async (p) => (await p.calls()).filter((c) => c.cmd === 'event.listen').map((c) => c.args.event).sort();

// The viewer, which reads its text from the program's scheme, is loaded under
// its policy by viewer_page.test.mjs.
test('every page loads its script and style sheet under the served policy', async () => {
  const wheel = await openPage('/index.html', { 'event.listen': null, wheel_state: coreAnswer('wheel_state') });
  await until('the wheel to subscribe', async () => (await listened(wheel)).length === 6);
  assert.deepEqual((await listened(wheel)), ['anchor', 'direct', 'dismiss', 'jobs', 'release', 'summon']);
  assert.equal(await wheel.page.$eval('#root', (e) => getComputedStyle(e).width), '460px');
  assert.deepEqual(await wheel.policy(), []);
  await wheel.close();

  const menu = await openPage('/menu.html', { 'event.listen': null, menu_state: emptyMenu });
  await menu.page.waitForSelector('#menu .head');
  assert.equal(await menu.page.textContent('#menu .head'), 'pelkv0.1.0 · Ctrl+Alt+Space');
  assert.equal(await menu.page.$eval('#menu', (e) => getComputedStyle(e).borderTopLeftRadius), '18px');
  await until('the panel to subscribe', async () => (await listened(menu)).length === 3);
  assert.deepEqual((await listened(menu)), ['jobs', 'panel_at_tray', 'refresh']);
  assert.deepEqual(await menu.policy(), []);
  await menu.close();
});

test('the served policy is in force: no inline script, no other connection', async () => {
  const p = await openPage('/menu.html', { 'event.listen': null, menu_state: emptyMenu });
  const outcome = await p.page.evaluate(async (other) => {
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.append(s);
    const fetched = await fetch(other).then(() => 'fetched', () => 'refused');
    return { inline: window.__inlineRan === true, fetched };
  }, 'http://localhost:9/elsewhere');
  assert.deepEqual(outcome, { inline: false, fetched: 'refused' });
  const violations = await p.policy();
  assert.ok(violations.some((v) => v.startsWith('script-src')), violations.join('\n'));
  assert.ok(violations.some((v) => v.startsWith('connect-src')), violations.join('\n'));
  await p.close();
});

// The built bridge modules, driven inside a served page.
const bridgeModule = (page, name) =>
  page.evaluate((n) => document.querySelector(`link[rel=modulepreload][href^="/assets/${n}-"]`).href, name);

test('a command resolves with its value; a failed or unknown one rejects with its text', async () => {
  const p = await openPage('/menu.html', {
    'event.listen': null,
    menu_state: emptyMenu,
    echo: (args) => ({ got: args }),
    set_hotkey: { reject: 'Ctrl+Q: key taken' },
  });
  const core = await bridgeModule(p.page, 'core');
  const results = await p.page.evaluate(async (href) => {
    const { sendCommand } = await import(href);
    const settle = (pr) => pr.then((value) => ({ value }), (error) => ({ error, type: typeof error }));
    return Promise.all([
      settle(sendCommand('echo', { text: 'a "quoted" </script>', n: 1 })),
      settle(sendCommand('set_hotkey', { hotkey: 'Ctrl+Q' })),
      settle(sendCommand('no_such_command')),
      settle(sendCommand('set_hotkey', { hotkey: 5, extra: 1 })),
      settle(sendCommand('hide')),
      settle(sendCommand('set_autostart', { on: 'yes' })),
    ]);
  }, core);
  assert.deepEqual(results, [
    { value: { got: { text: 'a "quoted" </script>', n: 1 } } },
    { error: 'Ctrl+Q: key taken', type: 'string' },
    { error: 'Command no_such_command not found', type: 'string' },
    { error: 'Ctrl+Q: key taken', type: 'string' },
    { error: 'Command hide not found', type: 'string' },
    { error: 'Command set_autostart not found', type: 'string' },
  ]);
  assert.deepEqual(await p.policy(), []);
  // The fake holds each call to the core's contract.
  assert.deepEqual(p.errors.filter((e) => e.includes('fake shell')), [
    'console: fake shell: echo is no command of the core',
    'console: fake shell: no_such_command is no command of the core',
    'console: fake shell: set_hotkey has no argument extra',
    'console: fake shell: the menu page sends hide, which the contract gives to wheel',
    'console: fake shell: set_autostart: argument on is not a boolean: "yes"',
  ]);
  await p.close();
});

test('an event sent to the page reaches its listeners with the parsed payload', async () => {
  const p = await openPage('/index.html', { 'event.listen': null, wheel_state: coreAnswer('wheel_state') });
  await until('the wheel to subscribe', async () => (await listened(p)).length === 6);

  // The wheel page answers `summon` by fetching its state.
  await p.page.evaluate(() => window.__pelk_dispatch('summon', '{"flicking":false,"ring":null}'));
  await until('the wheel to fetch its state', async () => (await p.calls()).some((c) => c.cmd === 'wheel_state'));

  // A payload that would break out of spliced script text arrives intact.
  const payload = { title: `it's "done" </script><script>alert(1)</script>\u2028line`, n: [1, null] };
  const received = await p.page.evaluate(
    async ({ href, text }) => {
      const { listenPageEvent } = await import(href);
      const got = [];
      await listenPageEvent('refresh', (v) => got.push(v));
      window.__pelk_dispatch('refresh', text);
      window.__pelk_dispatch('other', text);
      return got;
    },
    { href: await bridgeModule(p.page, 'event'), text: JSON.stringify(payload) },
  );
  assert.deepEqual(received, [payload]);
  assert.deepEqual(await p.policy(), []);
  await p.close();
});
