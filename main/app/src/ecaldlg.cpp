// The energy calibration dialog.
#include "velrixeds/ui/ecaldlg.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "platform/numbers.h"
#include "velrix/scienceui/periodictable.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/spectrumanalysis.h"
#include "velrixeds/ui/dlgcommon.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"

namespace velrixeds {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }
wxString Kev5(double v) { return Wx(platform::FormatFixed(v, 5)); }

// The rich-text scale of the line labels (the small font's height in
// tenths of the list's font).
constexpr int kLabelScale = 10;
// How far (keV) a mark may lie from the energy saved for its side for the
// saved line to be offered again (at least the line overlap).
constexpr double kSavedLineReach = 0.1;

// Item height of the owner-drawn lists: 3/2 of the dialog font's height.
wxCoord ItemHeight(const wxWindow& list) {
  const wxWindow* dialog = wxGetTopLevelParent(const_cast<wxWindow*>(&list));
  return std::abs((dialog ? dialog : &list)->GetCharHeight()) * 3 / 2;
}

void PrepareItem(const wxWindow& w, wxDC& dc, const wxRect& rect, bool selected) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(rect);
  dc.SetTextForeground(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // A control not yet shown can lack a font of its own: the system's then.
  dc.SetFont(w.GetFont().IsOk() ? w.GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
}

// The picture of the periodic-table buttons: the outline of the table.
wxBitmap PeriodicTableIcon() {
  constexpr int kCell = 2, kW = 18, kH = 9;
  wxBitmap bitmap(kW * kCell + 2, kH * kCell + 6);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxColour(40, 80, 160)));
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < kW; ++col) {
      const bool filled = row == 0   ? (col == 0 || col == kW - 1)
                          : row < 3  ? (col < 2 || col >= 12)
                                     : true;
      if (filled) dc.DrawRectangle(1 + col * kCell, 1 + row * kCell, kCell, kCell);
    }
  dc.SetBrush(wxBrush(wxColour(200, 90, 40)));
  for (int row = 0; row < 2; ++row)
    for (int col = 3; col < 17; ++col) dc.DrawRectangle(1 + col * kCell, 4 + (7 + row) * kCell, kCell, kCell);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

// --- Lists ------------------------------------------------------------------

CalLineList::CalLineList(wxWindow* parent, wxWindowID id, const std::vector<CalLineStruct>& lines)
    : wxOwnerDrawnComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY),
      lines_(lines) {}

wxCoord CalLineList::OnMeasureItem(size_t) const { return ItemHeight(*this); }

void CalLineList::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  PrepareItem(*this, dc, rect, (flags & wxODCB_PAINTING_SELECTED) != 0);
  if (item < 0 || static_cast<size_t>(item) >= lines_.size()) return;
  RenderMyRich(dc, wxPoint(rect.x + dc.GetCharWidth() / 2, rect.y), lines_[item].Label(), kLabelScale);
}

CalOverlapList::CalOverlapList(wxWindow* parent, wxWindowID id, const std::vector<CalLineStruct>& lines)
    : wxVListBox(parent, id, wxDefaultPosition, wxSize(-1, 70), wxBORDER_SUNKEN), lines_(lines) {
  SetItemCount(0);
}

void CalOverlapList::Add(int line) {
  entries_.push_back(line);
  SetItemCount(entries_.size());
  Refresh();
}

wxCoord CalOverlapList::OnMeasureItem(size_t) const { return ItemHeight(*this); }

void CalOverlapList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
  PrepareItem(*this, dc, rect, IsSelected(n));
  if (n >= entries_.size() || entries_[n] < 0 || static_cast<size_t>(entries_[n]) >= lines_.size()) return;
  const CalLineStruct& line = lines_[entries_[n]];
  RenderMyRich(dc, wxPoint(rect.x + dc.GetCharWidth() / 2, rect.y), line.Label(), kLabelScale);
  dc.DrawText(Kev5(line.energy), rect.GetRight() / 2, rect.y);
}

// --- The dialog ---------------------------------------------------------------

ECalDlg::ECalDlg(Spectrum& spectrum, ECalSettings& settings, wxWindow* parent)
    : wxDialog(parent, IDD_ECAL, "Calibration"),
      spectrum_(spectrum),
      settings_(settings),
      picker_([](wxWindow* p, wxString& symbol) { return velrix::RunPeriodicTable(p, symbol); }),
      fitSettings_(GetEDSViewContext().GetFittedPksSettings()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* sidesRow = new wxBoxSizer(wxHORIZONTAL);
  BuildSide(Lower, sidesRow);
  BuildSide(Upper, sidesRow);
  top->Add(sidesRow, 1, wxEXPAND | wxALL, 6);

  auto* overlapRow = new wxBoxSizer(wxHORIZONTAL);
  overlapRow->Add(new wxStaticText(this, wxID_ANY, "Line Overlap (keV):"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  overlap_ = new wxTextCtrl(this, IDC_ECAL_OVERLAP);
  overlapRow->Add(overlap_, 0);
  top->Add(overlapRow, 0, wxLEFT | wxRIGHT, 12);

  top->Add(DialogButtons(*this, "Calibrate"), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);

  for (Side side : {Lower, Upper}) {
    SideControls& s = sides_[side];
    s.element->Bind(wxEVT_CHOICE, [this, side](wxCommandEvent&) {
      sides_[side].line->SetSelection(wxNOT_FOUND);
      ElementChosen(side);
    });
    s.line->Bind(wxEVT_COMBOBOX, [this, side](wxCommandEvent&) {
      if (sides_[side].element->GetSelection() != wxNOT_FOUND) LineChosen(side, sides_[side].line->GetSelection());
      UpdateEnabling();
    });
    s.table->Bind(wxEVT_BUTTON, [this, side](wxCommandEvent&) { PickElement(side); });
  }
  overlap_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    OverlapEdited();
    event.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Calibrate(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("ECalDlg.htm"); }, wxID_HELP);
}

void ECalDlg::BuildSide(Side side, wxSizer* into) {
  const bool lower = side == Lower;
  SideControls& s = sides_[side];
  auto* box = new wxStaticBoxSizer(
      new wxStaticBox(this, lower ? IDC_ECAL_LOWER_GROUP : IDC_ECAL_UPPER_GROUP, lower ? "Lower Line" : "Upper Line"),
      wxVERTICAL);
  s.group = box->GetStaticBox();
  wxWindow* parent = s.group;
  auto* grid = new wxFlexGridSizer(3, wxSize(6, 4));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(parent, wxID_ANY, "Energy (keV):"), 0, wxALIGN_CENTER_VERTICAL);
  s.energy = new wxTextCtrl(parent, lower ? IDC_ECAL_LOWER_ENERGY : IDC_ECAL_UPPER_ENERGY);
  grid->Add(s.energy, 1, wxEXPAND);
  grid->AddSpacer(0);
  grid->Add(new wxStaticText(parent, wxID_ANY, "Element:"), 0, wxALIGN_CENTER_VERTICAL);
  s.element = new wxChoice(parent, lower ? IDC_ECAL_LOWER_ELEMENT : IDC_ECAL_UPPER_ELEMENT);
  grid->Add(s.element, 1, wxEXPAND);
  s.table = new wxBitmapButton(parent, lower ? IDC_ECAL_LOWER_TABLE : IDC_ECAL_UPPER_TABLE, PeriodicTableIcon());
  grid->Add(s.table, 0);
  grid->Add(new wxStaticText(parent, wxID_ANY, "Line:"), 0, wxALIGN_CENTER_VERTICAL);
  s.line = new CalLineList(parent, lower ? IDC_ECAL_LOWER_LINE : IDC_ECAL_UPPER_LINE, s.lines);
  grid->Add(s.line, 1, wxEXPAND);
  grid->AddSpacer(0);
  box->Add(grid, 0, wxEXPAND | wxALL, 4);
  s.overlaps = new CalOverlapList(parent, lower ? IDC_ECAL_LOWER_OVERLAPS : IDC_ECAL_UPPER_OVERLAPS, s.lines);
  box->Add(s.overlaps, 1, wxEXPAND | wxALL, 4);
  into->Add(box, 1, wxEXPAND | wxALL, 4);
}

bool ECalDlg::SideInUse(Side side) const { return spectrum_.markedPks.GetNumPks() >= PeaksNeeded(side); }

bool ECalDlg::TransferDataToWindow() {
  overlap_->ChangeValue(Kev5(settings_.overlap));
  for (Side side : {Lower, Upper}) {
    SideControls& s = sides_[side];
    if (!SideInUse(side)) continue;
    const double e0 = spectrum_.markedPks.GetPk(side == Lower ? 0 : 1).energy;
    s.bin = spectrum_.GetBinNum(1000.0 * e0);
    s.energy->ChangeValue(Kev5(e0));
    const int caption = side == Lower ? kIdsLowerBinNumber : kIdsUpperBinNumber;
    s.group->SetLabel(wxString::Format(Wx(DialogString(caption)), RoundHalfAway(s.bin)));
  }

  const wxString none = Wx(DialogString(kIdsNoElement));
  std::string why;
  const atomdata::ElementDBase* db = SearchDatabase(spectrum_, why);
  wxArrayString symbols;
  symbols.Add(none);
  if (db)
    db->EnumElements([&symbols](const atomdata::Element& element) {
      symbols.Add(Wx(element.symbol));
      return true;
    });
  for (Side side : {Lower, Upper}) {
    SideControls& s = sides_[side];
    s.element->Set(symbols);
    s.element->SetSelection(0);
    s.line->SetSelection(wxNOT_FOUND);
  }

  struct Saved {
    Side side;
    const std::string& element;
    double energy;
  };
  for (const Saved& saved : {Saved{Lower, settings_.lowerElement, settings_.lowerEnergy},
                             Saved{Upper, settings_.upperElement, settings_.upperEnergy}}) {
    if (saved.element.empty()) continue;
    // The line saved last time comes back only for a mark standing where
    // it was: a peak marked elsewhere since is another line, and its side
    // shows the mark's own energy.
    if (SideInUse(saved.side)) {
      const double mark = spectrum_.markedPks.GetPk(saved.side == Lower ? 0 : 1).energy;
      if (!(std::fabs(saved.energy - mark) <= std::max(settings_.overlap, kSavedLineReach))) continue;
    }
    SideControls& s = sides_[saved.side];
    // Exact text: a saved "S" never selects "Si".
    const int found = s.element->FindString(Wx(saved.element), true);
    if (found != wxNOT_FOUND) s.element->SetSelection(found);
    ElementChosen(saved.side);
    NearestLine(saved.side, saved.energy);
  }
  UpdateEnabling();
  return true;
}

void ECalDlg::ElementChosen(Side side) {
  SideControls& s = sides_[side];
  const int remembered = s.line->GetSelection();
  s.lines.clear();
  s.line->Clear();
  const int chosen = s.element->GetSelection();
  const wxString symbol = chosen == wxNOT_FOUND ? wxString() : s.element->GetString(chosen);
  if (chosen != wxNOT_FOUND && symbol != Wx(DialogString(kIdsNoElement))) {
    std::string why;
    const atomdata::ElementDBase* db = SearchDatabase(spectrum_, why);
    const atomdata::Element* element = db ? db->GetElement(symbol.utf8_string()) : nullptr;
    // Every line of the element is offered: the calibration being made is
    // the one that may be wrong, so its current range says nothing of
    // where the element's lines are.
    if (element)
      s.lines = CalibrationLines(*element, 0.0, std::numeric_limits<double>::infinity(), settings_.overlap);
    for (size_t i = 0; i < s.lines.size(); ++i) s.line->Append(wxEmptyString);
  }
  const int count = static_cast<int>(s.lines.size());
  const int select = remembered >= 0 && remembered < count ? remembered : 0;
  if (count > 0) s.line->SetSelection(select);
  LineChosen(side, count > 0 ? select : wxNOT_FOUND);
  UpdateEnabling();
}

void ECalDlg::LineChosen(Side side, int line) {
  SideControls& s = sides_[side];
  s.overlaps->Clear();
  if (line < 0 || static_cast<size_t>(line) >= s.lines.size()) return;
  for (int j : LinesWithin(s.lines, s.lines[line].energy, settings_.overlap)) s.overlaps->Add(j);
  s.energy->ChangeValue(Kev5(ProposedEnergy(s.lines, line, settings_.overlap)));
}

void ECalDlg::NearestLine(Side side, double energyKeV) {
  SideControls& s = sides_[side];
  s.overlaps->Clear();
  for (int j : LinesWithin(s.lines, energyKeV, settings_.overlap)) s.overlaps->Add(j);
  s.energy->ChangeValue(Kev5(energyKeV));
  // SetSelection sends no event: no handler runs.
  s.line->SetSelection(velrixeds::NearestLine(s.lines, energyKeV));
}

void ECalDlg::OverlapEdited() {
  double typed = 0.0;
  // A text that is no number leaves the overlap as it is; "Calibrate" then
  // refuses it.
  if (!ParseEnergy(overlap_->GetValue().utf8_string(), typed) || typed == settings_.overlap) return;
  settings_.overlap = typed;
  for (Side side : {Upper, Lower})
    if (sides_[side].element->GetSelection() != wxNOT_FOUND) LineChosen(side, sides_[side].line->GetSelection());
}

void ECalDlg::PickElement(Side side) {
  wxString symbol;
  if (!picker_ || !picker_(this, symbol)) return;
  SideControls& s = sides_[side];
  const int found = s.element->FindString(symbol, true);
  if (found == wxNOT_FOUND) return;
  s.element->SetSelection(found);
  ElementChosen(side);
}

void ECalDlg::UpdateEnabling() {
  for (Side side : {Lower, Upper}) {
    SideControls& s = sides_[side];
    const bool inUse = SideInUse(side);
    for (wxWindow* w : std::initializer_list<wxWindow*>{s.group, s.energy, s.line, s.element, s.table})
      w->Enable(inUse);
    s.overlaps->Enable(inUse && s.line->GetSelection() != wxNOT_FOUND);
  }
}

bool ECalDlg::ReadEnergy(Side side, double& energyKeV) {
  wxTextCtrl* edit = sides_[side].energy;
  if (ParseEnergy(edit->GetValue().utf8_string(), energyKeV)) return true;
  ShowMessage(MessageKind::Error, "Please enter a number.", GetTitle().utf8_string());
  if (IsShownOnScreen()) edit->SetFocus();
  return false;
}

bool ECalDlg::TransferDataFromWindow() {
  const std::string caption = GetTitle().utf8_string();
  double lower = 0.0, upper = 0.0;
  if (SideInUse(Lower) && !ReadEnergy(Lower, lower)) return false;
  if (SideInUse(Upper) && !ReadEnergy(Upper, upper)) return false;
  double overlap = 0.0;
  if (!ParseEnergy(overlap_->GetValue().utf8_string(), overlap) || overlap < 0) {
    ShowMessage(MessageKind::Error, "Please enter a number between 0 and 1000.", caption);
    if (IsShownOnScreen()) overlap_->SetFocus();
    return false;
  }
  if (SideInUse(Upper) && lower >= upper) {
    ShowMessage(MessageKind::Error, DialogString(kIdsUpperNotAbove), caption);
    if (IsShownOnScreen()) sides_[Upper].energy->SetFocus();
    return false;
  }
  // The calibration is first taken from the channels the peaks were
  // marked at. A fit on the scale before can mislead: where that scale is
  // far off (a spectrum read at 1 eV a channel), the profiles the fit
  // starts from are several times too wide or too narrow, and the fit
  // fails or settles on a neighbour. On the new scale the profiles have
  // their true widths: the marks are fitted there and the calibration is
  // taken from their fitted positions, not from where they were clicked;
  // when that fit fails, the calibration from the channels stands.
  // Energies that are not positive and calibrations that would give no
  // positive gain are refused; the user is told and may correct.
  std::string why;
  if (!spectrum_.Calibrate(1000.0 * lower, 1000.0 * upper, &why)) {
    ShowMessage(MessageKind::Error, why, caption);
    return false;
  }
  const MarkedPksStruct placed = spectrum_.markedPks;
  if (!spectrum_.FitECal(fitSettings_, 1000.0 * lower, 1000.0 * upper, &why)) spectrum_.markedPks = placed;
  settings_.overlap = overlap;
  const auto selected = [](wxChoice* c) {
    const int i = c->GetSelection();
    return i == wxNOT_FOUND ? std::string() : c->GetString(i).utf8_string();
  };
  settings_.upperElement = selected(sides_[Upper].element);
  settings_.lowerElement = selected(sides_[Lower].element);
  settings_.lowerEnergy = lower;
  settings_.upperEnergy = upper;
  return true;
}

bool ECalDlg::Calibrate() {
  if (!TransferDataFromWindow()) return false;
  AcceptDialog(*this);
  return true;
}

// --- The command ------------------------------------------------------------------

bool CanCalibrateEnergy(const EDSDoc& doc) {
  const unsigned n = doc.GetSpectrum().markedPks.GetNumPks();
  return n == 1 || n == 2;
}

bool CalibrateEnergy(EDSDoc& doc, wxWindow* parent, const std::function<int(ECalDlg&)>& run) {
  if (!CanCalibrateEnergy(doc)) return false;
  if (!parent)
    if (wxView* view = doc.GetGraphView()) parent = view->GetFrame();
  ECalSettings settings;
  settings.ReadINI();
  ECalDlg dialog(doc.GetSpectrum(), settings, parent);
  const int result = run ? run(dialog) : dialog.ShowModal();
  if (result != wxID_OK) return false;
  settings.WriteINI();
  // The calibration is part of the document's data.
  doc.Modify(true);
  doc.UpdateEDSViews(kEDSHintData);
  return true;
}

}  // namespace velrixeds
