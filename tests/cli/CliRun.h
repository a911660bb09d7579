// Runs a program of the build's bin folder and collects its exit status, stdout and stderr.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs "tavorin-cli ARGUMENTS" (or another program of the bin folder, given as program).
inline CliRun runCli(const std::string& arguments, const char* program = "tavorin-cli") {
  const std::filesystem::path errPath =
      std::filesystem::temp_directory_path() / (std::string(program) + "-test.err");
  const std::string command =
      std::string(TAVORIN_BIN_DIR) + "/" + program + " " + arguments + " 2>" + errPath.string();
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.out.append(chunk, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errPath);
  run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}
