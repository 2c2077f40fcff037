// The ring the wheel page draws of its own at start, where no one sees it
// (the warm-up in wheel.js), so that the engine has painted every kind of
// drawing a summon shows before the first one: glass and empty segments, a
// running, a failed and an alerting one, pictograms (one spinning), labels
// with their marks, the comets of the running jobs, the hub's texts and the
// tab pills with the jobs badge. Records shaped like the core's answers.

const sample = (name, icon, over = {}) => ({
  recipe: { name, icon, agent: 'local', run: 'true' },
  children: [], needsInput: false, confirm: null, subtitle: 'shell', jobStatus: null, jobWord: null, alert: false,
  ...over,
});

export const SAMPLE_STATE = Object.freeze({
  project: { path: '/', kind: 'node', name: 'pelk' }, vibe: 'warming up',
  rings: ['project', 'agents', 'git', 'utils', 'jobs'], ring: 'project', flicking: false, problem: null,
  running: 2, raceTitle: '', askable: [],
});

export const SAMPLE_SLICES = Object.freeze([
  sample('Build', 'hammer', { jobStatus: 'running', jobWord: 'cooking' }),
  sample('Ask', 'text.bubble', { subtitle: 'via ask' }),
  sample('Ship it', 'icloud.and.arrow.up', { children: [sample('push', 'arrow.up.circle')] }),
  sample('Tests', 'checkmark.seal', { jobStatus: 'failed', jobWord: 'flopped' }),
  sample('Review', 'eye', { alert: true, jobWord: 'served' }),
]);
