// The boolean library of the printable scene: manifold-3d's WebAssembly module,
// imported, compiled and set up on first use only, so that loading the page pays
// nothing for it. Later calls share the one instance.
import type { ManifoldToplevel } from 'manifold-3d';

let loading: Promise<ManifoldToplevel> | null = null;

/** The set-up library; a failed load is not kept, so the next call tries again. */
export function loadManifold(): Promise<ManifoldToplevel> {
  loading ??= import('manifold-3d')
    .then(async ({ default: instantiate }) => {
      const library = await instantiate();
      library.setup();
      return library;
    })
    .catch((error: unknown) => {
      loading = null;
      throw new Error('The boolean library (manifold-3d) could not be loaded', { cause: error });
    });
  return loading;
}
