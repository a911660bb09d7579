#include "scene/Workspace.h"

#include <cstdint>
#include <string_view>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

std::string workspacePath(const std::string& programFolder) {
  return platform::nativeGamePath(platform::stateFolder(programFolder), "\\Tavorin7.ind");
}

void readWorkspaceSections(TByteCursor& text, const std::vector<TSectionReader>& readers) {
  TTokenLine line;
  for (;;) {
    const int count = line.readLine(text, ' ');
    if (count < 0) break;
    if (count == 0) continue;
    const std::string first = line.token(0);
    bool accepted = false;
    for (const TSectionReader& reader : readers) {
      if (reader && reader(first.c_str(), text)) {
        accepted = true;
        break;
      }
    }
    if (accepted || first.empty() || first[0] != '<') continue;

    // An unknown section: skip through "</" + the rest of its tag, or to the end.
    const std::string closing = "</" + first.substr(1);
    for (;;) {
      const int n = line.readLine(text, ' ');
      if (n < 0) return;
      if (n > 0 && platform::equalsNoCase(line.token(0), closing)) break;
    }
  }
}

// The most a workspace file can need: its search paths section with every path the catalogue
// holds (32 767 of 260 characters), the other sections, and room to spare. A larger file is
// not one of ours and is refused unread.
constexpr uint64_t kWorkspaceBound = uint64_t{16} << 20;

bool readWorkspaceFile(const std::string& path, const std::vector<TSectionReader>& readers) {
  std::vector<uint8_t> bytes;
  if (platform::readFileBounded(path, kWorkspaceBound, bytes) != platform::TReadStatus::kOk) {
    return false;
  }
  TByteCursor text(bytes.data(), bytes.size());
  readWorkspaceSections(text, readers);
  return true;
}

bool writeWorkspaceFile(const std::string& path, const std::vector<TSectionWriter>& writers) {
  platform::TAtomicFile file;
  if (!file.open(path, false)) return false;
  for (const TSectionWriter& writer : writers) {
    if (writer) writer(file.file());
  }
  return file.commit();
}
