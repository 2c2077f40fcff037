// The built pages in headless Chromium, served with the policy the program
// sends, against a fake of the shell's command channel: every page loads its
// script and style without a policy violation, commands resolve or reject with
// their text, and events reach the page's listeners.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { repo, servePages } from './served_pages.mjs';

const { chromium } = createRequire(join(repo, 'web', 'package.json'))('playwright-core');

let browser;
let site;

before(async () => {
  site = await servePages();
  browser = await chromium.launch({
    executablePath: process.env.PELK_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic'],
  });
});

after(async () => {
  await browser?.close();
  await site?.close();
});

// Opens a page with a fake shell: `answers` maps a command name to its value,
// to {reject: text}, or to a function of the arguments; any other name gets
// the shell's "Command {} not found". Resolves with the page, the calls the
// page made, and the policy violations seen.
async function openPage(path, answers = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const calls = [];
  const violations = [];
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) violations.push(m.text());
  });
  await page.exposeFunction('__fakeShell', (m) => {
    calls.push(m);
    if (!Object.hasOwn(answers, m.cmd)) return { ok: false, error: `Command ${m.cmd} not found` };
    const a = answers[m.cmd];
    if (typeof a === 'function') return { ok: true, value: a(m.args) };
    if (a && typeof a === 'object' && 'reject' in a) return { ok: false, error: a.reject };
    return { ok: true, value: a };
  });
  await page.addInitScript(() => {
    window.webkit = { messageHandlers: { pelk: { postMessage: (m) => window.__fakeShell(m) } } };
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const response = await page.goto(site.origin + path);
  assert.equal(response.status(), 200);
  const settle = async () => {
    // Violation reports are queued as tasks; let them arrive.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    return [...violations, ...(await page.evaluate(() => window.__violations))];
  };
  return { page, calls, settle, close: () => context.close() };
}

const until = async (what, cond) => {
  for (let i = 0; i < 100 && !cond(); i++) await new Promise((r) => setTimeout(r, 20));
  assert.ok(cond(), `timed out waiting for ${what}`);
};

// The tray panel's state with no project and no jobs.
const emptyMenu = {
  project: null, recents: [], jobs: [], hotkey: 'Ctrl+Alt+Space',
  hotkeys: ['Ctrl+Alt+Space', 'Ctrl+Shift+Space', 'Alt+Space', 'Ctrl+Alt+Z'],
  shell: 'bash', version: '0.1.0', autostart: false,
};

const listened = (calls) => calls.filter((c) => c.cmd === 'event.listen').map((c) => c.args.event).sort();

test('every page loads its script and style sheet under the served policy', async () => {
  const wheel = await openPage('/index.html', { 'event.listen': null, wheel_state: { ringKind: 'project' } });
  await until('the wheel to subscribe', () => listened(wheel.calls).length === 6);
  assert.deepEqual(listened(wheel.calls), ['anchor', 'direct', 'dismiss', 'jobs', 'release', 'summon']);
  assert.equal(await wheel.page.$eval('#root', (e) => getComputedStyle(e).width), '460px');
  assert.deepEqual(await wheel.settle(), []);
  await wheel.close();

  const menu = await openPage('/menu.html', { 'event.listen': null, menu_state: emptyMenu });
  await menu.page.waitForSelector('#menu .head');
  assert.equal(await menu.page.textContent('#menu .head'), 'pelkv0.1.0 · Ctrl+Alt+Space');
  assert.equal(await menu.page.$eval('#menu', (e) => getComputedStyle(e).borderTopLeftRadius), '18px');
  await until('the panel to subscribe', () => listened(menu.calls).length === 2);
  assert.deepEqual(listened(menu.calls), ['jobs', 'refresh']);
  assert.deepEqual(await menu.settle(), []);
  await menu.close();

  // The viewer's inline style applies only with the nonce the policy allows.
  const viewer = await openPage('/viewer.html?kind=diff&arg=job%3Aab%2Bc', { viewer_text: 'diff --git a b' });
  await viewer.page.waitForFunction(() => document.getElementById('out').textContent !== 'loading…');
  assert.deepEqual(viewer.calls, [{ cmd: 'viewer_text', args: { kind: 'diff', arg: 'job:ab+c' } }]);
  assert.equal(await viewer.page.textContent('#out'), 'diff --git a b\n');
  assert.equal(await viewer.page.$eval('body', (e) => getComputedStyle(e).backgroundColor), 'rgb(29, 23, 48)');
  assert.equal(await viewer.page.$eval('pre', (e) => getComputedStyle(e).whiteSpace), 'pre-wrap');
  assert.deepEqual(await viewer.settle(), []);
  await viewer.close();
});

test('the served policy is in force: no inline script, no other connection', async () => {
  const p = await openPage('/viewer.html', { viewer_text: '' });
  const outcome = await p.page.evaluate(async (other) => {
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.head.append(s);
    const fetched = await fetch(other).then(() => 'fetched', () => 'refused');
    return { inline: window.__inlineRan === true, fetched };
  }, 'http://localhost:9/elsewhere');
  assert.deepEqual(outcome, { inline: false, fetched: 'refused' });
  const violations = await p.settle();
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
    const { send_command } = await import(href);
    const settle = (pr) => pr.then((value) => ({ value }), (error) => ({ error, type: typeof error }));
    return Promise.all([
      settle(send_command('echo', { text: 'a "quoted" </script>', n: 1 })),
      settle(send_command('set_hotkey', { hotkey: 'Ctrl+Q' })),
      settle(send_command('no_such_command')),
    ]);
  }, core);
  assert.deepEqual(results, [
    { value: { got: { text: 'a "quoted" </script>', n: 1 } } },
    { error: 'Ctrl+Q: key taken', type: 'string' },
    { error: 'Command no_such_command not found', type: 'string' },
  ]);
  assert.deepEqual(await p.settle(), []);
  await p.close();
});

test('an event sent to the page reaches its listeners with the parsed payload', async () => {
  const p = await openPage('/index.html', { 'event.listen': null, wheel_state: { ringKind: 'jobs' } });
  await until('the wheel to subscribe', () => listened(p.calls).length === 6);

  // The wheel page answers `summon` by fetching its state.
  await p.page.evaluate(() => window.__pelk_dispatch('summon', '{"flicking":false,"ring":null}'));
  await until('the wheel to fetch its state', () => p.calls.some((c) => c.cmd === 'wheel_state'));

  // A payload that would break out of spliced script text arrives intact.
  const payload = { title: `it's "done" </script><script>alert(1)</script>\u2028line`, n: [1, null] };
  const received = await p.page.evaluate(
    async ({ href, text }) => {
      const { listen_page_event } = await import(href);
      const got = [];
      await listen_page_event('refresh', (v) => got.push(v));
      window.__pelk_dispatch('refresh', text);
      window.__pelk_dispatch('other', text);
      return got;
    },
    { href: await bridgeModule(p.page, 'event'), text: JSON.stringify(payload) },
  );
  assert.deepEqual(received, [payload]);
  assert.deepEqual(await p.settle(), []);
  await p.close();
});
