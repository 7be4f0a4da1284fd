// The pose of the figure fixture (tests/fixtures/figure.qm3d) as an exported
// STL shows it. Its base mesh is six boxes, written in file order, twelve
// triangles each, the bottom face's two triangles first; the bottom corners of
// every box follow one bone alone, so the turn of that face is the turn of
// that bone, and comparing two exports tells which parts moved and how far.
import type { StlFacts } from './stl-files';

type Stl = StlFacts & { positions: Float32Array };

const FIGURE_PARTS = ['body', 'head', 'left arm', 'right arm', 'left thigh', 'right thigh'] as const;
export type FigurePart = (typeof FIGURE_PARTS)[number];

const TRIANGLES_PER_PART = 12;
/** The bottom face: the part's first two triangles, six corners. */
const BOTTOM_CORNERS = 6;

function corner(stl: Stl, index: number): [number, number, number] {
  const p = stl.positions;
  return [p[index * 3]!, p[index * 3 + 1]!, p[index * 3 + 2]!];
}

function requireFigure(stl: Stl): void {
  if (stl.triangles !== FIGURE_PARTS.length * TRIANGLES_PER_PART) {
    throw new Error(`an STL of the figure has ${FIGURE_PARTS.length * TRIANGLES_PER_PART} triangles, this one ${stl.triangles}`);
  }
}

function bottomCorners(stl: Stl, part: number): [number, number, number][] {
  requireFigure(stl);
  const first = part * TRIANGLES_PER_PART * 3;
  return Array.from({ length: BOTTOM_CORNERS }, (_, k) => corner(stl, first + k));
}

const minus = (a: number[], b: number[]) => a.map((v, i) => v - b[i]!);
const length = (a: number[]) => Math.hypot(...a);

/** The angle between two vectors, in degrees. */
function angleBetween(a: number[], b: number[]): number {
  const cos = a.reduce((sum, v, i) => sum + v * b[i]!, 0) / (length(a) * length(b));
  return (Math.acos(Math.min(1, Math.max(-1, cos))) * 180) / Math.PI;
}

/**
 * How far each part's bottom face turned from `rest` to `posed`, in degrees:
 * the largest turn of any edge or diagonal of the face, which for a turn about
 * any axis is the turn itself (an edge across the axis turns by the full angle).
 */
export function partTurns(rest: Stl, posed: Stl): Record<FigurePart, number> {
  return Object.fromEntries(
    FIGURE_PARTS.map((name, part) => {
      const before = bottomCorners(rest, part);
      const after = bottomCorners(posed, part);
      let turn = 0;
      for (let i = 0; i < before.length; i++) {
        for (let j = i + 1; j < before.length; j++) {
          const edge = minus(before[j]!, before[i]!);
          if (length(edge) < 1e-6) continue; // the two triangles share two corners
          turn = Math.max(turn, angleBetween(edge, minus(after[j]!, after[i]!)));
        }
      }
      return [name, turn];
    }),
  ) as Record<FigurePart, number>;
}

/** Whole-degree turns of every part: those listed, and 0 for the others. */
export function turnsOf(turned: Partial<Record<FigurePart, number>>): Record<FigurePart, number> {
  return Object.fromEntries(FIGURE_PARTS.map((part) => [part, turned[part] ?? 0])) as Record<FigurePart, number>;
}

/** Each part's turn rounded to whole degrees, for comparing with a table of expected turns. */
export function roundedTurns(rest: Stl, posed: Stl): Record<FigurePart, number> {
  const turns = partTurns(rest, posed);
  return Object.fromEntries(FIGURE_PARTS.map((name) => [name, Math.round(turns[name])])) as Record<FigurePart, number>;
}

/** The parts of which any corner moved from `rest` to `posed` (by more than `tolerance`). */
export function movedParts(rest: Stl, posed: Stl, tolerance = 1e-3): FigurePart[] {
  requireFigure(rest);
  requireFigure(posed);
  return FIGURE_PARTS.filter((_, part) => {
    for (let k = part * TRIANGLES_PER_PART * 3; k < (part + 1) * TRIANGLES_PER_PART * 3; k++) {
      if (length(minus(corner(posed, k), corner(rest, k))) > tolerance) return true;
    }
    return false;
  });
}

/**
 * How every corner moved from `rest` to `posed` when the whole figure moved
 * as one, as [dx, dy, dz] in STL units; throws when the corners did not all
 * move alike (within `tolerance`).
 */
export function commonShift(rest: Stl, posed: Stl, tolerance = 0.01): [number, number, number] {
  if (rest.positions.length !== posed.positions.length) throw new Error('the two STLs have different triangle counts');
  const shift = minus(corner(posed, 0), corner(rest, 0)) as [number, number, number];
  for (let k = 1; k < rest.positions.length / 3; k++) {
    const moved = minus(corner(posed, k), corner(rest, k));
    if (length(minus(moved, shift)) > tolerance) {
      throw new Error(`corner ${k} moved by ${moved.join(', ')}, corner 0 by ${shift.join(', ')}: not one shift of the whole figure`);
    }
  }
  return shift;
}
