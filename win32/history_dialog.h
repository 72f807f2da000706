/* File > History...: the open save's entries in the history of saves, newest first, in a dialog
   of the Windows controls; the one chosen goes into the form. The identifiers are plain #defines,
   because the resource compiler reads this file too. */
#ifndef ORVANDEL_HISTORY_DIALOG_H
#define ORVANDEL_HISTORY_DIALOG_H

#define IDD_HISTORY 700
#define IDC_HISTORY_HEADING 701
#define IDC_HISTORY_LIST 702

#ifndef RC_INVOKED
#include <windows.h>

#include "editor/edit_session.h"
#include "history/save_history.h"

// Shows the entries of `session`'s save in `history` until the user chooses one or cancels;
// returns whether one was chosen, its record before in `chosen`. Says so in a box of its own when
// no save is open or the history cannot be read.
bool chooseFromHistory(HWND owner, const EditSession& session, const SaveHistory& history,
                       CharacterRecord& chosen);
#endif

#endif
