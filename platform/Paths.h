// Turning the program's game paths into native paths.
//
// The program builds paths by appending names that begin with a backslash to a folder
// ("\\GameData\\adult-skeleton.cmx"). Names keep their backslashes as data everywhere else;
// only here do they become native separators. A game folder copied from Windows may differ
// in case from the names the program asks for, so each name that does not exist with its
// exact case is looked up case-insensitively among the entries of its folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Appends a backslash-separated game name to a native folder and returns the native path.
// Each component is matched case-insensitively (ASCII) when the exact name is absent; a
// component that matches nothing is kept as written, so the result can name a file to create.
std::string nativeGamePath(std::string_view folder, std::string_view gameName);

// Resolves an existing native path component by component, case-insensitively where the
// exact case does not exist. Separators may be '/' or '\\'.
std::string findCaseInsensitive(std::string_view path);

// The folder part of a native path ("" when there is none) and the last component.
std::string parentFolder(std::string_view path);
std::string fileName(std::string_view path);

// A name Windows keeps for a device in every folder: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1
// to LPT9, in any case, alone or before an extension ("nul.txt"), blanks and dots after it
// not counting. Such a name is never a file there.
bool isReservedDeviceName(std::string_view name);

// A key that two paths of one folder share: on Windows the folder's volume and file number, so
// "GAMEDATA\\skins" and "GameData/Skins" are one folder; elsewhere, where case tells folders
// apart, the path itself.
std::string folderKey(const std::string& folder);

// ASCII case-insensitive comparison, as the program compares names.
bool equalsNoCase(std::string_view a, std::string_view b);

constexpr char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool startsNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsNoCase(text.substr(0, start.size()), start);
}
inline bool endsNoCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && equalsNoCase(text.substr(text.size() - end.size()), end);
}

}  // namespace platform
