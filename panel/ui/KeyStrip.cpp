/*
 * Shows the selected figure's animation as a row of a play/pause button, a text readout and a
 * drawn axis, and lets the mouse work on its keys. The axis keeps no animation data: it passes
 * pointer positions and its width to the strip's model, which returns what to draw and a change
 * code for each mouse step. Those codes go through Changed, which refreshes the display and then
 * tells the owner through its callback. Tick runs the same refresh, so changes made elsewhere show
 * up as well, and ShowState redraws only when its snapshot differs from the last one.
 */
#include "panel/ui/KeyStrip.h"

#include <wx/bmpbuttn.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "animation/Animation.h"
#include "panel/ControlPanelModel.h"
#include "platform/ui/Accessible.h"
#include "scene/Figure.h"
#include "scene/World.h"
#include "shell/CommandTable.h"

namespace {

const wxColour kGround(250, 250, 250);
const wxColour kBorder(160, 160, 160);
const wxColour kTick(130, 130, 130);
const wxColour kNumber(40, 40, 40);
const wxColour kKey(30, 100, 220);
const wxColour kSelectedKey(255, 140, 0);
const wxColour kMirroredKey(170, 195, 235);
const wxColour kPlayhead(220, 30, 30);
// Half the width and height of a key's diamond. The axis's minimum height and the place of the key
// row are both derived from it.
constexpr int kKeyRadius = 6;

// The button's face: a triangle to play, two bars to pause.
wxBitmap glyph(bool play) {
  constexpr int kSize = 16;
  wxBitmap bitmap(kSize, kSize);
  {
    // The inner block ends the DC's life, which releases the bitmap before it is converted to an
    // image below.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(255, 255, 255)));
    dc.Clear();
    dc.SetPen(wxPen(kNumber));
    dc.SetBrush(wxBrush(kNumber));
    if (play) {
      const wxPoint triangle[3] = {{3, 1}, {14, 8}, {3, 15}};
      dc.DrawPolygon(3, triangle);
    } else {
      dc.DrawRectangle(3, 2, 4, 12);
      dc.DrawRectangle(9, 2, 4, 12);
    }
  }
  wxImage image = bitmap.ConvertToImage();
  // White becomes transparent so that the button's own background shows around the shape. The
  // shape itself must therefore not be white.
  image.SetMaskColour(255, 255, 255);
  return wxBitmap(image);
}

}  // namespace

// The strip proper: frame numbers over ticks, key marks below them, the current frame as a
// red line over the whole height.
class CKeyStrip::CAxis : public wxWindow {
 public:
  CAxis(wxWindow* parent, CKeyStrip& owner)
      : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
        owner_(owner) {
    platform::ui::setAccessibleName(this, "Timeline strip");
    // wxAutoBufferedPaintDC in OnPaint requires this style. No background is erased beforehand, so
    // OnPaint has to fill the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const int text = GetTextExtent("0123456789").y;
    SetMinSize(wxSize(100, std::max(text + 2 * kKeyRadius + 18, 40)));
    Bind(wxEVT_PAINT, &CAxis::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CAxis::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CAxis::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CAxis::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { endDrag(); });
  }

  // The room one frame number needs: the widest number of the axis and a gap.
  int LabelWidth(int frames) const {
    // Frames are numbered from 0, so 120 frames are measured by "119". With no frames it measures
    // "0" rather than "-1".
    return GetTextExtent(wxString::Format("%d", std::max(frames - 1, 0))).x + 14;
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kGround));
    dc.Clear();
    dc.SetFont(GetFont());
    const TStripView v = owner_.model_.view(size.x, LabelWidth(owner_.frames()));
    dc.SetPen(wxPen(kBorder));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    // Without an animation of frames the readout beside says so.
    if (!v.hasAxis) return;
    const int textHeight = dc.GetTextExtent("0").y;
    const int ruler = textHeight + 2;  // the ticks start below the numbers
    // The lower tip of a diamond ends 4 pixels above the bottom edge.
    const int keyRow = size.y - kKeyRadius - 4;
    dc.SetTextForeground(kNumber);
    for (const TStripTick& t : v.ticks) {
      dc.SetPen(wxPen(t.labelled ? kNumber : kTick));
      dc.DrawLine(t.x, ruler, t.x, ruler + (t.labelled ? 7 : 4));
      if (!t.labelled) continue;
      const wxString number = wxString::Format("%d", t.frame);
      const int w = dc.GetTextExtent(number).x;
      // Centred on its tick but kept inside the border: in a strip 300 wide, a number 20 wide at x
      // 295 would start at 285 and is moved to 279. The inner max keeps the upper bound from
      // falling below 1 in a very narrow strip, since std::clamp needs ordered bounds.
      dc.DrawText(number, std::clamp(t.x - w / 2, 1, std::max(size.x - w - 1, 1)), 1);
    }
    // The line the keys sit on.
    dc.SetPen(wxPen(kTick));
    dc.DrawLine(TKeyStrip::kMargin, keyRow, size.x - TKeyStrip::kMargin, keyRow);
    // Drawn before the keys, so a key on the current frame covers the line.
    dc.SetPen(wxPen(kPlayhead, 2));
    dc.DrawLine(v.playhead, ruler, v.playhead, size.y - 1);
    // Mirrored marks first: a key's own mark stays on top.
    for (bool mirrored : {true, false}) {
      for (const TStripKey& k : v.keys) {
        if (k.mirrored != mirrored) continue;
        // Mirrored is tested first, so a mirrored mark keeps its pale colour even if it is flagged
        // as selected.
        const wxColour& c = k.mirrored ? kMirroredKey : k.selected ? kSelectedKey : kKey;
        dc.SetPen(wxPen(c));
        dc.SetBrush(wxBrush(c));
        const wxPoint diamond[4] = {{k.x, keyRow - kKeyRadius},
                                    {k.x + kKeyRadius, keyRow},
                                    {k.x, keyRow + kKeyRadius},
                                    {k.x - kKeyRadius, keyRow}};
        dc.DrawPolygon(4, diamond);
      }
    }
  }

  void OnLeftDown(wxMouseEvent& event) {
    // With the mouse captured, motion and the button's release still arrive when the pointer
    // leaves the strip.
    if (!HasCapture()) CaptureMouse();
    pressed_ = true;
    owner_.Changed(owner_.model_.press(event.GetX(), GetClientSize().x));
  }
  void OnMotion(wxMouseEvent& event) {
    if (pressed_ && event.LeftIsDown()) {
      owner_.Changed(owner_.model_.drag(event.GetX(), GetClientSize().x));
    }
  }
  void OnLeftUp(wxMouseEvent& event) {
    if (HasCapture()) ReleaseMouse();
    // The key goes where the button was let go.
    if (pressed_) owner_.Changed(owner_.model_.drag(event.GetX(), GetClientSize().x));
    endDrag();
  }
  // Ends a press once, whether by the button or by losing the capture; the early return absorbs a
  // second call. After a lost capture there is no final drag, so the key stays where the last
  // motion put it.
  void endDrag() {
    if (!pressed_) return;
    pressed_ = false;
    owner_.Changed(owner_.model_.release());
  }

  CKeyStrip& owner_;
  // True from a press on the strip until endDrag. Motion with the button held counts as a drag
  // only while this is set.
  bool pressed_ = false;
};

CKeyStrip::CKeyStrip(wxWindow* parent, TControlPanelModel& panel, std::function<void(int)> changed)
    : wxPanel(parent, wxID_ANY), panel_(panel), model_(panel), changed_(std::move(changed)) {
  play_ = new wxBitmapButton(this, wxID_ANY, glyph(false));
  play_->Bind(wxEVT_BUTTON, &CKeyStrip::OnPlay, this);
  platform::ui::setAccessibleName(play_, "Pause");
  play_->SetToolTip("Pause");
  // Without auto-resizing a new label leaves the width alone; ShowState sets it through the
  // minimum size.
  readout_ = new wxStaticText(this, wxID_ANY, "No animation", wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE);
  axis_ = new CAxis(this, *this);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(play_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  row->Add(readout_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  row->Add(axis_, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 2);
  SetSizer(row);
}

int CKeyStrip::frames() const {
  TFigure* figure = panel_.selectedFigure();
  return figure ? TKeyStrip::axisFrames(figure->animation) : 0;
}

void CKeyStrip::OnPlay(wxCommandEvent&) {
  TWorld* world = panel_.world();
  if (!world) return;
  // The Speed menu's own command, as if chosen there.
  wxCommandEvent command(wxEVT_MENU,
                         command::kSpeedNormal + model_.playSpeed(world->sequencer.speed));
  // ProcessEvent handles the command before it returns, so ShowState already reads the resulting
  // speed. The command ids must follow kSpeedNormal in the order of the speed values.
  if (wxWindow* top = wxGetTopLevelParent(this)) top->GetEventHandler()->ProcessEvent(command);
  ShowState();
}

void CKeyStrip::Changed(int change) {
  if (change == TKeyStrip::kNothing) return;
  // The strip is brought up to date before the callback runs. The callback may be empty.
  ShowState();
  if (changed_) changed_(change);
}

void CKeyStrip::Tick() {
  ShowState();
}

// What the strip shows, redrawn when it differs from what it showed last.
void CKeyStrip::ShowState() {
  // The snapshot must hold whatever affects the picture; a value left out would not trigger a
  // redraw when it changes. The width is included because the model lays out the axis by it.
  std::vector<int> state{axis_->GetClientSize().x};
  TWorld* world = panel_.world();
  state.push_back(world ? world->sequencer.speed : -1);
  if (TFigure* figure = panel_.selectedFigure()) {
    const TAnimation& a = figure->animation;
    // Time is compared in whole frames, so ticks within one frame cause no redraw. If a frame
    // lasted 40 ms, times 80 and 119 would both give 2.
    state.insert(state.end(), {figure->index, a.kind, a.length, a.bounce ? 1 : 0,
                               a.currentTime / TAnimation::kFrameMs, a.selectedKey,
                               model_.draggingKey() ? 1 : 0, a.frameCount});
    if (a.kind == TAnimation::kKeyframes) {
      for (int k = 0; k < a.frameCount; ++k) state.push_back(a.frame(k)->owner[0]);
    }
  }
  if (state == shown_) return;
  shown_ = state;
  const bool paused = world && world->sequencer.speed == TKeyStrip::kPaused;
  if (paused != paused_) {
    paused_ = paused;
    const char* name = paused ? "Play" : "Pause";
    play_->SetBitmapLabel(glyph(paused));
    platform::ui::setAccessibleName(play_, name);
    play_->SetToolTip(name);
  }
  // Only the readout is used from this view, so the label width can be 0. OnPaint asks for its own
  // view.
  const TStripView v = model_.view(axis_->GetClientSize().x, 0);
  // The frame over the time: the strip leaves the most of its width to the frames.
  wxString readout = wxString::FromUTF8(v.readout);
  readout.Replace("  ", "\n");
  if (readout_->GetLabel() != readout) {
    readout_->SetLabel(readout);
    // As wide as the longest text of this animation, so the strip keeps still while it plays.
    const int frames = this->frames();
    // For 120 frames the width is that of "Frame 120 of 120", whatever frame is current.
    const wxString longest = frames > 0 ? wxString::Format("Frame %d of %d", frames, frames)
                                        : wxString::FromUTF8(v.readout);
    const int width = readout_->GetTextExtent(longest).x + 8;
    if (readout_->GetMinSize().x != width) {
      readout_->SetMinSize(wxSize(width, -1));
      Layout();
    }
  }
  // No background erase is needed, as OnPaint fills the area itself.
  axis_->Refresh(false);
}
