// The program's own process: its arguments and standard streams as the rest of the program
// sees them (UTF-8 text, bytes written as they are), its folder, and handing a command over to
// a program beside it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments in UTF-8, the program's name first. POSIX gives them as they are;
// on Windows they are read wide from the command line, so that names in any language reach the
// program whole (argv there holds the ANSI code page's lossy copies).
std::vector<std::string> programArguments(int argc, char** argv);

// Standard output and error write bytes as they are given: no LF to CRLF on Windows, where the
// console also shows UTF-8 text. Call once at start.
void useBinaryStandardStreams();

// The folder of the running program's own file, with a separator at the end; empty when it
// cannot be found.
std::string programFolder();

// Runs the program at path with args (the program's name is not among them) in place of this
// process's work: POSIX replaces the process (and returns only on failure); Windows, where no
// exec keeps the process, runs it as a child with each argument quoted and returns its status.
// On Windows a path without an extension names the ".exe" file. -1 when it cannot be started
// (errno tells why).
int handOver(const std::string& path, const std::vector<std::string>& args);

// The command line that hands args to a Windows program whole, as its runtime splits it:
// each argument quoted where it has blanks, quotes or nothing at all, with the backslashes
// before a quote doubled. Used by handOver; public for its tests.
std::string windowsCommandLine(const std::vector<std::string>& args);

}  // namespace platform
