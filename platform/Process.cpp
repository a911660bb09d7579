/*
 * Hands control to another program and supplies what differs between systems at start: the
 * arguments, the running program's folder and the mode of the standard streams. On Windows
 * handOver joins the arguments through windowsCommandLine, since CreateProcess takes a single
 * string, then waits and returns the child's exit status. On POSIX execv replaces this process, so
 * handOver returns only on failure.
 */
#include "platform/Process.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include "platform/WindowsApi.h"
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "platform/Unicode.h"
#else
#include <unistd.h>
#endif

namespace platform {

std::string windowsCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line.push_back(' ');
    // An empty argument has to be quoted, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    line.push_back('"');
    // Length of the backslash run not yet written. Before a quote a run of 1 becomes 2 * 1 + 1 = 3
    // backslashes; before a letter it stays 1.
    size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are plain unless a quote follows them: then each is doubled, and the quote
      // escaped.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line.push_back(c);
    }
    line.append(backslashes * 2, '\\');  // before the closing quote
    line.push_back('"');
  }
  return line;
}

#if defined(_WIN32)

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  // The wide command line is split afresh because argv has been through a code page that may lack
  // some characters; argv serves only when the split fails.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) {
    args.assign(argv, argv + argc);
    return args;
  }
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void useBinaryStandardStreams() {
  // Text mode would write every line feed as a carriage return and a line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

std::string programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result that fills the buffer was cut short, so the buffer doubles and the call is
    // repeated.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string text = narrow(path);
  const size_t slash = text.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

int handOver(const std::string& program, const std::vector<std::string>& args) {
  // The program's file: CreateProcess adds no extension of its own.
  std::string path = program;
  const size_t name = path.find_last_of("/\\");
  // The search starts at the last separator, so a dot in a folder name does not count:
  // C:\v1.2\tool becomes C:\v1.2\tool.exe.
  if (path.find('.', name == std::string::npos ? 0 : name) == std::string::npos) path += ".exe";
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring line = widen(windowsCommandLine(all));
  const std::wstring file = widen(path);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Output still buffered here must come out before the child's.
  std::fflush(stdout);
  std::fflush(stderr);
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    errno = GetLastError() == ERROR_FILE_NOT_FOUND ? ENOENT : EACCES;
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // Stays 1, a failure, if the exit code cannot be read.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

#else

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void useBinaryStandardStreams() {}

std::string programFolder() {
  std::error_code ec;
  const std::string text = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // Without a /proc link to read, the folder is empty.
  if (ec) return {};
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

int handOver(const std::string& path, const std::vector<std::string>& args) {
  // The pointers borrow from path and args; execv needs the null at the end.
  std::vector<const char*> argv{path.c_str()};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  // execv discards stdio buffers, so unwritten output would be lost.
  std::fflush(stdout);
  execv(path.c_str(), const_cast<char* const*>(argv.data()));
  return -1;
}

#endif

}  // namespace platform
