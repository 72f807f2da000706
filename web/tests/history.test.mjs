// The page's history of saves, in headless Chromium: each Save first appends its line to the file
// `history` of the origin's private file system, History... lists the open save's entries in the
// core's words, and a chosen one goes back into the form and is saved as any edit.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  demoSave, dismissMessage, formValues, historyLine, historyLines, loadSave, makeSave,
  openAnotherTab, openHistory, openPage, pageFolder, putInPrivateFiles, readPrivateFile, recordOf,
  repository, startBrowser, typeInto, untilIdle,
} from "./page_driver.mjs";

const savedCaption = "File Saved";
const timePattern = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
let session;

before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.stop();
});

async function save(page) {
  await page.click("#save");
  return dismissMessage(page);
}

// Chooses the History dialog's entry `index`, by a double-click or by selecting it and pressing
// "Put in Form".
async function chooseEntry(page, index, how) {
  const option = `#history-list option:nth-child(${index + 1})`;
  if (how === "double-click") {
    await page.click(option, { count: 2 });
  } else {
    await page.click(option);
    assert.equal(await page.$eval("#history-take", (button) => button.disabled), false);
    await page.click("#history-take");
  }
  await page.waitForSelector("#history-dialog:not([open])");
  await untilIdle(page);
}

test("a Save notes its line first; History... lists it, and the record chosen is saved back",
     async (t) => {
  for (const how of ["double-click", "select and Put in Form"]) {
    await t.test(how, async () => {
      const page = await openPage(session);
      const original = makeSave(20000);
      assert.equal(await loadSave(page, "hero.sav", original), true);
      await typeInto(page, "hp", "999");
      assert.equal((await save(page)).caption, savedCaption);
      const edited = await readPrivateFile(page, "hero.sav");

      const [line, ...more] = await historyLines(page);
      assert.deepEqual(more, []);
      const [time, ...rest] = line;
      assert.match(time, timePattern);
      assert.ok(Math.abs(Date.parse(time) - Date.now()) < 60000, `${time} is not the time now`);
      assert.deepEqual(rest, ["page", "hero.sav", "20000", recordOf(original).toString("hex"),
                              recordOf(edited).toString("hex")]);

      const dialog = await openHistory(page);
      assert.deepEqual(dialog, {
        caption: "History", heading: "Saves of this file, newest first:",
        entries: [`@0  ${time}  page  Hit Points 87 \u2192 999`], listShown: true, empty: null,
        unreadable: null, take: "Put in Form", takeEnabled: false, cancel: "Cancel",
      });
      // Escape leaves everything as it was.
      await page.keyboard.press("Escape");
      await page.waitForSelector("#history-dialog:not([open])");
      assert.equal((await formValues(page)).hp, "999");
      assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), false);

      await openHistory(page);
      await chooseEntry(page, 0, how);
      assert.equal((await formValues(page)).hp, "87");
      assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), true);
      assert.match(await page.title(), /^hero\.sav\* - /);

      assert.equal((await save(page)).caption, savedCaption);
      assert.ok((await readPrivateFile(page, "hero.sav")).equals(original),
                "the save holds other bytes than it did before the first Save");
      const lines = await historyLines(page);
      assert.equal(lines.length, 2);
      assert.deepEqual(lines[1].slice(1), ["page", "hero.sav", "20000",
                                           recordOf(edited).toString("hex"),
                                           recordOf(original).toString("hex")]);
      const both = await openHistory(page);
      assert.deepEqual(both.entries, [`@0  ${lines[1][0]}  page  Hit Points 999 \u2192 87`,
                                      `@1  ${time}  page  Hit Points 87 \u2192 999`]);
      if (how === "double-click") {
        const folder = join(pageFolder, "screenshots");
        mkdirSync(folder, { recursive: true });
        await page.click("#history-list option");
        await page.screenshot({ path: join(folder, "history.png") });
      }
      await page.keyboard.press("Escape");
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }
});

test("History... lists the open save's entries only, newest first, each against what followed",
     async () => {
  const page = await openPage(session);
  const original = Buffer.from(demoSave);
  const record = recordOf(original);
  const edit = (hp) => {
    const changed = Buffer.from(record);
    changed.writeUInt16LE(hp, 79);
    return changed;
  };
  const time = (second) => `2026-12-13T07:45:0${second}.123Z`;
  const length = String(original.length);
  // Of hero.sav: a window's save, the command line's after it, then one that another program's
  // save replaced (hero.sav now holds neither record of it). Between them, another save's line,
  // a line that is not the history's, and a last line cut short.
  const lines = [
    historyLine(time(1), "window", "hero.sav", length, record, edit(1)),
    historyLine(time(2), "page", "other.sav", length, record, edit(5)),
    "not a line of the history\n",
    historyLine(time(3), "cli", "hero.sav", length, edit(1), edit(2)),
    historyLine(time(4), "page", "hero.sav", length, edit(2), edit(3)),
    historyLine(time(5), "page", "hero.sav", length, edit(3), edit(4)).slice(0, 100),
  ];
  await putInPrivateFiles(page, "history", Buffer.from(lines.join("")));
  assert.equal(await loadSave(page, "hero.sav", original), true);
  const dialog = await openHistory(page);
  assert.deepEqual(dialog.entries, [
    `@0  ${time(4)}  page  Hit Points 2 \u2192 3  [replaced since by another program]`,
    `@1  ${time(3)}  command line  Hit Points 1 \u2192 2`,
    `@2  ${time(1)}  window  Hit Points 87 \u2192 1`,
  ]);
  const at = (line) => lines.slice(0, line).join("").length;
  assert.equal(dialog.unreadable, `2 lines could not be read, at bytes ${at(2)} and ${at(5)}`);
  await page.addScriptTag({ path: join(repository, "web/node_modules/axe-core/axe.min.js") });
  const violations = await page.evaluate(async () =>
    (await window.axe.run(document.getElementById("history-dialog")))
      .violations.map((v) => `${v.id}: ${v.help}`));
  assert.deepEqual(violations, []);
  // The oldest: the form gets the record before it, the file's own.
  await chooseEntry(page, 2, "double-click");
  assert.equal((await formValues(page)).hp, "87");
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), false);
  await page.close();
});

test("History... with no save open says so; with a save that has no entry, the dialog says so",
     async () => {
  const page = await openPage(session);
  assert.deepEqual(await openHistory(page),
                   { caption: "History", text: "Open a saved game to see its history." });
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  const dialog = await openHistory(page);
  assert.deepEqual([dialog.entries, dialog.listShown, dialog.empty, dialog.takeEnabled],
                   [[], false, "No save of this file is in the history.", false]);
  await page.click("#history-cancel");
  await page.waitForSelector("#history-dialog:not([open])");
  await page.close();
});

test("a Save whose history cannot be written is refused, and the save is left as it was",
     async () => {
  const page = await openPage(session);
  await page.evaluate(async () =>
    (await navigator.storage.getDirectory()).getDirectoryHandle("history", { create: true }));
  const original = makeSave(20000);
  assert.equal(await loadSave(page, "hero.sav", original), true);
  await typeInto(page, "hp", "5");
  assert.deepEqual(await save(page), {
    caption: "Cannot Save",
    text: "Cannot save hero.sav: the history of saves could not be written to history (it is a " +
          "directory), so nothing was written to the save.",
  });
  assert.ok((await readPrivateFile(page, "hero.sav")).equals(original));
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), true);
  assert.deepEqual(await openHistory(page), {
    caption: "History", text: "Cannot read the history of saves history: it is a directory." });

  // Once the history can be written, the same edit is saved: the refusal left the page comparing
  // with the save as it is.
  await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("history"));
  assert.equal((await save(page)).caption, savedCaption);
  assert.equal((await readPrivateFile(page, "hero.sav")).readUInt16LE(20000 - 10806 + 79), 5);
  assert.equal((await historyLines(page)).length, 1);
  await page.close();
});

test("past 16 MiB the history keeps its newest 12 MiB of whole lines, the new one last",
     async () => {
  const page = await openPage(session);
  const limit = 16 * 1024 * 1024, kept = 12 * 1024 * 1024;
  const record = recordOf(demoSave);
  const other = historyLine("2026-01-01T00:00:00.000Z", "cli", "/saves/other.sav", "20000",
                            record, record);
  // Whole lines up to the limit exactly, a line of padding first: the next line passes it.
  const count = Math.floor((limit - 1) / other.length);
  const padding = "x".repeat(limit - count * other.length - 1) + "\n";
  await page.evaluate(async (padding, other, count) => {
    const root = await navigator.storage.getDirectory();
    const writable = await (await root.getFileHandle("history", { create: true })).createWritable();
    await writable.write(new Blob([padding, ...Array(count).fill(other)]));
    await writable.close();
  }, padding, other, count);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  await typeInto(page, "hp", "1");
  assert.equal((await save(page)).caption, savedCaption);

  const text = (await readPrivateFile(page, "history")).toString("latin1");
  assert.ok(text.length <= kept && text.length >= kept - other.length, `${text.length} bytes`);
  const lines = text.split("\n");
  assert.equal(lines.pop(), "");
  const last = lines.pop().split("\t");
  assert.deepEqual(last.slice(1, 4), ["page", "hero.sav", String(demoSave.length)]);
  assert.ok(lines.every((line) => line + "\n" === other), "a line was cut");
  assert.equal((await openHistory(page)).entries.length, 1);
  await page.keyboard.press("Escape");
  await page.close();
});

// Puts into the private file system's history the bytes of `parts`: texts, and runs of one byte
// ({ byte, count }), made in the page, so that 16 MiB need not pass through the test.
async function putHistory(page, parts) {
  await page.evaluate(async (parts) => {
    const root = await navigator.storage.getDirectory();
    const writable = await (await root.getFileHandle("history", { create: true }))
      .createWritable();
    await writable.write(new Blob(parts.map((part) =>
      typeof part === "string" ? part : new Uint8Array(part.count).fill(part.byte))));
    await writable.close();
  }, parts);
}

test("a history left torn, with NUL bytes or with a line over the limit takes the next Save's " +
     "line whole, and History... lists it and takes it back", async (t) => {
  const limit = 16 * 1024 * 1024;
  const record = recordOf(demoSave);
  const length = String(demoSave.length);
  const other = historyLine("2026-01-01T00:00:00.000Z", "cli", "/saves/other.sav", "20000",
                            record, record);
  const hero = historyLine("2026-01-02T00:00:00.000Z", "page", "hero.sav", length, record,
                           record);
  const skipped = `1 line could not be read, at byte ${other.length}`;
  const cases = [
    // A crash cut this save's last line short: glued to it, the new line could not be read.
    { name: "a torn last line", parts: [other, hero.slice(0, 60)], keptWhole: true, skipped },
    { name: "4096 NUL bytes", parts: [other, { byte: 0, count: 4096 }], keptWhole: true, skipped },
    // Past the limit with the new line, the trim keeps whole lines: the new one alone.
    { name: "a line over the limit", parts: [other, { byte: 0x78, count: limit }, "\n"],
      keptWhole: false, skipped: null },
  ];
  for (const { name, parts, keptWhole, skipped } of cases) {
    await t.test(name, async () => {
      const page = await openPage(session);
      await putHistory(page, parts);
      assert.equal(await loadSave(page, "hero.sav", demoSave), true);
      await typeInto(page, "hp", "150");
      assert.equal((await save(page)).caption, savedCaption);

      const history = await readPrivateFile(page, "history");
      const before = Buffer.concat(parts.map((part) =>
        typeof part === "string" ? Buffer.from(part) : Buffer.alloc(part.count, part.byte)));
      const added = keptWhole ? history.subarray(before.length + 1) : history;
      if (keptWhole) {
        assert.ok(history.subarray(0, before.length).equals(before), "the history was changed");
        assert.equal(history[before.length], 10, "no line break before the new line");
      } else {
        assert.ok(history.length < limit, `${history.length} bytes`);
      }
      const line = added.toString("latin1");
      assert.match(line, new RegExp(`^[^\\t\\n]+\\tpage\\thero\\.sav\\t${length}\\t` +
                                    `${record.toString("hex")}\\t[0-9a-f]{300}\\n$`));

      const dialog = await openHistory(page);
      assert.deepEqual([dialog.entries, dialog.unreadable],
                       [[`@0  ${line.split("\t")[0]}  page  Hit Points 87 \u2192 150`], skipped]);
      await chooseEntry(page, 0, "double-click");
      assert.equal((await formValues(page)).hp, "87");
      assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), true);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }
});

test("a Save's append waits for another tab's, under the history's lock, and keeps its line",
     async () => {
  const page = await openPage(session);
  const other = await openAnotherTab(page, session.address);
  const record = recordOf(demoSave);
  const otherLine = historyLine("2026-01-01T00:00:00.000Z", "page", "other.sav", "20000", record,
                                record);
  // The other tab holds the lock, its copy of the history open with its line written in it.
  await other.evaluate((line) => new Promise((held) => {
    window.appended = navigator.locks.request("orvandel-history", async () => {
      const handle = await (await navigator.storage.getDirectory())
        .getFileHandle("history", { create: true });
      const writable = await handle.createWritable({ keepExistingData: true });
      await writable.write({ type: "write", position: (await handle.getFile()).size, data: line });
      held();
      await new Promise((commit) => { window.commit = commit; });
      await writable.close();
    });
  }), otherLine);
  await page.bringToFront();
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  await typeInto(page, "hp", "5");
  await page.evaluate(() => { window.lastSave = window.orvandel.save(); });
  await other.waitForFunction(async () => (await navigator.locks.query()).pending
    .some((lock) => lock.name === "orvandel-history"), { polling: 50 });
  await other.evaluate(() => {
    window.commit();
    return window.appended;
  });
  assert.equal((await dismissMessage(page)).caption, savedCaption);
  assert.deepEqual((await historyLines(page)).map((line) => line[2]), ["other.sav", "hero.sav"]);
  await other.close();
  await page.close();
});
