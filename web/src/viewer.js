// The viewer page (viewer windows): a job's log or a diff as monospaced text.
//
// The window's address says what to show (`kind`, `arg`); the page reads the
// text once, at load, from the shell's scheme (viewer-text with the page's own
// query; the web engine streams it, so a long log costs the shell's UI thread
// nothing), and shows it, with diff lines coloured by how they begin. It
// listens to no event: a viewer shows the text as it stood when the window
// opened. The text comes from agents, git and file names, so it only ever
// goes in as plain text.
//
// An answer may hold millions of lines, so only the rows on screen are
// elements. The text is cut into rows once: a row is a line, or as much of a
// longer line as fits the window's width (the font is monospaced, so that is
// a count of columns). The block is as tall as all the rows, and scrolling
// swaps rows in and out. Cutting yields to the event loop every few
// milliseconds: the other pages share this web process and keep drawing.

import { el } from './dom.js';

const query = new URLSearchParams(location.search);
const kind = query.get('kind') ?? 'log';

// Line classes of a diff, by index; 0 is none.
const CLASSES = ['', 'file', 'hunk', 'add', 'del'];

// The class of the diff line that begins at `at`; the first rule that
// matches decides, so "---x" (a removed line that began with "--") is a file
// line, not a removal.
function diffClass(text, at) {
  if (text.startsWith('diff --git', at) || text.startsWith('+++', at) || text.startsWith('---', at)) return 1;
  if (text.startsWith('@@', at)) return 2;
  if (text.startsWith('+', at)) return 3;
  if (text.startsWith('-', at)) return 4;
  return 0;
}

// Characters that may not take one column: tabs (to the next multiple of
// eight), wide East Asian characters and pictographs (as many as the font
// draws them in, measured). Others take one; a guess that is too wide only
// makes a row shorter than the window.
const NOT_ONE_COLUMN = /[\t\u1100-\uffff]/g;
const TAB = 8;

function isWide(c) {
  return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2600 && c <= 0x27bf) || (c >= 0x2e80 && c <= 0xa4cf) ||
    (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
    (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6);
}

// The rows of a text at a width of `cols` columns, cut a slice at a time.
// Row r begins at starts[r] and ends where row r + 1 begins (less the line
// feed when it ends a line) or at the text's end; a text that ends with a
// line feed has one more, empty, row. The first `ready` rows are cut.
class Rows {
  // `widths`: the columns of a wide character and of one outside the BMP.
  constructor(text, cols, widths) {
    this.text = text;
    this.cols = cols;
    this.widths = widths;
    this.starts = new Uint32Array(1024);
    this.kinds = kind === 'diff' ? new Uint8Array(1024) : null;
    this.count = 0;
    this.ready = 0;
    this.lines = 0;
    this.widest = 0; // the most columns of a line
    this.next = 0; // where the next line begins
    this.special = -1; // the next character from `next` on that may not take one column
    this.line = null; // the line being cut
    this.done = false;
  }

  push(at, cls) {
    if (this.count === this.starts.length) {
      const grown = new Uint32Array(this.count * 2);
      grown.set(this.starts);
      this.starts = grown;
      if (this.kinds) {
        const k = new Uint8Array(this.count * 2);
        k.set(this.kinds);
        this.kinds = k;
      }
    }
    this.starts[this.count] = at;
    if (this.kinds) this.kinds[this.count] = cls;
    this.count += 1;
  }

  // Cuts lines until `until` (a performance.now() time); true once all are.
  cut(until) {
    const { text, cols } = this;
    while (!this.done) {
      if (!this.line) {
        const start = this.next;
        let end = text.indexOf('\n', start);
        if (end < 0) end = text.length;
        const cls = this.kinds ? diffClass(text, start) : 0;
        if (this.special < start) {
          NOT_ONE_COLUMN.lastIndex = start;
          this.special = NOT_ONE_COLUMN.exec(text)?.index ?? Infinity;
        }
        this.push(start, cls);
        if (this.special >= end) {
          // One column a character: a row every `cols` characters.
          for (let at = start + cols; at < end; at += cols) this.push(at, cls);
          this.ended(end, end - start);
        } else {
          this.line = { end, cls, at: start, rowStart: start, col: 0, width: 0 };
        }
      }
      if (this.line) {
        if (!this.walk(this.line, until)) return false;
        this.ended(this.line.end, this.line.width);
        this.line = null;
      }
      if ((this.lines & 1023) === 0 && performance.now() > until) break;
    }
    return this.done;
  }

  // The line being cut ends at `end`, `width` columns wide.
  ended(end, width) {
    this.widest = Math.max(this.widest, width);
    this.ready = this.count;
    this.lines += 1;
    this.next = end + 1;
    this.done = end === this.text.length;
  }

  // Walks on along a line, a new row where the next character does not fit;
  // false when the time ran out first.
  walk(line, until) {
    const { text, cols } = this;
    const [wide, astral] = this.widths;
    let { at, rowStart, col, width } = line;
    for (let steps = 1; at < line.end; steps++) {
      if ((steps & 0xffff) === 0 && performance.now() > until) break;
      const c = text.charCodeAt(at);
      const pair = c >= 0xd800 && c <= 0xdbff && at + 1 < line.end;
      let w = c === 9 ? TAB - (col % TAB) : pair ? astral : isWide(c) ? wide : 1;
      if (col + w > cols && at > rowStart) {
        this.push(at, line.cls);
        rowStart = at;
        col = 0;
        if (c === 9) w = TAB;
      }
      col += w;
      width += w;
      at += pair ? 2 : 1;
    }
    Object.assign(line, { at, rowStart, col, width });
    this.ready = this.count - 1;
    return at >= line.end;
  }

  // The text of row r (one that is cut).
  row(r) {
    const begin = this.starts[r];
    if (r + 1 === this.count) return this.text.slice(begin, this.done ? this.text.length : this.next - 1);
    const next = this.starts[r + 1];
    return this.text.slice(begin, this.text.charCodeAt(next - 1) === 10 ? next - 1 : next);
  }

  // The row that holds the character at `offset`.
  rowAt(offset) {
    let lo = 0;
    let hi = this.ready - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
}

// The tallest the block is made; past it, a pixel of scrolling stands for
// more than a pixel of text (engines lay out at most some 33 million pixels).
const MAX_HEIGHT = 4_000_000;
const OVERSCAN = 20; // rows drawn above and below the screen
const SLICE_MS = 8; // cutting rows, between two turns of the event loop
const LINE_PX = 40; // one arrow key or wheel notch

// Runs `f` at the event loop's next turn, after what waits there (input,
// drawing); unlike a timer, never held back a few milliseconds.
function soon(f) {
  const { port1, port2 } = new MessageChannel();
  port1.onmessage = f;
  port2.postMessage(null);
}

function show(answer) {
  const text = String(answer);
  let drawn = false;
  const out = document.getElementById('out');
  const box = el('div');
  out.replaceChildren(box);
  const pad = parseFloat(getComputedStyle(out).paddingTop);

  let rowHeight = 0;
  let cols = 1;
  let widths = [2, 2];
  // The height of a row, the columns that fit the width and those a wide
  // character and a pictograph take, from the fonts.
  const measure = () => {
    const lines = el('span', '', 'x\n'.repeat(64));
    const counts = [256, 16, 16];
    const samples = ['x', '漢', '\u{1f600}'].map((c, i) => el('span', '', c.repeat(counts[i])));
    const probe = el('div', 'probe');
    probe.append(lines, ...samples);
    out.append(probe);
    rowHeight = lines.getBoundingClientRect().height / 64;
    const [column, wide, astral] = samples.map((e, i) => e.getBoundingClientRect().width / counts[i]);
    cols = Math.max(1, Math.floor((probe.clientWidth - 0.5) / column));
    widths = [wide, astral].map((w) => Math.max(2, Math.ceil(w / column - 0.01)));
    probe.remove();
  };

  let rows = null;
  let shown = [0, 0];
  let pinned = null; // the text's top as last scrolled to by the page itself
  let anchor = null; // the character to bring back to the top once its row is cut
  let cutting = 0;

  const total = () => 2 * pad + rows.ready * rowHeight;
  const height = () => Math.min(total(), MAX_HEIGHT);
  const scale = () => {
    const free = height() - innerHeight;
    return free > 0 && total() > height() ? (total() - innerHeight) / free : 1;
  };
  const textTop = () => (pinned !== null && Math.abs(pinned / scale() - scrollY) < 1 ? pinned : scrollY * scale());

  const rowElement = (r) => el('span', rows.kinds ? CLASSES[rows.kinds[r]] : '', `${rows.row(r)}\n`);
  const range = (a, b) => Array.from({ length: b - a }, (_, i) => rowElement(a + i));

  const draw = () => {
    const top = textTop();
    const first = Math.max(0, Math.floor((top - pad) / rowHeight));
    const a = Math.max(0, Math.min(rows.ready, first - OVERSCAN));
    const b = Math.min(rows.ready, first + Math.ceil(innerHeight / rowHeight) + 1 + OVERSCAN);
    const [was, wasEnd] = shown;
    // The rows still on screen stay the same elements, so a selection in
    // them survives scrolling.
    if (b <= was || a >= wasEnd) {
      box.replaceChildren(...range(a, b));
    } else {
      for (let r = was; r < a; r++) box.firstChild.remove();
      for (let r = wasEnd; r > b; r--) box.lastChild.remove();
      box.prepend(...range(a, Math.max(a, was)));
      box.append(...range(Math.min(b, wasEnd), b));
    }
    shown = [a, b];
    out.style.height = `${height()}px`;
    box.style.top = `${scrollY + pad + a * rowHeight - top}px`;
    if (!drawn) {
      performance.mark('viewer:shown');
      out.setAttribute('data-shown', ''); // the text's first rows are drawn
    }
    drawn = true;
  };

  const scrollToText = (top) => {
    pinned = Math.max(0, Math.min(top, total() - innerHeight));
    scrollTo(0, pinned / scale());
    draw();
  };

  const cutMore = (job) => {
    if (job !== cutting) return; // a newer width started again
    const done = rows.cut(performance.now() + SLICE_MS);
    if (!drawn) performance.mark('viewer:cut');
    if (anchor !== null && (done || rows.starts[rows.ready - 1] > anchor)) {
      scrollToText(pad + rows.rowAt(anchor) * rowHeight);
      anchor = null;
    } else {
      draw();
    }
    if (done) out.removeAttribute('aria-busy');
    else soon(() => cutMore(job));
  };

  const cutAnew = () => {
    out.setAttribute('aria-busy', 'true'); // until every row is cut
    rows = new Rows(text, cols, widths);
    shown = [0, 0];
    box.replaceChildren();
    cutting += 1;
    cutMore(cutting);
  };

  measure();
  performance.mark('viewer:measured');
  cutAnew();

  addEventListener('scroll', () => draw(), { passive: true });
  addEventListener('resize', () => {
    const before = [cols, ...widths].join();
    measure();
    // Rows change only when a line no longer fits, or one was cut before.
    if ([cols, ...widths].join() === before || (rows.done && rows.count === rows.lines && rows.widest <= cols)) {
      rows.cols = cols;
      draw();
      return;
    }
    anchor = rows.starts[Math.min(rows.ready - 1, Math.max(0, Math.floor((textTop() - pad) / rowHeight)))];
    cutAnew();
  });

  // Taller than the block: keys and the wheel move by the text's pixels, not
  // the scrollbar's.
  addEventListener('keydown', (e) => {
    if (scale() === 1 || e.altKey || e.metaKey) return;
    const top = textTop();
    const page = Math.max(innerHeight - 2 * rowHeight, rowHeight);
    const to = {
      ArrowDown: top + LINE_PX, ArrowUp: top - LINE_PX, PageDown: top + page, PageUp: top - page,
      ' ': e.shiftKey ? top - page : top + page, Home: 0, End: Infinity,
    }[e.key];
    if (to === undefined || (e.ctrlKey && e.key !== 'Home' && e.key !== 'End')) return;
    e.preventDefault();
    scrollToText(to);
  });
  addEventListener('wheel', (e) => {
    if (scale() === 1 || e.ctrlKey) return;
    e.preventDefault();
    const unit = [1, LINE_PX, innerHeight][e.deltaMode] ?? 1;
    scrollToText(textTop() + e.deltaY * unit);
  }, { passive: false });

  // Select all, then copy: the whole text, not only the rows on screen.
  let all = false;
  addEventListener('keydown', (e) => {
    if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
    all = (e.ctrlKey || e.metaKey) && (e.key === 'a' || (all && e.key === 'c'));
  });
  addEventListener('mousedown', () => (all = false));
  addEventListener('copy', (e) => {
    if (!all) return;
    e.clipboardData.setData('text/plain', text);
    e.preventDefault();
  });
}

// The text this window was opened for: the page's own query, on the path the
// shell serves viewer texts from. On a failure the page keeps showing
// "loading…". The steps to the first rows drawn are marked ("viewer:…"
// performance marks), which the shell's page trace prints.
fetch(new URL(`viewer-text${location.search}`, location.href), { cache: 'no-store' })
  .then((r) => {
    performance.mark('viewer:response');
    return r.ok ? r.text() : Promise.reject(new Error(`${r.status}`));
  })
  .then((text) => {
    performance.mark('viewer:read');
    show(text);
  }, () => {});
