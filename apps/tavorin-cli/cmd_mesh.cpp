// tavorin-cli mesh GAMEFOLDER NAME [--skeleton N]: one catalogue entry loaded into a mesh part
// (its counts, the bones it uses, its bounding box), or the load message.
// tavorin-cli bmp PATH: one BMP file's size and colour depth, or the read message.
#include <cstdio>

#include "Cli.h"
#include "assets/Catalogue.h"
#include "mesh/Bitmap.h"
#include "mesh/Mesh.h"
#include "mesh/MeshContext.h"
#include "model/Skeleton.h"

namespace {

// The skeleton the figure would choose for a head mesh of this category.
int headSkeleton(int category, const TSkeletonList& skeletons) {
  if (category == 2 || category == 3) return 1;
  // Cat and dog heads need their own skeleton to be loaded. With category 4 and a catIndex() of -1
  // the result is 0, the same as for any category not named here.
  if (category == 4 && skeletons.catIndex() >= 0) return skeletons.catIndex();
  if (category == 5 && skeletons.dogIndex() >= 0) return skeletons.dogIndex();
  return 0;
}

nlohmann::json bitmapJson(const COGLBitmap& bitmap) {
  return {{"width", bitmap.width()},
          {"height", bitmap.info().height},
          {"bits", bitmap.info().bitsPerPixel}};
}

int runMesh(const TCliArgs& input) {
  static const char* usage = "mesh GAMEFOLDER NAME [--skeleton N]";
  TCliArgs args = input;
  std::string skeletonText;
  bool missing = false;
  const bool skeletonGiven = cliTakeOption(args, "--skeleton", skeletonText, missing);
  if (missing || args.size() != 2) return cliUsage(usage);
  long long skeletonValue = 0;
  // The upper limit keeps the later cast to int exact. Without the option the value stays 0, which
  // is the skeleton used for entries that are not heads.
  if (skeletonGiven &&
      (!cliParseInt(skeletonText, skeletonValue) || skeletonValue < 0 || skeletonValue > 1000))
    return cliUsage(usage);

  const std::string game = cliAbsolute(args[0]);
  TSkeletonList skeletons;
  // A skeleton failure is only reported on stderr; the command goes on with whatever was loaded.
  if (const char* message = skeletons.loadStartupSkeletons(game, nullptr))
    std::fprintf(stderr, "%s\n", message);
  TFileCatalogue catalogue;
  catalogue.addSearchPath(game);
  catalogue.reload(skeletons, nullptr);

  TNameTable morphNames;
  TMeshContext context;
  context.skeletons = &skeletons;
  context.catalogue = &catalogue;
  context.morphNames = &morphNames;
  // The current context is a pointer to a local of this function. It has to be set before loadPart
  // and is cleared straight after it, ahead of every return below, so that it never outlives the
  // object.
  setCurrentMeshContext(&context);

  const int index = catalogue.findByDisplayName(args[1]);
  int skeleton = static_cast<int>(skeletonValue);
  // The entry may be null for an unknown name, so each use below tests it first.
  const TCatalogueEntry* entry = catalogue.entry(index);
  const bool texture = entry && entry->kind() == TCatalogueEntry::kKindTexture;
  // An explicit --skeleton wins; the choice by category applies to head meshes only.
  if (!skeletonGiven && entry && entry->part() == TCatalogueEntry::kHead)
    skeleton = headSkeleton(catalogue.category(index), skeletons);

  TMesh mesh;
  const bool failed = mesh.loadPart(index, skeleton);
  setCurrentMeshContext(nullptr);
  // loadPart returns true on failure, with its reason left in the context. When there is no entry
  // there is no file to name either, so the game folder and the requested name stand in for the
  // path.
  if (failed) {
    const std::string file = entry ? catalogue.filePath(index) : game + " (" + args[1] + ")";
    return cliFail(context.errorText ? context.errorText : "No entity found", file);
  }

  nlohmann::json bones = nlohmann::json::array();
  for (int bone : mesh.bonesUsed()) {
    // Names come from the same skeleton the mesh was loaded for. A bone without a name gives an
    // empty string, so the array keeps one item per bone used.
    const char* name = skeletons.boneName(skeleton, bone);
    bones.push_back(name ? name : "");
  }
  TVector3 min, max;
  mesh.boundingBox(min, max, true);
  const float low[3] = {min.x, min.y, min.z}, high[3] = {max.x, max.y, max.z};
  // Null unless the entry is a texture and its bitmap was loaded. The loader belongs to the local
  // context, so it can still be read after the context was detached.
  const nlohmann::json textureJson =
      texture && context.textureLoader.loaded() ? bitmapJson(context.textureLoader) : nullptr;
  return cliPrint({{"vertices", mesh.main.positions.count()},
                   {"uvs", mesh.uvs.count()},
                   {"faces", mesh.faces.countFaces()},
                   {"blends", mesh.blend.positions.count()},
                   {"morphs", mesh.morphCount()},
                   {"bones", std::move(bones)},
                   {"bbox", {cliVector(low, 3), cliVector(high, 3)}},
                   {"texture", textureJson}});
}

int runBmp(const TCliArgs& args) {
  static const char* usage = "bmp PATH";
  if (args.size() != 1) return cliUsage(usage);
  COGLBitmap bitmap;
  if (const char* message = bitmap.readFile(cliAbsolute(args[0]))) {
    return cliFail(message, cliAbsolute(args[0]));
  }
  return cliPrint(bitmapJson(bitmap));
}

// The usage text is repeated from runMesh, as is the one of bmp from runBmp; a change to the
// options has to be made in both places.
TCliCommand meshCommand("mesh", "mesh GAMEFOLDER NAME [--skeleton N]",
                        "one catalogue entry loaded as a mesh part: counts, bones and box",
                        runMesh);
TCliCommand bmpCommand("bmp", "bmp PATH", "one BMP file: width, height and bits per pixel", runBmp);

}  // namespace
