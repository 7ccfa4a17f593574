import { defineConfig } from '@playwright/test';

// The pages in Debian's Chromium against the page harness (tests/pages/harness),
// which CTest names in HARNWICK_PAGE_HARNESS.
export default defineConfig({
  testDir: 'e2e',
  outputDir: process.env.HARNWICK_E2E_OUT ?? 'test-results',
  fullyParallel: true,
  workers: 2,
  retries: 0,
  reporter: 'list',
  timeout: 20_000,
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: { executablePath: '/usr/bin/chromium' },
    // Clock texts in a known form; the harness runs in the same zone.
    locale: 'en-US',
    timezoneId: 'UTC',
  },
});
