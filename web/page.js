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
  // By field id: the last text of each text field that the rules took. A change that they refuse,
  // whatever made it, puts this back.
  const accepted = [];
  let baseTitle = "";

  // --- The form's four operations and its labels, for the core ------------------------------

  const imports = {
    setFieldText(id, address, length) {
      controls[id].value = textAt(core, address, length);
      accepted[id] = controls[id].value;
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
    return core.fieldPairPart(id) === PairPart.Second ? "Maximum " + label : label;
  }

  function place(element, x, y, width, height) {
    element.style.left = x + "px";
    element.style.top = y + "px";
    element.style.width = width + "px";
    element.style.height = height + "px";
  }

  const arrowWidth = 14;

  // Each control in a row of its own, which a narrow screen lays out in one column with the
  // control's label beside it (at desktop widths the rows take no room and the labels are painted
  // where the windows paint them).
  function makeControl(id) {
    const kind = core.fieldKind(id);
    const x = core.controlX(id), y = core.controlY(id), width = core.controlWidth(id);
    const height = core.controlHeight(id);
    const row = document.createElement("div");
    row.className = "row";
    row.dataset.label = accessibleName(id);
    $("form").append(row);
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
      // Whatever made a change (keys, paste, drop, an input method, autofill, a spelling
      // correction), the field's text is held to the rules once it is there; an input method's
      // text once its composition ends.
      control.addEventListener("input", (event) => {
        if (!event.isComposing) checkField(id);
      });
      control.addEventListener("compositionend", () => checkField(id));
      control.addEventListener("blur", () => showHint(""));
      if (kind === FieldKind.Number) {
        control.className = "number";
        control.inputMode = "numeric";
        control.addEventListener("keydown", (event) => stepByKey(id, event));
        place(control, x, y, width - arrowWidth, height);
        row.append(control, makeArrows(id, x + width - arrowWidth, y, height));
      } else {
        place(control, x, y, width, height);
      }
    }
    control.id = "field-" + cString(core, core.fieldCliName(id));
    control.name = cString(core, core.fieldCliName(id));
    control.setAttribute("aria-label", accessibleName(id));
    if (!control.isConnected) row.append(control);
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
      arrow.addEventListener("click", () => {
        core.stepNumberField(id, step);
        showTitle();
      });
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
    showTitle();
  }

  // A hint stays until its field's text changes for another reason, the focus leaves the field,
  // or the form is filled anew: keys that move the caret or are refused leave it.
  function showHint(text) {
    if ($("hint").textContent !== text) $("hint").textContent = text;
  }

  // Holds a text field's text to the rules of typing after a change, whatever made it: the part
  // that changed is what was typed, and must be one typing could give (digits in a number field,
  // characters of the code page in the name); the whole must fit (the number field's width, the
  // name's 30 characters). A refused change is put back, with the hint.
  function checkField(id) {
    const control = controls[id];
    const before = accepted[id] ?? "", after = control.value;
    if (after === before) return;
    let start = 0;
    while (start < before.length && start < after.length && before[start] === after[start]) start++;
    let end = 0;
    while (end < before.length - start && end < after.length - start &&
           before[before.length - 1 - end] === after[after.length - 1 - end])
      end++;
    const inserted = after.slice(start, after.length - end);
    let refusal = inserted ? core.refusalOf(id, giveText(core, inserted)) : 0;
    if (!refusal && fieldKinds[id] === FieldKind.Name &&
        Array.from(after).length > core.fieldMaxLength(id))
      refusal = core.noMoreCharactersHint();
    if (!refusal && fieldKinds[id] === FieldKind.Number && !fitsField(id, after))
      refusal = core.noMoreDigitsHint();
    if (refusal) {
      control.value = before;
      control.setSelectionRange(start, start);
      showHint(cString(core, refusal));
    } else {
      accepted[id] = after;
      showHint("");
    }
    showTitle();
  }

  // The window's caption and the tab's title name the open save, with a star while it holds
  // unsaved edits.
  function showTitle() {
    const edited = core.hasUnsavedEdits() ? "*" : "";
    const title = current ? `${edited}${current.name} - ${baseTitle}` : baseTitle;
    if (document.title !== title) document.title = title;
    if ($("title").textContent !== title) $("title").textContent = title;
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
      if (!fitsField(id, after)) {
        event.preventDefault();
        showHint(cString(core, core.noMoreDigitsHint()));
        return;
      }
    }
    if (event.inputType === "insertText") return; // typed: the browser inserts it
    event.preventDefault();
    control.setRangeText(text, from, to, "end");
    control.dispatchEvent(new Event("input", { bubbles: true }));
  }

  // Whether `text` fits the number field's width in the form's table, as a Windows number field
  // without horizontal scrolling holds it: so a field takes the same digits in the desktop layout
  // and in the narrow one, whose fields are wider. The font and padding are the desktop layout's
  // (page.css: .form input).
  const desktopFieldFont = '12px system-ui, "DejaVu Sans", sans-serif';
  const desktopFieldPadding = 2, fieldBorder = 1;
  function fitsField(id, text) {
    measuring.font = desktopFieldFont;
    const room = core.controlWidth(id) - arrowWidth - 2 * (fieldBorder + desktopFieldPadding);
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
  // The file as it was staged: its length, its time of change and its record's bytes, which a
  // Save compares with the file again just before it commits its write.
  let staged = null;
  async function stage(blob) {
    stagedLength = blob.size;
    staged = null;
    try {
      const offset = core.recordOffsetIn(blob.size);
      let bytes = null;
      if (offset >= 0) {
        const size = core.recordSize();
        bytes = new Uint8Array(await blob.slice(offset, offset + size).arrayBuffer());
        if (bytes.length !== size) throw new DOMException("short read", "NotReadableError");
        memoryBytes(core).set(bytes, core.stagedRecord());
      }
      core.stageFile(blob.size, 0);
      staged = { size: blob.size, lastModified: blob.lastModified, record: bytes };
    } catch (error) {
      stageRefusal(error);
    }
  }

  // Whether `file` is still the file as it was staged: same length, time of change and record.
  async function stillAsStaged(file) {
    if (!staged || file.size !== staged.size || file.lastModified !== staged.lastModified)
      return false;
    const offset = core.recordOffsetIn(file.size);
    const now = new Uint8Array(await file.slice(offset, offset + core.recordSize()).arrayBuffer());
    return now.length === staged.record.length && now.every((byte, i) => byte === staged.record[i]);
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
    const loaded = core.openStaged(giveText(core, name)) === Outcome.Loaded;
    if (loaded) current = keep(file);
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
      return withProgress("Opening", handle.name, () => {
        if (handle.kind === "directory") {
          const refusal = () => {
            throw new DOMException("a directory", "TypeMismatchError");
          };
          return openFrom(handle.name, refusal, () => null);
        }
        return openFrom(handle.name, () => handle.getFile(),
                        () => ({ name: handle.name, handle }));
      });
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

  async function mayThrowAway() {
    const answer = await askAboutUnsavedEdits();
    if (answer === "cancel") return false;
    if (answer === "save") return (await saveNow()) === Outcome.Saved;
    return true;
  }

  // File actions run one at a time, in the order asked for: one asked for while another runs (a
  // file chosen or dropped during a Save) runs after it, never dropped.
  let actions = Promise.resolve();
  let running = 0;
  function exclusive(action) {
    const run = actions.then(async () => {
      running++;
      try {
        return await action();
      } finally {
        running--;
      }
    });
    actions = run.catch(() => {});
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
    if (running === 0) {
      if (!(await exclusive(mayThrowAway))) return;
      asked = true;
    }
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
      await openHandle(handles[0], asked);
      return;
    }
    const input = $("file-input");
    input.value = "";
    input.dataset.asked = asked ? "true" : "";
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
    // Saves of one file from several tabs of this page take turns, so that the second is
    // compared with what the first wrote. Its message comes once the turn is over.
    const saving = () => withProgress("Saving", current.name, saveCurrent);
    const outcome = current.handle && navigator.locks
      ? await navigator.locks.request("orvandel-save", saving)
      : await saving();
    showTitle();
    if (outcome === Outcome.Saved && !current.handle) {
      await showMessage(cString(core, core.messageCaption()),
                        `The saved game has been downloaded as ${current.name}, changed only in ` +
                        "its character: put it in place of the old one.", 1);
    } else {
      await showCoreMessage();
    }
    return outcome;
  }

  // The file read afresh and staged, the core's Save, then the write: through the handle, or as
  // a download. Returns the outcome; the message is the caller's to show.
  async function saveCurrent() {
    if (current.handle) {
      try {
        await stage(await current.handle.getFile());
      } catch (error) {
        stageRefusal(error);
      }
    } else {
      await stage(current.blob);
    }
    const outcome = core.saveStaged();
    if (outcome !== Outcome.Saved) return outcome;
    const offset = core.recordOffsetIn(stagedLength);
    if (current.handle) return writeThroughHandle(current.handle, offset);
    current.blob = download(current.blob, offset);
    return core.confirmWritten(0, false);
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
      showTitle();
      return true;
    });
  }

  // --- Code pages ------------------------------------------------------------------------------

  // Each code page named by what it writes: "1251 \u2013 Cyrillic".
  function buildCodePageChooser() {
    const chooser = $("codepage");
    for (let i = 0; i < core.codePageCount(); i++) {
      const number = core.codePageNumber(i);
      chooser.add(new Option(`${number} \u2013 ${cString(core, core.codePageScript(i))}`,
                             String(number)));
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
    // A typed, unsaved name keeps its letters across a switch; one that the new code page cannot
    // write keeps the old code page, and the hint says why.
    chooser.addEventListener("change", () => {
      const number = Number(chooser.value);
      const refusal = core.codePageRefusal(number);
      if (refusal) {
        chooser.value = String(chosen);
        showHint(cString(core, refusal));
        return;
      }
      if (!core.useCodePage(number)) return;
      chosen = number;
      showTitle();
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
    baseTitle = cString(core, core.windowTitleText());
    showTitle();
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
