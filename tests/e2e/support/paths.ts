import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const buildDir = process.env.QM_BUILD_DIR ?? resolve(repoRoot, 'build');
export const productBinary = resolve(buildDir, 'quillmoor3d-poser');
export const automationBinary = resolve(buildDir, 'quillmoor3d-poser-automation');
/** A preload library that makes a folder rename only by replacing, without hard links (tools/refuse_moves_preload.cpp). */
export const refuseMovesPreload = resolve(buildDir, 'librefuse_moves_preload.so');
/** Real rigged models made by others, kept in the repository (tests/fixtures/README.md names their sources). */
export const realModelsDir = resolve(repoRoot, 'tests', 'fixtures', 'models');
export const fixturesDir = resolve(repoRoot, 'tests', 'fixtures');
