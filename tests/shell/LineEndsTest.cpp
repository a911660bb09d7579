// Every text reader takes a file saved by Notepad (CR LF line ends) and one whose last line
// has no end as it takes the same file with LF ends: each reader's result, written back or
// listed, is the same for all four forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/SkillHeader.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "mesh/Obj.h"
#include "mesh/Skn.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "panel/PanelIds.h"
#include "panel/PanelWorld.h"
#include "poselib/PoseLibrary.h"
#include "render/ViewScene.h"
#include "scene/Workspace.h"
#include "sequencer/Sequencer.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CR LF pairs as they are on disk; text mode on Windows would turn them into
// LF. A file that cannot be opened gives an empty string, which the size check in the test loop
// catches.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span only views the string, so the string must outlive every use of it.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// What a writer writes to a file, as text.
std::string written(const std::function<void(FILE*)>& write) {
  // tmpfile opens in binary update mode, so the writers' line ends arrive unchanged. No file gives
  // an empty text. The rewind is also what C requires between writing and reading on one stream.
  FILE* file = std::tmpfile();
  if (!file) return {};
  write(file);
  std::string text;
  std::rewind(file);
  // c is an int so that a 0xFF byte is not taken for EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// The four forms of a text: LF ends, CR LF ends, and each without the last line's end.
std::vector<std::pair<std::string, std::string>> lineEndForms(const std::string& text) {
  // The text is brought to LF first, since a source may already have CR LF ends. Only a CR
  // directly before an LF is dropped; a lone CR stays. "a\r\nb\n" becomes "a\nb\n", from which
  // come "a\r\nb\r\n", "a\nb" and "a\r\nb".
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The cut goes by length alone, one character for LF and two for CR LF, so the text must end
  // with a line end.
  auto cut = [](std::string s, size_t n) { return s.substr(0, s.size() - n); };
  // The order matters: the test takes the first form, LF, as its reference and picks the CR LF
  // form by index 1.
  return {{"LF", lf},
          {"CR LF", crlf},
          {"LF, last line open", cut(lf, 1)},
          {"CR LF, last line open", cut(crlf, 2)}};
}

class LineEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    startPanelWorld(game_, world_, panel_);
    ASSERT_NE(world_, nullptr);
    figure_ = world_->figures.figure(0);
    ASSERT_NE(figure_, nullptr);
    figure_->makeCurrent();
    folder_ = fs::path(game_.path());
  }
  // gtest calls TearDown before it destroys the fixture, so the mesh context is cleared while
  // world_ still exists.
  void TearDown() override { setCurrentMeshContext(nullptr); }
  std::string game(const std::string& file) const { return fileText(folder_ / "GameData" / file); }

  // Members are destroyed in reverse order: panel_ goes before world_, and the game folder goes
  // last, after both.
  TPrivateGameFolder game_;
  std::unique_ptr<TWorld> world_;
  TControlPanelModel panel_;
  // Borrowed from world_->figures, not owned here.
  TFigure* figure_ = nullptr;
  fs::path folder_;
};

// Each case pairs a text with a function that reads it and lists the outcome as a string. The loop
// at the end feeds all four forms to that function and compares the strings, so no expected values
// are written down per reader.
TEST_F(LineEnds, EveryTextReaderReadsNotepadFilesAsItReadsLfFiles) {
  TSkeletonList& skeletons = world_->skeletons;
  const int skeleton = figure_->skeleton;

  // A library of one pose, saved by our writer.
  TPoseLibrary library;
  library.create(skeletons, nullptr);
  TPose rest;
  skeletons.restPose(skeleton, rest);
  library.addPose("standing tall", rest, skeleton, "");
  const std::string libraryPath = (folder_ / "mine.psl").string();
  ASSERT_EQ(library.save(libraryPath.c_str()), nullptr);
  // The figure exported as OBJ, its body as SKN.
  const std::string objPath = (folder_ / "sim.obj").string();
  // The export also writes the ".rev" file beside the OBJ, which the companion case below reads.
  ASSERT_EQ(figure_->exportObj(objPath, nullptr), nullptr);
  std::string skn;
  ASSERT_EQ(sknText(*figure_->part(1), skeletons, skeleton, "body", skn, "B001"), nullptr);
  // The figure state with a body chosen from the list, as the program writes it.
  panel_.SetBodyFilter(0);
  // Item 1 is chosen next, so the list needs at least two.
  ASSERT_GE(panel_.bodyMeshes.items.size(), 2u);
  panel_.ChoosePartItem(panel_id::kBodyMeshList, 1);
  const std::string state = written([&](FILE* f) { panel_.WriteFigureState(f); });
  ASSERT_NE(state.find("<control>"), std::string::npos);

  struct Case {
    const char* reader;
    std::string text;
    // Except for the workspace and figure state cases, the string starts with the reader's
    // message, so a form that alone is refused differs from the others.
    std::function<std::string(const std::string&)> read;  // what the reader made of it
  };
  const Case cases[] = {
      {"skeleton", game("adult-skeleton.cmx"),
       [&](const std::string& text) {
         // A new list each time, so skeleton 0 is the one just read from this form.
         TSkeletonList list;
         const char* message = list.loadTextSkeleton("adult-skeleton.cmx", bytesOf(text).data(),
                                                     text.size(), nullptr);
         std::string out = message ? message : "";
         for (int b = 0; b < list.boneCount(0); ++b) {
           const TBoneRecord& bone = *list.bone(0, b);
           out += std::string(list.boneName(0, b)) + " " + std::to_string(bone.parent) + " " +
                  std::to_string(bone.translation.x) + " " + std::to_string(bone.rotation.w) + ";";
         }
         return out;
       }},
      {"skill container", game("Animation/Adult/a2o-wave.cmx"),
       [&](const std::string& text) {
         TSkillHeader header;
         const char* message =
             readSkillHeaderText("a2o-wave.cmx", bytesOf(text), skeletons, skeleton, header);
         return std::string(message ? message : "") + header.skillName + " " +
                header.animationName + " " + std::to_string(header.frames) + " " +
                std::to_string(header.translated.size()) + " " +
                std::to_string(header.rotated.size());
       }},
      {"keyframe file", game("Animation/Adult/a2o-stretch.kfd"),
       [&](const std::string& text) {
         TAnimation keys;
         const char* message = keys.loadKeyframes(bytesOf(text), false, "a2o-stretch.kfd", nullptr,
                                                  skeleton, nullptr, false);
         std::string out = std::string(message ? message : "") + std::to_string(keys.frameCount) +
                           " " + std::to_string(keys.length);
         for (int k = 0; k < keys.frameCount; ++k) {
           out += " " + std::to_string(keys.frame(k)->owner[0]) + ":" +
                  std::to_string(keys.frame(k)->rotation(1).x);
         }
         return out;
       }},
      {"pose library", fileText(libraryPath),
       [&](const std::string& text) {
         const fs::path path = folder_ / "form.psl";
         // The temporary stream is closed at the end of this statement, so the whole text is on
         // disk before load opens the path. Binary mode keeps the form's line ends.
         std::ofstream(path, std::ios::binary) << text;
         TPoseLibrary read;
         const char* message = read.load(path.string(), skeletons);
         std::string out = message ? message : "";
         for (int p = 0; p < read.poseCount(); ++p) out += std::string(read.poseName(p)) + ";";
         return out;
       }},
      {"OBJ import", fileText(objPath),
       [&](const std::string& text) {
         TMesh mesh;
         const char* message =
             importObjBytes(mesh, bytesOf(text), std::nullopt, &skeletons, skeleton, true);
         return std::string(message ? message : "") + std::to_string(mesh.main.positions.count()) +
                " " + std::to_string(mesh.faces.countFaces()) + " " +
                std::to_string(mesh.groupNames.count()) + " " +
                std::to_string(mesh.main.positions[7].y);
       }},
      {"OBJ companion (bone matrices)", fileText(objSiblingPath(objPath, ".rev")),
       [&](const std::string& text) {
         // The OBJ text is the same in all four rounds; only the companion changes form.
         const std::string obj = fileText(objPath);
         TMesh mesh;
         const char* message =
             importObjBytes(mesh, bytesOf(obj), bytesOf(text), &skeletons, skeleton, true);
         std::string out = message ? message : "";
         // Every 97th position (0, 97, 194 and so on) is a sample that keeps the string short.
         for (int i = 0; i < mesh.main.positions.count(); i += 97) {
           out += std::to_string(mesh.main.positions[i].x) + " " +
                  std::to_string(mesh.main.positions[i].y) + ";";
         }
         return out;
       }},
      {"SKN mesh", skn,
       [&](const std::string& text) {
         TMesh mesh;
         const char* message = mesh.readSknBytes(bytesOf(text), skeleton);
         return std::string(message ? message : "") + std::to_string(mesh.main.positions.count()) +
                " " + std::to_string(mesh.blend.positions.count()) + " " +
                std::to_string(mesh.faces.size()) + " " + std::to_string(mesh.uvs[3].x);
       }},
      {"sequence state",
       "TavorinSPS 1\n|Start\nN 0 0 0 1 0 0\nN 4 1 0 2 0 0\nA a2o-wave\n|End\n"
       "|Start\nN 0 0 0 1 0 0\n|End\nSelected 0\n",
       [&](const std::string& text) {
         // The four rounds share one sequencer, so their results agree only if readState replaces
         // what the round before left there.
         const TSequencerMessage message = world_->sequencer.readState(bytesOf(text));
         return message.text + written([&](FILE* f) { world_->sequencer.writeState(f); });
       }},
      {"workspace: camera, paths, folders, graphics", written([&](FILE* f) {
         // Both paths contain spaces, so a reader that stopped at the first space would lose part
         // of them. The slot is given a file's path but keeps its folder: the section holds "4
         // D:\My Sims\Poses".
         world_->catalogue.addSearchPath("C:\\Program Files\\Maxis\\The Sims\\Downloads");
         world_->catalogue.setFolderSlot(4, "D:\\My Sims\\Poses\\figure.obj");
         world_->writeCameraSection(f);
         TGraphicsOptions().writeSection(f);
         world_->catalogue.writeWorkspaceSections(f);
       }),
       [&](const std::string& text) {
         // World and options are new in each round, so what is written back comes from this text
         // and not from world_.
         TWorld read;
         read.catalogue.addSearchPath(game_.path());  // the game folder comes first
         TGraphicsOptions options;
         TTokenLine scratch;
         TByteCursor cursor(text.data(), text.size());
         readWorkspaceSections(cursor, {[&](const char* first, TByteCursor& in) {
                                          return read.readCameraSection(first, scratch, in);
                                        },
                                        [&](const char* first, TByteCursor& in) {
                                          // The catalogue's reader takes a line already split at
                                          // spaces, unlike the other two, which get the raw first
                                          // line.
                                          TTokenLine tag;
                                          tag.splitString(first, ' ');
                                          return read.catalogue.readWorkspaceSection(tag, in);
                                        },
                                        [&](const char* first, TByteCursor& in) {
                                          return options.readSection(first, in);
                                        }});
         return written([&](FILE* f) {
           read.writeCameraSection(f);
           options.writeSection(f);
           read.catalogue.writeWorkspaceSections(f);
         });
       }},
      {"figure state", state,
       [&](const std::string& text) {
         // This reads into the fixture's own panel, so each round starts from the state the round
         // before left.
         panel_.ReadFigureState(bytesOf(text).data(), text.size());
         return written([&](FILE* f) { panel_.WriteFigureState(f); });
       }},
  };
  for (const Case& c : cases) {
    // Four empty texts would give four equal results, so a missing game file or a failed export
    // has to stop the test here.
    ASSERT_GT(c.text.size(), 20u) << c.reader;
    std::string first;
    for (const auto& [form, text] : lineEndForms(c.text)) {
      const std::string result = c.read(text);
      // The LF form comes first and sets the reference. Should its result be empty, the length
      // check fails and the next form becomes the reference.
      if (first.empty()) {
        first = result;
        EXPECT_GT(result.size(), 8u) << c.reader << ": " << result;
        continue;
      }
      EXPECT_EQ(result, first) << c.reader << ", " << form;
    }
  }
  // The path sections read back whole.
  const Case& workspace = cases[8];
  ASSERT_EQ(std::string(workspace.reader).rfind("workspace", 0), 0u);
  // This reads the CR LF form. The expected text has a bare LF right after each path, so a CR kept
  // at the end of a path would break the match.
  EXPECT_NE(workspace.read(lineEndForms(workspace.text)[1].second)
                .find("\nC:\\Program Files\\Maxis\\The Sims\\Downloads\n</path>\n<filepath>\n4 "
                      "D:\\My Sims\\Poses\n</filepath>"),
            std::string::npos);
}

}  // namespace
