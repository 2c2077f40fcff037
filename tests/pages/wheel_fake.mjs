// The wheel page in headless Chromium, served as the program serves it, with
// a fake shell inside the page and a fake clock.
//
// The fake shell answers each command from a table set by the test: a value,
// {reject: text}, or {by: argument name, values: {argument value: answer}}.
// It can hold answers back (hold()) and let them go one at a time, in the
// order the page sent its commands, as the core answers them. Events reach the
// page through the same entry point the shell uses.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { repo, servePages } from './served_pages.mjs';

const { chromium } = createRequire(join(repo, 'web', 'package.json'))('playwright-core');

export async function startBrowser() {
  const site = await servePages();
  const browser = await chromium.launch({
    executablePath: process.env.PELK_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic', '--font-render-hinting=none'],
  });
  return {
    site,
    browser,
    close: async () => {
      await browser.close();
      await site.close();
    },
  };
}

function installFakeShell(answers) {
  const shell = { calls: [], answers, holding: false, held: [] };
  const answerFor = (m) => {
    let a = Object.hasOwn(shell.answers, m.cmd) ? shell.answers[m.cmd] : undefined;
    if (a === undefined) return { ok: false, error: `Command ${m.cmd} not found` };
    if (a && typeof a === 'object' && 'by' in a) {
      const key = String(m.args?.[a.by]);
      if (!Object.hasOwn(a.values, key)) return { ok: false, error: `no answer for ${a.by} ${key}` };
      a = a.values[key];
    }
    if (a && typeof a === 'object' && 'reject' in a) return { ok: false, error: a.reject };
    return { ok: true, value: structuredClone(a) };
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
          return new Promise((resolve) => {
            // Listening is the shell's own business: never held.
            if (shell.holding && m.cmd !== 'event.listen') shell.held.push(() => resolve(answerFor(m)));
            else resolve(answerFor(m));
          });
        },
      },
    },
  };
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

// Opens the wheel page; resolves with a driver for it.
export async function openWheel(env, answers = {}) {
  const context = await env.browser.newContext({ viewport: { width: 460, height: 516 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.location().url?.endsWith('/favicon.ico')) return; // the browser's own asking
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) errors.push(m.text());
  });
  await page.clock.install({ time: 0 });
  await page.addInitScript(installFakeShell, { 'event.listen': null, hide: null, ...answers });
  const response = await page.goto(env.site.origin + '/index.html');
  assert.equal(response.status(), 200);
  // The clock stands still from here on but when a test moves it; the page
  // has subscribed at load, and the mouse wheel's first step time has passed.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);

  const w = {
    page,
    errors,
    // Lets the page's pending answers and their handlers run.
    settle: () => page.evaluate(async () => {
      for (let i = 0; i < 50; i++) await Promise.resolve();
    }),
    answer: async (a) => {
      await page.evaluate((x) => Object.assign(window.__shell.answers, x), a);
    },
    emit: async (name, payload) => w.emitAll([name, payload]),
    // Several events back to back, before the page gets any answer.
    emitAll: async (...events) => {
      await page.evaluate((evs) => {
        for (const [n, p] of evs) window.__pelk_dispatch(n, JSON.stringify(p ?? null));
      }, events);
      await w.settle();
    },
    // The commands the page sent (without its subscriptions), and forget them.
    takeCalls: async () => {
      const calls = await page.evaluate(() => window.__shell.calls.splice(0));
      return calls.filter((c) => c.cmd !== 'event.listen');
    },
    hold: () => page.evaluate(() => { window.__shell.holding = true; }),
    releaseOne: async () => {
      const left = await page.evaluate(() => window.__shell.release());
      await w.settle();
      return left;
    },
    tick: async (ms) => {
      await page.clock.runFor(ms);
      await w.settle();
    },
    // The page's visible drawing, read back.
    view: () => page.evaluate(() => {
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
    }),
    violations: () => page.evaluate(() => window.__violations),
    close: () => context.close(),
  };
  return w;
}

// A slice view as the core writes it, with the fields a test cares about.
export function slice(name, over = {}, recipe = {}) {
  return {
    recipe: { name, icon: 'hammer', agent: 'local', run: `echo ${name}`, ...recipe },
    children: [], needsInput: false, confirm: null, subtitle: 'shell', jobStatus: null, jobWord: null, alert: false,
    ...over,
  };
}

export function wheelState(over = {}) {
  return {
    project: { path: '/home/u/demo', kind: 'node', name: 'Demo' }, vibe: 'js era',
    rings: ['project', 'agents', 'git', 'utils', 'jobs'], ring: 'project', flicking: false, problem: null,
    running: 0, raceTitle: 'race: claude vs codex', askable: ['claude', 'codex', 'gemini', 'ghostty'], ...over,
  };
}

// A point at distance d from (x, y) in direction a, degrees clockwise from up.
export const towards = (x, y, d, a) => [x + d * Math.sin((a * Math.PI) / 180), y - d * Math.cos((a * Math.PI) / 180)];
