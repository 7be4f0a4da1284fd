// What a range input shows for a value, and the value label beside it. Pure:
// the bone panel builds its markup with these, and the label writer uses the
// same formatting on live inputs.

export interface SliderRange {
  /** Attribute texts, written into the markup as they stand. */
  min: string;
  max: string;
  step: string;
  suffix: string;
}

export const moveRange: SliderRange = { min: '-1', max: '1', step: '0.01', suffix: '' };
export const rotationRange: SliderRange = { min: '-100', max: '100', step: '1', suffix: '\u00b0' };
export const scaleRange: SliderRange = { min: '0.5', max: '2', step: '0.01', suffix: '' };
export const modelSizeRange: SliderRange = { min: '0.10', max: '3.00', step: '0.01', suffix: '\u00d7' };

function decimalsOf(text: string): number {
  const point = text.indexOf('.');
  return point < 0 ? 0 : text.length - point - 1;
}

/**
 * The value a range input shows for `value`: clamped to its range and moved to
 * the nearest step counted from the minimum (halfway goes up), as the page's
 * range inputs do. A value that is not a number shows the middle of the range.
 */
export function rangeShownValue(value: number, range: SliderRange): number {
  const min = Number(range.min);
  const max = Number(range.max);
  const step = Number(range.step);
  if (!Number.isFinite(value)) value = max < min ? min : min + (max - min) / 2;
  const decimals = Math.max(decimalsOf(range.min), decimalsOf(range.step));
  // Rounded first so that binary noise (1.005 / 0.01 = 100.49999...) does not decide the step.
  let steps = Math.round(Number(((value - min) / step).toFixed(9)));
  const lastStep = Math.floor(Number(((max - min) / step).toFixed(9)));
  if (steps < 0) steps = 0;
  if (steps > lastStep) steps = lastStep;
  const shown = Number((min + steps * step).toFixed(decimals));
  return shown === 0 ? 0 : shown;
}

/** The label text of a slider value: whole degrees with "°", two decimals with "×", else two decimals. */
export function formatSliderLabel(value: string | number, suffix: string | null | undefined): string {
  const number = Number(value);
  if (suffix === '\u00b0') return `${Math.round(number) || 0}\u00b0`;
  if (suffix === '\u00d7') return `${number.toFixed(2)}\u00d7`;
  return number.toFixed(2);
}
