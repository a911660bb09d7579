// The application icon: a green diamond with a light and a shaded face.
#pragma once

#include <vector>

#include "platform/ui/WindowIcon.h"

// The icon at 16 and 32 pixels, the small and the large icon.
std::vector<platform::ui::TIconPicture> brindleIconPictures();
