// What the Windows file access offers beyond the seam: to its tests, and to the Windows code
// that reaches files by other calls than the seam's.
#pragma once

#include <cstddef>

#include "record/character_record.h"

// `path` (UTF-8) as the W calls take it, into `wide` (room for `size` units), keeping `spare`
// units free after it: as given while its full path is short, else that full path behind the
// \\?\ that lifts MAX_PATH (\\?\UNC\ for a share), made from GetFullPathNameW's, as the system
// resolves nothing behind it; with `full`, the full path even when short. A path that begins with
// \\?\ or \\.\ is taken as given. False, with the last error ERROR_NO_UNICODE_TRANSLATION for
// a path that is not Unicode, ERROR_FILENAME_EXCED_RANGE for one that does not fit.
bool widePath(const char* path, wchar_t* wide, std::size_t size, std::size_t spare = 0,
              bool full = false);

// Room for any path of the programs' in UTF-16 (each unit takes one byte of UTF-8 at least), with
// the \\?\UNC\ that a long one needs.
constexpr std::size_t widePathRoom = savePathSize + 8;

// Called, when set, at each step of a trim's replacement of the history (keepFrom): 1 once
// history.new is made, 2 once the kept lines are in it, 3 once they are on the disk, 4 once it
// is in the history's place, the lock still held. Tests stop a program there to kill it; the
// programs leave it unset.
extern void (*historyTrimStep)(int step);
