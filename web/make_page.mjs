// Makes the page one file: page.html with page.css, the loader and the page's two scripts
// (page_form.js, page_files.js) inlined without their comment lines, and the core's WebAssembly
// inlined into the loader as base64, with NOTICES.txt (the licences of what the page holds) in a
// comment at its top, so that a copy of the page carries them. The page's title is the module's.
// Writes the page and a JSON breakdown of its size.
//   node make_page.mjs CORE.wasm SOURCE_FOLDER OUT.html OUT-size.json
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [wasmPath, sourceFolder, pagePath, sizePath] = process.argv.slice(2);
const read = (name) => readFileSync(join(sourceFolder, name), "utf8");

const wasm = readFileSync(wasmPath);
const module = new WebAssembly.Module(wasm);
// What the module imports is what page_form.js gives it, and nothing else: a name left undefined
// by mistake would otherwise only fail when the page starts.
const pageImports = ["setFieldText", "getFieldText", "selectFieldEntry", "selectedFieldEntry",
                     "drawFormText"];
const imported = WebAssembly.Module.imports(module).map((each) => `${each.module}.${each.name}`);
const unexpected = imported.filter((name) => !pageImports.map((each) => `page.${each}`).includes(name));
if (unexpected.length) throw new Error(`the core imports what the page does not give: ${unexpected}`);

// The window's title (form/editor_window.h), as the module gives it: the tab shows it before the
// script runs, and without JavaScript; the script then names the open save in it.
function windowTitle() {
  const refuse = (name) => () => { throw new Error(`${name} is called while the page is made`); };
  const page = Object.fromEntries(pageImports.map((name) => [name, refuse(name)]));
  const { exports } = new WebAssembly.Instance(module, { page });
  exports._initialize();
  const memory = new Uint8Array(exports.memory.buffer);
  const start = exports.windowTitleText();
  return Buffer.from(memory.subarray(start, memory.indexOf(0, start))).toString("utf8");
}
const escapeHtml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

// The scripts go in without their lines of comment, which the sources keep: the page carries only
// what runs. A script that no longer parses without them (a comment line inside a template) fails
// here.
const withoutCommentLines = (name) => {
  const script = read(name).split("\n").filter((line) => !/^\s*\/\//.test(line)).join("\n");
  new Function(script);
  return script;
};
const wasmBase64 = wasm.toString("base64");
const loader = withoutCommentLines("loader.js").replace("@CORE_WASM_BASE64@", () => wasmBase64);
const scripts = ["page_form.js", "page_files.js"].map((name) => [name, withoutCommentLines(name)]);
const styles = read("page.css");
const notices = read("NOTICES.txt");
// Two hyphens could end the comment early in an older parser; none is needed.
if (notices.includes("--")) throw new Error("NOTICES.txt holds \"--\", which a comment may not");
const noticesComment = `<!--\n${notices}-->\n`;
const doctype = "<!doctype html>\n";
const html = read("page.html");
if (!html.startsWith(doctype)) throw new Error("page.html does not begin with " + doctype);
// Puts `text` in place of `marker`, which page.html must hold; a replacement function, so that
// "$" in the inlined texts is taken as it is.
const inline = (into, marker, text) => {
  if (!into.includes(marker)) throw new Error(`page.html holds no ${JSON.stringify(marker)}`);
  return into.replace(marker, () => text);
};
let page = inline(html, doctype, doctype + noticesComment);
page = inline(page, "@WINDOW_TITLE@", escapeHtml(windowTitle()));
page = inline(page, "/* page.css */\n", styles);
page = inline(page, "/* loader.js */\n", loader);
for (const [name, script] of scripts) page = inline(page, `/* ${name} */\n`, script);
for (const text of [loader, styles, ...scripts.map(([, script]) => script)])
  if (/<\/(script|style)/i.test(text)) throw new Error("an inlined text would end its element");

writeFileSync(pagePath, page);
const bytes = (text) => Buffer.byteLength(text);
const size = {
  page: bytes(page),
  wasm: wasm.length,
  wasmAsBase64: wasmBase64.length,
  loader: bytes(loader) - wasmBase64.length,
  script: scripts.reduce((sum, [, script]) => sum + bytes(script), 0),
  styles: bytes(styles),
  notices: bytes(noticesComment),
};
size.html = size.page - size.wasmAsBase64 - size.loader - size.script - size.styles - size.notices;
writeFileSync(sizePath, JSON.stringify(size, null, 2) + "\n");
console.log(`orvandel.html: ${size.page} bytes (WebAssembly ${size.wasm}, as base64 ` +
            `${size.wasmAsBase64}; loader ${size.loader}; page script ${size.script}; ` +
            `styles ${size.styles}; notices ${size.notices}; HTML ${size.html})`);
