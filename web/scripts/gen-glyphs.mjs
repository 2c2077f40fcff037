// Writes src/glyphs.js, the line pictograms of the wheel's slices, from the
// pinned lucide-static package (ISC; its notice sits beside the output as
// src/glyphs.LICENSE). Run once after changing the table below and commit the
// output:   node scripts/gen-glyphs.mjs
//
// Each entry names our glyph, the lucide icon it is drawn from and the count of
// elements by kind that the glyph must have; the run fails when a source icon
// does not match its count, so a package update cannot change a glyph
// unnoticed. A few glyphs are written out by hand (`fixed`): the ones whose
// drawing data the wheel and the core rely on exactly.

import { readFileSync, writeFileSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const pkg = join(web, 'node_modules', 'lucide-static');
const nodes = JSON.parse(readFileSync(join(pkg, 'icon-nodes.json'), 'utf8'));
const version = JSON.parse(readFileSync(join(pkg, 'package.json'), 'utf8')).version;

const p = (d) => ['path', { d }];
const fixed = {
  'circle.dashed': [
    'M10.1 2.182a10 10 0 0 1 3.8 0', 'M13.9 21.818a10 10 0 0 1-3.8 0', 'M17.609 3.721a10 10 0 0 1 2.69 2.7',
    'M2.182 13.9a10 10 0 0 1 0-3.8', 'M20.279 17.609a10 10 0 0 1-2.7 2.69', 'M21.818 10.1a10 10 0 0 1 0 3.8',
    'M3.721 6.391a10 10 0 0 1 2.7-2.69', 'M6.391 20.279a10 10 0 0 1-2.69-2.7',
  ].map(p),
  'arrow.uturn.backward': ['M9 14 4 9l5-5', 'M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5a5.5 5.5 0 0 1-5.5 5.5H11'].map(p),
  'hand.point.up.left': [
    'M22 14a8 8 0 0 1-8 8', 'M18 11v-1a2 2 0 0 0-2-2a2 2 0 0 0-2 2', 'M14 10V9a2 2 0 0 0-2-2a2 2 0 0 0-2 2v1',
    'M10 9.5V4a2 2 0 0 0-2-2a2 2 0 0 0-2 2v10',
    'M18 11a2 2 0 1 1 4 0v3a8 8 0 0 1-8 8h-2c-2.8 0-4.5-.86-5.99-2.34l-3.6-3.6a2 2 0 0 1 2.83-2.82L7 15',
  ].map(p),
  'hand.raised': [
    'M18 11V6a2 2 0 0 0-2-2a2 2 0 0 0-2 2', 'M14 10V4a2 2 0 0 0-2-2a2 2 0 0 0-2 2v2',
    'M10 10.5V6a2 2 0 0 0-2-2a2 2 0 0 0-2 2v8',
    'M18 8a2 2 0 1 1 4 0v6a8 8 0 0 1-8 8h-2c-2.8 0-4.5-.86-5.99-2.34l-3.6-3.6a2 2 0 0 1 2.83-2.82L7 15',
  ].map(p),
  'circle.dotted': ['M21 12a9 9 0 1 1-6.219-8.56'].map(p),
};

// glyph name -> [lucide icon, element counts]; counts use p(ath) c(ircle)
// r(ect) l(ine) e(llipse) y (polyline).
const drawn = {
  'text.bubble': ['message-square-text', '4p'], film: ['film', '1r7p'], paperplane: ['send', '2p'],
  'text.quote': ['quote', '2p'], 'wrench.and.screwdriver': ['wrench', '1p'], checklist: ['list-checks', '5p'],
  hammer: ['hammer', '3p'], iphone: ['smartphone', '1r1p'], ipad: ['tablet', '1r1l'], macbook: ['laptop', '2p'],
  applewatch: ['watch', '3p1c'], 'square.and.arrow.up': ['share', '3p'], play: ['play', '1p'],
  'checkmark.seal': ['badge-check', '2p'], 'icloud.and.arrow.up': ['cloud-upload', '3p'],
  speedometer: ['gauge', '2p'], sparkles: ['sparkles', '3p1c'], 'doc.text': ['file-text', '5p'],
  terminal: ['square-terminal', '2p1r'], lightbulb: ['lightbulb', '3p'],
  'arrow.triangle.branch': ['git-branch', '1p2c'], eye: ['eye', '1p1c'], 'text.cursor': ['text-cursor', '3p'],
  'flag.checkered': ['flag', '1p'], shippingbox: ['package', '3p1y'], map: ['map', '3p'],
  'arrow.uturn.forward': ['redo-2', '2p'], 'plus.forwardslash.minus': ['diff', '3p'],
  'checkmark.circle': ['circle-check', '1c1p'], 'arrow.down.circle': ['circle-arrow-down', '1c2p'],
  'arrow.up.circle': ['circle-arrow-up', '1c2p'], 'tray.and.arrow.down': ['archive', '1r2p'],
  'arrow.triangle.pull': ['git-pull-request', '2c1p1l'], 'chevron.left.forwardslash.chevron.right': ['code', '2p'],
  folder: ['folder', '1p'], leaf: ['leaf', '2p'], 'doc.on.doc': ['copy', '1r1p'], 'bolt.slash': ['zap-off', '4p'],
  'slider.horizontal.3': ['sliders-horizontal', '9p'], 'exclamationmark.triangle': ['triangle-exclamation-point', '3p'],
  'arrow.triangle.merge': ['git-merge', '2c1p'], trash: ['trash', '5p'], 'text.alignleft': ['text-align-start', '3p'],
  'stop.circle': ['circle-stop', '1c1r'], 'arrow.clockwise': ['rotate-cw', '2p'], magnifyingglass: ['search', '1p1c'],
  'puzzlepiece.extension': ['puzzle', '1p'], 'camera.viewfinder': ['scan-eye', '5p1c'], ellipsis: ['ellipsis', '3c'],
  // glyphs reached only by a key
  rocket: ['rocket', '4p'], bug: ['bug', '11p'], photo: ['image', '1r1c1p'], camera: ['camera', '1p1c'],
  globe: ['globe', '1c2p'], bell: ['bell', '2p'], star: ['star', '1p'], heart: ['heart', '1p'], bolt: ['zap', '1p'],
  cube: ['box', '3p'], cylinder: ['database', '1e2p'], gear: ['settings', '1p1c'], music: ['eighth-notes', '1p2c'],
  video: ['video', '1p1r'], mic: ['mic', '2p1r'], display: ['monitor', '1r2l'], 'arrow.up': ['upload', '3p'],
  'arrow.down': ['download', '3p'], key: ['key', '2p1c'], clock: ['clock', '1c1p'], lock: ['lock', '1r1p'],
  'person.2': ['users', '3p1c'], person: ['user', '1p1c'], calendar: ['calendar', '3p1r'], tag: ['tag', '1p1c'],
  link: ['link-interlocked', '2p'], cpu: ['cpu', '12p2r'], server: ['server', '2r2l'], cloud: ['cloud', '1p'],
  paintbrush: ['paintbrush', '3p'], paintpalette: ['palette', '1p4c'], 'square.stack': ['layers', '3p'],
  wand: ['wand', '9p'], pencil: ['pencil', '2p'], book: ['book-open', '2p'], newspaper: ['newspaper', '3p1r'],
};

const kinds = { p: 'path', c: 'circle', r: 'rect', l: 'line', e: 'ellipse', y: 'polyline' };
const countsOf = (els) => {
  const n = {};
  for (const [k] of els) n[k] = (n[k] ?? 0) + 1;
  return n;
};
const wanted = (shape) => Object.fromEntries([...shape.matchAll(/(\d+)([pcrley])/g)].map(([, n, k]) => [kinds[k], +n]));
const sameCounts = (a, b) => JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());

// The drawing keeps the shape attributes only: stroke and its width come from
// the pictogram element, so the glyph follows the label's colour.
const keep = new Set(['d', 'cx', 'cy', 'r', 'x', 'y', 'width', 'height', 'rx', 'ry', 'x1', 'x2', 'y1', 'y2', 'points', 'fill']);
const glyphs = { ...fixed };
for (const [name, [icon, shape]] of Object.entries(drawn)) {
  const src = nodes[icon];
  if (!src) throw new Error(`lucide-static ${version} has no icon ${icon} (for ${name})`);
  const els = src.map(([kind, attrs]) => [kind, Object.fromEntries(Object.entries(attrs).filter(([k]) => keep.has(k)))]);
  if (!sameCounts(countsOf(els), wanted(shape))) {
    throw new Error(`${icon} (for ${name}) has ${JSON.stringify(countsOf(els))}, not ${shape}`);
  }
  glyphs[name] = els;
}

const lines = Object.keys(glyphs).sort().map((name) => `  ${JSON.stringify(name)}: ${JSON.stringify(glyphs[name])},`);
writeFileSync(join(web, 'src', 'glyphs.js'), `// Generated by scripts/gen-glyphs.mjs from lucide-static ${version} (ISC, see
// glyphs.LICENSE beside this file); do not edit by hand.
// Each glyph is a list of [element kind, attributes] in a 24 x 24 box.
export const glyphs = {
${lines.join('\n')}
};
`);
copyFileSync(join(pkg, 'LICENSE'), join(web, 'src', 'glyphs.LICENSE'));
console.log(`${Object.keys(glyphs).length} glyphs from lucide-static ${version}`);
