/*
 * Shows a modal dialog that computes a penetration depth from an energy, a density and
 * concentrations typed in for a material's analytes. Grid edits go into conc_ and refresh the
 * total; Calculate checks the two boxes, puts them in settings_ and passes both on to the
 * computation. DeterminePenetration runs the dialog and writes the settings once it has closed.
 */
#include "material/ui/penetrationdlg.h"

#include <wx/sizer.h>

#include <string>

#include "kolmmfc/ui/docframework.h"
#include "material/penetration.h"
#include "material/ui/formstrings.h"
#include "platform/ui/notify.h"

namespace material::ui {

PenetrationDlg::PenetrationDlg(wxWindow* parent, const BaseMaterial& material, velrix::LastUseSettings& settings)
    : wxDialog(parent, IDD_PENETRATION, "Penetration Depth"),
      material_(material),
      settings_(settings),
      conc_(static_cast<int>(material.GetNAnalytes())) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Energy (keV):"), 0, wxALIGN_CENTER_VERTICAL);
  energy_ = new wxTextCtrl(this, IDC_PEN_ENERGY, FormatNumber(settings_.energy));
  fields->Add(energy_, 1, wxEXPAND);
  fields->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Density (g/cm\xC2\xB3):")), 0,
              wxALIGN_CENTER_VERTICAL);
  density_ = new wxTextCtrl(this, IDC_PEN_DENSITY, FormatNumber(settings_.density));
  fields->Add(density_, 1, wxEXPAND);
  top->Add(fields, 0, wxEXPAND | wxALL, 8);

  FormGrid::Columns cells;
  cells.title = [](int column) { return FormString(column == 0 ? kIdsFormAnalyte : kIdsColumnC); };
  // Grid rows count from 1 and analytes from 0. The header row 0 becomes -1, which as an unsigned
  // number is past any analyte count, so the range test also returns an empty text for it.
  cells.text = [this](int row, int column) -> wxString {
    const unsigned i = static_cast<unsigned>(row - 1);
    if (i >= material_.GetNAnalytes()) return {};
    return column == 0 ? wxString::FromUTF8(material_.GetAnalyte(i).name) : FormatNumber(conc_.GetC(i));
  };
  // Column 0 holds the analyte names and stays read-only, as does the header row.
  cells.editable = [](int row, int column) { return row >= 1 && column >= 1; };
  cells.editValue = [this](int row, int) { return conc_.GetC(static_cast<unsigned>(row - 1)); };
  // Changes the dialog's own concentrations, not the material, and keeps the total in step with
  // each edit.
  cells.store = [this](int row, int, double value) {
    conc_.SetC(static_cast<unsigned>(row - 1), value, 0.0);
    ShowTotal();
  };
  cells.widths = [](int width, std::vector<int>& widths) { widths.assign(2, width / 2); };
  grid_.Create(this, IDC_PEN_GRID, FromDIP(wxSize(320, 160)), 2, 2, std::move(cells));
  if (grid_.GetWindow()) top->Add(grid_.GetWindow(), 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  grid_.LoadTable(material_.GetNAnalytes());

  auto* results = new wxFlexGridSizer(2, wxSize(6, 6));
  results->Add(new wxStaticText(this, wxID_ANY, "Total Concentration (wt%):"));
  total_ = new wxStaticText(this, IDC_PEN_TOTAL, "");
  results->Add(total_, 1, wxEXPAND);
  results->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Penetration Depth (\xC2\xB5m):")));
  result_ = new wxStaticText(this, IDC_PEN_RESULT, "");
  results->Add(result_, 1, wxEXPAND);
  top->Add(results, 0, wxEXPAND | wxALL, 8);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  calculate_ = new wxButton(this, IDC_PEN_CALCULATE, "Calculate");
  buttons->Add(calculate_, 0, wxRIGHT, 6);
  auto* done = new wxButton(this, wxID_OK, "Done");
  buttons->Add(done, 0, wxRIGHT, 6);
  auto* help = new wxButton(this, wxID_HELP, "Help");
  buttons->Add(help);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(top);

  calculate_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Calculate(); });
  // Takes over the boxes even if Calculate was never pressed. Skip lets the dialog's default
  // handling of wxID_OK run, which closes it.
  done->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
    ReadBoxes();
    event.Skip();
  });
  help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("penetration_depth.htm"); });
  // The button's state is brought up to date when the density box loses focus, not at each
  // keystroke. Skip is needed because the native control must see the focus event too.
  density_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    EnableCalculate();
    event.Skip();
  });
  // Notifications the grid does not take as its own are passed on to other handlers.
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    if (!grid_.OnNotify(event)) event.Skip();
  });
  // Both write to controls created above, so they have to come after the whole layout is built.
  ShowTotal();
  EnableCalculate();
}

// Sums over the material's analytes, the same range the grid shows; the sum is displayed as it is
// and not scaled to 100.
void PenetrationDlg::ShowTotal() {
  double sum = 0.0;
  for (unsigned i = 0; i < material_.GetNAnalytes(); ++i) sum += conc_.GetC(i);
  total_->SetLabel(FormatNumber(sum));
}

// Looks at the analytes and the density only; a bad energy is reported by Calculate instead, with
// a message.
bool PenetrationDlg::CanCalculate() const {
  if (material_.GetNAnalytes() == 0) return false;
  const std::optional<double> density = ParseNumberBox(density_->GetValue());
  return density && *density > 0.0;
}

void PenetrationDlg::EnableCalculate() { calculate_->Enable(CanCalculate()); }

// A box whose text does not parse leaves its setting as it was, so closing the dialog is never
// refused.
void PenetrationDlg::ReadBoxes() {
  if (const std::optional<double> energy = ParseNumberBox(energy_->GetValue())) settings_.energy = *energy;
  if (const std::optional<double> density = ParseNumberBox(density_->GetValue())) settings_.density = *density;
}

// Returns true only when a new depth is shown. A refused box gets the focus, and neither setting
// is touched until both boxes have passed.
bool PenetrationDlg::Calculate() {
  const wxString caption = GetTitle();
  const std::optional<double> energy = ParseNumberBox(energy_->GetValue());
  const std::optional<double> density = ParseNumberBox(density_->GetValue());
  // A density that is not positive would give an infinite or negative depth;
  // a text that is no number is refused rather than read as something else.
  if (!energy || *energy <= 0.0) {
    ShowFormError(FormString(kIdsBadNumber), caption);
    energy_->SetFocus();
    return false;
  }
  if (!density || *density <= 0.0) {
    ShowFormError(FormString(kIdsBadNumber), caption);
    density_->SetFocus();
    return false;
  }
  // Stored before the computation, which takes energy and density from settings_ and not as
  // arguments.
  settings_.energy = *energy;
  settings_.density = *density;
  double depth = 0.0;
  if (!ComputePenetrationMicrons(material_, conc_, settings_, depth)) {
    ShowFormError(wxString::FromUTF8(kPenetrationFailedText), caption);
    return false;
  }
  result_->SetLabel(FormatNumber(depth));
  return true;
}

// The inner block destroys the dialog before the settings are written. They are written whichever
// way it was closed, as the result of ShowModal is not looked at.
void DeterminePenetration(wxWindow* parent, const BaseMaterial& material, velrix::LastUseSettings& settings) {
  {
    PenetrationDlg dialog(parent, material, settings);
    dialog.ShowModal();
  }
  WritePenetrationSettings(settings);
}

}  // namespace material::ui
