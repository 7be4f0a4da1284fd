// Mutates the QM3D figure fixture many times over and checks that each
// document is either built or refused with an Error, and that a refused
// document leaves the rig list as it was. The work is bounded by the count of
// documents and by their size, not by the clock.
import { describe, expect, it } from 'vitest';
import { Texture } from 'three';
import { readFixtureText } from '../../tests/support/model-loaders';
import { buildQM3DModel } from './native-rig';
import type { NativeRig } from './native-rig-types';
import { clearSceneNativeRigs, sceneNativeRigs } from './native-rig-registry';
import { skinNativeRig } from './native-skinning';
import { seededRandom } from '../../tools/fixtures/seeded-random';

const DOCUMENTS = 10_000;
const SEED = 0x5eed_0d3d;
/** Longest list that one mutation makes: it bounds a document's size and so its work. */
const MAX_LIST_GROWTH = 200_000;
/** Longest text of a mutated document: the seeded mutations of the figure stay well below it. */
const MAX_TEXT_LENGTH = 1_000_000;
/** The documents take seconds; this only ends a reader that hangs. */
const HANG_LIMIT_MS = 300_000;

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };


const NUMBERS = [0, -1, 1, 2, 3, 4, 0.5, -0.5, 65535, 65536, 4294967295, 4294967296, 2 ** 53, -(2 ** 31), 1e308, -1e308, 1e-320, 7.5];
const ODD_VALUES: Json[] = ['NaN', 'abc', '1e999', '-Infinity', '', '  ', '0x1F', '3', '-1', null, true, false, [], {}, [1, 2], { valueOf: 1, toString: 2 }];

function mutateOnce(document: { [key: string]: Json }, random: () => number): void {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
  // Walk down from the top to a random container and one of its keys.
  let container: Json[] | { [key: string]: Json } = document;
  let key: string | number = pick(Object.keys(document).concat(['bones', 'weight_starts', 'vertices']));
  for (;;) {
    const value: Json | undefined = (container as Record<string | number, Json>)[key];
    if (value === null || typeof value !== 'object' || random() < 0.35) break;
    const keys: (string | number)[] = Array.isArray(value) ? value.map((_, i) => i) : Object.keys(value);
    if (keys.length === 0) break;
    container = value;
    key = pick(keys);
  }
  const slot = container as Record<string | number, Json>;
  const current = slot[key];
  switch (Math.floor(random() * 8)) {
    case 0: // change a number
      slot[key] = random() < 0.5 ? pick(NUMBERS) : Math.round((random() - 0.5) * 2 ** Math.floor(random() * 40));
      break;
    case 1: // drop a key or an entry
      if (Array.isArray(container)) container.splice(Number(key), 1);
      else delete slot[key];
      break;
    case 2: // swap the type
      slot[key] = pick(ODD_VALUES);
      break;
    case 3: // truncate a list
      if (Array.isArray(current)) current.length = Math.floor(random() * current.length);
      else slot[key] = [];
      break;
    case 4: // huge counts: a long list of big or repeated values
      if (Array.isArray(current) && current.length > 0) {
        const extra = Math.min(MAX_LIST_GROWTH, current.length * (1 + Math.floor(random() * 30)));
        for (let i = 0; i < extra; i++) current.push(random() < 0.5 ? current[i % current.length]! : pick(NUMBERS));
      } else {
        slot[key] = 4294967295;
      }
      break;
    case 5: // negative indices
      slot[key] = -1 - Math.floor(random() * 70000);
      break;
    case 6: // numbers that read as NaN, or text that reads as a number
      slot[key] = typeof current === 'number' ? pick(['NaN', String(current), `${current}x`, ' ']) : pick(['NaN', 'nope', '1e400']);
      break;
    default: // move a value to another place
      slot[key] = structuredClone((document as Record<string, Json>)[pick(Object.keys(document))] ?? null);
  }
}

const env = { prettifyFileName: (name: string) => name, createTexture: () => new Texture(), log: () => {} };

describe('QM3D reader under mutation', () => {
  it(`builds or refuses ${DOCUMENTS} mutated figures`, () => {
    const original = JSON.parse(readFixtureText('figure.qm3d')) as { [key: string]: Json };
    const random = seededRandom(SEED);
    const outcomes = { built: 0, refused: 0 };
    let longest = 0;
    for (let n = 0; n < DOCUMENTS; n++) {
      const document = structuredClone(original);
      const mutations = 1 + Math.floor(random() * 4);
      for (let m = 0; m < mutations; m++) mutateOnce(document, random);
      const text = JSON.stringify(document);
      if (text.length > MAX_TEXT_LENGTH) throw new Error(`document ${n} outgrew the bound: ${text.length} characters`);
      longest = Math.max(longest, text.length);
      clearSceneNativeRigs();
      // Only the reader's refusal counts as one; the checks of what it built run outside.
      let root;
      try {
        root = buildQM3DModel(JSON.parse(text), 'fuzz.qm3d', env);
      } catch (error) {
        if (!(error instanceof Error)) throw new Error(`document ${n} threw a non-Error: ${String(error)}\n${text.slice(0, 400)}`);
        expect(sceneNativeRigs, `document ${n} failed with ${error.message} but left a rig`).toEqual([]);
        outcomes.refused++;
        continue;
      }
      const rig = root.userData['quillmoorCustomRig'] as NativeRig;
      expect(sceneNativeRigs, `document ${n}`).toEqual([rig]);
      rig.bones[0]?.rotateX(0.5).translateY(1);
      skinNativeRig(rig);
      const positions = rig.mesh.geometry.getAttribute('position').array;
      expect(positions.every(Number.isFinite), `document ${n} has positions that are no finite number`).toBe(true);
      outcomes.built++;
    }
    clearSceneNativeRigs();
    console.log(`QM3D fuzz: ${outcomes.built} built, ${outcomes.refused} refused, longest ${longest} characters`);
    // Both paths are exercised, not only one.
    expect(outcomes.built).toBeGreaterThan(DOCUMENTS / 10);
    expect(outcomes.refused).toBeGreaterThan(DOCUMENTS / 100);
  }, HANG_LIMIT_MS);
});
