// The core's loader: the WebAssembly module, inlined below as base64 when the page is made,
// instantiated with the page's imports; the moves of text between JavaScript and the module's
// memory; and the values of the core's enums that the module names. Nothing is fetched.
const coreModuleBase64 = "@CORE_WASM_BASE64@";

async function loadCore(imports) {
  const text = atob(coreModuleBase64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  const { instance } = await WebAssembly.instantiate(bytes, { page: imports });
  const core = instance.exports;
  core._initialize();
  return core;
}

const utf8Decoder = new TextDecoder();
const utf8Encoder = new TextEncoder();

function memoryBytes(core) {
  return new Uint8Array(core.memory.buffer);
}

// The UTF-8 text of `length` bytes at `address`.
function textAt(core, address, length) {
  return utf8Decoder.decode(memoryBytes(core).subarray(address, address + length));
}

// The NUL-terminated UTF-8 text at `address`; "" for a null address.
function cString(core, address) {
  if (!address) return "";
  const bytes = memoryBytes(core);
  let end = address;
  while (bytes[end] !== 0) end++;
  return textAt(core, address, end - address);
}

// NUL-terminated texts laid end to end, `count` of them.
function cStrings(core, address, count) {
  const texts = [];
  const bytes = memoryBytes(core);
  for (let i = 0; i < count; i++) {
    let end = address;
    while (bytes[end] !== 0) end++;
    texts.push(textAt(core, address, end - address));
    address = end + 1;
  }
  return texts;
}

// Writes `text` as UTF-8 into the `size` bytes at `address`, as much as fits; returns the whole
// length in bytes.
function putText(core, text, address, size) {
  const encoded = utf8Encoder.encode(text);
  memoryBytes(core).set(encoded.subarray(0, size), address);
  return encoded.length;
}

// Writes `text` into the core's room for given text; returns the bytes written.
function giveText(core, text) {
  const size = core.givenTextSize();
  return Math.min(putText(core, text, core.givenTextBuffer(), size), size);
}

// The values of the core's enums that the module names (namedValueName: "Enum.Member"), as
// { Enum: { Member: value } }.
function namedValues(core) {
  const values = {};
  for (let i = 0; i < core.namedValueCount(); i++) {
    const [type, member] = cString(core, core.namedValueName(i)).split(".");
    (values[type] ??= {})[member] = core.namedValue(i);
  }
  return values;
}
