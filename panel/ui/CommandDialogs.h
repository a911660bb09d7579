// The small modal dialogs the main window's commands open: "Add Mesh", the single-list
// choosers ("Select required skill", "Select required library", "Select required animation",
// "Directory list", "Select search path for deletion"), "Diagnostics" and "Advanced graphics
// options". Each shows its model and, on OK, writes the user's choices back into it; Cancel
// leaves the model as it was.
#pragma once

#include <string>

#include "panel/DialogModels.h"

class wxWindow;

// Control ids of the dialogs' lists (those of the dialog templates).
namespace dialog_id {
constexpr int kMeshList = 1107;
constexpr int kTextureList = 1108;
constexpr int kSkillList = 1111;
constexpr int kAnimationList = 1012;
}  // namespace dialog_id

// OK: the selections are confirmed into the model (remembered in memory).
bool runAddMesh(wxWindow* parent, TAddMeshModel& model, TAddMeshMemory& memory);
// listId: dialog_id::kSkillList for the skill and library chooser, kAnimationList for the
// animation, directory and search path lists. OK: result set.
bool runListChoice(wxWindow* parent, TListChoice& choice, int listId);
bool runDiagnostics(wxWindow* parent, TDiagnosticsChoice& choice);
bool runGraphicsOptions(wxWindow* parent, TGraphicsChoice& choice);
