import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const buildDir = process.env.QM_BUILD_DIR ?? resolve(repoRoot, 'build');
export const productBinary = resolve(buildDir, 'quillmoor3d-poser');
export const automationBinary = resolve(buildDir, 'quillmoor3d-poser-automation');
/**
 * A preload library that gives a folder the faults of a network mount: renames only by replacing, no hard
 * links, slow removals, held writes (tools/file_faults_preload.cpp).
 */
export const fileFaultsPreload = resolve(buildDir, 'libfile_faults_preload.so');
/** Real rigged models made by others, kept in the repository (tests/fixtures/README.md names their sources). */
export const realModelsDir = resolve(repoRoot, 'tests', 'fixtures', 'models');
export const fixturesDir = resolve(repoRoot, 'tests', 'fixtures');
