// The commands the pages send, as the core declares them (src/page_policy/command_table.hpp).
// Written by tools/command_contract.cpp: do not edit. After a change of the table,
//   build/pelk_command_contract --write web/src/bridge/commands.js
// rewrites it; the test page_contract fails while it differs.

// The names, for sendCommand: a page that imports a name the core no longer
// has does not build.
export const WHEEL_STATE = 'wheel_state';
export const MENU_STATE = 'menu_state';
export const RING = 'ring';
export const SERVED_RING = 'served_ring';
export const RUN_RECIPE = 'run_recipe';
export const ASK = 'ask';
export const RACE = 'race';
export const PELK_ACTION = 'pelk_action';
export const VIEWER_TEXT = 'viewer_text';
export const USE_PROJECT = 'use_project';
export const OPEN_WHEEL = 'open_wheel';
export const EDIT_WHEEL = 'edit_wheel';
export const SET_HOTKEY = 'set_hotkey';
export const HIDE = 'hide';
export const SHOW_MENU = 'show_menu';
export const CLEAR_FINISHED = 'clear_finished';
export const SET_AUTOSTART = 'set_autostart';
export const QUIT = 'quit';
export const DIALOG_OPEN = 'dialog.open';
export const EVENT_LISTEN = 'event.listen';

// Each command's arguments, in the order the core reads them, with their types
// (`?`: null or absent is none); the pages that send it; what it answers; when
// the answer comes (now, from the worker, by the action's verb, or once the
// project being made current is). The window shell's own commands carry
// `shell: true` and no declared arguments. For the page tests: the pages'
// bundles leave it out.
export const commandContract = {
  wheel_state: { args: [['ring', 'ring?']], pages: ['wheel'], answer: 'WheelState', answers: 'after project' },
  menu_state: { args: [], pages: ['menu'], answer: 'MenuState', answers: 'now' },
  ring: { args: [['kind', 'ring']], pages: ['wheel'], answer: 'SliceView list', answers: 'after project' },
  served_ring: { args: [['id', 'job id']], pages: ['wheel'], answer: 'SliceView list', answers: 'now' },
  run_recipe: { args: [['recipe', 'recipe'], ['ask', 'text?']], pages: ['wheel'], answer: 'ActionResult', answers: 'worker' },
  ask: { args: [['text', 'text'], ['agent', 'text'], ['screen', 'boolean'], ['sandbox', 'boolean']], pages: ['wheel'], answer: 'ActionResult', answers: 'worker' },
  race: { args: [['text', 'text']], pages: ['wheel'], answer: 'ActionResult', answers: 'worker' },
  pelk_action: { args: [['run', 'text']], pages: ['wheel'], answer: 'ActionResult', answers: 'by verb' },
  viewer_text: { args: [['kind', 'text'], ['arg', 'text']], pages: ['viewer'], answer: 'text', answers: 'worker' },
  use_project: { args: [['path', 'text']], pages: ['menu'], answer: 'null', answers: 'after project' },
  open_wheel: { args: [['ring', 'ring?']], pages: ['menu'], answer: 'null', answers: 'now' },
  edit_wheel: { args: [], pages: ['menu'], answer: 'null', answers: 'worker' },
  set_hotkey: { args: [['hotkey', 'text']], pages: ['menu'], answer: 'null', answers: 'now' },
  hide: { args: [], pages: ['wheel'], answer: 'null', answers: 'now' },
  show_menu: { args: [], pages: [], answer: 'null', answers: 'now' },
  clear_finished: { args: [], pages: ['menu'], answer: 'null', answers: 'now' },
  set_autostart: { args: [['on', 'boolean']], pages: ['menu'], answer: 'null', answers: 'now' },
  quit: { args: [], pages: ['menu'], answer: 'null', answers: 'now' },
  'dialog.open': { shell: true, pages: ['menu'] },
  'event.listen': { shell: true, pages: ['wheel', 'menu'] },
};
