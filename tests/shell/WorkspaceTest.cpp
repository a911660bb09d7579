// The workspace file: sections offered to their owners, unknown sections skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/ByteCursor.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"
#include "render/ViewScene.h"
#include "scene/Workspace.h"

namespace {

// An owner that accepts "<name>" and records the first token of each line of its section.
struct RecordingOwner {
  std::string tag;
  std::vector<std::string> lines;
  TSectionReader reader() {
    // The returned function holds a pointer to this owner, so the owner has to outlive it and stay
    // where it is while the sections are read.
    return [this](const char* first, TByteCursor& text) {
      // False leaves the section unclaimed, so the next owner can be asked for it or the reader
      // can skip it.
      if (!platform::equalsNoCase(first, "<" + tag + ">")) return false;
      lines.push_back(first);
      TTokenLine line;
      // Consumes the section line by line up to and including its closing line, which leaves the
      // cursor at the start of whatever follows.
      while (line.readNonEmptyLine(text, ' ') > 0) {
        lines.push_back(line.token(0));
        if (platform::equalsNoCase(line.token(0), "</" + tag + ">")) break;
      }
      return true;
    };
  }
};

// Lists what camera recorded before what path recorded, whatever their order in the text, so the
// expected lists are grouped by owner and not by position.
std::vector<std::string> sectionsRead(const std::string& text) {
  RecordingOwner camera{"camera", {}}, path{"path", {}};
  TByteCursor cursor(text.data(), text.size());
  readWorkspaceSections(cursor, {camera.reader(), path.reader()});
  std::vector<std::string> all = camera.lines;
  all.insert(all.end(), path.lines.begin(), path.lines.end());
  return all;
}

// The first case puts a path line inside the unknown section: it must be swallowed up to the
// closing line, whose case differs, so that path records one section and not two. Without a
// closing line the skipping runs to the end of the text and the later path section is lost.
TEST(WorkspaceSections, UnknownSectionsAreSkippedWithTheirClosingLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> read;
  } cases[] = {
      {"between known sections",
       "<camera>\nSelect 1\n</camera>\n<mystery>\n<path>\n</MYSTERY>\n<path>\nP\n</path>\n",
       {"<camera>", "Select", "</camera>", "<path>", "P", "</path>"}},
      {"never closed",
       "<camera>\nA\n</camera>\n<mystery>\n<path>\nP\n</path>\n",
       {"<camera>", "A", "</camera>"}},
      {"stray lines and Windows line ends",
       "junk line\r\n\r\n<CAMERA>\r\nB\r\n</camera>\r\n",
       {"<CAMERA>", "B", "</camera>"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sectionsRead(c.text), c.read) << c.name;
}

TEST(WorkspaceFile, WrittenSectionsReadBackAndAMissingFileReadsNothing) {
  const auto folder = std::filesystem::temp_directory_path() / "tavorin-workspace-test";
  std::filesystem::create_directories(folder);
  const std::string path = workspacePath(folder.string());
  EXPECT_EQ(platform::fileName(path), "Tavorin7.ind");
  // The folder name is fixed, so a file left by an earlier run would spoil the missing-file check
  // below.
  std::filesystem::remove(path);

  TGraphicsOptions options;
  EXPECT_FALSE(readWorkspaceFile(path, {[&](const char* first, TByteCursor& text) {
                                   return options.readSection(first, text);
                                 }}));

  TGraphicsOptions written;
  // Gives each option its own value (1, 11, 21 and so on), so a value read back into the wrong
  // slot shows.
  for (int i = 0; i < TGraphicsOptions::kCount; ++i) written.value[i] = 10 * i + 1;
  ASSERT_TRUE(
      writeWorkspaceFile(path, {[](FILE* f) { std::fputs("<camera>\nSelect  5\n</camera>\n", f); },
                                [&](FILE* f) { written.writeSection(f); }}));
  // The camera section stands first in the file and has no owner in this call; the options are
  // reached only if it is skipped properly.
  ASSERT_TRUE(readWorkspaceFile(path, {[&](const char* first, TByteCursor& text) {
                                  return options.readSection(first, text);
                                }}));
  for (int i = 0; i < TGraphicsOptions::kCount; ++i) EXPECT_EQ(options.value[i], 10 * i + 1);
  std::filesystem::remove_all(folder);
}

TEST(WorkspaceFile, AFileFarLargerThanAWorkspaceIsNotRead) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tavorin-workspace-large-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = workspacePath(folder.string());
  ASSERT_TRUE(writeWorkspaceFile(path, {[](FILE* f) { std::fputs("<frame>\n", f); }}));
  // Grows the file to 200 MiB (209,715,200 bytes) behind a valid opening line, which leaves the
  // size as the reason for refusing it.
  std::filesystem::resize_file(path, uint64_t{200} << 20);
  bool read = false;
  // The assignment records that an owner was called at all; the refusal has to come before any
  // section is offered.
  EXPECT_FALSE(readWorkspaceFile(path, {[&](const char*, TByteCursor&) { return read = true; }}));
  EXPECT_FALSE(read);
  std::filesystem::remove_all(folder);
}

TEST(WorkspaceFile, AFolderThatCannotBeWrittenFailsTheSave) {
  EXPECT_FALSE(writeWorkspaceFile("/nonexistent-folder/x/Tavorin7.ind", {}));
}

}  // namespace
