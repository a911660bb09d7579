/*
 * Converts between UTF-8 and the system's file names, and opens, creates and removes files by
 * UTF-8 name. The Windows half sends every name through widen to the wide C calls; the other half
 * hands the bytes on as they are.
 */
#include "platform/Unicode.h"

#include <cstdio>

#if defined(_WIN32)
#include "platform/WindowsApi.h"
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace platform {

#if defined(_WIN32)

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. The length is passed explicitly, so n counts no terminator and
  // the string is exactly the converted text; empty input has returned already because the API
  // rejects a length of 0.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(widen(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  // The native form is already UTF-16 here; path.string() would go through the ANSI code page and
  // could lose characters.
  return narrow(path.native());
}

FILE* openFile(const std::string& path, const char* mode) {
  std::wstring wideMode;
  bool binary = false;
  for (const char* m = mode; *m; ++m) {
    // A "t" is dropped because it would contradict the "b" added below: "wt" becomes "wb", "r+"
    // becomes "r+b", and "rb" stays as it is.
    if (*m == 't') continue;
    binary = binary || *m == 'b';
    wideMode.push_back(static_cast<wchar_t>(*m));
  }
  if (!binary) wideMode.push_back(L'b');
  return _wfopen(widen(path).c_str(), wideMode.c_str());
}

bool removeFile(const std::string& path) {
  return _wremove(widen(path).c_str()) == 0;
}

FILE* openNewFile(const std::string& path, bool) {
  const int fd =
      _wopen(widen(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* file = _fdopen(fd, "wb");
  // Once _fdopen succeeds, the stream owns the descriptor and fclose closes both; when it fails,
  // the descriptor must be closed here or it leaks.
  if (!file) _close(fd);
  return file;
}

#else

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  return path.string();
}

FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool removeFile(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

FILE* openNewFile(const std::string& path, bool binary) {
  return std::fopen(path.c_str(), binary ? "wbx" : "wx");
}

#endif

}  // namespace platform
