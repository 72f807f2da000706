// Generated saves of random lengths, opened, edited at random through the form and saved, again
// and again. After every save the file keeps its length, no byte outside the record differs from
// the save as generated, every write fell inside the record, and each edit with a known meaning
// is in its place: a model of the record follows the edits and the file must match it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "editor/editor_commands.h"
#include "fields/memory_form.h"
#include "fields/record_fields.h"
#include "tests/fixtures/editor_fixture.h"
#include "tests/fixtures/faulty_file_access.h"

namespace {

// The save that the tests open and save.
EditSession session;

using namespace layout;

constexpr int saveCount = 2000;
constexpr std::size_t longestSave = 400000;

// splitmix64: fast enough to fill hundreds of megabytes in a sanitizer build.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    bool oneIn(std::uint32_t n) { return below(n) == 0; }
};

// Lengths from the smallest save to a few hundred kilobytes, many near the smallest, where the
// record starts at or near the first byte.
std::size_t saveLengthFrom(Random& random) {
    const std::size_t shortest = static_cast<std::size_t>(recordDistanceFromEnd);
    switch (random.below(4)) {
        case 0:
            return shortest + random.below(200);
        case 1:
            return shortest + random.below(20000);
        default:
            return shortest + random.below(longestSave - shortest);
    }
}

void fill(Random& random, Bytes& bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = random.next();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    for (; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(random.next());
}

void writeWhole(const std::string& path, const Bytes& bytes) {
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(descriptor);
}

Bytes readWhole(const std::string& path) {
    Bytes bytes(longestSave + 1);
    int descriptor = open(path.c_str(), O_RDONLY);
    std::size_t length = 0;
    for (ssize_t count;
         (count = read(descriptor, bytes.data() + length, bytes.size() - length)) > 0;)
        length += static_cast<std::size_t>(count);
    close(descriptor);
    bytes.resize(length);
    return bytes;
}

struct NumberField {
    FieldId id;
    std::size_t offset, width;
    std::size_t firstCopyOffset;  // the attributes' other copy; 0 for none
};
constexpr NumberField numberFields[] = {
    {ExpPointsField, expPointsOffset, 4, 0},
    {HitPointsField, hitPointsOffset, 2, 0},
    {HitPointsMaxField, hitPointsMaxOffset, 2, 0},
    {SpellPointsField, spellPointsOffset, 2, 0},
    {SpellPointsMaxField, spellPointsMaxOffset, 2, 0},
    {AcPointsField, acPointsOffset, 2, 0},
    {StrengthField, attributesOffset + 0, 1, attributesFirstCopyOffset + 0},
    {AgilityField, attributesOffset + 1, 1, attributesFirstCopyOffset + 1},
    {EnduranceField, attributesOffset + 2, 1, attributesFirstCopyOffset + 2},
    {AccuracyField, attributesOffset + 3, 1, attributesFirstCopyOffset + 3},
    {TalentField, attributesOffset + 4, 1, attributesFirstCopyOffset + 4},
    {PowerField, attributesOffset + 5, 1, attributesFirstCopyOffset + 5},
};

struct ListField {
    FieldId id;
    std::size_t offset;
    unsigned base, count;
};
constexpr ListField listFields[] = {
    {WizardryField, wizardryOffset, rankBase, rankListCount},
    {SorceryField, sorceryOffset, rankBase, rankListCount},
    {EnchantryField, enchantryOffset, rankBase, rankListCount},
    {HealingField, healingOffset, rankBase, rankListCount},
    {LongEdgedField, longEdgedOffset, rankBase, rankListCount},
    {HackingField, hackingOffset, rankBase, rankListCount},
    {PoleArmsField, poleArmsOffset, rankBase, rankListCount},
    {ProjectileField, projectileOffset, rankBase, rankListCount},
    {ExpLevelField, levelOffset, levelBase, levelListCount},
};

// What the record on disk must hold after the next save; `unknown` marks bytes of fields given
// text that no simple rule predicts (letters, signs in odd places), which the check skips.
struct RecordModel {
    CharacterRecord before;  // the record as the last save or load left it
    CharacterRecord expected;
    bool unknown[recordSize];

    void startFrom(const CharacterRecord& record) {
        before = expected = record;
        std::memset(unknown, 0, sizeof unknown);
    }
    void store(std::size_t offset, std::size_t width, std::uint32_t value) {
        writeUnsigned(expected, offset, width, value);
        std::memset(unknown + offset, 0, width);
    }
    void forget(std::size_t offset, std::size_t width) { std::memset(unknown + offset, 1, width); }
};

// The decimal text of `value` as a user might leave it: plain, with leading zeros, or as a
// negative number whose two's complement is `value`.
std::string textOf(Random& random, std::uint32_t value) {
    switch (random.below(4)) {
        case 0:
            return "000" + std::to_string(value);
        case 1:
            return "-" + std::to_string(0u - value);
        default:
            return value == 0 ? "" : std::to_string(value);
    }
}

void editNumber(Random& random, MemoryForm& memory, RecordModel& model) {
    const NumberField& field = numberFields[random.below(std::size(numberFields))];
    MemoryField* control = &memory.fields[field.id];
    if (random.oneIn(6)) {  // anything at all, up to the longest text the form holds
        std::string junk(random.below(40), ' ');
        for (char& c : junk) c = static_cast<char>(1 + random.below(255));
        setFieldText(control, junk.c_str());
        model.forget(field.offset, field.width);
        if (field.firstCopyOffset) model.forget(field.firstCopyOffset, field.width);
        return;
    }
    std::uint32_t value = static_cast<std::uint32_t>(random.next());
    if (field.width < 4 && random.oneIn(2)) value %= 1u << (8 * field.width);  // fits
    setFieldText(control, textOf(random, value).c_str());
    model.store(field.offset, field.width, value);
    if (field.firstCopyOffset) model.store(field.firstCopyOffset, field.width, value);
}

void editList(Random& random, MemoryForm& memory, RecordModel& model) {
    const ListField& field = listFields[random.below(std::size(listFields))];
    int index = static_cast<int>(random.below(field.count + 3)) - 1;  // -1 to two past the end
    selectFieldEntry(&memory.fields[field.id], index);
    if (index >= 0 && index < static_cast<int>(field.count)) {
        model.store(field.offset, 1, static_cast<std::uint32_t>(index) + field.base);
    } else if (model.before.bytes[field.offset] < field.base + field.count) {
        model.store(field.offset, 1, field.base - 1);  // no entry: rank 0, level byte 255
    } else {
        model.store(field.offset, 1, model.before.bytes[field.offset]);  // it survives
    }
}

void editName(Random& random, MemoryForm& memory, RecordModel& model) {
    std::string name(random.below(nameSize + 10), ' ');
    for (char& c : name) c = static_cast<char>(1 + random.below(255));
    setFieldText(&memory.fields[NameField], name.c_str());
    // Only the last name typed counts; what follows its NUL is what the record held before.
    std::memcpy(model.expected.bytes + nameOffset, model.before.bytes + nameOffset, nameSize);
    std::size_t kept = name.size() < nameSize ? name.size() : nameSize;
    for (std::size_t i = 0; i < kept; ++i)
        model.store(nameOffset + i, 1, static_cast<unsigned char>(name[i]));
    if (kept < nameSize) model.store(nameOffset + kept, 1, 0);
}

void edit(Random& random, MemoryForm& memory, RecordModel& model) {
    switch (random.below(4)) {
        case 0:
            return editName(random, memory, model);
        case 1:
            return editList(random, memory, model);
        default:
            return editNumber(random, memory, model);
    }
}

TEST(SaveProperty, RandomEditsOfRandomSavesChangeOnlyTheRecord) {
    TempDirectory directory;
    const std::string path = directory.file("game.sav");
    Random random{20261212};
    MemoryForm memory;
    EditorMessage message{};
    RecordModel model;
    Bytes save;

    for (int n = 0; n < saveCount; ++n) {
        save.resize(saveLengthFrom(random));
        fill(random, save);
        writeWhole(path, save);
        const std::size_t at = recordOffsetIn(save);
        SCOPED_TRACE("save " + std::to_string(n) + " of " + std::to_string(save.size()) + " bytes");

        FaultyFileAccess seam;  // no faults: it only notes where each write went
        initMemoryForm(memory);
        startSession(session, testFileAccess, nullptr, nullptr);
        ASSERT_EQ(openAndTell(session, path.c_str(), memory.form, &message), EditorOutcome::Loaded);
        // Saving as loaded makes the first attribute copy equal to the second.
        model.startFrom(session.record);
        std::memcpy(model.expected.bytes + attributesFirstCopyOffset,
                    model.expected.bytes + attributesOffset, attributeCount);

        for (unsigned round = 1 + random.below(3); round > 0; --round) {
            for (unsigned edits = random.below(9); edits > 0; --edits) edit(random, memory, model);
            ASSERT_EQ(saveAndTell(session, memory.form, &message), EditorOutcome::Saved)
                << message.text;

            Bytes now = readWhole(path);
            ASSERT_EQ(now.size(), save.size());
            ASSERT_EQ(std::memcmp(now.data(), save.data(), at), 0) << "before the record";
            ASSERT_EQ(std::memcmp(now.data() + at + recordSize, save.data() + at + recordSize,
                                  save.size() - at - recordSize),
                      0)
                << "after the record";
            for (std::size_t i = 0; i < recordSize; ++i) {
                if (model.unknown[i]) continue;
                ASSERT_EQ(now[at + i], model.expected.bytes[i]) << "record offset " << i;
            }
            ASSERT_EQ(std::memcmp(now.data() + at + attributesFirstCopyOffset,
                                  now.data() + at + attributesOffset, attributeCount),
                      0);
            for (const FileRange& write : seam.trace.writes) {
                ASSERT_EQ(write.offset, at);
                ASSERT_EQ(write.size, recordSize);
            }

            CharacterRecord onDisk;
            std::memcpy(onDisk.bytes, now.data() + at, recordSize);
            model.startFrom(onDisk);
            // Now and then the user opens the file again before the next round.
            if (random.oneIn(3)) {
                initMemoryForm(memory);
                ASSERT_EQ(openAndTell(session, path.c_str(), memory.form, &message),
                          EditorOutcome::Loaded);
            }
        }
    }
}

}  // namespace
