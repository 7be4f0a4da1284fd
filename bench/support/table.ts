// The rows of the benchmark table. Each benchmark script measures the program
// and its peer in the same run and hands each comparison to `reportRow`: it is
// printed at once, and appended as one JSON line to the file named by
// BENCH_ROWS when the runner (tools/run-benchmarks.sh) sets it, which prints
// every row of every script in one table at the end. Figures with no peer go
// through `reportProgramOnly` to the file named by BENCH_NOTES, which the
// runner prints above the table.
import { appendFileSync } from 'node:fs';

export interface BenchRow {
  /** The benchmark (its folder under bench/). */
  benchmark: string;
  /** What is timed, as the user meets it. */
  measure: string;
  unit: string;
  program: number;
  /** What the program is compared with, e.g. "plain three.js page". */
  peerName: string;
  peer: number;
  /** The aim for program ÷ peer, e.g. "<= 1.3". */
  aim: string;
}

export function reportRow(row: BenchRow): void {
  const ratio = row.program / row.peer;
  console.log(
    `  ${row.measure}: program ${row.program.toFixed(1)} ${row.unit}, ${row.peerName} ${row.peer.toFixed(1)} ${row.unit}, ` +
      `ratio ${ratio.toFixed(2)} (aim ${row.aim})`,
  );
  const file = process.env['BENCH_ROWS'];
  if (file) appendFileSync(file, JSON.stringify(row) + '\n');
}

/** A figure of the program alone (no peer measured beside it), as one line. */
export function reportProgramOnly(benchmark: string, line: string): void {
  console.log(`  program only: ${line}`);
  const file = process.env['BENCH_NOTES'];
  if (file) appendFileSync(file, `${benchmark}: ${line}\n`);
}
