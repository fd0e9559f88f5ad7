// The 2.x client line set to protocol revision 2026-07-28 only: it probes
// with server/discover, never sends initialize, and has no fallback, so the
// session works only if the server speaks the stateless era. The server is
// started through relay.mjs; the client library starts it twice (a
// short-lived copy answers the probe, then the session's own), and each start
// leaves a record of the raw traffic.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { Client } from '@modelcontextprotocol/client';
import { StdioClientTransport } from '@modelcontextprotocol/client/stdio';

import {
  CATALOGUE, CHECK_METHOD, INSTRUCTIONS, SERVER_INFO, SYNC_NOTE, assertToolError, assertToolResult, compact,
  managedSection, nativeJoin, prepareServer, projectKey, readRecord, relayedServer, removeFolder, scratchFolder,
  writeTree,
} from './lib.mjs';

const REVISION = '2026-07-28';
const VERSION_KEY = 'io.modelcontextprotocol/protocolVersion';
const SERVER_INFO_KEY = 'io.modelcontextprotocol/serverInfo';

describe('client 2.x pinned to 2026-07-28: a session without the handshake', () => {
  const s = {};
  const call = (name, args) => s.client.callTool({ name, arguments: args });

  before(async () => {
    s.scratch = scratchFolder('client2-stateless');
    s.dataHome = path.join(s.scratch, 'data');
    s.project = path.join(s.scratch, 'project');
    s.records = path.join(s.scratch, 'records');
    writeTree(s.project, {
      'site/index.html': '<h1>One two three four</h1>\n<p>Short words.</p>\n',
      'AGENTS.md': '# Rules\n',
    });
    writeTree(s.records, { '.keep': '' });
    prepareServer();
    s.client = new Client({ name: 'velmora-interop-stateless', version: '1.0.0' },
      { versionNegotiation: { mode: { pin: REVISION } } });
    await s.client.connect(new StdioClientTransport(
      relayedServer(s.dataHome, s.scratch, path.join(s.records, 'record-{pid}.json'))));
  });

  after(async () => {
    await s.client?.close();
    removeFolder(s.scratch);
  });

  it('negotiates 2026-07-28 and takes the name and instructions from server/discover', () => {
    assert.equal(s.client.getNegotiatedProtocolVersion(), REVISION);
    assert.deepEqual(s.client.getServerVersion(), SERVER_INFO);
    assert.deepEqual(s.client.getServerCapabilities(), { tools: {} });
    assert.equal(s.client.getInstructions(), INSTRUCTIONS);
  });

  it('lists the four tools exactly as announced', async () => {
    const { tools, nextCursor } = await s.client.listTools();
    assert.deepEqual(tools, CATALOGUE);
    assert.equal(nextCursor, undefined);
  });

  it('calls each tool', async () => {
    const storagePath = nativeJoin(s.dataHome, 'settings.json');
    const key = 'website.maxH1Words';
    assertToolResult(await call('set_setting', { scope: 'global', key, value: 3 }),
      { key, localOnly: true, saved: true, scope: 'global', value: 3 }, 'set_setting');
    assertToolError(await call('set_setting', { scope: 'global', key, value: 81 }), 'H1 limit must be 1–80',
      'set_setting out of range');
    assertToolResult(await call('get_settings', {}), {
      effective: { [key]: 3 }, global: { [key]: 3 }, localOnly: true, project: null, storagePath,
    }, 'get_settings');
    assertToolResult(await call('check_website_copy', { path: path.join(s.project, 'site'), projectPath: s.project }), {
      configured: true, filesChecked: 1, method: CHECK_METHOD, passed: false, scope: projectKey(s.project),
      violations: [{ element: 1, file: 'index.html', limit: 3, observed: 4, rule: key }],
    }, 'check_website_copy');
    assertToolResult(await call('sync_agents_md', { projectPath: s.project }), {
      applied: false, managedSection: managedSection(['- In static website HTML, keep each H1 at or below 3 words.']),
      note: SYNC_NOTE, path: nativeJoin(projectKey(s.project), 'AGENTS.md'), wouldChange: true,
    }, 'sync_agents_md');
    assertToolError(await call('get_settings', { projectPath: path.join(s.scratch, 'missing') }),
      'Project folder not found', 'get_settings of a missing folder');
    assertToolError(await call('no_such_tool', {}), 'Unknown tool', 'a tool name that matches no tool');
  });

  it('ends with the input; on the wire every request named 2026-07-28 and no initialize was sent', async () => {
    await s.client.close();
    s.client = null;
    const records = readdirSync(s.records).filter((name) => name.endsWith('.json'))
      .map((name) => readRecord(path.join(s.records, name)));
    const exchanges = [];
    const starts = records.map((record) => {
      assert.equal(record.spawnError, null);
      assert.equal(record.stderr.toString('utf8'), '', 'standard error');
      const sent = record.stdin.toString('utf8').split('\n').filter((line) => line !== '')
        .map((line) => JSON.parse(line));
      const text = record.stdout.toString('utf8');
      const received = text === '' ? [] : text.slice(0, -1).split('\n');
      for (const line of received) assert.equal(line, compact(JSON.parse(line)), 'compact response lines');
      const requests = sent.filter((message) => 'id' in message);
      assert.equal(received.length, requests.length, 'one response per request');
      requests.forEach((request, index) => exchanges.push({ request, response: JSON.parse(received[index]) }));
      return { record, methods: requests.map((request) => request.method) };
    });
    // The library answers its probe on a short-lived copy of the server,
    // which it stops with a signal once it has the answer.
    const session = starts.filter(({ methods }) => methods.some((method) => method !== 'server/discover'));
    assert.equal(session.length, 1, `one start serves the session (${JSON.stringify(starts.map((start) => start.methods))})`);
    const { code, signal, relaySignal } = session[0].record;
    assert.deepEqual({ code, signal, relaySignal }, { code: 0, signal: null, relaySignal: null },
      'the session\'s server ends by itself with status 0 when its input closes');
    for (const probe of starts.filter((start) => start !== session[0])) {
      assert.deepEqual(probe.methods, ['server/discover'], 'a probe copy is sent server/discover only');
    }

    const methods = exchanges.map(({ request }) => request.method);
    assert.ok(methods.includes('server/discover'), `the client probed (methods: ${methods})`);
    assert.ok(!methods.includes('initialize'), `no handshake (methods: ${methods})`);
    for (const { request, response } of exchanges) {
      const context = `${request.method} ${JSON.stringify(request.params)}`;
      assert.equal(request.params?._meta?.[VERSION_KEY], REVISION, context);
      assert.ok('result' in response, `a result: ${JSON.stringify(response)}`);
      assert.equal(response.result.resultType, 'complete', context);
      assert.deepEqual(response.result._meta, { [SERVER_INFO_KEY]: SERVER_INFO }, context);
    }
    const resultOf = (method) => exchanges.find(({ request }) => request.method === method).response.result;
    assert.deepEqual(resultOf('server/discover'), {
      _meta: { [SERVER_INFO_KEY]: SERVER_INFO }, cacheScope: 'public', capabilities: { tools: {} },
      instructions: INSTRUCTIONS, resultType: 'complete', supportedVersions: [REVISION], ttlMs: 3600000,
    });
    assert.deepEqual(resultOf('tools/list'), {
      _meta: { [SERVER_INFO_KEY]: SERVER_INFO }, cacheScope: 'public', resultType: 'complete', tools: CATALOGUE,
      ttlMs: 3600000,
    });
    assert.deepEqual(readFileSync(path.join(s.project, 'AGENTS.md'), 'utf8'), '# Rules\n', 'a preview wrote nothing');
  });
});
