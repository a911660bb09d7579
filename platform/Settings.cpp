/*
 * Reads and writes INI-style settings, "key=value" lines grouped under "[section]" headers, and
 * decides which folder holds them. A lookup or a write asks settingsPath for the file, which asks
 * settingsFolder: a folder given to setSettingsFolder wins, otherwise the place is worked out anew
 * on each call. Nothing is cached between calls, so a lookup reads the whole file again and a
 * write rebuilds its full text and hands it to writeFileAtomic. The override is the one setting
 * shared by the functions, so set it before the first read or write that should use it.
 */
#include "platform/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>
#include <vector>

#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Unicode.h"

namespace platform {

namespace {

std::string& folderOverride() {
  // Built on first use, so it is ready even for a caller that runs during static initialization.
  static std::string folder;
  return folder;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The most a settings file is read: far more than any settings need, little to hold.
constexpr uint64_t kSettingsBound = uint64_t{1} << 20;

// The file's lines without their line ends; false (no lines) for a file past the bound.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::vector<uint8_t> bytes;
  const TReadStatus status = readFileBounded(path, kSettingsBound, bytes);
  if (status == TReadStatus::kTooLarge) return false;
  if (status != TReadStatus::kOk) return true;
  std::string line;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  // A last line without a line end still counts; its '\r', if there is one, stays and is left to
  // trim.
  if (!line.empty()) lines.push_back(line);
  return true;
}

// The name of a "[section]" line, or nothing for any other line.
bool sectionName(std::string_view line, std::string_view& name) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  // With no ']' the rest of the line is the name. For "[ab]" close is 3, so two characters are
  // taken from position 1.
  name = trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

// The key and value of a "key=value" line.
bool keyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  // Only the first '=' splits the line, so "a=b=c" gives the key "a" and the value "b=c".
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = trim(line.substr(0, equals));
  value = trim(line.substr(equals + 1));
  return !key.empty();
}

// Decimal digits after optional blanks and a sign, as atoi reads them; saturates.
int parseInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int>::max()) {
      // Held at one past the largest int, so that more digits cannot overflow the long long and a
      // negated value can still reach the smallest int: "-2147483649" stops at 2147483648 and
      // gives -2147483648.
      value = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

namespace {

// The user's own folder for the program's files.
std::string userFolder() {
#if defined(_WIN32)
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData && *appData) {
    return narrow(appData) + "\\Tavorin";
  }
  return "Tavorin";
#else
  // A relative path here is ignored and HOME is used instead.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return std::string(config) + "/Tavorin";
  }
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/Tavorin";
#endif
}

// Whether a new file can be made in the folder: one is made and removed again.
bool canCreateFileIn(const std::string& folder) {
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string path = utf8FromPath(
        pathFromUtf8(folder) / pathFromUtf8(".Tavorin.~" + std::to_string(random()) + ".probe"));
    FILE* file = openNewFile(path, true);
    if (!file) {
      // Only a name already taken is worth another try with a new random number; any other error
      // means the folder refuses new files.
      if (errno == EEXIST) continue;
      return false;
    }
    std::fclose(file);
    std::error_code ec;
    std::filesystem::remove(pathFromUtf8(path), ec);
    return true;
  }
  return false;
}

}  // namespace

std::string settingsFolder() {
  // An override is returned untested, without the probe file that the Windows branch makes.
  if (!folderOverride().empty()) return folderOverride();
#if defined(_WIN32)
  std::string program = programFolder();
  if (!program.empty()) program.pop_back();  // the separator at its end
  if (!program.empty() && canCreateFileIn(program)) return program;
#endif
  return userFolder();
}

std::string stateFolder(const std::string& gameFolder) {
  std::string folder = gameFolder;
  // An empty folder means the current one: it is probed as "." but returned still empty. The
  // fallback is userFolder, not the folder given to setSettingsFolder.
  if (!canCreateFileIn(gameFolder.empty() ? std::string(".") : gameFolder)) {
    folder = userFolder();
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(folder), ec);
  }
  return folder;
}

// An empty folder removes the override.
void setSettingsFolder(std::string folder) {
  folderOverride() = std::move(folder);
}

std::string settingsPath(std::string_view fileName) {
  return utf8FromPath(pathFromUtf8(settingsFolder()) / pathFromUtf8(fileName));
}

int getPrivateProfileInt(std::string_view section, std::string_view key, int fallback,
                         std::string_view fileName) {
  bool inSection = false;
  std::vector<std::string> lines;
  readLines(settingsPath(fileName), lines);
  for (const std::string& line : lines) {
    std::string_view name, lineKey, value;
    if (sectionName(line, name)) {
      inSection = equalsNoCase(name, section);
    } else if (inSection && keyValue(line, lineKey, value) && equalsNoCase(lineKey, key)) {
      // The first match in file order wins, also across repeated sections of the same name. A
      // value without leading digits gives 0, not the fallback, which is only for a key that is
      // not found.
      return parseInt(value);
    }
  }
  return fallback;
}

bool writePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName) {
  const std::string path = settingsPath(fileName);
  std::vector<std::string> lines;
  // A file too large to be settings is not replaced by one that has lost them.
  if (!readLines(path, lines)) return false;
  std::string entry(key);
  entry.push_back('=');
  entry.append(value);

  bool inSection = false;
  bool found = false;
  size_t insertAt = lines.size();  // after the last non-empty line of the section
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name, lineKey, lineValue;
    if (sectionName(lines[i], name)) {
      // Only the first section of that name is searched. A key added there comes before any in a
      // later section of the same name, so getPrivateProfileInt finds the new one.
      if (found) break;
      inSection = equalsNoCase(name, section);
      if (inSection) {
        found = true;
        insertAt = i + 1;
      }
    } else if (inSection) {
      if (keyValue(lines[i], lineKey, lineValue) && equalsNoCase(lineKey, key)) {
        lines[i] = entry;
        // Marks the entry as replaced in place, so nothing is inserted below.
        insertAt = std::string::npos;
        break;
      }
      // Blank lines do not move the place, so a new key goes above the gap before the next
      // section: with "[A]", "x=1", "", "[B]" it is inserted at index 2.
      if (!trim(lines[i]).empty()) insertAt = i + 1;
    }
  }
  if (!found) {
    // One blank line sets the new section apart, unless the file is empty or already ends with
    // one.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    std::string header(1, '[');
    header.append(section);
    header.push_back(']');
    lines.push_back(header);
    lines.push_back(entry);
  } else if (insertAt != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
  }

  std::string text;
  for (const std::string& line : lines) {
    text.append(line);
    // Each line gets a plain '\n', so a file that had CRLF line ends is written back with LF.
    text.push_back('\n');
  }
  std::error_code ec;
  // The folder may not exist before the first write; a failure here is not checked, and the result
  // comes from the write itself.
  std::filesystem::create_directories(pathFromUtf8(settingsFolder()), ec);
  return writeFileAtomic(path, text.data(), text.size());
}

}  // namespace platform
