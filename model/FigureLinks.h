// What a figure hands to the mesh side once its bone matrices are computed: deforming a part
// with them, drawing it, writing it into an OBJ file and importing an OBJ file as a prop. The
// drawing and OBJ code installs its implementation here; until it does, parts are not drawn
// (the per-frame update still computes every bone matrix), and OBJ export and import report
// that they are not available.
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
  // Writes the deformed part into the open OBJ file under the group name; base is the
  // running OBJ vertex number. nullptr on success, else the message.
  virtual const char* writeObjPart(FILE* file, TMesh& part, const TBoneMatrixSet& matrices,
                                   const TPose& pose, int& base, const char* group,
                                   int skeleton) = 0;
  // Reads the OBJ file into the part, bound to the skeleton.
  virtual const char* importObj(TMesh& part, const std::string& path, int skeleton, bool bind) = 0;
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
// Reported while no OBJ writer is built in.
inline constexpr const char* kObjUnavailable = "OBJ export and import are not available";
}  // namespace figure_messages
