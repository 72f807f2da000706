// The page's files: Open (the picker, a file input, a drop), Save (through a handle, or as a
// download), the history of saves and History..., Close, the message boxes and the question they
// show, and the page's start. The core decides what a save writes, what its history's line says
// and what a message says; this moves bytes between the core and a file, reading only the
// record's 150 bytes of it. Follows page_form.js, whose `page` it shares.

// --- Messages --------------------------------------------------------------------------------

// How each of the core's message icons looks: its class in page.css and its symbol.
const iconLooks = {
  Exclamation: ["exclamation", "!"],
  Information: ["information", "i"],
  Error: ["error", "\u00d7"],
};

// Shows a message box, its icon a MessageIcon, and resolves when it is closed.
function showMessage(caption, text, icon) {
  $("message-caption").textContent = caption;
  $("message-text").textContent = text;
  const iconName = Object.keys(iconLooks).find((name) => page.values.MessageIcon[name] === icon);
  const [className, symbol] = iconLooks[iconName];
  const iconElement = $("message-icon");
  iconElement.className = "icon " + className;
  iconElement.textContent = symbol;
  return showDialog($("message"));
}

function showDialog(dialog) {
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue), { once: true });
    dialog.returnValue = "";
    dialog.showModal();
  });
}

// The message of the core's last Open or Save.
function showCoreMessage() {
  const { core } = page;
  return showMessage(coreText(core.messageCaption()), coreText(core.messageText()),
                     core.messageIcon());
}

// Save, Discard or Cancel, when edits would be thrown away; "discard" when there are none.
async function askAboutUnsavedEdits() {
  if (!page.core.hasUnsavedEdits()) return "discard";
  $("question-caption").textContent = coreText(page.core.unsavedCaption());
  $("question-text").textContent = coreText(page.core.unsavedQuestion());
  const answer = await showDialog($("question"));
  return answer || "cancel";
}

// --- The file seam ---------------------------------------------------------------------------

// Gives the core what it reads of a file: its length, its first bytes and the 150 bytes of the
// record, sliced out of it (never the whole file); or why it could not be read. The time of day
// goes with it, for the history's line.
async function stage(blob) {
  const { core } = page;
  page.staged = null;
  try {
    const offset = core.recordOffsetIn(blob.size);
    let bytes = null;
    if (offset >= 0) {
      const size = core.recordSize();
      bytes = new Uint8Array(await blob.slice(offset, offset + size).arrayBuffer());
      if (bytes.length !== size) throw new DOMException("short read", "NotReadableError");
      memoryBytes(core).set(bytes, core.stagedRecord());
    }
    const head = new Uint8Array(await blob.slice(0, core.stagedHeadSize()).arrayBuffer());
    memoryBytes(core).set(head, core.stagedHead());
    core.stageFile(blob.size, 0, Date.now());
    page.staged = { size: blob.size, lastModified: blob.lastModified, record: bytes };
  } catch (error) {
    stageRefusal(error);
  }
}

// Whether `file` is still the file as it was staged: same length, time of change and record.
async function stillAsStaged(file) {
  const { staged } = page;
  if (!staged || file.size !== staged.size || file.lastModified !== staged.lastModified)
    return false;
  const offset = page.core.recordOffsetIn(file.size);
  const now = new Uint8Array(
    await file.slice(offset, offset + page.core.recordSize()).arrayBuffer());
  return now.length === staged.record.length && now.every((byte, i) => byte === staged.record[i]);
}

function stageRefusal(error) {
  page.core.stageFile(0, giveText(page.core, (error && error.name) || "Error"), Date.now());
}

// Stages the open file as it is now: read afresh through its handle, or the Blob last saved.
async function stageCurrent() {
  const { current } = page;
  if (!current.handle) return stage(current.blob);
  try {
    await stage(await current.handle.getFile());
  } catch (error) {
    stageRefusal(error);
  }
}

// --- Open --------------------------------------------------------------------------------------

// Opens the file that `readFile` gives (or refuses to), under `name`. A failed Open changes
// nothing on the page.
async function openFrom(name, readFile, keep) {
  let file = null;
  try {
    file = await readFile();
    await stage(file);
  } catch (error) {
    stageRefusal(error);
  }
  const loaded = Boolean(page.core.openStaged(giveText(page.core, name)));
  if (loaded) page.current = keep(file);
  else await showCoreMessage();
  showTitle();
  return loaded;
}

// Opens a saved game through its handle, once a Save under way has ended, asking first about
// unsaved edits (Save, Discard or Cancel): the one way a drop and the tests open a file whose
// handle they have, and the picker's too once it has asked. Resolves to whether it loaded.
function openHandle(handle, asked = false) {
  return exclusive(async () => {
    if (!asked && !(await mayThrowAway())) return false;
    const loaded = await withProgress("Opening", handle.name, () => {
      if (handle.kind === "directory") {
        const refusal = () => {
          throw new DOMException("a directory", "TypeMismatchError");
        };
        return openFrom(handle.name, refusal, () => null);
      }
      return openFrom(handle.name, () => handle.getFile(),
                      () => ({ name: handle.name, handle }));
    });
    if (loaded) await noteRecent(handle);
    return loaded;
  });
}

// Opens a File that came without a handle (an <input type=file>, a drop in a browser without
// File System Access): Save then downloads the saved game.
function openFileWithoutHandle(file, asked = false) {
  return exclusive(async () => {
    if (!asked && !(await mayThrowAway())) return false;
    return openFrom(file.name, async () => file, (read) => ({ name: file.name, blob: read }));
  });
}

// Whether the edits, if any, may go: saved or discarded, as the player answers.
async function mayThrowAway() {
  const answer = await askAboutUnsavedEdits();
  if (answer === "cancel") return false;
  if (answer === "save") return saveNow();
  return true;
}

// File actions run one at a time, in the order asked for: one asked for while another runs (a
// file chosen or dropped during a Save) runs after it, never dropped.
function exclusive(action) {
  const run = page.actions.then(async () => {
    page.running++;
    try {
      return await action();
    } finally {
      page.running--;
    }
  });
  page.actions = run.catch(() => {});
  return run;
}

// Runs `action`, saying after a moment what it is doing to which file, until it ends.
async function withProgress(verb, name, action) {
  const status = $("progress");
  const shown = setTimeout(() => {
    $("progress-text").textContent = `${verb} ${name}\u2026`;
    status.hidden = false;
    $("form").setAttribute("aria-busy", "true");
  }, 300);
  try {
    return await action();
  } finally {
    clearTimeout(shown);
    status.hidden = true;
    $("form").removeAttribute("aria-busy");
  }
}

// Open asks about unsaved edits before the picker; while another action runs (a Save), the
// picker opens at once and the file chosen is opened after it, asked about then.
async function chooseFile() {
  let asked = false;
  if (page.running === 0) {
    if (!(await exclusive(mayThrowAway))) return;
    asked = true;
  }
  const pattern = coreText(page.core.saveFilterPattern()).replace("*", "");
  if (window.showOpenFilePicker) {
    let handles;
    try {
      handles = await window.showOpenFilePicker({
        types: [{ description: coreText(page.core.saveFilterName()),
                  accept: { "application/octet-stream": [pattern] } }],
      });
    } catch (error) {
      return; // cancelled: nothing changes
    }
    await openHandle(handles[0], asked);
    return;
  }
  const input = $("file-input");
  input.value = "";
  input.dataset.asked = asked ? "true" : "";
  input.click();
}

// --- The saves opened last ----------------------------------------------------------------------

// Their handles, newest first, as the browser keeps them for the page (IndexedDB); with `saves`,
// those stored in their place. Only a handle can be kept: a file opened without one (a file
// input) is not listed.
function recentSaves(saves) {
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open("orvandel");
    opening.onupgradeneeded = () => opening.result.createObjectStore("recent");
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const store = opening.result.transaction("recent", "readwrite").objectStore("recent");
      const request = saves ? store.put(saves, "saves") : store.get("saves");
      request.onsuccess = () => resolve(saves ?? request.result ?? []);
      request.onerror = () => reject(request.error);
      opening.result.close();
    };
  });
}

// Lists `handle` first, once, as many as the desktop's File menu lists; or, `forget`ting it,
// drops it. A list that the browser does not keep stays as it was.
async function noteRecent(handle, forget) {
  try {
    const saves = forget ? [] : [handle];
    for (const other of await recentSaves())
      if (saves.length < page.core.recentSaves() && !(await other.isSameEntry(handle)))
        saves.push(other);
    await recentSaves(saves);
  } catch (error) {
    // storage refused (a private window): nothing new listed
  }
  return showRecent();
}

// The saves opened last, in the File bar: "1 hero.sav", newest first.
async function showRecent() {
  const saves = await recentSaves().catch(() => []);
  $("recent").replaceChildren(...saves.map((handle, i) => {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = `${i + 1} ${handle.name}`;
    button.addEventListener("click", () => openRecent(handle));
    return button;
  }));
}

// Opens a save opened before, once the browser has asked again whether the page may read and
// write it, as Open's choice opens. One that no longer exists leaves the list once Open has said
// so. Resolves to whether it loaded.
async function openRecent(handle) {
  try {
    if ((await handle.queryPermission({ mode: "readwrite" })) !== "granted")
      await handle.requestPermission({ mode: "readwrite" });
  } catch (error) {
    // not granted: the Open says why the file cannot be read
  }
  if (await openHandle(handle)) return true;
  if (await handle.getFile().then(() => false, (error) => error.name === "NotFoundError"))
    await noteRecent(handle, true);
  return false;
}

// --- Save and Close ----------------------------------------------------------------------------

// The record that the core's Save wrote, as bytes of their own.
function writtenRecord() {
  const { core } = page;
  return memoryBytes(core).slice(core.writtenRecord(), core.writtenRecord() + core.recordSize());
}

// Writes the record that the core saved into the file behind `handle`, at its place, and reads
// it back; tells the core how that went. Resolves to whether the save was saved.
async function writeThroughHandle(handle, offset) {
  const written = writtenRecord();
  let errorName = "";
  try {
    if (handle.requestPermission &&
        (await handle.queryPermission({ mode: "readwrite" })) !== "granted" &&
        (await handle.requestPermission({ mode: "readwrite" })) !== "granted")
      throw new DOMException("write permission refused", "NotAllowedError");
    if (!(await noted())) return false;
    const writable = await handle.createWritable({ keepExistingData: true });
    try {
      await writable.write({ type: "write", position: offset, data: written });
      // The browser writes a copy of the file and puts it in place on close: had another
      // program written the file since it was staged, the copy would undo its save. Looked at
      // just before the close; the moment between this and the swap remains.
      if (!(await stillAsStaged(await handle.getFile())))
        throw new DOMException("changed on disk", "InvalidStateError");
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      throw error;
    }
  } catch (error) {
    errorName = error.name || "Error";
    // A write that failed while another program changed the file failed for that change.
    if (errorName !== "InvalidStateError" &&
        !(await handle.getFile().then(stillAsStaged, () => true)))
      errorName = "InvalidStateError";
  }
  let readBack = false;
  if (!errorName) {
    try {
      const file = await handle.getFile();
      const back = new Uint8Array(await file.slice(offset, offset + written.length).arrayBuffer());
      if (back.length === written.length) {
        memoryBytes(page.core).set(back, page.core.stagedRecord());
        readBack = true;
      } else {
        errorName = "NotReadableError";
      }
    } catch (error) {
      errorName = error.name || "Error";
    }
  }
  return page.core.confirmWritten(giveText(page.core, errorName), readBack);
}

// Without a handle the saved game is downloaded whole: the file as it was opened, but for the
// record's 150 bytes. The Blob is made of slices of the file, so nothing is read into memory.
function download(blob, offset) {
  const written = writtenRecord();
  const saved = new Blob([blob.slice(0, offset), written, blob.slice(offset + written.length)],
                         { type: "application/octet-stream" });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(saved);
  link.download = page.current.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  return saved;
}

// Saves the form into the open file, as the desktop does: the file read afresh and refused
// when another program changed it; then only the record's bytes written. Resolves to whether
// it was saved, after its message was shown.
async function saveNow() {
  const { current } = page;
  if (!current) {
    page.core.saveStaged();
    await showCoreMessage();
    return false;
  }
  // Saves of one file from several tabs of this page take turns, so that the second is
  // compared with what the first wrote. Its message comes once the turn is over.
  const saving = () => withProgress("Saving", current.name, saveCurrent);
  const saved = Boolean(current.handle && navigator.locks
    ? await navigator.locks.request("orvandel-save", saving)
    : await saving());
  showTitle();
  if (saved && !current.handle) {
    await showMessage(coreText(page.core.messageCaption()),
                      `The saved game has been downloaded as ${current.name}, changed only in ` +
                      "its character: put it in place of the old one.",
                      page.values.MessageIcon.Information);
  } else {
    await showCoreMessage();
  }
  return saved;
}

// The file read afresh and staged, the core's Save, its line in the history, then the write:
// through the handle (once it may be written), or as a download; then the history's trim.
// Resolves to whether it was saved; the message is the caller's to show.
async function saveCurrent() {
  const { core, current } = page;
  await stageCurrent();
  historyLengthNoted = 0;
  if (!core.saveStaged()) return false;
  const offset = core.recordOffsetIn(page.staged.size);
  let saved = false;
  if (current.handle) {
    saved = await writeThroughHandle(current.handle, offset);
  } else if (await noted()) {
    current.blob = download(current.blob, offset);
    saved = core.confirmWritten(0, false);
  }
  // Whatever became of the write, as on the desktop: never between its last look and its write.
  if (historyLengthNoted) await trimHistory(historyLengthNoted);
  return saved;
}

function save() {
  return exclusive(saveNow);
}

function close() {
  return exclusive(async () => {
    if (!(await mayThrowAway())) return false;
    page.core.closeSave();
    page.current = null;
    showHint("");
    showTitle();
    return true;
  });
}

// --- The history of saves --------------------------------------------------------------------

// The history: a file of the origin's private file system, which every tab of the page shares.
// Where there is none, the TypeError's name tells the core that it cannot be opened.
async function historyHandle(create) {
  const root = await navigator.storage.getDirectory();
  return root.getFileHandle(coreText(page.core.historyFileName()), { create });
}

// Runs `step` on the history under the lock that the page's tabs take turns with (Web Locks),
// where the browser has one; with `ifAvailable`, only when no other tab holds it (null otherwise).
function underHistoryLock(step, ifAvailable = false) {
  return navigator.locks
    ? navigator.locks.request("orvandel-history", { ifAvailable }, step)
    : step(true);
}

// Writes `data` through `handle` and puts it in place (a writable's close swaps in the browser's
// copy whole: never a line cut short), or leaves the file as it was.
async function writeWhole(handle, keepExistingData, write) {
  const writable = await handle.createWritable({ keepExistingData });
  try {
    await write(writable);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => {});
    throw error;
  }
}

// Appends `line` at the end of the history, after a line break where the core says the history
// needs one; resolves to the history's length with it, once the browser has committed it. Tabs
// take turns: a copy made before another tab's close would drop that tab's line. (A sync access
// handle's flush would say more, but only a worker has one, and the page's CSP allows none.)
function appendToHistory(line) {
  const { core } = page;
  return underHistoryLock(async () => {
    const handle = await historyHandle(true);
    const file = await handle.getFile();
    const last = file.size > 0
      ? new Uint8Array(await file.slice(file.size - 1).arrayBuffer())[0] : 0;
    let bytes = line;
    if (core.historyLineBreakNeeded(file.size, last)) {
      bytes = new Uint8Array(line.length + 1);
      bytes[0] = 10;
      bytes.set(line, 1);
    }
    await writeWhole(handle, true, (writable) =>
      writable.write({ type: "write", position: file.size, data: bytes }));
    return file.size + bytes.length;
  });
}

// Where the lines that a trim of `file` keeps begin: the core finds the cut in the bytes from
// where it says, handed over as many at a time as it has room for. 0: it keeps them all.
async function trimCut(file) {
  const { core } = page;
  const from = core.historyTrimFrom(file.size);
  if (from < 0) return 0;
  const room = core.givenLineSize();
  for (let at = from; at < file.size;) {
    const bytes = new Uint8Array(await file.slice(at, at + (1 << 20)).arrayBuffer());
    if (!bytes.length) break;
    for (let start = 0; start < bytes.length; start += room) {
      const piece = bytes.subarray(start, start + room);
      memoryBytes(core).set(piece, core.givenLineBuffer());
      const cut = core.historyCutIn(piece.length, at + start, file.size);
      if (cut >= 0) return cut;
    }
    at += bytes.length;
  }
  return 0;
}

// Once the save is written, a history that its line took past the limit loses its oldest lines,
// whole ones only, rewritten in one close. Where another tab holds the history, a later Save
// trims it; a trim that fails fails nothing, the line being in.
async function trimHistory(length) {
  if (page.core.historyTrimFrom(length) < 0) return;
  try {
    await underHistoryLock(async (lock) => {
      if (!lock) return;
      const handle = await historyHandle(false);
      const file = await handle.getFile();
      const cut = await trimCut(file);
      if (cut > 0) await writeWhole(handle, false, (writable) => writable.write(file.slice(cut)));
    }, true);
  } catch (error) {
    // left as it is, past its limit, for the next Save to trim
  }
}

// The history's length once the last Save's line went in; 0 while none did.
let historyLengthNoted = 0;

// Puts the line of the core's Save in the history, before the save is written; when it cannot,
// the core refuses the save, as the desktop's. Resolves to whether it went in.
async function noted() {
  const { core } = page;
  const at = core.stagedHistoryLine();
  try {
    historyLengthNoted =
      await appendToHistory(memoryBytes(core).slice(at, at + core.stagedHistoryLength()));
    return true;
  } catch (error) {
    return core.refuseUnnoted(giveText(core, error.name || "Error"));
  }
}

// The open save's entries, newest first: each of the history's lines handed to the core from the
// last (the one after the last line break too, which the core takes for one cut short), with
// where it begins; the core lists the open save's and counts those that cannot be read.
async function historyEntries() {
  let bytes = new Uint8Array(0);
  try {
    bytes = new Uint8Array(await (await (await historyHandle(false)).getFile()).arrayBuffer());
  } catch (error) {
    if (error.name !== "NotFoundError") throw error;
  }
  const { core } = page;
  const entries = [];
  for (let end = bytes.length, ended = false; ;) {
    const start = end > 0 ? bytes.lastIndexOf(10, end - 1) + 1 : 0;
    const line = bytes.subarray(start, end);
    if (line.length <= core.givenLineSize()) memoryBytes(core).set(line, core.givenLineBuffer());
    const summary = core.historyEntrySummary(line.length, start, ended);
    if (summary) entries.push({ summary: coreText(summary), line });
    if (start === 0) break;
    end = start - 1;
    ended = true;
  }
  return entries;
}

// File > History...: the open save's entries, newest first; the record before the one chosen
// goes into the form as unsaved edits, for Save to write. Resolves to whether one was taken.
function showHistory() {
  return exclusive(async () => {
    const { core } = page, { MessageIcon } = page.values;
    const title = coreText(core.historyTitleText());
    if (!page.current)
      return showMessage(title, coreText(core.historyNoFileText()), MessageIcon.Information)
        .then(() => false);
    await stageCurrent();
    core.startHistoryEntries();
    let entries;
    try {
      entries = await historyEntries();
    } catch (error) {
      await showMessage(title, coreText(core.historyUnreadable(giveText(core, error.name))),
                        MessageIcon.Error);
      return false;
    }
    // The lines skipped are named under the list; they stop nothing.
    const notice = coreText(core.historyUnreadableNotice());
    $("history-unreadable").textContent = notice;
    $("history-unreadable").hidden = !notice;
    const list = $("history-list");
    // An option's text collapses its spaces: the core's double spaces are kept as shown.
    list.replaceChildren(...entries.map(({ summary }) =>
      new Option(summary.replace(/  /g, " \u00a0"))));
    list.hidden = !entries.length;
    $("history-empty").hidden = entries.length > 0;
    $("history-take").disabled = true;
    $("history-chosen").textContent = "";
    if ((await showDialog($("history-dialog"))) !== "take") return false;
    const { line } = entries[list.selectedIndex];
    memoryBytes(core).set(line, core.givenLineBuffer());
    const taken = Boolean(core.takeHistoryEntry(line.length));
    showHint("");
    showTitle();
    return taken;
  });
}

function wireHistory() {
  const { core } = page;
  const list = $("history-list"), take = $("history-take");
  for (const [id, text] of [["caption", "Title"], ["heading", "Heading"], ["empty", "Empty"],
                            ["take", "Take"], ["cancel", "Cancel"]])
    $("history-" + id).textContent = coreText(core[`history${text}Text`]());
  // The entry chosen is shown whole below the list, which cuts a long one.
  list.addEventListener("change", () => {
    take.disabled = list.selectedIndex < 0;
    $("history-chosen").textContent = list.selectedOptions[0]?.text ?? "";
  });
  // A double-click or Enter on an entry chooses it, as "Put in Form" does.
  const choose = (event) => {
    if (event.type === "keydown" && event.key !== "Enter") return;
    event.preventDefault();
    if (list.selectedIndex >= 0) $("history-dialog").close("take");
  };
  list.addEventListener("dblclick", choose);
  list.addEventListener("keydown", choose);
  $("history").addEventListener("click", () => showHistory());
}

// --- Start -----------------------------------------------------------------------------------

function wireActions() {
  // The File menu's words, as the desktop's windows show them.
  ["open", "save", "history"].forEach((id, command) => {
    $(id).textContent = coreText(page.core.fileCommandText(command)).replace("&", "");
  });
  $("open").addEventListener("click", () => chooseFile());
  $("save").addEventListener("click", () => save());
  $("close").addEventListener("click", () => close());
  $("file-input").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) openFileWithoutHandle(file, event.target.dataset.asked === "true");
  });
  $("form").addEventListener("change", () => showTitle());
  // Ctrl+O and Ctrl+S are the editor's, not the browser's.
  window.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
    const key = event.key.toLowerCase();
    if (key !== "o" && key !== "s") return;
    event.preventDefault();
    if (document.querySelector("dialog[open]")) return;
    if (key === "o") chooseFile();
    else save();
  });
  window.addEventListener("beforeunload", (event) => {
    if (!page.core.hasUnsavedEdits()) return;
    event.preventDefault();
    event.returnValue = "";
  });
  const window_ = document.querySelector(".window");
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    window_.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => window_.classList.remove("dropping"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    window_.classList.remove("dropping");
    const item = [...event.dataTransfer.items].find((each) => each.kind === "file");
    if (!item) return;
    // Everything of the item must be asked for while the drop is being handled.
    const file = item.getAsFile();
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle()
                                              : Promise.resolve(null);
    handle.catch(() => null).then((handle) => {
      if (handle) openHandle(handle);
      else if (entry && entry.isDirectory) openHandle({ kind: "directory", name: entry.name });
      else if (file) openFileWithoutHandle(file);
    });
  });
  for (const answer of ["Save", "Discard", "Cancel"]) {
    const label = page.core.unsavedAnswer(page.values.UnsavedEditsAnswer[answer]);
    $("answer-" + answer.toLowerCase()).textContent = coreText(label).replace("&", "");
  }
}

const ready = loadCore(imports).then(async (core) => {
  page.core = core;
  page.values = namedValues(core);
  core.startPage();
  showTitle();
  buildForm();
  buildCodePageChooser();
  wireActions();
  wireHistory();
  await showRecent();
  document.documentElement.dataset.ready = "true";
  // For the benchmark: the form is drawn at the next frame.
  performance.mark("orvandel-ready");
  requestAnimationFrame(() => performance.mark("orvandel-form-drawn"));
});

// For the page's own use and its tests: see web/README.md.
window.orvandel = { ready, openHandle, openRecent, save, close,
                    hasUnsavedEdits: () => Boolean(page.core && page.core.hasUnsavedEdits()),
                    idle: () => page.actions };
