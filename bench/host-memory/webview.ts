// Memory of the real program (the automation build over WebDriver, under a
// virtual display): the resident size of its UI process, and of its web
// process beside it, after start-up, after loading three real models, after
// its first thousand host calls (the first calls set up the script message
// machinery, some 8 MiB, whatever their key), and after a flood of calls with
// a forged invoke key, which get no answer. Figures of the program alone: no
// peer is measured beside them.
// Run: xvfb-run -a npx vite-node bench/host-memory/webview.ts [forgedPosts] [runs]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { childPids, residentMiB, waitFor } from '../../tests/e2e/support/processes';
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { reportProgramOnly } from '../support/table';

const FORGED_POSTS = Number(process.argv[2] ?? 1_000_000);
const RUNS = Number(process.argv[3] ?? 3);
const MODELS = [
  ['gltf', 'RiggedSimple.glb'],
  ['gltf', 'Fox.glb'],
  ['fbx', 'maya_poses_7700_ascii.fbx'],
].map((parts) => join(realModelsDir, ...parts));

type Stage = 'start' | 'three models' | 'first calls' | 'forged posts';
type Sizes = Record<Stage, { ui: number; web: number }>;

function webProcess(ui: number): number {
  const web = childPids(ui).find((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('WebKitWebProcess'));
  if (web === undefined) throw new Error('the program has no web process');
  return web;
}

async function oneRun(): Promise<Sizes> {
  const session = await ProgramSession.start({ label: 'memory-bench' });
  try {
    await session.setScriptTimeout(3_600_000);
    const ui = session.programPid();
    const sizes = () => ({ ui: residentMiB(ui), web: residentMiB(webProcess(ui)) });
    await new Promise((r) => setTimeout(r, 3000)); // the first frames
    const atStart = sizes();

    const status = () => session.execute<string>(`return document.getElementById('status').textContent`);
    for (const model of MODELS) {
      const before = await status();
      await session.sendKeys('#fileInput', model);
      await waitFor(model, async () => {
        const now = await status();
        return now !== before && now.startsWith('Added: ') ? true : undefined;
      }, 120_000);
    }
    await new Promise((r) => setTimeout(r, 2000));
    const withModels = sizes();

    await session.evaluate(`for (let i = 0; i < 1000; i++) await quillmoorHost.invoke('no_such_command').catch(() => {});`);
    const afterCalls = sizes();

    await session.evaluate(`
      const channel = window.webkit.messageHandlers.quillmoorInvoke;
      for (let sent = 0; sent < args[0]; sent += 5000) {
        for (let i = 0; i < 5000; i++) channel.postMessage({ command: 'scan_models', args: '{}', key: '0'.repeat(64) });
        await quillmoorHost.invoke('no_such_command').catch(() => {});
      }`, FORGED_POSTS);
    const afterFlood = sizes();
    return { start: atStart, 'three models': withModels, 'first calls': afterCalls, 'forged posts': afterFlood };
  } finally {
    await session.quit();
  }
}

const median = (values: number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const runs: Sizes[] = [];
for (let i = 0; i < RUNS; i++) runs.push(await oneRun());
console.log(`resident memory in MiB, median of ${RUNS} runs (each run: ${runs.map((r) => r['forged posts'].ui.toFixed(0)).join(', ')} MiB UI at the end)`);
console.log('stage                              UI process   web process');
const stages: [Stage, string][] = [
  ['start', 'after start-up'],
  ['three models', `after loading ${MODELS.length} models`],
  ['first calls', 'after 1,000 host calls'],
  ['forged posts', `after ${FORGED_POSTS.toLocaleString('en')} forged-key posts`],
];
for (const [stage, label] of stages) {
  const ui = median(runs.map((r) => r[stage].ui));
  const web = median(runs.map((r) => r[stage].web));
  console.log(`${label.padEnd(34)} ${ui.toFixed(1).padStart(10)} ${web.toFixed(1).padStart(13)}`);
  reportProgramOnly('host-memory', `resident ${label}: UI process ${ui.toFixed(1)} MiB, web process ${web.toFixed(1)} MiB (median of ${RUNS} runs)`);
}
const growth = median(runs.map((r) => r['forged posts'].ui - r['first calls'].ui));
reportProgramOnly('host-memory', `UI process growth over the forged posts: median ${growth.toFixed(1)} MiB`);
