// The page's command channel to the core, shared by all three pages.
//
// A command goes out as {cmd, args} through the shell's script message handler;
// the shell answers with an envelope, {ok: true, value} or {ok: false, error}.
// The core answers commands one at a time and in the order they came in, and
// every call settles through the same chain of steps here, so the promises of
// one page settle in the order the page sent its commands.

import { DIALOG_OPEN } from './commands.js';

const channel = () => globalThis.webkit?.messageHandlers?.pelk;

// Whether the page runs inside the window shell (false in a plain browser).
export const hasBridge = () => typeof channel()?.postMessage === 'function';

const asText = (e) => (typeof e === 'string' ? e : String(e?.message ?? e));

// A long envelope comes in parts ahead of its reply: the shell calls
// __pelk_part(id, text) for each part, in order, then replies {"parts":id}.
// (Made into page text whole, megabytes would hold the shell's UI thread.)
const parts = new Map(); // id -> the texts of its parts so far

function takePart(id, text) {
  if (!parts.has(id)) parts.set(id, []);
  parts.get(id).push(String(text));
}

Object.defineProperty(globalThis, '__pelk_part', { value: takePart, writable: false, configurable: false });

// The reply, or the envelope its parts make.
function joined(reply) {
  if (typeof reply !== 'string' || !reply.startsWith('{"parts":')) return reply;
  const { parts: id } = JSON.parse(reply);
  const text = parts.get(id)?.join('') ?? '';
  parts.delete(id);
  return text;
}

function unwrap(reply) {
  const r = typeof reply === 'string' ? JSON.parse(reply) : reply;
  if (r?.ok === true) return r.value;
  throw r && 'error' in r ? asText(r.error) : 'malformed reply from the shell';
}

// Sends a named command with a JSON object of named arguments. Resolves with
// the command's JSON value; rejects with the error text as a plain string.
export function sendCommand(name, args = {}) {
  const ch = channel();
  if (!ch) return Promise.reject('no pelk bridge');
  return new Promise((resolve) => resolve(ch.postMessage({ cmd: name, args })))
    .then((reply) => unwrap(joined(reply)), (e) => { throw asText(e); });
}

// Opens the folder chooser; resolves with the chosen folder's path, or null
// when the user chose nothing.
export const pickFolder = ({ title } = {}) =>
  sendCommand(DIALOG_OPEN, { options: { directory: true, title } });
