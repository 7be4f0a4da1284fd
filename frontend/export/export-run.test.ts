import { afterEach, describe, expect, it, vi } from 'vitest';
import JSZip from 'jszip';
import { BoxGeometry, BufferAttribute, BufferGeometry, Group, Mesh, type Object3D } from 'three';
import type { ExportButtons } from './export-busy';
import {
  EXPORT_FAILED_MESSAGE,
  NO_MODEL_MESSAGE,
  NOTHING_EXPORTABLE_MESSAGE,
  NOTHING_SELECTED_MESSAGE,
  SINGLE_STL_MESSAGE,
} from './export-plan';
import { createStlExportRun, type ExportRunEnvironment } from './export-run';
import {
  MERGE_CANCELLED_MESSAGE,
  MERGE_CONFIRM_TEXT,
  MERGE_OVERLAY_TEXT,
  MERGE_STATUS_MESSAGE,
} from './merge-acceptance';
import type { ExportScene } from './export-scene';
import type { ExportGroupLike } from './export-types';

// ---------------------------------------------------------------------------
// A small scene of real meshes and a recording page environment.

interface TestGroup extends ExportGroupLike {
  selected: boolean;
  visible: boolean;
}

/** A unit box (12 indexed triangles) at `at`, under the model group. */
function box(name: string, at: [number, number, number] = [0, 0, 0]): Mesh {
  const mesh = new Mesh(new BoxGeometry(1, 1, 1));
  mesh.name = name;
  mesh.position.set(...at);
  return mesh;
}

/** A mesh whose geometry holds two vertices and so no whole triangle. */
function sliver(): Mesh {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 1, 1, 1]), 3));
  return new Mesh(geometry);
}

function group(exportLabel: string, meshes: Mesh[], selected = true): TestGroup {
  return { name: exportLabel, exportLabel, meshes, selected, visible: true };
}

function sceneOf(
  groups: TestGroup[],
  options: { models?: number; baseName?: string; sceneRig?: { update(): void } | null; modelGroup?: Object3D | null } = {},
): ExportScene<TestGroup> {
  const modelGroup = options.modelGroup !== undefined ? options.modelGroup : new Group();
  for (const g of groups) for (const mesh of g.meshes) if (!mesh.parent) modelGroup?.add(mesh);
  return {
    modelGroup,
    exportGroups: groups,
    modelRecords: { length: options.models ?? 1 },
    exportBaseName: options.baseName ?? 'Knight.glb',
    sceneRig: options.sceneRig ?? null,
  };
}

interface Downloaded {
  fileName: string;
  mimeType: string;
  bytes: Uint8Array;
}

function pageFor(scene: ExportScene | (() => ExportScene), label = 'Export Selected STL') {
  const button = (textContent: string) => ({ disabled: false, textContent });
  const buttons: ExportButtons & { [K in keyof ExportButtons]: { disabled: boolean; textContent: string | null } } = {
    exportButton: button(label),
    confirmSeparateExportButton: button('Export Separate Models (ZIP)'),
    confirmCombinedExportButton: button('Export Scene STL (fast)'),
  };
  const statuses: string[] = [];
  const overlay: boolean[] = [];
  const overlayTexts: (string | undefined)[] = [];
  const waits: number[] = [];
  const confirms: string[] = [];
  const mergeFailures: unknown[] = [];
  /** What the confirmation dialog answers, in turn. */
  const answers: boolean[] = [];
  const errors: unknown[] = [];
  const downloads: Downloaded[] = [];
  const pending: Promise<void>[] = [];
  const env: ExportRunEnvironment = {
    scene: typeof scene === 'function' ? scene : () => scene,
    buttons: () => buttons,
    setStatus: (text) => statuses.push(text),
    setLoadingOverlay: (show, text) => {
      overlay.push(show);
      overlayTexts.push(text);
    },
    downloadBytes: (bytes, fileName, mimeType) => {
      downloads.push({ fileName, mimeType, bytes });
    },
    downloadBlob: (blob, fileName) => {
      pending.push(
        blob.arrayBuffer().then((data) => {
          downloads.push({ fileName, mimeType: blob.type, bytes: new Uint8Array(data) });
        }),
      );
    },
    reportError: (error) => errors.push(error),
    wait: async (ms) => {
      waits.push(ms);
    },
    confirm: (text) => {
      confirms.push(text);
      const answer = answers.shift();
      if (answer === undefined) throw new Error('an unexpected confirmation: ' + text);
      return answer;
    },
    reportMergeFailure: (error) => mergeFailures.push(error),
  };
  const run = createStlExportRun(env);
  return {
    env,
    buttons,
    statuses,
    overlay,
    overlayTexts,
    waits,
    confirms,
    answers,
    mergeFailures,
    errors,
    downloads,
    run: async (...args: Parameters<typeof run>) => {
      await run(...args);
      await Promise.all(pending);
    },
    runRaw: run,
    /** What the three buttons show: [label, export disabled, separate disabled, combined disabled]. */
    controls: () => [
      buttons.exportButton.textContent,
      buttons.exportButton.disabled,
      buttons.confirmSeparateExportButton.disabled,
      buttons.confirmCombinedExportButton.disabled,
    ],
  };
}

const IDLE = ['Export Selected STL', false, false, false];
const BUSY = ['Exporting...', true, true, true];

/** Header text (up to the first zero byte), the triangle count, and its vertices. */
function readStl(bytes: Uint8Array) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const headerEnd = bytes.subarray(0, 80).indexOf(0);
  const header = String.fromCharCode(...bytes.subarray(0, headerEnd < 0 ? 80 : headerEnd));
  const triangles = view.getUint32(80, true);
  const vertices: number[][] = [];
  for (let t = 0; t < triangles; t++) {
    for (let v = 0; v < 3; v++) {
      const at = 84 + 50 * t + 12 + 12 * v;
      vertices.push([0, 4, 8].map((o) => view.getFloat32(at + o, true)));
    }
  }
  return { header, triangles, size: bytes.byteLength, vertices };
}

/** The centre of the bounding box of the file's vertices. */
function centreOf(vertices: number[][]): number[] {
  return [0, 1, 2].map((c) => {
    const values = vertices.map((v) => v[c]);
    return (Math.min(...values) + Math.max(...values)) / 2;
  });
}

afterEach(() => {
  vi.restoreAllMocks();
});

// ---------------------------------------------------------------------------

describe('runStlExport checks before the run', () => {
  it.each([
    ['no model group', sceneOf([group('Knight', [box('body')])], { modelGroup: null }), NO_MODEL_MESSAGE],
    ['nothing ticked', sceneOf([group('Knight', [box('body')], false)]), NOTHING_SELECTED_MESSAGE],
  ])('%s: one message, controls and overlay untouched, no download', async (_case, scene, message) => {
    const page = pageFor(scene);
    await page.run('separate');
    expect(page.statuses).toEqual([message]);
    expect(page.controls()).toEqual(IDLE);
    expect(page.overlay).toEqual([]);
    expect(page.downloads).toEqual([]);
  });
});

describe('runStlExport "separate"', () => {
  it('downloads the one object as its own STL, named and headed by the file-name rules', async () => {
    const page = pageFor(sceneOf([group('Knight', [box('body')]), group('Knight_Sword', [box('sword')], false)]));
    await page.run('separate');
    expect(page.statuses).toEqual([SINGLE_STL_MESSAGE]);
    expect(page.downloads.map(({ fileName, mimeType }) => [fileName, mimeType])).toEqual([
      ['Quillmoor3D_Knight_Knight.stl', 'model/stl'],
    ]);
    const stl = readStl(page.downloads[0].bytes);
    expect(stl).toMatchObject({ header: 'Quillmoor3D Quillmoor3D_Knight_Knight', triangles: 12, size: 84 + 50 * 12 });
    expect(page.controls()).toEqual(IDLE);
    expect(page.overlay).toEqual([false]);
  });

  it('is the default mode', async () => {
    const page = pageFor(sceneOf([group('Knight', [box('body')])]));
    await page.run();
    expect(page.statuses).toEqual([SINGLE_STL_MESSAGE]);
  });

  it('passes over a ticked group that yields no geometry: one STL, not a ZIP', async () => {
    const page = pageFor(sceneOf([group('Empty', []), group('Knight', [box('body')])]));
    await page.run('separate');
    expect(page.statuses).toEqual([SINGLE_STL_MESSAGE]);
    expect(page.downloads.map((d) => d.fileName)).toEqual(['Quillmoor3D_Knight_Knight.stl']);
  });

  it.each([
    ['a geometry without positions', () => [new Mesh(new BufferGeometry())]],
    ['no whole triangle', () => [sliver()]],
  ])('gives a ticked group with %s its file of no triangles, as the dialog promised', async (_case, meshes) => {
    const page = pageFor(sceneOf([group('Empty', meshes()), group('Knight', [box('body')])]));
    await page.run('separate');
    expect(page.statuses).toEqual(['Exported 2 selected objects as separate STL files inside one ZIP.']);
    const zip = await JSZip.loadAsync(page.downloads[0].bytes);
    expect(Object.keys(zip.files)).toEqual(['Quillmoor3D_Knight_Empty.stl', 'Quillmoor3D_Knight_Knight.stl']);
    const empty = readStl(await zip.file('Quillmoor3D_Knight_Empty.stl')!.async('uint8array'));
    expect(empty).toMatchObject({ header: 'Quillmoor3D Quillmoor3D_Knight_Empty', triangles: 0, size: 84 });
  });

  it('downloads the one file of no triangles when that is all a single ticked group yields', async () => {
    const page = pageFor(sceneOf([group('Sliver', [sliver()]), group('Empty', [])]));
    await page.run('separate');
    expect(page.statuses).toEqual([SINGLE_STL_MESSAGE]);
    expect(page.downloads.map((d) => [d.fileName, d.bytes.byteLength])).toEqual([['Quillmoor3D_Knight_Sliver.stl', 84]]);
  });

  it('packs two or more files into one ZIP, busy only while it is compressed', async () => {
    const body = box('body', [0, 0, 0]);
    const sword = box('sword', [2, 0, 0]);
    sword.visible = false; // hidden with its Show switch, but ticked
    const page = pageFor(
      sceneOf([group('Knight', [body]), group('Empty', []), group('Knight_Sword', [sword, box('hilt', [2, 1, 0])])]),
    );
    const running = page.run('separate');
    expect(page.controls()).toEqual(BUSY);
    await running;
    expect(page.controls()).toEqual(IDLE);
    expect(page.overlay).toEqual([false]);

    expect(page.statuses).toEqual(['Exported 2 selected objects as separate STL files inside one ZIP.']);
    expect(page.downloads.map(({ fileName, mimeType }) => [fileName, mimeType])).toEqual([
      ['Quillmoor3D_Knight_Selected_STLs.zip', 'application/zip'],
    ]);
    const zip = await JSZip.loadAsync(page.downloads[0].bytes);
    expect(Object.keys(zip.files)).toEqual(['Quillmoor3D_Knight_Knight.stl', 'Quillmoor3D_Knight_Knight_Sword.stl']);
    const knight = readStl(await zip.file('Quillmoor3D_Knight_Knight.stl')!.async('uint8array'));
    const swordStl = readStl(await zip.file('Quillmoor3D_Knight_Knight_Sword.stl')!.async('uint8array'));
    expect(knight).toMatchObject({ header: 'Quillmoor3D Quillmoor3D_Knight_Knight', triangles: 12 });
    expect(swordStl).toMatchObject({ header: 'Quillmoor3D Quillmoor3D_Knight_Knight_Sword', triangles: 24 });
    // Objects keep their world placement: Y-up (2, 0.5, 0) becomes Z-up millimetres.
    expect(centreOf(swordStl.vertices).map((v) => Math.round(v))).toEqual([2000, 0, 500]);
  });

  it('keeps two objects whose labels give the same name as two ZIP entries', async () => {
    const page = pageFor(sceneOf([group('Fox Hat', [box('a')]), group('Fox_Hat', [box('b')])], { baseName: 'Fox.glb' }));
    await page.run('separate');
    const zip = await JSZip.loadAsync(page.downloads[0].bytes);
    expect(Object.keys(zip.files)).toEqual(['Quillmoor3D_Fox_Fox_Hat.stl', 'Quillmoor3D_Fox_Fox_Hat_2.stl']);
    expect(page.statuses).toEqual(['Exported 2 selected objects as separate STL files inside one ZIP.']);
  });

  it('finds nothing when no ticked group yields geometry', async () => {
    const page = pageFor(sceneOf([group('Empty', []), group('Bare', [])]));
    await page.run('separate');
    expect(page.statuses).toEqual([NOTHING_EXPORTABLE_MESSAGE]);
    expect(page.downloads).toEqual([]);
    expect(page.controls()).toEqual(IDLE);
    expect(page.overlay).toEqual([false]);
  });
});

describe('runStlExport "combined"', () => {
  it.each([
    [1, 'Exported 1 selected object together as one arranged scene STL.'],
    [3, 'Exported 3 selected objects together as one arranged scene STL.'],
  ])('writes %i ticked object(s) into one scene STL, counting those that yield nothing', async (count, message) => {
    const groups = [group('Knight', [box('body')]), group('Empty', []), group('Knight_Sword', [box('sword', [2, 0, 0])])];
    const page = pageFor(sceneOf(count === 1 ? groups.slice(0, 1) : groups));
    await page.run('combined');
    expect(page.statuses).toEqual([message]);
    expect(page.downloads.map(({ fileName, mimeType }) => [fileName, mimeType])).toEqual([
      ['Quillmoor3D_Knight_Complete_Scene.stl', 'model/stl'],
    ]);
    expect(readStl(page.downloads[0].bytes)).toMatchObject({
      header: 'Quillmoor3D Quillmoor3D_Knight_Complete_Scene',
      triangles: count === 1 ? 12 : 24,
    });
    expect(page.controls()).toEqual(IDLE);
    expect(page.overlay).toEqual([false]);
  });

  it('puts the objects in list order, each in its arranged place', async () => {
    const page = pageFor(sceneOf([group('B', [box('b', [0, 3, 0])]), group('A', [box('a', [-1, 0, 0])])]));
    await page.run('combined');
    const { vertices } = readStl(page.downloads[0].bytes);
    expect(centreOf(vertices.slice(0, 36)).map(Math.round)).toEqual([0, 0, 3000]);
    expect(centreOf(vertices.slice(36)).map(Math.round)).toEqual([-1000, 0, 0]);
  });

  it.each(['combined', 'merged'] as const)('%s: finds nothing when the scene list stays empty', async (mode) => {
    const page = pageFor(sceneOf([group('Empty', []), group('Bare', [])]));
    await page.run(mode);
    expect(page.statuses).toEqual([NOTHING_EXPORTABLE_MESSAGE]);
    expect(page.downloads).toEqual([]);
    expect(page.controls()).toEqual(IDLE);
    expect(page.overlay).toEqual([false]);
  });

  it('writes a geometry without a whole triangle into the scene file as no triangles', async () => {
    const page = pageFor(sceneOf([group('Sliver', [sliver()]), group('Knight', [box('body')])]));
    await page.run('combined');
    expect(page.statuses).toEqual(['Exported 2 selected objects together as one arranged scene STL.']);
    expect(readStl(page.downloads[0].bytes).triangles).toBe(12);
  });

  it('names several models\' files after the scene', async () => {
    const page = pageFor(sceneOf([group('Knight', [box('a')]), group('Fox', [box('b')])], { models: 2 }));
    await page.run('combined');
    await page.run('separate');
    expect(page.downloads.map((d) => d.fileName)).toEqual([
      'Quillmoor3D_Quillmoor3D_Scene_Complete_Scene.stl',
      'Quillmoor3D_Quillmoor3D_Scene_Selected_STLs.zip',
    ]);
  });
});

describe('runStlExport "merged"', () => {
  /** Two unit boxes that overlap by half along x and y. */
  const overlapping = () => [group('Knight', [box('body')]), group('Knight_Shield', [box('shield', [0.5, 0.5, 0])])];
  /** A small box wholly inside a large one: the union keeps only the large box's triangles. */
  function nested(): TestGroup[] {
    const outer = box('outer');
    outer.scale.setScalar(4);
    return [group('Knight', [outer]), group('Knight_Gem', [box('gem')])];
  }

  it('unions the scene into one solid and downloads it alone', async () => {
    const page = pageFor(sceneOf(overlapping()));
    const running = page.run('merged');
    expect(page.controls()).toEqual(BUSY);
    await running;
    expect(page.statuses).toEqual([MERGE_STATUS_MESSAGE, 'Exported 2 selected objects as one boolean-merged scene STL.']);
    expect(page.overlay).toEqual([true, false, false]);
    expect(page.overlayTexts[0]).toBe(MERGE_OVERLAY_TEXT);
    // The 60 ms before the union, then one turn after its one step.
    expect(page.waits).toEqual([60, 0]);
    expect(page.confirms).toEqual([]);
    expect(page.downloads.map(({ fileName, mimeType }) => [fileName, mimeType])).toEqual([
      ['Quillmoor3D_Knight_Merged_Scene.stl', 'model/stl'],
    ]);
    const stl = readStl(page.downloads[0].bytes);
    expect(stl.header).toBe('Quillmoor3D Quillmoor3D_Knight_Merged_Scene');
    // One solid spanning both boxes, in STL axes and millimetres.
    const xs = stl.vertices.map((v) => v[0]);
    const zs = stl.vertices.map((v) => v[2]);
    expect([Math.min(...xs), Math.max(...xs), Math.min(...zs), Math.max(...zs)].map(Math.round)).toEqual([-500, 1000, -500, 1000]);
    expect(page.controls()).toEqual(IDLE);
  });

  it('writes one object\'s own solid, in the same words as for several', async () => {
    const page = pageFor(sceneOf([group('Knight', [box('body')])]));
    await page.run('merged');
    expect(page.statuses.at(-1)).toBe('Exported 1 selected objects as one boolean-merged scene STL.');
    expect(page.waits).toEqual([60]);
    expect(readStl(page.downloads[0].bytes).triangles).toBe(12);
  });

  it.each([
    [true, 'the complete scene file', ['Quillmoor3D_Knight_Complete_Scene.stl'], 'Exported 2 selected objects together as one arranged scene STL.'],
    [false, 'nothing', [], MERGE_CANCELLED_MESSAGE],
  ])('a rejected union asks first; confirmed %s, it downloads %s', async (answer, _what, files, message) => {
    const page = pageFor(sceneOf(nested()));
    page.answers.push(answer);
    await page.run('merged');
    expect(page.mergeFailures.map(String)).toEqual([
      'MergeRejectedError: Boolean result rejected: only 50.0% of source triangles remained',
    ]);
    expect(page.confirms).toEqual([MERGE_CONFIRM_TEXT]);
    expect(page.downloads.map((d) => d.fileName)).toEqual(files);
    expect(page.statuses).toEqual([MERGE_STATUS_MESSAGE, message]);
    if (answer) expect(readStl(page.downloads[0].bytes).triangles).toBe(24);
    expect(page.overlay).toEqual([true, false, false]);
    expect(page.errors).toEqual([]);
    expect(page.controls()).toEqual(IDLE);
  });

  it('treats an input the library refuses like a rejection, with the overlay hidden before the question', async () => {
    const open = box('open lid');
    open.geometry.setIndex(Array.from(open.geometry.index!.array).slice(6));
    const page = pageFor(sceneOf([group('Knight', [box('body')]), group('Knight_Lid', [open])]));
    let overlayAtQuestion: boolean | undefined;
    page.env.confirm = () => {
      overlayAtQuestion = page.overlay.at(-1);
      return false;
    };
    await page.run('merged');
    expect(page.mergeFailures.map(String)).toEqual(['NotASolidError: Scene geometry 2 of 2 is not a closed solid (Not manifold)']);
    expect(overlayAtQuestion).toBe(false);
    expect(page.statuses).toEqual([MERGE_STATUS_MESSAGE, MERGE_CANCELLED_MESSAGE]);
    expect(page.downloads).toEqual([]);
  });

  it('releases every geometry it made, the scene list and the union\'s', async () => {
    const dispose = vi.spyOn(BufferGeometry.prototype, 'dispose');
    const created: BufferGeometry[] = [];
    const original = BufferGeometry.prototype.setAttribute;
    vi.spyOn(BufferGeometry.prototype, 'setAttribute').mockImplementation(function (this: BufferGeometry, ...args) {
      if (args[0] === 'position' && !created.includes(this)) created.push(this);
      return original.apply(this, args);
    });
    const scene = sceneOf(overlapping());
    const sources = scene.exportGroups.flatMap((g) => g.meshes.map((m) => m.geometry));
    await pageFor(scene).run('merged');
    const released = new Set(dispose.mock.contexts);
    expect(created.filter((g) => !sources.includes(g) && !released.has(g))).toEqual([]);
  });
});

describe('runStlExport poses and releases', () => {
  it.each(['separate', 'combined'] as const)(
    '%s: bakes the current pose (world matrices, then the scene rig) and releases only its own geometries',
    async (mode) => {
      const mesh = box('body');
      const scene = sceneOf([group('Knight', [mesh])]);
      scene.modelGroup!.updateMatrixWorld(true);
      const sourcePositions = (mesh.geometry.getAttribute('position').array as Float32Array).slice();
      // Moved after the last matrix update; the rig's update stands for CPU skinning
      // of a native rig, which rewrites the base mesh's positions.
      mesh.position.set(0, 1, 0);
      const order: string[] = [];
      const rig = {
        update: () => {
          order.push('rig ' + mesh.matrixWorld.elements[13]);
          mesh.geometry.translate(0, 0, 1);
        },
      };
      const dispose = vi.spyOn(BufferGeometry.prototype, 'dispose');
      const page = pageFor({ ...scene, sceneRig: rig });
      await page.run(mode);

      expect(order).toEqual(['rig 1']);
      const centre = centreOf(readStl(page.downloads[0].bytes).vertices).map(Math.round);
      expect(centre).toEqual([0, -1000, 1000]);
      // One baked geometry, released once; the scene's own geometry is left alone.
      expect(dispose).toHaveBeenCalledTimes(1);
      expect(dispose.mock.contexts[0]).not.toBe(mesh.geometry);
      mesh.geometry.translate(0, 0, -1);
      expect(mesh.geometry.getAttribute('position').array).toEqual(sourcePositions);
    },
  );
});

describe('runStlExport waits for the download to end', () => {
  it.each([
    ['separate', () => sceneOf([group('Knight', [box('a')])]), 'downloadBytes', SINGLE_STL_MESSAGE],
    ['combined', () => sceneOf([group('Knight', [box('a')])]), 'downloadBytes',
      'Exported 1 selected object together as one arranged scene STL.'],
    ['separate', () => sceneOf([group('A', [box('a')]), group('B', [box('b')])]), 'downloadBlob',
      'Exported 2 selected objects as separate STL files inside one ZIP.'],
  ] as const)('%s through %s: busy and silent until the end, then the message of its outcome', async (mode, makeScene, method, message) => {
    for (const outcome of ['finished', 'failed'] as const) {
      const page = pageFor(makeScene(), 'Export now');
      let end: { resolve: () => void; reject: (error: Error) => void } | undefined;
      page.env[method] = () => new Promise<void>((resolve, reject) => (end = { resolve, reject }));
      const running = page.runRaw(mode);
      await vi.waitFor(() => expect(end).toBeDefined());
      await new Promise((r) => setTimeout(r, 10));
      expect(page.controls()).toEqual(BUSY);
      expect(page.statuses).toEqual([]);

      const cause = new Error('The download of x.stl failed: No space left on device');
      if (outcome === 'finished') end!.resolve();
      else end!.reject(cause);
      await running;
      expect(page.statuses, outcome).toEqual([outcome === 'finished' ? message : EXPORT_FAILED_MESSAGE]);
      expect(page.errors, outcome).toEqual(outcome === 'finished' ? [] : [cause]);
      expect(page.controls(), outcome).toEqual(['Export now', false, false, false]);
      expect(page.overlay, outcome).toEqual([false]);
    }
  });
});

describe('runStlExport failures', () => {
  /** A mesh whose geometry is gone: baking it throws. */
  function broken(): Mesh {
    const mesh = box('broken');
    (mesh as unknown as { geometry: null }).geometry = null;
    return mesh;
  }

  it.each([
    ['baking "separate"', 'separate', () => sceneOf([group('Knight', [box('a')]), group('Broken', [broken()])]), {}],
    ['baking "combined"', 'combined', () => sceneOf([group('Knight', [box('a')]), group('Broken', [broken()])]), {}],
    ['the STL download', 'separate', () => sceneOf([group('Knight', [box('a')])]), { failBytes: true }],
    ['the scene STL download', 'combined', () => sceneOf([group('Knight', [box('a')])]), { failBytes: true }],
    ['the ZIP download', 'separate', () => sceneOf([group('A', [box('a')]), group('B', [box('b')])]), { failBlob: true }],
    ['an unknown mode', 'sliced', () => sceneOf([group('Knight', [box('a')])]), {}],
  ] as const)('%s: reports the error, downloads nothing, restores the controls', async (_case, mode, makeScene, fail) => {
    const dispose = vi.spyOn(BufferGeometry.prototype, 'dispose');
    const page = pageFor(makeScene(), 'Export now');
    const cause = new Error('download refused');
    if ('failBytes' in fail) page.env.downloadBytes = () => { throw cause; };
    if ('failBlob' in fail) page.env.downloadBlob = () => { throw cause; };

    await expect(page.runRaw(mode as never)).resolves.toBeUndefined();

    expect(page.statuses).toEqual([EXPORT_FAILED_MESSAGE]);
    expect(page.errors).toHaveLength(1);
    expect(page.errors[0]).toBeInstanceOf(Error);
    if ('failBytes' in fail || 'failBlob' in fail) expect(page.errors[0]).toBe(cause);
    expect(page.downloads).toEqual([]);
    expect(page.controls()).toEqual(['Export now', false, false, false]);
    expect(page.overlay).toEqual([false]);
    // Whatever was baked before the failure is released (a failing download comes after it).
    if (mode !== 'sliced') expect(dispose.mock.calls.length).toBeGreaterThan(0);
  });

  it('reports a scene that cannot be read, without entering the busy state', async () => {
    const page = pageFor(() => {
      throw new Error('no scene');
    });
    await expect(page.runRaw('separate')).resolves.toBeUndefined();
    expect(page.statuses).toEqual([EXPORT_FAILED_MESSAGE]);
    expect(page.errors.map(String)).toEqual(['Error: no scene']);
    expect(page.controls()).toEqual(IDLE);
  });

  it('restores the first label when runs started from code overlap', async () => {
    const page = pageFor(sceneOf([group('A', [box('a')]), group('B', [box('b')])]));
    const first = page.run('separate');
    const second = page.run('separate');
    expect(page.controls()).toEqual(BUSY);
    await Promise.all([first, second]);
    expect(page.controls()).toEqual(IDLE);
    expect(page.downloads).toHaveLength(2);
  });
});
