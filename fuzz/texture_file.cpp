// Texture loading from a BMP file on disk, as a mesh loads its skin: the file is read as far
// as its headers say and handed to an uploader that checks what it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "mesh/Bitmap.h"
#include "mesh/MeshTypes.h"

namespace {

class TCheckingUploader : public TTextureUploader {
 public:
  uint32_t upload(const COGLBitmap& bitmap) override {
    // Every row the bitmap claims is in its pixels.
    const uint64_t rows = static_cast<uint64_t>(bitmap.rows());
    if (bitmap.width() > 0 && rows > 0) {
      const uint8_t* last = bitmap.pixels() + (rows - 1) * bitmap.rowBytes();
      volatile uint8_t touch = last[static_cast<size_t>(bitmap.width()) * 3 - 1];
      (void)touch;
    }
    return ++names_;
  }
  void release(uint32_t) override {}

 private:
  uint32_t names_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TCheckingUploader uploader;
  static COGLTextureLoader loader;  // kept between inputs: its buffer only grows
  loader.setUploader(&uploader);
  const std::string path = (fuzz_support::fuzzFolder("texture") / "skin.bmp").string();
  fuzz_support::writeFile(path, data, size);
  TTextureHandle handle;
  if (loader.loadTexture(path.c_str(), handle) == nullptr && !handle.loaded) __builtin_trap();
  (void)loader.loadTexture(nullptr, handle);
  return 0;
}
