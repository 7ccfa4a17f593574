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
  // The pages' layers, by folder, so that a new file falls in its zone. The
  // shared module (src/api) is what every page stands on: it imports no page.
  {
    files: ['src/api/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^\\.\\./',
              message: 'src/api is the shared module every page stands on: it imports no page.',
            },
          ],
        },
      ],
    },
  },
  // The nudge banner and the block overlay are pages of their own, on the
  // shared module: nothing of the main page (src/main.ts, src/main/).
  {
    files: ['src/nudge*.ts', 'src/block*.ts', 'src/nudge/**/*.ts', 'src/block/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              regex: '^(\\./|(\\.\\./)+)main(\\.ts)?(/.*)?$',
              message: 'The nudge and block pages stand on src/api only, never on the main page.',
            },
          ],
        },
      ],
    },
  },
);
