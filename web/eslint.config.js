// ESLint for the pages (web/src, the build's own scripts) and their tests
// (tests/pages): the recommended rules and one naming style. Run by `make lint`:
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
  // One naming style: camelCase functions and variables, UPPER_SNAKE module
  // constants, PascalCase classes. Property names are left alone: command
  // names, argument keys and record fields are the core's wire contract
  // ('wheel_state', { ring }), and the native side calls globals such as
  // window.__pelk_dispatch.
  {
    files: ['web/**/*.js', 'web/**/*.mjs', 'tests/pages/**/*.mjs'],
    rules: { camelcase: ['error', { properties: 'never', allow: ['^__pelk_'] }] },
  },
];
