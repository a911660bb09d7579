// A model's list shown in a drop-down: its texts set in one call (see platform/ui/ChoiceItems.h).
#pragma once

#include <vector>

#include "panel/ControlPanelModel.h"

class wxChoice;

void fillChoice(wxChoice* control, const std::vector<TListItem>& items);
