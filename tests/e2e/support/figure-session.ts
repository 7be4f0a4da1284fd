// The real program with the figure fixture loaded, as the posing suites start
// it: its window, its download folder and the figure's STL at rest.
import { join } from 'node:path';
import { fixturesDir } from './paths';
import { addModelFile, exportSeparateStl } from './program-scene';
import { readStl } from './stl-files';
import { ProgramSession } from './webdriver';
import { findWindow } from './x11';

export type Stl = ReturnType<typeof readStl>;

export interface FigureSession {
  session: ProgramSession;
  /** The program's window (an X window id). */
  window: string;
  /** The figure's STL as loaded, before any posing. */
  rest: Stl;
  /** Exports the figure as one STL and reads it back. */
  exported(): Promise<Stl>;
}

export async function startWithFigure(label: string): Promise<FigureSession> {
  const session = await ProgramSession.start({ label });
  try {
    const window = await findWindow('Quillmoor3D Desktop Poser');
    const downloads = join(session.home, 'Downloads');
    const exported = async () => readStl(await exportSeparateStl(session, downloads));
    await addModelFile(session, join(fixturesDir, 'figure.qm3d'), /^Added: Figure\./);
    return { session, window, rest: await exported(), exported };
  } catch (error) {
    await session.quit();
    throw error;
  }
}
