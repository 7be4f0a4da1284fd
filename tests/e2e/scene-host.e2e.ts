// Grounding and centring in the real program, measured where a user meets
// them: in the STL that the export writes (Z up, millimetres). Every model of
// the real models folder, loaded alone, stands on the floor after Add Model
// and after Ground Model, and again after a pose that sinks it and Ground Model.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readdirSync } from 'node:fs';
import { basename, extname, join } from 'node:path';
import { realModelsDir } from './support/paths';
import { addModelFile, exportSceneStl, moveSlider, tickEveryExportBox } from './support/program-scene';
import { readStl } from './support/stl-files';
import { ProgramSession } from './support/webdriver';

const modelFiles = ['gltf', 'fbx'].flatMap((folder) =>
  readdirSync(join(realModelsDir, folder))
    .filter((name) => /\.(glb|gltf|fbx)$/i.test(name))
    .map((name) => join(folder, name)),
);

/** A bone slider setting that sinks each model below the floor (by the card's title, the n-th card of that title); null: no bones. */
const sinkingPoses: Record<string, { card: string; occurrence?: number; control: string; value: number } | null> = {
  Box: null,
  RiggedSimple: { card: 'Unnamed', control: 'tz', value: -1 },
  Fox: { card: 'B Root 00', control: 'rx', value: -90 },
  maya_game_sausage_7500_ascii: { card: 'Joint1', control: 'ty', value: -1 },
  maya_poses_7700_ascii: { card: 'Joint1', occurrence: 1, control: 'ty', value: -1 },
  huesitos: { card: 'Unnamed Bone', control: 'rz', value: -90 },
};

describe('grounding every real model in the real program', () => {
  let session: ProgramSession;
  let downloads: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'scene' });
    downloads = join(session.home, 'Downloads');
    // Move sliders of ordinary bones take effect with the move tool on, as for a user.
    await session.click('#enableMoveAllBones');
  });
  afterAll(async () => session?.quit());

  /** The box of the whole scene as the export writes it. */
  async function exportedBox() {
    await tickEveryExportBox(session);
    const stl = readStl(await exportSceneStl(session, downloads));
    expect(stl.allFinite).toBe(true);
    return stl.box;
  }

  /** The lowest point, as a fraction of the height; 0 is on the floor. */
  const sunk = (box: Awaited<ReturnType<typeof exportedBox>>) => box.min.z / (box.max.z - box.min.z);

  async function setSlider(pose: NonNullable<(typeof sinkingPoses)[string]>): Promise<void> {
    const slider = await moveSlider(
      session,
      `[...document.querySelectorAll('#boneControls details.bone-card')]
        .filter((card) => card.querySelector('summary').textContent === args[0])[args[1]]
        ?.querySelector('input[data-control="' + args[2] + '"]')`,
      pose.value,
      pose.card,
      pose.occurrence ?? 0,
      pose.control,
    );
    expect(slider, `the ${pose.control} slider of the card ${pose.card}`).not.toBeNull();
  }

  it.each(modelFiles)('%s', async (file) => {
    const stem = basename(file, extname(file));
    expect(Object.keys(sinkingPoses), `a sinking pose for ${stem}`).toContain(stem);
    await session.click('#clearModelsButton');
    await addModelFile(session, join(realModelsDir, file));

    const added = await exportedBox();
    expect(Math.abs(sunk(added))).toBeLessThanOrEqual(1e-4);
    // Centred over the origin: world x and z are the STL's x and -y.
    const size = Math.max(added.max.x - added.min.x, added.max.y - added.min.y, added.max.z - added.min.z);
    expect(Math.abs(added.max.x + added.min.x) / 2).toBeLessThanOrEqual(1e-4 * size);
    expect(Math.abs(added.max.y + added.min.y) / 2).toBeLessThanOrEqual(1e-4 * size);

    await session.click('#groundButton');
    expect(Math.abs(sunk(await exportedBox()))).toBeLessThanOrEqual(1e-4);

    const pose = sinkingPoses[stem];
    if (!pose) return;
    await setSlider(pose);
    expect(sunk(await exportedBox())).toBeLessThan(-0.02);
    await session.click('#groundButton');
    expect(Math.abs(sunk(await exportedBox()))).toBeLessThanOrEqual(1e-4);
  });
});
