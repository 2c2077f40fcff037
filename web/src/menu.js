// The tray panel page (window `menu`).
import { hasBridge, send_command } from './bridge/core.js';
import { listen_page_event } from './bridge/event.js';

const menu = document.getElementById('menu');

async function draw() {
  const state = await send_command('menu_state');
  const head = document.createElement('div');
  head.className = 'row head';
  head.textContent = `pelk v${state.version}`;
  menu.replaceChildren(head);
}

if (hasBridge()) {
  draw().catch(console.error);
  for (const name of ['refresh', 'jobs']) {
    listen_page_event(name, () => draw().catch(console.error)).catch(console.error);
  }
}
