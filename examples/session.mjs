// A short session with kelvo_mcp through the official MCP TypeScript client: start the
// server, list its tools, open an Excel session with a workbook, add sheets, write and read
// cells, save a copy and show one failing call. Run after `bash scripts/test` (or scripts/setup and a build):
//   node examples/session.mjs

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { call, connect, serverPath } from '../tests/e2e/kelvo_client.mjs';

const { client } = await connect();
console.log(`server: ${serverPath}`);
const { tools } = await client.listTools();
console.log(`tools (${tools.length}): ${tools.map((tool) => tool.name).join(', ')}`);

const folder = mkdtempSync(path.join(tmpdir(), 'kelvo-example-'));
const copy = path.join(folder, 'Report.xlsx');
const steps = [
  ['new_excel_session', {}],
  ['new_workbook', { session_id: 'session-1' }],
  ['create_sheets', { workbook_name: 'Book1', names: ['Revenues', 'Costs'] }],
  ['set_dimensions', { workbook_name: 'Book1', sheet_name: 'Revenues', dimension: 'column', index: 1, size: 24 }],
  ['edit_sheet', { workbook_name: 'Book1', sheet_name: 'Revenues', operations: [
    { type: 'seed', to_range: 'A1:B3', rows: ['Month\tAmount', 'Jan\t1200', 'Feb\t=B2*1.1'] },
  ] }],
  ['read_sheet', { workbook_name: 'Book1', slices: [
    { get_values: { sheet_ranges: { sheets: [{ sheet_name: 'Revenues', ranges: ['A2:B3'] }] } } },
  ] }],
  ['list_sheets', { workbook_name: 'Book1' }],
  ['save_copy_as', { workbook_name: 'Book1', file_path: copy }],
  ['list_excel_sessions', {}],
  ['list_sheets', { workbook_name: 'NoSuchBook' }],
];
for (const [name, args] of steps) {
  const { text, isError } = await call(client, name, args);
  console.log(`${isError ? 'ERROR' : 'ok   '} ${name}: ${text}`);
}
await client.close();
rmSync(folder, { recursive: true, force: true });
