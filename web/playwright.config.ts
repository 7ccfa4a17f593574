import { availableParallelism } from 'node:os';
import { defineConfig } from '@playwright/test';

// The pages in Debian's Chromium against the page harness (tests/pages/harness),
// which CTest names in HARNWICK_PAGE_HARNESS. CTest runs each spec file as a
// test of its own, several at once; inside one file two workers share the
// cores this process was given.
//
// HARNWICK_TEST_PATIENCE (1 by default) stretches every deadline the way it
// does for the other test suites: a busy machine is slower, not wrong.
const patience = Math.max(1, Number(process.env.HARNWICK_TEST_PATIENCE ?? '1') || 1);

export default defineConfig({
  testDir: 'e2e',
  outputDir: process.env.HARNWICK_E2E_OUT ?? 'test-results',
  fullyParallel: true,
  workers: Math.min(2, availableParallelism()),
  retries: 0,
  reporter: 'list',
  timeout: 20_000 * patience,
  expect: { timeout: 5_000 * patience },
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: { executablePath: '/usr/bin/chromium' },
    // A desktop's screen, not the viewport's size (Playwright's default):
    // the main page keeps its window inside the screen's work area.
    screen: { width: 1920, height: 1080 },
    // Clock texts in a known form; the harness runs in the same zone.
    locale: 'en-US',
    timezoneId: 'UTC',
  },
});
