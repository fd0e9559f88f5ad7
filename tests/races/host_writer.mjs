// A host saving ~/.claude.json while install runs, in one of two ways:
//   in-place: every other save Node's own fs.writeFileSync (open with
//             truncation, then write), the others the same two steps with a
//             pause of 3 ms between them, as a slow disk gives;
//   rename:   a new copy written beside the file and renamed over it.
// Every save bumps "numStartups". Before each save the writer reads the file
// and counts what install did to it: "lost" when the file no longer holds
// the host's own state (replaced by our entry alone), "back" when the count
// went back (an older copy put back over a newer one). Saves every 20 ms or
// so until its standard input closes, then prints {"saves", "lost", "back"}
// as JSON.
import fs from "node:fs";

const [mode, path] = process.argv.slice(2);
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
const filler = "x".repeat(200 * 1024);
let state = { numStartups: 0, projects: { filler }, mcpServers: {} };
let saves = 0;
let lost = 0;
let back = 0;
let stop = false;
process.stdin.on("end", () => { stop = true; });
process.stdin.resume();

function look() {
  let text;
  try {
    text = fs.readFileSync(path, "utf8");
  } catch {
    return;
  }
  if (text.trim() === "") return;  // our own save in the middle
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return;
  }
  if (value.projects === undefined) {
    lost += 1;
  } else if (value.numStartups < state.numStartups) {
    back += 1;
  }
  // Keep whatever install put in, as a host that rereads its file does.
  if (value.mcpServers !== undefined) state.mcpServers = value.mcpServers;
}

function save() {
  state.numStartups += 1;
  const text = JSON.stringify(state, null, 2);
  if (mode === "rename") {
    const temporary = path + ".host-tmp";
    fs.writeFileSync(temporary, text);
    fs.renameSync(temporary, path);
  } else if (saves % 2 === 0) {
    fs.writeFileSync(path, text);
  } else {
    const fd = fs.openSync(path, "w");
    pause(3);
    fs.writeSync(fd, text);
    fs.closeSync(fd);
  }
  saves += 1;
}

function cycle() {
  if (stop) {
    process.stdout.write(JSON.stringify({ saves, lost, back }) + "\n");
    return;
  }
  look();
  save();
  setTimeout(cycle, 20);
}
fs.writeFileSync(path, JSON.stringify(state, null, 2));
cycle();
