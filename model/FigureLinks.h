// What a figure hands to the view once its bone matrices are computed: deforming a part with
// them and drawing it. The drawing code (OpenGL, outside the core) installs its
// implementation here; until it does, parts are not drawn (the per-frame update still
// computes every bone matrix).
#pragma once

#include <cstdio>
#include <string>

#include "model/Pose.h"
#include "model/Skeleton.h"

class TMesh;

class TPartOutput {
 public:
  virtual ~TPartOutput() = default;
  // Deforms the part into the shared output vertices.
  virtual void deform(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) = 0;
  // Deforms the part and draws it with its texture.
  virtual void deformAndDraw(TMesh& part, const TBoneMatrixSet& matrices, const TPose& pose) = 0;
};

inline TPartOutput*& partOutput() {
  static TPartOutput* output = nullptr;
  return output;
}

namespace figure_messages {
inline constexpr const char* kUnexpected = "Unexpected data in file";
inline constexpr const char* kCreate = "Failed to create figure";
inline constexpr const char* kData = "Data error";
inline constexpr const char* kData2 = "Data error 2";
inline constexpr const char* kData3 = "Data error 3";
inline constexpr const char* kOpenOutput = "Failed to open output file";
inline constexpr const char* kSingular = "Cannot invert a singular matrix";
inline constexpr const char* kNothingToExport = "Nothing to export: the figure has no part";
}  // namespace figure_messages
