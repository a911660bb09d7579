#include "scene/CatalogueCfp.h"

#include <string>

#include "animation/Animation.h"
#include "assets/Catalogue.h"

const char* loadCatalogueCfp(TAnimation& animation, int entry, const TFileCatalogue& catalogue,
                             const TSkeletonList& skeletons, int skeleton) {
  const TCatalogueEntry* found = catalogue.entry(entry);
  if (!found || found->kind() != TCatalogueEntry::kKindSkill) {
    return catalogue_messages::kInvalidEntity;
  }
  TChannelSet channels;
  for (const uint8_t joint : found->channels.translated) channels.addTranslated(joint);
  for (const uint8_t joint : found->channels.rotated) channels.addRotated(joint);
  channels.firstFrame = found->channels.firstFrame;
  channels.frameCount = found->channels.frameCount;
  const int frames = found->bodyId;

  // An archived data file is read from its copy in the temporary file.
  const char* message = nullptr;
  const std::string path = catalogue.extractedPath(entry, &message);
  if (message) return message;

  // The load replaces whatever the animation held: its store is emptied, so that loading a
  // skill again (the animation is a CFP clip by then) never appends to the frames before.
  animation.kind = TAnimation::kCfp;
  animation.reset(0);
  animation.length =
      (frames > 0 && frames <= TAnimation::kMaxFrames) ? frames * TAnimation::kFrameMs : 0;
  return animation.decodeCfp(path, skeletons, skeleton, &channels);
}
