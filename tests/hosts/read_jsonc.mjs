// Reads JSONC files the way VS Code reads its settings and mcp.json files
// (comments and trailing commas allowed) and prints, for each path given,
// one JSON line: {"path": ..., "errors": ["<code> at <offset>", ...], "value": ...}.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { parse, printParseErrorCode } = require("jsonc-parser");

for (const path of process.argv.slice(2)) {
  const errors = [];
  const value = parse(readFileSync(path, "utf8"), errors, { allowTrailingComma: true, disallowComments: false });
  const named = errors.map((error) => `${printParseErrorCode(error.error)} at ${error.offset}`);
  process.stdout.write(JSON.stringify({ path, errors: named, value: value ?? null }) + "\n");
}
