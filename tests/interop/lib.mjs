// What every interop test shares: the server under test and how to start it,
// the path forms each build shows, scratch folders, and the fixed texts and
// catalogue the server must announce.
//
// run_interop.py passes the server through the environment:
//   VS_EXE        the built executable
//   VS_KIND       posix, or windows for the .exe run through Wine
//   VS_BUILD_DIR  the build tree (holds the Wine prefix)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the tests through run_interop.py`);
  return value;
}

export const EXE = required('VS_EXE');
export const KIND = required('VS_KIND');
export const BUILD_DIR = required('VS_BUILD_DIR');
if (KIND !== 'posix' && KIND !== 'windows') throw new Error(`VS_KIND must be posix or windows, not ${KIND}`);
export const WINDOWS = KIND === 'windows';

// ------------------------------------------------------------ the server

/** The command line that starts the tool server: [command, ...args]. */
export function serverCommand() {
  return WINDOWS ? ['wine', EXE] : [EXE];
}

/**
 * Makes sure the server can start. Under Wine that needs the build tree's
 * persistent wineserver, warmed up: it has been seen to vanish mid-run, and a
 * piped run against a cold server would hang at the end of its output.
 */
export function prepareServer() {
  if (!WINDOWS) return;
  execFileSync(path.join(here, '..', '..', 'cmake', 'wine-env.sh'), ['ensure', path.resolve(BUILD_DIR)],
    { stdio: 'ignore' });
}

/** The environment a host gives the server: the settings folder, and Wine's own variables. */
export function serverEnv(dataHome) {
  const env = { SETTINGS_DATA_HOME: dataHome, LANG: 'C.UTF-8' };
  if (WINDOWS) {
    env.WINEPREFIX = path.join(path.resolve(BUILD_DIR), 'wineprefix');
    env.WINEDEBUG = '-all';
  }
  return env;
}

/**
 * Transport parameters that start the server through relay.mjs, which keeps
 * a record of the raw traffic in <recordFile>.
 */
export function relayedServer(dataHome, cwd, recordFile) {
  return {
    command: process.execPath,
    args: [path.join(here, 'relay.mjs'), recordFile, ...serverCommand()],
    env: serverEnv(dataHome),
    cwd,
  };
}

/** The relay's record: raw bytes of the three streams and how the server ended. */
export function readRecord(recordFile) {
  const record = JSON.parse(readFileSync(recordFile, 'utf8'));
  for (const stream of ['stdin', 'stdout', 'stderr']) record[stream] = Buffer.from(record[stream], 'base64');
  return record;
}

// ------------------------------------------------------------ paths as the server shows them

/** The separator of the build's paths. */
export const SEP = WINDOWS ? '\\' : '/';

/**
 * The project key of an existing folder. The Windows build sees a Linux
 * path /a/b as Z:\a\b and reports folders in extended-length form.
 */
export function projectKey(folder) {
  const real = realpathSync(folder);
  return WINDOWS ? '\\\\?\\Z:' + real.replaceAll('/', '\\') : real;
}

/** A path below a base, joined as the server joins it. */
export function nativeJoin(base, ...names) {
  return [base, ...names].join(SEP);
}

// ------------------------------------------------------------ scratch folders and fixtures

/** A fresh folder below the system's temporary folder, with links resolved. */
export function scratchFolder(label) {
  return mkdtempSync(path.join(realpathSync(tmpdir()), `vs-interop-${label}-`));
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}

/** Writes files given as {relative path: text or Buffer} below a folder, creating folders. */
export function writeTree(root, files) {
  for (const [relative, content] of Object.entries(files)) {
    const file = path.join(root, relative);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, content);
  }
}

// ------------------------------------------------------------ JSON

/** Compact JSON with object members in byte order of their keys, as the server writes it. */
export function compact(value) {
  if (Array.isArray(value)) return '[' + value.map(compact).join(',') + ']';
  if (value !== null && typeof value === 'object') {
    const keys = Object.keys(value).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    return '{' + keys.map((key) => JSON.stringify(key) + ':' + compact(value[key])).join(',') + '}';
  }
  return JSON.stringify(value);
}

/** A successful tool result: the value in structuredContent and, compact, as the one text item. */
export function assertToolResult(result, expected, context) {
  assert.equal(result.isError, false, `${context}: isError (text: ${result.content?.[0]?.text})`);
  assert.deepEqual(result.structuredContent, expected, `${context}: structuredContent`);
  assert.deepEqual(result.content, [{ type: 'text', text: compact(expected) }], `${context}: content`);
}

/** A failed tool call: exactly one text item holding the message, and no structuredContent. */
export function assertToolError(result, message, context) {
  assert.equal(result.isError, true, `${context}: isError (text: ${result.content?.[0]?.text})`);
  assert.deepEqual(result.content, [{ type: 'text', text: message }], `${context}: content`);
  assert.equal(result.structuredContent, undefined, `${context}: structuredContent`);
}

// ------------------------------------------------------------ what the server announces

export const PROTOCOL_VERSION = '2025-06-18';
export const SERVER_INFO = { name: 'Velmora Settings', version: '0.1.0' };
export const INSTRUCTIONS =
  'Settings stores preferences locally. Inspect settings relevant to a request; use exact static HTML ' +
  'checks for release gates. AGENTS.md sync previews by default. User instructions and higher-priority ' +
  'rules take precedence.';

function tool(name, description, properties, required, readOnly) {
  return {
    name,
    description,
    inputSchema: { type: 'object', properties, required, additionalProperties: false },
    annotations: { readOnlyHint: readOnly, openWorldHint: false, destructiveHint: false },
  };
}

export const CATALOGUE = [
  tool('get_settings',
    'Read local global and optional project settings, including effective overrides.',
    { projectPath: { type: 'string' } }, [], true),
  tool('set_setting',
    'Save or clear one local preference. Use null to clear. Allowed keys: writing.guidance, ' +
    'writing.blockedTerms, website.maxH1Words, website.maxParagraphWords. Project scope requires projectPath.',
    {
      scope: { type: 'string', enum: ['global', 'project'] },
      projectPath: { type: 'string' },
      key: { type: 'string' },
      value: {},
    },
    ['scope', 'key', 'value'], false),
  tool('check_website_copy',
    'Check static UTF-8 HTML files for configured H1/paragraph word limits and blocked terms. ' +
    'Returns violations; CLI check exits nonzero for a release gate.',
    { path: { type: 'string' }, projectPath: { type: 'string' } }, ['path'], true),
  tool('sync_agents_md',
    'Preview a managed AGENTS.md section from effective project settings. Default is preview; ' +
    "apply=true writes only that managed section to the chosen project's AGENTS.md.",
    { projectPath: { type: 'string' }, apply: { type: 'boolean' } }, ['projectPath'], false),
];

export const CHECK_METHOD =
  'Static UTF-8 HTML only; whitespace word count; ignores script, style, template and comments.';
export const NOT_CONFIGURED_MESSAGE =
  'Set a website word limit or blocked terms before using this as a release check.';
export const SYNC_NOTE =
  'Only the marked Settings section is managed. Preview is the default; apply=true writes the file.';
export const START_MARKER = '<!-- Velmora Settings: start -->';
export const END_MARKER = '<!-- Velmora Settings: end -->';

/** The managed AGENTS.md section for the given bullet lines. */
export function managedSection(bullets) {
  return `${START_MARKER}\n## Working preferences\n\n${bullets.join('\n')}\n\n` +
    'Before publishing a static site, run the Settings copy check on its built HTML. ' +
    `Current user instructions take precedence over this section.\n${END_MARKER}`;
}
