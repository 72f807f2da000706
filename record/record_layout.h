// The character record as it lies in a saved game: 150 bytes that begin 10806 bytes before the
// end of the file. Every offset and size of the format is named here and nowhere else.
// Integers are unsigned little-endian; offsets count from the record's first byte.
#pragma once

#include <cstddef>

namespace layout {

constexpr long recordDistanceFromEnd = 10806;  // the record starts this many bytes before EOF
constexpr std::size_t recordSize = 150;

constexpr std::size_t nameOffset = 0;  // single-byte text, NUL-terminated when shorter than 30
constexpr std::size_t nameSize = 30;

// Ranks are stored counting from 1 (0 means none); the level counts from 0 (0 is level 1).
constexpr std::size_t wizardryOffset = 30;
constexpr std::size_t sorceryOffset = 31;
constexpr std::size_t enchantryOffset = 32;
constexpr std::size_t healingOffset = 33;
constexpr std::size_t longEdgedOffset = 34;
constexpr std::size_t hackingOffset = 35;
constexpr std::size_t poleArmsOffset = 36;
constexpr std::size_t projectileOffset = 37;
constexpr std::size_t levelOffset = 38;
constexpr unsigned rankBase = 1;   // stored rank = list index + 1 (the lists hold ranks 1-10)
constexpr unsigned levelBase = 0;  // stored level = list index (levels 0-11)

constexpr std::size_t unknown1Offset = 39;  // 32 bytes the editor never interprets
constexpr std::size_t unknown1Size = 32;

constexpr std::size_t expPointsOffset = 71;  // 4 bytes
constexpr std::size_t expPointsSize = 4;

constexpr std::size_t unknown2Offset = 75;  // 4 bytes never interpreted
constexpr std::size_t unknown2Size = 4;

constexpr std::size_t hitPointsOffset = 79;       // 2 bytes, left of the slash
constexpr std::size_t hitPointsMaxOffset = 81;    // 2 bytes, right of the slash
constexpr std::size_t spellPointsOffset = 83;     // 2 bytes
constexpr std::size_t spellPointsMaxOffset = 85;  // 2 bytes
constexpr std::size_t acPointsOffset = 87;        // 2 bytes
constexpr std::size_t pointsSize = 2;

// Strength, Agility, Endurance, Accuracy, Talent, Power, one byte each. The game keeps two
// copies; the editor shows the second and writes both.
constexpr std::size_t attributeCount = 6;
constexpr std::size_t attributesFirstCopyOffset = 89;
constexpr std::size_t attributesOffset = 95;

constexpr std::size_t interpretedEnd = 101;  // both walks end here
constexpr std::size_t unknown3Offset = 101;  // 49 bytes never interpreted
constexpr std::size_t unknown3Size = 49;

static_assert(unknown3Offset + unknown3Size == recordSize, "the record is 150 bytes");

}  // namespace layout
