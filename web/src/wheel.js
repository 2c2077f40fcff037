// The wheel page (window `wheel`).
import { hasBridge, send_command } from './bridge/core.js';
import { listen_page_event } from './bridge/event.js';

const root = document.getElementById('root');
const wheel = document.getElementById('wheel');

let state = null;

async function fetchState() {
  state = await send_command('wheel_state', { ring: null });
  wheel.dataset.ring = state?.ringKind ?? '';
}

if (!hasBridge()) {
  const note = document.createElement('div');
  note.className = 'dev-note';
  note.textContent = 'open this page through the pelk development run: commands and events need the shell';
  root.append(note);
} else {
  for (const name of ['summon', 'direct', 'jobs']) {
    listen_page_event(name, () => fetchState().catch(console.error)).catch(console.error);
  }
  for (const name of ['anchor', 'release', 'dismiss']) listen_page_event(name, () => {}).catch(console.error);
}
