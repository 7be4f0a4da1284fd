// The active smart-pose model: the model whose poses the panel shows.

interface PoseModel {
  id: number;
  smartPoses: readonly unknown[];
}

/**
 * The first that applies: the model with the active id while it is loaded;
 * the model that owns the gizmo's bone; the first model with a smart pose;
 * the first model; none.
 */
export function pickActiveSmartPoseModel<M extends PoseModel>(
  records: readonly M[],
  activeId: number | null,
  ownerOfSelectedBone: M | null,
): M | null {
  if (activeId !== null) {
    const active = records.find((record) => record.id === activeId);
    if (active) return active;
  }
  if (ownerOfSelectedBone) return ownerOfSelectedBone;
  return records.find((record) => record.smartPoses.length > 0) ?? records[0] ?? null;
}
