// Events from the core to the page (wheel and tray panel).
//
// The shell calls window.__pelk_dispatch(name, payloadJsonText) for every event
// it sends to this page; the payload arrives as JSON text and each listener of
// that name gets the parsed value. listenPageEvent also asks the shell for
// the event ("event.listen"), which the pages' capability checks.

import { sendCommand } from './core.js';
import { EVENT_LISTEN } from './commands.js';

const listeners = new Map(); // event name -> array of functions, in subscription order

function dispatch(name, payloadText) {
  const fns = listeners.get(name);
  if (!fns?.length) return;
  let payload;
  try {
    payload = typeof payloadText === 'string' ? JSON.parse(payloadText) : payloadText;
  } catch (e) {
    console.error(`pelk: event ${name} carried no JSON payload`, e);
    return;
  }
  for (const fn of [...fns]) {
    try {
      fn(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

Object.defineProperty(globalThis, '__pelk_dispatch', { value: dispatch, writable: false, configurable: false });

// Subscribes fn to the named event for the page's life. The promise resolves
// once the shell accepted the subscription and rejects with its refusal text,
// in which case fn stays unsubscribed.
export function listenPageEvent(name, fn) {
  if (!listeners.has(name)) listeners.set(name, []);
  const fns = listeners.get(name);
  fns.push(fn);
  return sendCommand(EVENT_LISTEN, { event: name }).then(
    () => undefined,
    (err) => {
      const i = fns.lastIndexOf(fn);
      if (i >= 0) fns.splice(i, 1);
      throw err;
    },
  );
}
