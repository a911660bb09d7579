// The command table of tavorin-cli. Each command lives in a file of its own and registers
// itself with a static TCliCommand:
//
//   static TCliCommand skeletonCommand("skeleton", "skeleton PATH",
//                                      "one text skeleton file as JSON", runSkeleton);
//
// A command prints one JSON document on stdout and returns 0 (cliPrint, or a TJsonWriter for
// long documents, which writes them as they are made); a failure prints the system's
// own message on stderr and returns 1 (cliFail); a usage error returns 2 (cliUsage).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using TCliArgs = std::vector<std::string>;
using TCliHandler = int (*)(const TCliArgs& args);

struct TCliCommand {
  TCliCommand(const char* name, const char* usage, const char* summary, TCliHandler handler);
  const char* name;
  const char* usage;
  const char* summary;
  TCliHandler handler;
};

// A 32-bit float as a JSON number printed with 9 significant digits (enough to read back the
// float); null when it is not finite. Only cliPrint turns it into a number.
nlohmann::json cliReal(float value);
nlohmann::json cliVector(const float* values, int count);

// Prints the document on stdout (one line, then a line end) and returns 0.
int cliPrint(const nlohmann::json& document);
// Prints the message on stderr and returns 1.
int cliFail(const std::string& message);
// Prints "FILE: MESSAGE" on stderr (the message alone when file is empty) and returns 1.
int cliFail(const std::string& message, const std::string& file);
// A save of file failed with the message: prints it with the file and the system's reason
// where the save met one ("Failed to write: /a/b.cfp: No space left on device"), else as
// cliFail(message, file).
int cliFailSave(const std::string& message, const std::string& file);
// Prints "usage: tavorin-cli USAGE" on stderr and returns 2.
int cliUsage(const char* usage);

// Takes "--name VALUE" out of args; false when absent. A flag without a value is a usage
// error the caller reports (missing is set).
bool cliTakeOption(TCliArgs& args, const std::string& name, std::string& value, bool& missing);
bool cliTakeFlag(TCliArgs& args, const std::string& name);
// Parses a whole decimal integer; false on anything else.
bool cliParseInt(const std::string& text, long long& value);
// Parses a whole decimal real as strtod reads it; false on anything else.
bool cliParseReal(const std::string& text, float& value);
// The absolute native form of a path given on the command line.
std::string cliAbsolute(const std::string& path);

// Runs the command named by argv[1] from the command table (or prints the help).
int cliMain(int argc, char** argv);
// Hands the command over to the program of that name beside this one, with the same
// arguments: the process becomes that program, so its output and exit status are the
// command's. Returns (1, with a message) only when the program cannot be started.
int cliHandOver(const char* program, const char* command, const TCliArgs& args);
