// Slice pictograms: which drawing a name gets, and what each drawing holds.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { glyphs } from '../../web/src/glyphs.js';
import { glyphFor, iconFor, ICON_KEYS, ICON_NAMES } from '../../web/src/icons.js';

// The element kinds each drawing must be made of (p path, c circle, r rect,
// l line, e ellipse, y polyline).
const names = {
  'text.bubble': '4p', film: '1r7p', paperplane: '2p', 'text.quote': '2p', 'wrench.and.screwdriver': '1p',
  checklist: '5p', hammer: '3p', iphone: '1r1p', ipad: '1r1l', macbook: '2p', applewatch: '3p1c',
  'square.and.arrow.up': '3p', play: '1p', 'checkmark.seal': '2p', 'icloud.and.arrow.up': '3p', speedometer: '2p',
  sparkles: '3p1c', 'doc.text': '5p', terminal: '2p1r', lightbulb: '3p', 'arrow.triangle.branch': '1p2c',
  eye: '1p1c', 'text.cursor': '3p', 'flag.checkered': '1p', shippingbox: '3p1y', map: '3p',
  'arrow.uturn.forward': '2p', 'plus.forwardslash.minus': '3p', 'checkmark.circle': '1c1p',
  'arrow.down.circle': '1c2p', 'arrow.up.circle': '1c2p', 'tray.and.arrow.down': '1r2p',
  'arrow.triangle.pull': '2c1p1l', 'arrow.uturn.backward.circle': '2p', 'arrow.uturn.backward': '2p',
  'chevron.left.forwardslash.chevron.right': '2p', folder: '1p', leaf: '2p', 'doc.on.doc': '1r1p',
  'bolt.slash': '4p', 'slider.horizontal.3': '9p', 'circle.dotted': '1p', 'exclamationmark.triangle': '3p',
  'arrow.triangle.merge': '2c1p', trash: '5p', 'text.alignleft': '3p', 'stop.circle': '1c1r',
  'arrow.clockwise': '2p', 'hand.raised': '4p', 'circle.dashed': '8p', magnifyingglass: '1p1c',
  'puzzlepiece.extension': '1p', 'camera.viewfinder': '5p1c', 'hand.point.up.left': '5p', ellipsis: '3c',
};
// The keys in their order, each with its element kinds or the name whose
// drawing it shares.
const keys = [
  ['rocket', '4p'], ['bug', '11p'], ['photo', '1r1c1p'], ['camera', '1p1c'], ['globe', '1c2p'], ['bell', '2p'],
  ['star', '1p'], ['heart', '1p'], ['bolt', '1p'], ['cube', '3p'], ['shippingbox', '=shippingbox'],
  ['cylinder', '1e2p'], ['gear', '1p1c'], ['music', '1p2c'], ['video', '1p1r'], ['mic', '2p1r'],
  ['display', '1r2l'], ['desktop', '=display'], ['arrow.up', '3p'], ['arrow.down', '3p'], ['key', '2p1c'],
  ['clock', '1c1p'], ['lock', '1r1p'], ['person.2', '3p1c'], ['person', '1p1c'], ['calendar', '3p1r'],
  ['timer', '=clock'], ['tag', '1p1c'], ['link', '2p'], ['cpu', '12p2r'], ['server', '2r2l'], ['cloud', '1p'],
  ['paintbrush', '3p'], ['paintpalette', '1p4c'], ['square.stack', '3p'], ['wand', '9p'], ['pencil', '2p'],
  ['book', '2p'], ['newspaper', '3p1r'], ['doc', '=doc.text'], ['folder', '=folder'], ['terminal', '=terminal'],
  ['trash', '=trash'], ['checkmark', '=checkmark.circle'], ['play', '=play'], ['sparkle', '=sparkles'],
  ['magnifying', '=magnifyingglass'], ['iphone', '=iphone'], ['ipad', '=ipad'], ['hammer', '=hammer'],
];

const kinds = { p: 'path', c: 'circle', r: 'rect', l: 'line', e: 'ellipse', y: 'polyline' };
const counts = (shape) => {
  const n = {};
  for (const [, k, kind] of shape.matchAll(/(\d+)([pcrley])/g)) n[kinds[kind]] = Number(k);
  return n;
};
const countsOf = (glyph) => {
  const n = {};
  for (const [kind] of glyph) n[kind] = (n[kind] ?? 0) + 1;
  return n;
};

test('every name and key draws the elements its picture is made of', () => {
  assert.deepEqual([...ICON_NAMES.keys()], Object.keys(names), 'the exact names, in order');
  for (const [name, shape] of Object.entries(names)) {
    assert.deepEqual(countsOf(glyphFor(name)), counts(shape), name);
  }
  assert.deepEqual(ICON_KEYS.map(([k]) => k), keys.map(([k]) => k), 'the keys, in order');
  for (const [i, [key, shape]] of keys.entries()) {
    const glyph = ICON_KEYS[i][1];
    if (shape.startsWith('=')) assert.equal(glyph, ICON_NAMES.get(shape.slice(1)) ?? ICON_KEYS.find(([k]) => k === shape.slice(1))[1], key);
    else assert.deepEqual(countsOf(glyph), counts(shape), key);
  }
  // 90 drawings in all, of 288 elements; no element sets its own stroke, and
  // only filled dots set a fill.
  const all = Object.values(glyphs);
  assert.equal(all.length, 90);
  const total = countsOf(all.flat());
  assert.deepEqual(total, { path: 229, circle: 33, rect: 18, line: 6, ellipse: 1, polyline: 1 });
  for (const [kind, attrs] of all.flat()) {
    assert.ok(!Object.keys(attrs).some((a) => a.startsWith('stroke')), `${kind} sets a stroke`);
    if ('fill' in attrs) assert.deepEqual([kind, attrs.fill], ['circle', 'currentColor']);
    assert.ok(Object.values(attrs).every((v) => typeof v === 'string'), `${kind}: attribute values are text`);
  }
});

test('the drawings the wheel relies on are exactly as written', () => {
  const d = (name) => glyphFor(name).map(([kind, a]) => `${kind} ${a.d}`);
  assert.deepEqual(d('arrow.uturn.backward'), [
    'path M9 14 4 9l5-5', 'path M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5a5.5 5.5 0 0 1-5.5 5.5H11']);
  assert.deepEqual(d('circle.dotted'), ['path M21 12a9 9 0 1 1-6.219-8.56']);
  assert.equal(d('hand.raised')[3],
    'path M18 8a2 2 0 1 1 4 0v6a8 8 0 0 1-8 8h-2c-2.8 0-4.5-.86-5.99-2.34l-3.6-3.6a2 2 0 0 1 2.83-2.82L7 15');
  assert.equal(d('hand.point.up.left')[1], 'path M18 11v-1a2 2 0 0 0-2-2a2 2 0 0 0-2 2');
  assert.equal(d('circle.dashed')[0], 'path M10.1 2.182a10 10 0 0 1 3.8 0');
});

test('a name finds its drawing by exact name after one ".fill", then by key, then the dashed circle', () => {
  const dashed = glyphs['circle.dashed'];
  const cases = [
    [undefined, dashed], [null, dashed], ['', dashed],
    ['hammer.fill', ICON_NAMES.get('hammer')], ['star.fill', glyphs.star], ['star.fill.fill', glyphs.star],
    ['arrow.up.circle.fill', ICON_NAMES.get('arrow.up.circle')], ['doc.on.doc.fill', ICON_NAMES.get('doc.on.doc')],
    ['.fill', dashed], ['fill', dashed],
    ['person.2.fill', glyphs['person.2']], ['person.crop.circle', glyphs.person],
    ['clock', glyphs.clock], ['clock.badge', glyphs.clock], ['alarm.clock', glyphs.clock], ['timer', glyphs.clock],
    ['lock.open', glyphs.lock],
    ['arrow.up.doc', glyphs['arrow.up']], ['doc.text.magnifyingglass', glyphs['doc.text']],
    ['keyboard', glyphs.key], ['display.2', glyphs.display], ['desktopcomputer', glyphs.display],
    ['bolt.slash.fill', ICON_NAMES.get('bolt.slash')], ['bolt.horizontal', glyphs.bolt],
    ['Folder', dashed], ['TRASH', dashed],
    ['constructor', dashed], ['__proto__', dashed], ['toString', dashed], ['hasOwnProperty', dashed],
    ['<img src=x onerror=alert(1)>', dashed],
  ];
  for (const [name, glyph] of cases) assert.equal(glyphFor(name), glyph, String(name));
});

// A minimal document: enough for iconFor to build its elements.
function fakeDocument() {
  const make = (ns, kind) => ({
    ns, kind, attrs: [], children: [],
    setAttribute(k, v) {
      const at = this.attrs.findIndex(([a]) => a === k);
      if (at >= 0) this.attrs[at][1] = v;
      else this.attrs.push([k, v]);
    },
    append(...c) { this.children.push(...c); },
  });
  return { createElementNS: make };
}

test('a pictogram is a fresh SVG element with the common attributes, drawn at its size with a 2.2 stroke', () => {
  globalThis.document = fakeDocument();
  try {
    for (const size of [16, 19, 20]) {
      const svg = iconFor('hand.raised', size);
      assert.equal(svg.ns, 'http://www.w3.org/2000/svg');
      assert.equal(svg.kind, 'svg');
      assert.deepEqual(svg.attrs, [
        ['width', String(size)], ['height', String(size)], ['viewBox', '0 0 24 24'], ['fill', 'none'],
        ['stroke', 'currentColor'], ['stroke-width', '2.2'], ['stroke-linecap', 'round'],
        ['stroke-linejoin', 'round'],
      ]);
      assert.deepEqual(svg.children.map((c) => [c.ns, c.kind, c.children.length]),
        Array(4).fill(['http://www.w3.org/2000/svg', 'path', 0]));
    }
    assert.deepEqual(iconFor('x').attrs.slice(0, 2), [['width', '19'], ['height', '19']]);
    assert.notEqual(iconFor('tag'), iconFor('tag'));
    const tag = iconFor('tag');
    assert.deepEqual(tag.children[1].attrs.find(([k]) => k === 'fill'), ['fill', 'currentColor']);
  } finally {
    delete globalThis.document;
  }
});
