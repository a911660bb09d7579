/*
 * Stores pose changes as runs of integer words in the base class's ring, restores them and prints
 * the list as text. Record reserves the run first, then has the animation fill it. Restore has the
 * animation read from the position that Pop left in the entry, so it must run before another
 * record reuses those words.
 */
#include "undo/TavorinUndo.h"

#include "animation/Animation.h"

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

const char* CTavorinUndoObject::kindName(int kind) {
  return kind >= 0 && kind < 30 ? kKindNames[kind] : "      Undefined";
}

void CTavorinUndoObject::Record(const TUndoEntry& entry) {
  const bool pose = entry.kind == kPoseChange && entry.animation;
  // Other kinds reserve no words, and push keeps entry.data itself as their value.
  const int n = pose ? entry.animation->undoWords() : 0;
  const int position = push(entry.kind, entry.data, n);
  // A position of -1 means no run was reserved: the count was zero or larger than the pool.
  if (pose && position >= 0) entry.animation->writeUndo(streamAt(position));
}

void CTavorinUndoObject::Restore(const TUndoEntry& entry) {
  if (entry.kind != kPoseChange || !entry.animation) return;
  entry.animation->readUndo(streamAt(entry.data));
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
    // The first number is the ring slot, so it wraps to 0 after capacity - 1.
    std::fprintf(file, "%3d %s %5d %5d", positionAt(i), kindName(record.kind), record.data,
                 record.words);
    if (record.words <= 0) {
      std::fputs("\n\n", file);
      continue;
    }
    for (int w = 0; w < record.words; ++w) {
      const int32_t value = word(record.data + w);
      // Later words are indented 4 + 14 + 13 = 31 columns, the width of the record header that
      // precedes the first word.
      if (w > 0) std::fprintf(file, "    %s             ", "              ");
      std::fprintf(file, "   %11d | %08x | %10.7f\n", value, static_cast<unsigned>(value),
                   static_cast<double>(TIntStream::fixedToReal(value)));
    }
    std::fputs("\n", file);
  }
  std::fputs("\n\n*********************** End of Undo structure ***************************\n\n",
             file);
}
