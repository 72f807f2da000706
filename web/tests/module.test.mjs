// The page's WebAssembly module on its own, without a browser: what its exports keep between the
// script's calls. The module is the one inlined into the built page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { pageFolder } from "./page_driver.mjs";

function loadModule() {
  const page = readFileSync(join(pageFolder, "orvandel.html"), "utf8");
  const base64 = page.match(/const coreModuleBase64 = "([A-Za-z0-9+/=]+)"/)[1];
  // A form with no field: what these tests call reads and writes none.
  const core = new WebAssembly.Instance(new WebAssembly.Module(Buffer.from(base64, "base64")), {
    page: {
      setFieldText: () => {},
      getFieldText: () => 0,
      selectFieldEntry: () => {},
      selectedFieldEntry: () => -1,
      drawFormText: () => {},
    },
  }).exports;
  core._initialize();
  return core;
}

// The NUL-terminated UTF-8 text at `address`.
function text(core, address) {
  const memory = new Uint8Array(core.memory.buffer);
  return Buffer.from(memory.subarray(address, memory.indexOf(0, address))).toString("utf8");
}

// Writes `words` where the module takes given text; returns their length in bytes.
function give(core, words) {
  const bytes = Buffer.from(words, "utf8");
  new Uint8Array(core.memory.buffer).set(bytes, core.givenTextBuffer());
  return bytes.length;
}

test("a message keeps its words when the question about unsaved edits is asked after it", () => {
  const core = loadModule();
  core.startPage();
  core.stageFile(0, give(core, "NotFoundError"), Date.now());
  assert.equal(core.openStaged(give(core, "missing.sav")), 0);
  const message = text(core, core.messageText());
  assert.match(message, /missing\.sav/);
  assert.equal(text(core, core.unsavedQuestion()), "Save changes to ?");
  assert.equal(text(core, core.messageText()), message);
  assert.equal(text(core, core.messageCaption()), "Cannot Open Saved Game");
});
