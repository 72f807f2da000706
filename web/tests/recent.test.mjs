// The page's title and its File bar as the desktop's windows have them: the title names the open
// save and marks unsaved edits; the saves opened last are listed, kept by the browser from one
// visit to the next, each asking for permission again when chosen.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  answerQuestion, demoSave, dismissMessage, loadSave, openPage, startBrowser, typeInto,
} from "./page_driver.mjs";

const windowTitle = "Orvandel - Saved Game Editor";
let session;

before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.stop();
});

const caption = (page) => page.$eval("#title", (title) => title.textContent);

test("the title names the open save and marks unsaved edits; the commands read as the desktop's",
     async () => {
  const page = await openPage(session);
  assert.equal(await page.title(), windowTitle);
  assert.deepEqual(await page.$$eval("#open, #save, #history",
                                     (buttons) => buttons.map((button) => button.textContent)),
                   ["Open...", "Save", "History..."]);
  assert.equal(await loadSave(page, "demo.sav", demoSave), true);
  assert.equal(await page.title(), `demo.sav - ${windowTitle}`);
  await typeInto(page, "strength", "42");
  assert.equal(await page.title(), `demo.sav* - ${windowTitle}`);
  assert.equal(await caption(page), `demo.sav* - ${windowTitle}`);
  await typeInto(page, "strength", "17");  // as loaded: no edit
  assert.equal(await page.title(), `demo.sav - ${windowTitle}`);
  await typeInto(page, "strength", "42");
  await page.click("#save");
  await dismissMessage(page);
  assert.equal(await page.title(), `demo.sav - ${windowTitle}`);
  await page.click("#close");
  await page.waitForFunction((title) => document.title === title, {}, windowTitle);
  assert.equal(await caption(page), windowTitle);
  await page.close();
});

const listed = (page) =>
  page.$$eval("#recent button", (buttons) => buttons.map((button) => button.textContent));

// Until the browser is told otherwise, a handle kept from an earlier visit may not be read: every
// permission is asked for, and granted, and each question is noted.
function askEveryPermission() {
  window.permissionsAsked = [];
  FileSystemHandle.prototype.queryPermission = async () => "prompt";
  FileSystemHandle.prototype.requestPermission = async function (options) {
    window.permissionsAsked.push(`${this.name} ${options.mode}`);
    return "granted";
  };
}

test("the saves opened last are listed newest first and kept; one chosen asks for permission " +
     "and opens; one gone leaves the list", async () => {
  const page = await openPage(session, askEveryPermission);
  assert.deepEqual(await listed(page), []);
  for (const name of ["a.sav", "b.sav", "a.sav"])
    assert.equal(await loadSave(page, name, demoSave), true);
  assert.deepEqual(await listed(page), ["1 a.sav", "2 b.sav"]);
  for (const name of ["c.sav", "d.sav", "e.sav"])
    assert.equal(await loadSave(page, name, demoSave), true);
  assert.deepEqual(await listed(page), ["1 e.sav", "2 d.sav", "3 c.sav", "4 a.sav"]);

  await page.reload();
  await page.waitForSelector("html[data-ready]");
  assert.deepEqual(await listed(page), ["1 e.sav", "2 d.sav", "3 c.sav", "4 a.sav"]);
  assert.equal(await page.title(), windowTitle);
  await page.click("#recent button:nth-child(3)");
  await page.waitForFunction((title) => document.title === title, {}, `c.sav - ${windowTitle}`);
  assert.deepEqual(await page.evaluate(() => window.permissionsAsked), ["c.sav readwrite"]);
  await page.waitForFunction(() => document.querySelector("#recent button").textContent ===
                                   "1 c.sav");
  assert.deepEqual(await listed(page), ["1 c.sav", "2 e.sav", "3 d.sav", "4 a.sav"]);

  // With an edit not yet saved the page asks first; Cancel keeps the save open.
  await typeInto(page, "strength", "42");
  await page.click("#recent button:nth-child(2)");
  await answerQuestion(page, "cancel");
  await page.waitForSelector("#question:not([open])");
  assert.equal(await page.title(), `c.sav* - ${windowTitle}`);

  // d.sav is gone: Open says so, and it leaves the list.
  await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("d.sav"));
  await page.click("#recent button:nth-child(3)");
  await answerQuestion(page, "discard");
  assert.deepEqual(await dismissMessage(page), {
    caption: "Cannot Open Saved Game", text: "Cannot open d.sav: the file does not exist." });
  await page.waitForFunction(() => document.querySelectorAll("#recent button").length === 3);
  assert.deepEqual(await listed(page), ["1 c.sav", "2 e.sav", "3 a.sav"]);
  assert.equal(await page.title(), `c.sav* - ${windowTitle}`, "a failed Open changes nothing");
  assert.deepEqual(page.problems, []);
  await page.close();
});
