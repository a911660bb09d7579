// Drop-down lists that may hold thousands of entries (the game's part names): filled in one
// call, measured once, and opened as a scrolling list.
#pragma once

class wxArrayString;
class wxChoice;

namespace platform::ui {

// For a list of thousands of entries: it opens as a scrolling list under the control rather
// than as a menu of every entry (on GTK a menu makes a menu item per entry, and a fill costs
// the square of the entries), and the window system sizes the control by the entry it shows,
// not by measuring every entry after each fill.
void prepareLongList(wxChoice* choice);

// Replaces the entries with these in one call. The control's least height is measured once,
// on its first fill; with a least width set as well, a later layout measures no entry.
void setChoiceItems(wxChoice* choice, const wxArrayString& items);

}  // namespace platform::ui
