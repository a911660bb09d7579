// The program's own folder for temporary files (copies of archived game files while they are
// read): made once per run with mkdtemp (only this user may enter it, so nobody can plant a
// link or a file in it), and removed with everything in it when the program ends. Temporary
// files never go into the game folder or any other folder of the user's.
//
// The folder's name carries its process's id ("tavorin-<pid>-XXXXXX"): a folder left behind
// by a process that was killed is removed when the next run makes its own, and never one of a
// process still running.
#pragma once

#include <string>

namespace platform {

// The folder, made at the first call; empty when none can be made.
const std::string& privateTemporaryFolder();

// The path of a file named name in that folder; empty when there is no folder.
std::string privateTemporaryPath(const std::string& name);

// Removes the folder and what it holds now (it is made again when next asked for).
void removePrivateTemporaryFolder();

// Removes the folders in base (the system's temporary folder when empty) that a process of
// this user left behind and that process no longer runs: real folders only, never a link.
void removeStaleTemporaryFolders(const std::string& base = {});

}  // namespace platform
