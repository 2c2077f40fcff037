// Headless Chromium on the served pages with a fake of the shell's command
// channel, for tests that drive a page the way the program does.
//
// The fake answers each command from a table the test may change at any time
// (a value, {reject: text}, or a function of the arguments), or holds the
// answers and lets the test release them one by one, oldest first, as the
// core answers in the order commands were sent. Events are delivered the way
// the shell delivers them, as a name and JSON text.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { after, before } from 'node:test';

import { repo, servePages } from './served_pages.mjs';

const { chromium } = createRequire(join(repo, 'web', 'package.json'))('playwright-core');

export const launchChromium = () =>
  chromium.launch({
    executablePath: process.env.PELK_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic'],
  });

// For the tests of one file: serves the pages and starts Chromium before
// them, and stops both after; the returned object's `site` and `browser` are
// set once the file's tests begin.
export function servedInChromium() {
  const env = { site: null, browser: null };
  before(async () => {
    env.site = await servePages();
    env.browser = await launchChromium();
  });
  after(async () => {
    await env.browser?.close();
    await env.site?.close();
  });
  return env;
}

// Opens `url` in a window of `viewport` size. Resolves with
//   page       the Playwright page;
//   answers    the answer table (event.listen is answered null unless set);
//   calls      every {cmd, args} the page sent, in order;
//   sent(cmd)  the arguments of every call of that command;
//   hold()     from now on, keep answers back; release(n) sends the n oldest;
//   emit(name, payload)  an event from the core;
//   problems() policy violations, page errors and console errors so far;
//   close().
export async function openWithFakeShell(browser, url, { answers = {}, viewport } = {}) {
  const context = await browser.newContext(viewport ? { viewport } : {});
  await context.route('**/favicon.ico', (route) => route.fulfill({ status: 204 }));
  const page = await context.newPage();
  const table = { 'event.listen': null, ...answers };
  const calls = [];
  const held = [];
  let holding = false;
  const seen = [];
  page.on('pageerror', (e) => seen.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) seen.push(`console: ${m.text()}`);
  });

  const answer = ({ cmd, args }) => {
    if (!Object.hasOwn(table, cmd)) return { ok: false, error: `Command ${cmd} not found` };
    let a = table[cmd];
    if (typeof a === 'function') a = a(args);
    if (a && typeof a === 'object' && Object.hasOwn(a, 'reject')) return { ok: false, error: a.reject };
    return { ok: true, value: a ?? null };
  };
  await page.exposeFunction('__fakeShell', (m) => {
    calls.push(m);
    if (!holding) return answer(m);
    return new Promise((resolve) => held.push(() => resolve(answer(m))));
  });
  await page.addInitScript(() => {
    // __answeredAt and __paintedAt: when the last answer reached the page, and
    // the first frame drawn after it, for pages that time their drawing.
    const postMessage = (m) =>
      window.__fakeShell(m).then((reply) => {
        window.__answeredAt = performance.now();
        requestAnimationFrame(() => setTimeout(() => (window.__paintedAt = performance.now()), 0));
        return reply;
      });
    window.webkit = { messageHandlers: { pelk: { postMessage } } };
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.__violations.push(`violation: ${e.violatedDirective} ${e.blockedURI}`));
  });
  const response = await page.goto(url);
  assert.equal(response.status(), 200);

  return {
    page,
    answers: table,
    calls,
    sent: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    hold: () => {
      holding = true;
    },
    release: async (n = 1) => {
      for (let i = 0; i < n; i++) {
        await until('a held command', () => held.length > 0);
        held.shift()();
      }
    },
    emit: (name, payload = null) =>
      page.evaluate(([n, p]) => window.__pelk_dispatch(n, p), [name, JSON.stringify(payload)]),
    problems: async () => {
      // Violation reports are queued as tasks; let them arrive.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      return [...seen, ...(await page.evaluate(() => window.__violations))];
    },
    close: () => context.close(),
  };
}

// Waits (up to two seconds) until cond() holds.
export async function until(what, cond) {
  for (let i = 0; i < 100 && !(await cond()); i++) await new Promise((r) => setTimeout(r, 20));
  assert.ok(await cond(), `timed out waiting for ${what}`);
}

// Lets the page finish what it is doing: answers in flight, their promise
// chains and the rendering they cause.
export const settle = (page) =>
  page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => setTimeout(r, 0)), 20)));
