// The load and save walks over any record and any field contents. The input is the 150-byte
// record (zero-padded when shorter) followed by edits: a field byte (taken modulo 22), then that
// field's text up to the next NUL; a list field takes the text's first byte as a signed index.
//
// Whatever the input: both walks end at offset 101; saving with no edits gives back the record
// as loaded, the first attribute copy made equal to the second; the save walk changes no byte it
// does not interpret (39-70, 75-78, 101-149), leaves both attribute copies equal and does not
// change the form; and saving what was saved gives the same bytes again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fields/memory_form.h"
#include "fields/record_walks.h"
#include "fuzz/fuzz_checks.h"

namespace {

MemoryForm form, formBeforeSave, again;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CharacterRecord loaded{};
    std::size_t recordBytes = size < layout::recordSize ? size : layout::recordSize;
    std::memcpy(loaded.bytes, data, recordBytes);
    data += recordBytes;
    size -= recordBytes;

    initMemoryForm(form);
    showRecord(loaded, form.form);

    CharacterRecord unedited = loaded;
    collectRecord(form.form, unedited);
    std::memcpy(loaded.bytes + layout::attributesFirstCopyOffset,
                loaded.bytes + layout::attributesOffset, layout::attributeCount);
    check(sameRecord(unedited, loaded), "saving with no edits changed the record");

    while (size > 0) {
        int id = data[0] % FieldCount;
        const std::uint8_t* text = data + 1;
        const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(text, 0, size - 1));
        std::size_t length = end ? static_cast<std::size_t>(end - text) : size - 1;
        if (recordField(id).kind == FieldKind::Choice) {
            selectFieldEntry(&form.fields[id], length ? static_cast<signed char>(text[0]) : -1);
        } else {
            // A heap copy of exactly the text and its NUL, so that any overread shows.
            char* copy = static_cast<char*>(std::malloc(length + 1));
            std::memcpy(copy, text, length);
            copy[length] = '\0';
            setFieldText(&form.fields[id], copy);
            std::free(copy);
        }
        std::size_t used = 1 + length + (end ? 1 : 0);
        data += used;
        size -= used;
    }

    formBeforeSave = form;
    CharacterRecord saved = loaded;
    collectRecord(form.form, saved);
    check(sameUninterpretedBytes(saved, loaded), "an uninterpreted byte changed");
    check(std::memcmp(saved.bytes + layout::attributesFirstCopyOffset,
                      saved.bytes + layout::attributesOffset, layout::attributeCount) == 0,
          "the attribute copies differ");
    check(sameFormContents(form, formBeforeSave), "the save walk changed the form");

    initMemoryForm(again);
    showRecord(saved, again.form);
    CharacterRecord savedAgain = saved;
    collectRecord(again.form, savedAgain);
    check(sameRecord(saved, savedAgain), "saving a saved record changes it");
    return 0;
}
