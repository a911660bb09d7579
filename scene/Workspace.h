// The workspace file "\\Tavorin7.ind" in the program folder: tagged sections, each read and
// written by its owner.
//
// A section opens with a line whose first token is "<name>" and closes with a line whose
// first token is "</name>". Reading offers the first token of every line to the owners in
// turn; the one that accepts it reads its own section from the same text up to its closing
// line. A line that no owner accepts and that begins with "<" opens an unknown section,
// which is skipped up to and including its closing line (compared case-insensitively), or to
// the end of the text. Every other line is ignored.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class TByteCursor;

// Offered the first token of a line; an owner that accepts it reads its section from text
// (through the closing line) and returns true. Others return false and read nothing.
using TSectionReader = std::function<bool(const char* firstToken, TByteCursor& text)>;
// Writes one owner's sections to the open text file.
using TSectionWriter = std::function<void(FILE* file)>;

// The workspace file of a program folder.
std::string workspacePath(const std::string& programFolder);

// Reads the whole text, offering each line to the readers in order.
void readWorkspaceSections(TByteCursor& text, const std::vector<TSectionReader>& readers);

// Reads the file; false (nothing read) when it does not exist or cannot be read.
bool readWorkspaceFile(const std::string& path, const std::vector<TSectionReader>& readers);

// Writes the sections in order into a new file that replaces path only when complete. False
// when the file cannot be opened or written; the old file is then left as it was.
bool writeWorkspaceFile(const std::string& path, const std::vector<TSectionWriter>& writers);
