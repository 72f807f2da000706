// The page's form: the controls made from the core's field table and layout, what a field takes
// of what reaches it, the arrows and keys that step a number field, the hint under the form, the
// title, and the code page chooser. The core decides what a field shows and what it takes; this
// puts the core's words on screen. page.html inlines it, then page_files.js, into one function:
// they share `page`, which holds all that the page keeps between events.

const page = {
  core: null, // the module's exports, once it is loaded
  values: null, // the core's enum values, by name: values.FieldKind.Name
  controls: [], // by field id: an <input> or a <select>
  // By field id: the last text of each text field that the rules took. A change that they
  // refuse, whatever made it, puts this back.
  accepted: [],
  // What the page has open: its name, and either a handle (File System Access) or, without one,
  // the file's contents as a Blob (the chosen File, then each saved download).
  current: null,
  // The file as it was last staged: its length, its time of change and its record's bytes,
  // which a Save compares with the file again just before it commits its write.
  staged: null,
  // The File actions, which run one at a time (exclusive): the last one asked for, and how many
  // have started and not ended.
  actions: Promise.resolve(),
  running: 0,
};

const $ = (id) => document.getElementById(id);
// The NUL-terminated text at `address` of the core's memory.
const coreText = (address) => cString(page.core, address);

// --- The form's four operations and its labels, for the core --------------------------------

const imports = {
  setFieldText(id, address, length) {
    page.controls[id].value = textAt(page.core, address, length);
    page.accepted[id] = page.controls[id].value;
  },
  getFieldText(id, address, size) {
    return putText(page.core, page.controls[id].value, address, size);
  },
  selectFieldEntry(id, index) {
    const list = page.controls[id];
    list.selectedIndex = index >= 0 && index < list.options.length ? index : -1;
  },
  selectedFieldEntry(id) {
    return page.controls[id].selectedIndex;
  },
  drawFormText(x, y, address, length) {
    const label = document.createElement("span");
    label.className = "label";
    label.textContent = textAt(page.core, address, length);
    label.style.left = x + "px";
    label.style.top = y + "px";
    $("form").append(label);
  },
};

// --- The controls ------------------------------------------------------------------------------

function isKind(id, kind) {
  return page.core.fieldKind(id) === page.values.FieldKind[kind];
}

function accessibleName(id) {
  const label = coreText(page.core.fieldLabel(id));
  return page.core.fieldPairPart(id) === page.values.PairPart.Second ? "Maximum " + label : label;
}

function place(element, x, y, width, height) {
  element.style.left = x + "px";
  element.style.top = y + "px";
  element.style.width = width + "px";
  element.style.height = height + "px";
}

// Each control in a row of its own, which a narrow screen lays out in one column with the
// control's label beside it (at desktop widths the rows take no room and the labels are painted
// where the windows paint them).
function makeControl(id) {
  const { core } = page;
  const x = core.controlX(id), y = core.controlY(id), width = core.controlWidth(id);
  const height = core.controlHeight(id);
  const row = document.createElement("div");
  row.className = "row";
  row.dataset.label = accessibleName(id);
  $("form").append(row);
  let control;
  if (isKind(id, "Choice")) {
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
    if (isKind(id, "Number")) {
      const arrowWidth = core.arrowWidth();
      control.className = "number";
      control.inputMode = "numeric";
      control.addEventListener("keydown", (event) => stepByKey(id, event));
      place(control, x, y, width - arrowWidth, height);
      row.append(control, makeArrows(id, x + width - arrowWidth, y, arrowWidth, height));
    } else {
      place(control, x, y, width, height);
    }
  }
  control.id = "field-" + coreText(core.fieldCliName(id));
  control.name = coreText(core.fieldCliName(id));
  control.setAttribute("aria-label", accessibleName(id));
  if (!control.isConnected) row.append(control);
  page.controls[id] = control;
}

// The small arrows of a number field: like a scroll bar's, they never take the focus.
function makeArrows(id, x, y, width, height) {
  const arrows = document.createElement("div");
  arrows.className = "arrows";
  arrows.setAttribute("aria-hidden", "true");
  place(arrows, x, y, width, height);
  [["\u25b2", "Up"], ["\u25bc", "Down"]].forEach(([symbol, step]) => {
    const arrow = document.createElement("span");
    arrow.textContent = symbol;
    arrow.addEventListener("mousedown", (event) => event.preventDefault());
    arrow.addEventListener("click", () => stepField(id, step));
    arrows.append(arrow);
  });
  return arrows;
}

// Steps a number field "Up" or "Down", as its arrows and keys do.
function stepField(id, step) {
  page.core.stepNumberField(id, page.values.NumberStep[step]);
  showTitle();
}

// The Up and Down keys step a number field as its arrows do.
function stepByKey(id, event) {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
  event.preventDefault();
  stepField(id, event.key === "ArrowUp" ? "Up" : "Down");
}

function buildForm() {
  const form = $("form");
  for (let id = 0; id < page.core.fieldCount(); id++) makeControl(id);
  page.core.drawLabels();
  form.style.height = page.core.hintY() + "px";
  $("hint").style.paddingLeft = page.core.hintX() + "px";
}

// --- What a field takes --------------------------------------------------------------------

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
  const { core } = page;
  const control = page.controls[id];
  const before = page.accepted[id] ?? "", after = control.value;
  if (after === before) return;
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start++;
  let end = 0;
  while (end < before.length - start && end < after.length - start &&
         before[before.length - 1 - end] === after[after.length - 1 - end])
    end++;
  const inserted = after.slice(start, after.length - end);
  let refusal = inserted ? core.refusalOf(id, giveText(core, inserted)) : 0;
  if (!refusal && isKind(id, "Name") && Array.from(after).length > core.fieldMaxLength(id))
    refusal = core.noMoreCharactersHint();
  if (!refusal && isKind(id, "Number") && !fitsField(id, after))
    refusal = core.noMoreDigitsHint();
  if (refusal) {
    control.value = before;
    control.setSelectionRange(start, start);
    showHint(coreText(refusal));
  } else {
    page.accepted[id] = after;
    showHint("");
  }
  showTitle();
}

// What a field takes of a typed, pasted or dropped text, as the windows take it: digits only
// in a number field, and only as many as it shows; the name cut at a line break and held to
// the code page. A text that is not taken leaves the field as it was, and the hint says why.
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
  const control = page.controls[id];
  const from = control.selectionStart, to = control.selectionEnd;
  if (isKind(id, "Name")) {
    // A paste keeps its first line; the field keeps its length.
    const lineBreak = text.search(/[\r\n]/);
    if (lineBreak >= 0) text = text.slice(0, lineBreak);
    const room = control.maxLength - (control.value.length - (to - from));
    text = Array.from(text).slice(0, Math.max(room, 0)).join("");
  }
  const refusal = page.core.refusalOf(id, giveText(page.core, text));
  if (refusal) {
    event.preventDefault();
    showHint(coreText(refusal));
    return;
  }
  if (isKind(id, "Number")) {
    const after = control.value.slice(0, from) + text + control.value.slice(to);
    if (!fitsField(id, after)) {
      event.preventDefault();
      showHint(coreText(page.core.noMoreDigitsHint()));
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
// and in the narrow one, whose fields are wider. The font, padding and border are the desktop
// layout's, which page.css gives the form.
const measuring = document.createElement("canvas").getContext("2d");
function fitsField(id, text) {
  const style = getComputedStyle($("form"));
  const pixels = (property) => parseFloat(style.getPropertyValue(property));
  measuring.font = style.getPropertyValue("--field-font").trim();
  const frame = 2 * (pixels("--field-border") + pixels("--field-padding"));
  const room = page.core.controlWidth(id) - page.core.arrowWidth() - frame;
  return measuring.measureText(text).width + 2 <= room;
}

// --- The title -------------------------------------------------------------------------------

// The window's caption and the tab's title, as the core names them: the open save, with a star
// while it holds unsaved edits.
function showTitle() {
  const title = coreText(page.core.windowTitleNow());
  if (document.title !== title) document.title = title;
  if ($("title").textContent !== title) $("title").textContent = title;
}

// --- Code pages ------------------------------------------------------------------------------

const codePageKey = "orvandel.codePage";

// Each code page named by what it writes: "1251 \u2013 Cyrillic".
function buildCodePageChooser() {
  const { core } = page;
  const chooser = $("codepage");
  for (let i = 0; i < core.codePageCount(); i++) {
    const number = core.codePageNumber(i);
    chooser.add(new Option(`${number} \u2013 ${coreText(core.codePageScript(i))}`,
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
      showHint(coreText(refusal));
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
