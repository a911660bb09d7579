// What an editable figure needs of its undo list: records of pose changes that the figure's
// animation writes and restores. The undo list itself (the ring of records and data words)
// installs its factory here; until it does, figures have no undo list and every undo call
// does nothing.
#pragma once

#include <cstdio>
#include <memory>

class TAnimation;

class TUndoLink {
 public:
  static constexpr int kPoseChange = 29;

  virtual ~TUndoLink() = default;
  // True when a record can be undone.
  virtual bool canUndo() const = 0;
  // Pushes a record of the pose-change kind for the animation.
  virtual void recordPoseChange(TAnimation& animation) = 0;
  // Pops the newest record; a pose-change record is restored into the animation.
  virtual void undo(TAnimation& animation) = 0;
  virtual void clear() = 0;
  // Writes the list to the open text file.
  virtual void dump(FILE* file) const = 0;
};

// Makes an undo list with room for the given records and data words.
using TUndoFactory = std::unique_ptr<TUndoLink> (*)(int records, int words);

inline TUndoFactory& undoFactory() {
  static TUndoFactory factory = nullptr;
  return factory;
}

// An undo list from the installed factory, or none while no undo list is built in.
inline std::unique_ptr<TUndoLink> makeUndoList(int records, int words) {
  return undoFactory() ? undoFactory()(records, words) : nullptr;
}
