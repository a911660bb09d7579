// Independent checks of the files that make-gamedata writes. They read every format from its
// bytes with small parsers of their own, so they verify the writer without the program's
// readers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gamedata_check {

// One game file: a loose file, or a member of a FAR archive (name with its inner folders).
struct GameFile {
  std::filesystem::path folder;  // the folder of the file, or of the archive holding it
  std::string archive;           // archive path, empty for a loose file
  std::string name;              // file name, or member name with inner folders ("a\\b.bmp")
  std::string bytes;

  // The name without inner folders and without its extension (".cmx.bcf" counts as one).
  std::string displayName() const;
  std::string baseName() const;   // after the last backslash
  std::string extension() const;  // lower case: ".bmp", ".skn", ".cmx.bcf", ...
};

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// Reads every file under root (sorted by path), and every member of every FAR archive.
// Archive layout errors are reported as test failures.
std::vector<GameFile> readGameFolder(const std::filesystem::path& root);

// A skeleton as the text skeleton file gives it, with the rest-pose model-space matrices
// computed by the game's quaternion-to-matrix rule.
struct RestSkeleton {
  std::vector<std::string> names;
  std::vector<int> parents;
  std::vector<std::array<float, 16>> world;  // column-major
  int find(const std::string& name) const;
  std::array<double, 3> origin(int bone) const;
  std::array<double, 3> transform(int bone, std::array<double, 3> p, bool point) const;
  double height() const;
  double extent() const;  // the largest extent of the bone origins along any axis
};

// Parses a text skeleton in the layout the skeleton loader reads; failures are reported.
RestSkeleton readTextSkeleton(const std::string& bytes, bool adult);

// The samples of a CFP stream, decoded by the test's own rules; empty when it is malformed.
std::optional<std::vector<float>> decodeCfp(const std::string& bytes);

// Counts of what a walk of the folder found.
struct Summary {
  std::map<std::string, int> byExtension;  // ".bmp" -> n, loose files and members
  int meshes = 0, textures = 0, skills = 0, keyframes = 0, archives = 0;
  int classified() const;  // .bmp, .skn, .bmf, .kfd and .cfp files and members
};

// Checks the layout of every file of the folder: counts and sizes add up, FAR members lie
// inside their archives, each CFP file holds the samples its skill declares, face indexes are
// below the vertex counts, mesh bones exist in the skeleton, and every vertex placed by its
// bone's rest transform lands near that bone. Failures are reported as test failures.
Summary checkGameFolder(const std::filesystem::path& root);

}  // namespace gamedata_check
