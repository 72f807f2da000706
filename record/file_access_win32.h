// What the Windows file access offers its tests beyond the seam.
#pragma once

// Called, when set, at each step of a trim's replacement of the history (keepFrom): 1 once
// history.new is made, 2 once the kept lines are in it, 3 once they are on the disk, 4 once it
// is in the history's place, the lock still held. Tests stop a program there to kill it; the
// programs leave it unset.
extern void (*historyTrimStep)(int step);
