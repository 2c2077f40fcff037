// ESLint for the pages (web/src, the build's own scripts) and their tests
// (tests/pages): the recommended rules. Run by `make lint`:
//   web/node_modules/.bin/eslint -c web/eslint.config.js web tests/pages
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['web/dist/**', 'web/node_modules/**', 'web/src/glyphs.js'] },
  js.configs.recommended,
  // The pages run in the web view.
  {
    files: ['web/src/**/*.js'],
    languageOptions: { globals: globals.browser },
  },
  // The build's scripts and the page tests run in Node; the tests also hand
  // functions to the browser (page.evaluate), which see the page's globals.
  {
    files: ['web/*.js', 'web/scripts/**/*.mjs', 'tests/pages/**/*.mjs'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ['tests/pages/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser } },
  },
];
