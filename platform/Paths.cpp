#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Appends one component to base, preferring an exact match, then a case-insensitive one.
fs::path appendComponent(const fs::path& base, const std::string& name) {
  fs::path exact = base / name;
  std::error_code ec;
  if (name == "." || name == ".." || fs::exists(fs::symlink_status(exact, ec))) return exact;
  const fs::path folder = base.empty() ? fs::path(".") : base;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return exact;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string candidate = it->path().filename().string();
    if (equalsNoCase(candidate, name)) return base / candidate;
  }
  return exact;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string nativeGamePath(std::string_view folder, std::string_view gameName) {
  fs::path result = findCaseInsensitive(folder);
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
  return result.string();
}

std::string findCaseInsensitive(std::string_view path) {
  fs::path result;
  size_t start = 0;
  if (!path.empty() && isSeparator(path[0])) {
    result = fs::path("/");
    start = 1;
  }
  std::string component;
  bool first = true;
  for (size_t i = start; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (!component.empty()) {
        // A leading drive or relative start is taken as written.
        if (first && result.empty() && component.find(':') != std::string::npos) {
          result = fs::path(component + "/");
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
  return result.string();
}

std::string parentFolder(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return std::string();
  if (slash == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, slash));
}

std::string fileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace platform
