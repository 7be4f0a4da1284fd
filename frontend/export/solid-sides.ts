// Whether every shell of a closed mesh faces outward from the solid that the
// whole mesh bounds: just behind each shell's largest triangle (against its
// normal) lies the solid, where the mesh winds at least once. Behind a shell
// that faces inward where it should face out, it winds no times (or the wrong
// way round); behind a cavity's wall, once, inside the part around it; within
// a shell that passes through itself, twice. Plain arrays, no geometry library.
import { shellsOfTriangles } from './mesh-shells';
import { pointsBehind, windingNumbers } from './point-winding';

/** A shell of the mesh (joined across edges) that faces the wrong way: its number and the number of shells. */
export interface WrongSide {
  readonly shell: number;
  readonly shells: number;
}

/** The first shell, in the order of their first triangles, that does not face outward from the solid; undefined when none. */
export function shellFacingInward(positions: Float32Array, triangles: Uint32Array): WrongSide | undefined {
  const { shellOf, shells } = shellsOfTriangles(triangles, positions.length / 3);
  if (shells === 0) return undefined;
  const largest = new Int32Array(shells).fill(-1);
  // Twice each shell's largest area, squared.
  const areas = new Float64Array(shells);
  for (let t = 0; t < triangles.length / 3; t++) {
    const a = 3 * triangles[3 * t]!, b = 3 * triangles[3 * t + 1]!, c = 3 * triangles[3 * t + 2]!;
    const ux = positions[b]! - positions[a]!, uy = positions[b + 1]! - positions[a + 1]!, uz = positions[b + 2]! - positions[a + 2]!;
    const vx = positions[c]! - positions[a]!, vy = positions[c + 1]! - positions[a + 1]!, vz = positions[c + 2]! - positions[a + 2]!;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const area = nx * nx + ny * ny + nz * nz;
    if (area > areas[shellOf[t]!]!) {
      areas[shellOf[t]!] = area;
      largest[shellOf[t]!] = t;
    }
  }
  // A shell of triangles without area has nothing to be behind.
  const measured = Array.from(largest.filter((t) => t >= 0));
  const points = pointsBehind(positions, triangles, measured);
  const winding = windingNumbers(positions, triangles, points);
  const wrong = winding.findIndex((times) => times < 1);
  return wrong < 0 ? undefined : { shell: shellOf[measured[wrong]!]!, shells };
}
