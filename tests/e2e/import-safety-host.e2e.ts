// Crafted model files in the real program: an import ends in its model or its
// failure text, never half added and never hanging; and no model or library
// file makes the page send a request outside the program (a loopback server
// counts what arrives).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fixturesDir } from './support/paths';
import { waitFor } from './support/processes';
import { ProgramSession } from './support/webdriver';

const GLTF_FAILED = 'ERROR: Could not parse that GLB/GLTF.';
const QM3D_FAILED = 'ERROR: Could not parse that QM3D native rig file.';

/** A loopback server that answers everything, allows cross-origin reads and counts the requests. */
async function startCountingServer(): Promise<{ url: string; requests: string[]; close: () => Promise<void> }> {
  const requests: string[] = [];
  const server: Server = createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.writeHead(200, { 'access-control-allow-origin': '*', 'content-type': 'application/octet-stream' });
    response.end(Buffer.alloc(36));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}

/** One triangle as glTF JSON; `buffer` and `image` are the addresses it names. */
function triangleGltf(buffer: string, image?: string): string {
  return JSON.stringify({
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, name: 'Tri' }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, ...(image ? { material: 0 } : {}) }] }],
    ...(image
      ? { materials: [{ pbrMetallicRoughness: { baseColorTexture: { index: 0 } } }], textures: [{ source: 0 }], images: [{ uri: image }] }
      : {}),
    buffers: [{ uri: buffer, byteLength: 36 }],
    bufferViews: [{ buffer: 0, byteLength: 36 }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0] }],
  });
}

const triangleBuffer = `data:application/octet-stream;base64,${Buffer.from(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]).buffer).toString('base64')}`;

/** A QM3D document whose bones form one parent chain of `length` bones. */
function chainQM3D(length: number): string {
  const bones = Array.from({ length }, (_, k) => `{"parent":${k - 1},"rest_matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,${(k * 0.001).toFixed(3)},1]}`);
  return `{"format":"Quillmoor3DNativeRig","version":3,"vertices":[0,0,0,1,0,0,0,1,0],"indices":[0,1,2],"bones":[${bones.join(',')}]}`;
}

const figure = (): Record<string, unknown> => JSON.parse(readFileSync(join(fixturesDir, 'figure.qm3d'), 'utf8'));

describe('crafted model files in the desktop program', () => {
  let session: ProgramSession;
  let server: Awaited<ReturnType<typeof startCountingServer>>;
  let models: string;

  beforeAll(async () => {
    server = await startCountingServer();
    session = await ProgramSession.start({ label: 'import-safety' });
    models = join(session.home, 'models');
    mkdirSync(models, { recursive: true });
  });
  afterAll(async () => {
    await session?.quit();
    await server?.close();
  });

  const write = (name: string, content: string): string => {
    const path = join(models, name);
    writeFileSync(path, content);
    return path;
  };

  /** What the user sees of the scene. */
  const scene = () =>
    session.execute<{ status: string; loaded: string; overlay: boolean; cards: number; rows: number }>(`return {
      status: document.getElementById('status').textContent,
      loaded: document.getElementById('loadedFileName').textContent,
      overlay: document.getElementById('loadingOverlay').classList.contains('show'),
      cards: document.querySelectorAll('#boneControls .bone-card').length,
      rows: document.querySelectorAll('#exportObjectList .export-object-row').length };`);

  /** Picks a file with Add Model and waits until the import has ended; milliseconds taken and the scene. */
  async function choose(path: string) {
    await session.execute(`document.getElementById('status').textContent = ''; document.getElementById('fileInput').value = '';`);
    const started = Date.now();
    await session.sendKeys('#fileInput', path);
    const state = await waitFor(`the import of ${path}`, async () => {
      const now = await scene();
      return now.status !== '' && !now.status.startsWith('Loading: ') ? now : undefined;
    });
    return { ms: Date.now() - started, ...state };
  }

  /** Adds QM3D text as the library does; the rejection's text, or null when it resolved. */
  const addAsLibrary = (text: string, fileName: string) =>
    session.evaluate<string | null>(`
      try { await quillmoorAddQM3DText(args[0], args[1]); return null; } catch (error) { return String(error); }`, text, fileName);

  it('ends every import of a .gltf whose buffer address the web view refuses, the third as the first', async () => {
    const path = write('Refused.gltf', triangleGltf('http://user:pw@127.0.0.1:9/x.bin'));
    for (let attempt = 1; attempt <= 3; attempt++) {
      expect(await choose(path), `attempt ${attempt}`).toMatchObject({ status: GLTF_FAILED, overlay: false, loaded: 'Loaded:\nNo model loaded.' });
    }
    expect((await choose(write('Triangle.gltf', triangleGltf(triangleBuffer)))).status).toBe('Added: Triangle. Scene now contains 1 model.');
  });

  it('sends no request for a glTF buffer or image, a QM3D texture or a page fetch outside the program', async () => {
    server.requests.length = 0;
    const before = await scene();
    const remote = await choose(write('Remote Buffer.gltf', triangleGltf(`${server.url}/buffer.bin`)));
    expect(remote).toMatchObject({ status: GLTF_FAILED, overlay: false, loaded: before.loaded, rows: before.rows });

    // A picture the model names elsewhere is left out; the model comes without it.
    expect((await choose(write('Remote Image.gltf', triangleGltf(triangleBuffer, `${server.url}/image.png`)))).status).toBe(
      'Added: Remote Image. Scene now contains 2 models.',
    );
    const textured = figure();
    (textured['textures'] as { data_uri: string }[])[0]!.data_uri = `${server.url}/texture.png`;
    expect((await choose(write('Web Texture.qm3d', JSON.stringify(textured)))).status).toBe('Added: Web Texture. Scene now contains 3 models.');

    // The page's own policy refuses the address to a script as well.
    const refused = await session.evaluate<string[]>(`
      const fetched = await fetch(args[0] + '/page-fetch').then(() => 'fetched', () => 'refused');
      const image = await new Promise((resolve) => { const img = new Image(); img.onload = () => resolve('loaded'); img.onerror = () => resolve('refused'); img.src = args[0] + '/page-image.png'; });
      return [fetched, image];`, server.url);
    expect(refused).toEqual(['refused', 'refused']);
    await new Promise((r) => setTimeout(r, 1000)); // time for a request that must not come to arrive
    expect(server.requests).toEqual([]);
  });

  it('draws the library thumbnail of a QM3D with a web texture address without fetching it', async () => {
    server.requests.length = 0;
    const folder = join(session.home, 'library');
    mkdirSync(folder);
    const textured = figure();
    (textured['textures'] as { data_uri: string }[])[0]!.data_uri = `${server.url}/thumbnail-texture.png`;
    writeFileSync(join(folder, 'Web Texture.qm3d'), JSON.stringify(textured));
    await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, folder);
    await session.navigate('quillmoor://localhost/index.html');
    await waitFor('the page', async () => ((await session.execute(`return typeof quillmoorAddQM3DText`)) === 'function' ? true : undefined));
    await session.click('#qmLibraryButton');
    const thumbnail = await waitFor('the thumbnail', async () =>
      (await session.execute<string | null>(`return document.querySelector('#qmLibGrid img.qmLibThumb')?.src ?? null`)) ?? undefined);
    expect(thumbnail.startsWith('data:image/jpeg;base64,')).toBe(true);
    // The figure is drawn, untextured, over the grey background.
    const drawn = await session.evaluate<number>(`
      const img = document.querySelector('#qmLibGrid img.qmLibThumb');
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 320;
      const context = canvas.getContext('2d');
      context.drawImage(img, 0, 0, 320, 320);
      const pixels = context.getImageData(0, 0, 320, 320).data;
      let figure = 0;
      for (let i = 0; i < pixels.length; i += 4) if (Math.abs(pixels[i] - 0xd7) + Math.abs(pixels[i + 1] - 0xd7) + Math.abs(pixels[i + 2] - 0xd7) > 48) figure++;
      return figure / (320 * 320);`);
    expect(drawn).toBeGreaterThan(0.02);
    await new Promise((r) => setTimeout(r, 1000)); // time for a request that must not come to arrive
    expect(server.requests).toEqual([]);
  });

  it('leaves nothing of a QM3D whose add fails part-way, by Add Model and by the library', async () => {
    await session.execute(`document.getElementById('clearModelsButton').click()`);
    expect((await choose(join(fixturesDir, 'figure.qm3d'))).status).toBe('Added: Figure. Scene now contains 1 model.');
    const loaded = await scene();
    expect(loaded.cards).toBeGreaterThan(0);

    // A turned bone far out: at rest its skinning moves the vertices by rounding errors past any float.
    const [c, s] = [Math.cos(0.3), Math.sin(0.3)];
    const extreme = {
      format: 'Quillmoor3DNativeRig', version: 3, vertices: [0, 0, 0, 1, 0, 0, 0, 1, 0], indices: [0, 1, 2],
      bones: [{ rest_matrix: [c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 1e308, 0, 0, 1] }],
      weight_starts: [0, 1, 2, 3], weight_bones: [0, 0, 0], weight_values: [1, 1, 1],
    };
    const cases: [string, string][] = [
      ['Chain 15000.qm3d', chainQM3D(15_000)],
      ['Chain 20000.qm3d', chainQM3D(20_000)],
      ['Far Away.qm3d', JSON.stringify(extreme)],
    ];
    for (const [name, text] of cases) {
      const after = await choose(write(name, text));
      expect(after, name).toEqual({ ...loaded, ms: after.ms, status: QM3D_FAILED });
      expect(await addAsLibrary(text, name), name).toMatch(/^(Type)?Error: /);
      expect(await scene(), name).toEqual({ ...loaded, status: QM3D_FAILED });
    }
    // The scene still takes models after the failures.
    expect((await choose(join(fixturesDir, 'figure.qm3d'))).status).toBe('Added: Figure 2. Scene now contains 2 models.');
    expect((await scene()).cards).toBe(loaded.cards * 2);
  });

  it('adds a QM3D whose smart pose names give no text of their own, by Add Model and by the library', async () => {
    await session.execute(`document.getElementById('clearModelsButton').click()`);
    const odd = figure();
    odd['quillmoor3d'] = { smartPoses: [{ name: 'Wave' }, { name: { toString: 1 } }, { name: { toString: null, valueOf: 2 } }, { name: [{ toString: 1 }] }] };
    const text = JSON.stringify(odd);
    const names = () => session.execute<string[]>(
      `return [...document.querySelectorAll('#customerSmartPoseList .customer-smart-pose-button')].map((b) => b.textContent)`);
    const shown = ['Wave', '[object Object]', '[object Object]', '[object Array]'];
    expect((await choose(write('Odd Poses.qm3d', text))).status).toBe('Added: Odd Poses. Scene now contains 1 model.');
    expect(await names()).toEqual(shown);
    expect(await addAsLibrary(text, 'Odd Poses.qm3d')).toBeNull();
    expect((await scene()).status).toMatch(/Scene now contains 2 models\.$/);
    expect(await names()).toEqual(shown);
  });

  it('refuses a 100,000-bone chain cleanly and quickly', async () => {
    const before = await scene();
    const result = await choose(write('Chain 100000.qm3d', chainQM3D(100_000)));
    expect(result).toEqual({ ...before, ms: result.ms, status: QM3D_FAILED });
    console.log(`100,000-bone chain refused in ${result.ms} ms`);
    // A walk of the chain that grows with the square of its length takes many
    // minutes; a loaded 2-core machine refuses it in well under this.
    expect(result.ms).toBeLessThan(90_000);
  });
});
