// Runs a program of the build's bin folder and collects its exit status, stdout and stderr.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs "tavorin-cli ARGUMENTS" (or another program of the bin folder, given as program). With a
// time limit, a program still running after that many seconds is stopped (status 124).
inline CliRun runCli(const std::string& arguments, const char* program = "tavorin-cli",
                     int seconds = 0) {
  // Tests run in parallel processes: each run has an error file of its own.
  static int runs = 0;
  const std::filesystem::path errPath = std::filesystem::temp_directory_path() /
                                        (std::string(program) + "-" + std::to_string(getpid()) +
                                         "-" + std::to_string(++runs) + ".err");
  const std::string limit = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : "";
  const std::string command = limit + std::string(TAVORIN_BIN_DIR) + "/" + program + " " +
                              arguments + " 2>" + errPath.string();
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.out.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errPath);
  run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  err.close();
  std::filesystem::remove(errPath);
  return run;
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
