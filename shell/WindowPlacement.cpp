/*
 * Shrinks a stored window rectangle to the screen first, then shifts it by that reduced size until
 * it fits.
 */
#include "shell/WindowPlacement.h"

#include <algorithm>

TWindowRect placeOnScreen(const TWindowRect& stored, int screenWidth, int screenHeight,
                          int captionHeight) {
  TWindowRect r;
  const int fullHeight = screenHeight + captionHeight;
  r.width = std::min(stored.width, screenWidth);
  r.height = std::min(stored.height, fullHeight);
  // With width 756 on a 1024 wide screen, a stored x of 900 becomes 268.
  r.x = std::max(0, std::min(stored.x, screenWidth - r.width));
  r.y = std::max(0, std::min(stored.y, fullHeight - r.height));
  return r;
}
