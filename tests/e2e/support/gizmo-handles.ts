// Finding a gizmo's handle on the screen as a user does, by its colour: the
// gizmos draw their X, Y and Z handles in red, green and blue over everything
// else, and no model of the fixtures has such colours.

export type HandleColour = 'red' | 'green' | 'blue';

const CHANNEL: Record<HandleColour, number> = { red: 0, green: 1, blue: 2 };

/**
 * Whether the r, g, b bytes at `i` are `colour`: that channel bright and far
 * above the two others (a handle drawn partly see-through over the model still
 * counts; the fixtures' warm textures and grey-blue bodies do not).
 */
function isColour(grab: Buffer, i: number, colour: HandleColour): boolean {
  const own = grab[i + CHANNEL[colour]]!;
  let others = 0;
  for (let c = 0; c < 3; c++) if (c !== CHANNEL[colour]) others = Math.max(others, grab[i + c]!);
  return own >= 120 && own - others >= 90;
}

/** The pixels of `colour` in an r, g, b grab `width` pixels wide, as [x, y]. */
function pixelsOf(grab: Buffer, width: number, colour: HandleColour): [number, number][] {
  const points: [number, number][] = [];
  for (let i = 0; i < grab.length; i += 3) {
    if (isColour(grab, i, colour)) points.push([(i / 3) % width, Math.floor(i / 3 / width)]);
  }
  return points;
}

/**
 * A point of the handle of `colour` to press: of its pixels that lie on a
 * line of that colour (two neighbours of the same colour at least), the one
 * farthest from the other handles' colours, so that no other handle is under
 * the pointer. In the grab's coordinates; throws when the grab shows no such
 * handle.
 */
export function handlePoint(grab: Buffer, width: number, colour: HandleColour): [number, number] {
  const own = pixelsOf(grab, width, colour);
  const taken = new Set(own.map(([x, y]) => y * width + x));
  const onLine = own.filter(([x, y]) => {
    let neighbours = 0;
    for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if ((dx || dy) && taken.has((y + dy) * width + x + dx)) neighbours++;
    return neighbours >= 2;
  });
  if (onLine.length === 0) throw new Error(`no ${colour} gizmo handle on the screen (${own.length} ${colour} pixels)`);
  const others = (Object.keys(CHANNEL) as HandleColour[]).filter((c) => c !== colour).flatMap((c) => pixelsOf(grab, width, c));
  let best = onLine[0]!;
  let bestDistance = -1;
  for (const point of onLine) {
    let nearest = Infinity;
    for (const other of others) nearest = Math.min(nearest, (other[0] - point[0]) ** 2 + (other[1] - point[1]) ** 2);
    if (nearest > bestDistance) [best, bestDistance] = [point, nearest];
  }
  return best;
}
