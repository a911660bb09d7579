// write-icon OUT.ico tavorin|brindle: writes the program's icon, drawn by the same code that
// gives its windows their icons, as a Windows icon file for the program's resources.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "renamer/ui/BrindleIcon.h"
#include "shell/ui/TavorinIcon.h"

namespace {

void put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One picture as an icon image: a 32-bit bottom-up DIB of twice the height (the colour rows,
// then the AND mask, all clear: the alpha channel tells what is seen).
std::string iconImage(const platform::ui::TIconPicture& picture) {
  const int size = picture.size;
  const uint32_t maskRow = static_cast<uint32_t>((size + 31) / 32 * 4);
  std::string out;
  put32(out, 40);
  put32(out, static_cast<uint32_t>(size));
  put32(out, static_cast<uint32_t>(size * 2));
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);
  put32(out, static_cast<uint32_t>(size * size * 4) + maskRow * static_cast<uint32_t>(size));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = &picture.rgba[static_cast<size_t>((y * size + x) * 4)];
      out.push_back(static_cast<char>(p[2]));
      out.push_back(static_cast<char>(p[1]));
      out.push_back(static_cast<char>(p[0]));
      out.push_back(static_cast<char>(p[3]));
    }
  }
  out.append(maskRow * static_cast<size_t>(size), '\0');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "tavorin") != 0 && std::strcmp(argv[2], "brindle") != 0)) {
    std::fputs("usage: write-icon OUT.ico tavorin|brindle\n", stderr);
    return 2;
  }
  const std::vector<platform::ui::TIconPicture> pictures =
      std::strcmp(argv[2], "tavorin") == 0 ? tavorinIconPictures() : brindleIconPictures();
  std::vector<std::string> images;
  for (const auto& picture : pictures) images.push_back(iconImage(picture));
  std::string file;
  put16(file, 0);
  put16(file, 1);  // an icon
  put16(file, static_cast<unsigned>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = pictures[i].size;
    file.push_back(static_cast<char>(size >= 256 ? 0 : size));
    file.push_back(static_cast<char>(size >= 256 ? 0 : size));
    file.push_back(0);  // no palette
    file.push_back(0);
    put16(file, 1);   // planes
    put16(file, 32);  // bits per pixel
    put32(file, static_cast<uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) file += image;
  FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "write-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
