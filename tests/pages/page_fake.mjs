// The one fake of the shell for the page tests: the served pages in headless
// Chromium, with the shell's command channel and event entry point faked
// inside the page.
//
// The fake answers each command from a table the test sets and may change at
// any time: a value, {reject: text}, {by: argument name, values: {argument
// value: answer}}, or a function of the arguments (run in the test). It can
// hold answers back and let them go one at a time, oldest first, as the core
// answers in the order commands were sent (subscriptions are never held).
// Events reach the page as the shell sends them, a name and JSON text.
//
// Every call is checked against the core's command contract
// (web/src/bridge/commands.js, written from the core's command table): a name
// the core does not have, a page that does not send that command, a missing,
// extra or mistyped argument is reported as a console error, so it shows up
// in `errors` and `problems()`. The records the fake answers with start from
// the core's real answers (fixtures/core_answers.json, checked against the
// core by the test page_fixtures): see fromCore.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { commandContract } from '../../web/src/bridge/commands.js';
import { repo, servePages } from './served_pages.mjs';

const { chromium } = createRequire(join(repo, 'web', 'package.json'))('playwright-core');

export const launchChromium = () =>
  chromium.launch({
    executablePath: process.env.PELK_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic', '--font-render-hinting=none'],
  });

// Serves the pages and starts Chromium; resolves with {site, browser, close}.
export async function startBrowser() {
  const site = await servePages();
  const browser = await launchChromium();
  return {
    site,
    browser,
    close: async () => {
      await browser.close();
      await site.close();
    },
  };
}

// For the tests of one file: the returned object's `site` and `browser` are
// set before its tests begin, and closed after them.
export function servedInChromium() {
  const env = { site: null, browser: null };
  let started;
  before(async () => {
    started = await startBrowser();
    Object.assign(env, started);
  });
  after(async () => started?.close());
  return env;
}

// ---- the core's real answers -------------------------------------------------------------

const coreAnswers = JSON.parse(readFileSync(new URL('./fixtures/core_answers.json', import.meta.url), 'utf8'));

// A copy of a record the core answered (`key` names the call in
// fixtures/core_answers.json, or pass the record itself), with the fields of
// `over` in place of its own. A field the core does not write is refused, so
// a test cannot draw a record the core never sends.
export function fromCore(key, over = {}) {
  const record = structuredClone(typeof key === 'string' ? coreAnswers[key] : key);
  assert.ok(record && typeof record === 'object', `no core answer ${key}`);
  for (const k of Object.keys(over)) {
    assert.ok(Object.hasOwn(record, k), `the core writes no field ${k} in ${typeof key === 'string' ? key : 'this record'}`);
  }
  return { ...record, ...over };
}

export const coreAnswer = (key) => structuredClone(coreAnswers[key]);

// ---- the fake ----------------------------------------------------------------------------

const PAGE_OF = { '/index.html': 'wheel', '/menu.html': 'menu', '/viewer.html': 'viewer' };

// Runs inside the page, before its scripts.
function installFakeShell({ table, page, contract }) {
  const shell = { calls: [], answers: table, holding: false, held: [] };
  const ringNames = ['project', 'agents', 'git', 'utils', 'jobs'];
  const isRing = (v) =>
    ringNames.includes(v) ||
    (v && typeof v === 'object' && !Array.isArray(v) && Object.keys(v).length === 1 && ringNames.includes(Object.keys(v)[0]) &&
      Object.values(v)[0] === null);
  const fits = {
    text: (v) => typeof v === 'string',
    'text?': (v) => v == null || typeof v === 'string',
    boolean: (v) => typeof v === 'boolean',
    ring: isRing,
    'ring?': (v) => v == null || isRing(v),
    recipe: (v) => v !== null && typeof v === 'object',
    'job id': (v) => typeof v === 'string',
  };
  // What is wrong with a call, by the core's contract; null when nothing.
  const breach = ({ cmd, args }) => {
    const c = contract[cmd];
    if (!c) return `${cmd} is no command of the core`;
    if (!c.pages.includes(page)) return `the ${page} page sends ${cmd}, which the contract gives to ${c.pages.join(', ') || 'no page'}`;
    if (c.shell) return null;
    const given = args && typeof args === 'object' ? args : {};
    const declared = new Map(c.args);
    for (const k of Object.keys(given)) if (!declared.has(k)) return `${cmd} has no argument ${k}`;
    for (const [k, type] of c.args) {
      if (!fits[type](given[k])) return `${cmd}: argument ${k} is not a ${type}: ${JSON.stringify(given[k])}`;
    }
    return null;
  };
  const answerFor = async (m) => {
    let a = Object.hasOwn(shell.answers, m.cmd) ? shell.answers[m.cmd] : undefined;
    if (a === undefined) return { ok: false, error: `Command ${m.cmd} not found` };
    if (a && typeof a === 'object' && a.__inTest === true) return window.__fakeShellAnswer(m);
    if (a && typeof a === 'object' && 'by' in a) {
      const key = String(m.args?.[a.by]);
      if (!Object.hasOwn(a.values, key)) return { ok: false, error: `no answer for ${a.by} ${key}` };
      a = a.values[key];
    }
    if (a && typeof a === 'object' && 'reject' in a) return { ok: false, error: a.reject };
    return { ok: true, value: structuredClone(a ?? null) };
  };
  shell.release = () => {
    const next = shell.held.shift();
    if (next) next();
    return shell.held.length;
  };
  window.__shell = shell;
  window.webkit = {
    messageHandlers: {
      pelk: {
        postMessage: (m) => {
          shell.calls.push(structuredClone(m));
          const wrong = breach(m);
          if (wrong) console.error(`fake shell: ${wrong}`);
          return new Promise((resolve) => {
            const settle = () => answerFor(m).then((reply) => {
              // When the answer reached the page, and the first frame after it,
              // for tests that time the page's drawing.
              window.__answeredAt = performance.now();
              requestAnimationFrame(() => setTimeout(() => (window.__paintedAt = performance.now()), 0));
              resolve(reply);
            });
            if (shell.holding && m.cmd !== 'event.listen') shell.held.push(settle);
            else settle();
          });
        },
      },
    },
  };
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

// Opens `path` of the served pages. Options: `answers` (event.listen is
// answered null and the wheel's hide null unless set), `viewport`, and
// `clock`: a fake clock that stands still from a second after load but when
// the test moves it (tick), and `init`, a function run in the page before its
// scripts. Resolves with:
//   page, errors            the Playwright page; its errors, console errors and contract breaches
//   answer(table)           sets answers
//   calls(), sent(cmd)      every {cmd, args} the page sent; the arguments of one command's calls
//   takeCalls()             the calls without subscriptions, forgotten once taken
//   hold(), release(n)      keep answers back; send the n oldest (waits for them), resolves with how many are left
//   emit(name, payload), emitAll([name, payload], ...)   events from the core
//   settle(), tick(ms)      let the page finish what it is doing; move the fake clock
//   violations(), problems()  policy violations; everything that went wrong so far
//   view()                  the wheel's drawing, read back
//   close()
export async function openPage(env, path, { answers = {}, viewport, clock = false, init } = {}) {
  const context = await env.browser.newContext(viewport ? { viewport } : {});
  await context.route('**/favicon.ico', (route) => route.fulfill({ status: 204 }));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) errors.push(`console: ${m.text()}`);
  });

  // Function answers stay in the test; the page asks for them.
  const inTest = {};
  const split = (table) =>
    Object.fromEntries(Object.entries(table).map(([cmd, a]) => {
      if (typeof a !== 'function') {
        delete inTest[cmd];
        return [cmd, a];
      }
      inTest[cmd] = a;
      return [cmd, { __inTest: true }];
    }));
  await page.exposeFunction('__fakeShellAnswer', async ({ cmd, args }) => {
    const a = await inTest[cmd](args);
    if (a && typeof a === 'object' && Object.hasOwn(a, 'reject')) return { ok: false, error: a.reject };
    return { ok: true, value: a ?? null };
  });

  const pageName = PAGE_OF[new URL(path, 'http://x').pathname];
  if (clock) await page.clock.install({ time: 0 });
  const defaults = pageName === 'wheel' ? { 'event.listen': null, hide: null } : { 'event.listen': null };
  await page.addInitScript(installFakeShell, {
    table: split({ ...defaults, ...answers }),
    page: pageName,
    contract: commandContract,
  });
  if (init) await page.addInitScript(init);
  const response = await page.goto(env.site.origin + path);
  assert.equal(response.status(), 200);
  // The page has subscribed at load, and the mouse wheel's first step time has passed.
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);

  const calls = () => page.evaluate(() => window.__shell.calls);
  const d = {
    page,
    errors,
    settle: () =>
      clock
        ? page.evaluate(async () => {
          for (let i = 0; i < 50; i++) await Promise.resolve();
        })
        : page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => setTimeout(r, 0)), 20))),
    answer: (table) => page.evaluate((t) => Object.assign(window.__shell.answers, t), split(table)),
    calls,
    sent: async (cmd) => (await calls()).filter((c) => c.cmd === cmd).map((c) => c.args),
    takeCalls: async () => {
      const taken = await page.evaluate(() => window.__shell.calls.splice(0));
      return taken.filter((c) => c.cmd !== 'event.listen');
    },
    hold: () => page.evaluate(() => {
      window.__shell.holding = true;
    }),
    release: async (n = 1) => {
      let left = 0;
      for (let i = 0; i < n; i++) {
        await until('a held command', async () => (await page.evaluate(() => window.__shell.held.length)) > 0);
        left = await page.evaluate(() => window.__shell.release());
      }
      await d.settle();
      return left;
    },
    emit: (name, payload) => d.emitAll([name, payload]),
    // Several events back to back, before the page gets any answer.
    emitAll: async (...events) => {
      await page.evaluate((evs) => {
        for (const [n, p] of evs) window.__pelk_dispatch(n, JSON.stringify(p ?? null));
      }, events);
      await d.settle();
    },
    tick: async (ms) => {
      await page.clock.runFor(ms);
      await d.settle();
    },
    violations: () => page.evaluate(() => window.__violations),
    problems: async () => {
      // Violation reports are queued as tasks; let them arrive.
      if (!clock) await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      return [...errors, ...(await d.violations())];
    },
    view: () => wheelView(page),
    close: () => context.close(),
  };
  return d;
}

// The wheel page's visible drawing, read back.
const wheelView = (page) => page.evaluate(() => {
  const q = (s) => [...document.querySelectorAll(s)];
  const hub = document.getElementById('hub');
  return {
    segments: q('#wheel svg.segments g.seg').map((g) => g.getAttribute('class')),
    labels: q('#wheel .label').map((l) => l.querySelector('.name').textContent),
    hot: q('#wheel .hot').map((e) => `${e.tagName.toLowerCase()}${e.getAttribute('data-i')}`),
    hub: hub ? [...hub.children].map((c) => c.textContent || c.tagName.toLowerCase()) : null,
    hubClass: hub?.className ?? null,
    tabs: q('#tabs .tab').map((t) => (t.classList.contains('on') ? `[${t.textContent}]` : t.textContent)),
    asking: document.getElementById('root').classList.contains('asking'),
  };
});

// Waits (up to two seconds) until cond() holds.
export async function until(what, cond) {
  for (let i = 0; i < 100 && !(await cond()); i++) await new Promise((r) => setTimeout(r, 20));
  assert.ok(await cond(), `timed out waiting for ${what}`);
}

// ---- the wheel -----------------------------------------------------------------------------

// Opens the wheel page in its window's size with a fake clock.
export const openWheel = (env, answers = {}) =>
  openPage(env, '/index.html', { answers, viewport: { width: 460, height: 516 }, clock: true });

// A slice view as the core writes it (the first slice of the project ring),
// with the fields a test cares about.
export function slice(name, over = {}, recipe = {}) {
  return fromCore(coreAnswers['ring project'][0], {
    recipe: { name, icon: 'hammer', agent: 'local', run: `echo ${name}`, ...recipe },
    children: [], needsInput: false, confirm: null, subtitle: 'shell', jobStatus: null, jobWord: null, alert: false,
    ...over,
  });
}

export const wheelState = (over = {}) =>
  fromCore('wheel_state', {
    project: { path: '/home/u/demo', kind: 'node', name: 'Demo' }, vibe: 'js era',
    rings: ['project', 'agents', 'git', 'utils', 'jobs'], ring: 'project', flicking: false, problem: null,
    running: 0, raceTitle: 'race: claude vs codex', askable: ['claude', 'codex', 'gemini', 'ghostty'], ...over,
  });

// A point at distance d from (x, y) in direction a, degrees clockwise from up.
export const towards = (x, y, d, a) => [x + d * Math.sin((a * Math.PI) / 180), y - d * Math.cos((a * Math.PI) / 180)];
