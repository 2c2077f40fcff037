// Slice pictograms: a slice's icon name (a short dotted text from a wheel
// file, a built-in ring or a job slice) turned into a small line drawing.
// A name is looked up among the exact names first, then by the keys that may
// occur anywhere in it, in order; anything else gets the dashed circle, so
// every slice shows a pictogram and no name is refused.

import { svgEl } from './dom.js';
import { glyphs } from './glyphs.js';

const FALLBACK = 'circle.dashed';

// The exact names. A Map, so that a name such as "constructor" or
// "__proto__" is just a name outside the table.
const EXACT_NAMES = [
  'text.bubble', 'film', 'paperplane', 'text.quote', 'wrench.and.screwdriver', 'checklist', 'hammer', 'iphone',
  'ipad', 'macbook', 'applewatch', 'square.and.arrow.up', 'play', 'checkmark.seal', 'icloud.and.arrow.up',
  'speedometer', 'sparkles', 'doc.text', 'terminal', 'lightbulb', 'arrow.triangle.branch', 'eye', 'text.cursor',
  'flag.checkered', 'shippingbox', 'map', 'arrow.uturn.forward', 'plus.forwardslash.minus', 'checkmark.circle',
  'arrow.down.circle', 'arrow.up.circle', 'tray.and.arrow.down', 'arrow.triangle.pull',
  'arrow.uturn.backward.circle', 'arrow.uturn.backward', 'chevron.left.forwardslash.chevron.right', 'folder',
  'leaf', 'doc.on.doc', 'bolt.slash', 'slider.horizontal.3', 'circle.dotted', 'exclamationmark.triangle',
  'arrow.triangle.merge', 'trash', 'text.alignleft', 'stop.circle', 'arrow.clockwise', 'hand.raised',
  'circle.dashed', 'magnifyingglass', 'puzzlepiece.extension', 'camera.viewfinder', 'hand.point.up.left', 'ellipsis',
];
// Names whose drawing is another name's.
const SAME_AS = { 'arrow.uturn.backward.circle': 'arrow.uturn.backward' };

export const ICON_NAMES = new Map(EXACT_NAMES.map((n) => [n, glyphs[SAME_AS[n] ?? n]]));

// The keys, tried in this order; a key comes before every shorter key it
// contains ("person.2" before "person", "clock" before "lock").
export const ICON_KEYS = [
  ['rocket'], ['bug'], ['photo'], ['camera'], ['globe'], ['bell'], ['star'], ['heart'], ['bolt'], ['cube'],
  ['shippingbox'], ['cylinder'], ['gear'], ['music'], ['video'], ['mic'], ['display'], ['desktop', 'display'],
  ['arrow.up'], ['arrow.down'], ['key'], ['clock'], ['lock'], ['person.2'], ['person'], ['calendar'],
  ['timer', 'clock'], ['tag'], ['link'], ['cpu'], ['server'], ['cloud'], ['paintbrush'], ['paintpalette'],
  ['square.stack'], ['wand'], ['pencil'], ['book'], ['newspaper'], ['doc', 'doc.text'], ['folder'], ['terminal'],
  ['trash'], ['checkmark', 'checkmark.circle'], ['play'], ['sparkle', 'sparkles'], ['magnifying', 'magnifyingglass'],
  ['iphone'], ['ipad'], ['hammer'],
].map(([key, glyph = key]) => [key, glyphs[glyph]]);

// The glyph for an icon name: exact name, then the first key inside it, then
// the dashed circle. Matching is exact as to case; one ".fill" is dropped.
export function glyphFor(name) {
  let n = name ?? FALLBACK;
  if (typeof n !== 'string') n = String(n);
  if (n.endsWith('.fill')) n = n.slice(0, -'.fill'.length);
  const exact = ICON_NAMES.get(n);
  if (exact) return exact;
  for (const [key, glyph] of ICON_KEYS) if (n.includes(key)) return glyph;
  return glyphs[FALLBACK];
}

// Builds one element in the SVG namespace with its attributes set as text,
// then its children, each an [kind, attributes] pair, in order.
export function buildGlyph(kind, attrs, children = []) {
  const e = svgEl(kind, attrs);
  for (const [childKind, childAttrs] of children) e.append(buildGlyph(childKind, childAttrs));
  return e;
}

// A fresh pictogram element for an icon name, drawn at `size` pixels with a
// stroke of 2.2 units of its 24-unit box.
export function iconFor(name, size = 19) {
  const svg = buildGlyph(
    'svg',
    {
      width: '24', height: '24', viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', 'stroke-width': '2',
      'stroke-linecap': 'round', 'stroke-linejoin': 'round',
    },
    glyphFor(name),
  );
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('stroke-width', '2.2');
  return svg;
}
