// Renders every .md file of a folder with micromark and its GitHub
// extensions into a .html file of the same name in another folder.
//
//     node render_second_opinion.mjs <markdown-folder> <html-folder>
//
// Raw HTML passes through unchanged, as md4c's renderer passes it: the
// extensions' tag filter (which writes "<" of a few tags such as script as
// text) is undone, since that known difference would otherwise hide the
// parsers' own.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { micromark } from "micromark";
import { gfm, gfmHtml } from "micromark-extension-gfm";

const [source, target] = process.argv.slice(2);
if (!source || !target) {
  console.error("usage: render_second_opinion.mjs <markdown-folder> <html-folder>");
  process.exit(2);
}
const options = {
  allowDangerousHtml: true,
  allowDangerousProtocol: true,
  extensions: [gfm()],
  htmlExtensions: [gfmHtml(), { exit: { htmlFlowData: rawHtml, htmlTextData: rawHtml } }],
};

function rawHtml(token) {
  this.raw(this.encode(this.sliceSerialize(token)));
}
for (const name of readdirSync(source)) {
  if (!name.endsWith(".md")) continue;
  const page = readFileSync(join(source, name));
  writeFileSync(join(target, name.slice(0, -3) + ".html"), micromark(page, options));
}
