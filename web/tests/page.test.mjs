// The page as a player uses it, in headless Chromium: Open, edit, Save through a handle of the
// origin-private file system and through a download; refusals; code pages; accessibility.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  answerQuestion, demoSave, differOnlyInRecord, dismissMessage, formValues, hint, historyLines,
  lastOpenLoaded, loadSave, makeSave,
  openPage, openPrivateFile, pageFolder, putInPrivateFiles, readPrivateFile, recordDistanceFromEnd,
  repository, savedByCommandLine, startBrowser, typeInto,
} from "./page_driver.mjs";

const savedText = "File has been saved        ";
let session;

before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.stop();
});

test("the page is one file of at most 96 KB that asks for nothing over the network", async () => {
  const page = await openPage(session);
  assert.ok(readFileSync(join(pageFolder, "orvandel.html")).length <= 96 * 1024);
  assert.deepEqual(page.requests, [session.address]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("every kind of field is edited and saved in place, as orvandel-cli saves the same edits",
     async () => {
  const page = await openPage(session);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  const loaded = await formValues(page);
  assert.equal(loaded.name, "Aldric Thornvale");
  assert.equal(loaded["hp-max"], "112");
  assert.equal(loaded.level, "Level 7:  Gallant");
  await page.screenshot({ path: join(pageFolder, "page-screenshot.png") });

  await typeInto(page, "name", "Brenna of the Vale");
  await typeInto(page, "hp", "123");
  await page.focus('#form [name="hp-max"]');
  await page.keyboard.press("ArrowUp");  // 112 -> 113
  await typeInto(page, "ac", "99");
  await page.keyboard.press("ArrowUp");  // the top of a two-digit field: stays 99
  await typeInto(page, "strength", "1");
  await page.keyboard.press("ArrowDown");  // the bottom: stays 1
  await page.click('#form [name="sp"] + .arrows span:first-child');  // 40 -> 41, by the mouse
  await page.select('#form [name="level"]', "Level 10:  Hero");
  await page.select('#form [name="long-edged"]', "Master");
  await page.select('#form [name="healing"]', "Initiate");
  // Text in a number field is refused, and the field keeps its digits.
  await typeInto(page, "exp", "12");
  await page.type('#form [name="exp"]', "a");
  assert.equal(await hint(page), "Not taken: a number field takes digits only.");
  const edited = await formValues(page);
  assert.deepEqual(
    [edited["hp-max"], edited.ac, edited.strength, edited.sp, edited.exp],
    ["113", "99", "1", "41", "12"]);

  await page.keyboard.down("Control");
  await page.keyboard.press("s");
  await page.keyboard.up("Control");
  assert.deepEqual(await dismissMessage(page), { caption: "File Saved", text: savedText });

  const saved = await readPrivateFile(page, "hero.sav");
  const expected = savedByCommandLine(demoSave, [
    "name=Brenna of the Vale", "hp=123", "hp-max=113", "ac=99", "strength=1", "sp=41",
    "level=Hero", "long-edged=Master", "healing=Initiate", "exp=12"]);
  assert.ok(differOnlyInRecord(demoSave, saved));
  assert.ok(saved.equals(expected), "the page saved other bytes than orvandel-cli");
  // Saved: nothing is left to lose, so leaving asks nothing.
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), false);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a save changed behind the page is not written over", async (t) => {
  const cases = [
    ["its record rewritten", (bytes) => {
      const changed = Buffer.from(bytes);
      changed.write("Someone Else", bytes.length - recordDistanceFromEnd, "latin1");
      return changed;
    }],
    ["one byte longer", (bytes) => Buffer.concat([bytes, Buffer.from([0])])],
    ["one byte shorter, its record moved", (bytes) => bytes.subarray(1)],
  ];
  for (const [change, rewrite] of cases) {
    await t.test(change, async () => {
      const page = await openPage(session);
      const original = makeSave(20000);
      assert.equal(await loadSave(page, "changing.sav", original), true);
      await typeInto(page, "hp", "5");
      const otherWriter = rewrite(original);
      await putInPrivateFiles(page, "changing.sav", otherWriter);
      await page.click("#save");
      const message = await dismissMessage(page);
      assert.equal(message.caption, "Cannot Save");
      assert.match(message.text, /changing\.sav/);
      assert.match(message.text, /has changed on disk since it was opened/);
      assert.ok((await readPrivateFile(page, "changing.sav")).equals(otherWriter));
      await page.close();
    });
  }
});

test("a file that cannot hold a character is refused, and the page keeps what it showed",
     async (t) => {
  const cases = [
    ["a file of 10805 bytes", "short.sav", false,
     "the file is shorter than 10806 bytes, so it holds no character"],
    ["an empty file", "empty.sav", false,
     "the file is shorter than 10806 bytes, so it holds no character"],
    ["a directory", "saves", true, "it is a directory"],
    ["an SPSS data file", "survey.sav", false, "it is an SPSS data file, not a saved game"],
  ];
  const page = await openPage(session);
  await putInPrivateFiles(page, "hero.sav", demoSave);
  await putInPrivateFiles(page, "short.sav", makeSave(recordDistanceFromEnd - 1));
  await putInPrivateFiles(page, "empty.sav", Buffer.alloc(0));
  // SPSS's data files are *.sav too, long enough to hold a record, and say so at their start.
  const spss = makeSave(20000);
  spss.write("$FL2@(#) SPSS DATA FILE");
  await putInPrivateFiles(page, "survey.sav", spss);
  await openPrivateFile(page, "hero.sav");
  assert.equal(await lastOpenLoaded(page), true);
  await typeInto(page, "hp", "7");  // an edit that a failed Open must not touch
  const shown = await formValues(page);
  for (const [what, name, directory, reason] of cases) {
    await t.test(what, async () => {
      await openPrivateFile(page, name, directory);
      await answerQuestion(page, "discard");  // the edit: Open asks first
      const message = await dismissMessage(page);
      assert.equal(message.caption, "Cannot Open Saved Game");
      assert.ok(message.text.includes(name), message.text);
      assert.ok(message.text.includes(reason), message.text);
      assert.equal(await lastOpenLoaded(page), false);
      assert.deepEqual(await formValues(page), shown);
    });
  }
  // Save still writes the file that was loaded.
  await page.click("#save");
  assert.equal((await dismissMessage(page)).text, savedText);
  assert.ok((await readPrivateFile(page, "hero.sav"))
    .equals(savedByCommandLine(demoSave, ["hp=7"])));
  await page.close();
});

test("Save before any Open says there is no file to save", async () => {
  const page = await openPage(session);
  await page.click("#save");
  assert.deepEqual(await dismissMessage(page), { caption: "Error", text: "No file to save         " });
  await page.close();
});

test("without File System Access, Open takes a file input and Save downloads the whole file",
     async () => {
  const folder = mkdtempSync(join(tmpdir(), "orvandel-download-"));
  try {
    const original = makeSave(70000);
    const path = join(folder, "upload", "camp.sav");
    mkdirSync(join(folder, "upload"));
    writeFileSync(path, original);
    const page = await openPage(session, () => {
      delete window.showOpenFilePicker;
      delete window.DataTransferItem.prototype.getAsFileSystemHandle;
    });
    const downloads = join(folder, "downloads");
    const client = await session.browser.target().createCDPSession();
    await client.send("Browser.setDownloadBehavior", {
      behavior: "allow", downloadPath: downloads, browserContextId: page.browserContext().id });

    // Ctrl+O opens the file chooser of the page's file input.
    const [chooser] = await Promise.all([
      page.waitForFileChooser(),
      page.keyboard.down("Control").then(() => page.keyboard.press("o"))
        .then(() => page.keyboard.up("Control")),
    ]);
    await chooser.accept([path]);
    await page.waitForFunction(() => document.querySelector('[name="name"]').value !== "");
    assert.equal(await page.$$eval("#recent button", (buttons) => buttons.length), 0,
                 "a file without a handle is not listed among the saves opened last");
    await typeInto(page, "talent", "42");
    await page.select('#form [name="wizardry"]', "Maren");
    await page.click("#save");
    const message = await dismissMessage(page);
    assert.equal(message.caption, "File Saved");
    assert.match(message.text, /downloaded as camp\.sav/);

    const downloaded = join(downloads, "camp.sav");
    await waitFor(() => existsSync(downloaded) &&
                        readFileSync(downloaded).length === original.length);
    const expected = savedByCommandLine(original, ["talent=42", "wizardry=Maren"]);
    const got = readFileSync(downloaded);
    const firstDifference = got.findIndex((byte, i) => byte !== expected[i]);
    assert.equal(firstDifference, -1, `the download differs from orvandel-cli's save at ${firstDifference} of ${got.length}`);
    assert.ok(readFileSync(path).equals(original), "the chosen file itself is never written");
    // The download, too, is noted in the history first.
    assert.deepEqual((await historyLines(page)).map((line) => line.slice(1, 4)),
                     [["page", "camp.sav", "70000"]]);
    assert.deepEqual(page.problems, []);
    await page.close();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("names are held in the chosen code page, which the page remembers", async () => {
  const page = await openPage(session);
  await putInPrivateFiles(page, "cyrillic.sav", demoSave);
  await page.select("#codepage", "1251");
  await openPrivateFile(page, "cyrillic.sav");
  assert.equal(await lastOpenLoaded(page), true);
  await typeInto(page, "name", "Иван Грозный");
  // Omega is no character of 1251: refused whole, with the windows' wording.
  await page.type('#form [name="name"]', "Ω");
  assert.equal(await hint(page),
               'Not taken: "Ω" (U+03A9) is not a character of code page 1251.');
  assert.equal((await formValues(page)).name, "Иван Грозный");
  await page.click("#save");
  assert.equal((await dismissMessage(page)).text, savedText);
  const saved = await readPrivateFile(page, "cyrillic.sav");
  assert.ok(saved.equals(savedByCommandLine(demoSave, ["name=Иван Грозный"], "1251")));
  const nameAt = saved.length - recordDistanceFromEnd;
  assert.deepEqual([...saved.subarray(nameAt, nameAt + 4)], [0xc8, 0xe2, 0xe0, 0xed]);

  await page.reload();
  await page.waitForSelector("html[data-ready]");
  assert.equal(await page.$eval("#codepage", (chooser) => chooser.value), "1251");
  await page.close();
});

test("every byte of a name survives a load and a save, undefined ones included", async () => {
  const page = await openPage(session);
  const bytes = Buffer.from(demoSave);
  const nameAt = bytes.length - recordDistanceFromEnd;
  // 0x98 is undefined in 1251; 0x80-0x9F and 0xA0-0xFF otherwise characters.
  const name = Buffer.from([0x98, 0x80, 0xa0, 0xff, 0xc0, 0x81, 0x20, 0x41]);
  name.copy(bytes, nameAt);
  bytes[nameAt + name.length] = 0;
  await putInPrivateFiles(page, "bytes.sav", bytes);
  await page.select("#codepage", "1251");
  await openPrivateFile(page, "bytes.sav");
  assert.equal(await lastOpenLoaded(page), true);
  await typeInto(page, "hp", "9");
  await page.click("#save");
  assert.equal((await dismissMessage(page)).text, savedText);
  const saved = await readPrivateFile(page, "bytes.sav");
  assert.ok(saved.subarray(nameAt, nameAt + name.length).equals(name));
  await page.close();
});

test("every control is named by its label, in the form's order, and axe finds no violation",
     async () => {
  const page = await openPage(session);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  const expected = [
    ["Character's Name", "name"], ["Hit Points", "hp"], ["Maximum Hit Points", "hp-max"],
    ["Spell Points", "sp"], ["Maximum Spell Points", "sp-max"], ["AC Points", "ac"],
    ["Exp. Points", "exp"], ["Exp. Level", "level"], ["Strength", "strength"],
    ["Agility", "agility"], ["Endurance", "endurance"], ["Accuracy", "accuracy"],
    ["Talent", "talent"], ["Power", "power"], ["Long-Edged", "long-edged"],
    ["Hacking", "hacking"], ["Pole Arms", "pole-arms"], ["Projectile", "projectile"],
    ["Wizardry", "wizardry"], ["Sorcery", "sorcery"], ["Enchantry", "enchantry"],
    ["Healing", "healing"],
  ];
  const snapshot = await page.accessibility.snapshot({ interestingOnly: true });
  const named = [];
  const walk = (node) => {
    if (["textbox", "combobox"].includes(node.role)) named.push(node.name);
    (node.children ?? []).forEach(walk);
  };
  walk(snapshot);
  // The code page chooser comes before the form; the form's 22 follow in order.
  assert.deepEqual(named.slice(-22), expected.map(([label]) => label));
  assert.deepEqual(await page.$$eval("#form input, #form select", (all) => all.map((c) => c.name)),
                   expected.map(([, name]) => name));

  // Tab goes through the form in its order.
  await page.focus('#form [name="name"]');
  const order = ["name"];
  for (let i = 1; i < expected.length; i++) {
    await page.keyboard.press("Tab");
    order.push(await page.evaluate(() => document.activeElement.name));
  }
  assert.deepEqual(order, expected.map(([, name]) => name));

  await page.addScriptTag({ path: join(repository, "web/node_modules/axe-core/axe.min.js") });
  const violations = await page.evaluate(async () =>
    (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.help}`));
  assert.deepEqual(violations, []);
  await page.close();
});

test("leaving the page with unsaved edits asks first", async () => {
  const page = await openPage(session);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  await typeInto(page, "hp", "1");
  const asked = new Promise((resolve) => page.once("dialog", async (dialog) => {
    resolve(dialog.type());
    await dialog.accept();
  }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, "beforeunload");
});

async function waitFor(condition, timeout = 10000) {
  const start = Date.now();
  while (!condition()) {
    if (Date.now() - start > timeout) throw new Error("timed out waiting");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test("a field takes of a paste only what typing could give it", async () => {
  const page = await openPage(session);
  const origin = new URL(session.address).origin;
  await page.browserContext().overridePermissions(origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  const long = "Ä".repeat(300);
  const cases = [
    // field, pasted, shown after, hint
    ["name", "Line one\nLine two", "Line one", ""],
    ["name", long, "Ä".repeat(30), ""],
    ["name", "Tab\there", "Aldric Thornvale", "Not taken: a name holds no control character (\\x09)."],
    ["name", "Ωmega", "Aldric Thornvale", 'Not taken: "Ω" (U+03A9) is not a character of code page 1252.'],
    ["strength", "12abc", "17", "Not taken: a number field takes digits only."],
    ["strength", "-5", "17", "Not taken: a number field takes digits only."],
    ["strength", "123", "17", "Not taken: the field shows no more digits."],
    ["exp", "4294967296", "48250", "Not taken: the field shows no more digits."],
    ["hp", "99", "99", ""],
  ];
  for (const [field, pasted, shown, expectedHint] of cases) {
    const selector = `#form [name="${field}"]`;
    await page.evaluate((text) => navigator.clipboard.writeText(text), pasted);
    await page.click(selector, { clickCount: 3 });
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.press("v");
    await page.keyboard.up("Control");
    assert.equal(await page.$eval(selector, (control) => control.value), shown, `${field} ← ${pasted}`);
    assert.equal(await hint(page), expectedHint, `${field} ← ${pasted}`);
    // Put the loaded text back for the next case.
    await typeInto(page, field, field === "name" ? "Aldric Thornvale" :
                                field === "strength" ? "17" : field === "exp" ? "48250" : "87");
  }
  await page.close();
});

test("a file dropped on the page opens; Close asks about unsaved edits, then empties the form",
     async () => {
  const page = await openPage(session);
  // A drop as a file manager makes it, here without a handle: the File itself is opened.
  await page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], "dropped.sav"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true,
                                                        cancelable: true }));
  }, demoSave.toString("base64"));
  await page.waitForFunction(() => document.querySelector('[name="name"]').value !== "");
  assert.equal((await formValues(page)).name, "Aldric Thornvale");

  await typeInto(page, "hp", "3");
  for (const [answer, name] of [["cancel", "Aldric Thornvale"], ["discard", ""]]) {
    const closed = page.evaluate(() => window.orvandel.close());
    await page.waitForSelector("#question[open]");
    assert.equal(await page.$eval("#question-text", (text) => text.textContent),
                 "Save changes to dropped.sav?");
    await page.click(`#answer-${answer}`);
    assert.equal(await closed, answer === "discard");
    assert.equal((await formValues(page)).name, name);
  }
  const emptied = await formValues(page);
  assert.ok(Object.values(emptied).every((value) => value === "" || value === null));
  await page.click("#save");
  assert.equal((await dismissMessage(page)).text, "No file to save         ");
  await page.close();
});
