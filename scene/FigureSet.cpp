/*
 * Holds the figures and the choice of the current one, sends commands to them, and reads and
 * writes them as lines of text. Commands take their argument from the shared context: a caller
 * fills in selection or delta there and then calls dispatch, which picks the figures that get the
 * command. Records rebuild a figure's parts from catalogue names, while the state block restores
 * placement and type of figures that already exist.
 */
#include <string>

#include "assets/Catalogue.h"
#include "model/ByteCursor.h"
#include "model/FigureLinks.h"
#include "model/TokenLine.h"
#include "platform/Paths.h"
#include "scene/Figure.h"

namespace {

// Figure records may add figures and parts; a state file cannot make more than these.
constexpr int kMaxFigures = 64;
constexpr int kMaxParts = 64;

}  // namespace

TFigureSet::TFigureSet(bool editable) : editable_(editable) {
  figures_.reserve(8);
  for (int i = 0; i < kStartFigures; ++i) {
    addFigure();
  }
  // addFigure makes the newcomer current, so the choice goes back to the first one here.
  current_ = 0;
}

TFigureSet::~TFigureSet() = default;

TFigure* TFigureSet::addFigure() {
  std::unique_ptr<TFigure> figure;
  if (editable_) {
    figure = std::make_unique<TEditableFigure>();
  } else {
    figure = std::make_unique<TFigure>();
  }
  // Read before the push, so the index equals the place the figure is about to take.
  figure->index = count();
  figure->setContext(context_);
  if (figures_.size() == figures_.capacity()) figures_.reserve(figures_.capacity() + 8);
  figures_.push_back(std::move(figure));
  current_ = count() - 1;
  return figures_.back().get();
}

void TFigureSet::selectFigure(int index, int skeleton) {
  // An index without a figure leaves the choice as it was; part 0 is then selected on the figure
  // that was already current.
  if (figure(index)) current_ = index;
  if (TFigure* f = current()) f->selectPart(0, skeleton);
}

void TFigureSet::setContext(TFigureContext* context) {
  context_ = context;
  for (auto& f : figures_) f->setContext(context);
}

std::string TFigureSet::currentName() const {
  const TFigure* f = current();
  return f ? f->name() : std::string();
}

void TFigureSet::updateAll() {
  for (auto& f : figures_) f->update();
}

// Target 2 sums the results of the whole set, target 3 leaves out the current figure, and other
// targets reach the current figure alone. Selecting a figure ends early with 0, whereas a layout
// command may change the current figure and is then still passed on.
int TFigureSet::dispatch(int code, int target) {
  const int selection = context_ ? context_->selection : 0;
  if (code == kCmdSelectFigure || code == kCmdLayout) {
    // The context holds the remembered selection of the current figure only. It is stored in the
    // outgoing figure here and loaded from the incoming one below, so current_ must change between
    // the two steps.
    if (context_ && current()) current()->rememberedSelection = context_->rememberedSelection;
    if (code == kCmdSelectFigure) {
      if (figure(selection)) current_ = selection;
    } else if (selection == 2) {
      current_ = 0;
    } else if (selection == 3) {
      current_ = 1;
    } else if ((selection == 5 && current_ > 1) || (selection == 6 && current_ > 2)) {
      current_ = 0;
    }
    if (context_ && current()) context_->rememberedSelection = current()->rememberedSelection;
    if (code == kCmdSelectFigure) return 0;
  }
  if (code == kCmdPartFlags || code == kCmdUnsavedParts) {
    // Part flags carry the figure in bits 8 to 15: a selection of 0x0203 goes to figure 2. The
    // other command uses the whole selection as the figure index.
    const int which = code == kCmdPartFlags ? (selection >> 8) & 0xFF : selection;
    TFigure* f = figure(which);
    return f ? f->command(code, target) : 0;
  }
  int sum = 0;
  if (target == 2 || target == 3) {
    for (int i = 0; i < count(); ++i) {
      TFigure& f = *figures_[static_cast<size_t>(i)];
      if (target == 2) {
        // Brings the index back in line with the place in the set before the figure handles the
        // command.
        f.index = i;
      } else if (i == current_) {
        continue;
      }
      sum += f.command(code, target);
    }
    return sum;
  }
  if (TFigure* f = current()) sum = f->command(code, target);
  return sum;
}

void TFigureSet::arrangeForLayout(int layout) {
  if (context_) context_->selection = layout;
  dispatch(kCmdLayout, 2);
}

void TFigureSet::setCurrentFigure(int figure) {
  if (context_) context_->selection = figure;
  dispatch(kCmdSelectFigure, 0);
}

void TFigureSet::moveOrTurn(int selection, TQuaternion& delta) {
  if (!context_) return;
  context_->selection = selection;
  context_->delta = &delta;
  dispatch(kCmdMoveOrTurn, 0);
  // The pointer refers to the caller's quaternion, so it must not outlive this call.
  context_->delta = nullptr;
}

void TFigureSet::advanceAnimations(int elapsedMs) {
  TFigure* lead = current();
  if (!lead) return;
  // The current figure moves first, and its result steers the others: below 0 they advance by the
  // same elapsed time, otherwise they are sent to that frame.
  const int jump = lead->showAnimationFrame(elapsedMs, -1, -1);
  // Whole frames only, since the division drops a remainder; a static pose counts as one frame.
  const int frames = lead->animation.kind != TAnimation::kStaticPose
                         ? lead->animation.length / TAnimation::kFrameMs
                         : 1;
  for (auto& f : figures_) {
    if (f.get() == lead) continue;
    if (jump < 0) {
      f->showAnimationFrame(elapsedMs, -1, -1);
    } else {
      f->showAnimationFrame(0, jump, frames * TAnimation::kFrameMs);
    }
  }
}

void TFigureSet::writeFigureRecords(FILE* file) const {
  for (const auto& f : figures_) f->writeRecord(file);
}

const char* TFigureSet::readFigureRecords(TTokenLine& tokens, TByteCursor& text) {
  // addFigure and the records themselves move current_, so it is kept for the end.
  const int before = current_;
  for (;;) {
    const int count = tokens.readNonEmptyLine(text, ' ');
    if (count < 0) break;
    if (count != 6 || !platform::equalsNoCase(tokens.token(0), "f")) {
      return figure_messages::kUnexpected;
    }
    const int index = tokens.tokenInt(1);
    if (index >= this->count()) {
      if (this->count() >= kMaxFigures) return figure_messages::kCreate;
      // One figure is added however far the index lies beyond the end. The new figure is current
      // already, so it takes the record even if figure(index) finds nothing.
      addFigure();
    }
    if (figure(index)) current_ = index;
    TFigure* f = current();
    if (!f) return figure_messages::kCreate;
    if (const char* message = readRecord(*f, tokens, text)) return message;
  }
  current_ = before;
  return nullptr;
}

const char* TFigureSet::readRecord(TFigure& f, TTokenLine& tokens, TByteCursor& text) {
  // The opening line is still in tokens on entry. Its fields must be taken before the loop, which
  // reads further lines into the same object.
  f.emptyProps();
  // Token 1 chose the figure; token 2 is not used.
  f.hidden = tokens.tokenInt(3) == 1 ? 1 : 0;
  // The record stores the slot one higher: 5 in the text gives 4.
  f.slotOffset = static_cast<float>(tokens.tokenInt(4)) - 1;
  f.setSkeleton(tokens.tokenInt(5));
  TFileCatalogue* catalogue = context_ ? context_->catalogue : nullptr;
  for (;;) {
    const int count = tokens.readNonEmptyLine(text, ' ');
    if (count < 0) return figure_messages::kData;
    const char* keyword = tokens.token(0);
    // A second "f" line closes the record and is consumed here, so the caller goes on with the
    // line after it.
    if (platform::equalsNoCase(keyword, "f")) return nullptr;
    const bool mesh = platform::equalsNoCase(keyword, "m");
    if (!mesh && !platform::equalsNoCase(keyword, "t")) continue;
    if (count < 3) return figure_messages::kData;
    const int partIndex = tokens.tokenInt(1);
    // At most one part is added per line, so parts have to come in order: with 3 parts, index 3
    // fits after the addition.
    if (partIndex >= f.partCount() && f.partCount() < kMaxParts) f.addPart();
    if (partIndex >= f.partCount()) return figure_messages::kData2;
    TMesh* target = f.part(partIndex);
    if (!target) return figure_messages::kData3;
    // A name with spaces was split into several tokens; joining them again gives the full name to
    // look up.
    if (count > 3) tokens.rejoinFrom(2);
    const std::string name = tokens.token(2);
    const int entry = catalogue ? catalogue->findByDisplayName(name) : -1;
    // The head's mesh may change the skeleton, so this comes before loadPart, which is given
    // f.skeleton.
    if (mesh && partIndex == kHeadPart) f.chooseSkeletonForMesh(entry);
    f.makeCurrent();
    target->loadPart(entry, f.skeleton);
    const int category = catalogue ? catalogue->category(entry) : -1;
    // A later part with a category from 0 to 7 overrides the type set by an earlier one.
    if (category >= 0 && category <= 7) f.figureType = category;
  }
}

void TFigureSet::writeState(FILE* file) const {
  std::fprintf(file, "<figure>\n");
  for (const auto& f : figures_) f->writeState(file);
  std::fprintf(file, "</figure>\n");
}

void TFigureSet::readState(TTokenLine& tokens, TByteCursor& text) {
  int count = tokens.readNonEmptyLine(text, ' ');
  while (count >= 0 && !platform::equalsNoCase(tokens.token(0), "</figure>")) {
    TFigure* f = count == 9 ? figure(tokens.tokenInt(0)) : nullptr;
    if (!f) {
      count = tokens.readNonEmptyLine(text, ' ');
      continue;
    }
    // The state line stores whether the figure is shown, the reverse of the record's flag: 0 here
    // means hidden.
    f->hidden = tokens.tokenInt(1) == 0 ? 1 : 0;
    int type = tokens.tokenInt(2);
    int skeleton = tokens.tokenInt(3);
    // Types above 3 fall back to type 1 with skeleton 0, whatever skeleton the line named.
    if (type > 3) {
      type = 1;
      skeleton = 0;
    }
    f->figureType = type;
    f->setSkeleton(skeleton);
    f->rememberedSelection = tokens.tokenInt(4);
    f->slotOffset = tokens.tokenFloat(5);
    f->height = tokens.tokenFloat(6);
    // Position, then orientation; a line of another count ends this figure and is looked at
    // again as a line of its own.
    count = tokens.readNonEmptyLine(text, ' ');
    if (count != 3) continue;
    f->position = {tokens.tokenFloat(0), tokens.tokenFloat(1), tokens.tokenFloat(2)};
    count = tokens.readNonEmptyLine(text, ' ');
    if (count != 6) continue;
    // Tokens 1 to 4 hold the quaternion; the first and the last of the six are not read.
    f->orientation.x = tokens.tokenFloat(1);
    f->orientation.y = tokens.tokenFloat(2);
    f->orientation.z = tokens.tokenFloat(3);
    f->orientation.w = tokens.tokenFloat(4);
    count = tokens.readNonEmptyLine(text, ' ');
  }
}
