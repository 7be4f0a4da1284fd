// The page side of the slider benchmark. Each function is self-contained (no
// imports, no outer names) so that it can be handed to any page that runs the
// poser: Chromium through playwright, or the desktop web view through
// WebDriver's execute script with `fn.toString()`.

export interface SliderTiming {
  samples: number;
  medianMs: number;
  p90Ms: number;
  p99Ms: number;
  maxMs: number;
  meanMs: number;
  models: string | null;
}

/** Adds the QM3D text through `quillmoorAddQM3DText` and each GLB (base64) through the page's file input. */
export async function loadBenchScene({ qm3dText, glbFiles }: { qm3dText: string; glbFiles: { name: string; base64: string }[] }): Promise<string> {
  const page = window as unknown as { quillmoorAddQM3DText(text: string, name: string): Promise<true> };
  await page.quillmoorAddQM3DText(qm3dText, 'bench-figure.qm3d');
  const input = document.getElementById('fileInput') as HTMLInputElement;
  const loaded = document.getElementById('loadedFileName')!;
  for (const [index, glb] of glbFiles.entries()) {
    const binary = atob(glb.base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], glb.name, { type: 'model/gltf-binary' }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    const wanted = `Loaded models (${index + 2}):`;
    const started = performance.now();
    while (!(loaded.textContent ?? '').startsWith(wanted)) {
      if (performance.now() - started > 120_000) throw new Error(`${glb.name} did not load: ${document.getElementById('status')?.textContent}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return loaded.textContent ?? '';
}

/**
 * Times `count` input events of one bone slider of the first model (a QM3D
 * rig), from dispatching the event to the handler's return, by which time the
 * pose is applied and every native rig skinned. The slider sweeps back and
 * forth so that every event changes the pose.
 */
export function timeSliderInputs({ count, warmUp }: { count: number; warmUp: number }): SliderTiming {
  const slider = document.querySelector<HTMLInputElement>(
    '#boneControls details.bone-card[data-model-record-id="1"]:not([data-group-id="roots"]) input[data-control="rx"]',
  );
  if (!slider) throw new Error('no Rotation X slider of the first model');
  const times: number[] = [];
  for (let i = 0; i < warmUp + count; i++) {
    slider.value = String(((i % 40) - 20) * 4);
    const started = performance.now();
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    const took = performance.now() - started;
    if (i >= warmUp) times.push(took);
  }
  slider.value = '0';
  slider.dispatchEvent(new Event('input', { bubbles: true }));
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return {
    samples: times.length,
    medianMs: at(0.5),
    p90Ms: at(0.9),
    p99Ms: at(0.99),
    maxMs: sorted[sorted.length - 1]!,
    meanMs: times.reduce((sum, t) => sum + t, 0) / times.length,
    models: document.getElementById('loadedFileName')?.textContent ?? null,
  };
}
