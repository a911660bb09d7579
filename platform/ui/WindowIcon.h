// Window icons.
#pragma once

#include <cstdint>
#include <vector>

class wxTopLevelWindow;

namespace platform::ui {

// One square picture of an icon: size × size pixels of RGBA, row by row from the top.
struct TIconPicture {
  int size = 0;
  std::vector<uint8_t> rgba;
};

// Sets the pictures as the window's icons (the large and the small one, and any other size).
void setWindowIcons(wxTopLevelWindow& window, const std::vector<TIconPicture>& pictures);

}  // namespace platform::ui
