// The undo list of an editable figure: records of pose changes (kind 29), whose words the
// figure's animation writes (the frames and joints an edit is about to change) and reads
// back on undo.
#pragma once

#include <cstdio>

#include "undo/UndoObject.h"

class CTavorinUndoObject : public CUndoObject {
 public:
  // A move or turn of the whole figure ("Change Figure"): seven reals, its position x, y, z
  // and its orientation w, x, y, z; then, when the move also changed the pose (feet kept
  // where they stand), the animation's undo words.
  static constexpr int kPlaceChange = 0;
  static constexpr int kPlaceWords = 7;
  static constexpr int kPoseChange = 29;
  // Keys moved in time (a drag on the timeline): the length, the key count and every key's
  // time, put back as they were when the key count still matches.
  static constexpr int kKeyTimesChange = 30;

  using CUndoObject::CUndoObject;

  // A record of the entry's kind; a pose change takes the animation's undo words, a place
  // change the figure's place (and the animation's words when the entry names one), a key
  // times change the animation's length and key times.
  void Record(const TUndoEntry& entry) override;
  // Puts a popped pose change back into the entry's animation, a place change into its
  // place.
  void Restore(const TUndoEntry& entry) override;
  // Lists the records, oldest first, each word as an integer, in hexadecimal and as a real.
  void Dump(FILE* file) override;

  // The listing's name of a record kind, 15 characters.
  static const char* kindName(int kind);
};
