// One host session, run the same way with each client library line: connect
// over the library's stdio transport, initialize, list the tools, call every
// tool with good and bad arguments, ping, and close. The server is started
// through relay.mjs, so after the session the raw bytes it wrote are checked
// too: standard output carried nothing but responses, standard error nothing.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  CATALOGUE, CHECK_METHOD, END_MARKER, INSTRUCTIONS, NOT_CONFIGURED_MESSAGE, PROTOCOL_VERSION, SEP,
  SERVER_INFO, START_MARKER, SYNC_NOTE, assertToolError, assertToolResult, compact, managedSection,
  nativeJoin, prepareServer, projectKey, readRecord, relayedServer, removeFolder, scratchFolder, serverCommand,
  serverEnv, writeTree,
} from './lib.mjs';

const SITE = {
  // H1 number 2 has four words, paragraph number 2 has six; the term is in a list item.
  'index.html':
    '<!doctype html>\n<html><head><title>Home</title></head><body>\n' +
    '<h1>Fine heading</h1>\n<h1>One two three four</h1>\n' +
    '<p>Short paragraph here.</p>\n<p>This paragraph has exactly six words.</p>\n' +
    '<ul><li>Built with synergy, really.</li></ul>\n</body></html>\n',
  // The term in a table cell, in another letter case, one folder down.
  'docs/about.html': '<h1>About us</h1>\n<table><tr><td>Real SYNERGY here</td></tr></table>\n',
  // The term only where nobody reads it: an attribute, a script, a comment.
  'ok.html':
    '<h1>All good here</h1>\n<p>Plain words only.</p>\n<img alt="synergy">\n' +
    '<script>let synergy = 1;</script>\n<!-- synergy -->\n',
  'notes.txt': 'synergy synergy synergy\n',
};

const AGENTS_MD = '# Project rules\n\nKeep tests green.\n\n\n';

const GLOBAL_VALUES = {
  'website.maxH1Words': 3,
  'writing.blockedTerms': ['Synergy'],
  'writing.guidance': 'Kurze Sätze – klar.\n',
};
const PROJECT_VALUES = { 'website.maxParagraphWords': 5 };

/**
 * Registers the tests for one client library line.
 * lib: { Client, StdioClientTransport }, the library's own classes.
 */
export function clientSuite(label, lib) {
  describe(`${label}: one session through the client's stdio transport`, () => {
    sessionTests(label, lib);
  });
  describe(`${label}: the server spawned directly, standard error piped by the transport`, () => {
    directTests(label, lib);
  });
}

function sessionTests(label, { Client, StdioClientTransport }) {
  const s = {};  // the session's folders, client and record file
  const call = (name, args) => s.client.callTool({ name, arguments: args });

  before(async () => {
    s.scratch = scratchFolder(label.replace(/\W+/g, '-'));
    s.dataHome = path.join(s.scratch, 'data');
    s.project = path.join(s.scratch, 'project');
    s.site = path.join(s.project, 'site');
    s.other = path.join(s.scratch, 'other');
    s.settingsFile = path.join(s.dataHome, 'settings.json');
    s.recordFile = path.join(s.scratch, 'record.json');
    writeTree(s.site, SITE);
    writeTree(s.project, { 'AGENTS.md': AGENTS_MD });
    writeTree(s.scratch, {
      'other/readme.txt': 'no settings here\n',
      'bad/page.html': Buffer.from([0x3c, 0x70, 0x3e, 0x66, 0xff, 0x6f, 0x3c, 0x2f, 0x70, 0x3e]),
      'markers/AGENTS.md': `# Notes\n${START_MARKER}\nhalf a section\n`,
      'a-file.txt': 'not a folder\n',
    });
    mkdirSync(path.join(s.scratch, 'empty'));
    prepareServer();
    s.client = new Client({ name: 'velmora-interop', version: '1.0.0' });
    await s.client.connect(new StdioClientTransport(relayedServer(s.dataHome, s.scratch, s.recordFile)));
  });

  after(async () => {
    await s.client?.close();
    removeFolder(s.scratch);
  });

  it('initializes: the client accepts protocol version 2025-06-18 and the server information', () => {
    assert.deepEqual(s.client.getServerVersion(), SERVER_INFO);
    assert.deepEqual(s.client.getServerCapabilities(), { tools: {} });
    assert.equal(s.client.getInstructions(), INSTRUCTIONS);
    if (typeof s.client.getNegotiatedProtocolVersion === 'function') {
      assert.equal(s.client.getNegotiatedProtocolVersion(), PROTOCOL_VERSION);
    }
  });

  it('lists the four tools, each descriptor accepted by the client, exactly as announced', async () => {
    const { tools, nextCursor } = await s.client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name),
      ['get_settings', 'set_setting', 'check_website_copy', 'sync_agents_md']);
    for (const [index, expected] of CATALOGUE.entries()) {
      assert.deepEqual(tools[index], expected, `descriptor of ${expected.name}`);
    }
    assert.equal(nextCursor, undefined);
  });

  it('starts from empty settings: get_settings shows the storage path and the check is not configured', async () => {
    assertToolResult(await call('get_settings', {}), {
      effective: {}, global: {}, localOnly: true, project: null, storagePath: nativeJoin(s.dataHome, 'settings.json'),
    }, 'get_settings');
    assertToolResult(await call('check_website_copy', { path: s.site }), {
      configured: false, filesChecked: 0, message: NOT_CONFIGURED_MESSAGE, passed: false, violations: [],
    }, 'check_website_copy');
    assert.throws(() => readFileSync(s.settingsFile), { code: 'ENOENT' }, 'nothing creates the settings file');
  });

  it('set_setting saves globally and per project; get_settings shows both levels and the merge', async () => {
    for (const [key, value] of Object.entries(GLOBAL_VALUES)) {
      assertToolResult(await call('set_setting', { scope: 'global', key, value }),
        { key, localOnly: true, saved: true, scope: 'global', value }, `set_setting ${key}`);
    }
    // The folder written with a trailing separator names the same project.
    assertToolResult(await call('set_setting', {
      scope: 'project', projectPath: s.project + '/', key: 'website.maxParagraphWords', value: 5,
    }), { key: 'website.maxParagraphWords', localOnly: true, saved: true, scope: 'project', value: 5 },
    'set_setting for the project');

    const saved = readFileSync(s.settingsFile, 'utf8');
    assert.deepEqual(JSON.parse(saved),
      { version: 1, global: GLOBAL_VALUES, projects: { [projectKey(s.project)]: PROJECT_VALUES } });
    assert.ok(saved.endsWith('}\n'), 'the settings file ends with one line feed');

    const storagePath = nativeJoin(s.dataHome, 'settings.json');
    assertToolResult(await call('get_settings', {}), {
      effective: GLOBAL_VALUES, global: GLOBAL_VALUES, localOnly: true, project: null, storagePath,
    }, 'get_settings without a project');
    // Another spelling of the project folder finds the same values.
    assertToolResult(await call('get_settings', { projectPath: path.join(s.project, 'site') + '/..' }), {
      effective: { ...GLOBAL_VALUES, ...PROJECT_VALUES }, global: GLOBAL_VALUES, localOnly: true,
      project: PROJECT_VALUES, storagePath,
    }, 'get_settings for the project');
  });

  it('set_setting refuses bad arguments with the exact message and stores nothing', async () => {
    const before = readFileSync(s.settingsFile);
    const key = 'website.maxH1Words';
    const cases = [
      [{ scope: 'global', key, value: 81 }, 'H1 limit must be 1–80'],
      [{ scope: 'global', key, value: 0 }, 'H1 limit must be 1–80'],
      [{ scope: 'global', key, value: 12.5 }, 'H1 limit must be an integer'],
      [{ scope: 'global', key, value: '12' }, 'H1 limit must be an integer'],
      [{ scope: 'global', key: 'website.maxParagraphWords', value: 501 }, 'Paragraph limit must be 1–500'],
      [{ scope: 'global', key: 'writing.guidance', value: ' \t\u00a0' }, 'Guidance must be 1–1000 characters'],
      [{ scope: 'global', key: 'writing.blockedTerms', value: ['AI', ' ai '] }, 'Duplicate blocked term'],
      [{ scope: 'global', key: 'writing.blockedTerms', value: 'AI' }, 'Blocked terms must be an array'],
      [{ scope: 'global', key: 'Writing.guidance', value: 'x' }, 'Unknown setting key'],
      [{ scope: 'global', value: 3 }, 'key is required'],
      [{ scope: 'global', key }, 'value is required'],
      [{ key, value: 81 }, 'H1 limit must be 1–80'],
      [{ key, value: 3 }, 'scope is required'],
      [{ scope: 'Global', key, value: 3 }, 'scope must be global or project'],
      [{ scope: 'project', key, value: 3 }, 'projectPath is required for project settings'],
      [{ scope: 'project', projectPath: path.join(s.scratch, 'missing'), key, value: 3 }, 'Project folder not found'],
      [{ scope: 'project', projectPath: path.join(s.scratch, 'a-file.txt'), key, value: 3 }, 'Choose a project folder'],
    ];
    for (const [args, message] of cases) {
      assertToolError(await call('set_setting', args), message, `set_setting ${JSON.stringify(args)}`);
    }
    assert.deepEqual(readFileSync(s.settingsFile), before, 'the settings file is untouched');
    const { structuredContent } = await call('get_settings', {});
    assert.deepEqual(structuredContent.global, GLOBAL_VALUES, 'the settings in memory are untouched');
  });

  it('check_website_copy returns the report in structuredContent and as compact JSON text', async () => {
    const key = projectKey(s.project);
    const h1 = { element: 2, file: 'index.html', limit: 3, observed: 4, rule: 'website.maxH1Words' };
    const paragraph = { element: 2, file: 'index.html', limit: 5, observed: 6, rule: 'website.maxParagraphWords' };
    const term = (file) => ({ file, rule: 'writing.blockedTerms', term: 'Synergy' });
    const report = (fields) => ({ configured: true, method: CHECK_METHOD, ...fields });
    const cases = [
      // The project is found from the path: its paragraph limit applies.
      [{ path: s.site }, report({
        filesChecked: 3, passed: false, scope: key,
        violations: [term(`docs${SEP}about.html`), h1, paragraph, term('index.html')],
      })],
      // An explicit project without values of its own: only the global rules.
      [{ path: s.site, projectPath: s.other }, report({
        filesChecked: 3, passed: false, scope: projectKey(s.other),
        violations: [term(`docs${SEP}about.html`), h1, term('index.html')],
      })],
      [{ path: path.join(s.site, 'ok.html') }, report({ filesChecked: 1, passed: true, scope: key, violations: [] })],
      [{ path: path.join(s.scratch, 'bad', 'page.html'), projectPath: 5 },
        null, 'HTML must be UTF-8'],
      [{}, null, 'path is required'],
      [{ path: path.join(s.scratch, 'missing') }, null, 'HTML path not found'],
      [{ path: path.join(s.scratch, 'empty') }, null, 'No static HTML files found'],
      [{ path: s.site, projectPath: path.join(s.scratch, 'missing') }, null, 'Project folder not found'],
    ];
    for (const [args, expected, message] of cases) {
      const result = await call('check_website_copy', args);
      const context = `check_website_copy ${JSON.stringify(args)}`;
      if (expected) assertToolResult(result, expected, context);
      else assertToolError(result, message, context);
    }
  });

  it('sync_agents_md previews, applies only the managed section, then has nothing to change', async () => {
    const file = path.join(s.project, 'AGENTS.md');
    const section = managedSection([
      '- Writing guidance: Kurze Sätze – klar.',
      '- Avoid these terms in public copy: Synergy.',
      '- In static website HTML, keep each H1 at or below 3 words.',
      '- In static website HTML, keep each paragraph at or below 5 words.',
    ]);
    const result = (applied, wouldChange) => ({
      applied, managedSection: section, note: SYNC_NOTE,
      path: nativeJoin(projectKey(s.project), 'AGENTS.md'), wouldChange,
    });

    for (const apply of [undefined, false, 'true']) {
      const args = apply === undefined ? { projectPath: s.project } : { projectPath: s.project, apply };
      assertToolResult(await call('sync_agents_md', args), result(false, true), `preview ${JSON.stringify(args)}`);
    }
    assert.equal(readFileSync(file, 'utf8'), AGENTS_MD, 'a preview writes nothing');

    assertToolResult(await call('sync_agents_md', { projectPath: s.project, apply: true }), result(true, true), 'apply');
    assert.equal(readFileSync(file, 'utf8'), `# Project rules\n\nKeep tests green.\n\n${section}\n`);

    assertToolResult(await call('sync_agents_md', { projectPath: s.project, apply: true }), result(false, false),
      'second apply');
  });

  it('sync_agents_md failures are tool errors with the exact message and change nothing', async () => {
    const markers = path.join(s.scratch, 'markers', 'AGENTS.md');
    const before = readFileSync(markers);
    const cases = [
      [{}, 'projectPath is required'],
      [{ projectPath: 7, apply: true }, 'projectPath is required'],
      [{ projectPath: path.join(s.scratch, 'missing'), apply: true }, 'Project folder not found'],
      [{ projectPath: path.join(s.scratch, 'a-file.txt'), apply: true }, 'Choose a project folder'],
      [{ projectPath: path.join(s.scratch, 'markers'), apply: true }, 'AGENTS.md has malformed Settings markers'],
    ];
    for (const [args, message] of cases) {
      assertToolError(await call('sync_agents_md', args), message, `sync_agents_md ${JSON.stringify(args)}`);
    }
    assert.deepEqual(readFileSync(markers), before);
  });

  it('answers a tool name that matches no tool with the "Unknown tool" tool error', async () => {
    for (const name of ['get_setting', 'GET_SETTINGS', 'sync_agents_md ']) {
      assertToolError(await call(name, {}), 'Unknown tool', `tool ${JSON.stringify(name)}`);
    }
  });

  it('answers ping with an empty result', async () => {
    assert.deepEqual(await s.client.ping(), {});
  });

  it('ends with the input: standard output held only compact responses, standard error nothing', async () => {
    await s.client.close();
    s.client = null;
    const record = readRecord(s.recordFile);
    assert.equal(record.spawnError, null);
    assert.equal(record.stderr.toString('utf8'), '', 'standard error');
    assert.deepEqual({ code: record.code, signal: record.signal, relaySignal: record.relaySignal },
      { code: 0, signal: null, relaySignal: null }, 'the server ends by itself with status 0 when its input closes');

    const sent = record.stdin.toString('utf8').split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
    const initialize = sent.find((message) => message.method === 'initialize');
    assert.ok(initialize.params.protocolVersion > PROTOCOL_VERSION,
      `the client asked for a newer version (${initialize.params.protocolVersion})`);

    const text = record.stdout.toString('utf8');
    assert.ok(text.endsWith('\n'), 'standard output ends with a complete line');
    const responses = text.slice(0, -1).split('\n').map((line) => {
      let response;
      assert.doesNotThrow(() => { response = JSON.parse(line); }, `standard output line is not JSON: ${line}`);
      assert.equal(line, compact(response), 'every line is one compact JSON-RPC response');
      assert.equal(response.jsonrpc, '2.0', line);
      assert.ok('result' in response, `a result, not an error: ${line}`);
      return response;
    });
    const requests = sent.filter((message) => 'id' in message);
    assert.deepEqual(responses.map((response) => response.id), requests.map((request) => request.id),
      'one response per request, in order; none for notifications');

    // What the server sent, before the client library parsed it.
    const resultOf = (method) => responses[requests.findIndex((request) => request.method === method)].result;
    assert.deepEqual(resultOf('initialize'), {
      capabilities: { tools: {} }, instructions: INSTRUCTIONS, protocolVersion: PROTOCOL_VERSION, serverInfo: SERVER_INFO,
    });
    assert.deepEqual(resultOf('tools/list'), { tools: CATALOGUE });
  });
}

function directTests(label, { Client, StdioClientTransport }) {
  it('runs a session with nothing written to the piped standard error', async () => {
    const scratch = scratchFolder(label.replace(/\W+/g, '-'));
    try {
      prepareServer();
      const [command, ...args] = serverCommand();
      const dataHome = path.join(scratch, 'data');
      const transport = new StdioClientTransport({
        command, args, env: serverEnv(dataHome), cwd: scratch, stderr: 'pipe',
      });
      const errors = [];
      transport.stderr.on('data', (chunk) => errors.push(chunk));
      const client = new Client({ name: 'velmora-interop', version: '1.0.0' });
      await client.connect(transport);
      assertToolResult(await client.callTool({
        name: 'set_setting', arguments: { scope: 'global', key: 'writing.guidance', value: 'Plain words.' },
      }), { key: 'writing.guidance', localOnly: true, saved: true, scope: 'global', value: 'Plain words.' },
      'set_setting');
      assertToolError(await client.callTool({ name: 'get_settings', arguments: { projectPath: path.join(scratch, 'x') } }),
        'Project folder not found', 'get_settings');
      writeFileSync(path.join(scratch, 'page.html'), '<p>Plain words.</p>\n');
      assertToolResult(await client.callTool({ name: 'check_website_copy', arguments: { path: path.join(scratch, 'page.html') } }),
        { configured: false, filesChecked: 0, message: NOT_CONFIGURED_MESSAGE, passed: false, violations: [] },
        'check_website_copy with guidance only');
      await client.close();
      await new Promise((resolve) => setImmediate(resolve));
      assert.equal(Buffer.concat(errors).toString('utf8'), '', 'standard error');
    } finally {
      removeFolder(scratch);
    }
  });
}
