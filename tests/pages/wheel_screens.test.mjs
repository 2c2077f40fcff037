// Pictures of the wheel for a person to look at (written to PELK_SHOTS, by
// default build/page-shots), and the layout checks that hold whatever the
// texts: segments are drawn, no label or hub text runs out of the wheel, and
// text from files and agents is shown as text only.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { repo } from './served_pages.mjs';
import { openWheel, slice, startBrowser, wheelState } from './page_fake.mjs';

const shots = process.env.PELK_SHOTS ?? join(repo, 'build', 'page-shots');

let env;
before(async () => {
  env = await startBrowser();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await env?.close();
});

// Reads back what lies where: the segments' paths, and every box that must
// stay inside the wheel square or inside its own width.
const layout = (w) => w.page.evaluate(() => {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  return {
    paths: [...document.querySelectorAll('svg.segments g.seg path')].map((p) => p.getAttribute('d')),
    painted: [...document.querySelectorAll('svg.segments g.seg path')].map((p) => getComputedStyle(p).fill),
    labels: [...document.querySelectorAll('.label')].map((l) => ({
      box: box(l), parts: [...l.children].map(box),
    })),
    hub: box(document.getElementById('hub')),
    hubTexts: [...document.querySelectorAll('#hub > div')].map(box),
    tabs: box(document.getElementById('tabs')),
    injected: document.querySelectorAll('img, script:not([src]), iframe, #wheel a').length,
  };
});

function assertInside(l, what) {
  assert.ok(l.paths.length >= 6 && l.paths.every((d) => /^M [\d.]+ [\d.]+ A 190 /.test(d)), `${what}: segments drawn`);
  assert.ok(l.painted.every((f) => f !== 'none' && f !== ''), `${what}: segments painted`);
  for (const [i, label] of l.labels.entries()) {
    assert.ok(label.box.left >= 0 && label.box.right <= 460 && label.box.top >= 0 && label.box.bottom <= 460,
      `${what}: label ${i} inside the wheel ${JSON.stringify(label.box)}`);
    for (const part of label.parts) {
      assert.ok(part.left >= label.box.left - 0.5 && part.right <= label.box.right + 0.5,
        `${what}: label ${i}'s text cut inside its box ${JSON.stringify(part)}`);
    }
  }
  assert.ok(l.hub.left >= 0 && l.hub.right <= 460 && l.hub.top >= 0 && l.hub.bottom <= 460,
    `${what}: hub inside the wheel ${JSON.stringify(l.hub)}`);
  for (const t of l.hubTexts) {
    assert.ok(t.left >= l.hub.left - 0.5 && t.right <= l.hub.right + 0.5, `${what}: hub text inside the hub`);
  }
  assert.equal(l.injected, 0, `${what}: no markup from the texts`);
}

async function picture(w, name) {
  await w.tick(40); // the entrance's class
  await w.page.screenshot({ path: join(shots, `${name}.png`), omitBackground: true, animations: 'disabled' });
}

const project = [
  slice('build', {}, { icon: 'hammer' }), slice('test', {}, { icon: 'checkmark.seal' }),
  slice('ship it', { confirm: 'ship to production?' }, { icon: 'paperplane' }),
  slice('new branch', { needsInput: true }, { icon: 'arrow.triangle.branch', ask: 'branch name?' }),
  slice('ask', { subtitle: 'via claude' }, { agent: 'ask', run: undefined, icon: 'text.bubble' }),
  slice('tools', { children: [slice('a')], subtitle: 'more →' }, { icon: 'wrench.and.screwdriver' }),
  slice('deploy', {}, { icon: 'rocket.fill' }),
];
const jobs = [
  slice('fix login', { jobStatus: 'running', jobWord: 'cooking', subtitle: 'editing src/login.ts' }, { agent: 'pelk', icon: 'circle.dotted' }),
  slice('add tests', { jobStatus: 'running', jobWord: 'cooking' }, { agent: 'pelk', icon: 'circle.dotted' }),
  slice('lint', { jobStatus: 'succeeded', jobWord: 'served' }, { agent: 'pelk', icon: 'checkmark.circle' }),
  slice('migrate db', { jobStatus: 'failed', jobWord: 'flopped' }, { agent: 'pelk', icon: 'exclamationmark.triangle' }),
  slice('merge?', { alert: true, subtitle: 'needs a yes' }, { agent: 'pelk', icon: 'hand.raised' }),
];

test('pictures of a project ring, a jobs ring, a confirm card and an input card', async () => {
  const w = await openWheel(env, {
    wheel_state: wheelState({ running: 2 }),
    ring: { by: 'kind', values: { project, jobs } },
  });
  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.page.mouse.move(230, 70);
  let l = await layout(w);
  assertInside(l, 'project ring');
  assert.equal(l.paths.length, 7);
  await picture(w, 'wheel-project');

  await w.emit('summon', { flicking: false, ring: 'jobs' });
  l = await layout(w);
  assertInside(l, 'jobs ring');
  assert.equal(await w.page.$$eval('.halo .comet', (c) => c.length), 2);
  await picture(w, 'wheel-jobs');

  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.page.keyboard.press('3');
  await w.settle();
  assertInside(await layout(w), 'confirm card');
  await picture(w, 'wheel-confirm');

  await w.page.keyboard.press('Escape');
  await w.page.keyboard.press('5');
  await w.tick(30);
  await w.page.keyboard.type('make the settings screen less mid');
  assertInside(await layout(w), 'input card');
  await picture(w, 'wheel-input');
  assert.deepEqual(w.errors, []);
  await w.close();
});

test('texts from files and agents stay text and stay inside the wheel', async () => {
  const long = 'x'.repeat(10000);
  const words = 'word '.repeat(2000);
  const hostile = [
    slice('<img src=x onerror="window.__ran=1">', { subtitle: '<script>window.__ran=1</script>' }, { icon: '__proto__' }),
    slice(long, { subtitle: words }, { icon: 'constructor' }),
    slice('שלום עולם مرحبا', { subtitle: 'עברית ثم English' }, { icon: 'toString' }),
    slice('🚀🔥 ship 👩‍👩‍👧‍👦', { jobWord: long }, { icon: '🚀' }),
    slice('a', { confirm: words }, { icon: null }),
    slice('b', { needsInput: true }, { name: long, ask: words }),
  ];
  const w = await openWheel(env, {
    wheel_state: wheelState({ project: { path: '/x', kind: 'node', name: long }, problem: words, vibe: long }),
    ring: { by: 'kind', values: { project: hostile } },
  });
  await w.emit('summon', { flicking: false, ring: 'project' });
  assertInside(await layout(w), 'hub with a long project name and problem');
  for (let i = 0; i < 4; i++) {
    await w.page.mouse.move(...[[230, 70], [390, 140], [390, 320], [230, 390]][i]);
    assertInside(await layout(w), `slice ${i} hot`);
  }
  assert.equal(await w.page.$eval('.label .name', (n) => n.textContent), '<img src=x onerror="window.__ran=1">');
  await picture(w, 'wheel-hostile');
  await w.page.keyboard.press('5');
  await w.tick(300);
  assertInside(await layout(w), 'confirm card with a long question');
  await w.page.keyboard.press('Escape');
  await w.page.keyboard.press('6');
  await w.tick(30);
  assertInside(await layout(w), 'input card with a long title and placeholder');
  assert.equal(await w.page.evaluate(() => window.__ran), undefined);
  assert.deepEqual(w.errors, []);
  assert.deepEqual(await w.violations(), []);
  await w.close();
});
