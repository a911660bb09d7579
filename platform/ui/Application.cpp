#include "platform/ui/Application.h"

#include <wx/app.h>
#include <wx/init.h>

#include <utility>

namespace platform::ui {
namespace {

class TBodyApp : public wxApp {
 public:
  explicit TBodyApp(std::function<int()> body) : body_(std::move(body)) {}

  // The program reads no command line, so wxApp's own parsing is left out.
  bool OnInit() override { return true; }
  int OnRun() override { return body_ ? body_() : 0; }

 private:
  std::function<int()> body_;
};

}  // namespace

int runApplication(int argc, char** argv, std::function<int()> body) {
  wxApp::SetInstance(new TBodyApp(std::move(body)));
  return wxEntry(argc, argv);
}

}  // namespace platform::ui
