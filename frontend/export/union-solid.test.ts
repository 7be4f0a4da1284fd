import { describe, expect, it, vi } from 'vitest';
import { BoxGeometry, BufferAttribute, BufferGeometry, PlaneGeometry } from 'three';
import type { Manifold } from 'manifold-3d';
import { boxCorners, boxTriangles, type Vec3 } from '../../tools/fixtures/boxes';
import { signedVolume } from '../../tests/e2e/support/stl-files';
import { loadManifold } from './manifold-runtime';
import { judgeMergedVolume } from './merge-acceptance';
import { foldDoubleSided } from './mesh-shells';
import { planShells, type ShellPlan } from './nest-rules';
import { prepareUnionInput } from './scene-union';
import { NotASolidError, solidOfGeometry } from './union-solid';

// The plan and the fold as they are, unless a test makes them wrong.
vi.mock('./nest-rules', async (original) => {
  const actual = await original<typeof import('./nest-rules')>();
  return { ...actual, planShells: vi.fn(actual.planShells) };
});
vi.mock('./mesh-shells', async (original) => {
  const actual = await original<typeof import('./mesh-shells')>();
  return { ...actual, foldDoubleSided: vi.fn(actual.foldDoubleSided) };
});

/** A closed shell: its corners and its triangles (corner indices). */
interface Shell {
  corners: Vec3[];
  triangles: number[];
}

const box = (min: Vec3, max: Vec3): Shell => ({ corners: boxCorners(min, max), triangles: boxTriangles(0) });

/** The shell wound the other way round: each triangle (A, B, C) as (A, C, B). */
const inward = ({ corners, triangles }: Shell): Shell => ({ corners, triangles: triangles.map((_, k) => triangles[k - (k % 3) + [0, 2, 1][k % 3]!]!) });

/** The shell wound both ways on its own corners: each triangle, then each again turned round (a double-sided mesh). */
const doubleSided = (shell: Shell): Shell => ({ corners: shell.corners, triangles: [...shell.triangles, ...inward(shell).triangles] });

/**
 * Two shells as one indexed mesh in which they meet at one corner: the last
 * corner of `a`, which is also the first of `b`, is one vertex.
 */
function pinched(a: Shell, b: Shell): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array([...a.corners, ...b.corners.slice(1)].flat()), 3));
  // Corner k of b is corner k - 1 after those of a, its first the last of a.
  geometry.setIndex([...a.triangles, ...b.triangles.map((k) => a.corners.length - 1 + k)]);
  return geometry;
}

/** The shell wound both ways, each triangle on three corners of its own, as exporters write flat-shaded parts. */
function flatDoubleSided(shell: Shell): BufferGeometry {
  const { corners, triangles } = doubleSided(shell);
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(triangles.flatMap((k) => corners[k]!)), 3));
  geometry.setIndex(triangles.map((_, k) => k));
  return geometry;
}

/** The shell with corners `a` and `b` traded, its triangles as they were. */
const swapped = ({ corners, triangles }: Shell, a: number, b: number): Shell => ({
  corners: corners.map((corner, k) => (k === a ? corners[b]! : k === b ? corners[a]! : corner)),
  triangles,
});

/** The octahedron of corners ±r on each axis from `centre`, wound outward. */
const octahedron = (r: number, [x, y, z]: Vec3 = [0, 0, 0]): Shell => ({
  corners: [[x + r, y, z], [x - r, y, z], [x, y + r, z], [x, y - r, z], [x, y, z + r], [x, y, z - r]],
  triangles: [0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5],
});

/** The octahedron |x| + |y − 1| + |z| ≤ 1, standing on its tip at the origin. */
const TALL_OCTAHEDRON = octahedron(1, [0, 1, 0]);

/**
 * The volume of the union of that octahedron and the box from `min` to `max`:
 * the box's share inside the octahedron, octant by octant, is the corner simplex
 * x + y + z ≤ 1 cut to the box, by inclusion and exclusion over its faces.
 */
function unionWithTallOctahedron(min: Vec3, max: Vec3): number {
  const centre: Vec3 = [0, 1, 0];
  let shared = 0;
  for (let octant = 0; octant < 8; octant++) {
    const spans = [0, 1, 2].map((i) => {
      const side = octant & (1 << i) ? 1 : -1;
      const [a, b] = side > 0 ? [min[i]! - centre[i]!, max[i]! - centre[i]!] : [centre[i]! - max[i]!, centre[i]! - min[i]!];
      return [Math.max(a, 0), Math.max(b, 0)] as const;
    });
    if (spans.some(([lo, hi]) => hi <= lo)) continue;
    for (let faces = 0; faces < 8; faces++) {
      const rest = 1 - spans.reduce((sum, [lo, hi], i) => sum + (faces & (1 << i) ? hi : lo), 0);
      const sign = [0, 1, 2].reduce((s, i) => (faces & (1 << i) ? -s : s), 1);
      shared += (sign * Math.max(rest, 0) ** 3) / 6;
    }
  }
  return 4 / 3 + (max[0] - min[0]) * (max[1] - min[1]) * (max[2] - min[2]) - shared;
}

/** Shells as one indexed geometry, optionally without the last `missing` triangles. */
function meshOf(shells: Shell[], missing = 0): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array(shells.flatMap((shell) => shell.corners.flat())), 3));
  let base = 0;
  const index = shells.flatMap(({ corners, triangles }) => {
    const offset = base;
    base += corners.length;
    return triangles.map((corner) => corner + offset);
  });
  geometry.setIndex(index.slice(0, index.length - 3 * missing));
  return geometry;
}

/** Boxes as one geometry: shared corners per box, outward triangles, optionally without the last `missing` triangles. */
const boxes = (spans: [Vec3, Vec3][], missing = 0) => meshOf(spans.map(([min, max]) => box(min, max)), missing);

/** The volume that the solid's own mesh encloses as wound, read corner by corner. */
function meshVolume(solid: Manifold): number {
  const { vertProperties, triVerts } = solid.getMesh();
  return signedVolume(Float32Array.from({ length: 3 * triVerts.length }, (_, i) => vertProperties[3 * triVerts[Math.floor(i / 3)]! + (i % 3)]!));
}

/** The geometry as a triangle list with one more triangle on its edge from (0,0,0) to (1,0,0). */
function withFin(geometry: BufferGeometry): BufferGeometry {
  const list = geometry.toNonIndexed().getAttribute('position').array as Float32Array;
  const fin = new BufferGeometry();
  fin.setAttribute('position', new BufferAttribute(Float32Array.from([...list, 0, 0, 0, 1, 0, 0, 0.5, -1, 0]), 3));
  return fin;
}

const unit: [Vec3, Vec3] = [[0, 0, 0], [1, 1, 1]];
const noWait = async () => {};

/** Within the box [-1, 1] x [0, 2] x [-1, 1]: two inward boxes of 1 m³ that share 0.064 m³. */
const OVERLAPPING_CAVITIES = [inward(box([-0.8, 0.2, -0.8], [0.2, 1.2, 0.2])), inward(box([-0.2, 0.8, -0.2], [0.8, 1.8, 0.8]))];
/** Within the same box: an inward box of 4.096 m³, and inside its space an inward one of 0.216 m³. */
const NESTED_CAVITIES = [inward(box([-0.8, 0.2, -0.8], [0.8, 1.8, 0.8])), inward(box([-0.3, 0.7, -0.3], [0.3, 1.3, 0.3]))];
/** Within the box [0, 4]³: two inward boxes of 18 m³ that overlap, making one hollow [0.5, 3.5]³. */
const HOLLOW_OF_TWO = [inward(box([0.5, 0.5, 0.5], [2.5, 3.5, 3.5])), inward(box([1.5, 0.5, 0.5], [3.5, 3.5, 3.5]))];
/** Six inward slabs 1 thick that overlap into the wall of [3, 7]³ around [4, 6]³: a hollow of 56 m³ with a void inside. */
const SLAB_WALL = ([0, 1, 2] as const).flatMap((axis) => [3, 6].map((from) => {
  const min: Vec3 = [3, 3, 3];
  const max: Vec3 = [7, 7, 7];
  min[axis] = from;
  max[axis] = from + 1;
  return inward(box(min, max));
}));
/** A box out through a face of the tall octahedron. */
const CROSSING_BOX: [Vec3, Vec3] = [[0.3, 1.3, -0.2], [0.9, 1.9, 0.2]];

describe('solidOfGeometry', () => {
  it.each([
    ['a triangle list, every corner its own vertex', boxes([unit]).toNonIndexed(), 1, 1],
    ['an indexed box whose faces keep their own corners (split normals)', new BoxGeometry(1, 1, 1), 1, 1],
    ['two overlapping shells in one mesh, unioned', boxes([[[0, 0, 0], [2, 2, 2]], [[1, 1, 1], [3, 3, 3]]]), 1, 8 + 8 - 1, 8],
    ['a shell wholly inside another', boxes([[[0, 0, 0], [4, 4, 4]], [[1, 1, 1], [2, 2, 2]]]), 1, 64],
    ['two shells apart, kept apart', boxes([unit, [[3, 0, 0], [4, 1, 1]]]), 2, 2, 1],
    // Each shell faces outward, or is a cavity where it is wound inward inside another.
    ['an inward box, turned', meshOf([inward(box(...unit))]), 1, 1],
    ['an inward triangle list, every corner its own vertex, turned', meshOf([inward(box(...unit))]).toNonIndexed(), 1, 1],
    ['an inward box with a loose vertex far from it, turned', meshOf([inward(box(...unit)), { corners: [[1e4, 0, 0]], triangles: [] }]), 1, 1],
    ['a box whose top corners are pushed below its bottom face, turned', meshOf([box([0, 0, 0], [1, 1, -1])]), 1, 1],
    ['an inward box beside an outward one, turned', meshOf([box(...unit), inward(box([3, 0, 0], [4, 1, 1]))]), 2, 2, 1],
    ['an inward box within an octahedron\'s bounds but outside it, turned',
      meshOf([octahedron(10), inward(box([6, 6, 6], [8, 8, 8]))]), 2, 4000 / 3 + 8, 4000 / 3],
    ['a box and its twin wound inward in the same place (a double-sided mesh), absorbed',
      meshOf([box(...unit), inward(box(...unit))]), 1, 1],
    ['an inward box inside an outward one: a cavity', meshOf([box([0, 0, 0], [4, 4, 4]), inward(box([1, 1, 1], [2, 2, 2]))]), 2, 64 - 1],
    ['an outward box inside an inward one: the outer turned, the inner absorbed',
      meshOf([inward(box([0, 0, 0], [4, 4, 4])), box([1, 1, 1], [2, 2, 2])]), 1, 64],
    ['an inward box inside another inward one: the outer turned, the inner its cavity',
      meshOf([inward(box([0, 0, 0], [4, 4, 4])), inward(box([1, 1, 1], [2, 2, 2]))]), 2, 64 - 1],
    // An inward box within the octahedron's bounds that crosses its surface is a flipped part.
    ...([
      ['mostly outside it, out through a face', [0.3, 0.9, 0.3], [0.9, 1.5, 0.9]],
      ['mostly inside it, out at the top tip', [-0.2, 1.2, -0.2], [0.2, 1.95, 0.2]],
      ['along an edge', [0.35, 1.35, -0.1], [0.65, 1.65, 0.1]],
      ['through the middle, out at two tips', [-0.2, 0.05, -0.2], [0.2, 1.95, 0.2]],
    ] as [string, Vec3, Vec3][]).map(([where, min, max]) => [`an inward box crossing an octahedron, ${where}: turned and joined`,
      meshOf([TALL_OCTAHEDRON, inward(box(min, max))]), 1, unionWithTallOctahedron(min, max), 4 / 3] as const),
    ['an inward box within one outward box that crosses the surface of another overlapping it: turned and joined',
      meshOf([box([0, 0, 0], [4, 4, 4]), box([3, 0, 0], [6, 4, 4]), inward(box([2.5, 1, 1], [3.5, 2, 2]))]), 1, 64 + 48 - 16, 64 - 1],
    // The wall there has no thickness: the cavity opens onto the floor.
    ['an inward box inside an outward one, touching its wall from inside on a face: a cavity',
      meshOf([box([0, 0, 0], [4, 4, 4]), inward(box([1, 1, 0], [3, 3, 2]))]), 1, 64 - 8],
    ['an inward octahedron inside a box, touching its wall from inside at a tip: a cavity',
      meshOf([box([0, 0, 0], [4, 4, 4]), inward(octahedron(1, [2, 2, 1]))]), 2, 64 - 4 / 3],
    // The inner cavity lies within the outer one too, whose space holds it: only the outer's is surely empty.
    ['a cavity holding an island with a cavity of its own', meshOf([
      box([0, 0, 0], [10, 10, 10]), inward(box([1, 1, 1], [9, 9, 9])), box([2, 2, 2], [8, 8, 8]), inward(box([3, 3, 3], [7, 7, 7])),
    ]), 4, 1000 - 512 + 216 - 64, 1000 - 512],
    // Inward shells against each other.
    ['two inward boxes inside one box that overlap each other: one cavity, their shared space taken out once',
      meshOf([box([-1, 0, -1], [1, 2, 1]), ...OVERLAPPING_CAVITIES]), 2, 8 - (1 + 1 - 0.064)],
    ['an inward box in the empty space of a cavity: a part, turned', meshOf([box([-1, 0, -1], [1, 2, 1]), ...NESTED_CAVITIES]), 3,
      8 - 4.096 + 0.216, 8 - 4.096],
    ['an inward box in the empty space of two overlapping cavities, within neither: a part, turned',
      meshOf([box([0, 0, 0], [4, 4, 4]), ...HOLLOW_OF_TWO, inward(box([1, 1, 1], [3, 2, 2]))]), 3, 64 - 27 + 2, 64 - 27],
    ['the same box standing on the floor of that hollow: a part, joined to the wall of the hollow',
      meshOf([box([0, 0, 0], [4, 4, 4]), ...HOLLOW_OF_TWO, inward(box([1, 0.5, 1], [3, 2, 2]))]), 2, 64 - 27 + 3, 64 - 27],
    ['six inward slabs that overlap into a closed wall: one hollow, the space within it still of the box',
      meshOf([box([0, 0, 0], [10, 10, 10]), ...SLAB_WALL]), 3, 1000 - (64 - 8), 1000 - (64 - 8)],
    ['an inward box twice, on corners of its own, inside a box: one cavity',
      meshOf([box([0, 0, 0], [4, 4, 4]), inward(box([1, 1, 1], [2, 2, 2])), inward(box([1, 1, 1], [2, 2, 2]))]), 2, 64 - 1],
    // Shells that meet only at a corner are apart.
    ['a box and an inward box on one shared corner: each a part, the inward one turned',
      pinched(box(...unit), inward(box([1, 1, 1], [3, 3, 3]))), 2, 1 + 8, 8],
    ['an inward box on a corner of a larger box: each a part', pinched(box([-1, -1, -1], [1, 1, 1]), inward(box([1, 1, 1], [2, 2, 2]))),
      2, 8 + 1, 8],
    ['the same as a triangle list, welded by position', prepareUnionInput(pinched(box(...unit), inward(box([1, 1, 1], [3, 3, 3]))).toNonIndexed()),
      2, 1 + 8, 8],
    // A double-sided part is one outward part, its twin on shared corners or on its own.
    ['a double-sided box on shared corners', meshOf([doubleSided(box(...unit))]), 1, 1],
    ['a double-sided box on shared corners inside a cavity: an island', meshOf([
      box([0, 0, 0], [4, 4, 4]), inward(box([0.5, 0.5, 0.5], [3.5, 3.5, 3.5])), doubleSided(box([1, 1, 1], [2, 2, 2])),
    ]), 3, 64 - 27 + 1, 64 - 27],
    ...([['shared corners', [doubleSided(box(...CROSSING_BOX))]], ['corners of its own', [box(...CROSSING_BOX), inward(box(...CROSSING_BOX))]]] as const)
      .map(([corners, shells]) => [`a double-sided box on ${corners} crossing an octahedron: joined`,
        meshOf([TALL_OCTAHEDRON, ...shells]), 1, unionWithTallOctahedron(...CROSSING_BOX), 4 / 3] as const),
    ['a double-sided box whose triangles each have corners of their own', flatDoubleSided(box(...unit)), 1, 1],
  ] as [string, BufferGeometry, number, number, number?][])('makes a solid of %s', async (_case, geometry, shells, volume, least = volume) => {
    const library = await loadManifold();
    const { solid, leastVolume } = await solidOfGeometry(library, geometry, 'Scene geometry 1', noWait);
    try {
      // The least it must hold is told from what the library proved, whatever the plan did.
      expect(leastVolume).toBeCloseTo(least, 5);
      expect(solid.status()).toBe('NoError');
      expect(solid.volume()).toBeCloseTo(volume, 5);
      expect(meshVolume(solid)).toBeCloseTo(volume, 4);
      const parts = solid.decompose();
      expect(parts).toHaveLength(shells);
      for (const part of parts) part.delete();
    } finally {
      solid.delete();
    }
  });

  /** The plan as it is made, for a test that makes it wrong. */
  const truePlan = async () => (await vi.importActual<typeof import('./nest-rules')>('./nest-rules')).planShells;
  /** A plan of one part, the first shell, with every other shell as its cavity. */
  const allCavitiesOfTheFirst = (): ShellPlan => ({ parts: [{ shell: 0, cavities: [[1]] }], copies: [] });

  // Wrong plans: the volume check, told from the model of the shells, rejects each.
  it.each([
    ['a crossing shell kept as a cavity', meshOf([TALL_OCTAHEDRON, inward(box(...CROSSING_BOX))]),
      unionWithTallOctahedron(...CROSSING_BOX) - 0.144, 4 / 3, 'the merged volume 1.31467 is less than the 1.33333'],
    ['an inward box that meets a box at a corner kept as its cavity', pinched(box(...unit), inward(box([1, 1, 1], [3, 3, 3]))),
      1, 8, 'the merged volume 1.00000 is less than the 8.00000'],
  ])('tells the least volume without the plan: %s fails the volume check', async (_case, geometry, volume, least, reason) => {
    const library = await loadManifold();
    vi.mocked(planShells).mockImplementationOnce(allCavitiesOfTheFirst);
    const { solid, leastVolume } = await solidOfGeometry(library, geometry, 'g', noWait);
    try {
      expect([solid.volume(), leastVolume]).toEqual([expect.closeTo(volume, 5), expect.closeTo(least, 5)]);
      expect(judgeMergedVolume([{ volume: solid.volume(), least: leastVolume }], solid.volume())).toEqual({
        kept: false,
        reason: `Boolean result rejected: ${reason} that scene geometry 1 surely holds`,
      });
    } finally {
      solid.delete();
    }
  });

  // What once left a part out of the solid with no word: now refused, with the shell named.
  it.each([
    ['a double-sided box on shared corners, not kept once (the library makes nothing of it)', () => {
      vi.mocked(foldDoubleSided).mockImplementationOnce((_positions, triangles) => ({ triangles, twins: 0 }));
    }, /^g is not a solid: the boolean library makes nothing of shell 2 of 2 \(24 triangles\)$/],
    ['a plan that drops the double-sided box', async () => {
      const plan = await truePlan();
      vi.mocked(planShells).mockImplementationOnce((model) => {
        const made = plan(model);
        return { ...made, parts: made.parts.filter((part) => part.shell !== 1) };
      });
    }, /^g: the plan of its solid places shell 2 of 2 nowhere$/],
  ])('refuses %s', async (_case, arrange, message) => {
    const library = await loadManifold();
    await arrange();
    await expect(solidOfGeometry(library, meshOf([TALL_OCTAHEDRON, doubleSided(box(...CROSSING_BOX))]), 'g', noWait)).rejects.toThrow(message);
  });

  it.each([
    ['an open box (one triangle missing)', boxes([unit], 1), /^Scene geometry 2 is not a closed solid \(Not manifold\)$/],
    ['a single plane', new PlaneGeometry(1, 1), /^Scene geometry 2 is not a closed solid \(Not manifold\)$/],
    ['a box with a fin on one edge (three triangles on it)', withFin(boxes([unit])),
      /^Scene geometry 2 is not a closed solid \(Not manifold\)$/],
    ['a geometry without positions', new BufferGeometry(), /^Scene geometry 2 has no positions$/],
    ['a square sheet wound both ways beside a box (no thickness, so nothing to print)',
      meshOf([box(...unit), { corners: [[3, 0, 0], [4, 0, 0], [3, 1, 0], [4, 1, 0]], triangles: [0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3] }]),
      /^Scene geometry 2 is not a solid: the boolean library makes nothing of shell 2 of 2 \(4 triangles\)$/],
    ['a box with two diagonal top corners swapped (folded through itself)', meshOf([swapped(box(...unit), 4, 7)]),
      /^Scene geometry 2 is not a solid: shell 1 of 1 encloses almost no volume \(.+\), so its inside cannot be told from its outside$/],
    ['such a box inside an outward one', meshOf([box([-1, -1, -1], [2, 2, 2]), swapped(box(...unit), 4, 7)]),
      /^Scene geometry 2 is not a solid: shell \d of 2 encloses almost no volume/],
  ])('refuses %s, with the cause', async (_case, geometry, message) => {
    const library = await loadManifold();
    let refusal: unknown;
    try {
      (await solidOfGeometry(library, geometry, 'Scene geometry 2', noWait)).solid.delete();
    } catch (error) {
      refusal = error;
    }
    expect(refusal).toBeInstanceOf(NotASolidError);
    expect((refusal as Error).message).toMatch(message);
  });
});
