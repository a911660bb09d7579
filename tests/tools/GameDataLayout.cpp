/*
 * Checks a game data folder: the byte layout of its files and the way they refer to each other.
 * checkGameFolder loads the files into memory, with the members of FAR archives listed beside
 * loose files, then sends each by its extension to a parser and a check, and counts it in a
 * Summary. Skeletons are read first, because mesh vertices are placed by the rest transforms of
 * their bones. Parsers answer a broken layout with an empty result, while the checks report
 * through gtest, so the code has to run inside a test.
 */
#include "tools/GameDataLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace gamedata_check {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test must come first: with a tail longer than s the subtraction would wrap around.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Little-endian reads with a failure flag instead of exceptions.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == bytes_.size(); }
  std::size_t pos() const { return pos_; }
  // A position past the end sets the failure flag and is clamped, so pos_ never exceeds the size
  // and the subtractions in u() and raw() cannot wrap.
  void seek(std::size_t pos) {
    if (pos > bytes_.size()) ok_ = false;
    pos_ = std::min(pos, bytes_.size());
  }
  // Reads n bytes, at most 4, lowest byte first: 34 12 gives 0x1234. Once a read has failed, this
  // and later reads return 0 without moving, so a caller may read a whole run of fields and test
  // ok() once. Loops over a count taken from the file still need a limit or an ok() test of their
  // own.
  std::uint32_t u(int n) {
    if (!ok_ || bytes_.size() - pos_ < static_cast<std::size_t>(n)) {
      ok_ = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += static_cast<std::size_t>(n);
    return v;
  }
  // Takes the same 32 bits as signed, so FF FF FF FF reads as -1.
  int i32() { return static_cast<int>(u(4)); }
  float f32() {
    const std::uint32_t bits = u(4);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string raw(std::size_t n) {
    // The length is compared with what remains before anything is copied, so a wild length in a
    // broken file sets the flag instead of allocating.
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return {};
    }
    std::string s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // The game's string: a length byte, or 255 and a 32-bit length.
  std::string str() {
    std::uint32_t n = u(1);
    if (n == 255) n = u(4);
    return raw(n);
  }

 private:
  // Only a reference is kept: the string must outlive the reader, so a temporary must not be
  // passed in.
  const std::string& bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Lines of tokens the way the game's text files are read: any control character but a tab
// ends a line, a tab is a blank, lines without tokens are dropped.
std::vector<std::vector<std::string>> tokenLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> line;
  std::string token;
  auto endToken = [&] {
    if (!token.empty()) line.push_back(token);
    token.clear();
  };
  auto endLine = [&] {
    endToken();
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (char c : text) {
    // Compared as unsigned, so bytes above 127 stay part of a token instead of counting as control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t')
      endToken();
    else if (u < 32)
      endLine();
    else
      token += c;
  }
  // Takes in a last line that has no line end. After a CR LF pair the LF ends an empty line, which
  // is dropped, so Windows files give the same lines.
  endLine();
  return lines;
}

using P3 = std::array<double, 3>;

// Readers that split a line at every single blank find no empty item: items are separated by
// one blank, and no line begins or ends with one.
void expectSingleBlanks(const std::string& text) {
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // getline stops at the LF only, so the CR of a Windows line end is still there and is not an
    // item.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool empty = !line.empty() && (line.front() == ' ' || line.back() == ' ' ||
                                         line.find("  ") != std::string::npos ||
                                         line.find('\t') != std::string::npos);
    EXPECT_FALSE(empty) << "line " << number << " \"" << line << "\" has an empty item";
    // Reports the first bad line only; one slip of whatever wrote the file tends to repeat on many
    // lines.
    if (empty) return;
  }
}

double distance(P3 a, P3 b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Projects p onto the line through a and b and clamps the result to the segment. For p = (3,1,0),
// a = (0,0,0) and b = (2,0,0), t is 6 / 4 = 1.5, clamped to 1, so the distance is taken to b:
// about 1.41. If a and b coincide, t is 0 and the distance is the one to a.
double segmentDistance(P3 p, P3 a, P3 b) {
  double ab2 = 0, t = 0;
  for (int i = 0; i < 3; ++i) {
    ab2 += (b[i] - a[i]) * (b[i] - a[i]);
    t += (p[i] - a[i]) * (b[i] - a[i]);
  }
  t = ab2 > 0 ? std::clamp(t / ab2, 0.0, 1.0) : 0.0;
  return distance(p,
                  {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
}

using M4 = std::array<float, 16>;

// The game's quaternion-to-matrix rule, element by element, for q = (w, x, y, z).
M4 quaternionMatrix(float w, float x, float y, float z) {
  // The slots are column-major, as product() and transform() read them: m[1] is row 1 of column 0.
  // The quaternion must have unit length. With w = z = 0.7071, m[1] is -1 and m[4] is 1, so +X
  // turns to -Y; swapping the signs would turn each joint the other way.
  M4 m{};
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[4] = 2 * (x * y + w * z);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z - w * x);
  m[8] = 2 * (x * z - w * y);
  m[9] = 2 * (y * z + w * x);
  m[10] = 1 - 2 * (x * x + y * y);
  m[15] = 1;
  return m;
}

M4 product(const M4& a, const M4& b) {  // a . b, column-major
  // The result applies b first and then a, so a parent's world matrix goes on the left and the
  // bone's local matrix on the right.
  M4 c{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) c[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
  return c;
}

}  // namespace

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, which shows up later as a broken layout.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Archive members carry paths with backslashes; a name without one is returned whole.
std::string GameFile::baseName() const {
  const auto slash = name.find_last_of('\\');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Returns the extension in lower case with its dot. The double extension is tested first, because
// the last dot alone would turn Walk.CMX.BCF into .bcf. A name without a dot gives an empty
// string.
std::string GameFile::extension() const {
  const std::string n = lower(baseName());
  if (endsWith(n, ".cmx.bcf")) return ".cmx.bcf";
  const auto dot = n.find_last_of('.');
  return dot == std::string::npos ? "" : n.substr(dot);
}

// Cuts by the length of the extension and keeps the case of the rest: Walk.CMX.BCF becomes Walk.
std::string GameFile::displayName() const {
  const std::string n = baseName();
  return n.substr(0, n.size() - extension().size());
}

// The match is exact, case included. The -1 for an unknown name doubles as the parent index of a
// root bone.
int RestSkeleton::find(const std::string& name) const {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Takes p from the bone's own frame to the figure's. With point false the translation in slots 12
// to 14 is left out, so a direction is only turned. The bone must be a valid index.
P3 RestSkeleton::transform(int bone, P3 p, bool point) const {
  const M4& m = world[static_cast<std::size_t>(bone)];
  const double w = point ? 1.0 : 0.0;
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12] * w,
          m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13] * w,
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14] * w};
}

P3 RestSkeleton::origin(int bone) const {
  return transform(bone, {0, 0, 0}, true);
}

// Measures the spread of the bone origins along Y, not of any mesh, and expects at least one bone.
double RestSkeleton::height() const {
  double low = 1e9, high = -1e9;
  for (std::size_t i = 0; i < names.size(); ++i) {
    low = std::min(low, origin(static_cast<int>(i))[1]);
    high = std::max(high, origin(static_cast<int>(i))[1]);
  }
  return high - low;
}

// Takes the largest spread over the three axes, so a body longer than it is high is measured by
// its length. checkMesh scales its tolerance by this.
double RestSkeleton::extent() const {
  double best = 0;
  for (int axis = 0; axis < 3; ++axis) {
    double low = 1e9, high = -1e9;
    for (std::size_t i = 0; i < names.size(); ++i) {
      low = std::min(low, origin(static_cast<int>(i))[static_cast<std::size_t>(axis)]);
      high = std::max(high, origin(static_cast<int>(i))[static_cast<std::size_t>(axis)]);
    }
    best = std::max(best, high - low);
  }
  return best;
}

RestSkeleton readTextSkeleton(const std::string& bytes, bool adult) {
  RestSkeleton sk;
  const auto lines = tokenLines(bytes);
  // Four token lines come before the bone count; blank lines do not count, since tokenLines drops
  // them.
  std::size_t at = 4;
  // Returns the next line and steps past it, or null at the end. Chained calls therefore skip
  // lines and test that they exist in one go.
  auto next = [&]() -> const std::vector<std::string>* {
    return at < lines.size() ? &lines[at++] : nullptr;
  };
  const auto* countLine = at < lines.size() ? &lines[at++] : nullptr;
  if (!countLine || countLine->size() != 1) {
    ADD_FAILURE() << "skeleton: no bone count line";
    return sk;
  }
  const int count = std::atoi((*countLine)[0].c_str());
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 42);
  for (int i = 0; i < count; ++i) {
    const auto* name = next();
    const auto* parent = next();
    bool ok = name && parent && name->size() == 1 && parent->size() == 1 && next();
    // A bone takes ten lines: name, parent, one skipped, translation, rotation and five skipped.
    // The second bone of the adult and the first of the child have three more before the
    // translation. An adult file with two bones thus has 5 + 10 + 13 + 2 = 30 lines.
    if (ok && ((adult && i == 1) || (!adult && i == 0))) ok = next() && next() && next();
    const auto* t = ok ? next() : nullptr;
    const auto* q = t ? next() : nullptr;
    for (int k = 0; k < 5 && q; ++k) ok = ok && next();
    // The numbers sit between a first and a last token, so three values make five tokens and four
    // make six.
    if (!ok || !t || !q || t->size() != 5 || q->size() != 6) {
      ADD_FAILURE() << "skeleton: layout broken at bone " << i;
      return sk;
    }
    sk.names.push_back((*name)[0]);
    const int p = sk.find((*parent)[0]);
    EXPECT_TRUE(p >= 0 || i == 0) << "parent of " << (*name)[0] << " not named before it";
    sk.parents.push_back(p);
    const auto f = [](const std::string& s) { return static_cast<float>(std::atof(s.c_str())); };
    const float qx = f((*q)[1]), qy = f((*q)[2]), qz = f((*q)[3]), qw = f((*q)[4]);
    EXPECT_NEAR(qx * qx + qy * qy + qz * qz + qw * qw, 1.0, 1e-4) << (*name)[0];
    // The file holds x, y, z, w, while quaternionMatrix takes w first.
    M4 local = quaternionMatrix(qw, qx, qy, qz);
    local[12] = f((*t)[1]);
    local[13] = f((*t)[2]);
    local[14] = f((*t)[3]);
    // World matrices build up from the root, so a parent must be listed before its children. A
    // bone without a parent uses its local matrix as it is.
    sk.world.push_back(p >= 0 ? product(sk.world[static_cast<std::size_t>(p)], local) : local);
  }
  // The suit and skill counts close the file, as in every text container of the game.
  const bool counts = at + 2 == lines.size() && lines[at] == std::vector<std::string>{"0"} &&
                      lines[at + 1] == std::vector<std::string>{"0"};
  EXPECT_TRUE(counts) << "skeleton: the suit and skill count lines do not end the file";
  return sk;
}

std::vector<GameFile> readGameFolder(const fs::path& root) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  // Directory iteration has no fixed order; sorting keeps the file list and the messages the same
  // from run to run.
  std::sort(paths.begin(), paths.end());
  std::vector<GameFile> files;
  for (const auto& path : paths) {
    // An empty archive field marks a loose file; members get the path of their archive there.
    GameFile file{path.parent_path(), "", path.filename().string(), readBytes(path)};
    if (file.extension() == ".far") {
      Reader r(file.bytes);
      const std::string signature = lower(r.raw(8));
      EXPECT_EQ(signature, "far!byaz") << path;
      EXPECT_EQ(r.i32(), 1) << path;
      const auto directory = static_cast<std::size_t>(r.u(4));
      // The directory lies behind the data: a count, then for each member two sizes, an offset, a
      // name length and the name.
      r.seek(directory);
      const int count = r.i32();
      std::size_t end = 16;  // members follow the header back to back, in directory order
      for (int i = 0; i < count && r.ok(); ++i) {
        const std::uint32_t size = r.u(4), stored = r.u(4), offset = r.u(4), length = r.u(4);
        const std::string name = r.raw(length);
        EXPECT_EQ(size, stored) << name;
        EXPECT_LT(length, 260u) << name;
        EXPECT_GE(offset, end) << name << ": overlaps the member before it";
        EXPECT_LE(std::size_t{offset} + size, directory) << name << ": runs past the data";
        // A member at offset 16 with 100 bytes puts end at 116, and the next one may not start
        // before that.
        end = std::size_t{offset} + size;
        // Only members that lie wholly before the directory are cut out. A directory offset beyond
        // the file has already failed in seek(), so the range given to substr is within the bytes.
        if (r.ok() && end <= directory)
          files.push_back(
              {path.parent_path(), path.string(), name, file.bytes.substr(offset, size)});
      }
      EXPECT_TRUE(r.ok() && r.atEnd()) << path << ": directory does not end the archive";
    }
    // The archive itself follows its members in the list. It is moved only here, after the reader
    // and the member copies are done with its bytes.
    files.push_back(std::move(file));
  }
  return files;
}

// Adds up five of the counted extensions. Archives, skill containers and text files are left out,
// so this is smaller than the total number of files whenever such files are present.
int Summary::classified() const {
  int n = 0;
  for (const char* ext : {".bmp", ".skn", ".bmf", ".kfd", ".cfp"}) {
    const auto it = byExtension.find(ext);
    if (it != byExtension.end()) n += it->second;
  }
  return n;
}

namespace {

// The parts of a mesh file that the checks need.
struct MeshData {
  std::vector<std::string> bones;
  std::vector<std::array<int, 3>> faces;
  // Mesh bone index, first main vertex, number of main vertices, first blended vertex or -1,
  // number of blended vertices.
  std::vector<std::array<int, 5>> bindings;
  // One entry for each main vertex; the blended vertices have none and follow the main ones in
  // vertices.
  std::vector<std::array<float, 2>> uv;
  std::vector<std::array<int, 2>> blends;  // target, weight
  // Position in the frame of the vertex's bone, then the normal.
  std::vector<std::array<float, 6>> vertices;
};

std::optional<MeshData> parseSkn(const std::string& bytes) {
  const auto lines = tokenLines(bytes);
  std::size_t at = 2;  // skin and texture names
  MeshData m;
  auto count = [&](std::size_t& out) {
    if (at >= lines.size() || lines[at].size() != 1) return false;
    out = static_cast<std::size_t>(std::atoi(lines[at++][0].c_str()));
    return at + out <= lines.size();
  };
  // Passes n lines to take, each with exactly the given number of tokens. The first line of
  // another width ends the whole parse with an empty result.
  auto numbers = [&](std::size_t n, std::size_t tokens, auto&& take) {
    for (std::size_t i = 0; i < n; ++i, ++at) {
      if (lines[at].size() != tokens) return false;
      take(lines[at]);
    }
    return true;
  };
  auto i = [](const std::string& s) { return std::atoi(s.c_str()); };
  auto f = [](const std::string& s) { return static_cast<float>(std::atof(s.c_str())); };
  std::size_t n = 0;
  if (!count(n) || !numbers(n, 1, [&](auto& l) { m.bones.push_back(l[0]); })) return {};
  if (!count(n) || !numbers(n, 3, [&](auto& l) { m.faces.push_back({i(l[0]), i(l[1]), i(l[2])}); }))
    return {};
  if (!count(n) || !numbers(n, 5, [&](auto& l) {
        m.bindings.push_back({i(l[0]), i(l[1]), i(l[2]), i(l[3]), i(l[4])});
      }))
    return {};
  if (!count(n) || !numbers(n, 2, [&](auto& l) { m.uv.push_back({f(l[0]), f(l[1])}); })) return {};
  if (!count(n) || !numbers(n, 2, [&](auto& l) { m.blends.push_back({i(l[0]), i(l[1])}); }))
    return {};
  if (!count(n) || !numbers(n, 6, [&](auto& l) {
        m.vertices.push_back({f(l[0]), f(l[1]), f(l[2]), f(l[3]), f(l[4]), f(l[5])});
      }))
    return {};
  // Lines left over after the vertices mean that some count was wrong.
  if (at != lines.size()) return {};
  return m;
}

// Reads the binary form of what parseSkn reads, section by section in the same order after the two
// names.
std::optional<MeshData> parseBmf(const std::string& bytes) {
  Reader r(bytes);
  MeshData m;
  r.str();
  r.str();
  auto count = [&] {
    const int n = r.i32();
    // A failed read or an unlikely count becomes -1, so the loop that follows does nothing. The
    // limit of a million also bounds those loops, which do not test ok() themselves.
    return r.ok() && n >= 0 && n < 1000000 ? n : -1;
  };
  int n = count();
  for (int k = 0; k < n; ++k) m.bones.push_back(r.str());
  n = count();
  // Braced initialisers are evaluated left to right, so the fields are read in file order. The
  // arguments of an ordinary function call give no such guarantee.
  for (int k = 0; k < n; ++k) m.faces.push_back({r.i32(), r.i32(), r.i32()});
  n = count();
  for (int k = 0; k < n; ++k) m.bindings.push_back({r.i32(), r.i32(), r.i32(), r.i32(), r.i32()});
  n = count();
  for (int k = 0; k < n; ++k) m.uv.push_back({r.f32(), r.f32()});
  n = count();
  for (int k = 0; k < n; ++k) {
    // The weight comes first in this format, but blends holds the target first, as in the text
    // form; reading it beforehand keeps both parsers alike.
    const int weight = r.i32();
    m.blends.push_back({r.i32(), weight});
  }
  n = count();
  const std::size_t total = m.uv.size() + m.blends.size();
  // The vertex count must equal main plus blended vertices: 100 texture coordinates and 8 blends
  // need 108.
  if (n != static_cast<int>(total)) return {};
  for (std::size_t k = 0; k < total; ++k)
    m.vertices.push_back({r.f32(), r.f32(), r.f32(), r.f32(), r.f32(), r.f32()});
  // The failure flag stays set, so this one test covers all the reads above; atEnd() refuses
  // trailing bytes.
  if (!r.ok() || !r.atEnd()) return {};
  return m;
}

// A loose file counts as a child's when the folder above its own is objb or objg. Otherwise
// characters 10 and 11 of the name decide, as in abcdefghijmc1.skn. The folder rule is kept from
// archive members, whose folder is merely that of the archive.
bool isChildMesh(const GameFile& file) {
  const std::string folder = lower(file.folder.parent_path().filename().string());
  const std::string n = lower(file.baseName());
  return (file.archive.empty() && (folder == "objb" || folder == "objg")) ||
         (n.size() > 12 && (n.compare(10, 2, "mc") == 0 || n.compare(10, 2, "fc") == 0));
}

void checkMesh(const GameFile& file, const MeshData& m, const RestSkeleton& sk) {
  const std::string what = file.name;
  const std::size_t U = m.uv.size(), N = m.blends.size();
  // The ASSERT macros leave only this function, and they guard the indexing further down, so the
  // size checks have to stay ahead of the loops.
  ASSERT_GE(m.bones.size(), 1u) << what;
  ASSERT_LE(m.bones.size(), 42u) << what;
  ASSERT_EQ(m.bindings.size(), m.bones.size()) << what;
  ASSERT_EQ(m.vertices.size(), U + N) << what;
  // Bindings hand out consecutive ranges of main and blended vertices, bone by bone.
  std::vector<int> boneOfMain, boneOfBlend;
  for (std::size_t b = 0; b < m.bindings.size(); ++b) {
    // With 10 main and 2 blended vertices on bone 0 and 5 main ones on bone 1, the bindings must
    // read 0 0 10 0 2 and 1 10 5 -1 0. The two lists grow as the ranges are handed out, so their
    // sizes are the starts expected next, and they record the skeleton's bone index for each
    // vertex.
    const auto& bd = m.bindings[b];
    const int bone = sk.find(m.bones[b]);
    ASSERT_GE(bone, 0) << what << ": bone " << m.bones[b] << " is not in the skeleton";
    EXPECT_EQ(bd[0], static_cast<int>(b)) << what;
    EXPECT_EQ(bd[1], static_cast<int>(boneOfMain.size())) << what;
    EXPECT_GE(bd[2], 1) << what << ": bone " << m.bones[b] << " without vertices";
    EXPECT_EQ(bd[3], bd[4] > 0 ? static_cast<int>(boneOfBlend.size()) : -1) << what;
    // A negative count is taken as 0; cast directly it would become a huge size.
    boneOfMain.insert(boneOfMain.end(), static_cast<std::size_t>(std::max(bd[2], 0)), bone);
    boneOfBlend.insert(boneOfBlend.end(), static_cast<std::size_t>(std::max(bd[4], 0)), bone);
  }
  ASSERT_EQ(boneOfMain.size(), U) << what;
  ASSERT_EQ(boneOfBlend.size(), N) << what;
  // Faces may name main vertices only, hence the limit U and not U + N.
  for (const auto& f : m.faces)
    for (int i : f)
      ASSERT_TRUE(i >= 0 && static_cast<std::size_t>(i) < U) << what << ": face " << i;
  for (const auto& t : m.uv) {
    EXPECT_TRUE(t[0] >= 0 && t[0] <= 1 && t[1] >= 0 && t[1] <= 1) << what;
  }

  // Each vertex, placed by the rest transform of its bone, lands near that bone: within a
  // fifth of the figure's size of the bone's segments to its children (or its origin).
  const double tolerance = 0.2 * sk.extent();
  auto nearBone = [&](P3 p, int bone) {
    const P3 o = sk.origin(bone);
    // Starting from the origin gives bones without children a distance as well.
    double best = distance(p, o);
    for (std::size_t c = 0; c < sk.parents.size(); ++c)
      if (sk.parents[c] == bone)
        best = std::min(best, segmentDistance(p, o, sk.origin(static_cast<int>(c))));
    return best;
  };
  std::vector<P3> placed;
  for (std::size_t v = 0; v < U + N; ++v) {
    const auto& x = m.vertices[v];
    const int bone = v < U ? boneOfMain[v] : boneOfBlend[v - U];
    const P3 p = sk.transform(bone, {x[0], x[1], x[2]}, true);
    placed.push_back(p);
    EXPECT_LT(nearBone(p, bone), tolerance)
        << what << ": vertex " << v << " is far from " << sk.names[static_cast<std::size_t>(bone)];
    // The last three numbers are the normal, which must have unit length.
    EXPECT_NEAR(std::sqrt(x[3] * x[3] + x[4] * x[4] + x[5] * x[5]), 1.0, 1e-3) << what;
    // Left bones hold the left side (+X) of the figure, right bones the right side.
    const char side = sk.names[static_cast<std::size_t>(bone)][0];
    if (side == 'L') {
      EXPECT_GT(p[0], -0.02) << what << " vertex " << v;
    }
    if (side == 'R') {
      EXPECT_LT(p[0], 0.02) << what << " vertex " << v;
    }
    // Stops at the first failure instead of printing one for each vertex. HasFailure covers the
    // whole test so far, so after a failure in an earlier file only one vertex is looked at here.
    if (::testing::Test::HasFailure()) return;
  }
  // A blended vertex sits, in its own bone's frame, where its main vertex sits in the other.
  for (std::size_t j = 0; j < N; ++j) {
    const int target = m.blends[j][0];
    ASSERT_TRUE(target >= 0 && static_cast<std::size_t>(target) < U) << what;
    EXPECT_GT(m.blends[j][1], 0) << what;
    EXPECT_LE(m.blends[j][1], 32768) << what;
    // Both copies were placed by their own bones above, so at rest they must land on the same
    // point; otherwise the skin would be torn or bent before any motion.
    EXPECT_LT(distance(placed[U + j], placed[static_cast<std::size_t>(target)]), 1e-3)
        << what << ": blended vertex " << j;
    // A blend between two vertices of one bone would have no effect, so the bones must differ.
    EXPECT_NE(boneOfBlend[j], boneOfMain[static_cast<std::size_t>(target)]) << what;
  }
}

void checkBitmap(const GameFile& file) {
  Reader r(file.bytes);
  EXPECT_EQ(r.raw(2), "BM") << file.name;
  EXPECT_EQ(r.u(4), file.bytes.size()) << file.name;
  r.u(4);
  const std::uint32_t offset = r.u(4);
  EXPECT_EQ(r.u(4), 40u) << file.name;
  const int width = r.i32(), height = r.i32();
  EXPECT_EQ(r.u(2), 1u) << file.name;
  const std::uint32_t bits = r.u(2);
  ASSERT_TRUE(bits == 8 || bits == 24) << file.name;
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  // Bitmap rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, and (15
  // + 3) with the low two bits cleared gives 16.
  const std::size_t row = (static_cast<std::size_t>(width) * (bits / 8) + 3) & ~std::size_t{3};
  // The pixels start after the 14-byte file header and the 40-byte info header; 8-bit pictures
  // have a full palette of 256 entries of 4 bytes in between.
  EXPECT_EQ(offset, bits == 8 ? 54u + 1024u : 54u) << file.name;
  EXPECT_EQ(std::size_t{offset} + row * static_cast<std::size_t>(height), file.bytes.size())
      << file.name;
}

}  // namespace

// The samples of a CFP stream: a full float, a repeat of the current value k + 1 times, or a
// delta from the table s * 3.9676e-10 * (i - 126)^4. Empty when the stream is malformed.
std::optional<std::vector<float>> decodeCfp(const std::string& bytes) {
  Reader r(bytes);
  std::vector<float> samples;
  // Deltas and repeats that come before any full float start from 0. An empty stream gives an
  // empty list, not a failure.
  float value = 0;
  while (!r.atEnd()) {
    const std::uint32_t code = r.u(1);
    if (code == 255) {
      value = r.f32();
      samples.push_back(value);
    } else if (code == 254) {
      // The count is signed and holds one less than the number of copies: 2 appends three, and a
      // negative one makes the stream malformed.
      const auto k = static_cast<std::int16_t>(r.u(2));
      if (k < 0) return {};
      samples.insert(samples.end(), static_cast<std::size_t>(k) + 1, value);
    } else if (code == 253) {
      return {};
    } else {
      const double d = static_cast<double>(code) - 126;
      // The table is rounded to seven decimals. Code 136 gives d = 10 and 3.9676e-6, rounded to
      // 0.000004; code 116 gives the same with a minus sign, and 126 leaves the value as it is.
      // The ends of the range, 0 and 252, move it by about 0.1.
      const double delta = std::round(3.9676e-10 * d * d * d * d * 1e7) / 1e7;
      value += static_cast<float>(code < 126 ? -delta : delta);
      samples.push_back(value);
    }
    // Tested after each code, so a value cut off by the end of the stream is never returned.
    if (!r.ok()) return {};
  }
  return samples;
}

namespace {

struct SkillInfo {
  std::string name, animation;
  int frames = 0;
  // The number of motions that carry translations and rotations; together with frames they fix the
  // size of the CFP stream.
  int translated = 0, rotated = 0;
  float duration = 0;  // milliseconds, as the container holds it
};

// The game's durations are the span of the frames at 30 a second in whole milliseconds,
// (F - 1) x 1000 / 30 (116 frames: 3833 ms).
void checkDuration(const SkillInfo& skill) {
  const double d = skill.duration;
  // The value must be whole and within range before it is cast to long below.
  ASSERT_TRUE(std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e9)
      << skill.name << ": duration " << d;
  // The integer division drops the fraction: 2 frames give 33 ms, 4 give 100. A single frame lasts
  // 0.
  EXPECT_EQ(static_cast<long>(d), skill.frames > 1 ? (skill.frames - 1) * 1000L / 30 : 0L)
      << skill.name << ": duration " << d;
}

void checkCfp(const GameFile& container, const SkillInfo& skill,
              const std::vector<GameFile>& files) {
  // Skill and animation names agree, so the data file is found by either.
  EXPECT_EQ(skill.name, skill.animation);
  std::string wanted = skill.animation + ".cfp";
  if (!container.archive.empty()) {
    const auto slash = container.name.find_last_of('\\');
    // Member names include their folder, so the data file is looked for beside its container:
    // A\Walk.cmx wants A\Walk.cfp.
    if (slash != std::string::npos) wanted = container.name.substr(0, slash + 1) + wanted;
  }
  const GameFile* cfp = nullptr;
  // The match is exact, case included, and limited to the same archive and folder, so a file of
  // the same name elsewhere does not count.
  for (const auto& f : files)
    if (f.archive == container.archive && f.folder == container.folder && f.name == wanted)
      cfp = &f;
  ASSERT_NE(cfp, nullptr) << "no " << wanted << " for " << container.name;
  const auto samples = decodeCfp(cfp->bytes);
  ASSERT_TRUE(samples.has_value()) << wanted;
  const std::size_t F = static_cast<std::size_t>(skill.frames);
  const std::size_t T = static_cast<std::size_t>(skill.translated);
  const std::size_t R = static_cast<std::size_t>(skill.rotated);
  // Three samples per frame for each translated joint and four for each rotated one: T = 1, R = 20
  // and F = 10 make 30 + 800 = 830.
  ASSERT_EQ(samples->size(), 3 * T * F + 4 * R * F) << wanted;
  // Rotations come component by component (x, y, z, w), joint by joint, frame by frame; each
  // joint's four values of one frame make a unit quaternion, as the kit computed it (the
  // samples lie within a delta's tolerance of the values written).
  const std::size_t base = 3 * T * F;
  for (std::size_t j = 0; j < R; ++j)
    for (std::size_t f = 0; f < F; ++f) {
      double norm = 0;
      for (std::size_t c = 0; c < 4; ++c) {
        // The frame runs fastest, then the joint, then the component. With R = 20 and F = 10,
        // component 1 of joint 2 at frame 3 lies (20 + 2) * 10 + 3 = 223 samples after the
        // translations.
        const double v = (*samples)[base + (c * R + j) * F + f];
        norm += v * v;
      }
      ASSERT_NEAR(norm, 1.0, 1e-5) << wanted << " joint " << j << " frame " << f;
    }
}

std::optional<SkillInfo> parseTextSkill(const std::string& bytes) {
  const auto lines = tokenLines(bytes);
  if (lines.size() < 13) return {};
  // Accepts a container with one skill and neither skeletons nor suits, which are the counts that
  // come in this order in the binary form.
  if (lines[2][0] != "0" || lines[3][0] != "0" || lines[4][0] != "1") return {};
  SkillInfo s;
  s.name = lines[5][0];
  s.animation = lines[6][0];
  s.duration = static_cast<float>(std::atof(lines[7][0].c_str()));
  const int translations = std::atoi(lines[10][0].c_str());
  const int rotations = std::atoi(lines[11][0].c_str());
  const int motions = std::atoi(lines[12][0].c_str());
  // Thirteen lines come before the motions and each motion takes nine, so two motions make 31
  // lines. Requiring at least one motion also guards the division below.
  if (motions <= 0 || lines.size() != 13 + 9 * static_cast<std::size_t>(motions)) return {};
  // Shares the rotation total among all motions: 200 over 20 gives 10 frames. A skill that has
  // frames but also a motion without rotation therefore fails the test of the totals at the end.
  s.frames = rotations / motions;
  for (int k = 0; k < motions; ++k) {
    const auto* m = &lines[13 + 9 * static_cast<std::size_t>(k)];
    for (int line = 0; line < 9; ++line)
      if (m[line].size() != 1) return {};
    if (std::atoi(m[1][0].c_str()) != s.frames) return {};
    if (static_cast<float>(std::atof(m[2][0].c_str())) != s.duration) return {};
    s.translated += m[3][0] == "1";
    s.rotated += m[4][0] == "1";
    if (m[7][0] != "0" || m[8][0] != "0") return {};
  }
  if (translations != s.translated * s.frames || rotations != s.rotated * s.frames) return {};
  return s;
}

// Skips a counted list of string pairs; the ok() test ends the loop early when the count runs past
// the data.
void props(Reader& r) {
  const int n = r.i32();
  for (int k = 0; k < n && r.ok(); ++k) {
    r.str();
    r.str();
  }
}

// Extends the three parallel lists of the skeleton by one bone. The parent must have been added
// before, since its world matrix is used here; q comes as x, y, z, w.
void addBone(RestSkeleton& sk, const std::string& name, const std::string& parent,
             std::array<float, 3> t, std::array<float, 4> q) {
  sk.names.push_back(name);
  const int p = sk.find(parent);
  sk.parents.push_back(p);
  M4 local = quaternionMatrix(q[3], q[0], q[1], q[2]);
  local[12] = t[0];
  local[13] = t[1];
  local[14] = t[2];
  sk.world.push_back(p >= 0 ? product(sk.world[static_cast<std::size_t>(p)], local) : local);
}

// Parses a binary skill container to its last byte; its skeletons go to skeletons.
std::optional<std::vector<SkillInfo>> parseBinaryContainer(
    const std::string& bytes, std::vector<std::pair<std::string, RestSkeleton>>& skeletons) {
  Reader r(bytes);
  const int skeletonCount = r.i32();
  for (int s = 0; s < skeletonCount && r.ok(); ++s) {
    const std::string skeletonName = r.str();
    RestSkeleton sk;
    const int bones = r.i32();
    if (bones < 1 || bones > 42) return {};
    for (int b = 0; b < bones && r.ok(); ++b) {
      const std::string name = r.str();
      const std::string parent = r.str();
      // Only the first bone may name a parent that is not known yet.
      if (b > 0 && sk.find(parent) < 0) return {};
      if (r.i32()) props(r);
      std::array<float, 3> t{};
      for (float& v : t) v = r.f32();
      std::array<float, 4> q{};
      double norm = 0;
      for (float& v : q) {
        v = r.f32();
        norm += v * v;
      }
      if (std::fabs(norm - 1) > 1e-4) return {};
      // These five fields stand where the text skeleton has its five skipped lines.
      for (int k = 0; k < 5; ++k) r.u(4);
      addBone(sk, name, parent, t, q);
    }
    // Skeletons are handed over as they are read, even if the container fails further on, so
    // callers must test the result before using them.
    skeletons.emplace_back(skeletonName, std::move(sk));
  }
  // Nothing of the suits is kept; they are read through only because the skills lie behind them
  // and have no offset of their own.
  const int suits = r.i32();
  for (int s = 0; s < suits && r.ok(); ++s) {
    r.str();
    r.i32();
    if (r.i32()) props(r);
    const int skins = r.i32();
    for (int k = 0; k < skins && r.ok(); ++k) {
      r.str();
      r.str();
      r.i32();
      if (r.i32()) props(r);
    }
  }
  std::vector<SkillInfo> skills;
  const int skillCount = r.i32();
  for (int s = 0; s < skillCount && r.ok(); ++s) {
    SkillInfo skill;
    skill.name = r.str();
    skill.animation = r.str();
    skill.duration = r.f32();
    const float distance = r.f32();
    // Written as a negated condition so that NaN, which fails every comparison, is refused too.
    if (!(distance >= 0.0f && distance < 1e6f)) return {};
    r.i32();
    const int translations = r.i32(), rotations = r.i32(), motions = r.i32();
    for (int m = 0; m < motions && r.ok(); ++m) {
      r.str();
      const int frames = r.i32();
      // The first motion sets the frame count, and the others must agree with it.
      if (m == 0) skill.frames = frames;
      if (frames != skill.frames) return {};
      if (r.f32() != skill.duration) return {};
      skill.translated += r.i32() != 0;
      skill.rotated += r.i32() != 0;
      r.i32();
      r.i32();
      // Two optional blocks end a motion, each behind its own flag: a property list, then timed
      // keys with a property list each.
      if (r.i32()) props(r);
      if (r.i32()) {
        const int keys = r.i32();
        for (int k = 0; k < keys && r.ok(); ++k) {
          r.i32();
          props(r);
        }
      }
    }
    // The totals in the skill's header must match its motions: 20 rotated ones of 10 frames need
    // 200. A skill without motions has 0 frames and needs 0 in both.
    if (translations != skill.translated * skill.frames ||
        rotations != skill.rotated * skill.frames)
      return {};
    skills.push_back(skill);
  }
  if (!r.ok() || !r.atEnd()) return {};
  return skills;
}

void checkKeyframes(const GameFile& file, int bones) {
  const auto lines = tokenLines(file.bytes);
  ASSERT_GE(lines.size(), 3u) << file.name;
  ASSERT_EQ(lines[0].size(), 4u) << file.name;
  EXPECT_EQ(lines[0][0], "KeyFrame");
  const int keys = std::atoi(lines[0][1].c_str()), span = std::atoi(lines[0][2].c_str());
  EXPECT_EQ(lines[1][0], "s");
  EXPECT_EQ(lines[2][0], "e");
  // After three heading lines each key takes a Time line, two lines of five tokens and one of six
  // for each bone. Two keys of 20 bones give 3 + 2 * 23 = 49 lines.
  std::size_t at = 3;
  // Starting below 0 lets the first key stand at time 0; from there the times must rise strictly
  // up to span - 1.
  int previous = -1;
  for (int k = 0; k < keys; ++k) {
    ASSERT_LT(at, lines.size()) << file.name;
    ASSERT_EQ(lines[at].size(), 3u) << file.name;
    EXPECT_EQ(lines[at][0], "Time");
    const int time = std::atoi(lines[at][1].c_str());
    EXPECT_EQ(std::atoi(lines[at][2].c_str()), bones) << file.name;
    EXPECT_GT(time, previous) << file.name;
    EXPECT_TRUE(k > 0 || time == 0) << file.name;
    previous = time;
    ++at;
    // at() throws when the file ends too soon, which gtest reports as a failure, instead of
    // reading past the list.
    for (int t = 0; t < 2; ++t, ++at) ASSERT_EQ(lines.at(at).size(), 5u) << file.name;
    for (int b = 0; b < bones; ++b, ++at) ASSERT_EQ(lines.at(at).size(), 6u) << file.name;
  }
  EXPECT_EQ(previous, span - 1) << file.name;
  EXPECT_EQ(at, lines.size()) << file.name;
}

}  // namespace

Summary checkGameFolder(const fs::path& root) {
  Summary summary;
  const auto files = readGameFolder(root);
  const fs::path gameData = root / "GameData";
  const RestSkeleton adult = readTextSkeleton(readBytes(gameData / "adult-skeleton.cmx"), true);
  const RestSkeleton child = readTextSkeleton(readBytes(gameData / "child-skeleton.cmx"), false);
  for (const char* name : {"adult-skeleton.cmx", "child-skeleton.cmx"}) {
    SCOPED_TRACE(name);
    expectSingleBlanks(readBytes(gameData / name));
  }
  // A skeleton that failed early comes back without bones, and the meshes could not be checked
  // against it.
  if (adult.names.empty() || child.names.empty()) {
    ADD_FAILURE() << "no skeletons in " << gameData;
    return summary;
  }
  // The cat and dog skeletons come from the containers named after them (the last record).
  std::map<std::string, RestSkeleton> pets;
  for (const auto& file : files) {
    const std::string n = lower(file.baseName());
    std::vector<std::pair<std::string, RestSkeleton>> skeletons;
    for (const char* pet : {"kat", "dog"})
      if (endsWith(n, std::string(pet) + "_skeleton.cmx.bcf") &&
          parseBinaryContainer(file.bytes, skeletons) && !skeletons.empty())
        pets[pet] = skeletons.back().second;
  }
  // Pet bodies are recognised first, by a part of the name. A pet whose skeleton was not found
  // gives null and so a failure, not a misleading comparison with the adult.
  auto skeletonFor = [&](const GameFile& file) -> const RestSkeleton* {
    const std::string n = lower(file.baseName());
    for (const auto& [pet, body] : {std::pair<std::string, std::string>{"kat", "catbody"},
                                    std::pair<std::string, std::string>{"dog", "dogbody"}})
      if (n.find(body) != std::string::npos) return pets.count(pet) ? &pets.at(pet) : nullptr;
    return isChildMesh(file) ? &child : &adult;
  };
  for (const auto& file : files) {
    const std::string ext = file.extension();
    // Counts each file before its kind is looked at, unexpected ones included. CFP files are
    // counted only here; their contents are checked through the skills that name them.
    ++summary.byExtension[ext];
    SCOPED_TRACE(file.archive.empty() ? (file.folder / file.name).string()
                                      : file.archive + " : " + file.name);
    if (ext == ".far") {
      ++summary.archives;
    } else if (ext == ".bmp") {
      ++summary.textures;
      checkBitmap(file);
    } else if (ext == ".skn" || ext == ".bmf") {
      ++summary.meshes;
      if (ext == ".skn") expectSingleBlanks(file.bytes);
      const auto mesh = ext == ".skn" ? parseSkn(file.bytes) : parseBmf(file.bytes);
      EXPECT_TRUE(mesh.has_value()) << "mesh layout broken";
      const RestSkeleton* skeleton = skeletonFor(file);
      EXPECT_NE(skeleton, nullptr) << "no skeleton for the mesh";
      if (mesh && skeleton) checkMesh(file, *mesh, *skeleton);
    } else if (ext == ".cmx") {
      if (file.archive.empty() && file.folder == gameData) continue;  // the two skeletons
      ++summary.skills;
      const auto skill = parseTextSkill(file.bytes);
      EXPECT_TRUE(skill.has_value()) << "text skill layout broken";
      if (skill) {
        checkDuration(*skill);
        checkCfp(file, *skill, files);
      }
    } else if (ext == ".cmx.bcf") {
      std::vector<std::pair<std::string, RestSkeleton>> skeletons;
      const auto skills = parseBinaryContainer(file.bytes, skeletons);
      EXPECT_TRUE(skills.has_value()) << "binary container layout broken";
      if (!skills) continue;
      for (const auto& skill : *skills) {
        checkDuration(skill);
        checkCfp(file, skill, files);
      }
      // Counts the skills inside the container, not the container itself.
      summary.skills += static_cast<int>(skills->size());
    } else if (ext == ".kfd") {
      ++summary.keyframes;
      // Key frame files are held to the adult's bone count.
      checkKeyframes(file, static_cast<int>(adult.names.size()));
    } else if (ext != ".cfp") {
      const bool readme = !file.archive.empty() && ext == ".txt";
      const bool manifest = file.archive.empty() && file.name == "make-gamedata.lst";
      EXPECT_TRUE(readme || manifest) << "unexpected file";
    }
    // A fatal failure inside a check ends only that check, so the walk is stopped here; the
    // summary then covers just the files up to this one.
    if (::testing::Test::HasFatalFailure()) break;
  }
  return summary;
}

}  // namespace gamedata_check
