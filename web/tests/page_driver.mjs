// Drives the page in headless Chromium as a player would, for the tests and the benchmark: the
// page served on 127.0.0.1 (the origin-private file system wants a secure context), saves put in
// that file system or on disk, the page's message boxes read and dismissed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { servePage } from "../serve.mjs";

export const repository = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const pageFolder = process.env.ORVANDEL_PAGE_DIR ?? join(repository, "build/web");
export const cliPath = process.env.ORVANDEL_CLI ?? join(repository, "build/native/cli/orvandel-cli");
export const demoSave = readFileSync(join(repository, "samples/demo.sav"));
export const recordDistanceFromEnd = 10806;
export const recordSize = 150;

// Chromium as the machine's probe starts it: no network of its own, a fresh profile.
export async function startBrowser() {
  const { server, address } = await servePage(pageFolder);
  const profile = mkdtempSync(join(tmpdir(), "orvandel-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--font-render-hinting=none",
           // Every test's tab is driven as if in front, never throttled as a hidden one.
           "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
           "--disable-backgrounding-occluded-windows"],
  });
  return {
    browser,
    address,
    async stop() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new tab with the page loaded and ready, in a browser context of its own, so that no test
// sees another's stored code page or files. `beforeLoad` runs in the page before its script.
export async function openPage(session, beforeLoad) {
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  page.once("close", () => context.close().catch(() => {}));
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("requestfailed", (request) => problems.push("request failed: " + request.url()));
  page.problems = problems;
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  page.requests = requests;
  // Wider than a phone's: the desktop layout.
  await page.setViewport({ width: 800, height: 560 });
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(session.address);
  await page.waitForSelector("html[data-ready]");
  // The tab a player types into is the one in front: keys that open a file chooser need it.
  await page.bringToFront();
  return page;
}

// Another tab of the same browser context as `page` (the same origin's files and locks), with
// the page loaded and ready.
export async function openAnotherTab(page, address) {
  const other = await page.browserContext().newPage();
  const problems = [];
  other.on("pageerror", (error) => problems.push(error.message));
  other.problems = problems;
  await other.setViewport({ width: 800, height: 560 });
  await other.goto(address);
  await other.waitForSelector("html[data-ready]");
  return other;
}

// Puts a save of `length` bytes into the private file system as `name`, made in the page: the
// file grown to its length (its filler zeros), then the demo's last bytes written at its end.
// For saves too large to pass through the test's own memory.
export async function putLargeSave(page, name, length) {
  const tail = demoSave.subarray(demoSave.length - recordDistanceFromEnd);
  await page.evaluate(async (name, length, base64) => {
    const tail = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle(name, { create: true });
    const writable = await handle.createWritable();
    await writable.truncate(length);
    await writable.write({ type: "write", position: length - tail.length, data: tail });
    await writable.close();
  }, name, length, Buffer.from(tail).toString("base64"));
}

// The length of `name` in the private file system and its record's 150 bytes.
export async function privateRecord(page, name) {
  const { length, base64 } = await page.evaluate(async (name, distance, size) => {
    const root = await navigator.storage.getDirectory();
    const file = await (await root.getFileHandle(name)).getFile();
    const at = file.size - distance;
    const bytes = new Uint8Array(await file.slice(at, at + size).arrayBuffer());
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    return { length: file.size, base64: btoa(text) };
  }, name, recordDistanceFromEnd, recordSize);
  return { length, record: Buffer.from(base64, "base64") };
}

// The 150 bytes of the record of `bytes`.
export function recordOf(bytes) {
  const at = bytes.length - recordDistanceFromEnd;
  return Buffer.from(bytes.subarray(at, at + recordSize));
}

// Puts `bytes` into the page origin's private file system as `name`.
export async function putInPrivateFiles(page, name, bytes) {
  await page.evaluate(async (name, base64) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle(name, { create: true });
    const writable = await handle.createWritable();
    await writable.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    await writable.close();
  }, name, Buffer.from(bytes).toString("base64"));
}

export async function readPrivateFile(page, name) {
  const base64 = await page.evaluate(async (name) => {
    const root = await navigator.storage.getDirectory();
    const file = await (await root.getFileHandle(name)).getFile();
    const bytes = new Uint8Array(await file.arrayBuffer());
    let text = "";
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }, name);
  return Buffer.from(base64, "base64");
}

// Asks the page to open `name` of the private file system through its handle (a directory when
// `directory`); does not wait, since a failed Open shows a message first.
export async function openPrivateFile(page, name, directory = false) {
  await page.evaluate(async (name, directory) => {
    const root = await navigator.storage.getDirectory();
    const handle = directory ? await root.getDirectoryHandle(name, { create: true })
                             : await root.getFileHandle(name);
    window.lastOpen = window.orvandel.openHandle(handle);
  }, name, directory);
}

// Puts `bytes` in the private file system as `name` and opens it through its handle; resolves to
// whether it loaded.
export async function loadSave(page, name, bytes) {
  await putInPrivateFiles(page, name, bytes);
  await openPrivateFile(page, name);
  return lastOpenLoaded(page);
}

// Resolves to whether the last openPrivateFile loaded the file.
export function lastOpenLoaded(page) {
  return page.evaluate(() => window.lastOpen);
}

// Waits for the page's message box, returns its caption and text, and closes it with OK.
// Waits for the question about unsaved edits and answers it: "save", "discard" or "cancel".
export async function answerQuestion(page, answer) {
  await page.waitForSelector("#question[open]");
  await page.click(`#answer-${answer}`);
}

// Waits until the page's file actions have run to their end: the dialog that one showed closes
// before the action has taken its answer, and a key pressed meanwhile meets an action running.
// Only once no action waits for a dialog that the test has yet to answer.
export function untilIdle(page) {
  return page.evaluate(() => window.orvandel.idle());
}

export async function dismissMessage(page, timeout = 30000) {
  await page.waitForSelector("#message[open]", { timeout });
  const message = await page.evaluate(() => ({
    caption: document.getElementById("message-caption").textContent,
    text: document.getElementById("message-text").textContent,
  }));
  await page.click("#message[open] button");
  await page.waitForSelector("#message:not([open])");
  return message;
}

// Every field's text or selected entry's text, by its name attribute.
export function formValues(page) {
  return page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll("#form input, #form select")].map((control) => [
      control.name,
      control.tagName === "SELECT" ? control.selectedOptions[0]?.textContent ?? null : control.value,
    ])));
}

// Replaces a text field's text by typing, as a player does.
export async function typeInto(page, name, text) {
  const selector = `#form [name="${name}"]`;
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.press("Backspace");
  await page.type(selector, text);
}

export function hint(page) {
  return page.$eval("#hint", (element) => element.textContent);
}

// What orvandel-cli makes of `bytes` with `assignments` (NAME=VALUE), for comparison.
export function savedByCommandLine(bytes, assignments, codePage = "1252") {
  const folder = mkdtempSync(join(tmpdir(), "orvandel-expected-"));
  try {
    const path = join(folder, "expected.sav");
    writeFileSync(path, bytes);
    // Its saves are the test's own, noted in no one's history.
    execFileSync(cliPath, ["--codepage", codePage, "set", path, ...assignments],
                 { env: { ...process.env, ORVANDEL_HISTORY: "off" } });
    return readFileSync(path);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A save of `length` bytes: filler that differs at every position, and the demo's record at
// its place, so that a write one byte off shows.
export function makeSave(length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 131 + 7) & 0xff;
  const demoRecord = demoSave.subarray(demoSave.length - recordDistanceFromEnd,
                                       demoSave.length - recordDistanceFromEnd + recordSize);
  if (length >= recordDistanceFromEnd) demoRecord.copy(bytes, length - recordDistanceFromEnd);
  return bytes;
}

// Whether two saves differ only inside the record.
export function differOnlyInRecord(a, b) {
  if (a.length !== b.length) return false;
  const start = a.length - recordDistanceFromEnd;
  for (let i = 0; i < a.length; i++)
    if (a[i] !== b[i] && (i < start || i >= start + recordSize)) return false;
  return true;
}

// The lines of the private file system's history of saves, each split at its tabs; none while
// there is no history.
export async function historyLines(page) {
  const exists = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    return root.getFileHandle("history").then(() => true, () => false);
  });
  if (!exists) return [];
  const text = (await readPrivateFile(page, "history")).toString("utf8");
  assert.ok(text.endsWith("\n"), "the history ends with a whole line");
  return text.slice(0, -1).split("\n").map((line) => line.split("\t"));
}

// A line of the history, as a program of the desktop or the page writes one.
export function historyLine(time, program, save, length, before, after) {
  return [time, program, save, length, before.toString("hex"), after.toString("hex")].join("\t") +
         "\n";
}

// Opens File > History... and waits for its dialog or its message; returns the list's entries, or
// the message's text when one came instead.
export async function openHistory(page) {
  await page.click("#history");
  const shown = await page.waitForSelector("#history-dialog[open], #message[open]");
  if (await shown.evaluate((element) => element.id === "message")) return dismissMessage(page);
  return page.evaluate(() => ({
    caption: document.getElementById("history-caption").textContent,
    heading: document.getElementById("history-heading").textContent,
    entries: [...document.querySelectorAll("#history-list option")].map((each) => each.text.replace(/\u00a0/g, " ")),
    listShown: !document.getElementById("history-list").hidden,
    empty: document.getElementById("history-empty").hidden ? null
      : document.getElementById("history-empty").textContent,
    unreadable: document.getElementById("history-unreadable").hidden ? null
      : document.getElementById("history-unreadable").textContent,
    take: document.getElementById("history-take").textContent,
    takeEnabled: !document.getElementById("history-take").disabled,
    cancel: document.getElementById("history-cancel").textContent,
  }));
}
