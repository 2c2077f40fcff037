// The viewer page (viewer windows): a job's log or a diff as monospaced text.
//
// The window's address says what to show (`kind`, `arg`); the page asks the
// core once, at load, and draws the answer one line per inline element (a
// very long line in several), with diff lines coloured by how they begin. It listens to no event: a viewer
// shows the text as it stood when the window opened. The text comes from
// agents, git and file names, so it only ever goes in as plain text.

import { VIEWER_TEXT } from './bridge/commands.js';
import { sendCommand } from './bridge/core.js';
import { el } from './dom.js';

const query = new URLSearchParams(location.search);
const kind = query.get('kind') ?? 'log';
const arg = query.get('arg') ?? '';

// The class of a diff line; the first rule that matches decides, so "---x"
// (a removed line that began with "--") is a file line, not a removal.
function diffClass(line) {
  if (line.startsWith('diff --git') || line.startsWith('+++') || line.startsWith('---')) return 'file';
  if (line.startsWith('@@')) return 'hunk';
  if (line.startsWith('+')) return 'add';
  if (line.startsWith('-')) return 'del';
  return '';
}

// Lines are grouped in blocks of at most 200 lines and 64 K characters that
// the engine lays out only when they come into view, so that a log of some
// megabytes shows at once. A longer line is cut into pieces of a block each
// (not inside a surrogate pair); its pieces keep the line's class.
const LINES_PER_BLOCK = 200;
const CHARS_PER_BLOCK = 65536;

function pieces(line) {
  const out = [];
  for (let at = 0; at < line.length; ) {
    let end = Math.min(at + CHARS_PER_BLOCK, line.length);
    const code = line.charCodeAt(end - 1);
    if (end < line.length && code >= 0xd800 && code <= 0xdbff) end -= 1;
    out.push(line.slice(at, end));
    at = end;
  }
  return out;
}

function show(text) {
  const diff = kind === 'diff';
  const blocks = document.createDocumentFragment();
  let block = null;
  let lines = 0;
  let chars = 0;
  // Split at line feeds only: a carriage return stays part of its line.
  for (const piece of String(text).split('\n')) {
    const cls = diff ? diffClass(piece) : '';
    for (const part of pieces(`${piece}\n`)) {
      if (!block || lines === LINES_PER_BLOCK || chars + part.length > CHARS_PER_BLOCK) {
        block = blocks.appendChild(el('div'));
        lines = 0;
        chars = 0;
      }
      block.appendChild(el('span', cls, part));
      lines += 1;
      chars += part.length;
    }
  }
  document.getElementById('out').replaceChildren(blocks);
}

// On a failure the page keeps showing "loading…".
sendCommand(VIEWER_TEXT, { kind, arg }).then(show, () => {});
