#include "shell/ui/GuideWindow.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include "platform/ui/Accessible.h"

void showGuideWindow(wxWindow* parent, const std::string& path) {
  // The guide's pictures are PNG files.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  auto* frame = new wxFrame(parent, wxID_ANY, "Tavorin: operations", wxDefaultPosition,
                            parent ? parent->FromDIP(wxSize(720, 560)) : wxSize(720, 560));
  auto* page = new wxHtmlWindow(frame, wxID_ANY);
  platform::ui::setAccessibleName(page, "Guide");
  page->LoadFile(wxFileName(wxString::FromUTF8(path)));
  // The document's own title names the window.
  const wxString title = page->GetOpenedPageTitle();
  if (!title.empty()) frame->SetTitle(title);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(page, 1, wxEXPAND);
  frame->SetSizer(column);
  frame->Show();
}
