// The pose library dialogs, the Sequencing tab's action lists and what a restart brings back,
// at the program's default window size on a 1366 x 768 screen: real input only, checked by the
// title, what the panel shows and what a screen reader hears of its controls.
#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DefaultWindow.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

class SessionDialogs : public TDefaultWindowTest {
 protected:
  std::string libraryTitle(const std::string& library) const {
    return std::string(kTitle) + library;
  }

  // Whether the title stays that for a while (a change would come at once).
  bool titleStays(const std::string& title) {
    return !waitUntil([&] { return desktop->title(window) != title; }, 2);
  }

  // Whether the check box is drawn checked: the theme fills a checked box with its blue.
  bool looksChecked(const TAccessible& box) {
    const TRect r = box.rect;
    const TImage face = desktop->grab({r.x, r.y, std::min(r.width, r.height + 4), r.height});
    return face.count([](int red, int, int blue) { return blue > 150 && blue > red + 80; }) > 20;
  }
};

// "Load Pose Library" cancelled keeps the active library; "New Pose Library" is cancelled by its
// Cancel button, by Escape and by the close box alike: no new library becomes the active one.
TEST_F(SessionDialogs, CancelledLibraryDialogsKeepTheActiveLibrary) {
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  const std::string mine = libraryTitle("Mine");
  ASSERT_TRUE(desktop->waitForTitle(mine)) << desktop->title(window);

  menu(XK_s, XK_l);  // "&Load Pose Library"
  const TWindow open = dialog("Open");
  ASSERT_TRUE(open);
  EXPECT_EQ(desktop->title(window), mine) << "the dialog's opening changed the active library";
  screenshot(screen(), "load-library-open");
  desktop->tap(XK_Escape);
  ASSERT_TRUE(desktop->waitUntilGone(open));
  EXPECT_TRUE(titleStays(mine)) << desktop->title(window);

  enum { kCancelButton, kEscape, kCloseBox };
  for (int way : {kCancelButton, kEscape, kCloseBox}) {
    SCOPED_TRACE(way);
    menu(XK_s, XK_n);
    const TWindow name = dialog("Name new Library");
    ASSERT_TRUE(name);
    if (way == kCancelButton) {
      dialogShot(name, "name-new-library");
      ASSERT_TRUE(clickButtonIn(name, "Cancel")) << "no enabled Cancel";
    } else if (way == kEscape) {
      desktop->tap(XK_Escape);
    } else {
      desktop->requestClose(name);
    }
    ASSERT_TRUE(desktop->waitUntilGone(name)) << "the dialog stays open";
    EXPECT_TRUE(titleStays(mine)) << desktop->title(window);
  }
}

// The first action list is named for the figure it animates, as its label reads; with both
// figures each list has its own figure's name.
TEST_F(SessionDialogs, TheActionListsAreNamedForTheirFigures) {
  ASSERT_TRUE(turnTo(kCharacter));
  ASSERT_TRUE(chooseAt("Layout", 4));  // "Two - facing"
  ASSERT_TRUE(turnTo(kSequencing));
  struct TCase {
    const char* radio;
    std::vector<std::string> lists, absent;
  };
  const TCase cases[] = {{"Sim2", {"Sim2 Action"}, {"Sim1 Action"}},
                         {"Both", {"Sim1 Action", "Sim2 Action"}, {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.radio);
    ASSERT_TRUE(clickOn(c.radio, "radio button"));
    forgetPlaces();
    ASSERT_TRUE(clickOn("+Child", "push button"));
    ASSERT_TRUE(keyOn("Change node type", XK_Down));  // "Action"
    for (const std::string& list : c.lists) {
      EXPECT_TRUE(settledPlaceOf(list, "combo box")) << "no list " << list;
    }
    for (const std::string& list : c.absent) {
      EXPECT_FALSE(bus->find(kProgram, list, "combo box")) << list << " is heard";
    }
    screenshot(screen(), std::string("action-lists-") + c.radio);
    // The next case starts from the root again.
    ASSERT_TRUE(clickOn("Delete", "push button"));
    forgetPlaces();
  }
}

// After a restart the active library at exit is active again and the texture Filter is as it
// was left: unchecked.
TEST_F(SessionDialogs, ARestartBringsBackTheActiveLibraryAndTheFilter) {
  menu(XK_s, XK_n);  // "&New Pose Library"
  typeInto(dialog("Name new Library"), "Mine");
  ASSERT_TRUE(desktop->waitForTitle(libraryTitle("Mine"))) << desktop->title(window);
  menu(XK_s, XK_t);  // "Save Pose &To Library"
  const TWindow store = dialog("Access Pose Library");
  ASSERT_TRUE(clickButtonIn(store, "Add"));
  typeInto(dialog("Input name"), "Stand");
  ASSERT_TRUE(clickButtonIn(store, "OK"));
  ASSERT_TRUE(desktop->waitUntilGone(store));
  const std::string library = folder + "/mine.psl";
  menu(XK_s, XK_s);  // "&Save Pose Library"
  answerFile(dialog("Save As"), library);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(library); }));

  ASSERT_TRUE(turnTo(kCharacter));
  const auto filter = scrolledInto("Filter", "check box");
  ASSERT_TRUE(filter);
  ASSERT_TRUE(looksChecked(*filter)) << "the Filter starts unchecked";
  desktop->click(filter->rect.centreX(), filter->rect.centreY());
  ASSERT_TRUE(waitUntil([&] { return !looksChecked(*filter); })) << "the Filter stays checked";
  screenshot(screen(), "filter-unchecked");

  closeAnsweringNo("close");
  if (HasFatalFailure()) return;
  startAgain();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(desktop->waitForTitle(libraryTitle("Mine"))) << desktop->title(window);
  ASSERT_TRUE(turnTo(kCharacter));
  const auto again = scrolledInto("Filter", "check box");
  ASSERT_TRUE(again);
  desktop->grabSettled(again->rect, 5);
  EXPECT_FALSE(looksChecked(*again)) << "the Filter came back checked";
  EXPECT_FALSE(again->checked) << "a screen reader hears the Filter checked";
  screenshot(screen(), "restarted");
}

}  // namespace
}  // namespace gui
