// The FAR cache file: any bytes in place of "TavorinFARdata.fdf" are ignored or used cleanly,
// also with their checks made to match.
// The game folder is a small fixed one with two archives, written once at a fixed path with
// fixed last-write times, so that the seed caches made for it match its archives.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/Catalogue.h"
#include "model/Skeleton.h"

namespace fs = std::filesystem;

namespace {

// Appends the value low byte first whatever the host's byte order: 258 becomes the bytes 2, 1, 0,
// 0.
void u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds a whole archive in memory, gathering member bytes and directory records side by side in
// one pass, since each record needs the offset its bytes will have.
std::string far(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string data, directory;
  u32(directory, static_cast<uint32_t>(members.size()));
  // Offsets count from the start of the archive: 8 signature bytes and two 4-byte words come
  // before the data, hence 16.
  uint32_t offset = 16;
  for (const auto& [name, bytes] : members) {
    data += bytes;
    u32(directory, static_cast<uint32_t>(bytes.size()));
    u32(directory, static_cast<uint32_t>(bytes.size()));
    u32(directory, offset);
    u32(directory, static_cast<uint32_t>(name.size()));
    directory += name;
    offset += static_cast<uint32_t>(bytes.size());
  }
  std::string out = "FAR!byAZ";
  u32(out, 1);
  // The running offset now points just past the last member, where the directory begins. With a
  // single one-byte member that is 17.
  u32(out, offset);
  return out + data + directory;
}

const char* const kGame = "/tmp/tavorin-fuzz-catalogue";

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement. The time must be set after
  // that, as a later flush would change it again.
  std::ofstream(path, std::ios::binary) << bytes;
  // A fixed time: 2001-01-01.
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(978307200))));
}

const std::string kSkill =
    "//\r\nversion 300\r\n0\r\n0\r\n1\r\na2o-go\r\na2o-go\r\n0\r\n0\r\n0\r\n0\r\n4\r\n1\r\n"
    "ROOT\r\n4\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::error_code ec;
  // Clears what an earlier run left, so that no stray archive or cache file joins the scan. A
  // failure goes to ec and is ignored.
  fs::remove_all(kGame, ec);
  put(fs::path(kGame) / "GameData/Skins/skins.far",
      far({{"xskin-c006fa_deb-HEAD-HEAD.bmf", "h"},
           {"Textures\\C006FAlgt_deb.bmp", "t"},
           {"xskin-MySkinmafit_01-PELVIS-BODY.skn", "m"},
           {"MySkinMAFitlgt_x.bmp", "t"},
           {"Anim\\a2o-go.cmx", kSkill},
           {"Anim\\a2o-go.cfp", "c"},
           {"Anim\\kat_skeleton.cmx.bcf", "not a container"}}));
  put(fs::path(kGame) / "GameData/Other/other.far", far({{"B001cat_tabby.bmp", "t"}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  catalogue.addSearchPath(kGame);
  // The checks set to what the bytes hold, where the bytes have checks: a changed byte then
  // reaches the records, as a damaged file whose checks still match would.
  std::vector<uint8_t> bytes(data, data + size);
  TFileCatalogue::sealCacheBytes(bytes);
  catalogue.useCacheBytes(bytes);
  catalogue.reload(skeletons, nullptr);
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    (void)catalogue.displayName(i);
    (void)catalogue.category(i);
    (void)catalogue.fileType(i);
    (void)catalogue.overridePath(i);
  }
  (void)catalogue.dumpText(true, true);
  return 0;
}
