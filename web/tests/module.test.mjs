// The page's WebAssembly module on its own, without a browser: what its exports keep between the
// script's calls. The module is the one inlined into the built page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { demoSave, historyLine, pageFolder, recordOf } from "./page_driver.mjs";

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

test("History... counts the lines it cannot read and names the history's first, handed the last " +
     "first", () => {
  const core = loadModule();
  core.startPage();
  core.startHistoryEntries();
  const record = recordOf(demoSave);
  const whole = historyLine("2026-01-01T00:00:00.000Z", "cli", "/saves/other.sav", "20000",
                            record, record).slice(0, -1);
  // [where it begins, its text or its length alone, whether a line break ends it], newest first.
  const lines = [
    [900, whole, false],  // well formed, but cut short before its line break
    [800, "", true],  // holds nothing: no harm
    [700, whole, true],  // another save's: read, not listed
    [600, core.givenLineSize() + 1, true],  // too long to be the history's
    [400, "not a line", true], [300, "\0\0\0", true], [200, "x\ty", true], [0, "z", true],
  ];
  for (const [offset, line, ended] of lines) {
    let length = line;
    if (typeof line === "string") {
      const bytes = Buffer.from(line);
      new Uint8Array(core.memory.buffer).set(bytes, core.givenLineBuffer());
      length = bytes.length;
    }
    assert.equal(core.historyEntrySummary(length, offset, ended), 0);
  }
  assert.equal(text(core, core.historyUnreadableNotice()),
               "6 lines could not be read, at bytes 0, 200, 300, 400, ...");
  core.startHistoryEntries();
  assert.equal(text(core, core.historyUnreadableNotice()), "");
});
