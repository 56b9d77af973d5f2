/*
 * Builds three forms for editing a calibration and moves values between their controls and the
 * calibration. Loading, with save false, fills the controls and a working copy, standard_ or
 * drifts_; grid edits change that copy alone. Saving reads the controls, refuses bad input before
 * the calibration is touched, and writes only if something differs. The host is told of a change
 * last, because it may rebuild the tree or replace the form in response.
 */
#include "material/ui/calforms.h"

#include <algorithm>

#include <wx/datetime.h>
#include <wx/sizer.h>

#include <ctime>

#include "atomdata/atomdata.h"
#include "material/ui/formstrings.h"
#include "platform/ui/notify.h"

#if __has_include("velrix/scienceui/browsercommon.h")
#include "velrix/scienceui/browsercommon.h"
// Defined only where the header exists, so a build without that library leaves out the loading of
// the user's elements in CalMaterialView.
#define CALFORMS_HAVE_USER_DATABASE 1
#endif

namespace material::ui {

namespace {

wxString UnitLabel(int id, const char* unit) {
  // The label comes from the string resources with %s standing for the unit, so one text serves
  // each unit the thickness can have.
  wxString label = FormString(id);
  label.Replace("%s", wxString::FromUTF8(unit));
  return label;
}

// Widths of n columns: the first n - 1 take width / divisor each, the last
// the rest.
void SplitWidths(int width, unsigned n, int divisor, std::vector<int>& widths) {
  // The last column absorbs the remainder of the integer division, so the widths add up to the
  // full width. With width 362, n 5 and divisor 5, four columns get 72 and the last gets 362 - 288
  // = 74. n must be at least 1, since back() needs an element.
  widths.assign(n, width / divisor);
  widths.back() = width - static_cast<int>(n - 1) * (width / divisor);
}

void BindGrid(wxWindow* form, FormGrid& grid) {
  // The handler keeps a reference to the grid, so the grid must be a member that stays in place,
  // not a temporary. Notifications the grid does not take are skipped on to other handlers.
  form->Bind(platform::ui::EVT_CONTROL_NOTIFY, [&grid](platform::ui::ControlNotifyEvent& event) {
    if (!grid.OnNotify(event)) event.Skip();
  });
}

bool ValidStoichiometry(const std::string& formula) {
  // The callback accepts every element and keeps nothing, because only the result of the parse is
  // wanted here.
  return atomdata::FetchStoichiometry(formula, [](const atomdata::Element&, int) { return true; });
}

}  // namespace

// --- CalStandardView -----------------------------------------------------------

CalStandardView::CalStandardView(wxWindow* parent, MaterialFormHost* host)
    : BaseCalMaterialFormView(parent, host, IDD_CALSTANDARD) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  name_ = AddEdit(fields, IDC_STANDARD_NAME, "Name:");
  thickness_ = AddEdit(fields, IDC_THICKNESS, "Thickness (nm):", &thicknessLabel_);
  thicknessLabel_->SetId(IDC_THICKNESS_LABEL);
  thicknessError_ = AddEdit(fields, IDC_THICKNESS_ERROR, "Thickness Error (nm):", &thicknessErrorLabel_);
  thicknessErrorLabel_->SetId(IDC_THICKNESS_ERROR_LABEL);
  density_ = AddEdit(fields, IDC_DENSITY, wxString::FromUTF8("Density (g/cm\xC2\xB3):"));
  BodySizer()->Add(fields, 0, wxEXPAND);

  FormGrid::Columns cells;
  // Columns 3 and 4 hold intensities, so their titles go through the host, which may word them
  // differently. Without a host the plain title is used.
  cells.title = [this](int column) {
    static const int ids[] = {kIdsFormAnalyte, kIdsColumnC, kIdsColumnCError, kIdsColumnI, kIdsColumnIError};
    if (column < 0 || column >= 5) return wxString();
    const wxString title = FormString(ids[column]);
    return column >= 3 && GetHost() ? GetHost()->IntensityLabel(title) : title;
  };
  // Reads the working copy, so the grid shows edits that are not yet saved. Rows of values count
  // from 1, hence row - 1 for the analyte: row 1 is analyte 0.
  const auto value = [this](int row, int column) {
    const unsigned i = static_cast<unsigned>(row - 1);
    switch (column) {
      case 1: return standard_.GetC(i);
      case 2: return standard_.GetCError(i);
      case 3: return standard_.GetI(i);
      default: return standard_.GetIError(i);
    }
  };
  cells.text = [this, value](int row, int column) -> wxString {
    const BaseMaterialCal* cal = GetMatlCal();
    // Row 0 becomes the largest unsigned number here, so the one range test below refuses it
    // together with rows past the last analyte.
    const unsigned i = static_cast<unsigned>(row - 1);
    if (!cal || i >= cal->GetNAnalytes()) return {};
    return column == 0 ? wxString::FromUTF8(cal->GetAnalyte(i).name) : FormatNumber(value(row, column));
  };
  cells.editValue = value;
  // SetC and SetI take a value and its error together, so the half that was not edited is read
  // back and passed along unchanged.
  cells.store = [this](int row, int column, double v) {
    const unsigned i = static_cast<unsigned>(row - 1);
    switch (column) {
      case 1: standard_.SetC(i, v, standard_.GetCError(i)); break;
      case 2: standard_.SetC(i, standard_.GetC(i), v); break;
      case 3: standard_.SetI(i, v, standard_.GetIError(i)); break;
      default: standard_.SetI(i, standard_.GetI(i), v); break;
    }
    // Only concentrations enter the total; errors and intensities leave it as it is.
    if (column == 1) SetTotalC(standard_);
  };
  cells.widths = [](int width, std::vector<int>& widths) { SplitWidths(width, 5, 5, widths); };
  grid_.Create(this, IDC_STANDARD_GRID, FromDIP(wxSize(360, 140)), 5, 2, std::move(cells));
  if (grid_.GetWindow()) BodySizer()->Add(grid_.GetWindow(), 1, wxEXPAND | wxTOP, 6);
  auto* totals = new wxBoxSizer(wxHORIZONTAL);
  totals->Add(new wxStaticText(this, wxID_ANY, "Total Concentration (wt%):"), 0, wxRIGHT, 6);
  total_ = new wxStaticText(this, IDC_TOTAL_CONC, "");
  totals->Add(total_, 1);
  BodySizer()->Add(totals, 0, wxEXPAND | wxTOP, 6);
  totalWarning_ = new wxStaticText(this, wxID_ANY, "");
  totalWarning_->SetForegroundColour(*wxRED);
  BodySizer()->Add(totalWarning_, 0, wxEXPAND | wxTOP, 2);
  FinishLayout();
  BindGrid(this, grid_);
  density_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // The event has to go on, or the edit control would miss its own handling of the lost focus.
    event.Skip();
    EnableButtons();
  });
}

// Points at the standard inside the calibration, not at a copy, so writing through it changes the
// calibration. Null means that there is no calibration or that no standard is selected.
BaseStandardCal* CalStandardView::GetStandard() const {
  BaseMaterialCal* cal = GetMatlCal();
  const int i = cal ? SelectedIn(MaterialFolder::Standards, cal->GetNStandards()) : -1;
  return i >= 0 ? &cal->GetBaseCalStandard(static_cast<unsigned>(i)) : nullptr;
}

void CalStandardView::SetTotalC(const BaseStandardCal& standard) {
  double sum = 0.0;
  for (unsigned i = 0; i < standard.GetNAnalytes(); ++i) sum += standard.GetC(i);
  // The calibration's known constituents are added to each standard's analytes. Analytes of 60 and
  // 30 with a known of 12 give 102, which brings up the warning that names both parts.
  double knowns = 0.0;
  if (const BaseMaterialCal* cal = GetMatlCal())
    for (unsigned k = 0; k < cal->GetNKnowns(); ++k) knowns += cal->GetKnown(k).concentration;
  total_->SetLabel(FormatNumber(sum + knowns));
  wxString warning;
  // A little above 100 is rounding of a certificate; more is a composition
  // that cannot be.
  if (sum + knowns > 100.0 + 1e-6) {
    warning = "Above 100 wt%";
    if (knowns > 0.0)
      warning += ": the calibration's known constituents (" + FormatNumber(knowns) +
                 " wt%) are part of every standard, besides its analytes (" + FormatNumber(sum) + " wt%).";
    else
      warning += ".";
  }
  totalWarning_->SetLabel(warning);
  // Wrapping comes after SetLabel because it breaks the text that is currently set. The lower
  // limit of 200 keeps the lines readable while the form is still narrow or not laid out.
  totalWarning_->Wrap(std::max(200, GetClientSize().x - 20));
}

// Enables nothing in this form; it rewrites the two thickness labels, whose unit depends on the
// density. The density is taken from the box as typed, and text that is no number counts as 0.
void CalStandardView::EnableButtons() {
  const BaseMaterialCal* cal = GetMatlCal();
  const double density = ParseNumberBox(density_->GetValue()).value_or(0.0);
  const char* unit = cal ? cal->GetThickUnitsStr(density) : GetThickUnitsStr(0.0, ThicknessNanometres);
  thicknessLabel_->SetLabel(UnitLabel(kIdsThicknessLabel, unit));
  thicknessErrorLabel_->SetLabel(UnitLabel(kIdsThicknessErrorLabel, unit));
}

bool CalStandardView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  if (!save) {
    SetTitle(FormString(kIdsStandardCalibration));
    // Empties the grid first, so that no rows of an earlier standard remain when none is selected
    // now.
    grid_.LoadTable(0);
  }
  BaseStandardCal* stored = GetStandard();
  if (stored && !save) {
    const BaseMaterialCal& cal = *GetMatlCal();
    // The grid works on this copy, and leaving the form without a save loses the edits made in it.
    standard_ = *stored;
    loadedName_ = stored->name;
    name_->ChangeValue(wxString::FromUTF8(stored->name));
    // The stored thickness and its error are multiplied by this factor for display, and a save
    // divides by such a factor.
    const double f = cal.GetThickUnitsMul(stored->density);
    thickness_->ChangeValue(FormatNumber(f * stored->thickness));
    thicknessError_->ChangeValue(FormatNumber(f * stored->thicknessError));
    density_->ChangeValue(FormatNumber(stored->density));
    grid_.LoadTable(standard_.GetNAnalytes());
    SetTotalC(standard_);
  } else if (stored) {
    BaseMaterialCal& cal = *GetMatlCal();
    const wxString caption = wxString::FromUTF8(cal.name);
    const std::string name = name_->GetValue().utf8_string();
    const int refusal = CheckStandardName(cal, name, loadedName_);
    // The check returns 0 for a usable name and otherwise the id of the message to show. This and
    // the number checks below return before anything is assigned, so a refused save leaves the
    // stored standard as it was.
    if (refusal != 0) return Fail(refusal, caption, name_);
    const auto thickness = ReadNumber(thickness_, caption);
    if (!thickness) return false;
    const auto thicknessError = ReadNumber(thicknessError_, caption);
    if (!thicknessError) return false;
    const auto density = ReadNumber(density_, caption);
    if (!density) return false;
    const double f = cal.GetThickUnitsMul(stored->density);
    standard_.name = name;
    standard_.thickness = *thickness / f;
    standard_.thicknessError = *thicknessError / f;
    standard_.density = *density;
    // Without a difference nothing is written and the host hears nothing, so merely running a
    // command, which saves the form first, does not mark the material as changed.
    if (standard_ != *stored) {
      // The old name is compared before the assignment overwrites it; afterwards both would be
      // equal and the tree's label would never follow.
      if (name != stored->name && GetHost()) GetHost()->SetSelectedLabel(name);
      *stored = standard_;
      // Later saves check the name against the one now stored, not the one first loaded.
      loadedName_ = name;
      if (GetHost()) GetHost()->MatlChanged(nullptr, this);
    }
  }
  if (!save) EnableButtons();
  return true;
}

// --- CalMaterialView ---------------------------------------------------------------

namespace {
// The length applies to the name in characters. The weight limit is the upper end of the range
// that a save accepts, with 0 as the lower end.
constexpr size_t kMaxCalName = 255;
constexpr double kMaxTotalWeight = 1e9;
}  // namespace

CalMaterialView::CalMaterialView(wxWindow* parent, MaterialFormHost* host)
    : BaseCalMaterialFormView(parent, host, IDD_CALMATERIAL) {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  name_ = AddEdit(fields, IDC_CAL_NAME, "Name:");
  // Limits typing only; text set by the program can be longer, so a save checks the length again.
  name_->SetMaxLength(kMaxCalName);
  totalWeight_ = AddEdit(fields, IDC_CAL_TOTAL_WEIGHT, "Total Weight %:");
  difference_ = AddEdit(fields, IDC_CAL_DIFFERENCE, "Difference Analyte:");
  unitsLabel_ = new wxStaticText(this, IDC_CAL_UNITS_LABEL, "Units for Thickness:");
  fields->Add(unitsLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  // Entry 0 stands for nanometres and entry 1 for micrometres; loading, labelling and saving all
  // rely on this order.
  units_ = new wxChoice(this, IDC_CAL_UNITS);
  fields->Add(units_, 1, wxEXPAND);
  fields->Add(new wxStaticText(this, wxID_ANY, "Reduction Method:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  reduction_ = new wxChoice(this, IDC_CAL_REDUCTION);
  fields->Add(reduction_, 1, wxEXPAND);
  density_ = AddEdit(fields, IDC_DENSITY, wxString::FromUTF8("Density (g/cm\xC2\xB3):"), &densityLabel_);
  densityLabel_->SetId(IDC_CAL_DENSITY_LABEL);
  thickness_ = AddEdit(fields, IDC_THICKNESS, "Thickness (nm):", &thicknessLabel_);
  thicknessLabel_->SetId(IDC_THICKNESS_LABEL);
  thicknessError_ = AddEdit(fields, IDC_THICKNESS_ERROR, "Thickness Error (nm):", &thicknessErrorLabel_);
  thicknessErrorLabel_->SetId(IDC_THICKNESS_ERROR_LABEL);
  BodySizer()->Add(fields, 0, wxEXPAND);

  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Thickness Measurements");
  // The controls of the group are children of its static box, not of the form.
  group_ = group->GetStaticBox();
  group_->SetId(IDC_CAL_THICKNESS_GROUP);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  thicknessAnalyteLabel_ = new wxStaticText(group_, IDC_CAL_THICKNESS_ANALYTE_LABEL, "Analyte Used for Thickness:");
  row->Add(thicknessAnalyteLabel_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  thicknessAnalyte_ = new wxChoice(group_, IDC_CAL_THICKNESS_ANALYTE);
  row->Add(thicknessAnalyte_, 1);
  group->Add(row, 0, wxEXPAND | wxALL, 4);

  FormGrid::Columns cells;
  cells.title = [](int column) {
    static const int ids[] = {kIdsFormAnalyte, kIdsColumnCShort, kIdsColumnCErrorShort};
    return column >= 0 && column < 3 ? FormString(ids[column]) : wxString();
  };
  // Concentrations are shown, edited and typed in each analyte's own unit
  // (wt%, ppm, ppb) and stored in wt%.
  const auto factor = [this](int row) {
    // Outside the analytes the factor is 1, which leaves a number unchanged and keeps the division
    // in the store step defined.
    const BaseMaterialCal* cal = GetMatlCal();
    const unsigned i = static_cast<unsigned>(row - 1);
    return cal && i < cal->GetNAnalytes() ? cal->GetBaseCalAnalyte(i).GetUnitMult() : 1.0;
  };
  // Multiplies for display, and the store step divides by the same factor. With a factor of 10000,
  // a stored 0.05 is shown as 500, and a typed 600 is stored as 0.06.
  const auto shown = [this, factor](int row, int column) {
    const unsigned i = static_cast<unsigned>(row - 1);
    return factor(row) * (column == 1 ? standard_.GetC(i) : standard_.GetCError(i));
  };
  cells.text = [this, shown](int row, int column) -> wxString {
    const BaseMaterialCal* cal = GetMatlCal();
    const unsigned i = static_cast<unsigned>(row - 1);
    if (!cal || i >= cal->GetNAnalytes()) return {};
    if (column == 0) {
      const BaseAnalyteCal& analyte = cal->GetBaseCalAnalyte(i);
      // The unit stands beside the name because it can differ from row to row.
      return wxString::FromUTF8(analyte.name + " (" + GetConcTypeStr(analyte.concType) + ")");
    }
    return FormatNumber(shown(row, column));
  };
  cells.editValue = shown;
  cells.store = [this, factor](int row, int column, double value) {
    // The error uses the same unit as its concentration, so both columns are converted alike; the
    // half that was not edited is already in wt% and is passed on without conversion.
    const unsigned i = static_cast<unsigned>(row - 1);
    const double wt = value / factor(row);
    if (column == 1)
      standard_.SetC(i, wt, standard_.GetCError(i));
    else
      standard_.SetC(i, standard_.GetC(i), wt);
  };
  cells.widths = [](int width, std::vector<int>& widths) { SplitWidths(width, 3, 3, widths); };
  grid_.Create(group_, IDC_STANDARD_GRID, FromDIP(wxSize(330, 110)), 3, 2, std::move(cells));
  if (grid_.GetWindow()) group->Add(grid_.GetWindow(), 1, wxEXPAND | wxALL, 4);
  BodySizer()->Add(group, 1, wxEXPAND | wxTOP, 6);
  FinishLayout();
  // The grid's notifications reach its parent, the group box.
  BindGrid(group_, grid_);
  units_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { EnableButtons(); });
  reduction_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { EnableButtons(); });
  density_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    EnableButtons();
  });
}

void CalMaterialView::EnableButtons() {
  const BaseMaterialCal* cal = GetMatlCal();
  const CalcTypes t = cal ? cal->GetCalcType() : CalcNothing;
  const bool thinFilm = cal && cal->IsThinFilm();
  const ReductionTypes r = cal ? cal->GetReductionType() : NoReduction;
  // Two calculation types solve for the thickness. For them the analyte used for it can be chosen,
  // and the typed thickness serves only as a starting value, as its label then says.
  const bool thicknessComputed = t == CalcThickness || t == CalcConcentrationsAndThickness;
  thicknessAnalyte_->Enable(thicknessComputed);
  thicknessAnalyteLabel_->Enable(thicknessComputed);
  // A thickness error can be entered for a thin film whose thickness is given, or whenever no
  // reduction is set. A thin film with CalcThickness and a reduction therefore has this box
  // disabled while its density box stays enabled.
  const bool errorEnabled = (!thicknessComputed && thinFilm) || r == NoReduction;
  thicknessError_->Enable(errorEnabled);
  thicknessErrorLabel_->Enable(errorEnabled);
  const bool densityEnabled = thinFilm || r == NoReduction;
  density_->Enable(densityEnabled);
  densityLabel_->Enable(densityEnabled);
  const double density = ParseNumberBox(density_->GetValue()).value_or(0.0);
  // The choice of units is open only with a density other than 0. An empty or unreadable density
  // box counts as 0 and so disables the choice as well.
  units_->Enable(density != 0.0);
  unitsLabel_->Enable(density != 0.0);
  const int selection = units_->GetSelection();
  // Entry 1 means micrometres; everything else, including no selection, falls back to nanometres.
  const auto units = selection == 1 ? ThicknessMicrometres : ThicknessNanometres;
  const char* unit = GetThickUnitsStr(density, units);
  thicknessLabel_->SetLabel(UnitLabel(thicknessComputed ? kIdsStartingThicknessLabel : kIdsThicknessLabel, unit));
  thicknessErrorLabel_->SetLabel(UnitLabel(kIdsThicknessErrorLabel, unit));
  // The concentrations are given values when only the thickness or nothing is calculated, and
  // starting values in the other cases, so the group's title changes with the type.
  group_->SetLabel(FormString(t == CalcThickness || t == CalcNothing ? kIdsConcentrations
                                                                     : kIdsStartingConcentrations));
}

bool CalMaterialView::DoDataExchange(bool save) {
  BaseMaterialCal* cal = GetMatlCal();
  if (cal && !save) {
#ifdef CALFORMS_HAVE_USER_DATABASE
    velrix::LoadUserElementDatabase();
#endif
    // The weight and the name are set ahead of the base class's exchange; the other fields follow
    // once the lists they depend on are filled.
    totalWeight_->ChangeValue(FormatNumber(cal->totalWeight));
    name_->ChangeValue(wxString::FromUTF8(cal->name));
  }
  NoMatlView::DoDataExchange(save);
  const wxString caption = cal ? wxString::FromUTF8(cal->name) : wxString();
  double totalWeight = 0.0;
  std::string name;
  if (save) {
    // The range and length checks of the two exchanged fields.
    const auto weight = ParseNumberBox(totalWeight_->GetValue());
    // A failed check shows its message with the field concerned and returns false. These checks
    // run even without a calibration, where the caption is empty.
    if (!weight) return Fail(kIdsBadNumber, caption, totalWeight_);
    if (*weight < 0.0 || *weight > kMaxTotalWeight) {
      wxString text = FormString(kIdsNumberRange);
      // The last argument limits each call to the first %s that remains, so the first takes the
      // lower limit and the second the upper. Replacing all at once would print 0 in both places.
      text.Replace("%s", FormatNumber(0.0), false);
      text.Replace("%s", FormatNumber(kMaxTotalWeight), false);
      return FailText(text, caption, totalWeight_);
    }
    totalWeight = *weight;
    name = name_->GetValue().utf8_string();
    // Counts the characters of the wxString, not the bytes of its UTF-8 form, in which a name with
    // accents is longer.
    if (name_->GetValue().length() > kMaxCalName)
      return FailText(wxString::Format(FormString(kIdsNameTooLong), static_cast<int>(kMaxCalName)), caption, name_);
  }
  if (!save && reduction_->IsEmpty()) {
    // Filled once, in the order of the enumeration, so that the position of an entry equals its
    // ReductionTypes value. Loading and saving cast between the two, which needs NoReduction to be
    // 0 and the values to have no gaps.
    for (int type = NoReduction; type <= ThicknessPolynomial; ++type)
      reduction_->Append(wxString::FromUTF8(GetReductionStr(static_cast<ReductionTypes>(type))));
  }
  if (!cal) return true;
  if (!save) {
    // The copy is taken before the grid is loaded below, because the grid reads its values from
    // it.
    standard_ = cal->ownStandard;
    SetTitle(FormString(kIdsCalibration));
    if (units_->IsEmpty()) {
      units_->Append(wxString::FromUTF8(GetThickUnitsStr(standard_.density, ThicknessNanometres)));
      units_->Append(wxString::FromUTF8(GetThickUnitsStr(standard_.density, ThicknessMicrometres)));
    }
    units_->SetSelection(cal->thicknessUnits == ThicknessMicrometres ? 1 : 0);
    // A calibration without a reduction object shows entry 0.
    reduction_->SetSelection(cal->GetReduction() ? static_cast<int>(cal->GetReductionType()) : 0);
    thicknessAnalyte_->Clear();
    for (unsigned i = 0; i < cal->GetNAnalytes(); ++i)
      thicknessAnalyte_->Append(wxString::FromUTF8(cal->GetAnalyte(i).name));
    // The name is matched with regard to case, as symbols that differ only in case are different
    // ones. A name that is not in the list selects the first entry, and an empty list is left
    // without a selection.
    const int entry = thicknessAnalyte_->FindString(wxString::FromUTF8(cal->thicknessAnalyte), true);
    if (!thicknessAnalyte_->IsEmpty()) thicknessAnalyte_->SetSelection(entry != wxNOT_FOUND ? entry : 0);
    density_->ChangeValue(FormatNumber(standard_.density));
    const double f = cal->GetThickUnitsMul(standard_.density);
    thickness_->ChangeValue(FormatNumber(f * standard_.thickness));
    thicknessError_->ChangeValue(FormatNumber(f * standard_.thicknessError));
    difference_->ChangeValue(wxString::FromUTF8(cal->differenceAnalyte));
    grid_.LoadTable(cal->GetNAnalytes());
    // Comes last, since it reads the density box and the unit choice that were set above.
    EnableButtons();
    return true;
  }
  // A name that has not changed is not put to the host, which would be asked about a name already
  // in use by this calibration. An empty stored name is checked even if unchanged, so a
  // calibration cannot be saved without one.
  if (name != cal->name || cal->name.empty()) {
    if (name.empty()) return Fail(kIdsMaterialNoName, caption, name_);
    if (GetHost() && !GetHost()->CanUseMaterialName(name)) return Fail(kIdsCalibrationNameUsed, caption, name_);
  }
  const std::string difference = difference_->GetValue().utf8_string();
  // An empty difference analyte is allowed and means that none is set; only other text must parse
  // as a formula.
  if (!difference.empty() && !ValidStoichiometry(difference))
    return Fail(kIdsBadDifferenceStoich, caption, difference_);
  const auto density = ReadNumber(density_, caption);
  if (!density) return false;
  const auto thickness = ReadNumber(thickness_, caption);
  if (!thickness) return false;
  const auto thicknessError = ReadNumber(thicknessError_, caption);
  if (!thicknessError) return false;
  standard_.density = *density;
  // The boxes are labelled with the unit selected now, so a value typed after
  // switching the unit is read in that unit.
  const ThicknessUnitTypes units = units_->GetSelection() == 1 ? ThicknessMicrometres : ThicknessNanometres;
  // Uses the density just typed, not the stored one, in keeping with the labels. With a factor of
  // 0.001, a typed 1.5 is stored as 1500.
  const double f = GetThickUnitsMul(*density, units);
  standard_.thickness = *thickness / f;
  standard_.thicknessError = *thicknessError / f;
  // No selection, as with an empty list, gives an empty name.
  const std::string thicknessAnalyte = thicknessAnalyte_->GetSelection() != wxNOT_FOUND
                                           ? thicknessAnalyte_->GetStringSelection().utf8_string()
                                           : std::string();
  const int selected = reduction_->GetSelection();
  // Both entry 0 and no selection, which is -1, mean no reduction.
  const ReductionTypes reduction = selected > 0 ? static_cast<ReductionTypes>(selected) : NoReduction;
  // A save that changes nothing must not reach the host, because TryBefore in the tree view saves
  // the form ahead of each menu command.
  if (name == cal->name && units == cal->thicknessUnits && totalWeight == cal->totalWeight &&
      difference == cal->differenceAnalyte && reduction == cal->GetReductionType() &&
      thicknessAnalyte == cal->thicknessAnalyte && !(standard_ != cal->ownStandard))
    return true;
  // From here on nothing can be refused, so the calibration is never left half updated by a bad
  // field.
  cal->totalWeight = totalWeight;
  cal->thicknessUnits = units;
  cal->thicknessAnalyte = thicknessAnalyte;
  cal->differenceAnalyte = difference;
  cal->SetReduction(reduction);
  cal->ownStandard = standard_;
  if (GetHost()) {
    // The root's label is set before the host is told of the change. The name is passed by pointer
    // to a local string, so it is valid only during the call.
    GetHost()->SetRootLabel(name);
    // The tree renames the calibration.
    GetHost()->MatlChanged(&name, this);
  }
  return true;
}

// --- CalStandardsView ------------------------------------------------------------------

CalStandardsView::CalStandardsView(wxWindow* parent, MaterialFormHost* host)
    : BaseCalMaterialFormView(parent, host, IDD_CALSTANDARDS) {
  // Gives seconds since the epoch, the same measure that DateText turns into a date.
  clock_ = [] { return static_cast<int64_t>(std::time(nullptr)); };
  FormGrid::Columns cells;
  cells.title = [](int column) {
    static const int ids[] = {kIdsFormAnalyte, kIdsColumnDrift, kIdsColumnCorrectionDate};
    return column >= 0 && column < 3 ? FormString(ids[column]) : wxString();
  };
  cells.text = [this](int row, int column) -> wxString {
    const BaseMaterialCal* cal = GetMatlCal();
    const unsigned i = static_cast<unsigned>(row - 1);
    // Both bounds are needed: drifts_ is a copy made at loading, and the calibration's number of
    // analytes can differ from it later.
    if (!cal || i >= drifts_.size() || i >= cal->GetNAnalytes()) return {};
    if (column == 0) return wxString::FromUTF8(cal->GetAnalyte(i).name);
    return column == 1 ? FormatNumber(drifts_[i].correction) : DateText(drifts_[i].date);
  };
  // Only the correction can be edited; the date follows from it when a change is confirmed.
  cells.editable = [](int, int column) { return column == 1; };
  cells.editText = [this](int row, int) {
    const unsigned i = static_cast<unsigned>(row - 1);
    // 1 is the neutral correction, used where no entry exists.
    return FormatNumber(i < drifts_.size() ? drifts_[i].correction : 1.0);
  };
  // A drift correction divides every intensity of its analyte: a changed
  // one is stored only when the user confirms it (a stray click and a
  // number typed would otherwise change the results unseen). The question
  // comes once the cell's editor has gone, so that its loss of focus to the
  // question cannot end the edit a second time.
  cells.storeText = [this](int row, int, const wxString& text) {
    const unsigned i = static_cast<unsigned>(row - 1);
    const auto value = ParseGridValue(text);
    // Text that is no valid number is rejected without a question, and a value equal to the
    // present one is accepted without one.
    if (!value || i >= drifts_.size()) return false;
    if (*value == drifts_[i].correction) return true;
    const double wanted = *value;
    CallAfter([this, row, i, wanted] {
      // Runs later from the event loop, when the calibration or the list may have changed, so
      // everything is looked up and checked again. Row, index and value are captured as copies
      // because the edit that made them has ended.
      const BaseMaterialCal* cal = GetMatlCal();
      if (!cal || i >= drifts_.size() || i >= cal->GetNAnalytes()) return;
      const wxString name = wxString::FromUTF8(cal->GetAnalyte(i).name);
      if (!AskFormQuestion(wxString::Format(FormString(kIdsConfirmDrift), name, FormatNumber(drifts_[i].correction),
                                            FormatNumber(wanted), name),
                           FormString(kIdsDriftCorrections)))
        return;
      // The confirmed value goes into drifts_ only; the calibration gets it at the next save.
      drifts_[i].correction = wanted;
      // A correction of 1 corrects nothing, so its date is reset to 0, which DateText shows as no
      // correction. A confirmed 1.02 gets the present time, and going back to 1 clears it again.
      drifts_[i].date = wanted == 1.0 ? 0 : clock_();
      // The edit itself was answered with false, so the two cells that changed are redrawn here.
      grid_.RedrawCell(row, 1);
      grid_.RedrawCell(row, 2);
    });
    // Nothing is stored yet at this point, whatever the user will answer to the question.
    return false;
  };
  cells.widths = [](int width, std::vector<int>& widths) { SplitWidths(width, 3, 3, widths); };
  grid_.Create(this, IDC_CAL_DRIFT_GRID, FromDIP(wxSize(360, 150)), 3, 2, std::move(cells));
  if (grid_.GetWindow()) BodySizer()->Add(grid_.GetWindow(), 1, wxEXPAND);
  FinishLayout();
  BindGrid(this, grid_);
}

wxString CalStandardsView::DateText(int64_t date) {
  // 0 is the mark for a missing correction, not the start of the epoch. Other dates are shown in
  // local time and in the format of the current locale.
  if (date == 0) return FormString(kIdsNoCorrection);
  return wxDateTime(static_cast<time_t>(date)).Format("%c");
}

bool CalStandardsView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  BaseMaterialCal* cal = GetMatlCal();
  if (!save) {
    SetTitle(FormString(kIdsDriftCorrections));
    if (!cal) {
      // Clears the copy as well as the grid, so that no values of an earlier calibration can be
      // shown or saved.
      drifts_.clear();
      grid_.LoadTable(0);
      return true;
    }
    drifts_.clear();
    for (unsigned i = 0; i < cal->GetNAnalytes(); ++i) {
      const BaseAnalyteCal& analyte = cal->GetBaseCalAnalyte(i);
      // Entries are kept by position, so drifts_[i] belongs to analyte i for as long as the list
      // of analytes stays the same.
      drifts_.push_back({analyte.driftCorrection, analyte.driftDate});
    }
    grid_.LoadTable(cal->GetNAnalytes());
    return true;
  }
  // If analytes were added or removed since loading, the positions no longer match and nothing is
  // written. Three loaded entries against four analytes could otherwise give a correction to the
  // wrong one.
  if (!cal || drifts_.size() != cal->GetNAnalytes()) return true;
  bool changed = false;
  for (unsigned i = 0; i < drifts_.size(); ++i) {
    const BaseAnalyteCal& analyte = cal->GetBaseCalAnalyte(i);
    // The date is compared too, so confirming a new correction counts as a change through either
    // part.
    if (!(drifts_[i] == Drift{analyte.driftCorrection, analyte.driftDate})) changed = true;
  }
  if (!changed) return true;
  // Writing is a second pass, made only after a difference was found, so an untouched form neither
  // alters the calibration nor notifies the host.
  for (unsigned i = 0; i < drifts_.size(); ++i) {
    BaseAnalyteCal& analyte = cal->GetBaseCalAnalyte(i);
    analyte.driftCorrection = drifts_[i].correction;
    analyte.driftDate = drifts_[i].date;
  }
  if (GetHost()) GetHost()->MatlChanged(nullptr, this);
  return true;
}

}  // namespace material::ui
