// The name rules of the catalogue: what a file's folder and name say about a mesh, texture or
// animation. Positions in the comments are 1-based characters of the name.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "assets/Catalogue.h"
#include "platform/Paths.h"

namespace catalogue_rules {
namespace {

using E = TCatalogueEntry;

using platform::endsNoCase;
using platform::lowerAscii;
using platform::startsNoCase;

// count characters from the 0-based index, or "" when they do not all lie in the name.
std::string_view at(std::string_view name, long index, size_t count) {
  // The sign is tested first because a negative index would turn into a huge size_t. Callers pass
  // positions such as marker - 5 unchecked: with the marker at 3 that is -2, the result is empty
  // and the gender, build and tone lookups give 0 for it.
  if (index < 0 || static_cast<size_t>(index) + count > name.size()) return {};
  return name.substr(static_cast<size_t>(index), count);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Three digits from the 0-based index, or -1.
int threeDigits(std::string_view name, size_t index) {
  const std::string_view digits = at(name, static_cast<long>(index), 3);
  if (digits.empty() || !isDigit(digits[0]) || !isDigit(digits[1]) || !isDigit(digits[2])) {
    return -1;
  }
  return (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
}

std::string_view baseName(std::string_view name) {
  const size_t slash = name.find_last_of('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// "fa" 2 and "ma" 1 (adult), "fc" 4 and "mc" 8 (child); 0 for anything else.
uint8_t adultGender(std::string_view code) {
  if (platform::equalsNoCase(code, "fa")) return E::kWoman;
  if (platform::equalsNoCase(code, "ma")) return E::kMan;
  return 0;
}
uint8_t childGender(std::string_view code) {
  if (platform::equalsNoCase(code, "fc")) return E::kGirl;
  if (platform::equalsNoCase(code, "mc")) return E::kBoy;
  return 0;
}
uint8_t buildOf(std::string_view code) {
  if (platform::equalsNoCase(code, "fit")) return E::kFit;
  if (platform::equalsNoCase(code, "fat")) return E::kFat;
  if (platform::equalsNoCase(code, "skn")) return E::kSkinny;
  return 0;
}
uint8_t toneOf(std::string_view code) {
  if (platform::equalsNoCase(code, "drk")) return E::kDark;
  if (platform::equalsNoCase(code, "lgt")) return E::kLight;
  if (platform::equalsNoCase(code, "med")) return E::kMedium;
  return 0;
}

void note(std::string* trace, const char* format, ...) {
  // Callers that want no explanation pass null. A line is cut at 511 characters and ends with a
  // line end, on which classifyItem later splits the trace into steps.
  if (!trace) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *trace += line;
  *trace += '\n';
}

std::string text(std::string_view view) {
  return std::string(view);
}

}  // namespace

TDirectoryClass classifyDirectory(std::string_view path) {
  TDirectoryClass result;
  // The first pattern is exactly 19 characters long: in "\GameData\ObjM\Head" the fixed part takes
  // 13, index 13 is the letter, 14 the separator and 15 to 18 the part.
  if (path.size() <= 18) return result;
  // Separators of a native path read as backslashes.
  std::string tail(path.substr(path.size() - 19));
  for (char& c : tail) {
    if (c == '/') c = '\\';
  }
  const std::string_view t = tail;
  if (platform::equalsNoCase(t.substr(0, 13), "\\GameData\\Obj") ||
      platform::equalsNoCase(t.substr(0, 13), "\\GameData\\Tex")) {
    const char letter = lowerAscii(t[13]);
    const std::string_view part = t.substr(15);
    uint8_t age = 0;
    if (letter == 'm') age = E::kMan;
    if (letter == 'f') age = E::kWoman;
    if (letter == 'b') age = E::kBoy;
    if (letter == 'g') age = E::kGirl;
    uint8_t mask = 0;
    if (platform::equalsNoCase(part, "Head")) mask = E::kHead;
    if (platform::equalsNoCase(part, "Body")) mask = E::kBody;
    if (platform::equalsNoCase(part, "Hand")) mask = E::kEitherHand;
    if (age && mask && t[14] == '\\') {
      result.age = age;
      result.part = mask;
      return result;
    }
  }
  std::string whole(path);
  for (char& c : whole) {
    if (c == '/') c = '\\';
  }
  if (endsNoCase(whole, "\\GameData\\ObjP") || endsNoCase(whole, "\\GameData\\TexP")) {
    result.part = E::kProp;
  } else if (endsNoCase(whole, "\\GameData\\Animation\\Adult")) {
    result.age = E::kAdult;
  } else if (endsNoCase(whole, "\\GameData\\Animation\\Child")) {
    result.age = E::kChild;
  }
  return result;
}

bool classifyMesh(std::string_view fullName, TDirectoryClass directory, TCustomNames& custom,
                  TCatalogueEntry& entry, std::string* trace) {
  const std::string_view name = baseName(fullName);
  // Kind and body id are written before the rules decide, so after a false result the entry is
  // half filled and must not be added.
  entry.setKind(E::kKindMesh);

  // 1. xskin names carry a body id in characters 8..10.
  const bool xskin = startsNoCase(name, "xskin-");
  // Index 6 holds one character that is skipped here: "xskin-b012fafit-pelvis-body" gives 12.
  int bodyId = xskin ? threeDigits(name, 7) : -1;
  note(trace, "mesh rule 1: %s, body id %d", xskin ? "an xskin name" : "not an xskin name", bodyId);

  // 2. The suffix class.
  static const char* const kSuffixes[] = {"pelvis-body",       "head-head",
                                          "head-catbody-head", "head-dogbody-head",
                                          "pelvis-catbody",    "pelvis-dogbody"};
  int suffix = -1;
  // The index counts later: 0 and 1 are the person suffixes, and 2 to 5 select from kSpecies and
  // kParts, so the order of kSuffixes must stay in step with those tables.
  for (int i = 0; i < 6 && suffix < 0; ++i) {
    if (endsNoCase(name, kSuffixes[i])) suffix = i;
  }
  note(trace, "mesh rule 2: suffix class %d%s%s", suffix, suffix >= 0 ? " " : "",
       suffix >= 0 ? kSuffixes[suffix] : "");

  // 3. The marker: character 16 with a body id, else the last "_".
  long marker = -1;
  // With a body id the position is fixed and the character there is not checked. In
  // "xskin-b012fafit-pelvis-body" index 15 is "-", so the gender is at 10, "fa", and the build at
  // 12, "fit".
  if (bodyId >= 0) {
    marker = 15;
  } else {
    const size_t underscore = name.find_last_of('_');
    if (underscore != std::string_view::npos) marker = static_cast<long>(underscore);
  }
  uint8_t adult = 0, child = 0, build = 0;
  if (marker >= 0) {
    // 4. Gender in the two characters starting 5 before the marker; 5. build in the three
    // before it.
    const std::string_view gender = at(name, marker - 5, 2);
    // Both lookups read the same two characters, so at most one of adult and child is set.
    adult = adultGender(gender);
    child = childGender(gender);
    build = buildOf(at(name, marker - 3, 3));
    note(trace, "mesh rules 3-5: marker at character %ld, gender \"%s\", build \"%s\"", marker + 1,
         text(gender).c_str(), text(at(name, marker - 3, 3)).c_str());
    // 6. A custom skin: the text from character 7 up to 5 before the marker names it.
    if (xskin && bodyId < 0 && adult && build && marker > 11) {
      // Since the marker is above 11, at least one character is left for the name. In
      // "xskin-Robefafit_x" the marker is 15, so 4 characters from index 6 give "Robe".
      const std::string_view skin = name.substr(6, static_cast<size_t>(marker - 5 - 6));
      // The name is handed over even if rule 8 then refuses the mesh. classifyTexture matches
      // names against the same table, so meshes must be classified before textures, as the passes
      // of reload do.
      const int index = custom.findOrAdd(skin);
      // Three-digit ids end at 999, so custom ids from 1000 up cannot meet them. A negative index
      // leaves the body id at -1.
      if (index >= 0) bodyId = 1000 + index;
      note(trace, "mesh rule 6: custom skin \"%s\", body id %d", text(skin).c_str(), bodyId);
    }
  } else {
    note(trace, "mesh rule 3: no marker (no \"_\" in the name)");
  }
  // This can still be -1: rule 7 accepts a mesh without an id, rule 8 does not.
  entry.bodyId = bodyId;

  // 7. The folder decides.
  if (directory.known()) {
    // The folder's age wins over the gender in the name; the name adds only the build and, for
    // hands, the side.
    entry.setAge(directory.age);
    entry.setBuildTone(build ? build : E::kAnyBuild, E::kAnyTone);
    uint8_t part = directory.part;
    if (part == E::kEitherHand) {
      // The search heeds case and tries the right hand first; with neither word the part stays
      // either hand.
      if (name.find("R_HAND") != std::string_view::npos) {
        part = E::kRightHand;
      } else if (name.find("L_HAND") != std::string_view::npos) {
        part = E::kLeftHand;
      }
    }
    entry.setSpeciesPart(E::kPerson, part);
    note(trace, "mesh rule 7: the folder gives age %d, part %d: a person mesh", directory.age,
         part);
    return true;
  }

  // 8. Otherwise only an xskin name with a body id.
  if (!xskin || bodyId < 0) {
    note(trace, "mesh rule 8: %s: not a mesh", xskin ? "no body id" : "not an xskin name");
    return false;
  }
  const uint8_t anyBuild = build ? build : E::kAnyBuild;
  // An adult body must state its build, while an adult head without one fits any build.
  if (adult && build && suffix == 0) {
    entry.setAge(adult);
    entry.setBuildTone(build, E::kAnyTone);
    entry.setSpeciesPart(E::kPerson, E::kBody);
  } else if (adult && suffix == 1) {
    entry.setAge(adult);
    entry.setBuildTone(anyBuild, E::kAnyTone);
    entry.setSpeciesPart(E::kPerson, E::kHead);
  } else if (child && suffix == 0) {
    entry.setAge(child);
    entry.setBuildTone(E::kAnyBuild, E::kAnyTone);
    entry.setSpeciesPart(E::kPerson, E::kBody);
  } else if (child && suffix == 1) {
    entry.setAge(child);
    entry.setBuildTone(E::kAnyBuild, E::kAnyTone);
    entry.setSpeciesPart(E::kPerson, E::kHead);
  } else if (suffix >= 2) {
    // Indexed by suffix - 2: "head-catbody-head" is suffix 2, a cat head, and "pelvis-dogbody" is
    // suffix 5, a dog body. Gender and build play no part, but the body id is still required.
    static const uint8_t kSpecies[] = {E::kCat, E::kDog, E::kCat, E::kDog};
    static const uint8_t kParts[] = {E::kHead, E::kHead, E::kBody, E::kBody};
    entry.setAge(E::kAnyAge);
    entry.setBuildTone(E::kAnyBuild, E::kAnyTone);
    entry.setSpeciesPart(kSpecies[suffix - 2], kParts[suffix - 2]);
  } else {
    note(trace,
         "mesh rule 8: gender, build and suffix class match no person, cat or dog mesh: not a "
         "mesh");
    return false;
  }
  note(trace, "mesh rule 8: age %d, species %d, part %d", entry.age(), entry.species(),
       entry.part());
  return true;
}

bool classifyTexture(std::string_view fullName, TDirectoryClass directory, TCustomNames& custom,
                     TCatalogueEntry& entry, std::string* trace) {
  const std::string_view name = baseName(fullName);
  entry.setKind(E::kKindTexture);

  // 1. Body id in characters 2..4; head-style names begin with "C".
  int bodyId = threeDigits(name, 1);
  const bool headStyle = !name.empty() && lowerAscii(name[0]) == 'c';
  bool isCustom = false;
  note(trace, "texture rule 1: body id %d%s", bodyId, headStyle ? ", head-style name" : "");
  // 2. The marker: character (custom name length + 9) after a custom name, else character 13.
  long marker = 12;
  // A name with digits keeps marker 12: in "B012fafitlgt" the gender is at index 4, the build at 6
  // and the tone at 9.
  if (bodyId < 0) {
    size_t length = 0;
    const int index = custom.firstPrefixOf(name, length);
    if (index >= 0) {
      isCustom = true;
      bodyId = 1000 + index;
      // The gender follows the custom name directly: for "Robefafitlgt" the length is 4 and the
      // marker 12, so marker - 8 is 4, "fa".
      marker = static_cast<long>(length) + 8;
      note(trace, "texture rule 2: begins with custom skin %d, marker at character %ld", index,
           marker + 1);
    }
  }

  // 3. Gender 8 before the marker, build 6 before, tone 3 before.
  const std::string_view gender = at(name, marker - 8, 2);
  const uint8_t adult = adultGender(gender);
  const uint8_t child = childGender(gender);
  const uint8_t build = buildOf(at(name, marker - 6, 3));
  const uint8_t tone = toneOf(at(name, marker - 3, 3));
  uint8_t headTone = 0, headAge = 0;
  // Head names leave out the build, so the tone stands where the build would be. "C012falgt" has
  // "lgt" at index 6 and nothing at 9, which gives a light tone and a woman's age.
  if (!build && !tone && (headStyle || isCustom)) {
    headTone = toneOf(at(name, marker - 6, 3));
    headAge = adult ? adult : child;
  }
  note(trace, "texture rule 3: gender \"%s\", build \"%s\", tone \"%s\"%s%s", text(gender).c_str(),
       text(at(name, marker - 6, 3)).c_str(), text(at(name, marker - 3, 3)).c_str(),
       headTone ? ", head tone from characters before" : "", "");
  entry.bodyId = bodyId;

  // 4. The folder decides.
  if (directory.known()) {
    // Unlike a mesh, a texture takes its age from the name; the folder gives only the part.
    const uint8_t age = adult ? adult : child ? child : E::kAnyAge;
    const uint8_t foundTone = tone ? tone : headTone;
    entry.setAge(age);
    entry.setBuildTone(build ? build : E::kAnyBuild, foundTone ? foundTone : E::kAnyTone);
    uint8_t part = directory.part;
    if (part == E::kEitherHand && name.size() > 2) {
      if (lowerAscii(name[2]) == 'r') part = E::kRightHand;
      if (lowerAscii(name[2]) == 'l') part = E::kLeftHand;
    }
    entry.setSpeciesPart(E::kPerson, part);
    note(trace, "texture rule 4: the folder gives part %d: a person texture, age %d", part, age);
    return true;
  }

  // 5. A person texture by its name.
  if (bodyId >= 0) {
    // A head tone is looked for only when tone is 0, so the head test below cannot overlap the two
    // body tests.
    if (tone && build && adult) {
      entry.setAge(adult);
      entry.setBuildTone(build, tone);
      entry.setSpeciesPart(E::kPerson, E::kBody);
      note(trace, "texture rule 5: adult body texture");
      return true;
    }
    if (tone && child) {
      entry.setAge(child);
      entry.setBuildTone(E::kAnyBuild, tone);
      entry.setSpeciesPart(E::kPerson, E::kBody);
      note(trace, "texture rule 5: child body texture");
      return true;
    }
    if (headTone && headAge) {
      entry.setAge(headAge);
      entry.setBuildTone(E::kAnyBuild, headTone);
      entry.setSpeciesPart(E::kPerson, E::kHead);
      note(trace, "texture rule 5: head texture");
      return true;
    }
  }

  // 6. Animal textures by a word in the name.
  if (name.find("dog") != std::string_view::npos) {
    // Dog is tried before cat, so a name with both words is a dog. The search heeds case, and an
    // entry with no body id keeps -1.
    entry.setAge(E::kAnyAge);
    entry.setBuildTone(E::kAnyBuild, E::kAnyTone);
    entry.setSpeciesPart(E::kDog, E::kAnyPart);
    note(trace, "texture rule 6: \"dog\" in the name: a dog texture");
    return true;
  }
  if (name.find("cat") != std::string_view::npos) {
    entry.setAge(E::kAnyAge);
    entry.setBuildTone(E::kAnyBuild, E::kAnyTone);
    entry.setSpeciesPart(E::kCat, E::kAnyPart);
    note(trace, "texture rule 6: \"cat\" in the name: a cat texture");
    return true;
  }
  note(trace, "texture rules 5-6: %s: not a texture",
       bodyId < 0 ? "no body id and no \"dog\" or \"cat\""
                  : "gender, build and tone match no person texture");
  return false;
}

// The caller sets the kind and the body id, which holds the frame count. With keyframe set the
// result is always true; a skill is refused when neither its folder gives an age nor its name a
// species code.
bool classifyAnimation(std::string_view fullName, TDirectoryClass directory, bool keyframe,
                       TCatalogueEntry& entry, std::string* trace) {
  const std::string_view name = baseName(fullName);
  if (directory.age != E::kAnyAge) {
    // The folder overrules the name: even "d2" at the front is a person animation here.
    entry.setAge(directory.age);
    entry.setSpeciesPart(E::kPerson, E::kAnyPart);
    note(trace, "animation rule: the folder gives age %d: a person animation", directory.age);
    return true;
  }
  const std::string_view prefix = at(name, 0, 2);
  // A name shorter than 9 characters has an empty infix, which matches no code. "action-c2o" has
  // the prefix "ac" and the infix "c2", so it is a child's animation.
  const std::string_view infix = at(name, 7, 2);
  auto is = [](std::string_view code, const char* word) {
    return platform::equalsNoCase(code, word);
  };
  uint8_t species = 0;
  if (is(prefix, "d2")) {
    species = E::kDog;
  } else if (is(prefix, "k2")) {
    species = E::kCat;
  } else if (is(prefix, "a2") || is(prefix, "c2")) {
    species = E::kPerson;
  } else if (is(infix, "d2")) {
    species = E::kDog;
  } else if (is(infix, "k2")) {
    species = E::kCat;
  } else if (is(infix, "a2") || is(infix, "c2")) {
    species = E::kPerson;
  } else if (keyframe) {
    species = E::kPerson;
  } else {
    note(trace,
         "animation rule: neither \"%s\" (characters 1..2) nor \"%s\" (8..9) names a "
         "species: not an animation",
         text(prefix).c_str(), text(infix).c_str());
    return false;
  }
  // Adult stands for the infix "a2" and for keyframe files without a code.
  uint8_t age = E::kAdult;
  // This chain must try the prefix before the infix, as the species chain does, or species and age
  // could come from different codes.
  if (is(prefix, "k2") || is(prefix, "d2")) {
    age = E::kAnyAge;
  } else if (is(prefix, "a2")) {
    age = E::kAdult;
  } else if (is(prefix, "c2")) {
    age = E::kChild;
  } else if (is(infix, "k2") || is(infix, "d2")) {
    age = E::kAnyAge;
  } else if (is(infix, "c2")) {
    age = E::kChild;
  }
  entry.setAge(age);
  entry.setSpeciesPart(species, E::kAnyPart);
  note(trace, "animation rule: prefix \"%s\", infix \"%s\": species %d, age %d",
       text(prefix).c_str(), text(infix).c_str(), species, age);
  return true;
}

}  // namespace catalogue_rules
