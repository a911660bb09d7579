// Scanning game folders into the catalogue: search paths, classification of loose files and
// archive members, skills, the cache file, the dump and the workspace sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assets/Catalogue.h"
#include "model/ByteCursor.h"
#include "model/Skeleton.h"
#include "model/TokenLine.h"
#include "platform/FileIO.h"
#include "platform/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using E = TCatalogueEntry;

// A folder that lives as long as the object. Tests declare it ahead of the catalogue that scans
// it, so it is removed after the catalogue is gone.
class TempDir {
 public:
  // The random number separates test processes running at the same time, and the counter separates
  // folders made within one process.
  TempDir() {
    static int counter = 0;
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("catalogue-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error code remove_all reports a failure there and does not throw, which a destructor
    // must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Creates missing parent folders and replaces a file that already exists. The stream is closed on
// return, so a caller can set the file's time afterwards without a late write moving it again.
void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Reads the bytes as they are, without converting line ends. A file that cannot be opened gives an
// empty string.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Appends the value low byte first: 300, which is 0x12C, becomes 2C 01 00 00.
void u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A FAR v1 archive of the members, in order.
std::string far(const std::vector<std::pair<std::string, std::string>>& members) {
  // The member data and the directory are collected side by side and joined at the end as header,
  // data, directory.
  std::string data;
  std::string directory;
  u32(directory, static_cast<uint32_t>(members.size()));
  // The header takes 16 bytes: the eight letters of the signature, the version and the directory's
  // position. The first member starts right behind it.
  uint32_t offset = 16;
  for (const auto& [name, bytes] : members) {
    data += bytes;
    // A directory record has two size fields, and both get the same length because the bytes are
    // stored as they are.
    u32(directory, static_cast<uint32_t>(bytes.size()));
    u32(directory, static_cast<uint32_t>(bytes.size()));
    u32(directory, offset);
    u32(directory, static_cast<uint32_t>(name.size()));
    directory += name;
    // For members of 4 and 13 bytes the offsets are 16 and 20. After the last one the value is 33,
    // which is where the directory begins, so it can go straight into the header.
    offset += static_cast<uint32_t>(bytes.size());
  }
  std::string out = "FAR!byAZ";
  u32(out, 1);
  u32(out, offset);
  return out + data + directory;
}

// A text container with one skill of the given frames, animating ROOT's rotation.
std::string textSkill(const std::string& name, int frames) {
  std::ostringstream out;
  // The name is written twice, and the scan pairs the container with a .cfp file of that name. The
  // frame count also stands in two places, so both must change together.
  out << "// skill\r\nversion 300\r\n0\r\n0\r\n1\r\n"
      << name << "\r\n"
      << name << "\r\n0\r\n0\r\n0\r\n0\r\n"
      << frames << "\r\n1\r\nROOT\r\n"
      << frames << "\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";
  return out.str();
}

// Holds the catalogue together with the skeleton list it was scanned with. No startup skeletons
// are loaded, so the list holds only what the scan itself finds.
struct Scan {
  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  explicit Scan(const std::vector<std::string>& paths) {
    // The order of the paths becomes their numbering, and the first is treated as the game folder.
    for (const std::string& p : paths) catalogue.addSearchPath(p);
    catalogue.reload(skeletons, nullptr);
  }
  // Lists the names by entry index, so comparing the result also checks the order of the entries.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < catalogue.entryCount(); ++i) out.push_back(catalogue.displayName(i));
    return out;
  }
};

std::string demoDir() {
  return TAVORIN_DEMO_DIR;
}

bool haveDemo() {
  return fs::is_directory(fs::path(demoDir()) / "GameData");
}

// A small game folder: loose parts in the rule folders, an archive, skills and keyframes.
void smallGame(const fs::path& root) {
  // These files give eight entries: two loose meshes and one loose texture, the wave skill, the
  // a2o-ten keyframes, and a mesh, a texture and a skill from the archive. Tests compare against
  // that number, so a file added here can change their results.
  put(root / "GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn", "mesh");
  put(root / "GameData/ObjF/Hand/xskin-hflo-L_HAND-HANDFL.bmf", "mesh");
  put(root / "GameData/TexG/Body/B001FCChdlgt_girl02.bmp", "bmp");
  put(root / "GameData/notes.txt", "ignored");
  put(root / "GameData/.hidden.skn", "ignored");
  put(root / "GameData/Animation/a2o-wave.cmx", textSkill("a2o-wave", 40));
  put(root / "GameData/Animation/a2o-wave.cfp", "cfp");
  put(root / "GameData/Animation/a2o-stand.cmx", textSkill("a2o-stand", 10));  // no data file
  // A keyframe count of 0 gives no entry.
  put(root / "GameData/Animation/a2o-zero.kfd", "KeyFrame 1 2 0\r\n");
  // The empty lines at the front are passed over before the count is read.
  put(root / "GameData/Animation/a2o-ten.kfd", "\r\n\r\nKeyFrame 1 2 10\r\n");
  put(root / "GameData/Skins/skins.far", far({{"xskin-c006fa_deb-HEAD-HEAD.bmf", "head"},
                                              {"Textures\\C006FAlgt_deb.bmp", "texture bytes"},
                                              {"Anim\\a2o-shrug.cmx", textSkill("a2o-shrug", 20)},
                                              {"Anim\\a2o-shrug.cfp", "shrug frames"},
                                              {"readme.txt", "x"}}));
}

TEST(CatalogueScan, ClassifiesLooseFilesArchiveMembersSkillsAndKeyframes) {
  TempDir dir;
  smallGame(dir.path());
  Scan scan({dir.str()});
  const TFileCatalogue& c = scan.catalogue;
  ASSERT_TRUE(c.ready());

  struct Expect {
    const char* name;
    uint8_t kind;
    // Filled in for skills and keyframes too, but compared only for meshes and textures.
    int category;
    bool archived;
    int bodyId;
  };
  const Expect expected[] = {
      {"a2o-shrug", E::kKindSkill, 1, true, 20},  // "Anim\\" folder kept in the name below
      {"xskin-c006fa_deb-HEAD-HEAD", E::kKindMesh, 1, true, 6},
      {"Textures\\C006FAlgt_deb", E::kKindTexture, 1, true, 6},
      {"a2o-ten", E::kKindKeyframe, 0, false, 10},
      {"a2o-wave", E::kKindSkill, 0, false, 40},
      {"xskin-hflo-L_HAND-HANDFL", E::kKindMesh, 1, false, -1},
      {"xskin-b001fcchd_01-PELVIS-BODYCHD", E::kKindMesh, 3, false, 1},
      {"B001FCChdlgt_girl02", E::kKindTexture, 3, false, 1},
  };
  // An exact count shows that nothing else slipped in, such as the notes, the hidden file, the
  // skill without data or the keyframes with a count of 0.
  ASSERT_EQ(c.entryCount(), 8) << ::testing::PrintToString(scan.names());
  for (const Expect& x : expected) {
    std::string name = x.name;
    if (name == "a2o-shrug") name = "Anim\\a2o-shrug";
    const int i = c.findByDisplayName(name);
    ASSERT_GE(i, 0) << name;
    const E e = *c.entry(i);
    EXPECT_EQ(e.kind(), x.kind) << name;
    // Whether an entry lies in an archive is asked of the catalogue by index.
    EXPECT_EQ(c.isArchived(i), x.archived) << name;
    EXPECT_EQ(e.bodyId, x.bodyId) << name;
    if (x.kind != E::kKindSkill && x.kind != E::kKindKeyframe) {
      EXPECT_EQ(c.category(i), x.category) << name;
    }
  }
  // The skill's entry is its data file, with the container's joints.
  const int wave = c.findByDisplayName("A2O-WAVE");
  // The name was looked up in capitals and still found. Type 7 belongs to the .cfp file, not to
  // the .cmx container that describes it.
  EXPECT_EQ(c.fileType(wave), 7);
  EXPECT_EQ(fs::path(c.filePath(wave)).filename(), "a2o-wave.cfp");
  // ROOT cannot be matched to a bone because no skeleton is loaded, and such a joint is recorded
  // as 255.
  EXPECT_EQ(c.entry(wave)->channels.rotated, std::vector<uint8_t>{255});  // no skeleton
  const int shrug = c.findByDisplayName("Anim\\a2o-shrug");
  std::vector<uint8_t> bytes;
  // The bytes are those of the data member. The container only supplied the name, the joints and
  // the frame count.
  ASSERT_TRUE(c.readEntryBytes(shrug, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "shrug frames");
  // For an archived entry filePath gives the archive and not the member.
  EXPECT_EQ(fs::path(c.filePath(shrug)).filename(), "skins.far");
}

// The members the scan reads from an archive (skills, keyframe heads) come out the same
// wherever they lie: next to each other, far apart, sharing bytes, or running past the end.
TEST(CatalogueScan, ArchivedMembersReadWhereverTheyLie) {
  TempDir dir;
  struct Record {
    std::string name;
    uint32_t size, offset;
  };
  const std::string skill = textSkill("a2o-one", 5);
  const std::string keys = "KeyFrame 1 2 6\r\n";
  const std::string filler(3 * 4096, 'f');  // more than the gap that joins two reads
  // The data holds the first skill with its ten bytes of frames, the key line and a second copy of
  // the skill, kept apart by 12288 bytes of filler on each side of the key line.
  std::string data = skill + "one frames" + filler + keys + filler + skill;
  const uint32_t at = 16;
  // The 10 is the length of "one frames", the data member that directly follows the first skill.
  const uint32_t keysAt = at + static_cast<uint32_t>(skill.size() + 10 + filler.size());
  const uint32_t lastAt = keysAt + static_cast<uint32_t>(keys.size() + filler.size());
  // Each record states its own size and position, which is how two members can share the key line,
  // one can begin in the middle of it and the last can claim 100 bytes from a point 50 bytes
  // before the end of the data.
  const std::vector<Record> records{
      {"Anim\\a2o-one.cmx", static_cast<uint32_t>(skill.size()), at},
      {"Anim\\a2o-one.cfp", 10, at + static_cast<uint32_t>(skill.size())},
      {"Anim\\a2o-two.kfd", static_cast<uint32_t>(keys.size()), keysAt},
      {"Anim\\a2o-same.kfd", static_cast<uint32_t>(keys.size()), keysAt},          // shared
      {"Anim\\a2o-part.kfd", 9, keysAt + static_cast<uint32_t>(keys.size()) - 9},  // inside
      {"Anim\\a2o-far.cmx", static_cast<uint32_t>(skill.size()), lastAt},
      {"Anim\\a2o-past.kfd", 100, lastAt + static_cast<uint32_t>(skill.size()) - 50}};
  // The directory is written by hand because far() places members one after the other and could
  // not express shared or overlapping bytes.
  std::string directory;
  u32(directory, static_cast<uint32_t>(records.size()));
  for (const Record& r : records) {
    u32(directory, r.size);
    u32(directory, r.size);
    u32(directory, r.offset);
    u32(directory, static_cast<uint32_t>(r.name.size()));
    directory += r.name;
  }
  std::string archive = "FAR!byAZ";
  u32(archive, 1);
  u32(archive, at + static_cast<uint32_t>(data.size()));
  put(dir.path() / "GameData/Skins/skins.far", archive + data + directory);
  Scan scan({dir.str()});
  const TFileCatalogue& c = scan.catalogue;
  // Gives the frame count of a named entry, or -1 when there is none, so a missing entry can be
  // compared like a number.
  const auto frames = [&](const std::string& name) {
    const int i = c.findByDisplayName(name);
    return i < 0 ? -1 : c.entry(i)->bodyId;
  };
  EXPECT_EQ(frames("Anim\\a2o-one"), 5);
  EXPECT_EQ(frames("Anim\\a2o-two"), 6);
  EXPECT_EQ(frames("Anim\\a2o-same"), 6);
  EXPECT_EQ(frames("Anim\\a2o-part"), -1);  // "e 2 6\r\n" is no first line of keys
  EXPECT_EQ(frames("Anim\\a2o-past"), -1);  // cannot be read
  // The skill far away names the same data file: a second entry of it.
  EXPECT_EQ(scan.names(), (std::vector<std::string>{"Anim\\a2o-one", "Anim\\a2o-two",
                                                    "Anim\\a2o-same", "Anim\\a2o-one"}));
}

TEST(CatalogueScan, CustomSkinNamesIgnoreCase) {
  TempDir dir;
  // Whichever spelling is met first registers the custom name, and the other mesh and the texture
  // must then resolve to the same index 0, hence body number 1000 for all three.
  put(dir.path() / "Skins/xskin-fredmafit_01-PELVIS-BODY.skn", "m");
  put(dir.path() / "Skins/xskin-FREDmafat_01-PELVIS-BODY.skn", "m");
  put(dir.path() / "Skins/FREDMAFitlgt_x.bmp", "t");
  Scan scan({dir.str()});
  const TFileCatalogue& c = scan.catalogue;
  ASSERT_EQ(c.entryCount(), 3) << ::testing::PrintToString(scan.names());
  for (int i = 0; i < c.entryCount(); ++i) EXPECT_EQ(c.entry(i)->bodyId, 1000) << c.displayName(i);
  EXPECT_EQ(c.customName(1), nullptr);  // one skin, not two
}

TEST(CatalogueScan, FilePathsOverridesAndExtraction) {
  TempDir dir;
  smallGame(dir.path());
  Scan scan({dir.str()});
  TFileCatalogue& c = scan.catalogue;
  const int loose = c.findByDisplayName("xskin-b001fcchd_01-PELVIS-BODYCHD");
  EXPECT_EQ(c.filePath(loose),
            (dir.path() / "GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn")
                .make_preferred()
                .string());
  EXPECT_EQ(c.overridePath(loose),
            (dir.path() / "GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.ske")
                .make_preferred()
                .string());
  EXPECT_EQ(c.extractedPath(loose), c.filePath(loose));
  EXPECT_STREQ(c.extract(loose, c.temporaryPath(-1)), "Invalid entity");

  const int member = c.findByDisplayName("Textures\\C006FAlgt_deb");
  EXPECT_EQ(c.overridePath(member),
            (dir.path() / "GameData/Skins/Textures/C006FAlgt_deb.ske").make_preferred().string());
  // Copies of archived members go into the program's own folder, which only its user may
  // enter, never into the game folder: a link there named like the copy is never followed.
  const std::filesystem::path outside = dir.path() / "outside.txt";
  put(outside, "keep");
  std::error_code linkError;  // where links cannot be made, a plain file stands there
  std::filesystem::create_symlink(outside, dir.path() / "TavorinTemp.tmp", linkError);
  if (linkError) put(dir.path() / "TavorinTemp.tmp", "keep");
  const std::filesystem::path temporary = c.temporaryPath(-1);
  EXPECT_EQ(temporary.filename(), "TavorinTemp.tmp");
  EXPECT_EQ(std::filesystem::path(c.temporaryPath(3)).filename(), "TavorinTemp3.tmp");
  EXPECT_EQ(temporary.parent_path(), platform::privateTemporaryFolder());
#if !defined(_WIN32)  // Windows keeps the folder private by the user's own temporary folder's ACL
  EXPECT_EQ(
      std::filesystem::status(temporary.parent_path()).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_all);
#endif
  EXPECT_EQ(c.cachePath(), (dir.path() / "TavorinFARdata.fdf").string());
  const char* message = "unset";
  const std::string extracted = c.extractedPath(member, &message);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(extracted, c.temporaryPath(-1));
  EXPECT_EQ(fileText(extracted), "texture bytes");
  EXPECT_EQ(fileText(outside), "keep");
  // The folder goes with what it holds.
  platform::removePrivateTemporaryFolder();
  EXPECT_FALSE(std::filesystem::exists(temporary.parent_path()));
  EXPECT_EQ(c.entry(-1), nullptr);
  EXPECT_EQ(c.entry(c.entryCount()), nullptr);
  EXPECT_EQ(c.category(-1), -1);
  EXPECT_EQ(c.fileType(99999), -1);
}

TEST(CatalogueScan, TwoCopiesUnderTwoSearchPathsGiveTwoEntriesFoundInPathOrder) {
  TempDir first, second;
  const char* body = "GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn";
  put(first.path() / body, "one");
  put(second.path() / body, "two");
  // The order of the two paths decides the result, as the entries of the first path come first.
  Scan scan({first.str(), second.str()});
  ASSERT_EQ(scan.names(), (std::vector<std::string>{"xskin-b001fcchd_01-PELVIS-BODYCHD",
                                                    "xskin-b001fcchd_01-PELVIS-BODYCHD"}));
  const int found = scan.catalogue.findByDisplayName("XSKIN-B001FCCHD_01-PELVIS-BODYCHD");
  // Both entries match, and the lookup returns the lower index.
  EXPECT_EQ(found, 0);
  EXPECT_EQ(fileText(scan.catalogue.filePath(found)), "one");
}

// Nothing is scanned here; only the list of paths is tested. Adding a path returns its number, and
// the game folder always keeps number 0.
TEST(CatalogueScan, SearchPathRules) {
  TFileCatalogue c;
  EXPECT_EQ(c.addSearchPath("/game/"), 0);
  EXPECT_EQ(c.addSearchPath("/a"), 1);
  EXPECT_EQ(c.addSearchPath("/b"), 2);
  EXPECT_EQ(c.addSearchPath("/c"), 3);
  EXPECT_EQ(c.addSearchPath("/b"), 2);  // reused
  // The slash at the end was dropped when the path was added.
  EXPECT_STREQ(c.searchPath(0), "/game");
  EXPECT_FALSE(c.deleteSearchPath(0));  // the game folder stays
  EXPECT_FALSE(c.deleteSearchPath(4));
  // Removing number 2 closes the gap, so "/c" moves from 3 to 2. A number obtained earlier may
  // then point to another path.
  EXPECT_TRUE(c.deleteSearchPath(2));
  ASSERT_EQ(c.searchPathCount(), 3);
  EXPECT_STREQ(c.searchPath(1), "/a");
  EXPECT_STREQ(c.searchPath(2), "/c");
  c.keepFirstSearchPath();
  EXPECT_EQ(c.searchPathCount(), 1);
  EXPECT_FALSE(c.deleteSearchPath(1));
}

TEST(CatalogueScan, FoldersCopiedFromWindowsInOtherCaseClassifyAlike) {
  TempDir proper, lower;
  put(proper.path() / "GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn", "m");
  put(lower.path() / "gamedata/objg/body/XSKIN-B001FCCHD_01-PELVIS-BODYCHD.SKN", "m");
  Scan a({proper.str()}), b({lower.str()});
  ASSERT_EQ(a.catalogue.entryCount(), 1);
  ASSERT_EQ(b.catalogue.entryCount(), 1);
  EXPECT_EQ(a.catalogue.category(0), 3);
  EXPECT_EQ(b.catalogue.category(0), 3);
  // Matching ignores case, but the path keeps the spelling found on disk, so the file also opens
  // where the file system distinguishes case.
  EXPECT_EQ(fileText(b.catalogue.filePath(0)), "m");
}

TEST(CatalogueScan, RealSuitFilesGiveNoEntries) {
  const fs::path suits = fs::path(TAVORIN_SAMPLES_DIR) / "ts1/cmx-suits";
  if (!fs::is_directory(suits)) GTEST_SKIP() << "no sample files";
  Scan scan({suits.string()});
  // Shows that the scan did see files. Without this, an empty or unreadable folder would pass the
  // next check as well.
  EXPECT_GT(scan.catalogue.fileNameCount(), 0);
  EXPECT_EQ(scan.catalogue.entryCount(), 0);
}

// Folders are numbered breadth first, each folder's items in name order without regard to
// case, however many folders are listed ahead of the walk; a second search path is walked
// after the first, and a folder found twice keeps its first number.
TEST(CatalogueScan, FoldersAreNumberedBreadthFirstInNameOrder) {
  TempDir dir;
  // Created in mixed order and mixed case, so the expected numbering cannot come from the order of
  // creation.
  const std::vector<std::string> tree{"b", "A", "c", "A/z", "A/Y", "b/x", "A/Y/deep", "c/M", "c/l"};
  for (const std::string& folder : tree) fs::create_directories(dir.path() / "game" / folder);
  for (int i = 0; i < 30; ++i)
    fs::create_directories(dir.path() / "game/b/x" / ("n" + std::to_string(i)));
  fs::create_directories(dir.path() / "more/q");
  TSkeletonList skeletons;
  TFileCatalogue c;
  c.addSearchPath((dir.path() / "game").string());
  c.addSearchPath((dir.path() / "more").string());
  c.addSearchPath((dir.path() / "game/A").string());
  c.reload(skeletons, nullptr);
  // The search paths are numbered before any folder found inside them.
  std::vector<std::string> expected{"game", "more", "game/A"};
  // game/A is a search path already: the listing of game passes over it.
  for (const char* folder : {"game/b", "game/c", "more/q", "game/A/Y", "game/A/z", "game/b/x",
                             "game/c/l", "game/c/M", "game/A/Y/deep"}) {
    expected.emplace_back(folder);
  }
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("n" + std::to_string(i));
  // Plain text order puts n10 ahead of n2, and the scan is expected to do the same.
  std::sort(names.begin(), names.end());
  // The thirty folders lie as deep as game/A/Y/deep, but their parent b/x is numbered after A/Y,
  // so they come last.
  for (const std::string& n : names) expected.push_back("game/b/x/" + n);
  std::vector<std::string> numbered;
  for (int i = 0; i < c.directoryCount(); ++i)
    numbered.push_back(fs::path(c.directory(i)).lexically_relative(dir.path()).generic_string());
  // One comparison covers both order and duplicates: game/A must appear once, with number 2.
  EXPECT_EQ(numbered, expected);
}

TEST(CatalogueScan, FoldersBeyondDirectory999AreNotScannedAndTheLogSaysSo) {
  TempDir dir;
  // The search path is directory 0; folders d0000..d0999 are directories 1..1000.
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "d%04d", i);
    fs::create_directory(dir.path() / name);
  }
  // d0998 itself is directory 999 and the last one scanned. Its subfolders would be numbered after
  // d0999, so this mesh is out of reach.
  put(dir.path() / "d0998/GameData/ObjP/xskin-hat-HEAD-HAT.skn", "m");  // beyond as well
  put(dir.path() / "d0000/xskin-b001mafit_01-PELVIS-BODY.skn", "m");
  put(dir.path() / "d0999/xskin-b002mafit_01-PELVIS-BODY.skn", "m");
  TSkeletonList skeletons;
  TFileCatalogue c;
  c.addSearchPath(dir.str());
  const fs::path logPath = dir.path() / "log.txt";
  FILE* log = std::fopen(logPath.string().c_str(), "w");
  ASSERT_NE(log, nullptr);
  // The catalogue writes to a file that the test opened. The test detaches it before closing, so
  // that the catalogue is not left with a closed file.
  c.setReportFile(log);
  c.reload(skeletons, nullptr);
  c.setReportFile(nullptr);
  std::fclose(log);
  // Numbers 0 to 999 are in use: the search path and d0000 to d0998.
  EXPECT_EQ(c.directoryCount(), 1000);
  ASSERT_EQ(c.entryCount(), 1);
  EXPECT_EQ(c.displayName(0), "xskin-b001mafit_01-PELVIS-BODY");
  const std::string text = fileText(logPath);
  EXPECT_NE(text.find("Not scanned (directory 1000 or beyond): " + (dir.path() / "d0999").string()),
            std::string::npos);
}

TEST(CatalogueScan, CatAndDogSkeletonsLoadAndAreRegistered) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  // Notes each skeleton the scan reports, so the test can count the reports.
  struct Registrar : TSkeletonRegistrar {
    void skeletonLoaded(const char* name, int index, const TSkeletonList&) override {
      seen.push_back(std::string(name) + "=" + std::to_string(index));
    }
    std::vector<std::string> seen;
  } registrar;
  TSkeletonList skeletons;
  ASSERT_EQ(skeletons.loadStartupSkeletons(demoDir(), nullptr), nullptr);
  TFileCatalogue c;
  c.addSearchPath(demoDir());
  // The startup call loaded two skeletons; the scan adds the cat and the dog and reports each to
  // the registrar.
  c.reload(skeletons, &registrar);
  EXPECT_EQ(skeletons.catIndex(), 2);
  EXPECT_EQ(skeletons.dogIndex(), 3);
  EXPECT_EQ(registrar.seen.size(), 2u);
  // A second scan keeps the skeletons it has.
  c.reload(skeletons, &registrar);
  // Still two startup skeletons plus two animals. A second copy of either would raise the count
  // and shift later indexes.
  EXPECT_EQ(skeletons.count(), 4);
  EXPECT_EQ(c.skeletonForAnimationName("k2o-walk", skeletons), 2);
  // The "xskill-" in front does not hide the prefix that selects the skeleton. A name without such
  // a prefix gives -1.
  EXPECT_EQ(c.skeletonForAnimationName("xskill-d2o-wag", skeletons), 3);
  EXPECT_EQ(c.skeletonForAnimationName("a2o-walk", skeletons), 1);
  EXPECT_EQ(c.skeletonForAnimationName("stretch", skeletons), -1);
}

TEST(CatalogueScan, EnumerationWalksMatchingEntries) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  Scan scan({demoDir()});
  TFileCatalogue& c = scan.catalogue;
  std::string text;
  // Called with false, enumerate starts a new walk and returns the first matching entry, with its
  // line in text. Called with true, it goes on from there. The result is an entry index, or -1
  // when nothing more matches.
  const int girl = c.enumerate(false, E::kKindMesh, E::kBody, E::kGirl, E::kAnyBuild, E::kAnyTone,
                               -1, E::kPerson, true, false, text);
  ASSERT_GE(girl, 0);
  char expected[128];
  // The line begins with the folder number in three digits, then two spaces for a loose file.
  std::snprintf(expected, sizeof expected, "%03d  xskin-b001fcchd_01-PELVIS-BODYCHD",
                c.directoryIndex(girl));
  EXPECT_EQ(text, expected);
  // The filters are repeated for the next step. There is just one girl's body mesh, so the walk
  // ends here.
  EXPECT_EQ(c.enumerate(true, E::kKindMesh, E::kBody, E::kGirl, E::kAnyBuild, E::kAnyTone, -1,
                        E::kPerson, true, false, text),
            -1);
  // Archived entries are starred; the strip-folder flag drops inner folders.
  const int fat = c.enumerate(false, E::kKindMesh, E::kBody, E::kMan, E::kFat, E::kAnyTone, -1,
                              E::kAnySpecies, false, true, text);
  ASSERT_GE(fat, 0);
  EXPECT_EQ(text, "xskin-b002mafat_01-PELVIS-BODY");
  // The same query with the folder number shown: the star follows the three digits at position 3.
  c.enumerate(false, E::kKindMesh, E::kBody, E::kMan, E::kFat, E::kAnyTone, -1, E::kAnySpecies,
              true, false, text);
  EXPECT_EQ(text.substr(3, 2), "* ");
  // Cat meshes answer a cat's query, not a person's.
  EXPECT_GE(c.enumerate(false, E::kKindMesh, E::kHead, E::kAnyAge, E::kAnyBuild, E::kAnyTone, -1,
                        E::kCat, false, false, text),
            0);
  EXPECT_EQ(text, "xskin-c001cat_01-HEAD-CATBODY-HEAD");
}

// The lines of the dump between two headings.
std::vector<std::string> section(const std::string& dump, const std::string& from,
                                 const std::string& to) {
  const size_t a = dump.find(from);
  const size_t b = dump.find(to, a);
  std::vector<std::string> lines;
  // A heading that is not found gives no lines. Callers therefore check for a minimum number of
  // lines first, as a loop over an empty list would prove nothing.
  if (a == std::string::npos || b == std::string::npos) return lines;
  std::istringstream in(dump.substr(a + from.size(), b - a - from.size()));
  for (std::string line; std::getline(in, line);) {
    // Empty lines around the headings are dropped so that each remaining line can be held against
    // one pattern.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(CatalogueScan, DumpOfTheDemoFolderFollowsTheFileManagerFormats) {
  if (!haveDemo()) GTEST_SKIP() << "no demo game folder";
  Scan scan({demoDir()});
  const TFileCatalogue& c = scan.catalogue;
  // The first flag adds the part with the search paths and folders, the second the part with the
  // entries.
  const std::string dump = c.dumpText(true, true);
  const std::string opening =
      "\n\n*********************** File Manager ***************************\n\n";
  const std::string end =
      "\n\n*********************** End of File Manager ***************************\n\n";
  ASSERT_EQ(dump.substr(0, opening.size()), opening);
  ASSERT_EQ(dump.substr(dump.size() - end.size()), end);
  // The 60 characters are 38 for the heading and its line end, 10 for the number column and the
  // first 12 of the path. The demo folder's path must therefore be at least 12 characters long.
  EXPECT_EQ(dump.substr(opening.size(), 60),
            "************ Search Path ************\n       0: " + demoDir().substr(0, 12));

  const int girl = c.findByDisplayName("xskin-b001fcchd_01-PELVIS-BODYCHD");
  char line[200];
  // The index comes from the lookup, so the test fixes the columns but not the entry's place in
  // the list.
  std::snprintf(line, sizeof line,
                "      %4d: 0001   girl                 body  human: "
                "xskin-b001fcchd_01-PELVIS-BODYCHD\n",
                girl);
  EXPECT_NE(dump.find(line), std::string::npos);
  const int wag = c.findByDisplayName("Animations\\d2o-wag");
  std::snprintf(line, sizeof line, "      %4d:  cfp    any     32                  dog: %s\n", wag,
                "Animations\\d2o-wag");
  EXPECT_NE(dump.find(line), std::string::npos);

  // A part line has the index right-aligned in four places, a body number in four digits or four
  // blanks, five columns of six characters and then the name.
  const std::regex part(R"(      [ \d]{3}\d: (\d{4}|    ) .{6} .{6} .{6} .{6} .{6}: \S.*)");
  // An animation line has cfp or key in place of the body number, and its frame count where a part
  // line has other columns.
  const std::regex animation(R"(      [ \d]{3}\d:  (cfp|key) .{6}   [ \d]{4} {15}.{6}: \S.*)");
  const auto meshes = section(dump, "Part         File\n", "\n********************  Textures");
  const auto textures = section(dump, "Part  File\n", "\n************  Animations");
  const auto animations = section(dump, "Animations ************\n", end);
  EXPECT_GE(meshes.size(), 20u);
  EXPECT_GE(textures.size(), 20u);
  EXPECT_GE(animations.size(), 10u);
  for (const auto& l : meshes) EXPECT_TRUE(std::regex_match(l, part)) << l;
  for (const auto& l : textures) EXPECT_TRUE(std::regex_match(l, part)) << l;
  for (const auto& l : animations) EXPECT_TRUE(std::regex_match(l, animation)) << l;
  // Archives carry their last-write time in the ctime form.
  EXPECT_TRUE(std::regex_search(
      dump,
      std::regex(
          R"(: 3\d{3}skins\n          created: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n)")));

  // Both flags off: the opening and the end.
  EXPECT_EQ(c.dumpText(false, false), opening + end);
  // A catalogue without any search path prints a line that says so in place of the list.
  TFileCatalogue empty;
  EXPECT_NE(
      empty.dumpText(true, false).find("************ Search Path ************\n    None defined\n"),
      std::string::npos);
}

TEST(CatalogueScan, WorkspaceSectionsRoundTrip) {
  TFileCatalogue c;
  c.addSearchPath("/game");
  c.addSearchPath("/my skins/extra");
  c.setFolderSlot(0, "/poses/lib/file.psl");
  c.setFolderSlot(6, "C:\\diag\\out.txt");
  c.setFolderSlot(2, "/" + std::string(130, 'x') + "/long.bmp");  // too long: not kept
  EXPECT_STREQ(c.folderSlot(0), "/poses/lib");
  EXPECT_STREQ(c.folderSlot(6), "C:\\diag");
  EXPECT_STREQ(c.folderSlot(2), "");

  const TempDir dir;
  const std::string path = (dir.path() / "ws.ind").string();
  FILE* file = std::fopen(path.c_str(), "wb");
  c.writeWorkspaceSections(file);
  std::fclose(file);
  const std::string text = fileText(path);
  EXPECT_EQ(
      text,
      "<path>\n/my skins/extra\n</path>\n<filepath>\n0 /poses/lib\n6 C:\\diag\n</filepath>\n");

  TFileCatalogue back;
  back.addSearchPath("/game");
  const std::string input = "<camera>\n</camera>\n" + text;
  TByteCursor cursor(input.data(), input.size());
  TTokenLine line;
  int taken = 0;
  while (line.readLine(cursor, ' ') >= 0) {
    if (line.tokenCount() > 0 && back.readWorkspaceSection(line, cursor)) ++taken;
  }
  EXPECT_EQ(taken, 2);
  ASSERT_EQ(back.searchPathCount(), 2);
  EXPECT_STREQ(back.searchPath(1), "/my skins/extra");
  EXPECT_STREQ(back.folderSlot(0), "/poses/lib");
  EXPECT_STREQ(back.folderSlot(6), "C:\\diag");

  // With only the game folder there is no path section.
  TFileCatalogue alone;
  alone.addSearchPath("/game");
  file = std::fopen(path.c_str(), "wb");
  alone.writeWorkspaceSections(file);
  std::fclose(file);
  EXPECT_EQ(fileText(path), "<filepath>\n</filepath>\n");
}

TEST(CatalogueScan, ResetClipRangesKeepsTheEntries) {
  TempDir dir;
  smallGame(dir.path());
  Scan scan({dir.str()});
  TFileCatalogue& c = scan.catalogue;
  const int wave = c.findByDisplayName("a2o-wave");
  // A fresh scan leaves the clip range unset, which is -1.
  EXPECT_EQ(c.entry(wave)->channels.firstFrame, -1);
  c.resetClipRanges();
  EXPECT_EQ(c.entry(wave)->channels.frameCount, -1);
  // The frame count of the skill lives in bodyId and not in the clip range, so the reset must not
  // touch it.
  EXPECT_EQ(c.entry(wave)->bodyId, 40);
}

// ---------------------------------------------------------------------------------------------
// The FAR cache file

// A cold scan of the folder: its dump (with the file lists when asked), and the bytes of the
// cache file it writes.
void scanAndCache(const TempDir& dir, bool fileLists, std::string& cold,
                  std::vector<uint8_t>& cache) {
  Scan scan({dir.str()});
  cold = scan.catalogue.dumpText(fileLists, true);
  ASSERT_TRUE(scan.catalogue.writeCache());
  ASSERT_TRUE(platform::readFile(scan.catalogue.cachePath(), cache));
}

TEST(CatalogueCache, SecondScanReadsNoArchiveDirectoryUntilAnArchiveChanges) {
  TempDir dir;
  smallGame(dir.path());
  // A second archive is needed so that the last part can show one being read while the other still
  // comes from the cache.
  put(dir.path() / "GameData/Other/other.far", far({{"xskin-c007fa_ann-HEAD-HEAD.skn", "h"}}));
  std::string cold;
  {
    Scan scan({dir.str()});
    EXPECT_EQ(scan.catalogue.archiveDirectoriesRead(), 2);
    // The listing of the entries serves as the reference, as a scan from the cache must give the
    // same text.
    cold = scan.catalogue.dumpText(false, true);
    ASSERT_TRUE(scan.catalogue.writeCache());
  }
  {
    Scan warm({dir.str()});
    // This count is what shows that the cache was used, since the listing is the same either way.
    EXPECT_EQ(warm.catalogue.archiveDirectoriesRead(), 0);
    EXPECT_EQ(warm.catalogue.dumpText(false, true), cold);
    // A rescan in the same run keeps using the records it read.
    warm.catalogue.reload(warm.skeletons, nullptr);
    EXPECT_EQ(warm.catalogue.archiveDirectoriesRead(), 0);
  }
  const fs::path other = dir.path() / "GameData/Other/other.far";
  // Only the time moves and the contents stay, so one directory is read again and the listing is
  // unchanged.
  fs::last_write_time(other, fs::last_write_time(other) + std::chrono::seconds(10));
  Scan changed({dir.str()});
  EXPECT_EQ(changed.catalogue.archiveDirectoriesRead(), 1);
  EXPECT_EQ(changed.catalogue.dumpText(false, true), cold);
}

TEST(CatalogueCache, EveryPrefixOfTheCacheIsIgnoredOrUsedCleanly) {
  TempDir dir;
  smallGame(dir.path());
  std::string cold;
  std::vector<uint8_t> cache;
  ASSERT_NO_FATAL_FAILURE(scanAndCache(dir, false, cold, cache));
  const std::string path = (dir.path() / "TavorinFARdata.fdf").string();
  for (size_t n = 0; n < cache.size(); ++n) {
    ASSERT_TRUE(platform::writeFileAtomic(path, cache.data(), n));
    Scan scan({dir.str()});
    EXPECT_EQ(scan.catalogue.archiveDirectoriesRead(), 1) << n;
    ASSERT_EQ(scan.catalogue.dumpText(false, true), cold) << n;
  }
}

TEST(CatalogueCache, DamagedBlocksAreNotTrusted) {
  TempDir dir;
  smallGame(dir.path());
  std::string cold;
  std::vector<uint8_t> cache;
  ASSERT_NO_FATAL_FAILURE(scanAndCache(dir, false, cold, cache));
  const std::string path = (dir.path() / "TavorinFARdata.fdf").string();
  // Every single byte changed in turn: the scan either trusts a block that still reads as
  // a block, or reads the archive; it never crashes and always lists the same files.
  for (size_t n = 0; n < cache.size(); ++n) {
    std::vector<uint8_t> damaged = cache;
    damaged[n] = static_cast<uint8_t>(damaged[n] ^ 0xFF);
    ASSERT_TRUE(platform::writeFileAtomic(path, damaged.data(), damaged.size()));
    Scan scan({dir.str()});
    EXPECT_LE(scan.catalogue.archiveDirectoriesRead(), 1);
    for (int i = 0; i < scan.catalogue.entryCount(); ++i) {
      const int type = scan.catalogue.fileType(i);
      EXPECT_TRUE(type >= 0 && type <= 7) << n;
    }
  }
}

// The records, the entry blocks and the skeleton trailer are checked: a cache file with any
// one byte changed anywhere gives the catalogue of a scan without it, never a changed entry.
TEST(CatalogueCache, AChangedByteAnywhereGivesTheCatalogueOfAFullScan) {
  TempDir dir;
  smallGame(dir.path());
  std::string cold;
  std::vector<uint8_t> cache;
  ASSERT_NO_FATAL_FAILURE(scanAndCache(dir, true, cold, cache));
  const std::string path = (dir.path() / "TavorinFARdata.fdf").string();
  const std::string member = "Textures\\C006FAlgt_deb";
  const auto name = std::search(cache.begin(), cache.end(), member.begin(), member.end());
  ASSERT_NE(name, cache.end());
  const size_t inName = static_cast<size_t>(name - cache.begin());
  const auto scanWith = [&](const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(platform::writeFileAtomic(path, bytes.data(), bytes.size()));
    auto scan = std::make_unique<Scan>(std::vector<std::string>{dir.str()});
    return scan;
  };
  {
    // "Textures\..." turned into "Xextures\...": the archive is read again.
    std::vector<uint8_t> damaged = cache;
    damaged[inName] = 'X';
    const auto scan = scanWith(damaged);
    EXPECT_EQ(scan->catalogue.archiveDirectoriesRead(), 1);
    EXPECT_EQ(scan->catalogue.dumpText(true, true), cold);
  }
  for (const uint8_t flip : {0x01, 0x20, 0x80}) {
    for (size_t n = 0; n < cache.size(); ++n) {
      std::vector<uint8_t> damaged = cache;
      damaged[n] = static_cast<uint8_t>(damaged[n] ^ flip);
      const auto scan = scanWith(damaged);
      ASSERT_EQ(scan->catalogue.dumpText(true, true), cold) << "byte " << n << " ^ " << +flip;
    }
  }
  // The bytes as written are used.
  const auto warm = scanWith(cache);
  EXPECT_EQ(warm->catalogue.archiveDirectoriesRead(), 0);
  EXPECT_EQ(warm->catalogue.dumpText(true, true), cold);
}

// A warm scan takes what a loose keyframe file gave from the cache file while the file keeps
// the size and last-write time it had; a file changed since is read again.
TEST(CatalogueCache, LooseFilesAreReadAgainOnlyWhenChanged) {
  TempDir dir;
  smallGame(dir.path());
  const fs::path ten = dir.path() / "GameData/Animation/a2o-ten.kfd";
  std::string coldDump, coldEntries;
  std::vector<std::string> coldNames;
  {
    Scan scan({dir.str()});
    coldDump = scan.catalogue.dumpText(true, true);
    coldEntries = scan.catalogue.dumpText(false, true);
    coldNames = scan.names();
    ASSERT_TRUE(scan.catalogue.writeCache());
  }
  // Gives the count recorded for a2o-ten, or -1 when it has no entry, which keeps a missing entry
  // apart from a stale count.
  const auto count = [](const Scan& scan) {
    const int i = scan.catalogue.findByDisplayName("a2o-ten");
    return i < 0 ? -1 : scan.catalogue.entry(i)->bodyId;
  };
  {
    Scan warm({dir.str()});
    EXPECT_EQ(warm.catalogue.archiveDirectoriesRead(), 0);
    EXPECT_EQ(warm.names(), coldNames);
    EXPECT_EQ(warm.catalogue.dumpText(true, true), coldDump);
    EXPECT_EQ(count(warm), 10);
  }
  // New contents of the same size, the old time put back: the cache is trusted, so the file
  // is not read (a real change always moves the time).
  const auto written = fs::last_write_time(ten);
  // 12 takes as many characters as 10, so the size stays at 21 bytes and only the time could
  // reveal the change.
  put(ten, "\r\n\r\nKeyFrame 1 2 12\r\n");
  fs::last_write_time(ten, written);
  EXPECT_EQ(count(Scan({dir.str()})), 10);
  // A later time, or another size, and the file is read again.
  fs::last_write_time(ten, written + std::chrono::seconds(3));
  // The cache file still holds the record with 10, as nothing has written it since the first scan.
  EXPECT_EQ(count(Scan({dir.str()})), 12);
  // Now the time matches but the size does not: 16 bytes in place of 21.
  put(ten, "KeyFrame 1 2 7\r\n");
  fs::last_write_time(ten, written);
  EXPECT_EQ(count(Scan({dir.str()})), 7);
  // A new keyframe file is read; one made unusable gives no entry.
  put(dir.path() / "GameData/Animation/a2o-new.kfd", "KeyFrame 1 2 4\r\n");
  put(dir.path() / "GameData/Animation/a2o-zero.kfd", "KeyFrame 1 2 0\r\n");
  put(ten, "not keys\r\n");
  Scan last({dir.str()});
  // The record in the cache must not bring the entry back once the file itself has no valid key
  // line.
  EXPECT_EQ(count(last), -1);
  const int added = last.catalogue.findByDisplayName("a2o-new");
  ASSERT_GE(added, 0);
  EXPECT_EQ(last.catalogue.entry(added)->bodyId, 4);
}

// What the cache file holds of the loose keyframe files serves every later scan of the run,
// also after a scan that trusts no cache (an explanation) came first.
TEST(CatalogueCache, LooseFilesStayCachedForLaterScansOfTheRun) {
  TempDir dir;
  smallGame(dir.path());
  const fs::path ten = dir.path() / "GameData/Animation/a2o-ten.kfd";
  {
    Scan cold({dir.str()});
    ASSERT_TRUE(cold.catalogue.writeCache());
  }
  // New contents of the same size with the old time: trusted while the cache is used.
  const auto written = fs::last_write_time(ten);
  put(ten, "\r\n\r\nKeyFrame 1 2 12\r\n");
  fs::last_write_time(ten, written);
  TSkeletonList skeletons;
  TFileCatalogue catalogue;
  catalogue.addSearchPath(dir.str());
  const auto count = [&] {
    const int i = catalogue.findByDisplayName("a2o-ten");
    return i < 0 ? -1 : catalogue.entry(i)->bodyId;
  };
  // The explanation reads the file itself, so the count is the 12 that is really there.
  ASSERT_FALSE(catalogue.explain("a2o-ten", skeletons, nullptr).empty());
  EXPECT_EQ(count(), 12);
  // The count of 10 is the sign that the cache is in use again. The second round shows that the
  // first did not use its records up.
  for (int scan = 0; scan < 2; ++scan) {
    catalogue.reload(skeletons, nullptr);
    EXPECT_EQ(count(), 10) << scan;
  }
}

// With many keyframe files in several folders (their stamps are taken alongside the walk),
// a warm scan takes from the cache exactly the files whose size and time are unchanged.
TEST(CatalogueCache, ManyLooseFilesInSeveralFolders) {
  TempDir dir;
  smallGame(dir.path());
  // The folder number is part of the file name, so that each display name is unique and the lookup
  // below cannot return a file from another folder.
  const auto file = [&](int f, int k) {
    return dir.path() / ("GameData/Animation/Extra" + std::to_string(f)) /
           ("a2o-f" + std::to_string(f) + "k" + std::to_string(k) + ".kfd");
  };
  const auto keys = [](int count) { return "KeyFrame 1 2 " + std::to_string(count) + "\r\n"; };
  constexpr int kFolders = 4, kFiles = 40;
  for (int f = 0; f < kFolders; ++f) {
    // The counts run from 10 to 49, all with two digits, so the files have equal sizes and another
    // two-digit count leaves the size unchanged.
    for (int k = 0; k < kFiles; ++k) put(file(f, k), keys(10 + k));
  }
  {
    Scan cold({dir.str()});
    ASSERT_TRUE(cold.catalogue.writeCache());
  }
  // In each folder: file 1 new contents of its size with its old time (trusted, not read),
  // file 2 the same with a later time, file 3 another size (both read again).
  for (int f = 0; f < kFolders; ++f) {
    // Taken before the file is rewritten, as writing moves the time.
    const auto written = fs::last_write_time(file(f, 1));
    put(file(f, 1), keys(80));
    fs::last_write_time(file(f, 1), written);
    put(file(f, 2), keys(81));
    fs::last_write_time(file(f, 2), written + std::chrono::seconds(3));
    // One digit less makes the file a byte shorter, so the size alone is enough to have it read
    // again.
    put(file(f, 3), keys(5));
  }
  Scan warm({dir.str()});
  for (int f = 0; f < kFolders; ++f) {
    for (int k = 0; k < kFiles; ++k) {
      const int i = warm.catalogue.findByDisplayName(file(f, k).stem().string());
      ASSERT_GE(i, 0) << f << " " << k;
      // File 1 is expected to give 11 although it now says 80, because its size and time still
      // match the cache. Files 2 and 3 give their new counts.
      const int expected = k == 2 ? 81 : k == 3 ? 5 : 10 + k;
      EXPECT_EQ(warm.catalogue.entry(i)->bodyId, expected) << f << " " << k;
    }
  }
}

// A keyframe file's count is its first non-empty line, wherever the file ends and however
// far down that line begins.
TEST(CatalogueScan, KeyframeCountsOfLongFiles) {
  TempDir dir;
  const std::string keys(20000, 'k');  // the keys after the first line
  put(dir.path() / "a2o-long.kfd", "KeyFrame 1 2 12\r\n" + keys);
  // The first line with text starts at byte 5000, well beyond the first 4096.
  put(dir.path() / "a2o-late.kfd", std::string(5000, '\n') + "KeyFrame 1 2 7\r\n" + keys);
  // A line of 4080 blanks counts as empty. The key line starts at byte 4081, so the 4096-byte mark
  // falls between its carriage return and its line feed.
  put(dir.path() / "a2o-edge.kfd", std::string(4096 - 16, ' ') + "\nKeyFrame 1 2 5\r\n");
  // The key line starts at byte 4084, so the first 4096 bytes end just after "KeyFrame 1 2" and
  // the count itself lies beyond them.
  put(dir.path() / "a2o-cut.kfd", std::string(4096 - 12, '\n') + "KeyFrame 1 2 99\r\n");
  Scan scan({dir.str()});
  const TFileCatalogue& c = scan.catalogue;
  for (const auto& [name, count] :
       {std::pair{"a2o-long", 12}, {"a2o-late", 7}, {"a2o-edge", 5}, {"a2o-cut", 99}}) {
    // The entry has to exist before its count is compared, as a file whose key line was not found
    // gives no entry.
    const int i = c.findByDisplayName(name);
    ASSERT_GE(i, 0) << name;
    EXPECT_EQ(c.entry(i)->bodyId, count) << name;
  }
}

}  // namespace
