// The official MCP client connected to a real kelvo_mcp, shared by the e2e tests, the example
// and the benchmark. The program is $KELVO_MCP, else build/server/kelvo_mcp of this checkout.

import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const serverPath =
  process.env.KELVO_MCP ??
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../build/server/kelvo_mcp');

// Starts the server and completes the handshake. `stderr` collects what the server prints.
export async function connect() {
  const transport = new StdioClientTransport({ command: serverPath, args: [], stderr: 'pipe' });
  let stderr = '';
  transport.stderr?.on('data', (chunk) => { stderr += chunk; });
  const client = new Client({ name: 'kelvo-e2e', version: '1.0.0' });
  await client.connect(transport);
  return { client, stderr: () => stderr };
}

// Calls a tool and gives its one text and whether it is an error text.
export async function call(client, name, args = {}) {
  const result = await client.callTool({ name, arguments: args });
  if (result.content.length !== 1 || result.content[0].type !== 'text') {
    throw new Error(`${name}: expected one text item, got ${JSON.stringify(result.content)}`);
  }
  return { text: result.content[0].text, isError: result.isError };
}

// The registered tools that the e2e suites expect, in "tools/list" order (by name).
export const allToolNames = [
  'auto_fit', 'conditional_format', 'copy_between_sheets', 'create_sheets', 'delete_sheet', 'edit_sheet',
  'insert_delete', 'list_excel_sessions', 'list_sheets', 'manage_names', 'modify_sheet', 'new_excel_session',
  'new_workbook', 'open_excel_file', 'process_files_with_script', 'read_sheet', 'recalculate_workbook',
  'save_copy_as', 'set_cell_styles', 'set_dimensions',
];

// A new Excel session of the server's own with one new workbook.
export async function newWorkbook(client) {
  const session = await call(client, 'new_excel_session');
  const session_id = /'(session-\d+)'/.exec(session.text)?.[1];
  if (session.isError || !session_id) throw new Error(`new_excel_session: ${session.text}`);
  const workbook = await call(client, 'new_workbook', { session_id });
  if (workbook.isError) throw new Error(`new_workbook: ${workbook.text}`);
  return { session_id, workbook_name: workbook.text };
}
