// The text of an `import` document as characterFromJsonText reads it: what the JSON library
// would let through or re-write on its own.
#include "values/character_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fields/memory_form.h"
#include "fields/record_walks.h"
#include "tests/fixtures/save_fixture.h"
#include "values/field_values.h"

namespace {

// The demo character as `export` writes it: a document that import takes.
std::string exportedDemo() {
    MemoryForm memory;
    initMemoryForm(memory);
    const CharacterRecord record = demoRecord();
    showRecord(record, memory.form);
    return characterToJson(memory.form, record, defaultCodePage()).dump();
}

// `document` with its first `what` replaced by `with`.
std::string replaced(std::string document, const std::string& what, const std::string& with) {
    std::size_t at = document.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? document : document.replace(at, what.size(), with);
}

// The document is built as the library's own parser builds it, nested values and all.
TEST(CharacterJsonText, TakesWhatTheLibraryParses) {
    const std::string exported = exportedDemo();
    const std::string documents[] = {
        exported,
        nlohmann::json::parse(exported).dump(2),
        replaced(exported, "\"Stalwart\"", "{ \"stored\" : 200 }"),
        replaced(exported, "\"Level 7:  Gallant\"", "{\"stored\":0}"),
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        std::vector<FieldChange> changes, expected;
        std::string error;
        ASSERT_TRUE(characterFromJson(nlohmann::json::parse(document), defaultCodePage(), &expected,
                                      &error))
            << error;
        ASSERT_TRUE(characterFromJsonText(document, defaultCodePage(), &changes, &error)) << error;
        ASSERT_EQ(changes.size(), static_cast<std::size_t>(FieldCount));
        ASSERT_EQ(changes.size(), expected.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            SCOPED_TRACE(recordField(static_cast<int>(i)).cliName);
            EXPECT_EQ(changes[i].field, expected[i].field);
            EXPECT_EQ(changes[i].kind, expected[i].kind);
            EXPECT_EQ(changes[i].text, expected[i].text);
            EXPECT_EQ(changes[i].value, expected[i].value);
        }
    }
}

TEST(CharacterJsonText, RefusesWithTheReason) {
    const std::string exported = exportedDemo();
    // The document with `with` for the value of "hp", whatever the demo has there.
    auto withHp = [&](const std::string& with) {
        std::size_t start = exported.find("\"hp\":") + 5;
        std::size_t end = exported.find_first_of(",}", start);
        return std::string(exported).replace(start, end - start, with);
    };
    const std::string name = "\"Aldric Thornvale\"", rank = "\"Stalwart\"";
    const std::string zeros(60, '0');
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // the whole of the error
    };
    const Case cases[] = {
        {"NUL inside the document", std::string(exported).insert(5, 1, '\0'),
         "the document holds a NUL byte at offset 5, which JSON does not allow"},
        // The library stops at a NUL and would take the valid document before it.
        {"NUL after a whole document", exported + std::string("\0{", 2),
         "the document holds a NUL byte at offset " + std::to_string(exported.size()) +
             ", which JSON does not allow"},
        {"NUL alone", std::string(1, '\0'),
         "the document holds a NUL byte at offset 0, which JSON does not allow"},
        {"exponent", withHp("1e3"), "hp: expected a whole number, found 1e3"},
        {"trailing zero", withHp("2.50"), "hp: expected a whole number, found 2.50"},
        {"negative zero", withHp("-0.0"), "hp: expected a whole number, found -0.0"},
        {"capital exponent with sign", withHp("1E+2"), "hp: expected a whole number, found 1E+2"},
        {"whole number past 64 bits", withHp("123456789012345678901234"),
         "hp: expected a whole number, found 123456789012345678901234"},
        {"fraction of many digits", withHp("0." + zeros + "1"),
         "hp: expected a whole number, found \"0." + zeros.substr(0, 38) + "\"..."},
        {"fraction for a rank", replaced(exported, rank, "7.0"),
         "long-edged: expected an entry's text, its number, or {\"stored\": N}, found 7.0"},
        {"fraction for the name", replaced(exported, name, "1.5e1"),
         "name: expected text, found 1.5e1"},
        {"whole number for the name", replaced(exported, name, "-12"),
         "name: expected text, found -12"},
        {"number beyond a double", withHp("1e999"), "number overflow parsing \"1e999\""},
        {"key twice", replaced(exported, "\"hp\":", "\"hp\":1,\"hp\":"),
         "key \"hp\" is given more than once"},
        {"stored twice", replaced(exported, rank, "{\"stored\":1,\"stored\":2}"),
         "key \"stored\" is given more than once"},
        {"three levels deep", replaced(exported, rank, "{\"stored\":{\"stored\":1}}"),
         "the document nests deeper than a character's (2 levels)"},
        {"arrays three deep", "[[[]]]", "the document nests deeper than a character's (2 levels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FieldChange> changes;
        std::string error;
        EXPECT_FALSE(characterFromJsonText(c.text, defaultCodePage(), &changes, &error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
