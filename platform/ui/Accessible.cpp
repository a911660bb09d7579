#include "platform/ui/Accessible.h"

#include <wx/dataview.h>
#include <wx/treelist.h>
#include <wx/window.h>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace platform::ui {

void setAccessibleName(wxWindow* window, const std::string& name) {
  if (!window) return;
  window->SetName(wxString::FromUTF8(name));
  // A tree list is a frame around its data view, which a screen reader reads.
  if (auto* list = dynamic_cast<wxTreeListCtrl*>(window)) {
    setAccessibleName(list->GetDataView(), name);
    return;
  }
#if defined(__WXGTK__)
  // GTK is loaded by the toolkit; its accessibility calls are looked up in the running
  // program, so building needs no GTK headers.
  using AccessibleOf = void* (*)(void*);
  using SetName = void (*)(void*, const char*);
  static const auto accessibleOf =
      reinterpret_cast<AccessibleOf>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
  static const auto setName = reinterpret_cast<SetName>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
  void* widget = window->GetHandle();
  // A data view's own widget is the scrolled window around its tree view.
  if (auto* view = dynamic_cast<wxDataViewCtrl*>(window)) widget = view->GtkGetTreeView();
  if (!accessibleOf || !setName || !widget) return;
  if (void* accessible = accessibleOf(widget)) setName(accessible, name.c_str());
#endif
}

}  // namespace platform::ui
