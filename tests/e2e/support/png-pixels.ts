// Pixels of PNG screenshots, read with ImageMagick.
import { execFileSync } from 'node:child_process';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The mean [r, g, b] (0..255) of `rect` of the PNG at `png`. */
function meanColour(png: string, rect: Rect): [number, number, number] {
  const geometry = `${Math.round(rect.width)}x${Math.round(rect.height)}+${Math.round(rect.x)}+${Math.round(rect.y)}`;
  const text = execFileSync('convert', [png, '-crop', geometry, '+repage', '-format', '%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]', 'info:'], {
    encoding: 'utf8',
  });
  const [r, g, b] = text.trim().split(/\s+/).map(Number);
  return [r, g, b];
}

/** The mean brightness (0..255) of `rect`. */
export function meanBrightness(png: string, rect: Rect): number {
  const [r, g, b] = meanColour(png, rect);
  return (r + g + b) / 3;
}
