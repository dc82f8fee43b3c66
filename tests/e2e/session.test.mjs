// A real session of the official MCP client with kelvo_mcp on the stand-in Excel: sessions,
// workbooks, sheets, names, layout, saving and opening a copy, and a failing call.

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { allToolNames, call, connect } from './kelvo_client.mjs';

const sheetNames = (text) => JSON.parse(text).sheets.map((sheet) => sheet.name);

describe('tools/list', () => {
  it('lists all 20 tools sorted by name, each with an object schema', async () => {
    const { client } = await connect();
    try {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((tool) => tool.name), allToolNames);
      for (const tool of tools) {
        assert.equal(tool.inputSchema.type, 'object', tool.name);
        assert.ok(tool.description.length > 0, tool.name);
      }
    } finally {
      await client.close();
    }
  });
});

describe('a session on the stand-in Excel', () => {
  let client;
  let folder;
  const book = 'Book1';

  before(async () => {
    ({ client } = await connect());
    folder = mkdtempSync(path.join(tmpdir(), 'kelvo-e2e-'));
  });
  after(async () => {
    await client?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  const ok = async (name, args, text) => {
    const result = await call(client, name, args);
    assert.deepEqual(result, { text, isError: false }, name);
  };

  it('new_excel_session, list_excel_sessions and new_workbook', async () => {
    await ok('list_excel_sessions', {}, '[]');
    await ok('new_excel_session', {}, "Created new Excel session 'session-1'");
    await ok('list_excel_sessions', {}, '[{"id":"session-1","source":"managed","workbook_names":[]}]');
    await ok('new_workbook', { session_id: 'session-1' }, book);
    await ok('list_excel_sessions', {}, `[{"id":"session-1","source":"managed","workbook_names":["${book}"]}]`);
  });

  it('create_sheets and modify_sheet', async () => {
    await ok('create_sheets', { workbook_name: book, names: ['Data', 'Extra'] }, 'Created sheets');
    await ok('modify_sheet', { workbook_name: book, sheet_name: 'Extra', new_name: 'Notes', new_position: 1 },
      'Modified sheet');
    const sheets = await call(client, 'list_sheets', { session_id: 'session-1', workbook_name: book });
    assert.equal(sheets.isError, false);
    assert.deepEqual(sheetNames(sheets.text).sort(), ['Data', 'Notes', 'Sheet1']);
    assert.equal(sheetNames(sheets.text)[0], 'Notes');
  });

  it('manage_names', async () => {
    const done = 'Workbook name operation completed';
    await ok('manage_names', { workbook_name: book, action: 'create', name: 'Totals', refers_to: '=Data!$A$1:$B$2' },
      done);
    await ok('manage_names', { workbook_name: book, action: 'update', name: 'Totals', refers_to: '=Data!$A$1' }, done);
    await ok('manage_names', { workbook_name: book, action: 'delete', name: 'Totals' }, done);
  });

  it('insert_delete', async () => {
    await ok('insert_delete', {
      workbook_name: book, sheet_name: 'Data',
      operations: [
        { range: '2:2', operation: 'insert_entire_row' },
        { range: 'B:B', operation: 'delete_entire_column' },
      ],
    }, 'Insert/delete operation completed');
  });

  it('auto_fit and set_dimensions', async () => {
    await ok('auto_fit', { workbook_name: book, sheet_name: 'Data', range_ref: 'A:C' }, 'Auto-fit applied');
    await ok('set_dimensions', { workbook_name: book, sheet_name: 'Data', dimension: 'column', index: 2, size: 20.5 },
      'Dimensions updated');
  });

  it('recalculate_workbook', async () => {
    await ok('recalculate_workbook', { workbook_name: book }, 'Workbook recalculated');
  });

  it('save_copy_as, then open_excel_file of the saved copy', async () => {
    const copy = path.join(folder, 'Copy.xlsx');
    await ok('save_copy_as', { session_id: 'session-1', workbook_name: book, file_path: copy },
      `Saved copy of '${book}' to '${copy}'`);
    await ok('open_excel_file', { session_id: 'session-1', file_path: copy },
      `Opened '${copy}' in session 'session-1'`);
    const sessions = JSON.parse((await call(client, 'list_excel_sessions')).text);
    assert.deepEqual(sessions[0].workbook_names, [book, 'Copy.xlsx']);
    const sheets = await call(client, 'list_sheets', { workbook_name: 'Copy.xlsx' });
    assert.deepEqual(sheetNames(sheets.text), ['Notes', 'Data', 'Sheet1']);
  });

  it('delete_sheet', async () => {
    await ok('delete_sheet', { workbook_name: book, sheet_name: 'Notes', force: true }, 'Deleted sheet');
    const sheets = await call(client, 'list_sheets', { workbook_name: book });
    assert.deepEqual(sheetNames(sheets.text), ['Data', 'Sheet1']);
  });

  it('a failing call is answered with isError and the backend text', async () => {
    assert.deepEqual(await call(client, 'list_sheets', { workbook_name: 'Missing.xlsx' }),
      { text: 'Invalid index. (0x8002000B)', isError: true });
    assert.deepEqual(await call(client, 'list_sheets', { session_id: 'session-7', workbook_name: book }),
      { text: "Unknown Excel session id 'session-7' (0x80004005)", isError: true });
  });
});
