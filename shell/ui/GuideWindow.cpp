#include "shell/ui/GuideWindow.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cstdint>
#include <vector>

#include "platform/FileIO.h"
#include "platform/ui/Accessible.h"

namespace {

// The guide read as HTML whatever the system's list of file types says of its name; its
// pictures and links are found beside it.
class CGuidePage : public wxHtmlWindow {
 public:
  using wxHtmlWindow::wxHtmlWindow;

  bool ShowFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!platform::readFile(path, bytes)) return false;
    m_FS->ChangePathTo(wxFileSystem::FileNameToURL(wxFileName(wxString::FromUTF8(path))));
    return SetPage(wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

}  // namespace

void showGuideWindow(wxWindow* parent, const std::string& path) {
  // The guide's pictures are PNG files (a wx built without libpng shows the text alone).
#if wxUSE_LIBPNG
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
#endif
  auto* frame = new wxFrame(parent, wxID_ANY, "Tavorin: operations", wxDefaultPosition,
                            parent ? parent->FromDIP(wxSize(720, 560)) : wxSize(720, 560));
  auto* page = new CGuidePage(frame, wxID_ANY);
  platform::ui::setAccessibleName(page, "Guide");
  page->ShowFile(path);
  // The document's own title names the window.
  const wxString title = page->GetOpenedPageTitle();
  if (!title.empty()) frame->SetTitle(title);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(page, 1, wxEXPAND);
  frame->SetSizer(column);
  frame->Show();
}
