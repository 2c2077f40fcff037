// The wheel page (window `wheel`): a ring of slices around a hub, the ring
// tabs below it, and the cards the hub grows into when the user must type
// something or say yes.
//
// The page owns no data: it draws what the core answers to `wheel_state`,
// `ring` and `served_ring`, fetched on `summon`, `direct` and (debounced)
// `jobs`. Its state lives in the module variables below; drawing functions
// read them and rebuild elements, input handlers change them. Text from the
// core only ever goes in as plain text. All motion is done by the style sheet.

import { ASK, HIDE, PELK_ACTION, RACE, RING, RUN_RECIPE, SERVED_RING, WHEEL_STATE } from './bridge/commands.js';
import { hasBridge, sendCommand } from './bridge/core.js';
import { listenPageEvent } from './bridge/event.js';
import { el, svgEl } from './dom.js';
import { iconFor } from './icons.js';
import { SAMPLE_SLICES, SAMPLE_STATE } from './wheel_sample.js';
import {
  CENTRE, HOT_OFFSET, INNER_RADIUS, LABEL_RADIUS, centreAngle, segmentCount, segmentPath, sliceAt, wheelStep,
} from './wheel_geometry.js';

const HALO_RADIUS = 204;
const TAP_SECONDS = 0.28;
const CONFIRM_GUARD_MS = 300;
const FOCUS_DELAY_MS = 30;
const JOBS_DEBOUNCE_MS = 250;

const root = document.getElementById('root');
const wheelEl = document.getElementById('wheel');
const tabsEl = document.getElementById('tabs');

// ---- page state ----
let wheelState = null;
let ringKind = 'project';
let ringSlices = [];
let ringStack = []; // [{slices, served?}], newest last
let hotIndex = null;
let cardState = null;
let flicking = false;
let anchor = { x: CENTRE, y: CENTRE };
let problem = null;
let lastPointer = { x: CENTRE, y: CENTRE };
let wheelDelta = 0;
let lastWheelStep = 0;
let jobsTimer = null;

// Bumped whenever the slices on show are replaced, so that a jobs refresh
// whose answer comes back after the user moved elsewhere is dropped.
let viewGeneration = 0;
// What the user typed on the open input card, so a redraw of the hub never
// loses it.
let draft = { card: null, text: '' };
let draws = 0;
// Summons and dismissals received, and the summon whose answers the ring on
// show was drawn from. From a dismissal or summon until the next summon's
// ring is drawn the page root carries `data-stale`: the shell shows nothing
// of the page meanwhile, so a summon never shows the ring of an earlier one.
let summons = 0;
// Dismissed and not summoned since: changes of the jobs wait for the summon.
let dismissed = false;
let ringOfSummon = 0;

// One clock for every time the page keeps.
const now = () => performance.now();

const asList = (v) => (Array.isArray(v) ? v : []);
const asText = (v) => (v == null ? '' : String(v));
const lower = (v) => asText(v).toLowerCase();
const visibleSlices = () => (ringStack.length ? ringStack[ringStack.length - 1].slices : ringSlices);
const runningJobs = () => {
  const n = Number(wheelState?.running);
  return Number.isFinite(n) && n > 0 ? n : 0;
};

function setOffset(e, angle) {
  const a = (angle * Math.PI) / 180;
  e.style.setProperty('--dx', `${Math.cos(a) * HOT_OFFSET}px`);
  e.style.setProperty('--dy', `${Math.sin(a) * HOT_OFFSET}px`);
}

// ---- drawing ----

function segmentClass(slice) {
  if (!slice) return 'empty';
  if (slice.jobStatus === 'running') return 'running';
  if (slice.jobStatus === 'failed' || slice.alert === true) return 'blush';
  return '';
}

function renderHalo(svg) {
  const running = runningJobs();
  if (running === 0) return;
  const n = Math.min(running, 6);
  const circumference = 2 * Math.PI * HALO_RADIUS;
  const halo = svgEl('g', { class: 'halo' });
  for (let k = 0; k < n; k++) {
    const comet = svgEl('circle', {
      cx: CENTRE, cy: CENTRE, r: HALO_RADIUS, class: 'comet',
      'stroke-dasharray': `${circumference * 0.09} ${circumference}`,
    });
    comet.style.setProperty('--delay', `${-((k * 6) / n) || 0}s`);
    halo.append(comet);
  }
  svg.append(halo);
}

function renderLabel(slice, i, angle) {
  const a = (angle * Math.PI) / 180;
  const label = el('div', 'label');
  label.setAttribute('data-i', String(i));
  label.style.left = `${CENTRE + Math.cos(a) * LABEL_RADIUS}px`;
  label.style.top = `${CENTRE + Math.sin(a) * LABEL_RADIUS}px`;
  setOffset(label, angle);
  const icon = iconFor(slice?.recipe?.icon, 19);
  if (slice.jobStatus === 'running') icon.classList.add('spin');
  label.append(icon, el('span', 'name', lower(slice?.recipe?.name)));
  if (asList(slice.children).length > 0) label.append(el('span', 'more', '•••'));
  else if (slice.jobWord) label.append(el('span', 'word', slice.jobWord));
  return label;
}

// The full redraw: halo, segments, labels, hub and tabs, with the entrance.
function renderWheel() {
  const slices = visibleSlices();
  const m = segmentCount(slices.length);
  wheelEl.replaceChildren();
  wheelEl.classList.remove('in');

  const svg = svgEl('svg', { class: 'segments', viewBox: '0 0 460 460', width: '460', height: '460' });
  renderHalo(svg);
  for (let i = 0; i < m; i++) {
    const g = svgEl('g', { class: `seg ${segmentClass(slices[i])}`.trim(), 'data-i': i });
    setOffset(g, centreAngle(i, m));
    g.append(svgEl('path', { d: segmentPath(i, m) }));
    svg.append(g);
  }
  wheelEl.append(svg);
  slices.forEach((slice, i) => wheelEl.append(renderLabel(slice ?? {}, i, centreAngle(i, m))));
  const hub = el('div', 'hub');
  hub.id = 'hub';
  wheelEl.append(hub);

  const drawn = ++draws;
  const forSummon = ringOfSummon;
  requestAnimationFrame(() => {
    if (drawn !== draws) return;
    wheelEl.classList.add('in');
    // The frame after shows the ring: a mark for the benchmark of the drawn
    // wheel. A ring of an earlier summon (its frames waited while the window
    // was hidden and come once it shows again) marks nothing.
    requestAnimationFrame(() => {
      if (drawn !== draws || forSummon !== summons) return;
      wheelEl.dataset.drawn = String(drawn);
      delete root.dataset.stale;
    });
  });
  markHot();
  renderTabs();
}

function markHot() {
  const asking = cardState !== null;
  for (const e of wheelEl.querySelectorAll('[data-i]')) {
    e.classList.toggle('hot', !asking && hotIndex !== null && Number(e.getAttribute('data-i')) === hotIndex);
  }
  root.classList.toggle('asking', asking);
  renderHub();
}

function renderHub() {
  const hub = document.getElementById('hub');
  if (!hub) return;
  hub.replaceChildren();
  hub.className = 'hub';
  if (cardState) {
    renderCard(hub);
    showWorking(hub);
    return;
  }
  const slices = visibleSlices();
  const hot = hotIndex !== null ? slices[hotIndex] : undefined;
  const top = ringStack[ringStack.length - 1];
  const running = runningJobs();
  const title = (t) => hub.append(el('div', 'title', t));
  const sub = (t) => hub.append(el('div', 'sub', t));
  if (hot) {
    title(lower(hot.recipe?.name));
    sub(hot.subtitle);
  } else if (top && top.served != null) {
    title('this job');
    sub('pick what to do with it');
  } else if (top) {
    hub.append(iconFor('arrow.uturn.backward', 16));
    sub('back');
  } else if (flicking) {
    hub.append(iconFor('hand.point.up.left', 16));
    sub('flick + let go');
  } else if (running > 0 && ringKind !== 'jobs') {
    title(`${running} cooking`);
    sub('jobs ring →');
  } else {
    const name = wheelState?.project?.name;
    title(wheelState && wheelState.project && name != null ? lower(name) : 'pelk');
    sub(ringKind === 'project' ? asText(wheelState?.vibe) : ringKind);
  }
  if (problem) hub.append(el('div', 'problem', problem));
  showWorking(hub);
  // Texts too long for the disc get the room of a box (the style sheet's `long`).
  if (hub.scrollHeight > hub.clientHeight + 1) hub.classList.add('long');
}

function renderTabs() {
  tabsEl.replaceChildren();
  for (const r of asList(wheelState?.rings)) {
    const tab = el('button', 'tab', r);
    tab.type = 'button';
    if (r === ringKind && ringStack.length === 0) tab.classList.add('on');
    const running = runningJobs();
    if (r === 'jobs' && running > 0) tab.append(el('span', 'badge', running));
    // A tab never takes the focus, by the mouse or by Tab from a card's
    // buttons, so Enter keeps acting on the wheel and no focus ring wanders
    // the row.
    tab.tabIndex = -1;
    tab.addEventListener('mousedown', (e) => e.preventDefault());
    tab.addEventListener('click', () => selectRing(r));
    tabsEl.append(tab);
  }
}

// ---- cards ----

function cardButton(text, className, action) {
  const b = el('button', className, text);
  b.type = 'button';
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    action();
  });
  return b;
}

function renderCard(hub) {
  const card = cardState;
  hub.classList.add('card');
  if (card.type === 'confirm') {
    hub.append(iconFor('hand.raised', 20), el('div', 'title', card.question));
    if (card.ask != null) hub.append(el('div', 'sub quote', `“${card.ask}”`));
    const buttons = el('div', 'buttons');
    buttons.append(cardButton('↩ yes', 'lime', acceptConfirm), cardButton('esc no', '', goBack));
    hub.append(buttons);
    return;
  }
  hub.classList.add(card.mode === 'free' ? 'wide' : 'mid');
  const field = el('textarea', 'field');
  field.rows = 2;
  field.placeholder = asText(card.placeholder);
  if (draft.card === card) field.value = draft.text;
  else draft = { card, text: '' };
  field.addEventListener('input', () => {
    if (draft.card === card) draft.text = field.value;
  });
  field.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      goBack();
    } else if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      submitPrompt(field.value);
    }
  });
  hub.append(el('div', 'title', card.title), field);
  if (card.mode === 'free' && wheelState) hub.append(renderChips(card, field));
  hub.append(el('div', 'hint', '↩ send · shift ↩ new line · esc back'));
  setTimeout(() => {
    if (field.isConnected) field.focus();
  }, FOCUS_DELAY_MS);
}

// The agent chips and the two toggles of the free-ask card. A click changes
// marks in place (a redraw would cost the typed text) and hands the focus back.
function renderChips(card, field) {
  const chips = el('div', 'chips');
  const agentChips = [];
  for (const agent of asList(wheelState.askable)) {
    const chip = cardButton(agent === 'ghostty' ? 'terminal' : agent, 'chip', () => {
      card.agent = agent;
      for (const c of agentChips) c.classList.toggle('on', c === chip);
      field.focus();
    });
    if (agent === card.agent) chip.classList.add('on');
    agentChips.push(chip);
    chips.append(chip);
  }
  for (const [key, text] of [['screen', '📸 screen'], ['sandbox', '🧪 own worktree']]) {
    const toggle = cardButton(text, 'chip', () => {
      card[key] = !card[key];
      toggle.classList.toggle('on', card[key]);
      field.focus();
    });
    toggle.classList.toggle('on', card[key]);
    chips.append(toggle);
  }
  return chips;
}

function openConfirmCard(slice, ask) {
  cardState = { type: 'confirm', slice, question: asText(slice.confirm), shownAt: now() };
  if (ask != null) cardState.ask = ask;
  hotIndex = null;
  markHot();
}

function openInputCard(mode, slice, title, placeholder) {
  cardState = { type: 'input', mode, title, placeholder, agent: 'claude', screen: false, sandbox: false };
  if (slice) cardState.slice = slice;
  hotIndex = null;
  markHot();
}

const openFreeCard = () => openInputCard('free', null, "what's the move?", 'make the settings screen less mid');
const openRaceCard = (slice) =>
  openInputCard('race', slice, asText(wheelState?.raceTitle), slice.recipe?.ask ?? 'what should they race on?');

function acceptConfirm() {
  const card = cardState;
  if (card?.type !== 'confirm' || now() - card.shownAt < CONFIRM_GUARD_MS) return;
  cardState = null;
  const recipe = card.slice.recipe ?? {};
  const agent = recipe.agent ?? 'claude';
  if (agent === 'pelk') runAction(PELK_ACTION, { run: recipe.run ?? '' });
  else if (agent === 'ask') openFreeCard();
  else if (agent === 'race') openRaceCard(card.slice);
  else runAction(RUN_RECIPE, { recipe: card.slice.recipe, ask: card.ask ?? null });
}

function submitPrompt(text) {
  const card = cardState;
  const typed = asText(text).trim();
  if (!typed || card?.type !== 'input') return;
  // The card stays open while its command runs; a second Enter (or a held
  // one) must not start the same thing again.
  if (card.sending) return;
  const send = (cmd, args) => {
    card.sending = true;
    runAction(cmd, args).finally(() => {
      card.sending = false;
    });
  };
  if (card.mode === 'free') {
    send(ASK, { text: typed, agent: card.agent, screen: card.screen, sandbox: card.sandbox });
  } else if (card.mode === 'race') {
    send(RACE, { text: typed });
  } else if (typeof card.slice?.confirm === 'string') {
    openConfirmCard(card.slice, typed);
  } else {
    send(RUN_RECIPE, { recipe: card.slice.recipe, ask: typed });
  }
}

// ---- actions ----

// A command whose answer takes a while (git, a repository's hooks): the hub
// says it is working until the answer comes.
let working = 0;
const WORKING_AFTER_MS = 150;
function whileWorking(pending) {
  let shown = false;
  const timer = setTimeout(() => {
    shown = true;
    working += 1;
    renderHub();
  }, WORKING_AFTER_MS);
  const done = () => {
    clearTimeout(timer);
    if (!shown) return;
    working -= 1;
    renderHub();
  };
  pending.then(done, done);
  return pending;
}
function showWorking(hub) {
  if (working > 0) hub.append(el('div', 'sub working', 'working…'));
}

async function runAction(cmd, args) {
  let answer;
  try {
    answer = await whileWorking(sendCommand(cmd, args));
  } catch (err) {
    showProblem(err);
    return;
  }
  if (answer?.then === 'push') {
    const entry = { slices: asList(answer.slices) };
    if (answer.served != null) entry.served = answer.served;
    pushRing(entry);
  } else if (answer?.then === 'stay') {
    markHot();
  }
}

function showProblem(err) {
  problem = typeof err === 'string' ? err : asText(err?.message ?? err);
  cardState = null;
  markHot();
}

function activateSlice(i) {
  const slice = i === null ? undefined : visibleSlices()[i];
  if (!slice || !wheelState || cardState?.type === 'confirm') return;
  const recipe = slice.recipe ?? {};
  const agent = recipe.agent ?? 'claude';
  const children = asList(slice.children);
  if (children.length > 0) {
    pushRing({ slices: children });
    return;
  }
  const inputFirst = slice.needsInput === true && !['pelk', 'ask', 'race'].includes(agent);
  if (typeof slice.confirm === 'string' && !inputFirst) openConfirmCard(slice);
  else if (agent === 'pelk') runAction(PELK_ACTION, { run: recipe.run ?? '' });
  else if (agent === 'ask') openFreeCard();
  else if (agent === 'race') openRaceCard(slice);
  else if (slice.needsInput === true) {
    openInputCard('template', slice, lower(recipe.name), recipe.ask ?? 'type it here');
  } else runAction(RUN_RECIPE, { recipe: slice.recipe, ask: null });
}

const hide = () => sendCommand(HIDE).catch(() => {});

// ---- rings ----

async function loadWheelState(ring) {
  wheelState = await sendCommand(WHEEL_STATE, { ring: ring ?? null });
}

function resetRing(kind) {
  ringKind = kind;
  ringStack = [];
  hotIndex = null;
  cardState = null;
  viewGeneration++;
}

function showRing(slices, summon) {
  ringSlices = asList(slices);
  ringOfSummon = summon;
  renderWheel();
}

async function switchRing(kind, summon = ringOfSummon) {
  resetRing(kind);
  showRing(await sendCommand(RING, { kind }), summon);
}

function selectRing(kind) {
  if (cardState) return;
  if (kind !== ringKind || ringStack.length > 0) switchRing(kind).catch(console.error);
}

function cycleRing(delta) {
  const rings = asList(wheelState?.rings);
  if (rings.length === 0) return;
  const at = rings.indexOf(ringKind);
  selectRing(rings[(at + delta + rings.length) % rings.length]);
}

function pushRing(entry) {
  ringStack.push(entry);
  hotIndex = null;
  viewGeneration++;
  renderWheel();
}

function goBack() {
  if (cardState) {
    cardState = null;
    markHot();
  } else if (ringStack.length > 0) {
    ringStack.pop();
    hotIndex = null;
    viewGeneration++;
    renderWheel();
  } else {
    hide();
  }
}

// ---- input ----

function pagePoint(e) {
  const r = root.getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
}

function hoverAt(x, y) {
  if (cardState) return;
  const origin = flicking ? anchor : { x: CENTRE, y: CENTRE };
  const i = sliceAt(x - origin.x, y - origin.y, visibleSlices().length, flicking);
  if (i !== hotIndex) {
    hotIndex = i;
    markHot();
  }
}

function onClick(e) {
  if (cardState || e.target.closest?.('button, textarea')) return;
  const { x, y } = pagePoint(e);
  if (x < 0 || y < 0 || x >= 460 || y >= 460) return;
  const dx = x - CENTRE;
  const dy = y - CENTRE;
  const i = sliceAt(dx, dy, visibleSlices().length, false);
  if (i !== null) activateSlice(i);
  else if (Math.hypot(dx, dy) < INNER_RADIUS) goBack();
}

function onWheel(e) {
  if (cardState) return;
  const r = wheelStep({ delta: wheelDelta, lastStep: lastWheelStep }, e.deltaX, e.deltaY, now());
  wheelDelta = r.delta;
  lastWheelStep = r.lastStep;
  if (r.step !== 0) cycleRing(r.step);
}

// Every key the wheel acts on is consumed. A key left unhandled goes back to
// the window's toolkit after the page saw it; when the action has hidden the
// window by then, the engine hands the next key of the next summon to the
// toolkit instead of the page, and that key would be lost.
function onKey(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    goBack();
    return;
  }
  if (cardState?.type === 'confirm') {
    if (e.key === 'Enter') {
      e.preventDefault(); // never also press a focused card button
      if (!e.repeat) acceptConfirm();
    }
    return;
  }
  if (cardState) return;
  if (/^[1-8]$/.test(e.key)) {
    e.preventDefault();
    activateSlice(Number(e.key) - 1);
  } else if (e.key === 'Tab' || e.key === 'ArrowRight') {
    e.preventDefault();
    cycleRing(e.shiftKey ? -1 : 1);
  } else if (e.key === 'ArrowLeft') {
    e.preventDefault();
    cycleRing(-1);
  } else if (e.key === 'Enter' && hotIndex !== null) {
    e.preventDefault();
    activateSlice(hotIndex);
  }
}

// ---- events ----

async function onSummon(p) {
  const summon = ++summons;
  dismissed = false;
  root.dataset.stale = '';
  flicking = p?.flicking === true;
  problem = null;
  cardState = null;
  const ring = p?.ring ?? null;
  try {
    // Both asked at once: the window maps meanwhile and the two answers
    // share one wait, so the first frame after the map can be the ring.
    const [state, slices] = await Promise.all([
      sendCommand(WHEEL_STATE, { ring }),
      sendCommand(RING, { kind: ring ?? 'project' }),
    ]);
    wheelState = state;
    problem = wheelState?.problem ?? null;
    resetRing(ring ?? 'project');
    showRing(slices, summon);
  } catch (err) {
    // Nothing new to draw: what is there shows rather than nothing.
    if (summon === summons) delete root.dataset.stale;
    throw err;
  }
}

function onAnchor(p) {
  const x = Number(p?.x);
  const y = Number(p?.y);
  if (Number.isFinite(x) && Number.isFinite(y)) anchor = { x, y };
}

function onRelease(p) {
  if (!flicking) return;
  flicking = false;
  if (Number(p?.held) < TAP_SECONDS) {
    renderHub();
    hoverAt(lastPointer.x, lastPointer.y);
  } else if (hotIndex === null) {
    hide();
  } else {
    activateSlice(hotIndex);
    renderHub();
  }
}

function onDismiss() {
  dismissed = true;
  // What shows now belongs to this summon: the next showing waits for the next one's ring.
  summons++;
  root.dataset.stale = '';
  cardState = null;
  flicking = false;
  hotIndex = null;
}

async function onDirect(list) {
  if (!Array.isArray(list) || list.length === 0) return;
  const slice = list[0];
  await loadWheelState(null);
  // The slice acts as the one slice of a ring; what it opens (its card, its
  // children) shows over the ring of the summon that came with it.
  const under = ringSlices;
  ringSlices = [slice];
  ringStack = [];
  viewGeneration++;
  activateSlice(0);
  ringSlices = under;
  renderWheel();
}

function onJobs() {
  if (jobsTimer !== null) clearTimeout(jobsTimer);
  jobsTimer = setTimeout(() => {
    jobsTimer = null;
    refreshJobs().catch(() => {});
  }, JOBS_DEBOUNCE_MS);
}

async function refreshJobs() {
  // A dismissed wheel fetches nothing: its next summon asks for everything
  // anew. One whose summon is still on its way tries again after it.
  if (dismissed) return;
  if ('stale' in root.dataset) return onJobs();
  if (cardState) return;
  await loadWheelState(ringKind);
  const generation = viewGeneration;
  const top = ringStack[ringStack.length - 1];
  if (top && top.served != null) {
    const slices = asList(await sendCommand(SERVED_RING, { id: top.served }));
    if (generation !== viewGeneration) return;
    top.slices = slices;
  } else if (!top && ringKind === 'jobs') {
    const slices = asList(await sendCommand(RING, { kind: 'jobs' }));
    if (generation !== viewGeneration) return;
    ringSlices = slices;
  } else {
    renderTabs();
    return;
  }
  renderWheel();
}

// ---- the warm-up ----

// The engine paints a ring's glass, glows, shadows and pictograms slowly the
// first time it meets them, and the first summon waited for that. At start
// the shell shows the window once where no one sees it and calls
// __pelk_warm_up: the page draws a sample ring with the drawing functions of
// a summon, lets it enter, lights a slice, then puts its state and elements
// back as they were. It sends no command and marks no ring as drawn (the
// sample belongs to no summon). Any event from the core ends it at once, so
// a summon never finds the sample on show. Resolves with whether it drew.
let warming = null; // what the warm-up drew over, while it is under way

const WARM_FRAMES = 4;
const WARM_STEP_MS = 400; // the entrance, and a lit slice's bounce, run their course

async function warmFrames() {
  const end = now() + WARM_STEP_MS;
  for (let i = 0; i < WARM_FRAMES || now() < end; i++) await new Promise((r) => requestAnimationFrame(r));
}

async function warmUp() {
  // Only over the page as it loaded: anything the core sent is left alone.
  if (warming || summons > 0 || wheelState !== null) return false;
  const kept = {
    state: { wheelState, ringKind, ringSlices, ringStack, hotIndex, ringOfSummon },
    classes: [root, wheelEl, tabsEl].map((e) => [e, e.getAttribute('class')]),
    children: [wheelEl, tabsEl].map((e) => [e, [...e.childNodes]]),
  };
  warming = kept;
  wheelState = SAMPLE_STATE;
  ringKind = 'project';
  ringSlices = SAMPLE_SLICES;
  ringStack = [];
  hotIndex = null;
  ringOfSummon = -1;
  renderWheel();
  await warmFrames();
  if (warming !== kept) return false;
  hotIndex = 0;
  markHot();
  await warmFrames();
  if (warming !== kept) return false;
  endWarmUp();
  return true;
}

function endWarmUp() {
  if (!warming) return;
  const { state, classes, children } = warming;
  warming = null;
  ({ wheelState, ringKind, ringSlices, ringStack, hotIndex, ringOfSummon } = state);
  draws++; // the sample's frames still to come change nothing
  for (const [e, nodes] of children) e.replaceChildren(...nodes);
  for (const [e, className] of classes) {
    if (className === null) e.removeAttribute('class');
    else e.setAttribute('class', className);
  }
}

// ---- start ----

if (!hasBridge()) {
  root.append(el('div', 'dev-note', 'open this page through the pelk development run: commands and events need the shell'));
} else {
  const on = (name, fn) =>
    listenPageEvent(name, (payload) => {
      endWarmUp();
      const r = fn(payload);
      if (r instanceof Promise) r.catch(console.error);
    }).catch(console.error);
  on('anchor', onAnchor);
  on('summon', onSummon);
  on('release', onRelease);
  on('dismiss', onDismiss);
  on('direct', onDirect);
  on('jobs', onJobs);
  document.addEventListener('pointermove', (e) => {
    lastPointer = pagePoint(e);
    hoverAt(lastPointer.x, lastPointer.y);
  });
  wheelEl.addEventListener('click', onClick);
  document.addEventListener('wheel', onWheel, { passive: true });
  document.addEventListener('keydown', onKey);
  Object.defineProperty(globalThis, '__pelk_warm_up', { value: warmUp, writable: false, configurable: false });
}
