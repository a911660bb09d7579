// The exchange formats of other tools: glTF export of the dressed figure, BVH motion in and out.
#pragma once

#include "Cli.h"

// export gltf GAMEFOLDER OUT.glb|OUT.gltf [--type T] [--skill PATH [INDEX] | --kfd FILE]
int cliRunExportGltf(const TCliArgs& args);
