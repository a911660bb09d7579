// The application icon: a figure standing with its arms out on a blue disc.
#pragma once

#include <vector>

#include "platform/ui/WindowIcon.h"

// The icon at 16, 32 and 48 pixels.
std::vector<platform::ui::TIconPicture> tavorinIconPictures();
