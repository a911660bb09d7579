#include "platform/Paths.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/Unicode.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#endif

namespace platform {
namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Appends one component to base, preferring an exact match, then a case-insensitive one. On
// a file system that ignores case (Windows) the name found is the one the folder holds, so
// that one file or folder has one spelling whatever case it was asked for in.
fs::path appendComponent(const fs::path& base, const std::string& name) {
  fs::path exact = base / pathFromUtf8(name);
  std::error_code ec;
  if (name == "." || name == "..") return exact;
#if !defined(_WIN32)
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
#else
  if (isReservedDeviceName(name)) return exact;
#endif
  const fs::path folder = base.empty() ? fs::path(".") : base;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return exact;
  fs::path found;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string candidate = utf8FromPath(it->path().filename());
    if (candidate == name) return exact;
    if (found.empty() && equalsNoCase(candidate, name)) found = base / it->path().filename();
  }
  return found.empty() ? exact : found;
}

#if defined(_WIN32)
// The length of the root of a Windows path as written: a drive ("C:\\"), a share
// ("\\\\server\\share\\"), a device path ("\\\\?\\C:\\", "\\\\?\\UNC\\server\\share\\"), the
// current drive's root ("\\"); 0 for a relative path.
size_t windowsRootLength(std::string_view path) {
  // The end of the component that starts at from, with its separator.
  const auto past = [&](size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from < path.size() ? from + 1 : from;
  };
  const auto isDrive = [&](size_t at) {
    return at + 1 < path.size() && path[at + 1] == ':' &&
           ((path[at] >= 'A' && path[at] <= 'Z') || (path[at] >= 'a' && path[at] <= 'z'));
  };
  if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
      (path[2] == '?' || path[2] == '.') && isSeparator(path[3])) {
    if (isDrive(4)) return past(4);
    if (path.size() >= 8 && equalsNoCase(path.substr(4, 3), "UNC") && isSeparator(path[7])) {
      return past(past(8));
    }
    return past(4);
  }
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return past(past(2));
  if (isDrive(0)) return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}
#endif

}  // namespace

bool isReservedDeviceName(std::string_view name) {
  const size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equalsNoCase(base, device)) return true;
  }
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    return equalsNoCase(base.substr(0, 3), "COM") || equalsNoCase(base.substr(0, 3), "LPT");
  }
  return false;
}

std::string folderKey(const std::string& folder) {
#if defined(_WIN32)
  HANDLE handle =
      CreateFileW(widen(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (known) {
      char key[64];
      std::snprintf(key, sizeof key, "|%08lx:%08lx%08lx",
                    static_cast<unsigned long>(info.dwVolumeSerialNumber),
                    static_cast<unsigned long>(info.nFileIndexHigh),
                    static_cast<unsigned long>(info.nFileIndexLow));
      return key;
    }
  }
  // A folder that cannot be opened: its spelling, without regard to case or separators.
  std::string key = folder;
  for (char& c : key) c = c == '/' ? '\\' : lowerAscii(c);
  return key;
#else
  return folder;
#endif
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string nativeGamePath(std::string_view folder, std::string_view gameName) {
  fs::path result = pathFromUtf8(findCaseInsensitive(folder));
  std::string component;
  auto flush = [&] {
    if (!component.empty()) result = appendComponent(result, component);
    component.clear();
  };
  for (char c : gameName) {
    if (isSeparator(c)) {
      flush();
    } else {
      component.push_back(c);
    }
  }
  flush();
#if defined(_WIN32)
  result.make_preferred();
#endif
  return utf8FromPath(result);
}

std::string findCaseInsensitive(std::string_view path) {
  fs::path result;
  size_t start = 0;
#if defined(_WIN32)
  // The root stays as written: a drive, a share or a device path is no folder to look in.
  start = windowsRootLength(path);
  if (start > 0) result = pathFromUtf8(path.substr(0, start));
#else
  if (!path.empty() && isSeparator(path[0])) {
    result = fs::path("/");
    start = 1;
  }
#endif
  std::string component;
  bool first = true;
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (!component.empty()) {
        // A leading drive or relative start is taken as written.
        if (first && result.empty() && component.find(':') != std::string::npos) {
          result = pathFromUtf8(component + "/");
        } else {
          result = appendComponent(result, component);
        }
        first = false;
      }
      component.clear();
    } else {
      component.push_back(path[i]);
    }
  }
#if defined(_WIN32)
  result.make_preferred();
#endif
  return utf8FromPath(result);
}

std::string parentFolder(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return std::string();
  // For "/a" the separator itself is the parent, not "".
  if (slash == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, slash));
}

std::string fileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace platform
