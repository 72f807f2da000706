// The page: the form made from the core's field table and layout, the File actions, and the
// page's file seam. The core decides what a field shows, what it takes and what a save writes;
// this script moves bytes between the core and a file, and puts the core's words on screen.
(() => {
  "use strict";

  // The core's kinds, as its exports number them.
  const FieldKind = { Name: 0, Choice: 1, Number: 2 };
  const PairPart = { Alone: 0, First: 1, Second: 2 };
  const Outcome = { Loaded: 0, OpenFailed: 1, Saved: 2, NoFileToSave: 3, SaveFailed: 4 };
  const iconClass = ["exclamation", "information", "error"];
  const iconSymbol = ["!", "i", "\u00d7"];
  const codePageKey = "orvandel.codePage";

  const $ = (id) => document.getElementById(id);
  let core = null;
  const controls = []; // by field id: an <input> or a <select>
  let fieldKinds = [];

  // What the page has open: its name, and either a handle (File System Access) or, without
  // one, the file's contents as a Blob (the chosen File, then each saved download).
  let current = null;
  // One file action at a time: a second Save while the first one writes waits for none.
  let busy = false;

  // --- The form's four operations and its labels, for the core ------------------------------

  const imports = {
    setFieldText(id, address, length) {
      controls[id].value = textAt(core, address, length);
    },
    getFieldText(id, address, size) {
      return putText(core, controls[id].value, address, size);
    },
    selectFieldEntry(id, index) {
      const list = controls[id];
      list.selectedIndex = index >= 0 && index < list.options.length ? index : -1;
    },
    selectedFieldEntry(id) {
      return controls[id].selectedIndex;
    },
    drawFormText(x, y, address, length) {
      const label = document.createElement("span");
      label.className = "label";
      label.textContent = textAt(core, address, length);
      label.style.left = x + "px";
      label.style.top = y + "px";
      $("form").append(label);
    },
  };

  // --- The form ------------------------------------------------------------------------------

  function accessibleName(id) {
    const label = cString(core, core.fieldLabel(id));
    return core.fieldPairPart(id) === PairPart.Second ? "maximum " + label : label;
  }

  function place(element, x, y, width, height) {
    element.style.left = x + "px";
    element.style.top = y + "px";
    element.style.width = width + "px";
    element.style.height = height + "px";
  }

  const arrowWidth = 14;

  function makeControl(id) {
    const kind = core.fieldKind(id);
    const x = core.controlX(id), y = core.controlY(id), width = core.controlWidth(id);
    const height = core.controlHeight(id);
    let control;
    if (kind === FieldKind.Choice) {
      control = document.createElement("select");
      for (const entry of cStrings(core, core.fieldEntries(id), core.fieldEntryCount(id)))
        control.add(new Option(entry, entry));
      control.selectedIndex = -1;
      place(control, x, y, width, height);
    } else {
      control = document.createElement("input");
      control.type = "text";
      control.autocomplete = "off";
      control.spellcheck = false;
      const maxLength = core.fieldMaxLength(id);
      if (maxLength > 0) control.maxLength = maxLength;
      control.addEventListener("beforeinput", (event) => takeInput(id, event));
      if (kind === FieldKind.Number) {
        control.className = "number";
        control.inputMode = "numeric";
        control.addEventListener("keydown", (event) => stepByKey(id, event));
        place(control, x, y, width - arrowWidth, height);
        $("form").append(control, makeArrows(id, x + width - arrowWidth, y, height));
      } else {
        place(control, x, y, width, height);
      }
    }
    control.id = "field-" + cString(core, core.fieldCliName(id));
    control.name = cString(core, core.fieldCliName(id));
    control.setAttribute("aria-label", accessibleName(id));
    if (!control.isConnected) $("form").append(control);
    controls[id] = control;
    fieldKinds[id] = kind;
  }

  // The small arrows of a number field: like a scroll bar's, they never take the focus.
  function makeArrows(id, x, y, height) {
    const arrows = document.createElement("div");
    arrows.className = "arrows";
    arrows.setAttribute("aria-hidden", "true");
    place(arrows, x, y, arrowWidth, height);
    [["\u25b2", 0], ["\u25bc", 1]].forEach(([symbol, step]) => {
      const arrow = document.createElement("span");
      arrow.textContent = symbol;
      arrow.addEventListener("mousedown", (event) => event.preventDefault());
      arrow.addEventListener("click", () => core.stepNumberField(id, step));
      arrows.append(arrow);
    });
    return arrows;
  }

  // The Up and Down keys step a number field as its arrows do.
  function stepByKey(id, event) {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
    event.preventDefault();
    core.stepNumberField(id, event.key === "ArrowUp" ? 0 : 1);
  }

  function showHint(text) {
    if ($("hint").textContent !== text) $("hint").textContent = text;
  }

  // What a field takes of a typed, pasted or dropped text, as the windows take it: digits only
  // in a number field, and only as many as it shows; the name cut at a line break and held to
  // the code page. A text that is not taken leaves the field as it was, and the hint says why.
  const measuring = document.createElement("canvas").getContext("2d");

  function insertedText(event) {
    if (event.inputType === "insertText" || event.inputType === "insertReplacementText")
      return event.data ?? (event.dataTransfer ? event.dataTransfer.getData("text/plain") : null);
    if (event.inputType === "insertFromPaste" || event.inputType === "insertFromDrop")
      return event.dataTransfer ? event.dataTransfer.getData("text/plain") : event.data;
    return null; // deleting, undoing, composing: nothing new to look at
  }

  function takeInput(id, event) {
    let text = insertedText(event);
    if (text === null) return;
    const control = controls[id];
    const from = control.selectionStart, to = control.selectionEnd;
    if (fieldKinds[id] === FieldKind.Name) {
      // A paste keeps its first line; the field keeps its length.
      const lineBreak = text.search(/[\r\n]/);
      if (lineBreak >= 0) text = text.slice(0, lineBreak);
      const room = control.maxLength - (control.value.length - (to - from));
      text = Array.from(text).slice(0, Math.max(room, 0)).join("");
    }
    const refusal = core.refusalOf(id, giveText(core, text));
    if (refusal) {
      event.preventDefault();
      showHint(cString(core, refusal));
      return;
    }
    if (fieldKinds[id] === FieldKind.Number) {
      const after = control.value.slice(0, from) + text + control.value.slice(to);
      if (!fitsField(control, after)) {
        event.preventDefault();
        showHint(cString(core, core.noMoreDigitsHint()));
        return;
      }
    }
    showHint("");
    if (event.inputType === "insertText") return; // typed: the browser inserts it
    event.preventDefault();
    control.setRangeText(text, from, to, "end");
    control.dispatchEvent(new Event("input", { bubbles: true }));
  }

  // Whether `text` fits the field's visible width, as a Windows number field without
  // horizontal scrolling holds it.
  function fitsField(control, text) {
    const style = getComputedStyle(control);
    measuring.font = style.font;
    const room = control.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return measuring.measureText(text).width + 2 <= room;
  }

  function buildForm() {
    const form = $("form");
    for (let id = 0; id < core.fieldCount(); id++) makeControl(id);
    core.drawLabels();
    form.style.height = core.hintY() + "px";
    $("hint").style.paddingLeft = core.hintX() + "px";
  }

  // --- Messages --------------------------------------------------------------------------------

  // Shows a message box and resolves when it is closed.
  function showMessage(caption, text, icon) {
    $("message-caption").textContent = caption;
    $("message-text").textContent = text;
    const iconElement = $("message-icon");
    iconElement.className = "icon " + iconClass[icon];
    iconElement.textContent = iconSymbol[icon];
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
    return showMessage(cString(core, core.messageCaption()), cString(core, core.messageText()),
                       core.messageIcon());
  }

  // Save, Discard or Cancel, when edits would be thrown away; "discard" when there are none.
  async function askAboutUnsavedEdits() {
    if (!core.hasUnsavedEdits()) return "discard";
    $("question-caption").textContent = cString(core, core.unsavedCaption());
    $("question-text").textContent = cString(core, core.unsavedQuestion());
    const answer = await showDialog($("question"));
    return answer || "cancel";
  }

  // --- The file seam ---------------------------------------------------------------------------

  // Gives the core what it reads of a file: its length and the 150 bytes of the record, sliced
  // out of it (never the whole file); or why it could not be read.
  let stagedLength = 0;
  async function stage(blob) {
    stagedLength = blob.size;
    try {
      const offset = core.recordOffsetIn(blob.size);
      if (offset >= 0) {
        const size = core.recordSize();
        const bytes = new Uint8Array(await blob.slice(offset, offset + size).arrayBuffer());
        if (bytes.length !== size) throw new DOMException("short read", "NotReadableError");
        memoryBytes(core).set(bytes, core.stagedRecord());
      }
      core.stageFile(blob.size, 0);
    } catch (error) {
      stageRefusal(error);
    }
  }

  function stageRefusal(error) {
    core.stageFile(0, giveText(core, (error && error.name) || "Error"));
  }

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
    if (core.openStaged(giveText(core, name)) === Outcome.Loaded) {
      current = keep(file);
      return true;
    }
    await showCoreMessage();
    return false;
  }

  // Opens a saved game through its handle: the one way the picker, a drop and the tests open a
  // file whose handle they have. Resolves to whether it loaded. Like the desktop's Open, it
  // replaces unsaved edits without asking (opening again is how a player throws them away);
  // Close and leaving the page ask first.
  function openHandle(handle) {
    return exclusive(async () => {
      if (handle.kind === "directory") {
        const refusal = () => {
          throw new DOMException("a directory", "TypeMismatchError");
        };
        return openFrom(handle.name, refusal, () => null);
      }
      return openFrom(handle.name, () => handle.getFile(), () => ({ name: handle.name, handle }));
    });
  }

  // Opens a File that came without a handle (an <input type=file>, a drop in a browser without
  // File System Access): Save then downloads the saved game.
  function openFileWithoutHandle(file) {
    return exclusive(() =>
      openFrom(file.name, async () => file, (read) => ({ name: file.name, blob: read })));
  }

  async function mayThrowAway() {
    const answer = await askAboutUnsavedEdits();
    if (answer === "cancel") return false;
    if (answer === "save") return (await saveNow()) === Outcome.Saved;
    return true;
  }

  async function exclusive(action) {
    if (busy) return false;
    busy = true;
    try {
      return await action();
    } finally {
      busy = false;
    }
  }

  async function chooseFile() {
    const pattern = cString(core, core.saveFilterPattern()).replace("*", "");
    if (window.showOpenFilePicker) {
      let handles;
      try {
        handles = await window.showOpenFilePicker({
          types: [{ description: cString(core, core.saveFilterName()),
                    accept: { "application/octet-stream": [pattern] } }],
        });
      } catch (error) {
        return; // cancelled: nothing changes
      }
      await openHandle(handles[0]);
      return;
    }
    const input = $("file-input");
    input.value = "";
    input.click();
  }

  // Writes the record that the core saved into the file behind `handle`, at its place, and reads
  // it back; tells the core how that went. Returns the outcome.
  async function writeThroughHandle(handle, offset) {
    const written = memoryBytes(core).slice(core.writtenRecord(),
                                            core.writtenRecord() + core.recordSize());
    let errorName = "";
    try {
      if (handle.requestPermission &&
          (await handle.queryPermission({ mode: "readwrite" })) !== "granted" &&
          (await handle.requestPermission({ mode: "readwrite" })) !== "granted")
        throw new DOMException("write permission refused", "NotAllowedError");
      const writable = await handle.createWritable({ keepExistingData: true });
      try {
        await writable.write({ type: "write", position: offset, data: written });
        await writable.close();
      } catch (error) {
        await writable.abort().catch(() => {});
        throw error;
      }
    } catch (error) {
      errorName = error.name || "Error";
    }
    let readBack = false;
    if (!errorName) {
      try {
        const file = await handle.getFile();
        const back = new Uint8Array(await file.slice(offset, offset + written.length).arrayBuffer());
        if (back.length === written.length) {
          memoryBytes(core).set(back, core.stagedRecord());
          readBack = true;
        } else {
          errorName = "NotReadableError";
        }
      } catch (error) {
        errorName = error.name || "Error";
      }
    }
    return core.confirmWritten(giveText(core, errorName), readBack);
  }

  // Without a handle the saved game is downloaded whole: the file as it was opened, but for the
  // record's 150 bytes. The Blob is made of slices of the file, so nothing is read into memory.
  function download(blob, offset) {
    const size = core.recordSize();
    const written = memoryBytes(core).slice(core.writtenRecord(), core.writtenRecord() + size);
    const saved = new Blob([blob.slice(0, offset), written, blob.slice(offset + size)],
                           { type: "application/octet-stream" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(saved);
    link.download = current.name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    return saved;
  }

  // Saves the form into the open file, as the desktop does: the file read afresh and refused
  // when another program changed it; then only the record's bytes written. Returns the outcome,
  // after its message was shown.
  async function saveNow() {
    if (!current) {
      core.saveStaged();
      await showCoreMessage();
      return Outcome.NoFileToSave;
    }
    if (current.handle) {
      try {
        await stage(await current.handle.getFile());
      } catch (error) {
        stageRefusal(error);
      }
    } else {
      await stage(current.blob);
    }
    let outcome = core.saveStaged();
    if (outcome === Outcome.Saved && current.handle) {
      outcome = await writeThroughHandle(current.handle, core.recordOffsetIn(stagedLength));
    } else if (outcome === Outcome.Saved) {
      current.blob = download(current.blob, core.recordOffsetIn(stagedLength));
      outcome = core.confirmWritten(0, false);
      await showMessage(cString(core, core.messageCaption()),
                        `The saved game has been downloaded as ${current.name}, changed only in ` +
                        "its character: put it in place of the old one.", 1);
      return outcome;
    }
    await showCoreMessage();
    return outcome;
  }

  function save() {
    return exclusive(saveNow);
  }

  function close() {
    return exclusive(async () => {
      if (!(await mayThrowAway())) return false;
      core.closeSave();
      current = null;
      showHint("");
      return true;
    });
  }

  // --- Code pages ------------------------------------------------------------------------------

  function buildCodePageChooser() {
    const chooser = $("codepage");
    for (let i = 0; i < core.codePageCount(); i++) {
      const number = core.codePageNumber(i);
      chooser.add(new Option(String(number), String(number)));
    }
    let chosen = core.defaultCodePageNumber();
    try {
      const remembered = Number(localStorage.getItem(codePageKey));
      if (remembered && core.useCodePage(remembered)) chosen = remembered;
    } catch (error) {
      // storage refused (a private window, a file:// page in some browsers): the default
    }
    core.useCodePage(chosen);
    chooser.value = String(chosen);
    chooser.addEventListener("change", () => {
      const number = Number(chooser.value);
      if (!core.useCodePage(number)) return;
      try {
        localStorage.setItem(codePageKey, String(number));
      } catch (error) {
        // not remembered; still used
      }
    });
  }

  // --- Start -----------------------------------------------------------------------------------

  function wireActions() {
    $("open").addEventListener("click", () => chooseFile());
    $("save").addEventListener("click", () => save());
    $("close").addEventListener("click", () => close());
    $("file-input").addEventListener("change", (event) => {
      const file = event.target.files[0];
      if (file) openFileWithoutHandle(file);
    });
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
      if (!core.hasUnsavedEdits()) return;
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
    for (const [id, answer] of [["answer-save", 0], ["answer-discard", 1], ["answer-cancel", 2]])
      $(id).textContent = cString(core, core.unsavedAnswer(answer)).replace("&", "");
  }

  const ready = loadCore(imports).then((loaded) => {
    core = loaded;
    core.startPage();
    document.title = cString(core, core.windowTitleText());
    $("title").textContent = document.title;
    buildForm();
    buildCodePageChooser();
    wireActions();
    document.documentElement.dataset.ready = "true";
    // For the benchmark: the form is drawn at the next frame.
    performance.mark("orvandel-ready");
    requestAnimationFrame(() => performance.mark("orvandel-form-drawn"));
  });

  // For the page's own use and its tests: see web/README.md.
  window.orvandel = { ready, openHandle, save, close,
                      hasUnsavedEdits: () => Boolean(core && core.hasUnsavedEdits()) };
})();
