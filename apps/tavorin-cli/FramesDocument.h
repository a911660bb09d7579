// The frames of an animation as JSON, as the cfp command prints them: every frame's rotations
// (w, x, y, z per bone) and the translations of bones 0 and 1.
#pragma once

#include <memory>

#include "animation/Animation.h"

class TJsonWriter;

// Writes {"frames": N, "length": MS, "poses": [{"rotations": [...], "translations": [...]}]}
// as the frames come from the decoder: set as an animation's frame sink for a load, then
// finish. The reals are formatted on helper threads while the decoder goes on.
class TFramesWriter final : public TCfpFrameSink {
 public:
  explicit TFramesWriter(TJsonWriter& json);
  ~TFramesWriter() override;
  TFramesWriter(const TFramesWriter&) = delete;
  TFramesWriter& operator=(const TFramesWriter&) = delete;

  void begin(int frames) override;
  void frames(int first, const TPose* poses, int count) override;
  // Ends the document. When no frames came through the sink, the animation's own frames are
  // written.
  void finish(const TAnimation& animation);

 private:
  class TUnits;
  void start(int frames, int length);

  TJsonWriter& json_;
  std::unique_ptr<TUnits> units_;
  bool begun_ = false;
};

// The document of the animation's own frames.
void cliWriteFrames(TJsonWriter& json, const TAnimation& animation);
