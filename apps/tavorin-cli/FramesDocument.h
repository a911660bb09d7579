// The frames of an animation as JSON, as the cfp command prints them: every frame's rotations
// (w, x, y, z per bone) and the translations of bones 0 and 1.
#pragma once

#include "animation/Animation.h"

class TJsonWriter;

// Writes {"frames": N, "length": MS, "poses": [{"rotations": [...], "translations": [...]}]}
// of a skill's CFP frames as they are decoded, a block of frames at a time: set as the
// animation's frame sink for a load, then finish.
class TFramesWriter final : public TCfpFrameSink {
 public:
  explicit TFramesWriter(TJsonWriter& json) : json_(json) {}

  void take(const TCfpFrames& frames) override;
  // Ends the document. When no frames came through the sink, the animation's own frames are
  // written.
  void finish(const TAnimation& animation);

 private:
  TJsonWriter& json_;
  bool begun_ = false;
};

// The document of the animation's own frames.
void cliWriteFrames(TJsonWriter& json, const TAnimation& animation);
