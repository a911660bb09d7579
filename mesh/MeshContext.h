// The mesh members of the figure context: what every mesh part shares while it loads,
// deforms and draws. The figure context embeds one TMeshContext and points its references at
// its own members when the world fills it; meshes reach it through the current context.
#pragma once

#include <cstdint>

#include "mesh/Bitmap.h"
#include "mesh/MeshTypes.h"
#include "model/ValueArray.h"

class TSkeletonList;
class TNameTable;
class TFileCatalogue;

struct TMeshContext {
  // Set by the figure context when the world fills it.
  TSkeletonList* skeletons = nullptr;  // bone names and indices per skeleton selector
  TNameTable* morphNames = nullptr;    // morph channel names; part records add to it
  TFileCatalogue* catalogue = nullptr;
  const int* morphMode = nullptr;        // absent at first; 2 applies every morph target fully
  const int* selection = nullptr;        // the figure context's current selection value
  const uint8_t* blendSwitch = nullptr;  // the figure context's blend switch; absent reads as on

  // Owned here.
  const char* errorText = nullptr;  // message of the last part load, or none
  TValueArray recordNames;          // scratch: name indices while a part record is read
  TValueArray conversion;           // scratch: SKN conversion
  COGLTextureLoader textureLoader;  // loads every mesh texture
  TOutputArray output;              // the deformed vertices of the last deformed mesh

  bool blendOn() const { return blendSwitch == nullptr || *blendSwitch != 0; }
  int morphModeValue() const { return morphMode ? *morphMode : 0; }
};

// The context that meshes use; a figure makes its context current before it works on parts.
TMeshContext* currentMeshContext();
void setCurrentMeshContext(TMeshContext* context);
