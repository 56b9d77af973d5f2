// Marking with the mouse on the spectrum graph: Control + left marks a peak,
// Control + right unmarks the nearest one, Shift + left marks the overlap
// energy or fills an area (by the shift-key mode), Shift + right clears the
// overlap energy, Control + Shift + left drags an element pattern up or
// down. Plain drags stay with the control (zoom). Hovering shows the
// position in the status bar.
#include <wx/menu.h>

#include <algorithm>
#include <cmath>

#include "platform/numbers.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/processing.h"
#include "velrixeds/ui/edsview.h"

namespace velrixeds {

using platform::ui::MK_CONTROL;
using platform::ui::MK_LBUTTON;
using platform::ui::MK_MBUTTON;
using platform::ui::MK_RBUTTON;
using platform::ui::MK_SHIFT;
using platform::ui::Rect;
using ui::CountDivisor;

namespace {

// The handlers compare the key state with ==, so bits other than these five are dropped first; a
// stray flag would otherwise make a valid combination match nothing.
constexpr unsigned kKeyMask = MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON;

// x sits in the low 16 bits and y in the high 16. Each half goes through int16_t to keep its sign:
// 0xFFFF gives -1, not 65535, when the pointer is left of or above the window.
wxPoint PointOf(const plotix::PLOTIX_MOUSE& m) {
  const auto packed = static_cast<std::uint32_t>(m.point);
  return wxPoint(static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>((packed >> 16) & 0xFFFF));
}

unsigned KeysOf(const plotix::PLOTIX_MOUSE& m) { return static_cast<unsigned>(m.keys) & kKeyMask; }

}  // namespace

// --- Conversions -------------------------------------------------------------

double BaseEDSView::EnergyAt(int x) const {
  const Rect plot = PlotArea();
  const double data = plotix::GetXData(GetControl(), 0, x - plot.left);
  Spectrum* s = const_cast<BaseEDSView*>(this)->GetEDS();
  // With a channel axis the graph's x is a channel number, and GetBinEnergy times 0.001 turns it
  // into keV (6400 becomes 6.4). Otherwise the axis is in keV already, so callers get keV either
  // way.
  if (s && s->xChannels) return s->GetBinEnergy(data) * 0.001;
  return data;
}

// Returns -1 only when there is no spectrum or it has no counts. Any other position is clamped to
// a valid index: with 2048 counts, a pointer left of the data gives 0 and one right of it gives
// 2047. GetNearestPt is given the keV value times 1000.
int BaseEDSView::NearestChannelAt(int x) const {
  const Rect plot = PlotArea();
  const double data = plotix::GetXData(GetControl(), 0, x - plot.left);
  Spectrum* s = const_cast<BaseEDSView*>(this)->GetEDS();
  if (!s || s->counts.empty()) return -1;
  const int last = static_cast<int>(s->counts.size()) - 1;
  const int c = s->xChannels ? RoundHalfAway(data) : s->GetNearestPt(1000.0 * data);
  return std::clamp(c, 0, last);
}

// Goes from a channel back to a pixel through the spectrum's own x value, so it follows the
// current axis mode. A negative channel yields -1, which lets the -1 of NearestChannelAt pass
// straight through.
int BaseEDSView::ChannelPixel(int channel) const {
  Spectrum* s = const_cast<BaseEDSView*>(this)->GetEDS();
  if (!s || channel < 0) return -1;
  return plotix::GetX(GetControl(), 0, s->GetSpecX(static_cast<unsigned>(channel)));
}

bool BaseEDSView::StartDrag() {
  mouseDC_ = true;
  return true;
}

// Ends a drag of either button and repaints the overlay without its tracking line. dragPattern_
// and the cursor are not reset here; LShiftControlUp does that, so LMouseUp calls it first for a
// pattern drag.
void BaseEDSView::DeleteMouseDC() {
  mouseDC_ = false;
  trackX_ = -1;
  fillStartX_ = fillEndX_ = -1;
  dragUnmarks_ = false;
  RefreshOverlay();
}

// --- Left button ---------------------------------------------------------------

long BaseEDSView::LMouseDown(const plotix::PLOTIX_MOUSE& m) {
  // Only one drag runs at a time, and only on graph 0 with a spectrum present. Returning 0 leaves
  // the press to the control; 1 claims it.
  if (mouseDC_ || m.graph != 0 || !GetEDS()) return 0;
  const unsigned keys = KeysOf(m);
  const Rect plot = PlotArea();
  wxPoint p = PointOf(m);
  if (keys == (MK_LBUTTON | MK_CONTROL | MK_SHIFT)) {
    if (!LShiftControlDown(plot, p)) return 0;
    StartDrag();
    // A negative trackX_ while mouseDC_ is set means a pattern is being dragged; zero or more
    // means a marking drag. MouseMove and LMouseUp choose their branch by this sign.
    trackX_ = -1;
    return 1;
  }
  if (keys == (MK_LBUTTON | MK_CONTROL)) {
    dragMarksPeaks_ = true;
    dragMarksOverlap_ = dragMarksArea_ = false;
  } else if (keys == (MK_LBUTTON | MK_SHIFT)) {
    dragMarksPeaks_ = false;
    // Mode 0 marks the overlap energy and mode 1 fills an area. With another mode both flags stay
    // false, and LShiftUp then does nothing on release.
    dragMarksOverlap_ = shiftKeyMode_ == 0;
    dragMarksArea_ = shiftKeyMode_ == 1;
    // This has to run before the new fill is started below, because it resets fillFit to its
    // defaults and would wipe the first channel.
    if (!LShiftDown(plot, p)) return 0;
  } else {
    return 0;
  }
  if (dragMarksArea_) {
    // Keeps the start inside the plot, whose right edge is exclusive: with left 50 and right 450,
    // a press at 460 starts at 449.
    p.x = std::clamp(p.x, plot.left, plot.right - 1);
    Spectrum* s = GetEDS();
    s->fillFit.firstChannel = NearestChannelAt(p.x);
    // Both ends start on the same channel. LShiftUp reads equal ends as an empty fill, so a click
    // without movement fills nothing.
    s->fillFit.lastChannel = s->fillFit.firstChannel;
    fillStartX_ = fillEndX_ = ChannelPixel(s->fillFit.firstChannel);
  }
  StartDrag();
  dragUnmarks_ = false;
  trackX_ = p.x;
  RefreshOverlay();
  return 1;
}

long BaseEDSView::MouseMove(const plotix::PLOTIX_MOUSE& m) {
  if (!mouseDC_) return 0;
  Spectrum* s = GetEDS();
  const wxPoint p = PointOf(m);
  if (trackX_ >= 0) {
    if (dragMarksArea_ && s) {
      // Only the last channel follows the pointer. After a drag to the left it is smaller than the
      // first one.
      s->fillFit.lastChannel = NearestChannelAt(p.x);
      const int px = ChannelPixel(s->fillFit.lastChannel);
      if (px != fillEndX_) fillEndX_ = px;
    }
    trackX_ = p.x;
    RefreshOverlay();
  } else if (dragPattern_ >= 0 && s && dragPattern_ < static_cast<int>(s->patterns.size())) {
    const double divisor = CountDivisor(*s);
    // Height of the grabbed line in axis units when the drag began. With a pattern scale of 1000,
    // a ratio of 2 and a divisor of 1 it is 500. It is worked out from the scale saved at the
    // press, not from the last move, so rounding does not build up during the drag.
    const double start = dragScale_ / (divisor * dragRatio_);
    double axis = start;
    // A logarithmic axis holds log10 of the value. Zero or less has no logarithm, so such a line
    // starts from -5, that is 0.00001.
    if (s->logY) axis = start > 0.0 ? std::log10(start) : -5.0;
    const int height = plotix::GetY(GetControl(), 0, axis);
    const Rect plot = PlotArea();
    const int startY = plot.bottom - dragOrigin_;
    // startY is the y of the press, so startY - p.y is the distance moved, positive upwards.
    // Adding it to the line's starting height moves the line by the pointer's travel, wherever on
    // the line it was grabbed.
    double value = plotix::GetYData(GetControl(), 0, height + startY - p.y);
    if (s->logY) value = std::pow(10.0, value);
    // Reverses the division that gave the starting height. Continuing the example, a line dragged
    // from 500 to 800 gives a pattern scale of 1600, and the whole pattern scales with it.
    s->patterns[static_cast<size_t>(dragPattern_)].patternScale = value * dragRatio_ * divisor;
    RedrawGraph(nullptr, true);
  }
  return 1;
}

long BaseEDSView::LMouseUp(const plotix::PLOTIX_MOUSE& m) {
  if (!mouseDC_) return 0;
  const Rect plot = PlotArea();
  const wxPoint p = PointOf(m);
  // A pattern drag has already applied its scale in MouseMove, so the release only restores the
  // cursor and clears the state.
  if (trackX_ < 0) {
    LShiftControlUp(plot, p);
    DeleteMouseDC();
    return 1;
  }
  const double e = EnergyAt(p.x);
  // If the left button is released during an unmarking drag, nothing is marked: the call falls
  // through to LShiftUp, where the overlap and area flags are both false, and the drag just ends.
  const bool marksPeaks = dragMarksPeaks_ && !dragUnmarks_;
  const bool area = dragMarksArea_;
  trackX_ = -1;
  if (marksPeaks) {
    Spectrum* s = GetEDS();
    // The document is marked as modified and the views are told only when AddPkAt reports success,
    // so a failed attempt leaves the document's state alone.
    if (s && AddPkAt(s->markedPks, GetEDSViewContext().GetMarkedPkSettings().findNearest, *s, e, nullptr, nullptr)) {
      if (wxDocument* doc = GetDocument()) doc->Modify(true);
      if (EDSDoc* doc = GetEDSDoc()) doc->UpdateEDSViews(kEDSHintMarkedPeaks, viewKey_);
    }
  } else {
    LShiftUp(e);
  }
  (void)area;
  DeleteMouseDC();
  return 1;
}

// --- Right button --------------------------------------------------------------

void BaseEDSView::ShowContextMenu(const wxPoint& p) {
  // The view's context menu (copy, paste, print, properties, help), its
  // commands going to the main window.
  wxWindow* control = graph_.GetWindow();
  wxWindow* target = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!control || !target || !control->IsShownOnScreen()) return;
  wxMenu menu;
  menu.Append(wxID_COPY, "Copy");
  menu.Append(wxID_PASTE, "&Paste");
  menu.Append(wxID_PRINT, "P&rint...");
  menu.Append(wxID_PREVIEW, "Print Preview...");
  menu.Append(velrix::ToWxId(ID_EDS_PROPERTIES), "Properties...");
  menu.Append(wxID_HELP, "Help");
  // This call returns the chosen id instead of sending a menu event, so the event is built and
  // sent by hand below. A dismissed menu gives wxID_NONE and sends nothing.
  const int id = control->GetPopupMenuSelectionFromUser(menu, p);
  if (id != wxID_NONE) {
    wxCommandEvent command(wxEVT_MENU, id);
    target->GetEventHandler()->ProcessEvent(command);
  }
}

long BaseEDSView::RMouseDown(const plotix::PLOTIX_MOUSE& m) {
  if (mouseDC_) return 0;
  const unsigned keys = KeysOf(m);
  const Rect plot = PlotArea();
  const wxPoint p = PointOf(m);
  const bool dragKeys = keys == (MK_RBUTTON | MK_CONTROL) || keys == (MK_RBUTTON | MK_SHIFT);
  // The graph's rectangle is its plot area, so the graph control reports a
  // press beside the plot (on the axes' numbers and titles) as outside every
  // graph; that is where the context menu opens. A plain right press inside
  // the plot stays with the control, which steps back one zoom level.
  if (m.graph < 0) {
    if (!dragKeys) ShowContextMenu(p);
    return 0;
  }
  if (m.graph != 0) return 0;
  if (keys == (MK_RBUTTON | MK_CONTROL)) {
    if (!GetEDS()) return 0;
    StartDrag();
    // dragMarksPeaks_ is set as well, so dragUnmarks_ is what tells this drag from a marking one.
    // The peak is looked up at the release, which lets the user move to the right one before
    // letting go.
    dragUnmarks_ = true;
    dragMarksPeaks_ = true;
    dragMarksOverlap_ = dragMarksArea_ = false;
    trackX_ = p.x;
    RefreshOverlay();
    return 1;
  }
  if (keys == (MK_RBUTTON | MK_SHIFT)) {
    // Clearing happens entirely on the press. No drag is started, so mouseDC_ stays false and
    // RMouseUp ignores the release.
    RShiftDown(plot, p);
    return 0;
  }
  if (!plot.Contains(p.x, p.y)) ShowContextMenu(p);
  return 0;
}

long BaseEDSView::RMouseUp(const plotix::PLOTIX_MOUSE& m) {
  if (!mouseDC_) return 0;
  const wxPoint p = PointOf(m);
  if (trackX_ >= 0) {
    const double e = EnergyAt(p.x);
    trackX_ = -1;
    if (dragUnmarks_) {
      Spectrum* s = GetEDS();
      // Without a spectrum the index is -1, and a negative index removes nothing and leaves the
      // document unmodified.
      const int i = s ? s->markedPks.FindNearestPk(e) : -1;
      if (i >= 0) {
        s->markedPks.RemovePk(static_cast<unsigned>(i));
        if (wxDocument* doc = GetDocument()) doc->Modify(true);
        if (EDSDoc* doc = GetEDSDoc()) doc->UpdateEDSViews(kEDSHintMarkedPeaks, viewKey_);
      }
    } else {
      RShiftUp(e);
    }
  }
  DeleteMouseDC();
  return 1;
}

// --- Hooks -----------------------------------------------------------------------

bool BaseEDSView::LShiftControlDown(const Rect& plot, const wxPoint& p) {
  Spectrum* s = GetEDS();
  if (!s) return false;
  const double e = EnergyAt(p.x);
  const int pattern = s->GetNearestPattern(e);
  // Each refusal comes before any drag member or the cursor is changed, so a false return leaves
  // nothing to undo. The intensity test below also protects the division that gives dragRatio_.
  if (pattern < 0) return false;
  const velrix::ElementStruct& set = s->patterns[static_cast<size_t>(pattern)];
  const int line = set.GetNearestPk(e);
  if (line < 0 || line >= static_cast<int>(set.lines.size())) return false;
  const double intensity = set.lines[static_cast<size_t>(line)].intensity;
  if (intensity <= 0.0) return false;
  dragOrigin_ = plot.bottom - p.y;
  dragPattern_ = pattern;
  dragRatio_ = set.referenceIntensity / intensity;
  dragScale_ = set.patternScale;
  if (wxWindow* w = graph_.GetWindow()) {
    previousCursor_ = w->GetCursor();
    w->SetCursor(wxCursor(wxCURSOR_SIZENS));
  }
  return true;
}

bool BaseEDSView::LShiftControlUp(const Rect&, const wxPoint&) {
  if (dragPattern_ < 0) return false;
  if (wxWindow* w = graph_.GetWindow()) w->SetCursor(previousCursor_);
  dragOrigin_ = -1;
  dragPattern_ = -1;
  return true;
}

bool BaseEDSView::LShiftDown(const Rect&, const wxPoint&) {
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return false;
  // A new Shift drag first discards the previous overlap energy and the previous fill, in either
  // mode. Only a missing document refuses the drag.
  if (doc->HasOverlapEnergy()) {
    doc->SetOverlapEnergy(EDSDoc::kNoOverlapEnergy);
    RedrawGraph(nullptr, true);
  }
  Spectrum& s = doc->GetSpectrum();
  if (s.fillFit.firstChannel != s.fillFit.lastChannel || s.fillFit.area != FillFitStruct().area) {
    s.fillFit.Default();
    RedrawGraph(nullptr, true);
  }
  return true;
}

bool BaseEDSView::LShiftUp(double energyKeV) {
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return false;
  Spectrum& s = doc->GetSpectrum();
  if (dragMarksOverlap_) {
    double lo = plotix::GetXMin(GetControl(), 0), hi = plotix::GetXMax(GetControl(), 0);
    // The axis limits are channels in this mode, while energyKeV is in keV, so they are converted
    // before the comparison.
    if (s.xChannels) {
      lo = s.GetBinEnergy(lo) * 0.001;
      hi = s.GetBinEnergy(hi) * 0.001;
    }
    // Releasing outside the visible energy range, or at zero or below, leaves the spectrum without
    // an overlap energy. This is also a way to cancel the drag.
    const bool inside = energyKeV > 0.0 && energyKeV >= lo && energyKeV <= hi;
    doc->SetOverlapEnergy(inside ? energyKeV : EDSDoc::kNoOverlapEnergy);
    doc->UpdateEDSViews(kEDSHintOverlap, viewKey_);
    return true;
  }
  if (dragMarksArea_) {
    if (s.fillFit.firstChannel == s.fillFit.lastChannel)
      s.fillFit.Default();
    else
      RecomputeFill(s);
    RedrawGraph(nullptr, true);
    return true;
  }
  return false;
}

bool BaseEDSView::RShiftDown(const Rect&, const wxPoint&) {
  EDSDoc* doc = GetEDSDoc();
  if (!doc) return false;
  if (doc->HasOverlapEnergy()) {
    doc->SetOverlapEnergy(EDSDoc::kNoOverlapEnergy);
    doc->UpdateEDSViews(kEDSHintOverlap, viewKey_);
    RedrawGraph(nullptr, true);
  }
  // The result is false even after clearing; RMouseDown does not use it.
  return false;
}

bool BaseEDSView::RShiftUp(double) { return false; }

// --- Hover -------------------------------------------------------------------------

wxString BaseEDSView::HoverText(int graph, int x, int y) const {
  Spectrum* s = const_cast<BaseEDSView*>(this)->GetEDS();
  const Rect plot = PlotArea();
  plotix::PlotixHandle h = GetControl();
  std::string text;
  if (graph < 0) {
    const int gx = x - plot.left;
    // Beside the plot, only positions within its width get a text, and that text has just the x
    // value. Both branches return when there is no spectrum, so s can be used freely after them.
    if (!s || gx < 0 || gx > plot.Width()) return wxString::FromUTF8(EDSViewString(kIdsBlankStatus));
    const double data = plotix::GetXData(h, 0, gx);
    text = platform::FormatPrintf(s->xChannels ? "%0.0lf" : "%0.3lf keV", data);
  } else {
    if (!s) return wxString::FromUTF8(EDSViewString(kIdsBlankStatus));
    const double data = plotix::GetXData(h, 0, x - plot.left);
    // Pixels count down from the top while the axis counts up, hence the distance from the plot's
    // bottom. On a logarithmic axis the result is an exponent and is raised back to a count.
    double value = plotix::GetYData(h, 0, plot.bottom - y);
    if (s->logY) value = std::pow(10.0, value);
    const bool cps = s->showCPS && s->liveTime != 0.0;
    text = platform::FormatPrintf(s->xChannels ? "%0.0lf, %0.6lg %s" : "%0.3lf keV, %0.6lg %s", data, value,
                                  cps ? "cps" : "counts");
  }
  // A default-constructed area stands for no fill. For a rate display the area is divided by the
  // live time, whose zero test guards the division: 5000 over 100 s shows 50 keV-cps.
  if (s->fillFit.area != FillFitStruct().area) {
    if (s->showCPS && s->liveTime != 0.0)
      text += platform::FormatPrintf(" (%0.0lf keV-cps)", s->fillFit.area / s->liveTime);
    else
      text += platform::FormatPrintf(" (%0.0lf keV-cnts)", s->fillFit.area);
  }
  return wxString::FromUTF8(text);
}

long BaseEDSView::TrackMouseMove(const plotix::PLOTIX_MOUSE& m) {
  const wxPoint p = PointOf(m);
  GetEDSViewContext().StatusText(HoverText(m.graph, p.x, p.y));
  return 1;
}

}  // namespace velrixeds
