// The rules that find faults, not style: Prettier owns the layout. The
// TypeScript rules see types, so a promise left unhandled or passed where a
// plain callback belongs is caught before it fails quietly in a page.
import { js, tseslint } from 'harnwick-lint';

export default tseslint.config(
  { ignores: ['dist/', 'test-results/', 'playwright-report/'] },
  js.configs.recommended,
  {
    files: ['**/*.ts'],
    extends: [tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // A command fails with what the core sent, a text as often as not, and
      // the pages read every failure through errorText. Passing an unknown
      // reason on unchanged is right; inventing a non-Error one is not.
      '@typescript-eslint/prefer-promise-reject-errors': ['error', { allowThrowingUnknown: true }],
    },
  },
  {
    files: ['e2e/**/*.ts'],
    rules: {
      // Playwright reads which fixtures a fixture needs from its first
      // parameter's pattern, so one that needs none is written `{}`.
      'no-empty-pattern': 'off',
    },
  },
);
