/*
 * Saves a figure's place, pose or key times as data words and puts them back, on top of the base
 * class's record and word rings. Record counts the words first, reserves them with push, then
 * writes them through the base's single shared stream; Restore reads them in the same order, so
 * the two must change together. Restore takes an entry filled from Pop, to which the caller adds
 * the objects to write into, and must run before another record reuses the words.
 */
#include "undo/TavorinUndo.h"

#include "animation/Animation.h"
#include "model/Math.h"

namespace {

const char* const kKindNames[30] = {
    "  Change Figure", "    Change Part", "    Change View", "    Change Pose", "     Mouse Mode",
    "           Undo", "   Select clear", "     Select all", "  Select groups", "    Select copy",
    "     Hide clear", "       Hide all", "    Hide groups", "      Hide copy", "   Unhide clear",
    "     Unhide all", "  Unhide groups", "    Unhide copy", "    Unhide part", "Selected points",
    "     All points", "    Selected UV", "         All UV", " Selected blend", "      All blend",
    "       Save all", "   Select Morph", "   Delete Morph", "      Add Morph", "    Change Pose",
};

}  // namespace

// Kinds 0 to 29 index the table; any other, such as the -1 of an empty Pop, gets a text padded to
// the same width, so the listing's columns stay aligned.
const char* CTavorinUndoObject::kindName(int kind) {
  return kind >= 0 && kind < 30 ? kKindNames[kind] : "      Undefined";
}

void CTavorinUndoObject::Record(const TUndoEntry& entry) {
  const bool pose = entry.kind == kPoseChange && entry.animation;
  const bool place = entry.kind == kPlaceChange && entry.position && entry.orientation;
  const bool placeAndPose = place && entry.animation;
  const bool keys = entry.kind == kKeyTimesChange && entry.animation;
  // The count must equal what is written below, or the next record's words would overlap. Five
  // keys take 2 + 5 = 7 words; an entry lacking the pointers its kind needs takes 0.
  const int n = pose           ? entry.animation->undoWords()
                : placeAndPose ? kPlaceWords + entry.animation->undoWords()
                : place        ? kPlaceWords
                : keys         ? 2 + entry.animation->frameCount
                               : 0;
  const int position = push(entry.kind, entry.data, n);
  // With n = 0 the record is already listed, carrying only the caller's data value, and there is
  // nothing to write.
  if (position < 0) return;
  if (pose) entry.animation->writeUndo(streamAt(position));
  if (keys) {
    TIntStream& words = streamAt(position);
    const TAnimation& a = *entry.animation;
    words.writeInt(a.length);
    words.writeInt(a.frameCount);
    for (int k = 0; k < a.frameCount; ++k) words.writeInt(a.frame(k)->owner[0]);
  }
  if (place) {
    TIntStream& words = streamAt(position);
    for (float v : {entry.position->x, entry.position->y, entry.position->z}) words.writeReal(v);
    const TQuaternion& q = *entry.orientation;
    for (float v : {q.w, q.x, q.y, q.z}) words.writeReal(v);
    // Passes on the same stream rather than calling streamAt again, so the pose words follow the
    // seven reals instead of overwriting them.
    if (placeAndPose) entry.animation->writeUndo(words);
  }
}

void CTavorinUndoObject::Restore(const TUndoEntry& entry) {
  if (entry.kind == kPoseChange && entry.animation) {
    entry.animation->readUndo(streamAt(entry.data));
  } else if (entry.kind == kKeyTimesChange && entry.animation) {
    TIntStream& words = streamAt(entry.data);
    TAnimation& a = *entry.animation;
    const int length = words.readInt();
    const int count = words.readInt();
    // Keys added or taken away since: the times no longer belong to these keys.
    if (a.kind != TAnimation::kKeyframes || count != a.frameCount) return;
    // Nothing in the animation has been touched before this point, so a mismatch leaves it as it
    // was.
    a.length = length;
    for (int k = 0; k < count; ++k) a.frame(k)->owner[0] = words.readInt();
    a.selectKeyAt(a.selectedTime);
    a.unchanged = false;
  } else if (entry.kind == kPlaceChange && entry.position && entry.orientation) {
    TIntStream& words = streamAt(entry.data);
    entry.position->x = words.readReal();
    entry.position->y = words.readReal();
    entry.position->z = words.readReal();
    TQuaternion& q = *entry.orientation;
    q.w = words.readReal();
    q.x = words.readReal();
    q.y = words.readReal();
    q.z = words.readReal();
    // The word count tells the two forms apart: exactly 7 is a place alone, more means pose words
    // follow.
    if (entry.animation && entry.words > kPlaceWords) entry.animation->readUndo(words);
  }
}

void CTavorinUndoObject::Dump(FILE* file) {
  if (!file) return;
  std::fputs("\n\n*********************** Undo structure ***************************\n\n", file);
  if (empty()) {
    std::fputs("Undo structure empty\n\n", file);
    return;
  }
  for (int i = 0; i < size(); ++i) {
    const TRecord& record = recordAt(i);
    std::fprintf(file, "%3d %s %5d %5d", positionAt(i), kindName(record.kind), record.data,
                 record.words);
    if (record.words <= 0) {
      std::fputs("\n\n", file);
      continue;
    }
    for (int w = 0; w < record.words; ++w) {
      // The position is wrapped for each word, so a record that runs over the end of the pool
      // lists correctly.
      const int32_t value = word(record.data + w);
      if (w > 0) std::fprintf(file, "    %s             ", "              ");
      std::fprintf(file, "   %11d | %08x | %10.7f\n", value, static_cast<unsigned>(value),
                   static_cast<double>(TIntStream::fixedToReal(value)));
    }
    std::fputs("\n", file);
  }
  std::fputs("\n\n*********************** End of Undo structure ***************************\n\n",
             file);
}
