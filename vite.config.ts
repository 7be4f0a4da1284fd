import { defineConfig } from 'vite';

// The page ships as exactly two files, index.html (markup, style sheet and the
// inline phone-notice script) and one module bundle under assets/; the host
// embeds both. Nothing may be split out or inlined as a data URL.
export default defineConfig({
  root: 'frontend',
  base: '/',
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: '../build/dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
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
