import { defineConfig } from 'vitest/config';

// Browser suites: the real program over WebDriver and the built page in
// Chromium. Each file starts its own processes; files run one at a time so
// that windows and ports never collide.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    passWithNoTests: true,
  },
});
