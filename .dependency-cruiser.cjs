// Import rules of the page. Each folder of frontend/ is one subsystem; a folder
// may import only the folders below it in this list, and no module may import
// itself around a circle (type-only imports count).
//
//   shell        page elements, status and overlay, control wiring and the operations it calls
//   viewport     renderer, camera, render loop, resize, camera views, backdrops
//   rig          QM3D reading, native rig and its skinning, scene rig, rest pose
//   scene        import, model records, names, placement, export groups, object list, framing
//   posing       bone names, bone controls and panel, pose application, gizmos, click picking
//   history      snapshots, undo and redo, checkpoint, shortcuts
//   smart-poses  the poses a model brings, their panel and blend
//   export       export dialog and run, posed bake, STL writer, ZIP
//   library      the model library overlay, its scan and thumbnails
const builtOn = {
  shell: [],
  viewport: ['shell'],
  rig: [],
  scene: ['shell', 'viewport', 'rig'],
  posing: ['shell', 'viewport', 'rig', 'scene'],
  history: ['shell', 'viewport', 'rig', 'scene', 'posing'],
  'smart-poses': ['shell', 'viewport', 'rig', 'scene', 'posing', 'history'],
  export: ['shell', 'viewport', 'rig', 'scene'],
  library: ['shell', 'rig'],
};

const folders = Object.keys(builtOn);

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'Modules that import each other, directly or around a circle.',
      from: { path: '^frontend/' },
      to: { circular: true },
    },
    ...folders.map((folder) => ({
      name: `layers-${folder}`,
      severity: 'error',
      comment: `frontend/${folder}/ imports only ${builtOn[folder].join(', ') || 'nothing of the page'}.`,
      from: { path: `^frontend/${folder}/` },
      to: {
        path: `^frontend/(${folders.filter((other) => other !== folder && !builtOn[folder].includes(other)).join('|')})/`,
      },
    })),
    {
      name: 'no-unknown-folder',
      severity: 'error',
      comment: 'Every module of the page sits in a known subsystem folder (main.ts and index.html aside).',
      from: { path: '^frontend/' },
      to: { path: `^frontend/(?!(${folders.join('|')})/|main\\.ts$)` },
    },
    {
      name: 'no-test-helpers-in-the-page',
      severity: 'error',
      comment: 'What the page runs never imports a test, test helper or fixture generator.',
      from: { path: '^frontend/', pathNot: '\\.test\\.ts$' },
      to: { path: '(^tests/|^tools/|\\.test\\.ts$)' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.js', '.mjs'] },
  },
};
