// What the figures need of the sequencer: the shared clip animation whose frames the clips
// of a sequence view. The sequencer installs its factory here; until it does, the world holds
// no sequencer and starting an action has no source.
#pragma once

#include <memory>

class TAnimation;

class TSequencerLink {
 public:
  virtual ~TSequencerLink() = default;
  // The animation that holds the frames every clip of a run views.
  virtual TAnimation* sharedClip() = 0;
};

using TSequencerFactory = std::unique_ptr<TSequencerLink> (*)();

inline TSequencerFactory& sequencerFactory() {
  static TSequencerFactory factory = nullptr;
  return factory;
}

inline std::unique_ptr<TSequencerLink> makeSequencer() {
  return sequencerFactory() ? sequencerFactory()() : nullptr;
}
