// Runs a program of the build's bin folder and collects its exit status, stdout and stderr,
// without a shell, on POSIX and on Windows alike.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>

#include "platform/Process.h"
#include "platform/Unicode.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The words of a command's arguments as a POSIX shell splits them: blanks separate, '...'
// keeps everything, "..." keeps everything but \" and \\. "</dev/null" alone gives the program
// an empty standard input, ">FILE" sends its standard output to the file.
struct TCommandWords {
  std::vector<std::string> words;
  bool nullInput = false;
  std::string outputFile;
};

inline TCommandWords splitCommandWords(const std::string& text) {
  TCommandWords result;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) result.words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'') {
      inWord = true;
      for (++i; i < text.size() && text[i] != '\''; ++i) word.push_back(text[i]);
    } else if (c == '"') {
      inWord = true;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        word.push_back(text[i]);
      }
    } else {
      inWord = true;
      word.push_back(c);
    }
  }
  if (inWord) result.words.push_back(word);
  for (auto it = result.words.begin(); it != result.words.end();) {
    if (*it == "</dev/null") {
      result.nullInput = true;
      it = result.words.erase(it);
    } else if (it->size() > 1 && (*it)[0] == '>') {
      result.outputFile = it->substr(1);
      it = result.words.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

// The program's file in the bin folder.
inline std::string binProgram(const char* program) {
#if defined(_WIN32)
  return std::string(TAVORIN_BIN_DIR) + "/" + program + ".exe";
#else
  return std::string(TAVORIN_BIN_DIR) + "/" + program;
#endif
}

// Runs the program with the words, its output and errors collected. With a time limit, a
// program still running after that many seconds is stopped (status 124).
inline CliRun runProgram(const std::string& path, const std::vector<std::string>& words,
                         bool nullInput, int seconds, const std::string& outputFile = {}) {
  CliRun run;
#if defined(_WIN32)
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return run;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) return run;
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE output = outputFile.empty()
                      ? outWrite
                      : CreateFileW(platform::widen(outputFile).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input = nullInput ? CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                                         OPEN_EXISTING, 0, nullptr)
                           : GetStdHandle(STD_INPUT_HANDLE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errWrite;
  std::vector<std::string> all{path};
  all.insert(all.end(), words.begin(), words.end());
  std::wstring line = platform::widen(platform::windowsCommandLine(all));
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(platform::widen(path).c_str(), line.data(), nullptr, nullptr,
                                      TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (output != outWrite && output != INVALID_HANDLE_VALUE) CloseHandle(output);
  if (nullInput) CloseHandle(input);
  // The pipes are read while the program runs and emptied once it has ended: a process it
  // started may keep their write ends for longer (wine's desktop process, started by the
  // first window, keeps the handles of the program that started it).
  HANDLE ended = started ? process.hProcess : nullptr;
  auto drain = [ended](HANDLE pipe, std::string* text) {
    char chunk[4096];
    for (;;) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) break;  // all closed
      if (waiting == 0) {
        if (!ended || WaitForSingleObject(ended, 0) == WAIT_OBJECT_0) {
          if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) break;
        } else {
          Sleep(2);
          continue;
        }
      }
      DWORD n = 0;
      if (!ReadFile(pipe, chunk, waiting < sizeof chunk ? waiting : sizeof chunk, &n, nullptr) ||
          n == 0)
        break;
      text->append(chunk, n);
    }
  };
  std::thread outReader(drain, outRead, &run.out), errReader(drain, errRead, &run.err);
  if (started) {
    const DWORD limit = seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : INFINITE;
    if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 124);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    run.status = static_cast<int>(status);
  }
  outReader.join();
  errReader.join();
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
#else
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) return run;
  if (pipe(errPipe) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (nullInput) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFile.empty()) {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool timedOut = false;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  while (spawned == 0 && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    int wait = -1;
    if (seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        kill(child, SIGKILL);
        break;
      }
      wait = static_cast<int>(left.count());
    }
    if (poll(fds, 2, wait) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  if (spawned == 0 && waitpid(child, &status, 0) == child) {
    run.status = timedOut ? 124 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
#endif
  return run;
}

// Runs "tavorin-cli ARGUMENTS" (or another program of the bin folder, given as program), the
// arguments split as a shell would. With a time limit, a program still running after that many
// seconds is stopped (status 124).
inline CliRun runCli(const std::string& arguments, const char* program = "tavorin-cli",
                     int seconds = 0) {
  const TCommandWords command = splitCommandWords(arguments);
  return runProgram(binProgram(program), command.words, command.nullInput, seconds,
                    command.outputFile);
}

// The path as the programs name a file in their messages: absolute and in the system's own
// spelling ("Z:\\a\\b.cmx" on Windows for "/a/b.cmx").
inline std::string nativePath(const std::string& path) {
  std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
  full.make_preferred();
  return full.string();
}

// A link named link to target where the system makes links, else a plain file of that name
// holding text: either way something a program must not follow or overwrite stands there.
inline void linkOrStandIn(const std::filesystem::path& target, const std::filesystem::path& link,
                          const std::string& text) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  if (ec) std::ofstream(link, std::ios::binary) << text;
}

// A fresh temporary folder named after the running test, so that tests running in parallel
// processes never share one.
inline std::filesystem::path testFolder(const char* prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 (std::string(prefix) + "-" + info->test_suite_name() + "-" +
                                  info->name() + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}
