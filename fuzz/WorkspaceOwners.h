// The owners of the workspace file's sections, as the program has them: the camera and lights,
// the file catalogue's search paths and remembered folders, and the view's graphics options.
#pragma once

#include <vector>

#include "assets/Catalogue.h"
#include "model/ByteCursor.h"
#include "model/LightRig.h"
#include "model/TokenLine.h"
#include "render/ViewScene.h"
#include "scene/Workspace.h"

struct TWorkspaceOwners {
  TLightRig lights;
  TFileCatalogue catalogue;
  TGraphicsOptions options;
  TTokenLine scratch;

  std::vector<TSectionReader> readers() {
    return {[this](const char* first, TByteCursor& t) {
              return lights.readCameraSection(first, scratch, t);
            },
            [this](const char* first, TByteCursor& t) {
              TTokenLine tag;
              tag.splitString(first, ' ');
              return catalogue.readWorkspaceSection(tag, t);
            },
            [this](const char* first, TByteCursor& t) { return options.readSection(first, t); }};
  }
};
