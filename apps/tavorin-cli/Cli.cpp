/*
 * Runs the command line: each TCliCommand adds itself to a shared table when constructed, and
 * cliMain finds the one named by the first argument and calls its handler with the arguments after
 * it. Handlers take options out of the list with the cliTake functions, parse numbers, and return
 * the status that cliPrint, cliFail or cliUsage gives them. That status passes through
 * finishedOutput, which turns success into failure when stdout could not be written.
 */
#include "Cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "JsonWriter.h"
#include "platform/FileIO.h"

#include "platform/Process.h"
#include "platform/Unicode.h"

namespace {

// The table is made on first use, so a command defined as a static object in any source file can
// register before main, whatever the initialization order. It holds plain pointers: a command must
// outlive cliMain.
std::vector<TCliCommand*>& commandTable() {
  static std::vector<TCliCommand*> table;
  return table;
}

void printHelp(FILE* out) {
  std::fprintf(out, "usage: tavorin-cli COMMAND ARGS...\n\ncommands:\n");
  // Registration order across source files is not fixed, so a copy is sorted by name to keep the
  // help text stable.
  std::vector<TCliCommand*> sorted = commandTable();
  std::sort(sorted.begin(), sorted.end(), [](const TCliCommand* a, const TCliCommand* b) {
    return std::string(a->name) < b->name;
  });
  for (const TCliCommand* c : sorted) std::fprintf(out, "  %-44s %s\n", c->usage, c->summary);
  std::fprintf(out,
               "\nOutput is one JSON document on stdout; a failure prints the message on stderr "
               "and exits 1, a usage error exits 2.\n");
}

}  // namespace

TCliCommand::TCliCommand(const char* name_, const char* usage_, const char* summary_,
                         TCliHandler handler_)
    : name(name_), usage(usage_), summary(summary_), handler(handler_) {
  commandTable().push_back(this);
}

// Reals travel through the document as marked strings holding their "%.9g" text, and are
// printed as that text: the JSON library's own float output may use more digits.
nlohmann::json cliReal(float value) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(value)) return nullptr;
  char text[40];
  text[0] = kJsonBareMark;
  // formatReal9 returns the end of what it wrote, so the length includes the mark: 0.5 gives the
  // mark and "0.5", 4 characters.
  return std::string(text, static_cast<size_t>(formatReal9(value, text + 1) - text));
}

nlohmann::json cliVector(const float* values, int count) {
  // Made an array explicitly, so a count of 0 prints as [] and not as null.
  nlohmann::json array = nlohmann::json::array();
  for (int i = 0; i < count; ++i) array.push_back(cliReal(values[i]));
  return array;
}

int cliPrint(const nlohmann::json& document) {
  TJsonWriter json(stdout);
  json.document(document);
  return json.finish();
}

int cliFail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

int cliFail(const std::string& message, const std::string& file) {
  if (file.empty()) return cliFail(message);
  std::fprintf(stderr, "%s: %s\n", file.c_str(), message.c_str());
  return 1;
}

// A known reason takes the place of the file name in the message.
int cliFailSave(const std::string& message, const std::string& file) {
  const std::string& reason = platform::lastSaveFailure();
  if (!reason.empty()) return cliFail(message + ": " + reason);
  return cliFail(message, file);
}

int cliUsage(const char* usage) {
  std::fprintf(stderr, "usage: tavorin-cli %s\n", usage);
  return 2;
}

// Takes the first match only: from "a --out b" it gives value "b" and leaves "a". False means
// either absent or without a value; missing tells them apart, but is only ever set, so the caller
// must start it as false.
bool cliTakeOption(TCliArgs& args, const std::string& name, std::string& value, bool& missing) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (i + 1 >= args.size()) {
      missing = true;
      args.erase(args.begin() + static_cast<long>(i));
      return false;
    }
    value = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    return true;
  }
  return false;
}

bool cliTakeFlag(TCliArgs& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// The whole text must be a number: "12x", "+5" and " 5" are refused, as is a number too large. Use
// value only on true, since "12x" leaves 12 in it.
bool cliParseInt(const std::string& text, long long& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// value stays untouched on failure. strtod also accepts leading spaces, exponents, "inf" and
// "nan".
bool cliParseReal(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  value = static_cast<float>(v);
  return true;
}

// Works on the text of the path, so the file need not exist and links are not followed: "a/../b"
// becomes "b" in the current folder. On an error the path comes back as given.
std::string cliAbsolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(platform::pathFromUtf8(path), ec);
  return ec ? path : platform::utf8FromPath(absolute.lexically_normal());
}

int cliHandOver(const char* program, const char* command, const TCliArgs& args) {
  const std::string path = platform::programFolder() + program;
  TCliArgs all{command};
  all.insert(all.end(), args.begin(), args.end());
  // A negative status means the program did not start, with the cause in errno; otherwise its own
  // exit status is passed on.
  const int status = platform::handOver(path, all);
  if (status >= 0) return status;
  std::fprintf(stderr, "tavorin-cli: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

namespace {

// A command's output that did not reach its file (a full disk, a closed terminal) is a failed
// run, whatever the command itself found.
int finishedOutput(int status) {
  // The flush forces out buffered text, so a write that fails only now is noticed; ferror catches
  // one that failed earlier.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "tavorin-cli: cannot write the output: %s\n", std::strerror(errno));
  return status == 0 ? 1 : status;
}

}  // namespace

int cliMain(int argc, char** argv) {
  platform::useBinaryStandardStreams();
  TCliArgs args = platform::programArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  if (args.empty()) {
    printHelp(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(stdout);
    return finishedOutput(0);
  }
  for (TCliCommand* c : commandTable()) {
    if (args[0] == c->name) {
      args.erase(args.begin());
      // --help counts anywhere after the command name, and is handled before the handler sees the
      // arguments.
      if (cliTakeFlag(args, "--help")) {
        std::printf("usage: tavorin-cli %s\n  %s\n", c->usage, c->summary);
        return finishedOutput(0);
      }
      return finishedOutput(c->handler(args));
    }
  }
  std::fprintf(stderr, "tavorin-cli: unknown command '%s'\n\n", args[0].c_str());
  printHelp(stderr);
  return 2;
}
