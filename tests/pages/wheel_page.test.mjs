// The wheel page's behaviour in headless Chromium: drawing from the core's
// records, flicks, clicks, keys and the mouse wheel, the cards, the answers of
// the action commands and the core's events.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openWheel, slice, startBrowser, towards, wheelState } from './page_fake.mjs';

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const three = [slice('Build'), slice('Test'), slice('Deploy')];
const rings = {
  project: three,
  agents: [slice('ask', {}, { agent: 'ask', run: undefined, icon: 'text.bubble' })],
  git: [slice('pull'), slice('push', { confirm: 'push to the remote?' })],
  utils: [slice('copy path', { subtitle: 'instant' }, { agent: 'pelk', run: 'copy-path' })],
  jobs: [],
};
const standard = (over = {}) => ({
  wheel_state: wheelState(over.state),
  ring: { by: 'kind', values: { ...rings, ...over.rings } },
  ...over.answers,
});

// Opens the page and summons the wheel with the standard answers.
async function summoned(payload = { flicking: false, ring: 'project' }, over = {}) {
  const w = await openWheel(env, standard(over));
  await w.emit('summon', payload);
  await w.tick(20);
  await w.takeCalls();
  return w;
}

const done = async (w) => {
  assert.deepEqual(w.errors, []);
  assert.deepEqual(await w.violations(), []);
  await w.close();
};

test('a summon draws the ring, its labels, the hub and the tabs from the records', async () => {
  const w = await openWheel(env, standard());
  await w.emit('summon', { flicking: false, ring: 'project' });
  assert.deepEqual((await w.takeCalls()).map((c) => [c.cmd, c.args]), [
    ['wheel_state', { ring: 'project' }], ['ring', { kind: 'project' }]]);
  const v = await w.view();
  assert.deepEqual(v.segments, ['seg', 'seg', 'seg', 'seg empty', 'seg empty', 'seg empty']);
  assert.deepEqual(v.labels, ['build', 'test', 'deploy']);
  assert.deepEqual(v.hub, ['demo', 'js era']);
  assert.deepEqual(v.tabs, ['[project]', 'agents', 'git', 'utils', 'jobs']);
  // The entrance: the ring gets its class on the next frame.
  assert.equal(await w.page.$eval('#wheel', (e) => e.classList.contains('in')), false);
  await w.tick(40);
  assert.equal(await w.page.$eval('#wheel', (e) => e.classList.contains('in')), true);

  // Jobs: classes by status, the halo with at most six comets, the badge, the
  // hub's cooking line, the label's mark.
  await w.answer(standard({
    state: { running: 9 },
    rings: {
      jobs: [
        slice('a', { jobStatus: 'running', jobWord: 'cooking', alert: true }, { agent: 'pelk', icon: 'circle.dotted' }),
        slice('b', { jobStatus: 'failed', jobWord: 'flopped' }),
        slice('c', { alert: true, children: [slice('x')], jobWord: 'served' }),
        slice('d', { jobWord: '' }),
      ],
    },
  }));
  await w.emit('summon', { flicking: false, ring: 'jobs' });
  const j = await w.view();
  assert.deepEqual(j.segments, ['seg running', 'seg blush', 'seg blush', 'seg', 'seg empty', 'seg empty']);
  assert.deepEqual(j.tabs, ['project', 'agents', 'git', 'utils', '[jobs9]']);
  assert.deepEqual(j.hub, ['demo', 'jobs'], 'no cooking line on the jobs ring');
  const drawn = await w.page.evaluate(() => ({
    comets: [...document.querySelectorAll('.halo .comet')].map((c) => c.style.getPropertyValue('--delay')),
    haloFirst: document.querySelector('svg.segments').firstElementChild.getAttribute('class'),
    marks: [...document.querySelectorAll('.label')].map((l) =>
      [...l.children].slice(2).map((c) => `${c.className}:${c.textContent}`).join()),
    spin: [...document.querySelectorAll('.label svg')].map((s) => s.classList.contains('spin')),
  }));
  assert.deepEqual(drawn.comets, ['0s', '-1s', '-2s', '-3s', '-4s', '-5s']);
  assert.equal(drawn.haloFirst, 'halo');
  assert.deepEqual(drawn.marks, ['word:cooking', 'word:flopped', 'more:•••', '']);
  assert.deepEqual(drawn.spin, [true, false, false, false]);

  await w.answer({ wheel_state: wheelState({ running: 2, project: null }) });
  await w.emit('summon', { flicking: false, ring: 'git' });
  assert.deepEqual((await w.view()).hub, ['2 cooking', 'jobs ring →']);
  assert.equal(await w.page.$$eval('.halo .comet', (c) => c.length), 2);
  await w.answer({ wheel_state: wheelState({ running: 0, project: null, vibe: 'pick a project' }) });
  await w.emit('summon', { flicking: false, ring: 'git' });
  assert.deepEqual((await w.view()).hub, ['pelk', 'git']);
  assert.equal(await w.page.$('.halo'), null);
  await done(w);
});

test('a flick highlights from the anchor and the release runs the slice; a quick tap stays open for clicks', async () => {
  const w = await openWheel(env, standard({ answers: { run_recipe: { then: 'close' } } }));
  await w.emit('anchor', { x: 100, y: 300 });
  await w.emit('summon', { flicking: true, ring: 'project' });
  assert.deepEqual((await w.view()).hub, ['svg', 'flick + let go']);
  await w.takeCalls();

  // 20 px from the anchor is the dead zone; 40 px to the right is slice 1.
  await w.page.mouse.move(...towards(100, 300, 20, 60));
  assert.deepEqual((await w.view()).hot, []);
  await w.page.mouse.move(...towards(100, 300, 40, 60));
  assert.deepEqual((await w.view()).hot, ['g1', 'div1']);
  assert.deepEqual((await w.view()).hub, ['test', 'shell']);
  await w.emit('release', { held: 0.5 });
  assert.deepEqual(await w.takeCalls(), [{ cmd: 'run_recipe', args: { recipe: three[1].recipe, ask: null } }]);

  // A tap: the wheel stays, the highlight is worked out again from the centre.
  await w.emit('summon', { flicking: true, ring: 'project' });
  await w.page.mouse.move(...towards(100, 300, 40, 0));
  assert.deepEqual((await w.view()).hot, ['g0', 'div0']);
  await w.takeCalls();
  await w.emit('release', { held: 0.27 });
  assert.deepEqual(await w.takeCalls(), []);
  assert.deepEqual((await w.view()).hot, [], 'seen from the centre the pointer is on an empty segment');
  await w.page.mouse.move(...towards(230, 230, 150, 120));
  assert.deepEqual((await w.view()).hot, ['g2', 'div2']);
  assert.deepEqual((await w.view()).hub, ['deploy', 'shell']);

  // A release with nothing highlighted hides the wheel; one after the flick
  // is over is ignored.
  await w.emit('summon', { flicking: true, ring: 'project' });
  await w.page.mouse.move(100, 300);
  await w.takeCalls();
  await w.emit('release', { held: 1 });
  assert.deepEqual(await w.takeCalls(), [{ cmd: 'hide', args: {} }]);
  await w.emit('release', { held: 1 });
  assert.deepEqual(await w.takeCalls(), []);
  await done(w);
});

test('clicks select on the ring and a little beyond, go back on the hub, and skip the empty segments', async () => {
  const w = await summoned(undefined, { answers: { run_recipe: { then: 'stay' } } });
  const clickAt = async (d, a) => {
    await w.page.mouse.click(...towards(230, 230, d, a));
    await w.settle();
    return (await w.takeCalls()).map((c) => (c.cmd === 'run_recipe' ? c.args.recipe.name : c.cmd));
  };
  assert.deepEqual(await clickAt(150, 0), ['Build']);
  assert.deepEqual(await clickAt(215, 60), ['Test'], 'beyond the drawn ring');
  assert.deepEqual(await clickAt(226, 60), [], 'past the outer limit');
  assert.deepEqual(await clickAt(150, 180), [], 'an empty segment');
  assert.deepEqual(await clickAt(30, 0), ['hide'], 'the hub goes back');

  // With children pushed, the hub goes back to the ring.
  await w.answer(standard({ rings: { project: [slice('more', { children: three.slice(0, 2), subtitle: 'more →' })] } }));
  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.takeCalls();
  assert.deepEqual(await clickAt(150, 0), []);
  let v = await w.view();
  assert.deepEqual(v.labels, ['build', 'test']);
  assert.deepEqual(v.hub, ['svg', 'back']);
  assert.deepEqual(v.tabs, ['project', 'agents', 'git', 'utils', 'jobs'], 'no tab is current under a sub-ring');
  assert.deepEqual(await clickAt(10, 0), []);
  v = await w.view();
  assert.deepEqual(v.labels, ['more']);
  assert.deepEqual(v.tabs[0], '[project]');
  await done(w);
});

test('keys: digits run slices, Tab and the arrows cycle the rings, Enter runs the highlighted slice', async () => {
  const w = await summoned(undefined, { answers: { run_recipe: { then: 'stay' }, pelk_action: { then: 'stay' } } });
  const press = async (key) => {
    await w.page.keyboard.press(key);
    await w.settle();
    return (await w.takeCalls()).map((c) => `${c.cmd} ${c.args.kind ?? c.args.recipe?.name ?? ''}`.trim());
  };
  assert.deepEqual(await press('3'), ['run_recipe Deploy']);
  assert.deepEqual(await press('4'), [], 'no fourth slice');
  assert.deepEqual(await press('9'), []);
  assert.deepEqual(await press('Tab'), ['ring agents']);
  assert.deepEqual(await press('ArrowRight'), ['ring git']);
  assert.deepEqual(await press('Shift+Tab'), ['ring agents']);
  assert.deepEqual(await press('Shift+ArrowRight'), ['ring project']);
  assert.deepEqual(await press('ArrowLeft'), ['ring jobs'], 'wraps backwards');
  assert.deepEqual(await press('Shift+ArrowLeft'), ['ring utils']);
  assert.deepEqual(await press('Enter'), [], 'nothing highlighted');
  await w.page.mouse.move(230, 80);
  assert.deepEqual(await press('Enter'), ['pelk_action']);
  assert.deepEqual(await press('Escape'), ['hide']);
  assert.equal(await w.page.evaluate(() => document.activeElement === document.body), true, 'focus stays put');

  // A tab's click switches rings; the current one does nothing.
  await w.page.click('#tabs .tab:nth-child(5)');
  await w.settle();
  assert.deepEqual((await w.takeCalls()).map((c) => c.args.kind), ['jobs']);
  await w.page.click('#tabs .tab:nth-child(5)');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), []);
  await done(w);
});

test('the mouse wheel changes rings after enough movement, at most once per 220 ms', async () => {
  const w = await summoned();
  // The browser hands a wheel event to the page on its own time: a listener on
  // the window, after the page's own on the document, tells when it has.
  const scroll = async (dx, dy) => {
    const seen = w.page.evaluate(() => new Promise((r) => window.addEventListener('wheel', () => r(), { once: true })));
    await w.page.mouse.wheel(dx, dy);
    await seen;
  };
  const kinds = async () => {
    await w.settle();
    return (await w.takeCalls()).map((c) => c.args.kind);
  };
  await scroll(0, 30);
  await w.settle();
  assert.deepEqual(await kinds(), []);
  await scroll(0, 30);
  await w.settle();
  assert.deepEqual(await kinds(), ['agents']);
  await scroll(0, 100);
  await w.settle();
  assert.deepEqual(await kinds(), [], 'too soon');
  await w.tick(230);
  await scroll(0, 1);
  await w.settle();
  assert.deepEqual(await kinds(), ['git'], 'the held-back movement goes on the next event');
  await w.tick(230);
  await scroll(-100, 5);
  await w.settle();
  assert.deepEqual(await kinds(), ['utils'], 'sideways to the left goes forward');
  await done(w);
});

test('a confirm card waits 300 ms, takes a fresh Enter or yes, and esc no leaves the sub-ring', async () => {
  const push = slice('push', { confirm: 'push to the remote?' });
  const w = await summoned(undefined, {
    rings: { project: [slice('group', { children: [slice('pull'), push] })] },
    answers: { run_recipe: { then: 'stay' } },
  });
  await w.page.keyboard.press('1');
  await w.page.keyboard.press('2');
  await w.settle();
  let v = await w.view();
  assert.equal(v.hubClass, 'hub card');
  assert.deepEqual(v.hub, ['svg', 'push to the remote?', '↩ yesesc no']);
  assert.equal(v.asking, true);
  assert.deepEqual(v.hot, []);
  // Within 300 ms, and repeats, accept nothing.
  await w.page.keyboard.press('Enter');
  await w.tick(350);
  await w.page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', repeat: true })));
  await w.settle();
  assert.deepEqual(await w.takeCalls(), []);
  // Keys other than Enter and Escape do nothing on the card: Tab may walk the
  // card's buttons, never on to the ring tabs.
  await w.page.keyboard.press('1');
  for (let i = 0; i < 4; i++) await w.page.keyboard.press('Tab');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), []);
  assert.equal(await w.page.evaluate(() => document.activeElement?.closest('#tabs')), null, 'no ring tab has the focus');

  await w.page.click('text=esc no');
  await w.settle();
  v = await w.view();
  assert.equal(v.hubClass, 'hub');
  assert.deepEqual(v.labels, ['pull', 'push'], 'still on the sub-ring');
  assert.deepEqual(await w.takeCalls(), []);

  await w.page.keyboard.press('2');
  await w.tick(300);
  await w.page.click('text=↩ yes');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), [{ cmd: 'run_recipe', args: { recipe: push.recipe, ask: null } }]);
  v = await w.view();
  assert.equal(v.asking, false, 'a stay answer takes the card away');
  assert.deepEqual(v.labels, ['pull', 'push']);
  await done(w);
});

test('input cards: the typed text survives redraws, chips only on the free card, blanks are not sent', async () => {
  const branch = slice('New Branch', { needsInput: true, confirm: 'make it?' }, { run: 'git switch -c {ask}', ask: 'branch name?' });
  const w = await summoned({ flicking: true, ring: 'project' }, {
    rings: {
      project: [branch, slice('ask', { confirm: 'really?' }, { agent: 'ask', run: undefined }),
        slice('race', { needsInput: true }, { agent: 'race', run: undefined, ask: '' })],
    },
    answers: { run_recipe: { then: 'close' }, ask: { then: 'close' }, race: { reject: 'pick a project first (tray → choose project)' } },
  });
  // Template: input first, then the confirmation with the text quoted.
  await w.page.keyboard.press('1');
  await w.tick(30);
  let v = await w.view();
  assert.equal(v.hubClass, 'hub card mid');
  assert.deepEqual(v.hub, ['new branch', 'textarea', '↩ send · shift ↩ new line · esc back']);
  assert.equal(await w.page.$eval('.field', (f) => [f.placeholder, document.activeElement === f].join()), 'branch name?,true');
  await w.page.keyboard.type('feat');
  // The hot key let go quickly redraws the hub: the text stays, and so does the focus.
  await w.emit('release', { held: 0.1 });
  await w.tick(30);
  assert.equal(await w.page.$eval('.field', (f) => [f.value, document.activeElement === f].join()), 'feat,true');
  await w.page.keyboard.type('/x');
  await w.page.keyboard.press('Shift+Enter');
  await w.page.keyboard.press('Backspace');
  assert.equal(await w.page.$eval('.field', (f) => f.value), 'feat/x');
  await w.page.keyboard.press('Enter');
  await w.settle();
  v = await w.view();
  assert.deepEqual(v.hub, ['svg', 'make it?', '“feat/x”', '↩ yesesc no']);
  await w.page.keyboard.press('Enter');
  await w.tick(300);
  assert.deepEqual(await w.takeCalls(), [], 'the Enter that sent the text does not also say yes');
  await w.page.keyboard.press('Enter');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), [{ cmd: 'run_recipe', args: { recipe: branch.recipe, ask: 'feat/x' } }]);

  // Free ask after its confirmation: chips, toggles, agent choice.
  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.takeCalls();
  await w.page.keyboard.press('2');
  await w.tick(300);
  await w.page.keyboard.press('Enter');
  await w.tick(30);
  v = await w.view();
  assert.equal(v.hubClass, 'hub card wide');
  const chips = () => w.page.$$eval('.chip', (cs) => cs.map((c) => (c.classList.contains('on') ? `[${c.textContent}]` : c.textContent)));
  assert.deepEqual(await chips(), ['[claude]', 'codex', 'gemini', 'terminal', '📸 screen', '🧪 own worktree']);
  await w.page.keyboard.type('make it pop');
  await w.page.click('text=📸 screen');
  await w.page.click('text=🧪 own worktree');
  await w.page.click('text=codex');
  assert.deepEqual(await chips(), ['claude', '[codex]', 'gemini', 'terminal', '[📸 screen]', '[🧪 own worktree]']);
  assert.equal(await w.page.evaluate(() => document.activeElement.className), 'field');
  await w.page.keyboard.type('!');
  // The card stays while the command runs: a second Enter sends nothing more.
  await w.hold();
  await w.page.keyboard.press('Enter');
  await w.page.keyboard.press('Enter');
  await w.release();
  await w.page.evaluate(() => { window.__shell.holding = false; });
  assert.deepEqual(await w.takeCalls(), [
    { cmd: 'ask', args: { text: 'make it pop!', agent: 'codex', screen: true, sandbox: true } }]);

  // Race: no chips, an empty ask gives an empty placeholder; blanks are not
  // sent; a rejection closes the card and shows the problem line.
  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.takeCalls();
  await w.page.keyboard.press('3');
  await w.tick(30);
  v = await w.view();
  assert.deepEqual(v.hub, ['race: claude vs codex', 'textarea', '↩ send · shift ↩ new line · esc back']);
  assert.equal(await w.page.$eval('.field', (f) => f.placeholder), '');
  await w.page.keyboard.type('   ');
  await w.page.keyboard.press('Enter');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), []);
  assert.equal((await w.view()).asking, true);
  await w.page.keyboard.type(' tabs vs spaces ');
  await w.page.keyboard.press('Enter');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), [{ cmd: 'race', args: { text: 'tabs vs spaces' } }]);
  v = await w.view();
  assert.equal(v.asking, false);
  assert.deepEqual(v.hub, ['demo', 'js era', 'pick a project first (tray → choose project)']);
  // Escape in the text area goes back once: the card closes, the wheel stays.
  await w.page.keyboard.press('3');
  await w.tick(30);
  await w.page.keyboard.press('Escape');
  await w.settle();
  assert.equal((await w.view()).asking, false);
  assert.deepEqual(await w.takeCalls(), []);
  await done(w);
});

test('answers: a push opens the job ring and back, a rejection shows until the next summon', async () => {
  const served = '6f1c0a52-1d7e-4a8e-9f00-0123456789ab';
  const w = await summoned(undefined, {
    rings: { project: [slice('job', { jobStatus: 'succeeded', jobWord: 'served' }, { agent: 'pelk', run: `job:${served}` }),
      slice('merge', {}, { agent: 'pelk', run: 'merge' })] },
    answers: {
      pelk_action: { by: 'run', values: {
        [`job:${served}`]: { then: 'push', slices: [slice('merge it'), slice('throw away')], served },
        merge: { reject: "that job's gone" },
      } },
    },
  });
  await w.page.keyboard.press('1');
  await w.settle();
  let v = await w.view();
  assert.deepEqual(v.labels, ['merge it', 'throw away']);
  assert.deepEqual(v.hub, ['this job', 'pick what to do with it']);
  await w.page.keyboard.press('Escape');
  await w.settle();
  assert.deepEqual((await w.view()).labels, ['job', 'merge']);
  await w.page.keyboard.press('2');
  await w.settle();
  v = await w.view();
  assert.deepEqual(v.hub, ['demo', 'js era', "that job's gone"]);
  await w.page.mouse.move(230, 80);
  assert.deepEqual((await w.view()).hub, ['job', 'shell', "that job's gone"]);
  await w.answer({ wheel_state: wheelState({ problem: 'bad .pelk.yml: line 3' }) });
  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.page.mouse.move(230, 230);
  assert.deepEqual((await w.view()).hub, ['demo', 'js era', 'bad .pelk.yml: line 3']);
  await w.answer({ wheel_state: wheelState() });
  await w.emit('summon', { flicking: false, ring: 'project' });
  assert.deepEqual((await w.view()).hub, ['demo', 'js era']);
  await done(w);
});

test('jobs events: one refresh 250 ms after the last of a burst, refetching only what shows jobs', async () => {
  const served = '6f1c0a52-1d7e-4a8e-9f00-0123456789ab';
  const w = await summoned({ flicking: false, ring: 'jobs' }, {
    rings: { jobs: [slice('a job', { jobStatus: 'running' }, { agent: 'pelk', run: `job:${served}` })] },
    answers: {
      pelk_action: { then: 'push', slices: [slice('stop')], served },
      served_ring: [slice('stop'), slice('log')],
    },
  });
  const burst = async () => {
    for (let i = 0; i < 4; i++) {
      await w.emit('jobs', [{ title: 'x' }]);
      await w.tick(200);
    }
  };
  const cmds = async () => (await w.takeCalls()).map((c) => `${c.cmd} ${JSON.stringify(c.args)}`);
  await burst();
  assert.deepEqual(await cmds(), [], 'postponed while events keep coming');
  await w.tick(60);
  assert.deepEqual(await cmds(), ['wheel_state {"ring":"jobs"}', 'ring {"kind":"jobs"}']);

  // The served ring on top is refetched by its id, keeping the highlight.
  await w.page.keyboard.press('1');
  await w.settle();
  await w.page.mouse.move(230, 80);
  await w.takeCalls();
  await w.emit('jobs');
  await w.tick(250);
  assert.deepEqual(await cmds(), ['wheel_state {"ring":"jobs"}', `served_ring {"id":"${served}"}`]);
  const v = await w.view();
  assert.deepEqual(v.labels, ['stop', 'log']);
  assert.deepEqual(v.hot, ['g0', 'div0']);

  // On another ring only the tabs follow; with a card open nothing happens.
  await w.answer({
    wheel_state: wheelState({ running: 3 }),
    ring: { by: 'kind', values: { ...rings, project: [slice('p', { confirm: 'sure?' })] } },
  });
  await w.page.keyboard.press('ArrowRight');
  await w.settle();
  await w.takeCalls();
  await w.emit('jobs');
  await w.tick(250);
  assert.deepEqual(await cmds(), ['wheel_state {"ring":"project"}']);
  assert.deepEqual((await w.view()).tabs.at(-1), 'jobs3');
  await w.page.keyboard.press('1');
  await w.settle();
  assert.equal((await w.view()).asking, true);
  await w.takeCalls();
  await w.emit('jobs');
  await w.tick(250);
  assert.deepEqual(await cmds(), []);
  await done(w);
});

test("a link's slice: summon then direct, answered in order, ends on the project ring with the slice's card", async () => {
  const linked = slice('deploy now', { confirm: 'run deploy now?' });
  const w = await openWheel(env, standard({ answers: { run_recipe: { then: 'close' } } }));
  await w.hold();
  await w.emit('summon', { flicking: false, ring: 'project' });
  await w.emit('direct', [linked]);
  // The summon asks for its state and its ring at once.
  assert.deepEqual((await w.takeCalls()).map((c) => c.cmd), ['wheel_state', 'ring', 'wheel_state']);
  await w.release(); // the summon's state: nothing to draw until its ring
  let v = await w.view();
  assert.deepEqual(v.labels, []);
  await w.release(); // the summon's ring
  v = await w.view();
  assert.deepEqual(v.labels, ['build', 'test', 'deploy']);
  assert.equal(v.asking, false);
  await w.release(); // the direct's state: the slice's card over the project ring
  v = await w.view();
  assert.deepEqual(v.labels, ['build', 'test', 'deploy']);
  assert.deepEqual(v.hub, ['svg', 'run deploy now?', '↩ yesesc no']);
  await w.page.evaluate(() => { window.__shell.holding = false; });
  await w.tick(300);
  await w.page.keyboard.press('Enter');
  await w.settle();
  assert.deepEqual(await w.takeCalls(), [{ cmd: 'run_recipe', args: { recipe: linked.recipe, ask: null } }]);

  // Escape instead leaves the project ring; a dismiss resets the flick.
  await w.emitAll(['summon', { flicking: false, ring: 'project' }], ['direct', [linked]]);
  assert.deepEqual((await w.view()).labels, ['build', 'test', 'deploy']);
  await w.page.keyboard.press('Escape');
  await w.settle();
  v = await w.view();
  assert.equal(v.asking, false);
  assert.deepEqual(v.labels, ['build', 'test', 'deploy']);
  await w.emit('summon', { flicking: true, ring: 'project' });
  await w.emit('dismiss');
  await w.takeCalls();
  await w.emit('release', { held: 1 });
  assert.deepEqual(await w.takeCalls(), [], 'no flick after a dismiss');
  await done(w);
});

test('an answer that takes a while: the hub says working until it comes', async () => {
  const w = await summoned(undefined, {
    rings: { project: [slice('merge', {}, { agent: 'pelk', run: 'merge' })] },
    answers: { pelk_action: { then: 'stay' } },
  });
  await w.hold();
  await w.page.keyboard.press('1');
  await w.tick(100);
  assert.ok(!(await w.view()).hub.includes('working…'), 'a quick answer shows nothing');
  await w.tick(100);
  assert.deepEqual((await w.view()).hub, ['demo', 'js era', 'working…']);
  await w.release();
  assert.deepEqual((await w.view()).hub, ['demo', 'js era']);
  await done(w);
});

// Every text the hub shows is readable whole: nothing is clipped by the hub,
// cut after some lines or drawn past the window; a text taller than the room
// the hub has scrolls inside it.
test('a long alert and a long confirm question show whole', async () => {
  const words = (n, w) => Array.from({ length: n }, (_, i) => `${w}${i}`).join(' ');
  const alert = `your .pelk.yml has a typo somewhere, so ${words(52, 'word')} end`;
  const question = `really push ${words(40, 'branch')} to the remote?`;
  const w = await summoned({ flicking: false, ring: 'project' }, {
    state: { problem: alert },
    rings: { project: [slice('push', { confirm: question })] },
  });
  // Each text element shows all of its lines: laid out no taller than it is
  // drawn, inside the hub's box or reachable by scrolling it, and the hub
  // inside the window.
  const whole = () => w.page.$eval('#hub', (hub) => {
    const box = hub.getBoundingClientRect();
    const texts = [...hub.querySelectorAll('.title, .sub, .problem')].map((e) => ({
      text: e.textContent,
      cut: e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1,
    }));
    return {
      texts,
      inWindow: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
      reachable: hub.scrollHeight <= hub.clientHeight + 1 || getComputedStyle(hub).overflowY === 'auto',
    };
  });
  await w.tick(400);
  let v = await whole();
  assert.ok(v.texts.some((t) => t.text === alert), 'the alert is in the hub');
  assert.deepEqual(v.texts.filter((t) => t.cut), []);
  assert.ok(v.inWindow && v.reachable, JSON.stringify(v));
  await w.page.keyboard.press('1');
  await w.tick(400);
  v = await whole();
  assert.ok(v.texts.some((t) => t.text === question), 'the question is on the card');
  assert.deepEqual(v.texts.filter((t) => t.cut), []);
  assert.ok(v.inWindow && v.reachable, JSON.stringify(v));
  await done(w);
});

// At start the shell shows the window once unseen and calls the page's
// warm-up, which draws a sample ring of its own. Whenever the first summon
// comes (after the warm-up, while the sample is entering, while a slice of it
// is lit), it must draw exactly what it draws on a page that never warmed up,
// with one drawn mark and no command but its own; before its ring is drawn
// the page holds only what it held after load.
test('the warm-up draws a sample ring unseen and leaves nothing of it to any summon', async () => {
  const summon = { flicking: false, ring: 'project' };
  // What the page shows, its drawn counter aside.
  const shown = (w) => w.page.$eval('#root', (r) => r.outerHTML.replace(/ data-drawn="\d+"/, ''));
  const plain = await openWheel(env, standard());
  await plain.emit('summon', summon);
  await plain.tick(1000);
  const want = await shown(plain);
  await done(plain);

  for (const [when, summonAfterMs, drewWhole] of [
    ['after the warm-up', 2000, true], ["before the sample's first frame", 0, false], ['as the sample enters', 50, false],
    ['while a sample slice is lit', 600, false]]) {
    const w = await openWheel(env, standard());
    const loaded = await shown(w);
    await w.page.evaluate(() => {
      window.__drawnMarks = 0;
      new MutationObserver(() => window.__drawnMarks++)
        .observe(document.getElementById('wheel'), { attributes: true, attributeFilter: ['data-drawn'] });
      window.__warm = globalThis.__pelk_warm_up();
    });
    await w.tick(summonAfterMs);
    if (!drewWhole) {
      const sample = await w.page.evaluate(() => ({
        labels: document.querySelectorAll('#wheel .label').length,
        comets: document.querySelectorAll('.halo .comet').length,
        badge: document.querySelectorAll('#tabs .badge').length,
      }));
      assert.deepEqual(sample, { labels: 5, comets: 2, badge: 1 }, `${when}: the sample ring is drawn`);
    } else {
      assert.equal(await shown(w), loaded, `${when}: the page is back as it loaded`);
    }
    await w.hold();
    await w.emit('summon', summon);
    await w.tick(100);
    assert.equal(await w.page.$eval('#root', (r) => r.outerHTML), loaded.replace('<div id="root"', '<div id="root" data-stale=""'),
      `${when}: until its ring comes the page holds what it held after load`);
    await w.release(2);
    await w.tick(1000);
    assert.equal(await shown(w), want, `${when}: the summon's own ring`);
    assert.equal(await w.page.evaluate(() => window.__drawnMarks), 1, `${when}: one drawn mark`);
    assert.deepEqual((await w.takeCalls()).map((c) => c.cmd), ['wheel_state', 'ring'], `${when}: no command of the warm-up`);
    assert.equal(await w.page.evaluate(() => window.__warm), drewWhole, `${when}: the warm-up says whether it drew whole`);
    // Once the core has answered, a warm-up draws nothing.
    assert.equal(await w.page.evaluate(() => globalThis.__pelk_warm_up()), false);
    assert.equal(await shown(w), want);
    await done(w);
  }
});
