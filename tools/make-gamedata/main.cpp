// make-gamedata OUT [--scale N] [--seed S]
//
// Writes a complete small game installation under OUT/GameData in the game's own formats,
// with writers that share no code with the program's readers. The same seed always gives the
// same bytes (the seed changes the colours and the grain of the pictures). Text files end
// their lines with CR LF as the game's do. GameData/make-gamedata.lst lists the files written;
// a later run into the same folder first removes the files listed there.
//
// Figures stand upright, Y up, facing +Z, their left side towards +X. Mesh vertices are stored
// in the frame of their bone; stored quaternions are those whose matrix, built element by
// element the game's way, is the bone's rest rotation relative to its parent.
//
// What is written (paths below OUT; "->" names the default character part a file serves):
//
// GameData/adult-skeleton.cmx   text skeleton, 29 bones: ROOT PELVIS SPINE SPINE1 SPINE2 NECK
//                               HEAD, L_ARM L_ARM1 L_ARM2 L_HAND L_FINGER0 L_FINGER1 L_FINGER2,
//                               the same with R_, L_LEG L_LEG1 L_FOOT L_TOE0, the same with R_.
//                               The root's parent line is "NULL"; extra props block at bone 1.
// GameData/child-skeleton.cmx   text skeleton, the same 29 bones, smaller; extra block at bone 0.
//                               Both end with the suit and skill counts (0 and 0).
//
// Text files separate their items with single blanks, as the game's tools write them; binary
// skill containers hold their durations and distances as floats.
//
// Meshes whose names the name rules cannot classify sit in the folders whose directory rule
// classifies them (GameData\Obj<m|f|b|g>\<Head|Body|Hand>, GameData\ObjP, and Tex... alike):
// GameData/ObjM/Head/xskin-C001MA_Ross-HEAD-HEADB.skn          SKN  -> man head
// GameData/ObjM/Body/xskin-b001mafit_01-PELVIS-BODY.bmf        BMF  -> man body
// GameData/ObjM/Hand/xskin-hmlo-L_HAND-HANDML.skn              SKN  -> man and boy left hand
// GameData/ObjM/Hand/xskin-hmro-R_HAND-HANDMR.bmf              BMF  -> man and boy right hand
// GameData/ObjF/Hand/xskin-hflo-L_HAND-HANDFL.bmf              BMF  -> woman and girl left hand
// GameData/ObjF/Hand/xskin-hfro-R_HAND-HANDFR.skn              SKN  -> woman and girl right hand
// GameData/ObjB/Head/xskin-c001mc_ave-HEAD-HEAD.bmf            BMF  -> boy head
// GameData/ObjB/Body/xskin-b001mcchd_01-PELVIS-BODYCHD.skn     SKN  -> boy body
// GameData/ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn     SKN  -> girl body (the only
//                                                                      girl body mesh)
// GameData/ObjP/xskin-hat-HEAD-HAT.skn                         SKN  prop on HEAD
// GameData/ObjP/xskin-cup-R_HAND-CUP.bmf                       BMF  prop on R_HAND
// GameData/ObjP/xskin-book-L_HAND-BOOK.bmf                     BMF  prop on L_HAND
// GameData/TexM/Head/C001MAlgt_Ross.bmp                        8-bit  -> man head
// GameData/TexM/Body/B001MAFitlgt_relax.bmp                    24-bit -> man body
// GameData/TexM/Hand/HMLOlgt.bmp, HMROlgt.bmp                  8-bit  -> man and boy hands
// GameData/TexF/Hand/HFLOlgt.bmp, HFROlgt.bmp                  24-bit -> woman and girl hands
// GameData/TexB/Head/C001MClgt_ave.bmp                         24-bit -> boy head
// GameData/TexB/Body/B001MCChdlgt_boy01.bmp                    8-bit  -> boy body
// GameData/TexG/Body/B001FCChdlgt_girl02.bmp                   24-bit -> girl body
// GameData/TexP/prop-hat.bmp 8-bit 32x32, prop-cup.bmp 24-bit 30x20 (rows padded),
//               prop-book.bmp 8-bit 32x32
//
// GameData/Skins/skins.far  FAR v1. Top-level members (so that their display names are the
// default names) hold parts that the name rules classify:
//   xskin-c006fa_deb-HEAD-HEAD.bmf       -> woman head      C006FAlgt_deb.bmp 8-bit -> woman head
//   xskin-b008fafit_01-PELVIS-BODY.skn   -> woman body      B008FAFitlgt_TWif.bmp 24-bit -> body
//   xskin-c001fc_amanda-HEAD-HEAD.skn    -> girl head       C001FClgt_Amanda01.bmp 8-bit -> girl
//                                           head (the only girl head texture)
//   members in inner folders, classified by name only:
//   Skins\xskin-b002mafat_01-PELVIS-BODY.bmf, Textures\B002MAFatmed_plaid.bmp (24-bit)
//   Skins\xskin-c002ma_dan-HEAD-HEAD.skn,     Textures\C002MAdrk_dan.bmp (8-bit)
//   Skins\xskin-b003faskn_01-PELVIS-BODY.skn, Textures\B003FASknlgt_jeans.bmp (8-bit)
//   readme.txt (not a game file type)
//
// Skills: the skill name and the animation name are the same, so the CFP file is
// <skill>.cfp beside its container (or in the same archive and inner folder).
// GameData/Animation/Adult/a2o-wave.cmx + a2o-wave.cfp   text skill, adult, 40 frames
// GameData/Animation/Adult/a2o-idle.cmx + a2o-idle.cfp   text skill, adult, 60 frames
// GameData/Animation/Adult/a2o-stretch.kfd               keyframe file, 3 keys, 30 frames
// GameData/Animation/Child/c2o-wave.cmx + c2o-wave.cfp   text skill, child, 40 frames
// GameData/Animation/animations.cmx.bcf   binary container: skeletons "kat" and "dog", one
//                                          suit, skills a2o-walk (32 frames), a2o-jump (24),
//                                          c2o-walk (28); with a2o-walk.cfp, a2o-jump.cfp,
//                                          c2o-walk.cfp beside it
// GameData/Animation/Animals.far  FAR v1:
//   Animations\kat_skeleton.cmx.bcf  skeleton "kat" (21 bones) and skill k2o-walk (24 frames)
//   Animations\k2o-walk.cfp
//   Animations\dog_skeleton.cmx.bcf  skeleton "dog" (21 bones), skills d2o-walk (24), d2o-wag (32)
//   Animations\d2o-walk.cfp, Animations\d2o-wag.cfp
//   Animations\a2o-shrug.cmx + Animations\a2o-shrug.cfp   text skill inside the archive
// GameData/Skins/Pets/  skins of the cat and the dog (bones of the "kat" and "dog" skeletons),
//                       classified by name: xskin-b001cat_01-PELVIS-CATBODY.skn,
//                       xskin-c001cat_01-HEAD-CATBODY-HEAD.bmf, B001cat_tabby.bmp (8-bit),
//                       C001cat_tabby.bmp (24-bit), xskin-b001dog_01-PELVIS-DOGBODY.bmf,
//                       xskin-c001dog_01-HEAD-DOGBODY-HEAD.skn, B001dog_spotty.bmp (24-bit),
//                       C001dog_spotty.bmp (8-bit)
//
// --scale N adds N more classified items: textures, meshes, text skills (each with its CFP
// file) and keyframe files, named so the name rules classify them (hands go to the Hand
// folders). A quarter are loose files in GameData/Skins/ExtraNN and GameData/Animation/ExtraNN
// (up to 400 a folder), the rest members of GameData/Skins/ScaleNN.far (about 2500 members an
// archive). Every item adds exactly one .bmp, .skn, .bmf, .kfd or .cfp file or member. No
// scale item is a girl's body mesh or a girl's head texture, so the defaults above stay the
// first of their kind.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Animation.h"
#include "Body.h"
#include "Bytes.h"
#include "Textures.h"

namespace gamedata {
namespace {

constexpr double kPi = 3.14159265358979323846;
const V3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

std::string mesh(const SkinFile& skin, bool binary) {
  return binary ? bmfBinary(skin) : sknText(skin);
}

std::string bitmap(const Picture& picture, bool eightBit) {
  return eightBit ? bmp8(picture) : bmp24(picture);
}

// Writes the files below the output folder and lists them in GameData/make-gamedata.lst, so
// that the next run into the same folder removes what this one wrote (and nothing else)
// before writing afresh.
class Writer {
 public:
  explicit Writer(std::filesystem::path root) : root_(std::move(root)) {
    std::ifstream previous(root_ / kManifest, std::ios::binary);
    std::string line;
    while (std::getline(previous, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.find("..") != std::string::npos || line[0] == '/') continue;
      std::error_code ignored;
      std::filesystem::remove(root_ / line, ignored);
    }
  }
  void file(const std::string& relative, const std::string& bytes) {
    writeFile(root_ / relative, bytes);
    manifest_.line("%s", relative.c_str());
    ++files_;
  }
  void finish() { writeFile(root_ / kManifest, manifest_.data()); }
  int files() const { return files_; }

 private:
  static constexpr const char* kManifest = "GameData/make-gamedata.lst";
  std::filesystem::path root_;
  Text manifest_;
  int files_ = 0;
};

std::vector<Swing> walkSwings() {
  return {
      {"L_LEG", kX, 0, 25, 0, 1},     {"R_LEG", kX, 0, 25, kPi, 1}, {"L_LEG1", kX, 20, 18, 0, 1},
      {"R_LEG1", kX, 20, 18, kPi, 1}, {"L_FOOT", kX, 0, 10, 0, 1},  {"R_FOOT", kX, 0, 10, kPi, 1},
      {"L_ARM1", kX, 0, 20, kPi, 1},  {"R_ARM1", kX, 0, 20, 0, 1},  {"L_ARM2", kX, -15, 8, 0, 1},
      {"R_ARM2", kX, -15, 8, kPi, 1}, {"SPINE", kY, 0, 5, 0, 1},    {"PELVIS", kY, 0, -6, 0, 1},
      {"HEAD", kX, 0, 2, 0, 2}};
}

std::vector<Swing> waveSwings() {
  return {{"R_ARM", kZ, -10, 0, 0, 1},
          {"R_ARM1", kZ, -100, 5, 0, 1},
          {"R_ARM2", kZ, -30, 25, 0, 3},
          {"R_HAND", kZ, 0, 10, kPi / 2, 3}};
}

std::vector<Swing> animalWalk() {
  return {{"L_LEG", kX, 0, 20, 0, 1}, {"R_LEG", kX, 0, 20, kPi, 1}, {"L_ARM", kX, 0, 20, kPi, 1},
          {"R_ARM", kX, 0, 20, 0, 1}, {"TAIL", kY, 0, 15, 0, 1},    {"HEAD", kX, 0, 3, 0, 2}};
}

void writeSkills(Writer& out, const Skeleton& adult, const Skeleton& child, const Skeleton& kat,
                 const Skeleton& dog) {
  const std::string dir = "GameData/Animation/";
  const Skill wave = makeSkill(adult, "a2o-wave", 40, {"R_ARM", "R_ARM1", "R_ARM2", "R_HAND"},
                               waveSwings(), {}, false);
  const Skill idle = makeSkill(adult, "a2o-idle", 60, {"PELVIS", "SPINE", "SPINE1", "NECK", "HEAD"},
                               {{"SPINE", kX, 0, 2, 0, 1},
                                {"SPINE1", kX, 0, 2, 1, 1},
                                {"NECK", kY, 0, 10, 0, 1},
                                {"HEAD", kX, 0, 4, 0, 2}},
                               {{"PELVIS", {0.01, 0, 0}, 0, 1}}, false);
  const Skill childWave = makeSkill(child, "c2o-wave", 40, {"R_ARM", "R_ARM1", "R_ARM2", "R_HAND"},
                                    waveSwings(), {}, false);
  for (const Skill* skill : {&wave, &idle}) {
    out.file(dir + "Adult/" + skill->name + ".cmx", skillText(*skill));
    out.file(dir + "Adult/" + skill->name + ".cfp", skillCfp(*skill));
  }
  out.file(dir + "Child/c2o-wave.cmx", skillText(childWave));
  out.file(dir + "Child/c2o-wave.cfp", skillCfp(childWave));

  // A keyframe animation: rest, arms raised over the head, rest.
  const std::vector<Swing> reach = {{"L_ARM1", kZ, 140, 0, 0, 1},
                                    {"R_ARM1", kZ, -140, 0, 0, 1},
                                    {"SPINE1", kX, -8, 0, 0, 1},
                                    {"HEAD", kX, -15, 0, 0, 1}};
  out.file(dir + "Adult/a2o-stretch.kfd",
           keyframeFile({posedFrame(adult, 0, {}, {}), posedFrame(adult, 15, reach, {0, 0.03, 0}),
                         posedFrame(adult, 29, {}, {})},
                        30, 30));

  Skill walk = makeSkill(adult, "a2o-walk", 32, {}, walkSwings(),
                         {{"PELVIS", {0, 0.015, 0}, kPi / 2, 2}}, true);
  walk.motions[0].tagged = true;
  const Skill jump = makeSkill(adult, "a2o-jump", 24,
                               {"PELVIS", "L_LEG", "L_LEG1", "R_LEG", "R_LEG1", "L_ARM1", "R_ARM1"},
                               {{"L_ARM1", kZ, 50, 50, -kPi / 2, 1},
                                {"R_ARM1", kZ, -50, 50, kPi / 2, 1},
                                {"L_LEG", kX, -15, 15, kPi / 2, 1},
                                {"R_LEG", kX, -15, 15, kPi / 2, 1},
                                {"L_LEG1", kX, 25, -25, kPi / 2, 1},
                                {"R_LEG1", kX, 25, -25, kPi / 2, 1}},
                               {{"PELVIS", {0, 0.06, 0}, 0, 1}}, false);
  const Skill childWalk = makeSkill(child, "c2o-walk", 28, {}, walkSwings(),
                                    {{"PELVIS", {0, 0.01, 0}, kPi / 2, 2}}, true);
  const Suit suit{
      "casual",
      {{"PELVIS", "xskin-b001mafit_01-PELVIS-BODY"}, {"HEAD", "xskin-C001MA_Ross-HEAD-HEADB"}}};
  out.file(dir + "animations.cmx.bcf",
           skillContainer({&kat, &dog}, {suit}, {walk, jump, childWalk}));
  const Skill* const binarySkills[] = {&walk, &jump, &childWalk};
  for (const Skill* skill : binarySkills) out.file(dir + skill->name + ".cfp", skillCfp(*skill));

  FarBuilder far;
  const Skill katWalk =
      makeSkill(kat, "k2o-walk", 24, {}, animalWalk(), {{"PELVIS", {0, 0.005, 0}, 0, 2}}, true);
  far.add("Animations\\kat_skeleton.cmx.bcf", skillContainer({&kat}, {}, {katWalk}));
  far.add("Animations\\k2o-walk.cfp", skillCfp(katWalk));
  const Skill dogWalk =
      makeSkill(dog, "d2o-walk", 24, {}, animalWalk(), {{"PELVIS", {0, 0.01, 0}, 0, 2}}, true);
  const Skill dogWag =
      makeSkill(dog, "d2o-wag", 32, {"TAIL", "TAIL1", "TAIL2"},
                {{"TAIL", kY, 0, 30, 0, 4}, {"TAIL1", kY, 0, 20, 1, 4}}, {}, false);
  far.add("Animations\\dog_skeleton.cmx.bcf", skillContainer({&dog}, {}, {dogWalk, dogWag}));
  far.add("Animations\\d2o-walk.cfp", skillCfp(dogWalk));
  far.add("Animations\\d2o-wag.cfp", skillCfp(dogWag));
  const Skill shrug =
      makeSkill(adult, "a2o-shrug", 20, {"L_ARM", "R_ARM", "HEAD"},
                {{"L_ARM", kZ, 0, 12, 0, 1}, {"R_ARM", kZ, 0, -12, 0, 1}, {"HEAD", kX, 0, 5, 0, 1}},
                {}, false);
  far.add("Animations\\a2o-shrug.cmx", skillText(shrug));
  far.add("Animations\\a2o-shrug.cfp", skillCfp(shrug));
  out.file(dir + "Animals.far", far.build());

  // Skins of the cat and the dog, classified by their names.
  Random pets(0x5EED);
  const Look tabby{{200, 140, 70}, {120, 80, 40}, {200, 140, 70}, {230, 220, 200}, {90, 60, 40}};
  const Look spotted{{235, 230, 220}, {40, 35, 30}, {235, 230, 220}, {60, 50, 40}, {40, 35, 30}};
  out.file("GameData/Skins/Pets/xskin-b001cat_01-PELVIS-CATBODY.skn",
           sknText(petBodySkin(kat, "xskin-b001cat_01-PELVIS-CATBODY", "B001cat_tabby")));
  out.file("GameData/Skins/Pets/xskin-c001cat_01-HEAD-CATBODY-HEAD.bmf",
           bmfBinary(petHeadSkin(kat, "xskin-c001cat_01-HEAD-CATBODY-HEAD", "C001cat_tabby")));
  out.file("GameData/Skins/Pets/B001cat_tabby.bmp", bmp8(bodyPicture(tabby, pets, 32)));
  out.file("GameData/Skins/Pets/C001cat_tabby.bmp", bmp24(handPicture(tabby, pets, 32)));
  out.file("GameData/Skins/Pets/xskin-b001dog_01-PELVIS-DOGBODY.bmf",
           bmfBinary(petBodySkin(dog, "xskin-b001dog_01-PELVIS-DOGBODY", "B001dog_spotty")));
  out.file("GameData/Skins/Pets/xskin-c001dog_01-HEAD-DOGBODY-HEAD.skn",
           sknText(petHeadSkin(dog, "xskin-c001dog_01-HEAD-DOGBODY-HEAD", "C001dog_spotty")));
  out.file("GameData/Skins/Pets/B001dog_spotty.bmp", bmp24(bodyPicture(spotted, pets, 32)));
  out.file("GameData/Skins/Pets/C001dog_spotty.bmp", bmp8(handPicture(spotted, pets, 32)));
}

struct People {
  Look man, woman, boy, girl;
};

void writePeople(Writer& out, Random& random, const Skeleton& adult, const Skeleton& child,
                 const People& look) {
  const Build man{1.0, 1.1, 0.95, 1.0, 8};
  const Build woman{0.9, 0.88, 1.12, 0.95, 8};
  const Build boy{1.0, 1.0, 1.0, 1.12, 8};
  const Build girl{0.95, 0.95, 1.05, 1.12, 8};
  const std::string g = "GameData/";

  out.file(g + "ObjM/Head/xskin-C001MA_Ross-HEAD-HEADB.skn",
           mesh(headSkin(adult, man, "xskin-C001MA_Ross-HEAD-HEADB", "C001MAlgt_Ross"), false));
  out.file(
      g + "ObjM/Body/xskin-b001mafit_01-PELVIS-BODY.bmf",
      mesh(bodySkin(adult, man, "xskin-b001mafit_01-PELVIS-BODY", "B001MAFitlgt_relax"), true));
  out.file(g + "ObjM/Hand/xskin-hmlo-L_HAND-HANDML.skn",
           mesh(handSkin(adult, true, "xskin-hmlo-L_HAND-HANDML", "HMLOlgt"), false));
  out.file(g + "ObjM/Hand/xskin-hmro-R_HAND-HANDMR.bmf",
           mesh(handSkin(adult, false, "xskin-hmro-R_HAND-HANDMR", "HMROlgt"), true));
  out.file(g + "ObjF/Hand/xskin-hflo-L_HAND-HANDFL.bmf",
           mesh(handSkin(adult, true, "xskin-hflo-L_HAND-HANDFL", "HFLOlgt"), true));
  out.file(g + "ObjF/Hand/xskin-hfro-R_HAND-HANDFR.skn",
           mesh(handSkin(adult, false, "xskin-hfro-R_HAND-HANDFR", "HFROlgt"), false));
  out.file(g + "ObjB/Head/xskin-c001mc_ave-HEAD-HEAD.bmf",
           mesh(headSkin(child, boy, "xskin-c001mc_ave-HEAD-HEAD", "C001MClgt_ave"), true));
  out.file(
      g + "ObjB/Body/xskin-b001mcchd_01-PELVIS-BODYCHD.skn",
      mesh(bodySkin(child, boy, "xskin-b001mcchd_01-PELVIS-BODYCHD", "B001MCChdlgt_boy01"), false));
  out.file(g + "ObjG/Body/xskin-b001fcchd_01-PELVIS-BODYCHD.skn",
           mesh(bodySkin(child, girl, "xskin-b001fcchd_01-PELVIS-BODYCHD", "B001FCChdlgt_girl02"),
                false));
  out.file(g + "ObjP/xskin-hat-HEAD-HAT.skn",
           mesh(propSkin(adult, Prop::Hat, "xskin-hat-HEAD-HAT", "prop-hat"), false));
  out.file(g + "ObjP/xskin-cup-R_HAND-CUP.bmf",
           mesh(propSkin(adult, Prop::Cup, "xskin-cup-R_HAND-CUP", "prop-cup"), true));
  out.file(g + "ObjP/xskin-book-L_HAND-BOOK.bmf",
           mesh(propSkin(adult, Prop::Book, "xskin-book-L_HAND-BOOK", "prop-book"), true));

  out.file(g + "TexM/Head/C001MAlgt_Ross.bmp", bitmap(headPicture(look.man, random, 64), true));
  out.file(g + "TexM/Body/B001MAFitlgt_relax.bmp",
           bitmap(bodyPicture(look.man, random, 64), false));
  out.file(g + "TexM/Hand/HMLOlgt.bmp", bitmap(handPicture(look.man, random, 32), true));
  out.file(g + "TexM/Hand/HMROlgt.bmp", bitmap(handPicture(look.man, random, 32), true));
  out.file(g + "TexF/Hand/HFLOlgt.bmp", bitmap(handPicture(look.woman, random, 32), false));
  out.file(g + "TexF/Hand/HFROlgt.bmp", bitmap(handPicture(look.woman, random, 32), false));
  out.file(g + "TexB/Head/C001MClgt_ave.bmp", bitmap(headPicture(look.boy, random, 64), false));
  out.file(g + "TexB/Body/B001MCChdlgt_boy01.bmp", bitmap(bodyPicture(look.boy, random, 64), true));
  out.file(g + "TexG/Body/B001FCChdlgt_girl02.bmp",
           bitmap(bodyPicture(look.girl, random, 64), false));
  out.file(g + "TexP/prop-hat.bmp",
           bitmap(propPicture({90, 60, 40}, {200, 40, 40}, random, 32, 32), true));
  out.file(g + "TexP/prop-cup.bmp",
           bitmap(propPicture({230, 230, 220}, {40, 90, 180}, random, 30, 20), false));
  out.file(g + "TexP/prop-book.bmp",
           bitmap(propPicture({120, 30, 30}, {220, 190, 90}, random, 32, 32), true));

  FarBuilder far;
  far.add("xskin-c006fa_deb-HEAD-HEAD.bmf",
          mesh(headSkin(adult, woman, "xskin-c006fa_deb-HEAD-HEAD", "C006FAlgt_deb"), true));
  far.add("C006FAlgt_deb.bmp", bitmap(headPicture(look.woman, random, 64), true));
  far.add(
      "xskin-b008fafit_01-PELVIS-BODY.skn",
      mesh(bodySkin(adult, woman, "xskin-b008fafit_01-PELVIS-BODY", "B008FAFitlgt_TWif"), false));
  far.add("B008FAFitlgt_TWif.bmp", bitmap(bodyPicture(look.woman, random, 64), false));
  far.add(
      "xskin-c001fc_amanda-HEAD-HEAD.skn",
      mesh(headSkin(child, girl, "xskin-c001fc_amanda-HEAD-HEAD", "C001FClgt_Amanda01"), false));
  far.add("C001FClgt_Amanda01.bmp", bitmap(headPicture(look.girl, random, 64), true));

  const Build fat{1.25, 1.15, 1.2, 1.05, 8};
  const Build skinny{0.8, 0.85, 1.0, 0.95, 8};
  far.add("Skins\\xskin-b002mafat_01-PELVIS-BODY.bmf",
          mesh(bodySkin(adult, fat, "xskin-b002mafat_01-PELVIS-BODY", "B002MAFatmed_plaid"), true));
  far.add("Textures\\B002MAFatmed_plaid.bmp",
          bitmap(bodyPicture(makeLook(random, 1), random, 64), false));
  far.add("Skins\\xskin-c002ma_dan-HEAD-HEAD.skn",
          mesh(headSkin(adult, man, "xskin-c002ma_dan-HEAD-HEAD", "C002MAdrk_dan"), false));
  far.add("Textures\\C002MAdrk_dan.bmp",
          bitmap(headPicture(makeLook(random, 2), random, 64), true));
  far.add(
      "Skins\\xskin-b003faskn_01-PELVIS-BODY.skn",
      mesh(bodySkin(adult, skinny, "xskin-b003faskn_01-PELVIS-BODY", "B003FASknlgt_jeans"), false));
  far.add("Textures\\B003FASknlgt_jeans.bmp",
          bitmap(bodyPicture(makeLook(random, 0), random, 64), true));
  far.add("readme.txt", "Skins of the demo game folder.\r\n");
  out.file(g + "Skins/skins.far", far.build());
}

// The extra items of --scale.
class Scaler {
 public:
  Scaler(Writer& out, Random& random, const Skeleton& adult, const Skeleton& child)
      : out_(out), random_(random), adult_(adult), child_(child) {}

  void run(int count) {
    for (int i = 0; i < count; ++i) item(i);
    flushArchive();
  }

 private:
  static constexpr int kArchiveMembers = 2500;
  static constexpr int kFolderFiles = 400;

  void put(bool loose, const std::string& looseFolder, const std::string& innerFolder,
           const std::string& name, const std::string& bytes) {
    if (loose) {
      out_.file(looseFolder + "/" + name, bytes);
    } else {
      archive_.add(innerFolder + "\\" + name, bytes);
    }
  }

  void flushArchive() {
    if (archive_.count() == 0) return;
    char name[64];
    std::snprintf(name, sizeof name, "GameData/Skins/Scale%02d.far", archives_++);
    out_.file(name, archive_.build());
    archive_ = FarBuilder();
  }

  void item(int i) {
    const bool loose = i % 4 == 3;
    if (!loose && static_cast<int>(archive_.count()) >= kArchiveMembers) flushArchive();
    char folder[64];
    std::snprintf(folder, sizeof folder, "GameData/Skins/Extra%02d", loose_ / kFolderFiles);
    char animFolder[64];
    std::snprintf(animFolder, sizeof animFolder, "GameData/Animation/Extra%02d",
                  loose_ / kFolderFiles);
    if (loose) ++loose_;
    const int id = 100 + i % 900;
    const int person = random_.below(3);  // man, woman, boy
    const bool child = person == 2;
    const Skeleton& sk = child ? child_ : adult_;
    static const char* const builds[] = {"fit", "fat", "skn"};
    static const char* const Builds[] = {"Fit", "Fat", "Skn"};
    static const char* const tones[] = {"lgt", "med", "drk"};
    const int build = random_.below(3), tone = random_.below(3);
    const Look look = makeLook(random_, tone);
    const bool eightBit = random_.below(2) == 0;
    char name[128];
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
      case 3: {  // textures
        const int sub = random_.below(loose ? 3 : 2);
        if (sub == 0) {
          std::snprintf(name, sizeof name, "C%03d%s%s_s%05d.bmp", id,
                        person == 0   ? "MA"
                        : person == 1 ? "FA"
                                      : "MC",
                        tones[tone], i);
          put(loose, folder, "Textures", name, bitmap(headPicture(look, random_, 16), eightBit));
        } else if (sub == 1) {
          if (child)
            std::snprintf(name, sizeof name, "B%03d%sChd%s_s%05d.bmp", id,
                          random_.below(2) ? "MC" : "FC", tones[tone], i);
          else
            std::snprintf(name, sizeof name, "B%03d%s%s%s_s%05d.bmp", id, person ? "FA" : "MA",
                          Builds[build], tones[tone], i);
          put(loose, folder, "Textures", name, bitmap(bodyPicture(look, random_, 16), eightBit));
        } else {
          const char* letters = person == 0 ? "M" : person == 1 ? "F" : "B";
          std::snprintf(name, sizeof name, "H%s%cs%05d%s.bmp", person == 1 ? "F" : "M",
                        random_.below(2) ? 'L' : 'R', i, tones[tone]);
          out_.file(std::string("GameData/Tex") + letters + "/Hand/" + name,
                    bitmap(handPicture(look, random_, 8), eightBit));
        }
        break;
      }
      case 4:
      case 5:
      case 6:
      case 7: {  // meshes
        const bool binary = random_.below(2) == 0;
        const int sub = random_.below(loose ? 3 : 2);
        const Build shape{build == 1 ? 1.2 : build == 2 ? 0.85 : 1.0, 1.0, 1.0, 1.0, 4};
        std::string skinName;
        std::string bytes;
        if (sub == 0) {
          const char* gender = person == 0        ? "ma"
                               : person == 1      ? "fa"
                               : random_.below(2) ? "mc"
                                                  : "fc";
          std::snprintf(name, sizeof name, "xskin-c%03d%s_s%05d-HEAD-HEAD", id, gender, i);
          bytes = mesh(headSkin(sk, shape, name, "head"), binary);
        } else if (sub == 1) {
          if (child)
            std::snprintf(name, sizeof name, "xskin-b%03dmcchd_s%05d-PELVIS-BODY", id, i);
          else
            std::snprintf(name, sizeof name, "xskin-b%03d%s%s_s%05d-PELVIS-BODY", id,
                          person ? "fa" : "ma", builds[build], i);
          bytes = mesh(bodySkin(sk, shape, name, "body"), binary);
        } else {
          const bool left = random_.below(2) == 0;
          std::snprintf(name, sizeof name, "xskin-h%s%05d-%s_HAND-HAND", person == 1 ? "f" : "m", i,
                        left ? "L" : "R");
          const char* letters = person == 0 ? "M" : person == 1 ? "F" : "B";
          out_.file(
              std::string("GameData/Obj") + letters + "/Hand/" + name + (binary ? ".bmf" : ".skn"),
              mesh(handSkin(sk, left, name, "hand"), binary));
          break;
        }
        put(loose, folder, "Skins", std::string(name) + (binary ? ".bmf" : ".skn"), bytes);
        break;
      }
      case 8: {  // a text skill and its CFP file
        std::snprintf(name, sizeof name, "%s-s%05d", child ? "c2o" : "a2o", i);
        const Skill skill =
            makeSkill(sk, name, 8 + random_.below(8), {"NECK", "HEAD", "L_ARM1", "R_ARM1"},
                      {{"HEAD", kY, 0, 10.0 + random_.below(20), 0, 1},
                       {"L_ARM1", kX, 0, 15, 0, 1},
                       {"R_ARM1", kX, 0, 15, kPi, 1}},
                      {}, false);
        put(loose, animFolder, "Animations", skill.name + ".cmx", skillText(skill));
        put(loose, animFolder, "Animations", skill.name + ".cfp", skillCfp(skill));
        break;
      }
      default: {  // a keyframe file
        std::snprintf(name, sizeof name, "a2o-k%05d.kfd", i);
        const std::vector<Swing> bend = {{"SPINE1", kX, 10.0 + random_.below(20), 0, 0, 1}};
        put(loose, animFolder, "Animations", name,
            keyframeFile({posedFrame(adult_, 0, {}, {}), posedFrame(adult_, 9, bend, {})}, 10, 10));
        break;
      }
    }
  }

  Writer& out_;
  Random& random_;
  const Skeleton& adult_;
  const Skeleton& child_;
  FarBuilder archive_;
  int archives_ = 0;
  int loose_ = 0;
};

int usage() {
  std::fprintf(stderr, "usage: make-gamedata OUT [--scale N] [--seed S]\n");
  return 2;
}

bool number(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end && end != text && *end == '\0' && value >= 0;
}

int run(int argc, char** argv) {
  std::string target;
  long long scale = 0, seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--scale" || arg == "--seed") && i + 1 < argc) {
      long long value = 0;
      if (!number(argv[++i], value)) return usage();
      (arg == "--scale" ? scale : seed) = value;
    } else if (!arg.empty() && arg[0] != '-' && target.empty()) {
      target = arg;
    } else {
      return usage();
    }
  }
  if (target.empty() || scale > 30000) return usage();

  Writer out{std::filesystem::path(target)};
  Random random(static_cast<std::uint64_t>(seed) * 0x2545F4914F6CDD1Dull + 1);
  const Skeleton adult = humanSkeleton(true);
  const Skeleton child = humanSkeleton(false);
  const Skeleton kat = animalSkeleton(false);
  const Skeleton dog = animalSkeleton(true);
  out.file("GameData/adult-skeleton.cmx", textSkeleton(adult, true));
  out.file("GameData/child-skeleton.cmx", textSkeleton(child, false));
  People people;
  people.man = makeLook(random, 0);
  people.woman = makeLook(random, 0);
  people.boy = makeLook(random, 0);
  people.girl = makeLook(random, 0);
  writePeople(out, random, adult, child, people);
  writeSkills(out, adult, child, kat, dog);
  Scaler(out, random, adult, child).run(static_cast<int>(scale));
  out.finish();
  std::printf("make-gamedata: %d files written to %s\n", out.files(), target.c_str());
  return 0;
}

}  // namespace
}  // namespace gamedata

int main(int argc, char** argv) {
  try {
    return gamedata::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-gamedata: %s\n", e.what());
    return 1;
  }
}
