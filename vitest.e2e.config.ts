import { defineConfig } from 'vitest/config';

// Browser suites: the real program over WebDriver and the built page in
// Chromium. Each file starts its own processes; files run one at a time so
// that windows and ports never collide.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    // Tests wait on the events they need (frames, texts, files), not on the
    // clock; these limits only end a run that hangs. They are generous because
    // on a loaded 2-core machine software GL draws a frame in a fraction of a
    // second and a program starts in tens of seconds.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    // A suite that was moved or renamed must fail the run, not pass with nothing run.
    passWithNoTests: false,
  },
});
