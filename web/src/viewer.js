// The viewer page (viewer windows): a job's log or a diff as monospaced text.
//
// The window's address says what to show (`kind`, `arg`); the page asks the
// core once, at load, and draws the answer one line per inline element, with
// diff lines coloured by how they begin. It listens to no event: a viewer
// shows the text as it stood when the window opened. The text comes from
// agents, git and file names, so it only ever goes in as plain text.

import { send_command } from './bridge/core.js';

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

// Lines are grouped in blocks that the engine lays out only when they come
// into view, so that a log of some megabytes shows at once.
const LINES_PER_BLOCK = 200;

function show(text) {
  const diff = kind === 'diff';
  const blocks = document.createDocumentFragment();
  let block;
  // Split at line feeds only: a carriage return stays part of its line.
  String(text)
    .split('\n')
    .forEach((piece, i) => {
      if (i % LINES_PER_BLOCK === 0) block = blocks.appendChild(document.createElement('div'));
      const line = block.appendChild(document.createElement('span'));
      line.textContent = `${piece}\n`;
      const cls = diff ? diffClass(piece) : '';
      if (cls) line.className = cls;
    });
  document.getElementById('out').replaceChildren(blocks);
}

// On a failure the page keeps showing "loading…".
send_command('viewer_text', { kind, arg }).then(show, () => {});
