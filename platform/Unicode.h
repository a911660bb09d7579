// Text inside the program is UTF-8; the system's own calls on Windows take UTF-16. These turn
// one into the other at that edge, and make std::filesystem paths from UTF-8 names (a path
// made from a narrow string on Windows would read it in the ANSI code page).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

#if defined(_WIN32)
// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
#endif

// The path named by UTF-8 text, and a path's UTF-8 text.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// fopen with a UTF-8 name (_wfopen on Windows). Modes are the C modes; on Windows "b" is
// always implied, so that no file is written with CRLF line ends.
FILE* openFile(const std::string& path, const char* mode);

// Creates the file, failing (errno EEXIST) when a file of that name exists, and opens it for
// writing: fopen's "x" on POSIX, _O_EXCL on Windows (whose C library has no "x"). On Windows
// every file is written in binary, text or not.
FILE* openNewFile(const std::string& path, bool binary);

// Removes the file with a UTF-8 name (remove, _wremove on Windows); false when it cannot.
bool removeFile(const std::string& path);

}  // namespace platform
