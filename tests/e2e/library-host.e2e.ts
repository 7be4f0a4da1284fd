// The host's model-library commands as the real page calls them through the
// command bridge: rejections, a scan, a read, the real folder dialog, one call
// at a time, and forged calls.
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from 'vitest';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, rmSync, writeFileSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { residentMiB, WAIT_LIMIT_MS, waitFor } from './support/processes';
import { ProgramSession } from './support/webdriver';
import { findWindow, visibleWindows, windowProperty } from './support/x11';

const DIALOG = 'Choose Quillmoor3D Models Folder';

type Settled = { ok: true; value: unknown } | { ok: false; error: unknown };

describe('host commands from the page', () => {
  let session: ProgramSession;
  let models: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'library' });
    models = join(session.home, 'models');
    mkdirSync(join(models, 'sub'), { recursive: true });
    writeFileSync(join(models, 'b.qm3d'), '{"format":"Quillmoor3DNativeRig"}');
    writeFileSync(join(models, 'sub', 'A.QM3D'), '\uFEFF{"name":"Zoë"}');
    writeFileSync(join(models, 'notes.qm3d.bak'), 'x');
    writeFileSync(join(models, 'readme.txt'), 'x');
    utimesSync(join(models, 'b.qm3d'), 1_700_000_000, 1_700_000_000);
    utimesSync(join(models, 'sub', 'A.QM3D'), 1_600_000_000.9, 1_600_000_000.9);
  });
  afterAll(async () => session?.quit());

  const invoke = (command: string, args?: unknown): Promise<Settled> =>
    session.evaluate<Settled>(
      `const [name, parameters, hasArgs] = args;
       try { return { ok: true, value: await (hasArgs ? quillmoorHost.invoke(name, parameters) : quillmoorHost.invoke(name)) }; }
       catch (error) { return { ok: false, error }; }`,
      command, args ?? null, args !== undefined,
    );

  it('rejects unknown names and bad arguments with the bridge texts, and stays ready', async () => {
    const cases: [string, unknown, string][] = [
      ['no_such_command', {}, 'Command no_such_command not found'],
      ['Scan_models', { folder: models }, 'Command Scan_models not found'],
      ['scan_models', {}, 'invalid args `folder` for command `scan_models`: command scan_models missing required key folder'],
      ['read_model_text', { path: 5 }, 'invalid args `path` for command `read_model_text`: invalid type: integer `5`, expected a string'],
      ['read_model_text', { path: null }, 'invalid args `path` for command `read_model_text`: invalid type: null, expected a string'],
      ['read_model_text', { path: [] }, 'invalid args `path` for command `read_model_text`: invalid type: sequence, expected a string'],
      ['scan_models', { folder: join(models, 'gone') }, 'That models folder no longer exists.'],
      ['read_model_text', { path: join(models, 'missing.qm3d') }, 'Could not read model: No such file or directory (os error 2)'],
    ];
    for (const [command, args, error] of cases) {
      expect(await invoke(command, args), command).toEqual({ ok: false, error });
    }
    expect((await invoke('scan_models', { folder: models, extra: true })).ok).toBe(true);
  });

  it('scans a prepared folder into ordered ModelEntry records', async () => {
    const result = await invoke('scan_models', { folder: models });
    expect(result).toEqual({
      ok: true,
      value: [
        { name: 'A.QM3D', path: join(models, 'sub', 'A.QM3D'), relative_path: 'sub/A.QM3D', size: Buffer.byteLength('\uFEFF{"name":"Zoë"}'), modified: 1_600_000_000 },
        { name: 'b.qm3d', path: join(models, 'b.qm3d'), relative_path: 'b.qm3d', size: Buffer.byteLength('{"format":"Quillmoor3DNativeRig"}'), modified: 1_700_000_000 },
      ],
    });
    const keys = await session.evaluate<string[]>(`
      const [entry] = await quillmoorHost.invoke('scan_models', { folder: args[0] });
      return Object.keys(entry);`, models);
    expect(keys).toEqual(['name', 'path', 'relative_path', 'size', 'modified']);
  });

  it('reads a model file as text with its byte-order mark kept', async () => {
    expect(await invoke('read_model_text', { path: join(models, 'sub', 'A.QM3D') })).toEqual({ ok: true, value: '\uFEFF{"name":"Zoë"}' });
  });

  it('hands over names and texts beyond ASCII, and characters JSON escapes, exactly as stored', async () => {
    const folder = join(session.home, 'wide Zoë');
    mkdirSync(join(folder, 'Ωδή 中文'), { recursive: true });
    const text = '\uFEFF{"name":"Zoë \\"q\\" \\\\ 😀 𝄞"}\u2028\u2029\r\n\t\u0001 Жар';
    const name = 'Éclair "1" \\ 😀.qm3d';
    writeFileSync(join(folder, 'Ωδή 中文', name), text);
    const scan = await invoke('scan_models', { folder });
    expect(scan).toEqual({
      ok: true,
      value: [{ name, path: join(folder, 'Ωδή 中文', name), relative_path: `Ωδή 中文/${name}`, size: Buffer.byteLength(text), modified: expect.any(Number) }],
    });
    expect(await invoke('read_model_text', { path: join(folder, 'Ωδή 中文', name) })).toEqual({ ok: true, value: text });
    expect(await invoke('read_model_text', { path: join(folder, 'nothing') })).toEqual({ ok: false, error: 'Could not read model: No such file or directory (os error 2)' });

    // A text of several megabytes arrives whole, whatever characters lie where it is cut up on the way.
    const large = `{"pad":"${'aé中😀"\\\n'.repeat(700_000)}"}`;
    writeFileSync(join(folder, 'large.txt'), large);
    const digest = await session.evaluate<{ length: number; sha256: string }>(`
      const text = await quillmoorHost.invoke('read_model_text', { path: args[0] });
      const hash = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
      return { length: text.length, sha256: [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('') };`,
      join(folder, 'large.txt'));
    expect(digest).toEqual({ length: large.length, sha256: createHash('sha256').update(large).digest('hex') });
  });

  // The page hashes what it received; the files differ so that a text given to the wrong read shows.
  const pageDigests = (paths: string[]) =>
    session.evaluate<string[]>(`
      const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
      const texts = await Promise.all(args[0].map((path) => quillmoorHost.invoke('read_model_text', { path })));
      return Promise.all(texts.map(async (text) => hex(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)))));`,
      paths);

  it('resolves six long reads at once, each with its own file\'s text', async () => {
    const folder = join(session.home, 'long reads');
    mkdirSync(folder, { recursive: true });
    onTestFinished(() => rmSync(folder, { recursive: true, force: true }));
    const expected: string[] = [];
    const paths: string[] = [];
    for (let i = 0; i < 6; i++) {
      const text = `{"file":${i},"pad":"${`${i}é中😀`.repeat(((5 + (i % 3)) * 1_000_000) / 10)}"}`;
      const path = join(folder, `long ${i}.qm3d`);
      writeFileSync(path, text);
      paths.push(path);
      expected.push(createHash('sha256').update(text).digest('hex'));
    }
    expect(await pageDigests(paths)).toEqual(expected);
    // Twice as many, the same files read twice over.
    expect(await pageDigests([...paths, ...paths])).toEqual([...expected, ...expected]);
  });

  it('releases a long text the page was still taking when it reloaded', async () => {
    const path = join(session.home, 'very long.qm3d');
    const mib = 256;
    writeFileSync(path, `{"pad":"${'x'.repeat(mib * 1024 * 1024)}"}`);
    onTestFinished(() => rmSync(path, { force: true }));
    const program = session.programPid();
    const before = residentMiB(program);
    // The page keeps itself busy, so that it takes the pieces slowly (some
    // 40 ms each, seconds for them all), and notes whether it got them all.
    await session.execute(`
      window.__replaced = false;
      localStorage.removeItem('long read');
      (function busy() { const end = performance.now() + 40; while (performance.now() < end); setTimeout(busy, 0); })();
      quillmoorHost.invoke('read_model_text', { path: arguments[0] }).then(
        (text) => localStorage.setItem('long read', 'taken ' + text.length), (error) => localStorage.setItem('long read', String(error)));`,
      path);
    for (const end = Date.now() + WAIT_LIMIT_MS; residentMiB(program) - before < mib * 0.8; await new Promise((r) => setTimeout(r, 5))) {
      if (Date.now() > end) throw new Error('the host never held the text');
    }
    await session.execute('location.reload()');
    await waitFor('the reloaded page', async () =>
      (await session.execute<boolean>(`return window.__replaced === undefined && typeof quillmoorHost === 'object'`)) || undefined);
    // Released as the new page came: the page it was for, still taking
    // pieces in the background for seconds after it was replaced, no longer counts.
    // The limit tells a release at the reload from one when the old page would
    // have taken the last piece; it leaves a loaded machine a few seconds.
    await waitFor('the text released', async () => (residentMiB(program) - before < mib * 0.3 ? true : undefined), 5000);
    expect(String(await session.execute(`return localStorage.getItem('long read')`))).not.toMatch(/^taken/);
    // Reads go on as before.
    expect((await invoke('read_model_text', { path: join(models, 'b.qm3d') })).ok).toBe(true);
  });

  it('lists a large tree with exactly the entries on disk, names beyond ASCII and not UTF-8 among them', async () => {
    const folder = join(session.home, 'large tree');
    const stems = ['Zoë "q" \\ ', 'Ωδή\t', '中文 😀', 'plain', 'İstanbul ΣΑΣ', 'x\u0001y'];
    const expected: { name: string; path: string; relative_path: string; size: number }[] = [];
    for (let f = 0; f < 300; f++) {
      const relativeFolder = `${['Коллекция', 'set "a"', 'Ωμέγα'][f % 3]} ${f % 7}/part ${f}`;
      mkdirSync(join(folder, relativeFolder), { recursive: true });
      for (let k = 0; k < 10; k++) {
        const name = `${stems[k % stems.length]}${f}-${k}.${['qm3d', 'QM3D'][k % 2]}`;
        const relative_path = `${relativeFolder}/${name}`;
        writeFileSync(join(folder, relative_path), 'x'.repeat(k));
        expected.push({ name, path: join(folder, relative_path), relative_path, size: k });
      }
    }
    // A folder and a name that are not UTF-8: their texts come with U+FFFD in place.
    const badFolder = Buffer.concat([Buffer.from(join(folder, 'bad')), Buffer.from([0xff])]);
    mkdirSync(badFolder);
    writeFileSync(Buffer.concat([badFolder, Buffer.from('/ok.qm3d')]), '');
    writeFileSync(Buffer.concat([badFolder, Buffer.from('/n'), Buffer.from([0xc3]), Buffer.from('.qm3d')]), '');
    expected.push({ name: 'ok.qm3d', path: join(folder, 'bad\uFFFD', 'ok.qm3d'), relative_path: 'bad\uFFFD/ok.qm3d', size: 0 });
    expected.push({ name: 'model.qm3d', path: join(folder, 'bad\uFFFD', 'n\uFFFD.qm3d'), relative_path: 'bad\uFFFD/n\uFFFD.qm3d', size: 0 });
    const key = (e: { name: string }) => Buffer.from(e.name.toLowerCase());
    expected.sort((a, b) => Buffer.compare(key(a), key(b)) || Buffer.compare(Buffer.from(a.path), Buffer.from(b.path)));

    const scan = await invoke('scan_models', { folder });
    expect(scan.ok).toBe(true);
    const list = (scan as { value: Record<string, unknown>[] }).value;
    expect(list.map(({ modified, ...rest }) => rest)).toEqual(expected);
    expect(list.every((e) => typeof e.modified === 'number')).toBe(true);
    const keyOrders = await session.evaluate<string[]>(`
      const list = await quillmoorHost.invoke('scan_models', { folder: args[0] });
      return [...new Set(list.map((entry) => Object.keys(entry).join()))];`, folder);
    expect(keyOrders).toEqual(['name,path,relative_path,size,modified']);
  });

  it('gives no answer at all to a call with a forged key', async () => {
    const outcome = await session.evaluate<string>(`
      const forged = window.webkit.messageHandlers.quillmoorInvoke.postMessage(
        { command: 'scan_models', args: JSON.stringify({ folder: args[0] }), key: '0'.repeat(64) });
      const answer = await Promise.race([
        forged.then(() => 'answered', () => 'rejected'),
        new Promise((resolve) => setTimeout(() => resolve('no answer'), 1500)),
      ]);
      return answer;`, models);
    expect(outcome).toBe('no answer');
    // Nor does a forged request for the next piece of a large answer.
    const piece = await session.evaluate<string>(`
      const forged = window.webkit.messageHandlers.quillmoorInvoke.postMessage({ more: '1', key: '0'.repeat(64) });
      return Promise.race([
        forged.then(() => 'answered', () => 'rejected'),
        new Promise((resolve) => setTimeout(() => resolve('no answer'), 1500)),
      ]);`);
    expect(piece).toBe('no answer');
    expect((await invoke('read_model_text', { path: join(models, 'b.qm3d') })).ok).toBe(true);
  });

  it('chooses a folder with the real dialog, and answers null when it is cancelled', async () => {
    const pick = async (keys: string[]): Promise<unknown> => {
      await session.execute(`window.__pick = undefined;
        quillmoorHost.invoke('choose_models_folder').then((v) => { window.__pick = { ok: true, value: v }; }, (e) => { window.__pick = { ok: false, error: e }; });`);
      const dialog = await findWindow(DIALOG, undefined, session.programPid());
      execFileSync('xdotool', ['windowfocus', '--sync', dialog]);
      for (const key of keys) {
        execFileSync('xdotool', ['key', key]);
        await new Promise((r) => setTimeout(r, 400));
      }
      return waitFor('the folder dialog\'s answer', async () => (await session.execute('return window.__pick')) || undefined);
    };
    expect(await pick(['Escape'])).toEqual({ ok: true, value: null });
    // Alt+Home opens the home folder; Return chooses the folder shown.
    expect(await pick(['alt+Home', 'Return'])).toEqual({ ok: true, value: session.home });
  });

  it('shows one dialog, modal to the window, for two presses of Models Folder, and answers calls made meanwhile after it, in order', async () => {
    await session.click('#qmLibraryButton');
    const main = await findWindow('Quillmoor3D Desktop Poser', undefined, session.programPid());
    const button = await session.execute<{ x: number; y: number }>(`
      const r = document.getElementById('qmLibFolderBtn').getBoundingClientRect();
      window.__frames = 0;
      (function count() { window.__frames++; requestAnimationFrame(count); })();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`);
    const press = () => execFileSync('xdotool', ['mousemove', String(button.x), String(button.y), 'click', '1']);
    press();
    const dialog = await findWindow(DIALOG, undefined, session.programPid());
    expect(windowProperty(dialog, 'WM_TRANSIENT_FOR')).toContain(`0x${Number(main).toString(16)}`);
    expect(windowProperty(dialog, '_NET_WM_STATE')).toMatch(/_NET_WM_STATE_MODAL/);

    press();
    await session.execute(`
      window.__settled = [];
      const note = (name) => (value) => __settled.push([name, value]);
      quillmoorHost.invoke('choose_models_folder').then(note('choose'), note('choose failed'));
      quillmoorHost.invoke('scan_models', { folder: arguments[0] }).then((list) => note('scan')(list.length), note('scan failed'));`, models);
    const frames = await session.execute<number>('return window.__frames');
    // The window goes on drawing; no call is answered while the dialog is open.
    await waitFor('frames drawn meanwhile', async () => ((await session.execute<number>('return window.__frames')) > frames + 3 ? true : undefined));
    expect(await session.execute('return window.__settled')).toEqual([]);
    expect(visibleWindows(DIALOG)).toEqual([dialog]);

    execFileSync('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Escape']);
    await waitFor('the calls made meanwhile', async () =>
      ((await session.execute<unknown[]>('return window.__settled')).length === 2 ? true : undefined));
    // The choice asked for while the dialog was open opened none: it counts as cancelled.
    expect(await session.execute('return window.__settled')).toEqual([['choose', null], ['scan', 2]]);
    // A second dialog opened by the second press would stay.
    await waitFor('the dialog to close', () => (visibleWindows(DIALOG).length === 0 ? true : undefined));
    expect(await session.execute(`return document.getElementById('qmLibFolderBar').textContent`)).toBe('No models folder selected.');
  });

  it('holds what forged calls cost to a bounded amount of memory', async () => {
    await session.setScriptTimeout(300_000);
    const flood = (count: number) =>
      session.evaluate(`
        const channel = window.webkit.messageHandlers.quillmoorInvoke;
        for (let sent = 0; sent < args[0]; sent += 5000) {
          for (let i = 0; i < 5000; i++) channel.postMessage({ command: 'scan_models', args: '{}', key: '0'.repeat(64) });
          // A real call after each batch: answered once the batch has been handled.
          await quillmoorHost.invoke('no_such_command').catch(() => {});
        }`, count);
    const program = session.programPid();
    // The first calls set up the message machinery and fill the held replies;
    // a first long flood takes the allocator to where a flood keeps it.
    await flood(150_000);
    const before = residentMiB(program);
    await flood(150_000);
    // The process stays within a few MiB of where it was, however long the
    // flood (3,000,000 posts measured); keeping every forged call's reply grew
    // it by 30-40 MiB here. Measured after a short first flood, the allocator's
    // own growth alone gave 2-27 MiB.
    expect(residentMiB(program) - before).toBeLessThan(20);
    expect((await invoke('read_model_text', { path: join(models, 'b.qm3d') })).ok).toBe(true);
  });
});
