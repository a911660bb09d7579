#include "renamer/NameRules.h"

#include <filesystem>

#include "platform/Paths.h"

namespace {

using platform::lowerAscii;

// Sets the kind when the name ends with the suffix, and cuts the suffix off when asked.
bool takeSuffix(std::string_view& name, std::string_view suffix, bool cut) {
  if (!platform::endsNoCase(name, suffix)) return false;
  if (cut) name.remove_suffix(suffix.size());
  return true;
}

}  // namespace

char pathSeparator() {
  return static_cast<char>(std::filesystem::path::preferred_separator);
}

bool passesExtensionFilter(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = path.substr(dot + 1);
  return platform::equalsNoCase(extension, "5gd") || platform::equalsNoCase(extension, "6li") ||
         platform::equalsNoCase(extension, "6tx");
}

TResourceName applySuffixRule(std::string_view headerName, bool removeTypeInfo) {
  std::string_view name = headerName;
  TResourceKind kind = TResourceKind::None;
  // The longer suffix goes first because "chair_tslocator_gmdc" also ends in "_gmdc"; cutting that
  // alone would leave "chair_tslocator".
  if (takeSuffix(name, "_tslocator_gmdc", removeTypeInfo) ||
      takeSuffix(name, "_gmdc", removeTypeInfo)) {
    // Not final yet: with cutting on, "a_txtr_gmdc" becomes "a_txtr" here and then the texture
    // "a". With cutting off it still ends in "_gmdc" and stays geometry.
    kind = TResourceKind::Geometry;
  }
  // The texture and image suffixes are tested on the same name, so a texture whose name holds
  // "_lifo" before its "_txtr" stays a texture.
  if (takeSuffix(name, "_txtr", removeTypeInfo)) {
    kind = TResourceKind::Texture;
  } else if (takeSuffix(name, "_lifo", removeTypeInfo)) {
    kind = TResourceKind::Image;
  }
  return {std::string(name), kind};
}

const char* extensionFor(TResourceKind kind) {
  switch (kind) {
    case TResourceKind::Geometry:
      return ".gmdc";
    case TResourceKind::Texture:
      return ".txtr";
    case TResourceKind::Image:
      return ".lifo";
    case TResourceKind::None:
      break;
  }
  return "";
}

// "chair_GMDC" becomes "chair.gmdc" with removal and "chair_GMDC.gmdc" without it.
std::string renamedFileName(std::string_view headerName, bool removeTypeInfo) {
  TResourceName result = applySuffixRule(headerName, removeTypeInfo);
  return result.name + extensionFor(result.kind);
}

bool isSafeFileName(std::string_view name) {
  // A name the walk would pass over (hidden) or that no file system takes as one name.
  if (name.empty() || name[0] == '.' || name.size() > kMaxFileNameBytes) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The range test uses the unsigned byte: where char is signed, UTF-8 bytes would be negative
    // and count as control characters.
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::string folderPartOf(std::string_view path) {
  const size_t cut = path.rfind(pathSeparator());
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // A root folder "/" does not get a second separator, while an empty folder gives a path that
  // starts at the root.
  if (path.empty() || path.back() != pathSeparator()) path += pathSeparator();
  path += name;
  return path;
}

std::optional<std::string> startFolderFromChosenPath(std::string_view chosenPath) {
  const size_t cut = chosenPath.rfind(pathSeparator());
  if (cut == std::string_view::npos) return std::nullopt;
  // "/a/b" gives "/a", and "/b" gives "/" where a plain cut would give an empty string.
  return std::string(chosenPath.substr(0, cut == 0 ? 1 : cut));
}
