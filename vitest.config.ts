import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['frontend/**/*.test.ts', 'tools/**/*.test.ts'],
    // A suite that was moved or renamed must fail the run, not pass with nothing run.
    passWithNoTests: false,
    environment: 'node',
  },
});
