// Skin and prop pictures of the demo game folder: drawn with a 256-colour palette of
// sixteen colour families in sixteen shades, and written as 8-bit or 24-bit bitmaps.
#pragma once

#include <cstdint>

#include "Bytes.h"

namespace gamedata {

// A small deterministic generator (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

struct Colour {
  int r, g, b;
};

// The colours of one character's skin and clothes.
struct Look {
  Colour skin, hair, shirt, trousers, shoes;
};

Look makeLook(Random& random, int tone);  // tone 0 light, 1 medium, 2 dark

// The body picture follows the bands of the body skin from top to bottom: skin (neck and
// forearms), shirt, trousers, shoes; the head picture has its face at u = 0.5.
Picture bodyPicture(const Look& look, Random& random, int size);
Picture headPicture(const Look& look, Random& random, int size);
Picture handPicture(const Look& look, Random& random, int size);
Picture propPicture(Colour main, Colour band, Random& random, int width, int height);

}  // namespace gamedata
