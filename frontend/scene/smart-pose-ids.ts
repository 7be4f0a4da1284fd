// The page-wide smart-pose counter: every pose read from a model's metadata
// gets the next id. Starts at 1 and is never reset, not even by Clear All, so
// no two poses of one page share an id.
let nextSmartPoseId = 1;

/** Hands out the next id. */
export function takeSmartPoseId(): number {
  const id = nextSmartPoseId;
  nextSmartPoseId += 1;
  return id;
}
