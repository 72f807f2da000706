/* The File menu's resource and command identifiers. Plain #defines, because the Windows
   resource compiler reads this file too. */
#ifndef ORVANDEL_MENU_IDS_H
#define ORVANDEL_MENU_IDS_H

#define IDM_OPEN 1000
#define IDM_SAVE 1001
#define IDM_HISTORY 1002
#define IDM_EXIT 1010
#define IDM_RECENT_FIRST 1020 /* the saves opened last, newest first */
#define IDM_RECENT_LAST 1023
#define IDM_RECENT_DIVIDER 1024 /* the line under them, where a menu needs it named */
#define IDI_MAIN_ICON 500       /* the programs' icon, at every size, and the window class's */

#endif
