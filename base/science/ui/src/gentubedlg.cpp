/*
 * Asks for the settings of a calculated X-ray tube spectrum and writes them back to the caller's
 * TubeGenSettings when they are accepted. One table, kNumbers, ties each numeric edit to its
 * label, settings member and range, and it drives the building, filling and checking of those
 * edits. Generate closes the dialog only if TransferDataFromWindow accepts the numbers, so a
 * refused entry leaves the settings untouched. The filter thickness stands outside the table
 * because it is converted without a range check and is enabled only when a filter is named.
 */
#include "velrix/scienceui/gentubedlg.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>


#include "atomdata/atomdata.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "velrix/scienceui/browsercommon.h"
#include "velrix/scienceui/sourcedoc.h"

namespace velrix {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// The numeric edits in the order the dialog writes them back, with their
// ranges.
struct NumberField {
  int id;
  const char* label;
  // A pointer to member lets the loops reach the right double in any TubeGenSettings, be it the
  // caller's or the working copy.
  double TubeGenSettings::*member;
  double min;
  double max;
};
// Rows are checked in this order, so the first bad one here is the one that stops the transfer. A
// minimum of 0.000001 keeps step, voltage and current above zero, while the angles and the window
// may be 0. A new row also needs its id in the constructor's on-screen list, or it gets no edit
// control.
constexpr NumberField kNumbers[] = {
    {GenTubeDlg::IDC_EANGLE, "Electron Angle (\xC2\xB0):", &TubeGenSettings::electronAngle, 0.0, 360.0},
    {GenTubeDlg::IDC_XANGLE, "X-ray Angle (\xC2\xB0):", &TubeGenSettings::xrayAngle, 0.0, 360.0},
    {GenTubeDlg::IDC_STEP, "Step (kV):", &TubeGenSettings::step, 0.000001, 1000000.0},
    {GenTubeDlg::IDC_VOLTAGE, "Voltage (kV):", &TubeGenSettings::voltage, 0.000001, 1000000.0},
    {GenTubeDlg::IDC_CURRENT, "Current (mA):", &TubeGenSettings::current, 0.000001, 1000000.0},
    {GenTubeDlg::IDC_BEWINDOW, "Be Window (cm):", &TubeGenSettings::beWindow, 0.0, 1000000.0},
};

}  // namespace

// The settings are held by reference and must outlive the dialog. All edits have to be built
// before the closing TransferDataToWindow, which looks them up by id.
GenTubeDlg::GenTubeDlg(wxWindow* parent, TubeGenSettings& settings)
    : wxDialog(parent, IDD, "Generate Tube Spectrum"), settings_(settings) {
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto row = [&](const wxString& label, wxWindow* control) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
  };
  row("Description:", new wxTextCtrl(this, IDC_DESCRIPTION));

  anode_ = new wxChoice(this, IDC_ANODE);
  const atomdata::ElementDBase& db = atomdata::GetDBase();
  // Empty places in the database are skipped, so a list position is not an element index; the
  // anode is stored and looked up by symbol.
  for (unsigned i = 0; i < db.GetNumElements(); ++i)
    if (const atomdata::Element* e = db.GetElement(i)) anode_->Append(Wx(e->symbol));
  table_ = new wxBitmapButton(this, IDC_PTABLE, BrowserIcon(kIdiPeriodicTable));
  auto* anodeRow = new wxBoxSizer(wxHORIZONTAL);
  anodeRow->Add(anode_, 1, wxEXPAND | wxRIGHT, 4);
  anodeRow->Add(table_, 0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Anode:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(anodeRow, 1, wxEXPAND);

  // On screen in the dialog's order: voltage, current, step, window, angles.
  for (int id : {IDC_VOLTAGE, IDC_CURRENT, IDC_STEP, IDC_BEWINDOW, IDC_EANGLE, IDC_XANGLE})
    for (const NumberField& f : kNumbers)
      if (f.id == id) row(wxString::FromUTF8(f.label), new wxTextCtrl(this, f.id));
  row("Filter:", new wxTextCtrl(this, IDC_FILTER));
  row("Filter Thickness (cm):", new wxTextCtrl(this, IDC_FILTER_THICKNESS));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, "Generate"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 1, wxEXPAND | wxALL, 10);
  outer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(outer);

  // The event is not skipped, so wxDialog's own OK handling does not close the dialog when a
  // number is refused.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Generate(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("GenTubeDlg.htm"); }, wxID_HELP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPeriodicTable(); }, IDC_PTABLE);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { UpdateFilterThickness(); }, IDC_FILTER);
  TransferDataToWindow();
}

// The result is null if the id is not that of a text control. Callers use it without a test, so
// pass only ids the constructor has given to an edit.
wxTextCtrl* GenTubeDlg::Edit(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

bool GenTubeDlg::TransferDataToWindow() {
  Edit(IDC_DESCRIPTION)->ChangeValue(Wx(settings_.description));
  // An anode symbol that is not in the list falls back to the first entry, so the dialog opens
  // with a valid choice.
  if (!SelectAnode(Wx(settings_.anode)) && anode_->GetCount() > 0) anode_->SetSelection(0);
  for (const NumberField& f : kNumbers)
    Edit(f.id)->ChangeValue(Wx(platform::FormatPrintf("%.15g", settings_.*f.member)));
  Edit(IDC_FILTER)->ChangeValue(Wx(settings_.filter));
  Edit(IDC_FILTER_THICKNESS)->ChangeValue(Wx(platform::FormatPrintf("%0.6lg", settings_.filterThickness)));
  // ChangeValue sends no wxEVT_TEXT, so the handler bound to the filter edit has not run and the
  // thickness box must be updated here.
  UpdateFilterThickness();
  return true;
}

bool GenTubeDlg::TransferDataFromWindow() {
  // Every number is checked before anything is stored.
  TubeGenSettings read = settings_;
  for (const NumberField& f : kNumbers)
    if (!ExchangeDouble(Edit(f.id), read.*f.member, f.min, f.max)) return false;
  // A plain conversion, as the thickness edit always had: no number gives 0.
  read.filterThickness = platform::Atof(Edit(IDC_FILTER_THICKNESS)->GetValue().utf8_string());
  // The thickness above and the filter are read even while the thickness box is disabled, so its
  // number survives an empty filter.
  read.filter = Edit(IDC_FILTER)->GetValue().utf8_string();
  read.anode = anode_->GetStringSelection().utf8_string();
  read.description = Edit(IDC_DESCRIPTION)->GetValue().utf8_string();
  // This one assignment is the only write to the caller's settings.
  settings_ = read;
  return true;
}

bool GenTubeDlg::Generate() {
  if (!TransferDataFromWindow()) return false;
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
  return true;
}

// The comparison is exact, case included. When nothing matches, the present selection stays and
// the result is false.
bool GenTubeDlg::SelectAnode(const wxString& symbol) {
  for (unsigned i = 0; i < anode_->GetCount(); ++i)
    if (anode_->GetString(i) == symbol) {
      anode_->SetSelection(static_cast<int>(i));
      return true;
    }
  return false;
}

// The symbol carries the current anode into the table and the picked one back. A pick that is not
// in the list changes nothing.
void GenTubeDlg::OnPeriodicTable() {
  wxString symbol = anode_->GetStringSelection();
  if (PickElementOnTable(this, symbol)) SelectAnode(symbol);
}

void GenTubeDlg::UpdateFilterThickness() {
  Edit(IDC_FILTER_THICKNESS)->Enable(!Edit(IDC_FILTER)->GetValue().empty());
}

}  // namespace velrix
