// The union-step timing of union-steps.ts in a page (the web view opens this
// folder's index.html through Vite); the driver calls window.timeUnionStepsOf.
import { timeUnionSteps, type IndexedPart, type StepTiming } from './union-steps';

function decode<T extends Float32Array | Uint32Array>(base64: string, Type: { new (buffer: ArrayBuffer): T }): T {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Type(bytes.buffer);
}

(window as unknown as { timeUnionStepsOf(parts: { positions: string; triangles: string }[]): StepTiming[] }).timeUnionStepsOf = (encoded) =>
  timeUnionSteps(encoded.map((part): IndexedPart => ({
    vertProperties: decode(part.positions, Float32Array),
    triVerts: decode(part.triangles, Uint32Array),
  })));
