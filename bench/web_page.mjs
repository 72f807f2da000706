// The page's figures, each beside its floor, in one run of headless Chromium:
//   node bench/web_page.mjs [RUNS]     (after `cmake --workflow --preset web` and npm ci in web/;
//                                      bench/run.sh runs it too)
// - the size of orvandel.html and what it is made of;
// - from navigation to the form drawn and ready, against a static HTML file of the same 22
//   controls and labels and no WebAssembly, loaded alternately from the same server;
// - how long a Save takes, from the click to its message, for a 16 KiB and a 512 MiB save in the
//   origin-private file system: the file staged afresh, compared, written through a copy, looked
//   at again before the copy replaces it, and read back;
// - the page's memory across an Open and a Save of a 5 GiB sparse save in the origin-private
//   file system (only the record is read: File.slice).
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  demoSave, dismissMessage, openPage, openPrivateFile, lastOpenLoaded, pageFolder, putLargeSave,
  startBrowser, typeInto,
} from "../web/tests/page_driver.mjs";

const runs = Number(process.argv[2] ?? 30);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const kib = (bytes) => (bytes / 1024).toFixed(1) + " KiB";

const size = JSON.parse(readFileSync(join(pageFolder, "orvandel-size.json"), "utf8"));
console.log("=== orvandel.html: " + `${size.page} bytes (${kib(size.page)}; at most 96 KiB)`);
console.log(`  WebAssembly       ${size.wasm} bytes, inlined as base64: ${size.wasmAsBase64}`);
console.log(`  loader (glue)     ${size.loader}`);
console.log(`  page script       ${size.script}`);
console.log(`  styles            ${size.styles}`);
console.log(`  notices           ${size.notices}`);
console.log(`  HTML              ${size.html}`);

const session = await startBrowser();
try {
  // The static floor: the page's own markup once the form is built, its scripts taken out and a
  // mark set once parsed, as the page sets its own once ready.
  const model = await openPage(session);
  const staticPage = await model.evaluate(() => {
    const copy = document.documentElement.cloneNode(true);
    copy.querySelectorAll("script").forEach((script) => script.remove());
    copy.querySelector("meta[http-equiv]")?.remove();
    copy.removeAttribute("data-ready");
    return "<!doctype html>\n" + copy.outerHTML.replace("</body>",
      "<script>performance.mark('orvandel-ready');" +
      "requestAnimationFrame(() => performance.mark('orvandel-form-drawn'));</script></body>");
  });
  await model.close();
  const controls = (staticPage.match(/<(input|select) /g) ?? []).length;
  const floor = createServer((request, response) =>
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(staticPage));
  await new Promise((done) => floor.listen(0, "127.0.0.1", done));
  const floorAddress = `http://127.0.0.1:${floor.address().port}/static.html`;

  const tab = await session.browser.newPage();
  const drawnAfter = async (address) => {
    await tab.goto(address);
    await tab.waitForFunction(() => performance.getEntriesByName("orvandel-form-drawn").length);
    return tab.evaluate(() => performance.getEntriesByName("orvandel-form-drawn")[0].startTime);
  };
  const page = [], bare = [];
  await drawnAfter(session.address);  // warm the cache of both, then alternate
  await drawnAfter(floorAddress);
  for (let i = 0; i < runs; i++) {
    page.push(await drawnAfter(session.address));
    bare.push(await drawnAfter(floorAddress));
  }
  await tab.close();
  floor.close();
  console.log(`\n=== navigation to the form drawn and ready, median of ${runs} (static: ${controls} controls)`);
  console.log(`  orvandel.html     ${median(page).toFixed(1)} ms`);
  console.log(`  static HTML       ${median(bare).toFixed(1)} ms`);
  console.log(`  ratio             ×${(median(page) / median(bare)).toFixed(2)} (target: at most ×1.5)`);

  // Saves of two sizes, each with an edit (the hit points alternate), click to message.
  console.log("\n=== a Save through its handle, click to message, median of the runs");
  for (const [label, length, times] of [["16 KiB", 16 * 1024, runs], ["512 MiB", 512 * 1024 ** 2, 5]]) {
    const saving = await openPage(session);
    await putLargeSave(saving, "timed.sav", length);
    await openPrivateFile(saving, "timed.sav");
    if (!(await lastOpenLoaded(saving))) throw new Error(`the ${label} save did not open`);
    const took = [];
    for (let i = 0; i < times; i++) {
      await typeInto(saving, "hp", String(10 + (i % 2)));
      const started = performance.now();
      await saving.click("#save");
      await saving.waitForSelector("#message[open]", { timeout: 600000 });
      took.push(performance.now() - started);
      const message = await dismissMessage(saving);
      if (message.caption !== "File Saved") throw new Error(`${label}: ${message.text}`);
    }
    console.log(`  ${label.padEnd(17)} ${median(took).toFixed(1)} ms (of ${times}: ` +
                `${Math.min(...took).toFixed(1)} to ${Math.max(...took).toFixed(1)})`);
    await saving.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("timed.sav"));
    await saving.close();
  }

  // A 5 GiB save: sparse but for its record, written at its place.
  // In the browser's own profile: a context of a test's own keeps its files in memory.
  const huge = await session.browser.newPage();
  await huge.goto(session.address);
  await huge.waitForSelector("html[data-ready]");
  const length = 5 * 1024 ** 3;
  await huge.evaluate(async (length, base64, distance) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle("huge.sav", { create: true });
    const writable = await handle.createWritable();
    await writable.truncate(length);
    const record = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    await writable.write({ type: "write", position: length - distance, data: record });
    await writable.close();
  }, length, demoSave.subarray(demoSave.length - 10806, demoSave.length - 10806 + 150)
    .toString("base64"), 10806);
  const client = await huge.createCDPSession();
  // The page's JavaScript heap after a collection (its WebAssembly memory is fixed at 256 KiB and
  // cannot grow), and the resident memory of all of Chromium's processes, where Blobs live.
  const browserGroup = session.browser.process().pid;
  const memory = async () => {
    await client.send("HeapProfiler.collectGarbage");
    const { metrics } = await client.send("Performance.getMetrics");
    const heap = metrics.find((metric) => metric.name === "JSHeapUsedSize").value;
    const resident = execFileSync("ps", ["-o", "rss=", "-g", String(browserGroup)], { encoding: "utf8" })
      .split("\n").filter(Boolean).reduce((sum, line) => sum + Number(line) * 1024, 0);
    return { heap, resident };
  };
  await client.send("Performance.enable");
  const before = await memory();
  await openPrivateFile(huge, "huge.sav");
  if (!(await lastOpenLoaded(huge))) throw new Error("the 5 GiB save did not open");
  const opened = await memory();
  await typeInto(huge, "hp", "99");
  const started = Date.now();
  await huge.click("#save");
  const message = await dismissMessage(huge, 600000);
  const saveTime = Date.now() - started;
  const saved = await memory();
  console.log("\n=== a 5 GiB sparse save, opened and saved through its handle");
  console.log(`  message           ${message.caption}: ${message.text.trim()}`);
  for (const part of ["heap", "resident"])
    console.log(`  ${part === "heap" ? "page's JS heap   " : "Chromium, resident"} ${kib(before[part])} before, ` +
                `${kib(opened[part])} after Open, ${kib(saved[part])} after Save: ` +
                `grew by ${kib(saved[part] - before[part])} (target: under 1 MiB)`);
  console.log(`  Save took         ${(saveTime / 1000).toFixed(1)} s (the browser copies the file ` +
              "to write it: createWritable keeps the existing data)");
  await huge.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry("huge.sav"));
  await huge.close();
} finally {
  await session.stop();
}
