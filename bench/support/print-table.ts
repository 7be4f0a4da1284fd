// Prints the rows that the benchmarks wrote (one JSON object per line, see
// table.ts) as one table: program, peer, program ÷ peer and its aim.
// Run: npx vite-node bench/support/print-table.ts ROWS_FILE
import { readFileSync } from 'node:fs';
import type { BenchRow } from './table';

function meets(ratio: number, aim: string): string {
  const match = /^(<=|>=)\s*([\d.]+)$/.exec(aim.trim());
  if (!match) return '';
  const limit = Number(match[2]);
  return (match[1] === '<=' ? ratio <= limit : ratio >= limit) ? 'yes' : 'NO';
}

const rows = readFileSync(process.argv[2]!, 'utf8')
  .split('\n')
  .filter((line) => line.trim() !== '')
  .map((line) => JSON.parse(line) as BenchRow);
const cells = rows.map((row) => {
  const ratio = row.program / row.peer;
  return [
    row.benchmark,
    row.measure,
    `${row.program.toFixed(1)} ${row.unit}`,
    `${row.peer.toFixed(1)} ${row.unit} (${row.peerName})`,
    ratio.toFixed(2),
    row.aim,
    meets(ratio, row.aim),
  ];
});
const header = ['benchmark', 'what the user waits for', 'program', 'peer', 'ratio', 'aim', 'met'];
const widths = header.map((title, i) => Math.max(title.length, ...cells.map((row) => row[i]!.length)));
const line = (row: string[]) => '| ' + row.map((cell, i) => cell.padEnd(widths[i]!)).join(' | ') + ' |';
console.log(line(header));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
for (const row of cells) console.log(line(row));
