// Where the main window opens: the stored placement kept on the screen.
#pragma once

struct TWindowRect {
  int x = 100, y = 100, width = 756, height = 576;
};

// width = min(W, screen width); height = min(H, screen height + caption); left and top keep
// the window on the screen and never go below 0.
TWindowRect placeOnScreen(const TWindowRect& stored, int screenWidth, int screenHeight,
                          int captionHeight);
