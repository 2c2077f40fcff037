// The viewer page (viewer windows): a job's log or a diff, fetched once.
import { send_command } from './bridge/core.js';

const out = document.getElementById('out');
const query = new URLSearchParams(location.search);

send_command('viewer_text', { kind: query.get('kind') ?? 'log', arg: query.get('arg') ?? '' }).then(
  (text) => {
    out.textContent = text;
  },
  () => {},
);
