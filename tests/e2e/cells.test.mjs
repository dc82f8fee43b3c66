// Cell contents, reading, styles, conditional formats and scripts through the official
// client, on the stand-in Excel behind the COM backend.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { call, connect, newWorkbook } from './kelvo_client.mjs';

describe('cells on the stand-in Excel', () => {
  let client;
  let target;
  const sheet = 'Sheet1';

  before(async () => {
    ({ client } = await connect());
    target = await newWorkbook(client);
  });
  after(async () => client?.close());

  const ok = async (name, args) => {
    const result = await call(client, name, { ...target, ...args });
    assert.equal(result.isError, false, `${name}: ${result.text}`);
    return result.text;
  };
  const read = async (kind, range) => {
    const text = await ok('read_sheet', {
      slices: [{ [kind]: { sheet_ranges: { sheets: [{ sheet_name: sheet, ranges: [range] }] } } }],
    });
    const slice = JSON.parse(text).slices[0][kind];
    return slice.sheets[0].ranges[0].cells;
  };

  it('edit_sheet: seed, copy, cut and clear; read_sheet values', async () => {
    await ok('edit_sheet', {
      sheet_name: sheet,
      operations: [
        { type: 'seed', to_range: 'A1:B2', rows: ['Name\tScore', 'Ada\t3'] },
        { type: 'copy_from_range', to_range: 'D1:E2', from_range: 'A1:B2' },
        { type: 'cut_from_range', to_range: 'G1:H2', from_range: 'D1:E2' },
        { type: 'clear', to_range: 'A2:B2' },
      ],
    });
    assert.deepEqual(await read('get_values', 'A1:H2'), [
      { address: 'A1', value: 'Name' }, { address: 'B1', value: 'Score' },
      { address: 'G1', value: 'Name' }, { address: 'H1', value: 'Score' },
      { address: 'G2', value: 'Ada' }, { address: 'H2', value: 3.0 },
    ]);
  });

  it('read_sheet: formulas and formatted values', async () => {
    await ok('edit_sheet', { sheet_name: sheet, operations: [{ type: 'seed', to_range: 'C1', rows: ['=H2*2'] }] });
    assert.deepEqual(await read('get_formulas', 'C1'), [{ address: 'C1', formula: '=H2*2' }]);
    const formatted = await read('get_formatted_values', 'G2:H2');
    assert.deepEqual(formatted.map((cell) => cell.address), ['G2', 'H2']);
  });

  it('set_cell_styles, then read_sheet styles', async () => {
    const text = await ok('set_cell_styles', {
      sheet_name: sheet,
      updates: [{ cells: ['A1:B1'], style: { font: { Set: { bold: { Set: true } } } } }],
    });
    assert.ok(text.length > 0);
    const styles = await read('get_styles', 'A1');
    assert.equal(styles[0].address, 'A1');
    assert.equal(styles[0].font.bold, true);
  });

  it('conditional_format: create, modify and delete a rule', async () => {
    const count = async () => {
      const sheets = JSON.parse(await ok('list_sheets', {})).sheets;
      return sheets.find((each) => each.name === sheet).num_conditional_formats;
    };
    await ok('conditional_format', {
      sheet_name: sheet,
      action: { type: 'create', items: [{ ranges: ['H1:H10'], format_type: { CellValue: {
        operator: 'GreaterThan', formula1: '2', formula2: null, format: { fill: { color: '#C6EFCE' } } } } }] },
    });
    assert.equal(await count(), 1);
    await ok('conditional_format', {
      sheet_name: sheet, action: { type: 'modify', items: [{ position: 0, stop_if_true: true }] },
    });
    await ok('conditional_format', { sheet_name: sheet, action: { type: 'delete', positions: [0] } });
    assert.equal(await count(), 0);
  });

  it('process_files_with_script writes through the excel object', async () => {
    const result = await call(client, 'process_files_with_script', {
      files: [], session_id: target.session_id, workbook_id: target.workbook_name,
      script: "excel.setCellValue({ sheet_name: 'Sheet1', cell: 'J1', value: 42 }); return 'done';",
    });
    assert.equal(result.isError, false, result.text);
    assert.deepEqual(await read('get_values', 'J1'), [{ address: 'J1', value: 42.0 }]);
  });
});
