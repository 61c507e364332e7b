// Lint configuration of the page. Its rules keep imports flowing one way:
// components → services / formats → store (records and slices), never back; formats stay pure;
// and components read the store through selectors made once.
import tseslint from 'typescript-eslint';

const layer = (names) => `^(\\./|(\\.\\./)+)(${names.join('|')})(/|$)`;
const restrict = (regex, message) => ['error', { patterns: [{ regex, message }] }];

export default [
  { ignores: ['dist/**', 'node_modules/**', 'tests/**', '*.config.*'] },
  {
    files: ['**/*.{ts,tsx,js,jsx}'],
    languageOptions: { parser: tseslint.parser, ecmaVersion: 'latest', sourceType: 'module' },
  },
  {
    files: ['store/**/*.{ts,tsx}'],
    ignores: ['store/store.ts'],
    rules: {
      'no-restricted-imports': restrict(layer(['services', 'components', 'formats']), 'The store imports nothing of services, formats or components.'),
    },
  },
  {
    // The store's assembly is where it meets the host: it may reach the storage adapter, nothing else.
    files: ['store/store.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { regex: '^(\\.\\./)+services/(?!storage$)', message: 'The store reaches the host only through the storage adapter.' },
            { regex: layer(['components', 'formats']), message: 'The store imports nothing of formats or components.' },
          ],
        },
      ],
    },
  },
  {
    files: ['formats/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': restrict(layer(['services', 'components']), 'Formats import nothing of services or components.'),
    },
  },
  {
    files: ['services/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': restrict(layer(['components']), 'Services import nothing of components.'),
    },
  },
  {
    // A selector made at each render keeps the whole state it last read (a large response body
    // included) with the framework's copy of the component's previous render, until the component
    // draws twice more: components that seldom draw kept replaced bodies alive that way.
    files: ['components/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-syntax': [
        'error',
        {
          selector: 'CallExpression[callee.name=/^use(App|Tab)?Selector$/] > :matches(ArrowFunctionExpression, FunctionExpression):first-child',
          message: 'Pass a selector made once (the slices export them), not one made at each render.',
        },
      ],
    },
  },
];
