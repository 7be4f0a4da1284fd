import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const buildDir = process.env.QM_BUILD_DIR ?? resolve(repoRoot, 'build');
export const productBinary = resolve(buildDir, 'quillmoor3d-poser');
export const automationBinary = resolve(buildDir, 'quillmoor3d-poser-automation');
export const sharedModelsDir = resolve(repoRoot, '..', 'shared', 'models');
export const fixturesDir = resolve(repoRoot, 'tests', 'fixtures');
