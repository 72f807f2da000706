// The page keeps its word: whatever way text reaches a field it is held to the field's rules,
// what the page calls saved was written, and no other writer's save is lost to a Save of ours.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  answerQuestion, demoSave, dismissMessage, formValues, hint, loadSave, openAnotherTab, openPage,
  openPrivateFile, pageFolder, privateRecord, putInPrivateFiles, putLargeSave, readPrivateFile,
  recordDistanceFromEnd, recordOf, savedByCommandLine, typeInto, startBrowser, lastOpenLoaded,
  untilIdle,
} from "./page_driver.mjs";

const hitPointsOffset = 79;  // in the record, two bytes
const largeSave = 512 * 1024 * 1024;
let session;

before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.stop();
});

// Text committed through the browser's input-method path, as a phone keyboard, a CJK input method
// or dictation gives it: a composition, then its commit, over the field's whole text.
async function compose(page, client, field, text) {
  await page.click(`#form [name="${field}"]`, { clickCount: 3 });
  await client.send("Input.imeSetComposition",
                    { text, selectionStart: text.length, selectionEnd: text.length });
  await client.send("Input.insertText", { text });
}

test("text from an input method is held to the field's rules; what is taken is saved as shown",
     async () => {
  const page = await openPage(session);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  const client = await page.createCDPSession();
  const digitsOnly = "Not taken: a number field takes digits only.";
  const cases = [
    // field, composed, shown afterwards, hint ("": taken)
    ["strength", "1ab", "17", digitsOnly],
    ["strength", "x", "17", digitsOnly],
    ["exp", "99999999999", "48250", "Not taken: the field shows no more digits."],
    ["name", "Kim\u03a9\u{1f600}", "Aldric Thornvale",
     'Not taken: "\u03a9" (U+03A9) is not a character of code page 1252.'],
    ["name", "\u03a9\u03a9\u03a9", "Aldric Thornvale",
     'Not taken: "\u03a9" (U+03A9) is not a character of code page 1252.'],
    // The browser itself cuts a commit at the field's length: what it shows is what is saved.
    ["name", "Ä".repeat(31), "Ä".repeat(30), ""],
    ["strength", "18", "18", ""],
    ["exp", "9999999", "9999999", ""],
    ["name", "Kim Ärger", "Kim Ärger", ""],
  ];
  for (const [field, composed, shown, expectedHint] of cases) {
    await compose(page, client, field, composed);
    assert.equal(await page.$eval(`#form [name="${field}"]`, (control) => control.value), shown,
                 `${field} ← ${composed}`);
    assert.equal(await hint(page), expectedHint, `${field} ← ${composed}`);
  }
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), true);
  await page.click("#save");
  assert.equal((await dismissMessage(page)).caption, "File Saved");
  assert.ok((await readPrivateFile(page, "hero.sav")).equals(
    savedByCommandLine(demoSave, ["strength=18", "exp=9999999", "name=Kim Ärger"])));
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), false);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A page with a 512 MiB save `name` open from the private file system, its hit points edited
// to 5: a Save of it lasts long enough to act during it.
async function openLargeSaveWithAnEdit(name) {
  const page = await openPage(session);
  await putLargeSave(page, name, largeSave);
  await openPrivateFile(page, name);
  assert.equal(await lastOpenLoaded(page), true);
  await typeInto(page, "hp", "5");
  return page;
}

test("an edit made while a Save runs stays unsaved; the file holds the form as Save found it",
     async () => {
  const page = await openLargeSaveWithAnEdit("large.sav");
  await page.evaluate(() => { window.lastSave = window.orvandel.save(); });
  // The Save says what it is doing while the browser copies the file.
  await page.waitForSelector("#progress:not([hidden])");
  assert.match(await page.$eval("#progress-text", (text) => text.textContent), /large\.sav/);
  await typeInto(page, "name", "Renamed Meanwhile");
  assert.equal((await dismissMessage(page, 120000)).caption, "File Saved");
  const { record } = await privateRecord(page, "large.sav");
  assert.equal(record.readUInt16LE(hitPointsOffset), 5);
  assert.equal(record.subarray(0, 16).toString("latin1"), "Aldric Thornvale");
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), true);
  assert.match(await page.title(), /^large\.sav\* - /);
  assert.equal((await formValues(page)).name, "Renamed Meanwhile");
  await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("large.sav"));
  await page.close();
});

test("another program's save during ours is kept: ours is refused, not written over it",
     async () => {
  const page = await openLargeSaveWithAnEdit("shared.sav");
  const offset = largeSave - recordDistanceFromEnd + hitPointsOffset;
  // The other program has its copy of the file open with its edit written, and commits while
  // our Save copies the file.
  await page.evaluate(async (offset) => {
    const root = await navigator.storage.getDirectory();
    window.other = await (await root.getFileHandle("shared.sav")).createWritable(
      { keepExistingData: true });
    await window.other.write({ type: "write", position: offset, data: new Uint8Array([42, 0]) });
    window.lastSave = window.orvandel.save();
  }, offset);
  await page.waitForSelector("#progress:not([hidden])");
  await page.evaluate(() => window.other.close());
  const message = await dismissMessage(page, 120000);
  assert.equal(message.caption, "Cannot Save");
  assert.match(message.text, /has changed on disk since it was opened/);
  const { length, record } = await privateRecord(page, "shared.sav");
  assert.equal(length, largeSave);
  assert.equal(record.readUInt16LE(hitPointsOffset), 42, "the other program's save stands");
  assert.equal(await page.evaluate(() => window.orvandel.hasUnsavedEdits()), true);
  await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("shared.sav"));
  await page.close();
});

test("two tabs saving one file at once are never both told it was saved", async () => {
  const first = await openPage(session);
  const second = await openAnotherTab(first, session.address);
  for (let trial = 0; trial < 5; trial++) {
    await putInPrivateFiles(first, "hero.sav", demoSave);
    for (const [tab, hp] of [[first, "11"], [second, "22"]]) {
      await tab.bringToFront();  // a tab behind draws nothing, so nothing in it can be clicked
      await openPrivateFile(tab, "hero.sav");
      await answerQuestionIfAsked(tab);
      assert.equal(await lastOpenLoaded(tab), true);
      await typeInto(tab, "hp", hp);
    }
    await Promise.all([first, second].map((tab) =>
      tab.evaluate(() => { window.lastSave = window.orvandel.save(); })));
    const messages = [];
    for (const tab of [first, second]) {
      await tab.bringToFront();
      messages.push(await dismissMessage(tab));
    }
    const [one, two] = messages;
    const saved = [one, two].map((message) => message.caption === "File Saved");
    assert.equal(saved.filter(Boolean).length, 1, `trial ${trial}: ${one.text} / ${two.text}`);
    const refused = saved[0] ? two : one;
    assert.match(refused.text, /has changed on disk/);
    const expected = savedByCommandLine(demoSave, [`hp=${saved[0] ? 11 : 22}`]);
    assert.ok((await readPrivateFile(first, "hero.sav")).equals(expected), `trial ${trial}`);
  }
  assert.deepEqual([...first.problems, ...second.problems], []);
  await second.close();
  await first.close();
});

// Answers Discard when the page asks about unsaved edits before an Open.
async function answerQuestionIfAsked(page) {
  const asked = await page.waitForSelector("#question[open]", { timeout: 500 })
    .then(() => true, () => false);
  if (asked) await page.click("#answer-discard");
}

test("Ctrl+O and a drop ask before unsaved edits are replaced", async () => {
  const page = await openPage(session, () => {
    window.showOpenFilePicker = async () => {
      window.pickersShown = (window.pickersShown ?? 0) + 1;
      throw new DOMException("cancelled", "AbortError");
    };
  });
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  await typeInto(page, "hp", "3");
  const pressControlO = async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("o");
    await page.keyboard.up("Control");
  };
  await pressControlO();
  await answerQuestion(page, "cancel");
  await untilIdle(page);
  assert.equal(await page.evaluate(() => window.pickersShown ?? 0), 0);
  await pressControlO();
  await answerQuestion(page, "discard");
  await page.waitForFunction(() => window.pickersShown === 1);

  const other = savedByCommandLine(demoSave, ["name=Dropped Hero"]);
  const drop = () => page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], "dropped.sav"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true,
                                                        cancelable: true }));
  }, other.toString("base64"));
  await drop();
  await answerQuestion(page, "cancel");
  assert.equal((await formValues(page)).hp, "3");
  await drop();
  await answerQuestion(page, "discard");
  await page.waitForFunction(() => document.querySelector('[name="name"]').value === "Dropped Hero");
  assert.deepEqual(page.problems, []);
  await page.close();
});

test("a typed name keeps its letters across a code page switch, or the switch is refused",
     async () => {
  const page = await openPage(session);
  assert.equal(await loadSave(page, "hero.sav", demoSave), true);
  const options = await page.$$eval("#codepage option", (all) => all.map((each) => each.text));
  assert.ok(options.includes("1251 \u2013 Cyrillic"), options.join(", "));
  assert.ok(options.includes("1252 \u2013 Western"), options.join(", "));

  await typeInto(page, "name", "Ärger");
  await page.select("#codepage", "1251");
  assert.equal(await page.$eval("#codepage", (chooser) => chooser.value), "1252");
  assert.equal((await formValues(page)).name, "Ärger");
  assert.equal(await hint(page),
               'Code page not changed: in the name as typed, "Ä" (U+00C4) is not a character ' +
               "of code page 1251. Change the name first.");

  await typeInto(page, "name", "Arger Ω");
  assert.match(await hint(page), /U\+03A9/);  // typing under 1252 refuses the Ω
  await page.select("#codepage", "1253");
  await typeInto(page, "name", "Arger Ω");
  assert.equal((await formValues(page)).name, "Arger Ω");
  await page.select("#codepage", "1251");
  assert.equal(await page.$eval("#codepage", (chooser) => chooser.value), "1253");
  await typeInto(page, "name", "Arger");
  await page.select("#codepage", "1251");
  assert.equal(await page.$eval("#codepage", (chooser) => chooser.value), "1251");
  assert.equal((await formValues(page)).name, "Arger");
  await page.click("#save");
  assert.equal((await dismissMessage(page)).caption, "File Saved");
  assert.equal(recordOf(await readPrivateFile(page, "hero.sav")).subarray(0, 6).toString("latin1"),
               "Arger\0");
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Screenshots to look at, in build/web/screenshots: the desktop layout at 1280 px, one column at
// 400 px, and both in dark mode; the phone's needs no sideways scrolling and has arrows a finger
// can hit.
test("the page at 1280 px, at 400 px and in dark mode", async () => {
  const folder = join(pageFolder, "screenshots");
  mkdirSync(folder, { recursive: true });
  for (const dark of [false, true]) {
    for (const width of [1280, 400]) {
      const page = await openPage(session);
      await page.emulateMediaFeatures([
        { name: "prefers-color-scheme", value: dark ? "dark" : "light" }]);
      await page.setViewport({ width, height: width > 600 ? 720 : 860 });
      assert.equal(await loadSave(page, "hero.sav", demoSave), true);
      const path = join(folder, `page-${width}${dark ? "-dark" : ""}.png`);
      writeFileSync(path, await page.screenshot({ fullPage: true }));
      const layout = await page.evaluate(() => ({
        scrollWidth: document.scrollingElement.scrollWidth,
        arrowHeight: document.querySelector(".arrows span").getBoundingClientRect().height,
        labelsShown: getComputedStyle(document.querySelector(".form .label")).display !== "none",
        background: getComputedStyle(document.body).backgroundColor,
      }));
      assert.ok(layout.scrollWidth <= width, `${path}: ${layout.scrollWidth} px wide`);
      if (width <= 600) {
        assert.ok(layout.arrowHeight >= 20, `${path}: arrows ${layout.arrowHeight} px high`);
        assert.equal(layout.labelsShown, false);
      } else {
        assert.equal(layout.labelsShown, true);
      }
      const [r, g, b] = layout.background.match(/\d+/g).map(Number);
      assert.equal(r + g + b < 200, dark, `${path}: background ${layout.background}`);
      await page.close();
    }
  }
});

test("without JavaScript the page says so in one sentence and shows nothing to use", async () => {
  const page = await session.browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(session.address);
  const seen = await page.evaluate(() => ({
    text: document.body.innerText.trim(),
    usable: [...document.querySelectorAll("button, input, select")]
      .filter((control) => control.checkVisibility()).length,
  }));
  assert.match(seen.text, /^Orvandel runs in the browser with JavaScript and WebAssembly/);
  assert.equal(seen.text.split("\n").length, 1, seen.text);
  assert.equal(seen.usable, 0);
  await page.close();
});
