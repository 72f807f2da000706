// Makes the page one file: page.html with page.css, the loader and page.js inlined, and the
// core's WebAssembly inlined into the loader as base64, with NOTICES.txt (the licences of what
// the page holds) in a comment at its top, so that a copy of the page carries them. Writes the
// page and a JSON breakdown of its size.
//   node make_page.mjs CORE.wasm SOURCE_FOLDER OUT.html OUT-size.json
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [wasmPath, sourceFolder, pagePath, sizePath] = process.argv.slice(2);
const read = (name) => readFileSync(join(sourceFolder, name), "utf8");

const wasm = readFileSync(wasmPath);
// What the module imports is what page.js gives it, and nothing else: a name left undefined by
// mistake would otherwise only fail when the page starts.
const pageImports = ["setFieldText", "getFieldText", "selectFieldEntry", "selectedFieldEntry",
                     "drawFormText"];
const imported = WebAssembly.Module.imports(new WebAssembly.Module(wasm))
  .map((each) => `${each.module}.${each.name}`);
const unexpected = imported.filter((name) => !pageImports.map((each) => `page.${each}`).includes(name));
if (unexpected.length) throw new Error(`the core imports what the page does not give: ${unexpected}`);
const wasmBase64 = wasm.toString("base64");
const loader = read("loader.js").replace("@CORE_WASM_BASE64@", () => wasmBase64);
const script = read("page.js");
const styles = read("page.css");
const notices = read("NOTICES.txt");
// Two hyphens could end the comment early in an older parser; none is needed.
if (notices.includes("--")) throw new Error("NOTICES.txt holds \"--\", which a comment may not");
const noticesComment = `<!--\n${notices}-->\n`;
const doctype = "<!doctype html>\n";
if (!read("page.html").startsWith(doctype)) throw new Error("page.html does not begin with " + doctype);
// A replacement function, so that "$" in the inlined texts is taken as it is.
const page = read("page.html")
  .replace(doctype, () => doctype + noticesComment)
  .replace("/* page.css */\n", () => styles)
  .replace("/* loader.js */\n", () => loader)
  .replace("/* page.js */\n", () => script);
for (const text of [loader, script, styles])
  if (/<\/(script|style)/i.test(text)) throw new Error("an inlined text would end its element");

writeFileSync(pagePath, page);
const bytes = (text) => Buffer.byteLength(text);
const size = {
  page: bytes(page),
  wasm: wasm.length,
  wasmAsBase64: wasmBase64.length,
  loader: bytes(loader) - wasmBase64.length,
  script: bytes(script),
  styles: bytes(styles),
  notices: bytes(noticesComment),
};
size.html = size.page - size.wasmAsBase64 - size.loader - size.script - size.styles - size.notices;
writeFileSync(sizePath, JSON.stringify(size, null, 2) + "\n");
console.log(`orvandel.html: ${size.page} bytes (WebAssembly ${size.wasm}, as base64 ` +
            `${size.wasmAsBase64}; loader ${size.loader}; page script ${size.script}; ` +
            `styles ${size.styles}; notices ${size.notices}; HTML ${size.html})`);
