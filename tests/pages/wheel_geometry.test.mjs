// The wheel's pure rules: segment shapes, the hit test, the mouse wheel's steps.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { sectorPath, segmentPath, sliceAt, wheelStep } from '../../web/src/wheel_geometry.js';

// Reads a segment path back into its radii and angles (degrees, clockwise from
// the right, around (230, 230)), checking its shape on the way.
function readSector(path) {
  const t = path.split(' ');
  assert.equal(t.length, 23, path);
  assert.deepEqual([t[0], t[3], t[11], t[14], t[22]], ['M', 'A', 'L', 'A', 'Z'], path);
  const at = (i) => {
    const x = Number(t[i]) - 230;
    const y = Number(t[i + 1]) - 230;
    return { r: Math.hypot(x, y), a: (Math.atan2(y, x) * 180) / Math.PI };
  };
  return {
    outerArc: t.slice(4, 8), innerArc: t.slice(15, 19), sweep: [t[8], t[19]],
    start: at(1), end: at(9), innerEnd: at(12), innerStart: at(20),
  };
}

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} vs ${b}`);
const angleNear = (a, b, what) => near(((a - b + 540) % 360) - 180, 0, what);

test('segments are annulus pieces between 74 and 190 with 2.8 degree gaps, segment 0 straight up', () => {
  for (const [m, span] of [[6, 54.4], [7, 360 / 7 - 5.6], [8, 39.4]]) {
    for (let i = 0; i < m; i++) {
      const s = readSector(segmentPath(i, m));
      const c = -90 + (i * 360) / m;
      assert.deepEqual(s.outerArc, ['190', '190', '0', '0'], `${m}/${i}`);
      assert.deepEqual(s.innerArc, ['74', '74', '0', '0'], `${m}/${i}`);
      assert.deepEqual(s.sweep, ['1', '0'], `${m}/${i}`);
      near(s.start.r, 190, 'outer start');
      near(s.end.r, 190, 'outer end');
      near(s.innerEnd.r, 74, 'inner end');
      near(s.innerStart.r, 74, 'inner start');
      angleNear(s.start.a, c - span / 2, `${m}/${i} start`);
      angleNear(s.end.a, c + span / 2, `${m}/${i} end`);
      angleNear(s.innerEnd.a, s.end.a, 'inner end follows outer end');
      angleNear(s.innerStart.a, s.start.a, 'inner start follows outer start');
    }
  }
});

test('an arc over more than half a turn is drawn the long way round', () => {
  assert.match(sectorPath(0, 190, 74, 190), / A 190 190 0 1 1 .* A 74 74 0 1 0 /);
  assert.match(sectorPath(0, 180, 74, 190), / A 190 190 0 0 1 .* A 74 74 0 0 0 /);
});

// A point at distance d in direction a (degrees clockwise from straight up).
const at = (d, a) => [d * Math.sin((a * Math.PI) / 180), -d * Math.cos((a * Math.PI) / 180)];

test('the hit test: distances of clicks and flicks, the slice in each direction', () => {
  const cases = [
    // [what, distance, direction, slices, flick, expected]
    ['no slices', 150, 0, 0, false, null],
    ['click on the hub', 50, 0, 6, false, null],
    ['click at the inner radius', 74, 0, 6, false, null],
    ['click just inside the ring', 74.01, 0, 6, false, 0],
    ['click beyond the drawn ring', 210, 0, 6, false, 0],
    ['click just short of the outer limit', 223.99, 0, 6, false, 0],
    ['click at the outer limit', 224, 0, 6, false, null],
    ['flick in the dead zone', 26, 0, 6, true, null],
    ['flick just out of the dead zone', 26.01, 0, 6, true, 0],
    ['flick far outside the ring', 5000, 60, 6, true, 1],
    ['boundary on the right belongs to the clockwise one', 150, 90, 6, false, 2],
    ['straight up, just left of the boundary', 150, -29.999, 6, false, 0],
    ['boundary between the last and the first', 150, -30, 6, false, 0],
    ['boundary between the first and the second', 150, 30, 6, false, 1],
    ['just before that boundary', 150, 29.999, 6, false, 0],
    ['eight slices: right is slice 2', 150, 90, 8, false, 2],
    ['eight slices: up-left is slice 7', 150, -45, 8, false, 7],
    ['eight slices: down is slice 4', 150, 180, 8, false, 4],
    ['seven slices: the last one', 150, 360 - 360 / 7, 7, false, 6],
    ['three slices: an empty segment', 150, 180, 3, false, null],
    ['three slices: the last real one', 150, 120, 3, false, 2],
    ['three slices: a flick towards an empty segment', 150, 240, 3, true, null],
  ];
  for (const [what, d, a, n, flick, expected] of cases) {
    const [dx, dy] = at(d, a);
    assert.equal(sliceAt(dx, dy, n, flick), expected, what);
  }
});

test('the mouse wheel: 40 units make a step, at most one per 220 ms, sideways counts reversed', () => {
  const run = (events) => {
    let s = { delta: 0, lastStep: 0 };
    const steps = [];
    for (const [dx, dy, t] of events) {
      s = wheelStep(s, dx, dy, t);
      steps.push(s.step);
    }
    return steps;
  };
  const cases = [
    ['one notch of 64 down', [[0, 64, 1000]], [1]],
    ['one notch of 100 up', [[0, -100, 1000]], [-1]],
    ['small moves add up', [[0, 15, 1000], [0, 15, 1010], [0, 15, 1020]], [0, 0, 1]],
    ['a blocked step keeps adding up and goes at 220 ms', [[0, 64, 1000], [0, 64, 1100], [0, 5, 1220]], [1, 0, 1]],
    ['just under 220 ms is still blocked', [[0, 64, 1000], [0, 64, 1219]], [1, 0]],
    ['sideways to the left goes forward', [[-64, 3, 1000]], [1]],
    ['sideways to the right goes back', [[64, -3, 1000]], [-1]],
    ['opposite moves cancel', [[0, 30, 1000], [0, -30, 1010], [0, 30, 1020]], [0, 0, 0]],
    ['the first step counts from time zero', [[0, 64, 100]], [0]],
  ];
  for (const [what, events, expected] of cases) assert.deepEqual(run(events), expected, what);
});
