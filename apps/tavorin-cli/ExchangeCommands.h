// The exchange formats of other tools: glTF export of the dressed figure, BVH motion in and out.
#pragma once

#include "Cli.h"

// export gltf GAMEFOLDER OUT.glb|OUT.gltf [--type T] [--skill PATH [INDEX] | --kfd FILE]
int cliRunExportGltf(const TCliArgs& args);
// import bvh FILE --skeleton SKEL [--map MAP] --out SKILL.cmx
int cliRunImportBvh(const TCliArgs& args);
// export bvh (--skill IN [INDEX] | --kfd IN) --skeleton SKEL --out OUT.bvh
int cliRunExportBvh(const TCliArgs& args);
