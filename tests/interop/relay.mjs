// A transparent relay between an MCP client and the tool server:
//
//   node relay.mjs <record-file> <command> [arguments...]
//
// Starts <command> with this process's environment and folder, passes
// standard input through to it and its standard output back unchanged, and
// keeps its standard error. When the server has ended, writes the record
// file: every byte the client sent, every byte the server wrote to each
// stream, the server's exit status or signal, and whether this relay had to
// be stopped by a signal (the client stops a server that does not end when
// its input closes). The relay then exits with the server's status. A
// "{pid}" in <record-file> is replaced by the relay's process id, so a client
// that starts the server more than once leaves one record per start.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';

const [recordPattern, command, ...args] = process.argv.slice(2);
const recordFile = recordPattern.replaceAll('{pid}', String(process.pid));
const record = { stdin: [], stdout: [], stderr: [], relaySignal: null };

const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
child.on('error', (error) => {
  record.spawnError = String(error);
});

process.stdin.on('data', (chunk) => {
  record.stdin.push(chunk);
  child.stdin.write(chunk);
});
process.stdin.on('end', () => child.stdin.end());
// A server that ends before reading all input must not take the relay down.
child.stdin.on('error', () => {});

child.stdout.on('data', (chunk) => {
  record.stdout.push(chunk);
  process.stdout.write(chunk);
});
child.stderr.on('data', (chunk) => record.stderr.push(chunk));

for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => {
    record.relaySignal = signal;
    child.kill(signal);
  });
}

child.on('close', (code, signal) => {
  const bytes = (chunks) => Buffer.concat(chunks).toString('base64');
  writeFileSync(recordFile, JSON.stringify({
    stdin: bytes(record.stdin),
    stdout: bytes(record.stdout),
    stderr: bytes(record.stderr),
    code,
    signal,
    relaySignal: record.relaySignal,
    spawnError: record.spawnError ?? null,
  }));
  process.stdin.destroy();
  process.exitCode = code ?? 1;
});
