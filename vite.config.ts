import { defineConfig } from 'vite';

// The page ships as exactly two files, index.html (markup, style sheet and the
// inline phone-notice script) and one module bundle under assets/; the host
// embeds both. Nothing may be split out. The one asset inlined as a data URL is
// the boolean library's WebAssembly, which its loader finds through
// `new URL('manifold.wasm', import.meta.url)`: it stays a string in the bundle
// until the printable scene first runs and compiles it.
export default defineConfig({
  root: 'frontend',
  base: '/',
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: '../build/dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: (file) => file.endsWith('/manifold-3d/manifold.wasm'),
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
      },
    },
  },
});
