/*
 * Paints the textures of bodies, heads, hands and props as palette pictures. A Look supplies the
 * colours, setFamily spreads each over 16 brightness steps, and the painters choose a family and a
 * base step per pixel from its relative position, so a layout scales with the picture size. The
 * caller's Random passes through all of them and keeps its state between calls, so the order of
 * draws affects the result.
 */
#include "Textures.h"

#include <algorithm>
#include <cmath>

namespace gamedata {

// SplitMix64: the state advances by a fixed odd constant, and the shifts and multiplications mix a
// copy of it, so equal states give equal sequences.
std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

// Colour families of the palette: entry family * 16 + shade.
enum Family { kSkin, kHair, kShirt, kTrousers, kShoes, kWhite, kIris, kLips, kMain, kBand };

void setFamily(Picture& p, int family, Colour c) {
  for (int shade = 0; shade < 16; ++shade) {
    // Brightness runs from 0.55 at shade 0 through 0.88 at shade 11 to 1.24 at shade 15, where the
    // last three steps get an extra lift. A channel of 200 ends at 248, and one of 235 is clamped
    // to 255.
    const double f = 0.55 + 0.45 * shade / 15.0 + (shade > 12 ? 0.08 * (shade - 12) : 0.0);
    auto channel = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v * f, 0.0, 255.0)); };
    const int i = (family * 16 + shade) * 3;
    p.palette[static_cast<std::size_t>(i)] = channel(c.r);
    p.palette[static_cast<std::size_t>(i + 1)] = channel(c.g);
    p.palette[static_cast<std::size_t>(i + 2)] = channel(c.b);
  }
}

// Fills the first eight families only; the entries of kMain and kBand stay black, so pictures made
// here must not use them.
Picture withLook(const Look& look, int width, int height) {
  Picture p(width, height);
  setFamily(p, kSkin, look.skin);
  setFamily(p, kHair, look.hair);
  setFamily(p, kShirt, look.shirt);
  setFamily(p, kTrousers, look.trousers);
  setFamily(p, kShoes, look.shoes);
  setFamily(p, kWhite, {235, 235, 230});
  setFamily(p, kIris, {60, 90, 140});
  setFamily(p, kLips, {170, 80, 80});
  return p;
}

// A pixel of a family with a little grain.
int shade(Random& random, int family, int base = 11) {
  // The clamp keeps the grain inside the family's 16 entries; without it a high base could spill
  // into the next family's colours.
  return family * 16 + std::clamp(base + random.below(3) - 1, 0, 15);
}

Colour pick(Random& random, const Colour* choices, int count) {
  return choices[random.below(count)];
}

}  // namespace

// Skin follows tone, clamped to the three entries, and the rest is drawn at random. The counts
// passed to pick must match the array lengths.
Look makeLook(Random& random, int tone) {
  static const Colour skins[] = {{236, 192, 160}, {196, 140, 100}, {120, 80, 56}};
  static const Colour hairs[] = {{60, 40, 20}, {200, 160, 80}, {30, 30, 30}, {140, 60, 30}};
  static const Colour shirts[] = {
      {200, 40, 40}, {40, 90, 180}, {60, 150, 70}, {230, 200, 60}, {150, 80, 170}};
  static const Colour trousers[] = {{40, 50, 90}, {90, 70, 50}, {50, 50, 50}, {120, 120, 110}};
  static const Colour shoes[] = {{40, 30, 25}, {20, 20, 20}, {150, 40, 30}};
  Look look;
  look.skin = skins[std::clamp(tone, 0, 2)];
  look.hair = pick(random, hairs, 4);
  look.shirt = pick(random, shirts, 5);
  look.trousers = pick(random, trousers, 4);
  look.shoes = pick(random, shoes, 3);
  return look;
}

Picture bodyPicture(const Look& look, Random& random, int size) {
  Picture p = withLook(look, size, size);
  // Drawn once before the loop, so the whole shirt is either striped or plain.
  const bool stripes = random.below(2) == 0;
  for (int y = 0; y < size; ++y) {
    const double v = (y + 0.5) / size;
    for (int x = 0; x < size; ++x) {
      int family = kShirt;
      int base = 11;
      // Later tests override earlier ones. At size 64 rows 0 to 2 are skin, rows 3 to 5 collar and
      // rows 29 and 30 belt.
      if (v < 0.05) family = kSkin;
      if (v >= 0.45) family = kTrousers;
      if (v >= 0.9) family = kShoes;
      if (family == kShirt && stripes && (x / 3) % 2 == 0) base = 8;
      if (family == kShirt && v < 0.09) base = 14;    // collar
      if (family == kTrousers && v < 0.48) base = 4;  // belt
      p.set(x, y, shade(random, family, base));
    }
  }
  return p;
}

Picture headPicture(const Look& look, Random& random, int size) {
  Picture p = withLook(look, size, size);
  for (int y = 0; y < size; ++y) {
    const double v = (y + 0.5) / size;
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size;
      // Distance from the middle column, which mirrors the face: one test at 0.065 paints both
      // eyes, around u 0.435 and 0.565.
      const double du = std::fabs(u - 0.5);
      int family = kSkin;
      int base = 11;
      if (v < 0.3 || (du > 0.3 && v < 0.62)) family = kHair;  // crown and back of the head
      if (std::fabs(v - 0.45) < 0.035 && std::fabs(du - 0.065) < 0.03) family = kWhite;
      // Has to follow the white, since it repaints the centre of the same area.
      if (std::fabs(v - 0.45) < 0.02 && std::fabs(du - 0.065) < 0.012) family = kIris;
      if (std::fabs(v - 0.40) < 0.012 && std::fabs(du - 0.065) < 0.035) family = kHair;
      if (std::fabs(v - 0.56) < 0.04 && du < 0.015) base = 8;  // shade beside the nose
      if (std::fabs(v - 0.66) < 0.02 && du < 0.05) family = kLips;
      p.set(x, y, shade(random, family, base));
    }
  }
  return p;
}

Picture handPicture(const Look& look, Random& random, int size) {
  Picture p = withLook(look, size, size);
  for (int y = 0; y < size; ++y) {
    const double v = (y + 0.5) / size;
    // Rows below 85 percent of the height use a lighter base than the rest of the hand.
    for (int x = 0; x < size; ++x) p.set(x, y, shade(random, kSkin, v > 0.85 ? 14 : 11));
  }
  return p;
}

// Sets up just its own two families. The band covers v from 0.57 to 0.73, which is rows 18 to 22
// at a height of 32.
Picture propPicture(Colour main, Colour band, Random& random, int width, int height) {
  Picture p(width, height);
  setFamily(p, kMain, main);
  setFamily(p, kBand, band);
  for (int y = 0; y < height; ++y) {
    const double v = (y + 0.5) / height;
    for (int x = 0; x < width; ++x)
      p.set(x, y, shade(random, std::fabs(v - 0.65) < 0.08 ? kBand : kMain));
  }
  return p;
}

}  // namespace gamedata
