#include "platform/ui/ChoiceItems.h"

#include <wx/arrstr.h>
#include <wx/choice.h>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace platform::ui {

void prepareLongList(wxChoice* choice) {
  if (!choice) return;
#if defined(__WXGTK__)
  // GTK is loaded by the toolkit; its style calls are looked up in the running program, so
  // building needs no GTK headers. The combo box's own style property picks the list.
  using New = void* (*)();
  using Load = int (*)(void*, const char*, long, void*);
  using ContextOf = void* (*)(void*);
  using AddProvider = void (*)(void*, void*, unsigned);
  using Reset = void (*)(void*);
  using ChildOf = void* (*)(void*);
  using TypeOf = size_t (*)();
  using IsA = int (*)(void*, size_t);
  using FitModel = void (*)(void*, int);
  static const auto newProvider =
      reinterpret_cast<New>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
  static const auto load =
      reinterpret_cast<Load>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
  static const auto contextOf =
      reinterpret_cast<ContextOf>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
  static const auto addProvider =
      reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
  static const auto reset = reinterpret_cast<Reset>(dlsym(RTLD_DEFAULT, "gtk_widget_reset_style"));
  static const auto childOf = reinterpret_cast<ChildOf>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
  static const auto cellViewType =
      reinterpret_cast<TypeOf>(dlsym(RTLD_DEFAULT, "gtk_cell_view_get_type"));
  static const auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  static const auto fitModel =
      reinterpret_cast<FitModel>(dlsym(RTLD_DEFAULT, "gtk_cell_view_set_fit_model"));
  if (!newProvider || !load || !contextOf || !addProvider || !reset) return;
  // One provider for every such list, kept for the life of the program.
  static void* const provider = [] {
    void* p = newProvider();
    if (p) load(p, "* { -GtkComboBox-appears-as-list: 1; }", -1, nullptr);
    return p;
  }();
  void* widget = choice->GetHandle();
  void* context = widget ? contextOf(widget) : nullptr;
  if (!provider || !context) return;
  constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
  addProvider(context, provider, kApplicationPriority);
  reset(widget);
  // The combo box shows the chosen entry in a cell view, which would otherwise measure every
  // entry for its width.
  if (!childOf || !cellViewType || !isA || !fitModel) return;
  void* shown = childOf(widget);
  if (shown && isA(shown, cellViewType())) fitModel(shown, 0);
#endif
}

void setChoiceItems(wxChoice* choice, const wxArrayString& items) {
  if (!choice) return;
  const wxSize least = choice->GetMinSize();
  if (least.y == wxDefaultCoord) {
    choice->SetMinSize(wxSize(least.x, choice->GetBestSize().y));
  }
  choice->Freeze();
  choice->Set(items);
  choice->Thaw();
}

}  // namespace platform::ui
