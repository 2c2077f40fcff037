// The tray panel page (window `menu`): the version and hot key, the current
// project with its switcher, the newest jobs, the settings and quit.
//
// The panel holds no state of its own but the hot-key problem line. Every
// draw asks the core for `menu_state`, builds the whole panel from that answer
// and lays it over the panel on show in one go (`patchChildren`), so
// overlapping draws never mix and the last answer to arrive is what shows.
// What has not changed stays in place: the job list keeps its scroll
// position and an open select its list while jobs print. A hidden panel
// fetches nothing. What it drew before it was hidden is out of date when it
// shows again, so from its hiding on the page is marked stale (`data-stale`
// on its root element): the shell holds the window's drawing back until a
// state asked for since (the `refresh` that comes with a showing, or the
// showing itself) is drawn; when none can be had, the panel shows bare. The
// window is taller
// than the panel: the panel is drawn against the window's edge at the tray
// icon (`panel_at_tray`). Texts from the core (project, paths, job titles and
// steps, error texts) only ever go in as plain text.

import {
  CLEAR_FINISHED, EDIT_WHEEL, MENU_STATE, OPEN_WHEEL, QUIT, SET_AUTOSTART, SET_HOTKEY, USE_PROJECT,
} from './bridge/commands.js';
import { hasBridge, pickFolder, sendCommand } from './bridge/core.js';
import { listenPageEvent } from './bridge/event.js';
import { el, patchChildren, wrap } from './dom.js';

const CHOOSE = '__choose';
const SHOWN_JOBS = 5;

const menu = document.getElementById('menu');

// "that hotkey's taken: …" after a failed hot-key change; kept across
// rebuilds and hiding until the next change.
let problem = '';

// The name a recent project is listed by: the last non-empty piece of the
// path split at both kinds of slash, or the whole text when there is none.
function pathDisplayName(path) {
  const pieces = path.split(/[\\/]/).filter((p) => p !== '');
  return pieces.length ? pieces[pieces.length - 1] : path;
}

const ignore = () => {};

// Draws so far, on the panel as `data-drawn` for whoever waits for one.
let draws = 0;
// Counts the hidings: a state asked for before the latest one may be older
// than the showing that follows it.
let hidings = 0;
// The hiding count of the newest draw asked for while the page could show it.
let asking = -1;

const isHidden = () => document.visibilityState === 'hidden';
const isStale = () => document.documentElement.hasAttribute('data-stale');

// Settles once the engine has drawn frames since the page last showed: until
// then the frame it drew before the hiding may still be what the window has,
// and the stale mark stays.
let hiddenDrawn = Promise.resolve();
let onHiddenDrawn = () => {};

const frames = (n) => new Promise((resolve) => {
  const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
  step(n);
});

function markStale() {
  hidings += 1;
  document.documentElement.toggleAttribute('data-stale', true);
  hiddenDrawn = new Promise((resolve) => {
    onHiddenDrawn = resolve;
  });
}

// `current`: the state is asked for now that the panel shows or is about to
// (a `refresh`), so what it draws may end the stale mark.
async function buildMenu(current = !isHidden()) {
  const since = hidings;
  if (current) asking = since;
  let state;
  try {
    state = await sendCommand(MENU_STATE);
  } catch {
    // The previous panel stays as it was; an out-of-date one is kept out of
    // sight, and the panel shows bare rather than not at all.
    if (current && since === hidings && isStale()) {
      document.documentElement.toggleAttribute('data-veiled', true);
      await hiddenDrawn;
      if (since === hidings) document.documentElement.removeAttribute('data-stale');
    }
    return;
  }
  patchChildren(menu, [
    headRow(state),
    projectSection(state),
    jobsSection(state.jobs),
    ...(problem ? [wrap('section', [], el('div', ['problem'], problem))] : []),
    settingsSection(state),
    wrap('div', ['row', 'foot'], el('button', ['tiny'], 'quit pelk', quit)),
  ]);
  menu.dataset.drawn = String(++draws);
  if (current && since === hidings) await hiddenDrawn;
  if (current && since === hidings) {
    document.documentElement.removeAttribute('data-veiled');
    document.documentElement.removeAttribute('data-stale');
  }
}

function onJobs() {
  if (!isHidden()) buildMenu(true);
}

function onVisibility() {
  if (isHidden()) {
    markStale();
    return;
  }
  if (isStale()) frames(2).then(onHiddenDrawn);
  if (isStale() && asking !== hidings) buildMenu(true);
}

function headRow({ version, hotkey }) {
  return wrap('div', ['row', 'head'], el('div', ['logo'], 'pelk'), el('div', ['dim'], `v${version} · ${hotkey}`));
}

function projectSection({ project, recents }) {
  const select = el('select');
  select.append(
    new Option('switch project…', ''),
    ...recents.map((path) => new Option(pathDisplayName(path), path)),
    new Option('choose a folder…', CHOOSE),
  );
  select.addEventListener('change', (e) => useProject(e.currentTarget.value));
  return wrap(
    'section',
    [],
    el('div', ['label'], 'project'),
    el('div', ['big'], project ? project.name.toLowerCase() : 'no project yet'),
    select,
    wrap(
      'div',
      ['row'],
      el('button', ['lime'], 'open the wheel', () => sendCommand(OPEN_WHEEL, { ring: null }).catch(ignore)),
      el('button', [], 'edit wheel', () => sendCommand(EDIT_WHEEL).catch(ignore)),
    ),
  );
}

// The caption, then the rows in a box of their own: when they are more than
// the panel has room for, only they scroll, under the caption.
function jobsSection(jobs) {
  const cooking = jobs.filter((j) => j.status === 'running').length;
  const caption = wrap('div', ['row'], el('div', ['label'], `jobs · ${cooking} cooking`));
  if (jobs.some((j) => j.status !== 'running')) caption.append(el('button', ['tiny'], 'clear done', clearDone));
  if (!jobs.length) {
    return wrap('section', ['jobs'], caption, el('div', ['dim'], 'nothing cooking. hold the hotkey and flick a slice.'));
  }
  const list = el('div', ['list']);
  for (const job of jobs.slice(0, SHOWN_JOBS)) {
    const row = el('div', ['job', job.status], null, openJobsRing);
    row.append(
      el('div', ['jt'], `${job.title.toLowerCase()} · ${job.word}`),
      el('div', ['dim'], job.lastStep || `${job.project} · ${job.agent}`),
    );
    list.append(row);
  }
  return wrap('section', ['jobs'], caption, list);
}

function openJobsRing() {
  sendCommand(OPEN_WHEEL, { ring: 'jobs' }).catch(ignore);
}

function settingsSection({ hotkey, hotkeys, autostart, shell }) {
  const select = el('select');
  select.append(...hotkeys.map((combo) => new Option(`hotkey: ${combo}`, combo, false, combo === hotkey)));
  select.addEventListener('change', (e) => setHotkey(e.currentTarget.value));
  const box = el('input');
  box.type = 'checkbox';
  box.checked = autostart;
  box.addEventListener('change', (e) => sendCommand(SET_AUTOSTART, { on: e.currentTarget.checked }).catch(ignore));
  return wrap(
    'section',
    [],
    el('div', ['label'], 'settings'),
    select,
    wrap('label', ['check'], box, ' start at login'),
    el('div', ['dim'], `agents run in ${shell}`),
  );
}

async function useProject(value) {
  let path = value;
  if (value === CHOOSE) {
    const chosen = await pickFolder({ title: 'use project' }).catch(() => null);
    path = typeof chosen === 'string' ? chosen : '';
  }
  if (path !== '') {
    try {
      await sendCommand(USE_PROJECT, { path });
    } catch {
      return;
    }
  }
  await buildMenu();
}

async function setHotkey(hotkey) {
  try {
    await sendCommand(SET_HOTKEY, { hotkey });
    problem = '';
  } catch (e) {
    problem = `that hotkey's taken: ${e}`;
  }
  await buildMenu();
}

async function clearDone() {
  try {
    await sendCommand(CLEAR_FINISHED);
  } catch {
    return;
  }
  await buildMenu();
}

function quit() {
  sendCommand(QUIT).catch(ignore);
}

// Where the window went at the tray icon: "above" it, the panel sits on the
// window's bottom edge, else on its top edge.
function onPanelAtTray(side) {
  document.body.classList.toggle('above-tray', side === 'above');
}

if (hasBridge()) {
  listenPageEvent('refresh', () => buildMenu(true)).catch(console.error);
  listenPageEvent('jobs', onJobs).catch(console.error);
  listenPageEvent('panel_at_tray', onPanelAtTray).catch(console.error);
  document.addEventListener('visibilitychange', onVisibility);
  if (isHidden()) markStale();
  buildMenu();
}
