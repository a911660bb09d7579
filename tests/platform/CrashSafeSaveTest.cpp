// Saves of several files killed at every step, two saves of one set at once, the journal a
// save leaves, and what a failed save says.
// Saves killed part way run in forked children, and a full disk is a mounted tmpfs: POSIX
// only (Windows builds leave this file out).
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KilledSave.h"
#include "platform/FileIO.h"
#include "platform/SaveRecovery.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a folder tree of its own under root_, with two folders, a and b, so that one
// set of files can span folders. Forked children inherit the path, so parent and child meet in the
// same files.
class CrashSafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs running side by side out of each other's
    // folders. The path is built once, before any fork, because getpid() gives another number in a
    // child.
    root_ = fs::temp_directory_path() /
            ("tavorin-crash-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
  }
  void TearDown() override {
    // The hook is a static member, so one left set would also act on the saves of the next test.
    platform::TMultiFileSave::testHook = nullptr;
    fs::remove_all(root_);
  }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The marker keeps an absent file apart from an empty one, which reads as "".
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every file under the root, as "folder/name".
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
      if (!item.is_directory()) out.push_back(fs::relative(item.path(), root_).string());
    }
    // Directory iteration has no fixed order, so the list is sorted before tests compare it with a
    // literal one.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
};

// Saves every file of the set with the same text, in order.
bool saveSet(const std::vector<fs::path>& files, const std::string& text) {
  platform::TMultiFileSave save;
  for (const fs::path& file : files) save.add(file.string(), text.data(), text.size());
  return save.commit();
}

// "old" or "new" when every file of the set holds it ("<none>" for an absent file that was
// absent before the save), else "mixed".
std::string setState(const std::vector<fs::path>& files, const std::vector<bool>& existed) {
  // Compares every file with the first one's text, so the result can also be another common text,
  // such as "next". With existed {true, false, true}, the contents "old", absent, "old" give
  // "old", while "new", absent, "new" give "mixed".
  std::string state;
  for (size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::string text = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
    if (text == "<none>" && !existed[i]) text = "old";
    if (state.empty()) state = text;
    if (text != state) return "mixed";
  }
  return state;
}

// Kills the save at step 0, 1, 2 and so on, each time from freshly written files, and then
// recovers in one of two ways: by a load followed by a save, or by the next save alone.
TEST_F(CrashSafeSave, AKilledSaveIsWholeAfterTheNextLoadOrSave) {
  struct TCase {
    const char* name;
    std::vector<fs::path> files;
    // Runs parallel to files: existed[i] says whether files[i] is written as "old" before the
    // save.
    std::vector<bool> existed;
    size_t loadVia;  // the file a load reads after the kill
  };
  // The load goes through a different member of the set in each case (the last, the first, the one
  // in the second folder), as recovery has to work from whichever file is opened.
  const std::vector<TCase> cases = {
      {"skill",
       {root_ / "a/xskill-walk.cfp", root_ / "a/walk.cmx.bcf", root_ / "a/walk.cmx"},
       {true, true, true},
       2},
      {"new container",
       {root_ / "a/xskill-walk.cfp", root_ / "a/walk.cmx.bcf", root_ / "a/walk.cmx"},
       {true, false, true},
       0},
      {"two folders", {root_ / "a/lib.psi", root_ / "b/lib.psl"}, {true, true}, 1},
  };
  for (const TCase& c : cases) {
    for (const bool viaSave : {false, true}) {
      size_t steps = 0;
      // There is no upper bound here: the loop ends when killedSaveAt returns false, which is
      // taken to mean that the save has no step n left to be killed at.
      for (size_t n = 0;; ++n) {
        fs::remove_all(root_ / "a");
        fs::remove_all(root_ / "b");
        fs::create_directories(root_ / "a");
        fs::create_directories(root_ / "b");
        for (size_t i = 0; i < c.files.size(); ++i) {
          if (c.existed[i]) write(c.files[i], "old");
        }
        if (!killedSaveAt(n, [&] { saveSet(c.files, "new"); })) break;
        ++steps;
        const std::string at = std::string(c.name) + " killed at step " + std::to_string(n);
        if (viaSave) {
          ASSERT_TRUE(saveSet(c.files, "next")) << at;
          EXPECT_EQ(setState(c.files, c.existed), "next") << at;
        } else {
          // Stands for what a load does first. Either state is right afterwards, since it depends
          // on how far the killed save got; only a mixture of old and new files is wrong.
          platform::finishInterruptedSaves(c.files[c.loadVia].string());
          const std::string state = setState(c.files, c.existed);
          EXPECT_TRUE(state == "old" || state == "new") << at << ": " << state;
          // The load branch saves again too, so that the check of leftover names below holds for
          // both branches.
          ASSERT_TRUE(saveSet(c.files, "next")) << at;
        }
        // Nothing of the killed save stays once the set has been saved again.
        std::vector<std::string> expected;
        for (const fs::path& file : c.files) expected.push_back(fs::relative(file, root_).string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names(), expected) << at;
      }
      // Each file finished, each old one kept, a journal per folder, each rename, the clean-up.
      size_t kept = 0;
      for (bool e : c.existed) kept += e ? 1 : 0;
      // Comparing only the first and last file is enough while a set spans at most two folders and
      // its ends lie in different ones. A case with another layout needs a real count.
      const size_t folders = c.files.front().parent_path() == c.files.back().parent_path() ? 1 : 2;
      // The three cases give 6+3+1+1 = 11, 6+2+1+1 = 10 and 4+2+2+1 = 9 steps. The exact count
      // also catches a loop that ended early and so tested too few kills.
      EXPECT_EQ(steps, 2 * c.files.size() + kept + folders + 1) << c.name;
    }
  }
}

TEST_F(CrashSafeSave, OnlyTheTemporariesOfADeadSaveAreStale) {
  // A child that exits at once supplies the id of a process that has stopped. It must be waited
  // for, because an unreaped child still holds its id and would look alive.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  char live[32], gone[32];
  // The first eight hex digits of the name are the writer's process id: process 42 gives
  // 0000002a0badf00d. The rest is the same for both names, so only the writer tells them apart.
  std::snprintf(live, sizeof live, "%08x0badf00d", static_cast<unsigned>(::getpid()));
  std::snprintf(gone, sizeof gone, "%08x0badf00d", static_cast<unsigned>(dead));
  const fs::path target = root_ / "a/lib.psl";
  for (const std::string end : {".tmp", ".old"}) {
    write(target.string() + ".~" + live + end, "live");
    write(target.string() + ".~" + gone + end, "dead");
  }
  // A name with just eight digits carries no writer, so there is no process to ask about; it is
  // expected to go with the dead ones.
  write(target.string() + ".~0badf00d.tmp", "older program");
  ASSERT_TRUE(platform::writeFileAtomic(target.string(), "new", 3));
  EXPECT_EQ(names(),
            (std::vector<std::string>{"a/lib.psl", "a/lib.psl.~" + std::string(live) + ".old",
                                      "a/lib.psl.~" + std::string(live) + ".tmp"}));
}

// Two processes save the same pair of files 120 times each. No save may fail because of the other,
// and the pair must match at the end.
TEST_F(CrashSafeSave, TwoSavesOfOneSetAtOnceEachSucceedWhole) {
  const std::vector<fs::path> files = {root_ / "a/sim.rev", root_ / "a/sim.obj"};
  std::vector<pid_t> children;
  for (const char* who : {"first", "second"}) {
    const pid_t child = ::fork();
    if (child == 0) {
      // The count travels back as the exit status, which keeps only eight bits; 120 rounds fit,
      // but 256 failures would read as 0.
      int failed = 0;
      for (int i = 0; i < 120; ++i) {
        // The text names its writer and round, so files left by two different saves can never
        // compare equal.
        if (!saveSet(files, std::string(who) + std::to_string(i) + std::string(3000, '.'))) {
          ++failed;
        }
      }
      ::_exit(failed);
    }
    children.push_back(child);
  }
  // Waiting starts only after both children have been forked; waiting inside the first loop would
  // run them one after the other.
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves failed";
  }
  // Either writer may come last, so the files are compared only with each other. Two missing files
  // would match as well, which the check of names below rules out.
  EXPECT_EQ(read(files[0]), read(files[1]));
  EXPECT_EQ(names(), (std::vector<std::string>{"a/sim.obj", "a/sim.rev"}));
}

TEST_F(CrashSafeSave, AJournalIsTakenOnlyWhenItsWriterHasStopped) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const fs::path target = root_ / "a/lib.psl", temporary = root_ / "a/lib.psl.~t";
  write(target, "old");
  write(temporary, "new");
  platform::TFileIdentity identity;
  // The identity is taken from the temporary itself, so the journal describes the very file that
  // is to replace the target.
  ASSERT_TRUE(platform::fileIdentity(temporary.string(), identity));
  char id[32];
  // The running writer has to come first: its round leaves target and temporary untouched, whereas
  // the round of the dead writer uses up the temporary and turns the target into "new".
  for (const pid_t writer : {::getpid(), dead}) {
    std::snprintf(id, sizeof id, "%08x0badf00d", static_cast<unsigned>(writer));
    const fs::path journalPath = root_ / ("a/lib.psl.~" + std::string(id) + ".jnl");
    platform::TSaveJournal journal;
    journal.writer = static_cast<uint32_t>(writer);
    journal.parts.push_back({target.string(), temporary.string(), "", identity});
    journal.copies = {journalPath.string()};
    const std::string text = platform::journalText(journal);
    // Cut short, as when its save stopped while writing it: no target was replaced yet.
    write(journalPath, text.substr(0, text.size() - 2));
    platform::finishInterruptedSaves(target.string());
    EXPECT_EQ(read(target), "old");
    // A damaged journal of the dead writer is removed without touching the target, while that of
    // the running process is left alone.
    EXPECT_EQ(fs::exists(journalPath), writer == ::getpid()) << "a running save's journal stays";
    // Whole: the save is finished.
    write(journalPath, text);
    platform::finishInterruptedSaves(target.string());
    EXPECT_EQ(read(target), writer == ::getpid() ? "old" : "new");
    EXPECT_EQ(fs::exists(journalPath), writer == ::getpid());
    // Clears the running writer's journal before the next round; for the dead writer it is already
    // gone, and fs::remove accepts that.
    fs::remove(journalPath);
  }
}

TEST(SaveJournal, ReadsWhatItWritesAndNothingDamaged) {
  platform::TSaveJournal journal;
  journal.writer = 4242;
  journal.parts.push_back({"/g/lib.psi", "/g/lib.psi.~x.tmp", "", {7, 8}});
  // A space and a line break inside a path show that paths are not split at white space: the text
  // gives a length before each, as in "10 /g/lib.psi".
  journal.parts.push_back({"/g/a b\nc.psl", "/g/t 2", "/g/k", {7, 9}});
  journal.copies = {"/g/lib.psi.~y.jnl"};
  const std::string text = platform::journalText(journal);
  const auto bytes = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  platform::TSaveJournal back;
  ASSERT_TRUE(platform::readSaveJournal(bytes(text), back));
  EXPECT_EQ(back.writer, 4242u);
  ASSERT_EQ(back.parts.size(), 2u);
  EXPECT_EQ(back.parts[1].target, "/g/a b\nc.psl");
  EXPECT_EQ(back.parts[1].identity, (platform::TFileIdentity{7, 9}));
  EXPECT_EQ(back.copies, journal.copies);
  // Cut anywhere, or with a byte changed in a count, it is no journal.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_FALSE(platform::readSaveJournal(bytes(text.substr(0, cut)), back)) << cut;
  }
  // Each pair spoils one thing: a count that disagrees with the records, a length one too long,
  // bytes after the end, a writer beyond 32 bits (the largest is 4294967295), or a number with a
  // leading zero.
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"parts 2", "parts 3"},
                                                        {"parts 2", "parts 0"},
                                                        {"10 /g/lib.psi\n", "11 /g/lib.psi\n"},
                                                        {"copies 1", "copies 0"},
                                                        {"end\n", "end\nx"},
                                                        {"writer 4242", "writer 99999999999"},
                                                        {"writer 4242", "writer 04242"}}) {
    std::string damaged = text;
    // If the journal's wording changes and the searched text is no longer found, replace throws,
    // so a pair cannot quietly stop testing anything.
    damaged.replace(damaged.find(from), from.size(), to);
    EXPECT_FALSE(platform::readSaveJournal(bytes(damaged), back)) << to;
  }
}

TEST(SaveFileNames, TellTheWriterAndTheKind) {
  using K = platform::TSaveFileKind;
  struct TCase {
    const char* name;
    const char* prefix;
    bool ok;
    K kind;
    uint32_t writer;
  };
  // 0000002a is 42 in hex. Short names are accepted for temporaries, with writer 0, but not for
  // journals. In the refused rows the kind and writer are fillers that are never compared.
  const TCase cases[] = {
      {"lib.psl.~0000002a0badf00d.tmp", "lib.psl", true, K::kTemporary, 42},
      {"lib.psl.~0000002a0badf00d.old", "lib.psl", true, K::kKept, 42},
      {"lib.psl.~0000002a0badf00d.jnl", "", true, K::kJournal, 42},
      {"lib.psl.~0badf00d.tmp", "lib.psl", true, K::kTemporary, 0},
      {"lib.psl.~0badf00d.jnl", "", false, K::kJournal, 0},
      {"lib.psl.~0000002a0badf00d.tmp", "lib.ps", false, K::kTemporary, 0},
      {"lib.psl.~0000002A0badf00d.tmp", "lib.psl", false, K::kTemporary, 0},
      {"lib.psl.~0000002a0badf00d.bak", "lib.psl", false, K::kTemporary, 0},
      {".~0000002a0badf00d.jnl", "", false, K::kJournal, 0},
  };
  for (const TCase& c : cases) {
    K kind = K::kTemporary;
    // No row expects 99, so a parser that accepts a name without setting the writer is caught,
    // even where 0 is expected.
    uint32_t writer = 99;
    EXPECT_EQ(platform::parseSaveFileName(c.name, c.prefix, kind, writer), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(writer, c.writer) << c.name;
  }
}

TEST_F(CrashSafeSave, AFailedSaveNamesTheFileAndTheReason) {
  // A folder in the place of one of the files.
  fs::create_directories(root_ / "a/sim.mdc");
  write(root_ / "a/sim.mdl", "old");
  platform::TMultiFileSave save;
  // The good file is added first, so the test also shows that a later refusal leaves it as it was.
  save.add((root_ / "a/sim.mdl").string(), "new", 3);
  save.add((root_ / "a/sim.mdc").string(), "new", 3);
  EXPECT_FALSE(save.commit());
  EXPECT_EQ(save.failure(),
            (root_ / "a/sim.mdc").string() + ": cannot be replaced (not a regular file)");
  EXPECT_EQ(platform::lastSaveFailure(), save.failure());
  EXPECT_EQ(read(root_ / "a/sim.mdl"), "old");

  // A full disk, where a small file system can be mounted.
  const fs::path small = root_ / "small";
  fs::create_directories(small);
  // Mounting needs privileges that an ordinary test run often lacks; the rest is then skipped,
  // after the folder checks above have already counted.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  write(small / "lib.psl", "old");
  // 256 KiB is four times what the 64 KiB file system holds, so the write must run out of space.
  const std::string big(256 * 1024, 'x');
  // Results are collected in variables while the disk is mounted and checked after it is
  // unmounted, so no check can end the test early with the mount still under root_.
  const bool single =
      platform::writeFileAtomic((small / "lib.psl").string(), big.data(), big.size());
  // Read straight after its own save, because the next one replaces the message.
  const std::string singleFailure = platform::lastSaveFailure();
  const bool multi = saveSet({small / "lib.psi", small / "lib.psl"}, big);
  const std::string multiFailure = platform::lastSaveFailure();
  const std::string kept = read(small / "lib.psl");
  // One entry, lib.psl, is the right outcome. An empty folder gives false here too, but then kept
  // would read "<missing>" and fail its own check.
  const bool leftovers =
      fs::directory_iterator(small) != fs::directory_iterator() &&
      std::distance(fs::directory_iterator(small), fs::directory_iterator()) != 1;
  ::umount(small.c_str());
  EXPECT_FALSE(single);
  EXPECT_FALSE(multi);
  EXPECT_EQ(singleFailure, (small / "lib.psl").string() + ": No space left on device");
  EXPECT_NE(multiFailure.find(": No space left on device"), std::string::npos) << multiFailure;
  EXPECT_EQ(kept, "old");
  EXPECT_FALSE(leftovers);
}

}  // namespace

#endif  // !_WIN32
