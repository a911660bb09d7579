#include "FramesDocument.h"

#include "JsonWriter.h"
#include "animation/Animation.h"

void cliWriteFrames(TJsonWriter& json, const TAnimation& animation) {
  // Keys in sorted order, as in the documents the JSON library builds.
  json.beginObject();
  json.key("frames").value(animation.frameCount);
  json.key("length").value(animation.length);
  json.key("poses").beginArray();
  for (int f = 0; f < animation.frameCount; ++f) {
    const TPose& pose = *animation.frame(f);
    json.beginObject();
    json.key("rotations").beginArray();
    for (int b = 0; b < pose.boneCount(); ++b) {
      const TQuaternion& q = pose.rotation(b);
      const float values[4] = {q.w, q.x, q.y, q.z};
      json.reals(values, 4);
    }
    json.endArray();
    json.key("translations").beginArray();
    for (int b = 0; b < 2; ++b) {
      const TVector3& t = pose.translation(b);
      const float values[3] = {t.x, t.y, t.z};
      json.reals(values, 3);
    }
    json.endArray();
    json.endObject();
  }
  json.endArray();
  json.endObject();
}
