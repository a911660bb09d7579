/*
 * Converts the items' UTF-8 texts into a wx string array first, so the drop-down takes them in one
 * go.
 */
#include "panel/ui/ListItems.h"

#include <wx/arrstr.h>
#include <wx/choice.h>

#include "platform/ui/ChoiceItems.h"

void fillChoice(wxChoice* control, const std::vector<TListItem>& items) {
  wxArrayString texts;
  texts.reserve(items.size());
  for (const TListItem& item : items) texts.push_back(wxString::FromUTF8(item.text));
  platform::ui::setChoiceItems(control, texts);
}
