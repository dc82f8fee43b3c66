// Round trips through the official MCP client to a real kelvo_mcp on the stand-in Excel:
// the median of list_excel_sessions, and of a read_sheet values read of 100,000 cells
// (10 columns by 10,000 rows, seeded first). Run by hand, not in CI:
//   node bench/mcp_round_trip.mjs

import { performance } from 'node:perf_hooks';
import { call, connect, newWorkbook, serverPath } from '../tests/e2e/kelvo_client.mjs';

const median = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function timed(runs, once) {
  const samples = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    await once();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

async function expectSuccess(client, name, args) {
  const result = await call(client, name, args);
  if (result.isError) throw new Error(`${name}: ${result.text}`);
  return result;
}

const { client } = await connect();
console.log(`server: ${serverPath}`);
const target = await newWorkbook(client);

const sessions = await timed(500, () => expectSuccess(client, 'list_excel_sessions', {}));
console.log(`list_excel_sessions: median ${sessions.toFixed(3)} ms over 500 calls`);

const row = Array.from({ length: 10 }, (_, column) => `${column + 1}.5`).join('\t');
await expectSuccess(client, 'edit_sheet', {
  ...target, sheet_name: 'Sheet1',
  operations: [{ type: 'seed', to_range: 'A1:J10000', rows: Array(10000).fill(row) }],
});
const slices = [{ get_values: { sheet_ranges: { sheets: [{ sheet_name: 'Sheet1', ranges: ['A1:J10000'] }] } } }];
const read = await timed(20, () => expectSuccess(client, 'read_sheet', { ...target, slices }));
console.log(`read_sheet get_values of 100,000 cells: median ${read.toFixed(1)} ms over 20 calls`);
await client.close();
