/*
 * Dresses, poses, places and saves the stage figures, and carries out the numbered figure
 * commands. Commands take their argument from the shared context's selection value, and
 * makeCurrent has to point the mesh code at that context before parts load, deform or export. Each
 * update goes from pose through the placement matrix to bone matrices, which then deform the
 * parts. A skeleton change is only flagged when it happens; the next update or part export acts on
 * it by dropping the undo list and taking the rest pose. The plain figure stubs out undo and
 * outfit memory, and the editable figure at the end supplies both through the same virtual
 * methods.
 */
#include "scene/Figure.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/Catalogue.h"
#include "mesh/Deform.h"
#include "mesh/Obj.h"
#include "model/FigureLinks.h"
#include "platform/FileIO.h"
#include "sequencer/Sequencer.h"

namespace {

// Spare room added when the part list is full: the eight outfit parts fit the first reservation,
// and a ninth part asks for room for eight more.
constexpr int kPartGrowth = 8;

void resetPart(TMesh& part) {
  part.reset(TFaceList::Mode::kCompact, true);
}

}  // namespace

// The selection and the blend switch are handed over by address, so later changes to them reach
// the mesh code without another call. The context must therefore stay where it is in memory while
// it is current.
void TFigureContext::makeCurrent() {
  mesh.skeletons = skeletons;
  mesh.morphNames = morphNames;
  mesh.catalogue = catalogue;
  mesh.selection = &selection;
  mesh.blendSwitch = &blend;
  setCurrentMeshContext(&mesh);
}

// ---------------------------------------------------------------------------------------
// TFigure

TFigure::TFigure() {
  // All eight outfit slots exist from the start as empty meshes, so slots 0 to 7 can be indexed
  // before anything is loaded.
  parts.reserve(kPartGrowth);
  for (int p = 0; p < kOutfitParts; ++p) parts.push_back(std::make_unique<TMesh>());
}

TFigure::~TFigure() = default;

// The plain figure remembers nothing, so setFigureType finds no entry to load and leaves its parts
// empty.
int TFigure::OutfitEntry(int, int, int, int) {
  return -1;
}
bool TFigure::canUndo() {
  return false;
}
void TFigure::SaveUndoState() {}
void TFigure::UndoPose() {}
void TFigure::ClearUndo() {}
void TFigure::DumpUndo(FILE*) {}

// Without a context this does nothing, and whichever mesh context was current before stays so.
void TFigure::makeCurrent() {
  if (context_) context_->makeCurrent();
}

// The flag is set but not cleared here: going to another skeleton and back before the next update
// still counts as a change and resets the pose.
void TFigure::setSkeleton(int newSkeleton) {
  if (newSkeleton != skeleton) skeletonChanged = true;
  skeleton = newSkeleton;
}

void TFigure::selectPart(int partIndex, int newSkeleton) {
  makeCurrent();
  if (partIndex == -1) {
    addPart();
    return;
  }
  // An index without a part leaves currentPart as it was; loadIntoPart relies on this to detect a
  // bad index.
  if (part(partIndex)) currentPart = partIndex;
  if (newSkeleton >= 0) setSkeleton(newSkeleton);
}

// The search starts at slot 4, so the head, body and hand slots are not taken even when they are
// empty.
void TFigure::addPart() {
  makeCurrent();
  for (int p = kFirstProp; p < partCount(); ++p) {
    if (!parts[static_cast<size_t>(p)]->loaded) {
      currentPart = p;
      return;
    }
  }
  // Growing the list moves only the owning pointers; the meshes themselves stay at their
  // addresses.
  if (parts.size() == parts.capacity()) parts.reserve(parts.capacity() + kPartGrowth);
  parts.push_back(std::make_unique<TMesh>());
  currentPart = partCount() - 1;
}

const char* TFigure::loadIntoPart(int partIndex, const std::string& name) {
  selectPart(partIndex, -1);
  if (currentPart != partIndex || !context_) return nullptr;
  // A name the catalogue lacks should give a negative entry, and so does a missing catalogue; the
  // load is still attempted and any message comes back through the context's error text.
  const int entry = context_->catalogue ? context_->catalogue->findByDisplayName(name) : -1;
  parts[static_cast<size_t>(partIndex)]->loadPart(entry, skeleton);
  return context_->mesh.errorText;
}

const char* TFigure::importProp(const std::string& path) {
  // Clearing first also wipes the remembered props, so a later setFigureType does not load them
  // over the imported one.
  clearProps();
  addPart();
  makeCurrent();
  return importObj(*parts[static_cast<size_t>(currentPart)], path,
                   context_ ? context_->skeletons : nullptr, skeleton, true);
}

// Categories 0 and 1 use skeleton 0, while 2 and 3 use skeleton 1 if the list has it. Any other
// category, or a negative index for the cat or dog, keeps the present skeleton.
void TFigure::chooseSkeletonForMesh(int entry) {
  if (!context_ || !context_->catalogue || !context_->skeletons) return;
  const TSkeletonList& skeletons = *context_->skeletons;
  int chosen = -1;
  switch (context_->catalogue->category(entry)) {
    case 0:
    case 1:
      chosen = 0;
      break;
    case 2:
    case 3:
      if (skeletons.skeleton(1)) chosen = 1;
      break;
    case 4:
      chosen = skeletons.catIndex();
      break;
    case 5:
      chosen = skeletons.dogIndex();
      break;
    default:
      break;
  }
  if (chosen >= 0) setSkeleton(chosen);
}

void TFigure::setFigureType(int type, const char** partErrors) {
  makeCurrent();
  for (auto& p : parts) resetPart(*p);
  figureType = type;
  while (partCount() < kOutfitParts) parts.push_back(std::make_unique<TMesh>());
  // Slots load in order with the head first, because its mesh may switch the skeleton that this
  // and the later parts are loaded for.
  for (int p = 0; p < kOutfitParts; ++p) {
    TMesh& target = *parts[static_cast<size_t>(p)];
    const char* error = nullptr;
    // The value -2 reads the memory without changing it; -1 would erase the entry.
    const int mesh = OutfitEntry(1, type, p, -2);
    if (mesh >= 0) {
      if (p == kHeadPart) chooseSkeletonForMesh(mesh);
      makeCurrent();
      if (target.loadPart(mesh, skeleton) && context_) error = context_->mesh.errorText;
    }
    const int texture = OutfitEntry(0, type, p, -2);
    if (texture >= 0) {
      makeCurrent();
      // A mesh message takes precedence: a texture failure is reported only when the mesh of the
      // same slot gave none.
      if (target.loadPart(texture, skeleton) && context_ && !error) {
        error = context_->mesh.errorText;
      }
    }
    if (partErrors) partErrors[p] = error;
  }
}

// A result of -1 means either that no pose was available, in which case the shown pose is kept, or
// that no jump took place. A jump to time 0 is a real jump, so callers must compare with >= 0.
int TFigure::showAnimationFrame(int elapsedMs, int time, int expectedLength) {
  if (time >= 0) animation.setTime(time, expectedLength);
  int jump = -1;
  const TPose* shown = animation.step(elapsedMs, jump);
  if (!shown) return -1;
  pose.copy(*shown, true);
  return jump;
}

void TFigure::editJoint(int joint, const TQuaternion& change, int time, int before, int after) {
  if (!context_ || !context_->skeletons) return;
  // The undo state has to be recorded after beginEdit has set up the edit and before
  // applyJointEdit changes the keys.
  if (animation.beginEdit(*context_->skeletons, skeleton, joint, time, before, after)) {
    SaveUndoState();
  }
  animation.applyJointEdit(joint, change, time, before, after);
}

// Offsets beyond 1.5 either way are the facing layout, the rest stand in line. An offset of -1
// gives d = 2 and 1 gives d = -2; -2 turns the figure by 180 degrees and gives d = 1.5, while 2
// gives d = -1.5 without a turn.
void TFigure::buildPlacement(TMatrix4& placement, bool advanceSpin) {
  placement.setIdentity();
  const float o = slotOffset;
  float d;
  if (std::fabs(o) > 1.5f) {
    if (o < -1.5f) placement.rotateEuler(0, 180, 0);
    d = -0.75f * o;
  } else {
    d = -2 * o;
  }
  placement.translate(0, 0, d);
  // The factor is 1/72, so the standard height of 72 scales by 1 and a height of 36 halves the
  // figure vertically.
  placement.scale(1, height * 0.013888889f, 1);
  TMatrix4 turn;
  turn.setFromQuaternion(orientation);
  placement.applyAfter(turn);
  placement.translate(position.x, position.y, position.z);
  if (context_ && context_->spinMode > 0) {
    if (advanceSpin) {
      context_->spinAngle += context_->spinMode == 2 ? 5 : 1;
      // The angle wraps to stay within -180 to 180: at slow speed, 180 becomes 181 and then -180.
      if (context_->spinAngle > 180) context_->spinAngle = -180;
    }
    placement.rotateEuler(0, context_->spinAngle, 0);
  }
}

void TFigure::update() {
  // A hidden figure returns before the skeleton flag is looked at, so a skeleton change made while
  // hidden takes effect at the first update after it is shown.
  if (!context_ || hidden || !context_->skeletons) return;
  TSkeletonList& skeletons = *context_->skeletons;
  if (skeletonChanged && skeleton >= 0) {
    ClearUndo();
    skeletonChanged = false;
    context_->spinAngle = 0;
    if (skeletons.skeleton(skeleton)) skeletons.restPose(skeleton, pose);
  }
  buildPlacement(matrices.work, true);
  skeletons.allBoneTransforms(matrices, skeleton, pose, true, &matrices.work);
  // Deforming and drawing belong to the view's part output; without a view (the command
  // line) the update ends with the bone matrices.
  TPartOutput* output = partOutput();
  if (!output) return;
  makeCurrent();
  for (auto& p : parts) output->deformAndDraw(*p, matrices, pose);
}

// Handles a pending skeleton change as update does, but leaves the shared spin angle alone and
// passes no placement, so the part is deformed in the figure's own space.
void TFigure::updatePartForExport(int partIndex) {
  if (!context_ || !context_->skeletons) return;
  TSkeletonList& skeletons = *context_->skeletons;
  if (skeletonChanged && skeleton >= 0) {
    ClearUndo();
    skeletonChanged = false;
    if (skeletons.skeleton(skeleton)) skeletons.restPose(skeleton, pose);
  }
  skeletons.allBoneTransforms(matrices, skeleton, pose, true);
  TMesh* target = part(partIndex);
  if (!target) return;
  makeCurrent();
  deformMesh(*target, matrices, pose);
}

// Visibility and offset are first reset, so nothing carries over from the previous layout, and an
// unknown number shows the figure without offset. With layout 4, figure 0 gets -2, figure 1 gets 2
// and figures 2 and up are hidden.
void TFigure::applyLayout(int layout) {
  hidden = 0;
  slotOffset = 0;
  const int i = index;
  switch (layout) {
    case 0:  // "Two - no offset"
      hidden = i > 1;
      break;
    case 1:  // "Two - offset"
      if (i == 0) slotOffset = -1;
      if (i == 1) slotOffset = 1;
      hidden = i > 1;
      break;
    case 2:  // "Sim1"
      hidden = i != 0;
      break;
    case 3:  // "Sim2"
      hidden = i != 1;
      break;
    case 4:  // "Two - facing"
      if (i == 0) slotOffset = -2;
      if (i == 1) slotOffset = 2;
      hidden = i > 1;
      break;
    case 5:  // "Three - no offset"
      hidden = i > 2;
      break;
    case 6:  // "Four - no offset"
      hidden = i > 3;
      break;
    default:
      break;
  }
}

int TFigure::loadSelection() {
  if (!context_) return 0;
  const int entryIndex = context_->selection;
  const TCatalogueEntry* entry =
      context_->catalogue ? context_->catalogue->entry(entryIndex) : nullptr;
  if (entry) {
    const bool mesh = entry->kind() == TCatalogueEntry::kKindMesh;
    // The choice is remembered before the load is tried, so it stays in the outfit memory even if
    // the load then fails.
    OutfitEntry(mesh ? 1 : 0, figureType, currentPart, entryIndex);
    // Only a head mesh may change the skeleton, and it must do so before the part is told to load
    // for that skeleton.
    if (currentPart == kHeadPart && mesh) chooseSkeletonForMesh(entryIndex);
  }
  TMesh* target = part(currentPart);
  if (!target) return 0;
  makeCurrent();
  target->notify(kCmdLoadSelection, skeleton);
  return context_->mesh.errorText ? 1 : 0;
}

void TFigure::emptyProps() {
  for (int p = kFirstProp; p < partCount(); ++p) resetPart(*parts[static_cast<size_t>(p)]);
}

// Unlike emptyProps, this also forgets the props remembered for the current figure type, so
// setting that type again does not bring them back. Props beyond slot 7 have no memory to clear.
void TFigure::clearProps() {
  emptyProps();
  for (int p = kFirstProp; p < kOutfitParts; ++p) {
    OutfitEntry(1, figureType, p, -1);
    OutfitEntry(0, figureType, p, -1);
  }
}

void TFigure::startAction(int target) {
  if (!context_ || !context_->catalogue) return;
  // Target 2 gives each figure the selection at its own index; other targets use the first. A
  // figure whose index lies past the list keeps its animation as it is.
  const int slot = target == 2 ? index : 0;
  if (slot < 0 || slot >= static_cast<int>(context_->animationSelections.size())) return;
  const int entryIndex = context_->animationSelections[static_cast<size_t>(slot)];
  if (entryIndex < 0) {
    // "<Edit>": the figure's own animation, from its start.
    animation.restoreClipState();
    animation.currentTime = 0;
    return;
  }
  const TCatalogueEntry* found = context_->catalogue->entry(entryIndex);
  TSequencer* sequencer = context_->sequencer;
  const TClipDescriptor* clip = sequencer ? sequencer->clipOf(entryIndex) : nullptr;
  if (!found || !clip) return;
  const bool keyframe = found->kind() == TCatalogueEntry::kKindKeyframe;
  const int frames = found->bodyId;  // the catalogue's buffer is shared
  animation.viewClip(keyframe, frames, sequencer->sharedClip(), clip);
}

int TFigure::loadEntry(int catalogueEntry) {
  if (context_) context_->selection = catalogueEntry;
  return command(kCmdLoadSelection, 0);
}

// The meaning of selection depends on the code: a layout number, a catalogue entry, elapsed
// milliseconds for the advance, or a time for kCmdSetTime. Codes without a case of their own, such
// as kCmdReloadTexture, go on to the meshes below the switch.
int TFigure::command(int code, int target) {
  const int selection = context_ ? context_->selection : 0;
  switch (code) {
    case kCmdLayout:
      applyLayout(selection);
      return 0;
    case kCmdLoadSelection:
      return loadSelection();
    case kCmdClearProps:
      clearProps();
      return 0;
    case kCmdSaveClipState:
      animation.saveClipState();
      return 0;
    case kCmdRestoreClipState:
      animation.restoreClipState();
      return 0;
    case kCmdAdvance:
      return showAnimationFrame(selection, -1, -1) >= 0 ? 1 : 0;
    case kCmdStartAction:
      startAction(target);
      return 0;
    case kCmdSetTime:
      animation.setTime(selection, -1);
      return 0;
    case kCmdMoveOrTurn:
      if (context_ && context_->delta) {
        const TQuaternion& delta = *context_->delta;
        if (selection == kSelectionMove) {
          position.x += delta.x;
          position.y += delta.y;
          position.z += delta.z;
        } else {
          TQuaternion turned;
          TQuaternion::multiply(orientation, delta, turned);
          orientation = turned;
        }
      }
      return 0;
    case kCmdResetPlace:
      position = TVector3();
      orientation.setIdentity();
      return 0;
    case kCmdPartFlags: {
      // The low byte of the selection is the part number. The result is 1 for skinned plus 2 for
      // loaded, so 3 means both.
      const TMesh* target = part(selection & 0xFF);
      if (!target) return 0;
      return (target->skinned ? 1 : 0) | (target->loaded ? 2 : 0);
    }
    case kCmdUnsavedParts:
      // Mesh parts keep no unsaved changes of their own.
      return 0;
    default:
      break;
  }
  makeCurrent();
  if (target != 0) {
    for (auto& p : parts) p->notify(code, skeleton);
  } else if (TMesh* current = part(currentPart)) {
    current->notify(code, skeleton);
  }
  return 0;
}

namespace {

const char* const kPartGroups[4] = {"Head", "Body", "LHand", "RHand"};

// The OBJ's part (and material) name of a slot.
std::string objPartName(int slot) {
  return slot < kFirstProp ? std::string(kPartGroups[slot])
                           : "Prop" + std::to_string(slot - kFirstProp);
}

}  // namespace

// Returns nullptr on success, else a message. The target files are replaced only by the commit at
// the end, so each earlier return leaves them as they were.
const char* TFigure::exportObj(const std::string& path, const TPose* shownPose) {
  bool anyPart = false;
  for (const auto& p : parts) anyPart = anyPart || p->loaded;
  if (!anyPart) return figure_messages::kNothingToExport;

  // The files are written beside their targets and replace them together, or not at all: the
  // textures the parts wear and the material library naming them, the companion, then the
  // OBJ that refers to them.
  platform::TMultiFileSave save;
  const std::string stemPath = objSiblingPath(path, "");
  const size_t cut = stemPath.find_last_of("/\\");
  // The folder keeps its separator: a stemPath of "out/sim" splits into "out/" and "sim". The
  // material file then names textures without a folder, as in "sim-Head.bmp", so the exported
  // files can be moved together.
  const std::string folder = cut == std::string::npos ? std::string() : stemPath.substr(0, cut + 1);
  const std::string stem = stemPath.substr(folder.size());
  const TFileCatalogue* catalogue = context_ ? context_->catalogue : nullptr;
  std::string materials = "# The materials of " + stem + ".obj, one a part\n";
  std::vector<uint8_t> texture;
  for (int p = 0; p < partCount(); ++p) {
    const TMesh& target = *parts[static_cast<size_t>(p)];
    if (!target.loaded) continue;
    const std::string name = objPartName(p);
    materials += "\nnewmtl " + name + "\nKa 1 1 1\nKd 1 1 1\n";
    // A part whose texture is missing or unreadable is still exported; its material just has no
    // map_Kd line.
    if (!catalogue || target.textureIndex < 0 ||
        !catalogue->readEntryBytes(target.textureIndex, texture) || texture.empty()) {
      continue;
    }
    // The game's textures are bitmaps; the copy is named after the OBJ and the part.
    const std::string file = stem + "-" + name + ".bmp";
    if (!save.add(folder + file, texture.data(), texture.size())) {
      return figure_messages::kOpenOutput;
    }
    materials += "map_Kd " + file + "\n";
  }
  if (!save.add(objMaterialPath(path), materials.data(), materials.size())) {
    return figure_messages::kOpenOutput;
  }
  FILE* rev = save.add(objCompanionPath(path), false);
  FILE* obj = rev ? save.add(path, false) : nullptr;
  if (!obj) return figure_messages::kOpenOutput;
  std::fprintf(obj, "mtllib %s.mtl\n", stem.c_str());

  // The given pose replaces the figure's own shown pose and stays in place after the export.
  if (shownPose) pose.copy(*shownPose, true);
  TSkeletonList* skeletons = context_ ? context_->skeletons : nullptr;
  if (skeletons) {
    // An identity placement keeps the figure's position, turn, height and spin out of the exported
    // geometry.
    matrices.work.setIdentity();
    skeletons->allBoneTransforms(matrices, skeleton, pose, true, &matrices.work);
    const int bones = std::min(skeletons->boneCount(skeleton), kMaxBones);
    for (int b = 0; b < bones; ++b) {
      const char* boneName = skeletons->boneName(skeleton, b);
      if (!boneName || !*boneName) continue;
      // Copies are inverted because the parts written below still need the original matrices.
      TMatrix4 point = matrices.bones[b];
      TMatrix4 normal = matrices.rotations[b];
      if (!point.invert() || !normal.invert()) return figure_messages::kSingular;
      std::fprintf(rev, "%s\n", boneName);
      point.write(rev);
      normal.write(rev);
    }
  }

  makeCurrent();
  // OBJ files number their vertices from 1, and the numbering runs on through all groups of the
  // file.
  int base = 1;
  for (int p = 0; p < partCount(); ++p) {
    TMesh& target = *parts[static_cast<size_t>(p)];
    if (!target.loaded) continue;
    const std::string group = objPartName(p);
    if (const char* message =
            writeObjPart(obj, target, matrices, pose, base, group.c_str(), skeletons, skeleton)) {
      return message;
    }
  }
  if (!save.commit()) return figure_messages::kOpenOutput;
  return nullptr;
}

void TFigure::writeRecord(FILE* file) const {
  // The third number is 1 for a hidden figure. The fourth is the slot offset plus one, rounded:
  // offsets -1, 0 and 1 are written as 0, 1 and 2.
  std::fprintf(file, "f %d %d %d %d %d\n", index, skeleton != 0 ? 2 : 0, hidden ? 1 : 0,
               static_cast<int>(std::lround(slotOffset + 1)), skeleton);
  const TFileCatalogue* catalogue = context_ ? context_->catalogue : nullptr;
  if (catalogue) {
    for (int p = 0; p < partCount(); ++p) {
      const TMesh& target = *parts[static_cast<size_t>(p)];
      if (!target.loaded) continue;
      const std::string mesh = catalogue->displayName(target.meshIndex);
      const std::string texture = catalogue->displayName(target.textureIndex);
      // A part is recorded only when both its mesh and its texture have a catalogue name, so an
      // imported part without them is left out.
      if (mesh.empty() || texture.empty()) continue;
      std::fprintf(file, "m %d %s\n", p, mesh.c_str());
      std::fprintf(file, "t %d %s\n", p, texture.c_str());
    }
  }
  std::fprintf(file, "f - end\n");
}

void TFigure::writeState(FILE* file) const {
  // The second number is 1 for a visible figure, the reverse of the hidden flag in writeRecord.
  std::fprintf(file, "%d %d %d %d %d %7.4f %7.4f 0 0\n", index, hidden ? 0 : 1, figureType,
               skeleton, rememberedSelection, static_cast<double>(slotOffset),
               static_cast<double>(height));
  std::fprintf(file, "%7.4f %7.4f %7.4f\n", static_cast<double>(position.x),
               static_cast<double>(position.y), static_cast<double>(position.z));
  orientation.write(file);
}

std::string TFigure::name() const {
  return "Sim" + std::to_string(static_cast<long long>(index) + 1);
}

// ---------------------------------------------------------------------------------------
// TEditableFigure

TEditableFigure::TEditableFigure() {
  for (auto& what : outfit) {
    for (auto& part : what) {
      // Nothing remembered has to be -1, since 0 is a valid catalogue index that setFigureType
      // would load.
      for (int32_t& entry : part) entry = -1;
    }
  }
}

TEditableFigure::~TEditableFigure() = default;

// A value of -1 clears the entry, and -2 or lower only reads it. Note that the table is indexed by
// part before type, while the parameters come type first.
int TEditableFigure::OutfitEntry(int what, int type, int partIndex, int value) {
  if (type < 0 || type >= kOutfitTypes || partIndex < 0 || partIndex >= kOutfitParts) return -1;
  if (what != 0 && what != 1) return -1;
  int32_t& entry = outfit[what][partIndex][type];
  if (value >= -1) entry = value;
  return entry;
}

bool TEditableFigure::canUndo() {
  return !undo.empty();
}
void TEditableFigure::SaveUndoState() {
  undo.Record({CTavorinUndoObject::kPoseChange, 0, &animation});
}
void TEditableFigure::SavePlaceUndoState(bool withPose) {
  // The animation pointer stays null for a move or turn alone, so the record covers the pose only
  // when withPose asks for it.
  TUndoEntry entry{CTavorinUndoObject::kPlaceChange, 0, withPose ? &animation : nullptr};
  entry.position = &position;
  entry.orientation = &orientation;
  undo.Record(entry);
}
void TEditableFigure::SaveKeyTimesUndoState() {
  undo.Record({CTavorinUndoObject::kKeyTimesChange, 0, &animation});
}
// The popped entry is pointed at this figure's own animation, position and orientation before
// Restore writes through it. An entry of any other kind changes nothing.
void TEditableFigure::UndoPose() {
  TUndoEntry entry = undo.Pop();
  if (entry.kind == CTavorinUndoObject::kPlaceChange) {
    entry.animation = &animation;
    entry.position = &position;
    entry.orientation = &orientation;
    undo.Restore(entry);
    return;
  }
  if (entry.kind != CTavorinUndoObject::kPoseChange &&
      entry.kind != CTavorinUndoObject::kKeyTimesChange) {
    return;
  }
  entry.animation = &animation;
  undo.Restore(entry);
}
void TEditableFigure::ClearUndo() {
  undo.Clear();
}
void TEditableFigure::DumpUndo(FILE* file) {
  undo.Dump(file);
}
