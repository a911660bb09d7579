// The frames of an animation as JSON, as the cfp command prints them: every frame's rotations
// (w, x, y, z per bone) and the translations of bones 0 and 1.
#pragma once

class TAnimation;
class TJsonWriter;

// Writes {"frames": N, "length": MS, "poses": [{"rotations": [...], "translations": [...]}]}.
void cliWriteFrames(TJsonWriter& json, const TAnimation& animation);
