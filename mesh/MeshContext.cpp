/*
 * Keeps a plain, non-owning pointer to the current context, null until set.
 */
#include "mesh/MeshContext.h"

namespace {
TMeshContext* gCurrent = nullptr;
}

TMeshContext* currentMeshContext() {
  return gCurrent;
}

void setCurrentMeshContext(TMeshContext* context) {
  gCurrent = context;
}
