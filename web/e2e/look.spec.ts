// The shared look: the colour tokens follow the system's scheme, motion stops
// when the system asks for less, and a picture of every page in both schemes
// is kept with the test results for a person to look at.
import { expect, test } from './harness';

const WINDOWS = [
  { path: '/index.html', name: 'main', width: 440, height: 400 },
  { path: '/nudge.html', name: 'nudge', width: 560, height: 64 },
  { path: '/block.html', name: 'block', width: 1280, height: 800 },
];

for (const scheme of ['dark', 'light'] as const) {
  test(`every page in the ${scheme} scheme`, async ({ harness, browser }, testInfo) => {
    for (const window of WINDOWS) {
      const context = await browser.newContext({
        colorScheme: scheme,
        viewport: { width: window.width, height: window.height },
      });
      const program = await harness.open(context, window.path);
      await harness.emit(
        'nudge:show',
        { banner: { kind: 'drift' }, step: null, task: 'Write the report' },
        'nudge',
      );
      await harness.emit('block:show', { label: 'YouTube', task: 'Write the report' }, 'block');
      if (window.name === 'nudge')
        await expect(program.page.locator('#banner')).toHaveClass(/shown/);
      if (window.name === 'block') await expect(program.page.locator('#wash')).toHaveClass(/shown/);
      await harness.settle(program.page);
      await program.page.screenshot({
        path: testInfo.outputPath(`${window.name}-${scheme}.png`),
        omitBackground: true,
      });
      expect(program.reports).toEqual([]);
      await context.close();
    }
  });
}

test('the colour tokens follow the scheme and motion stops when asked', async ({
  harness,
  browser,
}) => {
  const token = async (scheme: 'dark' | 'light', reducedMotion: 'reduce' | 'no-preference') => {
    const context = await browser.newContext({ colorScheme: scheme, reducedMotion });
    const program = await harness.open(context, '/nudge.html');
    const out = await program.page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      const banner = getComputedStyle(document.getElementById('banner')!);
      return {
        lake: root.getPropertyValue('--lake').trim(),
        panel: banner.backgroundColor,
        transition: banner.transitionDuration,
      };
    });
    await context.close();
    return out;
  };
  expect(await token('dark', 'no-preference')).toEqual({
    lake: '#86b3c7',
    panel: 'rgba(28, 31, 36, 0.9)',
    transition: '0.18s, 0.18s',
  });
  expect(await token('light', 'no-preference')).toMatchObject({
    lake: '#2f6f8a',
    panel: 'rgba(250, 250, 251, 0.94)',
  });
  expect((await token('dark', 'reduce')).transition).toBe('0s');
});
