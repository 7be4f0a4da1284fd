// Where the time of an import goes, by thread and by function, in the
// program's web view and in the plain page beside it. `perf` samples every CPU
// but records only while an import runs (it is switched on and off through its
// control FIFO); JavaScriptCore writes the code that its JIT makes to a
// jitdump file (JSC_useJITDump), and `perf inject --jit` turns those into
// names, so that the page's compiled functions show by their (minified) names
// beside the engine's libraries. Not a benchmark of the table: it prints, for
// each side, the CPU milliseconds per import of each kind of thread and the
// main thread's heaviest libraries and JavaScript functions.
// Run: xvfb-run -a npx vite-node bench/import/profile.ts [model file] (ROUNDS=10; needs perf)
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import type { DrivenBrowser } from '../support/driven-browser';
import { PEER_IMPORT_TIMING, settleBeforeChoosing, watchProgramImport } from '../support/import-watch';
import { PeerBrowser } from '../support/peer-browser';
import { descendants } from '../support/process-cpu';
import { BenchProgram } from '../support/program';
import { startPeerServer } from '../support/peer-server';

const ROUNDS = Number(process.env['ROUNDS'] ?? 10);
const SAMPLES_PER_SECOND = 1000; // one sample of cpu-clock is one CPU millisecond
const model = process.argv[2] ?? join(realModelsDir, 'gltf', 'Box.glb');
const work = mkdtempSync(join(tmpdir(), 'qm-import-profile-'));

/** A system-wide `perf record` that samples only between `on()` and `off()`. */
class SwitchedRecording {
  private readonly control: number;
  private readonly acknowledge: number;

  private constructor(
    private readonly perf: ReturnType<typeof spawn>,
    fifo: string,
    ack: string,
  ) {
    this.control = openSync(fifo, 'w');
    this.acknowledge = openSync(ack, 'r');
  }

  static async start(output: string): Promise<SwitchedRecording> {
    const fifo = join(work, 'control');
    const ack = join(work, 'ack');
    execFileSync('mkfifo', [fifo, ack]);
    const args = ['record', '-a', '-k', '1', '-g', '-F', String(SAMPLES_PER_SECOND), '-D', '-1', '--control', `fifo:${fifo},${ack}`, '-o', output];
    try {
      execFileSync('perf', ['version'], { stdio: 'ignore' });
    } catch (error) {
      throw new Error('perf is needed (Debian package linux-perf)', { cause: error });
    }
    const perf = spawn('perf', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    // Its messages but the acknowledgement of each switch.
    perf.stderr?.on('data', (chunk: Buffer) => {
      const lines = chunk.toString().split('\n').filter((line) => line && !/^Events (enabled|disabled)$/.test(line));
      if (lines.length > 0) console.error(lines.join('\n'));
    });
    // Opening the FIFOs waits for perf to open its ends.
    return new SwitchedRecording(perf, fifo, ack);
  }

  on(): void {
    this.send('enable');
  }

  off(): void {
    this.send('disable');
  }

  async stop(): Promise<void> {
    closeSync(this.control);
    closeSync(this.acknowledge);
    const ended = new Promise((resolve) => this.perf.on('exit', resolve));
    this.perf.kill('SIGINT');
    await ended;
  }

  private send(command: string): void {
    writeSync(this.control, `${command}\n`);
    readSync(this.acknowledge, Buffer.alloc(16));
  }
}

/** The web process of a driven browser (the one that runs its page). */
function webProcessOf(browser: DrivenBrowser): number {
  const driver = browser.session.driver.process.pid;
  const web = descendants(driver ?? -1).find((p) => p.name.startsWith('WebKitWebProces'));
  if (!web) throw new Error('No web process found under the driver');
  return web.pid;
}

interface Tally {
  byThread: Map<string, number>;
  mainByLibrary: Map<string, number>;
  mainJs: Map<string, number>;
}

const add = (map: Map<string, number>, key: string) => map.set(key, (map.get(key) ?? 0) + 1);

/**
 * Reads the named samples: one line per sample, "comm pid/tid ip symbol (dso)".
 * Threads are grouped by name without their number (llvmpipe-0..7 as one).
 */
function tally(data: string, sides: Map<number, string>): Map<string, Tally> {
  const text = execFileSync('perf', ['script', '-i', data, '-F', 'comm,pid,tid,ip,sym,dso', '-G'], { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'ignore'] });
  const out = new Map<string, Tally>();
  for (const line of text.split('\n')) {
    const match = /^\s*(.*?)\s+(\d+)\/(\d+)\s+[0-9a-f]+\s+(.*?)\s+\(([^)]*)\)$/.exec(line);
    if (!match) continue;
    const [, comm, pid, tid, symbol, dso] = match as unknown as [string, string, string, string, string, string];
    const side = sides.get(Number(pid));
    if (!side) continue;
    let entry = out.get(side);
    if (!entry) out.set(side, (entry = { byThread: new Map(), mainByLibrary: new Map(), mainJs: new Map() }));
    const main = pid === tid;
    add(entry.byThread, main ? 'main thread' : comm.replace(/-?\d+$/, ''));
    if (!main) continue;
    const jitted = basename(dso).startsWith('jitted-');
    add(entry.mainByLibrary, jitted ? 'JavaScript (JIT)' : basename(dso));
    if (jitted) add(entry.mainJs, symbol);
  }
  return out;
}

function print(side: string, entry: Tally | undefined): void {
  const perImport = (n: number) => ((n * 1000) / SAMPLES_PER_SECOND / ROUNDS).toFixed(1);
  const top = (map: Map<string, number>, count: number) => [...map].sort((a, b) => b[1] - a[1]).slice(0, count);
  console.log(`\n${side}: CPU ms per import`);
  if (!entry) return console.log('  no samples');
  for (const [thread, n] of top(entry.byThread, 10)) console.log(`  ${thread.padEnd(20)} ${perImport(n).padStart(7)}`);
  console.log('  main thread by library:');
  for (const [library, n] of top(entry.mainByLibrary, 8)) console.log(`    ${library.padEnd(36)} ${perImport(n).padStart(7)}`);
  console.log('  main thread, heaviest JavaScript:');
  for (const [name, n] of top(entry.mainJs, 12)) console.log(`    ${name.slice(0, 60).padEnd(60)} ${perImport(n).padStart(7)}`);
}

process.env['JSC_useJITDump'] = '1';
process.env['JSC_jitDumpDirectory'] = work;
const peer = await startPeerServer();
const program = await BenchProgram.start('import-profile');
let peerBrowser: PeerBrowser | null = null;
const recorded = join(work, 'perf.data');
try {
  const viewport = await program.session.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');
  peerBrowser = await PeerBrowser.open(peer.url, { label: 'import-profile', viewport });
  const recording = await SwitchedRecording.start(recorded);
  const sides = new Map<number, string>();
  for (let round = 0; round < ROUNDS; round++) {
    await program.showProgramPage();
    await settleBeforeChoosing();
    await program.session.execute(`(${watchProgramImport.toString()})()`);
    sides.set(webProcessOf(program), 'program');
    recording.on();
    await program.session.sendKeys('#fileInput', model);
    await program.session.evaluate('return await window.benchImport;');
    recording.off();

    await peerBrowser.showPage(peer.url);
    await settleBeforeChoosing();
    sides.set(webProcessOf(peerBrowser), 'plain page');
    recording.on();
    await peerBrowser.session.sendKeys('#fileInput', model);
    await peerBrowser.session.evaluate(PEER_IMPORT_TIMING);
    recording.off();
    await peerBrowser.park();
  }
  await recording.stop();
  const named = join(work, 'perf.jit.data');
  execFileSync('perf', ['inject', '--jit', '-i', recorded, '-o', named], { stdio: 'ignore' });
  const result = tally(named, sides);
  console.log(`${model}, ${ROUNDS} imports on each side`);
  for (const side of ['program', 'plain page']) print(side, result.get(side));
} finally {
  await peerBrowser?.quit();
  await program.quit();
  await peer.close();
  rmSync(work, { recursive: true, force: true });
}
