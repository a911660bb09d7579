/*
 * Fills the figures' outfits from the catalogue, writes and restores those choices, and changes
 * parts of the current figure. A choice is addressed by type, slot and mesh or texture, and holds
 * a catalogue index. applyDefaults fills the empty ones with what defaultPart finds by name or,
 * failing that, by matching age, part and species. Written choices carry the display name, and
 * readPartChoice looks the index up by that name, so a catalogue in a different order does not
 * upset them. OutfitEntry is called with -2 to ask for the present index.
 */
#include "scene/Assembly.h"

#include "assets/Catalogue.h"
#include "platform/Paths.h"
#include "scene/Figure.h"
#include "scene/World.h"

namespace assembly {

namespace {

constexpr int kDefaultTypes = 4;
constexpr int kDefaultSlots = 4;
// Choices are written for six types although only the first four have defaults; for types 4 and 5
// defaultName gives nullptr and typeAgeMask gives -1.
constexpr int kChoiceTypes = 6;

// Texture, then mesh, by type and slot.
const char* const kDefaults[kDefaultTypes][kDefaultSlots][2] = {
    {{"C001MAlgt_Ross", "xskin-C001MA_Ross-HEAD-HEADB"},
     {"B001MAFitlgt_relax", "xskin-b001mafit_01-PELVIS-BODY"},
     {"HMLOlgt", "xskin-hmlo-L_HAND-HANDML"},
     {"HMROlgt", "xskin-hmro-R_HAND-HANDMR"}},
    {{"C006FAlgt_deb", "xskin-c006fa_deb-HEAD-HEAD"},
     {"B008FAFitlgt_TWif", "xskin-b008fafit_01-PELVIS-BODY"},
     {"HFLOlgt", "xskin-hflo-L_HAND-HANDFL"},
     {"HFROlgt", "xskin-hfro-R_HAND-HANDFR"}},
    {{"C001MClgt_ave", "xskin-c001mc_ave-HEAD-HEAD"},
     {"B001MCChdlgt_boy01", "xskin-b001mcchd_01-PELVIS-BODYCHD"},
     {"HMLOlgt", "xskin-hmlo-L_HAND-HANDML"},
     {"HMROlgt", "xskin-hmro-R_HAND-HANDMR"}},
    {{"C001FClgt_Amanda01.bmp", "xskin-c001fc_amanda-HEAD-HEAD"},
     {"B001FCChdlgt_girl02", "xskin-b001fcchd_01-PELVIS-BODYCHD.skn"},
     {"HFLOlgt", "xskin-hflo-L_HAND-HANDFL"},
     {"HFROlgt", "xskin-hfro-R_HAND-HANDFR"}},
};

// Indexed by type in the same order as the rows of kDefaults; if the two differed, the search in
// defaultPart would pick parts of the wrong age.
constexpr int kAgeMasks[kDefaultTypes] = {TCatalogueEntry::kMan, TCatalogueEntry::kWoman,
                                          TCatalogueEntry::kBoy, TCatalogueEntry::kGirl};
// Indexed by slot: the first four match the columns of kDefaults, and the four after them all take
// props.
constexpr int kPartMasks[kOutfitParts] = {TCatalogueEntry::kHead,     TCatalogueEntry::kBody,
                                          TCatalogueEntry::kLeftHand, TCatalogueEntry::kRightHand,
                                          TCatalogueEntry::kProp,     TCatalogueEntry::kProp,
                                          TCatalogueEntry::kProp,     TCatalogueEntry::kProp};

// A default name with a file extension of a mesh or texture ("...bmp", "...skn") names the
// file the display name stands for; display names never carry one.
std::string withoutGameExtension(const std::string& name) {
  for (const char* extension : {".bmp", ".skn", ".bmf"}) {
    const size_t length = std::char_traits<char>::length(extension);
    // A name that is nothing but an extension is kept, so the result is not empty. A name ending
    // in .skn loses its last four characters.
    if (name.size() > length &&
        platform::equalsNoCase(std::string_view(name).substr(name.size() - length), extension)) {
      return name.substr(0, name.size() - length);
    }
  }
  return name;
}

}  // namespace

int typeAgeMask(int type) {
  // As a mask, -1 has all bits set and would match any age that is set. defaultPart does not meet
  // it, because defaultName has already refused such a type.
  return type >= 0 && type < kDefaultTypes ? kAgeMasks[type] : -1;
}

int slotPartMask(int slot) {
  return slot >= 0 && slot < kOutfitParts ? kPartMasks[slot] : -1;
}

const char* defaultName(int type, int slot, bool mesh) {
  if (type < 0 || type >= kDefaultTypes || slot < 0 || slot >= kDefaultSlots) return nullptr;
  return kDefaults[type][slot][mesh ? 1 : 0];
}

int defaultPart(const TFileCatalogue& catalogue, int type, int slot, bool mesh) {
  const char* name = defaultName(type, slot, mesh);
  if (!name) return -1;
  // There are three tries: the name as the table has it, the name without its file extension, and
  // last the first catalogue entry that fits the type and slot.
  int found = catalogue.findByDisplayName(name);
  if (found < 0) {
    const std::string bare = withoutGameExtension(name);
    if (bare != name) found = catalogue.findByDisplayName(bare);
  }
  if (found >= 0) return found;
  const uint8_t kind = mesh ? TCatalogueEntry::kKindMesh : TCatalogueEntry::kKindTexture;
  const int age = typeAgeMask(type);
  const int part = slotPartMask(slot);
  for (int i = 0; i < catalogue.entryCount(); ++i) {
    const TCatalogueEntry* entry = catalogue.entry(i);
    if (!entry || entry->kind() != kind) continue;
    // One shared bit is enough, so an entry made for several ages fits each of them.
    if (!(entry->age() & age) || !(entry->part() & part)) continue;
    // The entry needs a bit from kAnyTone and a bit from kAnyBuild; having only one of the two
    // rules it out.
    if (!(entry->buildTone & TCatalogueEntry::kAnyTone) ||
        !(entry->buildTone & TCatalogueEntry::kAnyBuild)) {
      continue;
    }
    const uint8_t species = entry->species();
    if (species == TCatalogueEntry::kPerson || species == TCatalogueEntry::kAnySpecies) return i;
  }
  return -1;
}

void applyDefaults(TFigureSet& figures, const TFileCatalogue& catalogue) {
  // The defaults, looked up once: [type][slot][mesh].
  int defaults[kDefaultTypes][kDefaultSlots][2];
  // These are 4 x 4 x 2 = 32 lookups, and each may scan the whole catalogue, so they are not
  // repeated for each figure.
  for (int t = 0; t < kDefaultTypes; ++t) {
    for (int s = 0; s < kDefaultSlots; ++s) {
      for (int m = 0; m < 2; ++m) defaults[t][s][m] = defaultPart(catalogue, t, s, m == 1);
    }
  }
  for (int f = 0; f < TFigureSet::kStartFigures; ++f) {
    TFigure* figure = figures.figure(f);
    if (!figure) continue;
    for (int t = 0; t < kDefaultTypes; ++t) {
      for (int s = 0; s < kDefaultSlots; ++s) {
        for (int m = 0; m < 2; ++m) {
          // Only a choice that is still empty is filled, so parts already chosen or restored are
          // kept.
          if (figure->OutfitEntry(m, t, s, -2) < 0) {
            figure->OutfitEntry(m, t, s, defaults[t][s][m]);
          }
        }
      }
    }
  }
}

void writePartChoices(FILE* file, const TFigureSet& figures, const TFileCatalogue& catalogue) {
  for (int f = 0; f < figures.count(); ++f) {
    TFigure& figure = *figures.figure(f);
    for (int type = 0; type < kChoiceTypes; ++type) {
      // Slots below kFirstProp are groups of one, and the last group holds all the props. The slot
      // is group + sub: the third prop is group kFirstProp, sub 2, slot kFirstProp + 2.
      for (int group = 0; group <= kFirstProp; ++group) {
        const int subSlots = group == kFirstProp ? kOutfitParts - kFirstProp : 1;
        for (int sub = 0; sub < subSlots; ++sub) {
          for (int kind = 0; kind < 2; ++kind) {
            // The file numbers the kinds the other way round from OutfitEntry: kind 0 is the mesh,
            // passed as 1, and kind 1 the texture, passed as 0. readPartChoice turns them the same
            // way, so the two must change together.
            const int entry = figure.OutfitEntry(kind == 0 ? 1 : 0, type, group + sub, -2);
            if (entry < 0) continue;
            // A choice without a name could not be found again, and its empty name line
            // would not be read back as the name of this choice.
            const std::string name = catalogue.displayName(entry);
            if (name.empty()) continue;
            // The sixth number is the index at the time of writing. readPartChoice takes no index
            // and goes by the name on the second line.
            std::fprintf(file, "%d %d %d %d %d %d\n%s\n", f, type, group, sub, kind, entry,
                         name.c_str());
          }
        }
      }
    }
  }
}

void readPartChoice(TFigureSet& figures, const TFileCatalogue& catalogue, int figure, int type,
                    int slotGroup, int subSlot, int kind, const std::string& displayName) {
  TFigure* target = figures.figure(figure);
  if (!target || (kind != 0 && kind != 1)) return;
  // Added as long long so that large numbers cannot overflow: 2147483647 + 1 gives 2147483648
  // here, which the range check then refuses.
  const long long slot = static_cast<long long>(slotGroup) + subSlot;
  if (slot < 0 || slot >= kOutfitParts) return;
  target->OutfitEntry(kind == 0 ? 1 : 0, type, static_cast<int>(slot),
                      catalogue.findByDisplayName(displayName));
}

TPartChangeResult changePart(TFigureSet& figures, TFigureContext& context, TPartChange change,
                             int meshIndex, int textureIndex) {
  TPartChangeResult result;
  TFigure* figure = figures.current();
  if (!figure) return result;
  // Hands are selected and a prop gets a new part before anything is loaded; other changes go
  // straight to loading.
  switch (change) {
    case TPartChange::kLeftHand:
      figure->selectPart(kLeftHandPart, -1);
      break;
    case TPartChange::kRightHand:
      figure->selectPart(kRightHandPart, -1);
      break;
    case TPartChange::kProp:
      figure->addPart();
      break;
  }
  figure->loadEntry(meshIndex);
  // Copied at once, because the texture's load reports through the same errorText.
  result.meshError = context.mesh.errorText;
  figure->loadEntry(textureIndex);
  result.textureError = context.mesh.errorText;
  return result;
}

void clearProps(TFigureSet& figures) {
  if (TFigure* figure = figures.current()) figure->clearProps();
}

}  // namespace assembly
