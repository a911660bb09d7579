// The settings file: private-profile values (sections of "key=value" lines) kept in the
// user's configuration folder, which stands where the Windows folder stood for the program.
//
// Reading and writing follow the private-profile functions: section and key names compare
// case-insensitively, a missing file, section or key reads as the default, a value reads as
// a decimal integer the way atoi reads it, and a write replaces the key's value in place (or
// adds the key to its section, or the section to the end of the file), keeping every other
// line as it was.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder of the settings files, unless a folder was set with setSettingsFolder: on
// Windows the program's own folder when a file can be made there (as the game's tools keep
// theirs), else %APPDATA%\Tavorin; elsewhere $XDG_CONFIG_HOME/Tavorin, else ~/.config/Tavorin.
std::string settingsFolder();
// Puts the settings files in folder from now on; an empty folder restores the default.
void setSettingsFolder(std::string folder);

// The folder the program keeps its state and cache files in for a game folder: the folder
// itself when a file can be made there, else the user's own folder for the program
// (%APPDATA%\Tavorin on Windows, the settings folder elsewhere). A game under Program Files
// is thus read where it is and its state kept where the user may write.
std::string stateFolder(const std::string& gameFolder);

// The native path of a settings file given by its name alone ("Tavorin7.ini").
std::string settingsPath(std::string_view fileName);

// The integer value of key in section of the settings file, or fallback when the file, the
// section or the key is missing.
int getPrivateProfileInt(std::string_view section, std::string_view key, int fallback,
                         std::string_view fileName);

// Sets key in section to value, creating the folder, the file, the section and the key as
// needed. False when the file cannot be written (the old file is then left untouched).
bool writePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName);

}  // namespace platform
