// Names of loaded models: display names made from file names, unique in the
// scene; the loaded-models text; the file name the export names its files
// after. Pure functions of their arguments.
import { toTitleCase } from './name-rules';

const MODEL_EXTENSION = /\.(glb|gltf|fbx|qm3d)$/i;

/** Spaces runs of "_", "-", "." and of white space, and trims the ends. */
export function collapseSeparators(text: string): string {
  return text.replace(/[_\-.]+/g, ' ').replace(/\s+/g, ' ').trim();
}

/** The display name of a file: "robot_walk.glb" gives "Robot Walk", "MyRobot2Go.fbx" "My Robot2 Go". */
export function prettifyFileName(fileName: string | null | undefined): string {
  let text = fileName ? String(fileName) : 'Model';
  text = text.replace(MODEL_EXTENSION, '');
  text = text.replace(/([a-z0-9])([A-Z])/g, '$1 $2');
  text = collapseSeparators(text);
  return toTitleCase(text || 'Model');
}

/**
 * `prettifyFileName` of the file name, followed by " 2", " 3", ... when a name
 * in `takenNames` already equals it without regard to letter case.
 */
export function makeUniqueDisplayName(fileName: string | null | undefined, takenNames: Iterable<string>): string {
  const taken = new Set<string>();
  for (const name of takenNames) taken.add(name.toLowerCase());
  const base = prettifyFileName(fileName);
  if (!taken.has(base.toLowerCase())) return base;
  for (let n = 2; ; n++) {
    const candidate = `${base} ${n}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

export const SCENE_EXPORT_BASE = 'scene.glb';
const MULTI_MODEL_EXPORT_BASE = 'Quillmoor3D_Scene.glb';

/** The export's base file name for the loaded models' file names, in load order. */
export function exportBaseNameFor(fileNames: readonly string[]): string {
  if (fileNames.length === 0) return SCENE_EXPORT_BASE;
  if (fileNames.length === 1) return fileNames[0]!;
  return MULTI_MODEL_EXPORT_BASE;
}

/** The text of #loadedFileName for the loaded models' display names, in load order. */
export function loadedModelsText(displayNames: readonly string[]): string {
  if (displayNames.length === 0) return 'Loaded:\nNo model loaded.';
  const lines = displayNames.map((name, index) => `${index + 1}. ${name}`);
  return `Loaded models (${displayNames.length}):\n${lines.join('\n')}`;
}

/** "1 model" / "3 models". */
function countModels(count: number): string {
  return `${count} model${count === 1 ? '' : 's'}`;
}

/** The status after an add. */
export function addedStatus(displayName: string, modelCount: number): string {
  return `Added: ${displayName}. Scene now contains ${countModels(modelCount)}.`;
}

/** The status after a remove that leaves models behind. */
export function removedStatus(displayName: string, remaining: number): string {
  const tail = remaining === 1 ? ' remains' : 's remain';
  return `Removed: ${displayName}. ${remaining} model${tail} in the scene.`;
}

/** The confirmation text of a remove. */
export function removeModelQuestion(displayName: string): string {
  return `Remove ${displayName} from this scene?\n\nThis does not delete the source model file from your computer.`;
}
