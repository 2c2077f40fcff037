// The page bridge modules (web/src/bridge) against a scripted channel: how
// answers, failures and events of the shell reach page code.

import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { hasBridge, pickFolder, sendCommand } from '../../web/src/bridge/core.js';
import { listenPageEvent } from '../../web/src/bridge/event.js';

// A channel whose replies the test releases by hand, in any order.
function channel() {
  const sent = [];
  globalThis.webkit = {
    messageHandlers: {
      pelk: {
        postMessage(m) {
          return new Promise((resolve, reject) => sent.push({ ...m, resolve, reject }));
        },
      },
    },
  };
  return sent;
}

const settled = (p) => p.then((value) => ({ value }), (error) => ({ error }));

beforeEach(() => {
  delete globalThis.webkit;
});

test('answers settle in the order the commands were sent, successes and failures alike', async () => {
  const sent = channel();
  const order = [];
  const calls = ['a', 'b', 'c', 'd'].map((cmd) =>
    sendCommand(cmd).then(() => order.push(cmd), () => order.push(cmd)));
  // The shell answers in order; failures must not overtake successes.
  sent[0].resolve({ ok: true, value: 1 });
  sent[1].resolve({ ok: false, error: 'no' });
  sent[2].resolve({ ok: true, value: 3 });
  sent[3].resolve({ ok: false, error: 'no' });
  await Promise.all(calls);
  assert.deepEqual(order, ['a', 'b', 'c', 'd']);
  assert.deepEqual(sent.map(({ cmd, args }) => ({ cmd, args })), ['a', 'b', 'c', 'd'].map((cmd) => ({ cmd, args: {} })));
});

test('a call resolves with the value or rejects with the error as a plain string', async () => {
  const cases = [
    ['value', (s) => s.resolve({ ok: true, value: { x: [1, null] } }), { value: { x: [1, null] } }],
    ['null value', (s) => s.resolve({ ok: true, value: null }), { value: null }],
    ['error text', (s) => s.resolve({ ok: false, error: 'pick a project first (tray → choose project)' }),
      { error: 'pick a project first (tray → choose project)' }],
    ['envelope as JSON text', (s) => s.resolve('{"ok":false,"error":"Command x not found"}'),
      { error: 'Command x not found' }],
    ['transport failure', (s) => s.reject(new Error('handler gone')), { error: 'handler gone' }],
    ['no envelope', (s) => s.resolve(null), { error: 'malformed reply from the shell' }],
    ['empty envelope', (s) => s.resolve({}), { error: 'malformed reply from the shell' }],
  ];
  for (const [what, reply, want] of cases) {
    const sent = channel();
    const p = settled(sendCommand('cmd', { k: 1 }));
    reply(sent[0]);
    assert.deepEqual(await p, want, what);
  }
});

test('a long answer comes in parts ahead of its reply, and its parts are joined in order', async () => {
  const sent = channel();
  const long = sendCommand('viewer_text', { kind: 'log', arg: 'x' });
  const short = sendCommand('menu_state');
  const envelope = JSON.stringify({ ok: true, value: `é ${'y\n'.repeat(50)} 😀 end` });
  const cut = [0, 7, 40, envelope.length];
  // Another command's parts between them must not mix in.
  globalThis.__pelk_part(2, '{"ok":true,');
  for (let i = 0; i + 1 < cut.length; i++) globalThis.__pelk_part(1, envelope.slice(cut[i], cut[i + 1]));
  globalThis.__pelk_part(2, '"value":2}');
  sent[0].resolve('{"parts":1}');
  sent[1].resolve('{"parts":2}');
  assert.deepEqual(await Promise.all([long, short]), [JSON.parse(envelope).value, 2]);
  // Each part is taken once: a reply naming parts that never came fails.
  const again = settled(sendCommand('viewer_text'));
  sent[2].resolve('{"parts":1}');
  assert.ok((await again).error);
});

test('outside the shell, or when the channel throws, a call rejects instead of throwing', async () => {
  assert.equal(hasBridge(), false);
  assert.deepEqual(await settled(sendCommand('menu_state')), { error: 'no pelk bridge' });
  globalThis.webkit = { messageHandlers: { pelk: { postMessage() { throw new TypeError('cannot clone'); } } } };
  assert.equal(hasBridge(), true);
  assert.deepEqual(await settled(sendCommand('x', { f() {} })), { error: 'cannot clone' });
});

test('pickFolder asks the shell for a folder with the title and answers its path or null', async () => {
  const sent = channel();
  const chosen = pickFolder({ title: 'use project' });
  const none = pickFolder({ title: 'use project' });
  assert.deepEqual(sent.map(({ cmd, args }) => ({ cmd, args })), Array(2).fill({
    cmd: 'dialog.open', args: { options: { directory: true, title: 'use project' } },
  }));
  sent[0].resolve({ ok: true, value: '/home/me/src/x' });
  sent[1].resolve({ ok: true, value: null });
  assert.equal(await chosen, '/home/me/src/x');
  assert.equal(await none, null);
});

test('events reach every listener of their name, in subscription order, with the parsed payload', async () => {
  const sent = channel();
  const got = [];
  const subscribed = [
    listenPageEvent('jobs', (p) => got.push(['first', p])),
    listenPageEvent('jobs', () => { throw new Error('a broken listener'); }),
    listenPageEvent('jobs', (p) => got.push(['third', p])),
    listenPageEvent('summon', (p) => got.push(['summon', p])),
  ];
  assert.deepEqual(sent.map((s) => [s.cmd, s.args.event]),
    [['event.listen', 'jobs'], ['event.listen', 'jobs'], ['event.listen', 'jobs'], ['event.listen', 'summon']]);
  sent.forEach((s) => s.resolve({ ok: true, value: null }));
  assert.deepEqual(await Promise.all(subscribed), [undefined, undefined, undefined, undefined]);

  const errors = [];
  const consoleError = console.error;
  console.error = (...a) => errors.push(a);
  try {
    globalThis.__pelk_dispatch('jobs', '{"running":2}');
    globalThis.__pelk_dispatch('summon', 'null');
    globalThis.__pelk_dispatch('jobs', '{not json');
    globalThis.__pelk_dispatch('nobody-listens', '1');
  } finally {
    console.error = consoleError;
  }
  assert.deepEqual(got, [['first', { running: 2 }], ['third', { running: 2 }], ['summon', null]]);
  assert.equal(errors.length, 2); // the broken listener and the bad payload
});

test('a subscription the shell refuses rejects with its text and receives nothing', async () => {
  const sent = channel();
  const got = [];
  const refused = settled(listenPageEvent('anchor', (p) => got.push(p)));
  sent[0].resolve({ ok: false, error: 'Command event.listen not allowed by ACL' });
  assert.deepEqual(await refused, { error: 'Command event.listen not allowed by ACL' });
  globalThis.__pelk_dispatch('anchor', '{"x":1}');
  assert.deepEqual(got, []);
});
