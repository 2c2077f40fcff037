import { defineConfig } from 'vite';

// The three pages, each one module and one style sheet; the bridge modules are
// shared chunks. Every file of the output goes into the program's page table,
// so nothing here may add a file (no public/ folder, no manifest, no inlined
// assets) or an inline script.
export default defineConfig({
  base: '/',
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // WebKitGTK is the engine that draws the pages; the Safari target keeps the
    // -webkit- forms that the wheel's text clamping needs.
    target: ['safari16', 'chrome110'],
    cssTarget: ['safari16', 'chrome110'],
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rolldownOptions: {
      input: { wheel: 'index.html', menu: 'menu.html', viewer: 'viewer.html' },
      // The shared bridge chunks keep their export names, so the built module
      // can be driven as it is by the page tests.
      // The shared DOM helpers and the bridge's core are chunks of their own,
      // whatever set of pages imports them, so they never fold into another
      // chunk.
      output: {
        minifyInternalExports: false,
        codeSplitting: {
          groups: [
            { name: 'dom', test: /[\\/]src[\\/]dom\.js$/ },
            { name: 'core', test: /[\\/]src[\\/]bridge[\\/]core\.js$/ },
          ],
        },
      },
    },
  },
});
