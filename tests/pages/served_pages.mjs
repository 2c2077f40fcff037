// Serves the pages exactly as the program serves them, over loopback HTTP.
//
// pelk_page_dump (built with the program; its path in PELK_PAGE_DUMP) writes
// every embedded file as the core's serve_page answers it, with the type and
// the security policy; this server hands those out unchanged.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

function dumpTool() {
  const tool = process.env.PELK_PAGE_DUMP ?? join(repo, 'build', 'pelk_page_dump');
  if (!existsSync(tool)) {
    throw new Error(`pelk_page_dump not found at ${tool}: build it and set PELK_PAGE_DUMP to its path`);
  }
  return tool;
}

// Starts the server; resolves with {origin, served, close}. `served` maps each
// path to {type, csp}.
export async function servePages({ nonce = 'test' } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'pelk-pages-'));
  execFileSync(dumpTool(), [dir, '--nonce', nonce]);
  const served = JSON.parse(readFileSync(join(dir, 'served.json'), 'utf8'));
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname; // the query is not part of the key
    const entry = Object.hasOwn(served, path) ? served[path] : null;
    if (!entry) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': entry.type, 'X-Content-Type-Options': 'nosniff' };
    if (entry.csp) headers['Content-Security-Policy'] = entry.csp;
    res.writeHead(200, headers).end(readFileSync(join(dir, path)));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    served,
    close: async () => {
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
