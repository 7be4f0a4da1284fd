// Writes the test fixtures to tests/fixtures/. Run: npx vite-node tools/make-fixtures.ts
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fixtureFiles } from './fixtures/fixture-files';

const folder = join(dirname(fileURLToPath(import.meta.url)), '..', 'tests', 'fixtures');
mkdirSync(folder, { recursive: true });
for (const file of fixtureFiles()) {
  writeFileSync(join(folder, file.path), file.bytes);
  console.log(`${file.path}: ${file.bytes.length} bytes`);
}
