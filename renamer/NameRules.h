// The renaming rules: which files are looked at, what a header name becomes, and where the
// renamed file goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class TResourceKind { None, Geometry, Texture, Image };

struct TResourceName {
  std::string name;  // the header name, its type suffix cut when type information is removed
  TResourceKind kind = TResourceKind::None;
};

// The native path separator; folder paths are joined and cut with it.
char pathSeparator();

// Accepts a path when the text after its last "." equals, ignoring case, "5gd", "6li" or "6tx".
bool passesExtensionFilter(std::string_view path);

// The suffix rule. "_tslocator_gmdc", else "_gmdc", makes the kind geometry; then a name that
// ends in "_txtr" is a texture and one that ends in "_lifo" an image. Suffixes compare
// ignoring case, and each is cut when removeTypeInfo is set.
TResourceName applySuffixRule(std::string_view headerName, bool removeTypeInfo);

// ".gmdc", ".txtr", ".lifo", or "" for a name of no kind.
const char* extensionFor(TResourceKind kind);

// The file name a resource gets: the rule's name plus its kind's extension.
std::string renamedFileName(std::string_view headerName, bool removeTypeInfo);

// The longest file name (in bytes) that file systems take.
inline constexpr size_t kMaxFileNameBytes = 255;

// True when a name read from a file can stand as a file name inside the file's own folder, one
// that the folder walk lists again: not empty, not beginning with "." (which also rules out
// "." and ".."), at most kMaxFileNameBytes, and free of "/", "\", ":" and control characters
// (NUL included).
bool isSafeFileName(std::string_view name);

// The folder part of a path, up to and including its last separator ("" when there is none).
std::string folderPartOf(std::string_view path);

// Joins a folder and an entry name with one separator.
std::string joinPath(std::string_view folder, std::string_view name);

// The start folder of a walk from the path chosen in the file dialog: the path cut at its last
// separator (a path just below the root keeps the root). Nothing when the path has none.
std::optional<std::string> startFolderFromChosenPath(std::string_view chosenPath);
