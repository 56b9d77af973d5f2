/*
 * Shows and edits a host's source, optics and detector records in three forms. DoDataExchange
 * works both ways in each: with save false it copies the host's record into the controls; with
 * save true it checks the boxes, and only a record that differs from the stored one goes back
 * through the host's setter, followed by MatlChanged. The source and detector forms keep a working
 * copy, source_ and detector_, which their lists and grid use between those calls, while the
 * optics form builds a fresh record on each save. A save returns false when a box is refused, and
 * the host's record then stays as it was; with no host or no record it returns true.
 */
#include "material/ui/templateforms.h"

#include <wx/event.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "atomdata/atomdata.h"
#include "kolmmfc/ui/docframework.h"
#include "material/ui/formstrings.h"
#include "platform/ui/notify.h"
#include "velrix/context.h"
#include "velrix/optics.h"
#include "velrix/pages/detectordlg.h"
#include "velrix/pages/sourcedlg.h"
#include "velrix/sourcedist.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/users.h"

namespace material::ui {

namespace {

// The format must consume exactly one double. snprintf writes at most 63 characters and a
// terminator, so longer output is cut off.
wxString Printf(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return wxString::FromAscii(buffer);
}

wxListCtrl* MakePointList(wxWindow* parent, int id) {
  // FromDIP scales the size to the parent's display resolution. The columns are not made here:
  // CalSourceView adds them on its first load, when it can measure the list.
  auto* list = new wxListCtrl(parent, id, wxDefaultPosition, parent->FromDIP(wxSize(300, 140)),
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  return list;
}

// Rebuilds the rows from nothing, numbering them from 0. The text carries six significant digits,
// so 12.3456789 shows as 12.3457; the points themselves keep full precision.
void FillPoints(wxListCtrl* list, const std::vector<velrix::SourcePoint>& points) {
  list->DeleteAllItems();
  for (size_t i = 0; i < points.size(); ++i) {
    const long item = list->InsertItem(static_cast<long>(i), wxString::Format("%d", static_cast<int>(i)));
    list->SetItem(item, 1, Printf("%0.6g", points[i].energy));
    list->SetItem(item, 2, Printf("%0.6g", points[i].intensity));
  }
}

// The range refusal of the forms ("Please enter a number between ...").
wxString RangeText(double low, double high) {
  wxString text = FormString(kIdsNumberRange);
  // With false, Replace changes just the first match, so low takes the first %s and leaves the
  // second one for high. For 0 and 180 the calls must stay in this order.
  text.Replace("%s", FormatNumber(low), false);
  text.Replace("%s", FormatNumber(high), false);
  return text;
}

}  // namespace

// --- CalSourceView -----------------------------------------------------------------------

CalSourceView::CalSourceView(wxWindow* parent, MaterialFormHost* host)
    : TemplateFormView(parent, host, IDD_CALSOURCE, "CalSourceView.htm") {
  // The folder comes from the current user's record when the form is built. If it is empty, the
  // spectrum list holds its two fixed entries and no files.
  velrix::OperatorRecord user;
  user.ReadINI(velrix::GetCurrentUserName());
  folder_ = user.sourceFolder;

  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Type:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  type_ = new wxChoice(this, IDC_SOURCE_TYPE);
  fields->Add(type_, 1, wxEXPAND);
  fields->Add(new wxStaticText(this, wxID_ANY, "Source Spectrum File:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  spectrum_ = new wxChoice(this, IDC_SOURCE_SPECTRUM);
  fields->Add(spectrum_, 1, wxEXPAND);
  energy_ = AddEdit(fields, IDC_SOURCE_ENERGY, "Energy (keV):");
  current_ = AddEdit(fields, IDC_SOURCE_CURRENT, "Current (mA):");
  BodySizer()->Add(fields, 0, wxEXPAND);
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  auto* contBox = new wxStaticBoxSizer(wxVERTICAL, this, "Continuum");
  // The list's parent is the static box, not the form, as wxWidgets advises for controls inside a
  // wxStaticBoxSizer. The same holds for the lines list.
  continuum_ = MakePointList(contBox->GetStaticBox(), IDC_SOURCE_CONTINUUM);
  contBox->Add(continuum_, 1, wxEXPAND);
  auto* lineBox = new wxStaticBoxSizer(wxVERTICAL, this, "Lines");
  lines_ = MakePointList(lineBox->GetStaticBox(), IDC_SOURCE_LINES);
  lineBox->Add(lines_, 1, wxEXPAND);
  lists->Add(contBox, 1, wxEXPAND | wxRIGHT, 6);
  lists->Add(lineBox, 1, wxEXPAND);
  BodySizer()->Add(lists, 1, wxEXPAND | wxTOP, 8);
  FinishLayout();
  type_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeType(); });
  spectrum_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeSpectrum(); });
  // The callback captures this, so the destructor has to unregister it; otherwise a later file
  // notice would call into a destroyed form.
  sourceFilesListener_ = velrix::ListenForSourceFiles([this](const std::filesystem::path&) { RefreshSpectrumFiles(); });
}

CalSourceView::~CalSourceView() { velrix::UnlistenForSourceFiles(sourceFilesListener_); }

bool CalSourceView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  // A column count of zero marks the first load, so columns and type names are added once however
  // often the form is reloaded. Widths leave room for a vertical scroll bar: a client width of 300
  // with a 17 pixel bar gives w = 283 and columns of 47, 117 and 117.
  if (!save && continuum_->GetColumnCount() == 0) {
    const int w = continuum_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    for (wxListCtrl* list : {continuum_, lines_}) {
      list->InsertColumn(0, "", wxLIST_FORMAT_LEFT, std::max(20, w / 6));
      list->InsertColumn(1, FormString(kIdsEnergyKeV), wxLIST_FORMAT_LEFT, std::max(40, 5 * w / 12));
      list->InsertColumn(2, FormString(list == continuum_ ? kIdsIntensity : kIdsIntegratedIntensity),
                         wxLIST_FORMAT_LEFT, std::max(40, 5 * w / 12));
    }
    // The names go in by type number, so a selection index is itself the source type and needs no
    // mapping.
    for (int t = 0; t < 3; ++t) type_->Append(wxString::FromUTF8(velrix::GetSourceTypeStr(t)));
  }
  if (!save) SetTitle(FormString(kIdsTemplateSource));
  velrix::SourceStruct* stored = GetHost() ? GetHost()->GetSource() : nullptr;
  if (!stored) return true;
  if (!save) {
    source_ = *stored;
    // A type outside 0 to 2 leaves the choice unselected; FillSpectrumList then gets wxNOT_FOUND
    // and lists no files. SetSelection sends no event, hence the direct call that follows.
    type_->SetSelection(source_.type >= 0 && source_.type < 3 ? source_.type : wxNOT_FOUND);
    OnSelchangeType();
    return true;
  }
  // Energy and current are read back only while they can be typed. For the other entries source_
  // already holds the exact values and the boxes show three decimals: reading 40.123 back for a
  // stored 40.12345 would count as an edit.
  if (spectrum_->GetSelection() == kNotAssigned) {
    const wxString caption = GetTitle();
    const auto energy = ReadNumber(energy_, caption);
    if (!energy) return false;
    const auto current = ReadNumber(current_, caption);
    if (!current) return false;
    // Assigned after both boxes have parsed, so a refused current does not leave a new energy in
    // source_.
    source_.voltage = *energy;
    source_.current = *current;
  }
  if (source_ != *stored) {
    // The record is handed over before the notice, so that a reader prompted by MatlChanged finds
    // the new one.
    GetHost()->SetSource(source_);
    GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

// The type only decides which files are offered. source_ is not touched until a spectrum entry is
// chosen, and the list is refilled first because ShowSource enables the boxes according to its
// selection.
void CalSourceView::OnSelchangeType() {
  FillSpectrumList(type_->GetSelection());
  ShowSource();
}

// The order of the entries is fixed: "not assigned" and the template's source come first and must
// sit at kNotAssigned and kTemplateSource; whatever follows is a file name that
// OnSelchangeSpectrum can open in folder_.
void CalSourceView::FillSpectrumList(int type) {
  spectrum_->Clear();
  spectrum_->Append(FormString(kIdsNotAssigned));
  const wxString name = FormString(kIdsDefaultSource);
  if (!source_.spectrumName.empty())
    spectrum_->Append(wxString::Format("-- %s (%s) --", name, wxString::FromUTF8(source_.spectrumName)));
  else
    spectrum_->Append(wxString::Format("-- %s --", name));
  // shownEntry_ records which entry source_ currently reflects, so that a failed file read can put
  // the selection back.
  shownEntry_ = source_.IsDefined() ? kTemplateSource : kNotAssigned;
  spectrum_->SetSelection(shownEntry_);
  if (type < 0 || folder_.empty()) return;
  for (const std::string& file : velrix::ListSourceSpectra(folder_, type)) spectrum_->Append(wxString::FromUTF8(file));
}

// Replaces the file entries after a change in the source files, keeping the two fixed entries and
// the user's selection. It does not read a spectrum again, so source_ and the point lists stay as
// they are.
void CalSourceView::RefreshSpectrumFiles() {
  const int type = type_->GetSelection();
  if (type < 0 || folder_.empty() || spectrum_->GetCount() <= static_cast<unsigned>(kTemplateSource)) return;
  // Position and name are taken before the deletions, which shift or drop the entry. The name
  // stays empty when a fixed entry is selected, and that case needs no restoring.
  const int selected = spectrum_->GetSelection();
  const wxString shown = selected > kTemplateSource ? spectrum_->GetString(static_cast<unsigned>(selected)) : wxString();
  while (spectrum_->GetCount() > static_cast<unsigned>(kTemplateSource) + 1) spectrum_->Delete(spectrum_->GetCount() - 1);
  for (const std::string& file : velrix::ListSourceSpectra(folder_, type)) spectrum_->Append(wxString::FromUTF8(file));
  if (shown.empty()) return;
  // The file shown keeps its entry, wherever the new files put it.
  const int again = spectrum_->FindString(shown, true);
  const int entry = again != wxNOT_FOUND ? again : kTemplateSource;
  // If the selected file moved from position 3 to 4, the selection becomes 4 and shownEntry_
  // follows if it was 3 as well. A file that has vanished falls back to the template's entry,
  // while source_ keeps the data read from it.
  spectrum_->SetSelection(entry);
  if (shownEntry_ == selected) shownEntry_ = entry;
}

// Brings source_ in line with the chosen entry. shownEntry_ moves on only at the end, after the
// one step that can fail, so it never names a file that could not be read.
void CalSourceView::OnSelchangeSpectrum() {
  const int entry = spectrum_->GetSelection();
  if (entry == kNotAssigned) {
    // Only the points are dropped. Voltage and current stay as starting values for the boxes,
    // which ShowSource now enables.
    source_.continuum.clear();
    source_.lines.clear();
  } else if (entry == kTemplateSource) {
    // Takes the host's record afresh, which discards what was picked since the last save. Without
    // a host or record source_ stays unchanged.
    if (velrix::SourceStruct* stored = GetHost() ? GetHost()->GetSource() : nullptr) source_ = *stored;
  } else if (entry > kTemplateSource) {
    const std::string file = spectrum_->GetString(static_cast<unsigned>(entry)).utf8_string();
    // The file is read into a local object, so a failure partway cannot leave source_ half
    // replaced.
    velrix::SourceDistribution distribution;
    std::string error;
    if (!distribution.Read(folder_ / std::filesystem::u8path(file), &error)) {
      // The source keeps what it had; the list goes back to what it shows.
      spectrum_->SetSelection(shownEntry_);
      ShowFormError(wxString::FromUTF8(error.empty() ? "The source spectrum " + file + " cannot be read." : error),
                    GetTitle());
      return;
    }
    source_.spectrumName = file;
    source_.continuum.clear();
    source_.lines.clear();
    source_.TakeSourceDistribution(distribution);
  }
  shownEntry_ = entry;
  ShowSource();
}

// ChangeValue, unlike SetValue, sends no text event, so filling the boxes is not taken for typing.
// The spectrum selection must be set before this call, since EnableSourceEdits decides by it.
void CalSourceView::ShowSource() {
  energy_->ChangeValue(Printf("%0.3lf", source_.voltage));
  current_->ChangeValue(Printf("%0.3lf", source_.current));
  FillPoints(continuum_, source_.continuum);
  FillPoints(lines_, source_.lines);
  EnableSourceEdits();
}

void CalSourceView::EnableSourceEdits() {
  const bool typed = spectrum_->GetSelection() == kNotAssigned;
  energy_->Enable(typed);
  current_->Enable(typed);
}

// --- CalOpticsView -------------------------------------------------------------------------

namespace {

// One row of the optics form. The id links the edit box to the record member that TextOf or
// NumberOf returns for it.
struct OpticsField {
  int id;
  const char* label;
  bool number;
  double low, high;  // the accepted range when low < high
};

// Drives the building, loading and saving of the form, in display order. A new row also needs a
// case in TextOf or NumberOf, or its box is neither filled nor saved. A range of 0, 0 fails low <
// high and so accepts any number that parses.
const OpticsField kOpticsFields[] = {
    {IDC_OPTICS_SOURCE_FILTER, "Source Filter:", false, 0, 0},
    {IDC_OPTICS_SOURCE_MONO, "Source Monochromator:", false, 0, 0},
    {IDC_OPTICS_INCIDENT, "Sample Incident Angle (degrees):", true, 0, 0},
    {IDC_OPTICS_TAKEOFF, "Sample Takeoff Angle (degrees):", true, 0, 0},
    {IDC_OPTICS_ROTATION, "Detector Rotation from Source (degrees):", true, 0.0, 180.0},
    {IDC_OPTICS_SLIT, "Receiving Slit (mm):", true, 0, 0},
    {IDC_OPTICS_DETECTOR_FILTER, "Detector Filter:", false, 0, 0},
    {IDC_OPTICS_SPOT_SIZE, "Sample Spot Size (cm\xC2\xB2)", true, 1e-8, 100.0},
};

// The optics record's member behind each field.
std::string* TextOf(velrix::OpticsStruct& o, int id) {
  // Null means that the id is not a text field. Otherwise the pointer leads into o itself, so
  // writing through it changes the record.
  switch (id) {
    case IDC_OPTICS_SOURCE_FILTER: return &o.sourceFilter;
    case IDC_OPTICS_SOURCE_MONO: return &o.sourceMonochromator;
    case IDC_OPTICS_DETECTOR_FILTER: return &o.detectorFilter;
    default: return nullptr;
  }
}

double* NumberOf(velrix::OpticsStruct& o, int id) {
  // The counterpart of TextOf: each id in kOpticsFields gets a pointer from exactly one of the
  // two, so callers can try both without checking the kind first.
  switch (id) {
    case IDC_OPTICS_INCIDENT: return &o.sampleIncident;
    case IDC_OPTICS_TAKEOFF: return &o.sampleTakeoff;
    case IDC_OPTICS_ROTATION: return &o.detectorRotation;
    case IDC_OPTICS_SLIT: return &o.receivingSlit;
    case IDC_OPTICS_SPOT_SIZE: return &o.sampleSpotSize;
    default: return nullptr;
  }
}

}  // namespace

CalOpticsView::CalOpticsView(wxWindow* parent, MaterialFormHost* host)
    : TemplateFormView(parent, host, IDD_CALOPTICS, "OpticsView.htm") {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  for (const OpticsField& f : kOpticsFields) AddEdit(fields, f.id, wxString::FromUTF8(f.label));
  BodySizer()->Add(fields, 0, wxEXPAND);
  FinishLayout();
}

// Yields null when no text control has the id. The callers use the result unchecked and rely on
// the constructor having made a box for each row of the table.
wxTextCtrl* CalOpticsView::Box(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

bool CalOpticsView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  if (!save) SetTitle(FormString(kIdsTemplateOptics));
  velrix::OpticsStruct* stored = GetHost() ? GetHost()->GetOptics() : nullptr;
  if (!stored) return true;
  if (!save) {
    for (const OpticsField& f : kOpticsFields) {
      if (std::string* text = TextOf(*stored, f.id)) Box(f.id)->ChangeValue(wxString::FromUTF8(*text));
      if (double* number = NumberOf(*stored, f.id)) Box(f.id)->ChangeValue(FormatNumber(*number));
    }
    return true;
  }
  // Values are gathered in a separate record, so a refusal at a later field leaves the stored
  // optics untouched.
  velrix::OpticsStruct edited;
  const wxString caption = GetTitle();
  for (const OpticsField& f : kOpticsFields) {
    wxTextCtrl* box = Box(f.id);
    if (std::string* text = TextOf(edited, f.id)) *text = box->GetValue().utf8_string();
    double* number = NumberOf(edited, f.id);
    if (!number) continue;
    // A box with only blanks is refused here whatever ParseNumberBox makes of it.
    const auto value = ParseNumberBox(box->GetValue());
    if (!value || box->GetValue().Strip(wxString::both).empty())
      return FailText(FormString(kIdsBadNumber), caption, box);
    // Both bounds are accepted: a rotation of 180 passes and 180.5 is refused. A spot size of 0 is
    // refused too, being below 1e-8.
    if (f.low < f.high && (*value < f.low || *value > f.high)) return FailText(RangeText(f.low, f.high), caption, box);
    *number = *value;
  }
  if (edited != *stored) {
    GetHost()->SetOptics(edited);
    GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

// --- CalDetectorView -----------------------------------------------------------------------

CalDetectorView::CalDetectorView(wxWindow* parent, MaterialFormHost* host)
    : TemplateFormView(parent, host, IDD_CALDETECTOR, "Detector_View.htm") {
  auto* fields = new wxFlexGridSizer(2, wxSize(6, 6));
  fields->AddGrowableCol(1);
  name_ = AddEdit(fields, IDC_DETECTOR_NAME, "Detector:");
  gain_ = AddEdit(fields, IDC_DETECTOR_GAIN, "Amplifier Gain (mV/keV):");
  bias_ = AddEdit(fields, IDC_DETECTOR_BIAS, "Bias Voltage (kV):");
  medium_ = AddEdit(fields, IDC_DETECTOR_MEDIUM, "Detector Medium (for escape peaks):");
  BodySizer()->Add(fields, 0, wxEXPAND);

  // The grid is the form's own child: its drawing requests reach the form.
  auto* group = new wxBoxSizer(wxVERTICAL);
  group->Add(new wxStaticText(this, wxID_ANY, "Efficiency"), 0, wxBOTTOM, 4);
  // The grid holds no values of its own here: these callbacks read and write detector_ on demand.
  // They capture this, so the grid must not outlive the form.
  FormGrid::Columns cells;
  cells.title = [](int column) {
    return column == 1 ? FormString(kIdsEnergyKeV) : column == 2 ? FormString(kIdsEfficiency) : wxString();
  };
  cells.text = [this](int row, int column) -> wxString {
    if (column == 0) return wxString::Format("%d", row);
    return wxString::FromUTF8(velrix::efficiencygrid::CellText(detector_, row, column));
  };
  // Data rows count from 1 and points from 0: with three points, rows 1 to 3 are editable and
  // stand for efficiency[0] to efficiency[2]. editValue relies on this check, as at() throws for
  // other rows.
  cells.editable = [this](int row, int) { return row >= 1 && static_cast<size_t>(row) <= detector_.efficiency.size(); };
  cells.editValue = [this](int row, int column) {
    const auto& point = detector_.efficiency.at(static_cast<size_t>(row - 1));
    return column == 1 ? point.energy : point.efficiency;
  };
  cells.store = [this](int row, int column, double value) {
    // An energy that another point has is refused: the cell shows the old
    // value again. A moved point re-sorts the whole grid.
    if (velrix::efficiencygrid::ApplyEdit(detector_, row, column, FormatNumber(value).ToStdString()) ==
        velrix::efficiencygrid::Redraw::Grid)
      LoadEffGrid();
  };
  cells.widths = [this](int, std::vector<int>& widths) {
    const int w = GetCharWidth();
    widths = {5 * w, 20 * w, 20 * w};
  };
  grid_.Create(this, IDC_DETECTOR_GRID, FromDIP(wxSize(360, 160)), 3, 2, std::move(cells));
  if (grid_.GetWindow()) group->Add(grid_.GetWindow(), 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  add_ = new wxButton(this, IDC_DETECTOR_ADD, "Add");
  remove_ = new wxButton(this, IDC_DETECTOR_REMOVE, "Remove");
  buttons->Add(add_, 0, wxRIGHT, 6);
  buttons->Add(remove_);
  group->Add(buttons, 0, wxTOP, 6);
  BodySizer()->Add(group, 1, wxEXPAND | wxTOP, 8);
  FinishLayout();
  add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
  // A selection change in the grid is answered here with reply 1, because Remove depends on it.
  // Other notices go to the grid's own handler, and those it declines are skipped so that further
  // handlers can see them.
  Bind(platform::ui::EVT_CONTROL_NOTIFY, [this](platform::ui::ControlNotifyEvent& event) {
    if (grid_.GetWindow() && event.Sender() == grid_.GetWindow() && event.Code() == cellix::CELLIX_SELECTCHANGE) {
      EnableRemove();
      event.SetReply(1);
      return;
    }
    if (!grid_.OnNotify(event)) event.Skip();
  });
}

// Call this after any change to the number or order of the points, since the grid is told its row
// count only here. Remove is updated as well because a reload can affect the selection.
void CalDetectorView::LoadEffGrid() {
  grid_.LoadTable(static_cast<unsigned>(detector_.efficiency.size()));
  EnableRemove();
}

void CalDetectorView::EnableRemove() { remove_->Enable(grid_.GetWindow() && grid_.Grid().HasSelect()); }

// AddPoint returns a position counted from 0, so position 2 is grid row 3. The grid is reloaded
// before that row is selected, since the row has to exist; editing then opens in the energy
// column.
void CalDetectorView::OnAdd() {
  const int index = velrix::efficiencygrid::AddPoint(detector_);
  LoadEffGrid();
  cellix::CmnCellix& grid = grid_.Grid();
  grid.ClearSelect(false);
  grid.SetSelect(index + 1, 1, true, true);
  grid.SetCellFocus(index + 1, 1);
  grid.StartEdit();
  EnableRemove();
}

void CalDetectorView::OnRemove() {
  cellix::CmnCellix& grid = grid_.Grid();
  // A row counts as chosen when either its energy or its efficiency cell is selected. The
  // selection is cleared only after RemoveRows has asked for it, and before the reload gives the
  // row numbers to other points.
  if (velrix::efficiencygrid::RemoveRows(detector_,
                                         [&grid](int row) { return grid.GetSelect(row, 1) || grid.GetSelect(row, 2); })) {
    grid.ClearSelect(false);
    LoadEffGrid();
  }
}

bool CalDetectorView::DoDataExchange(bool save) {
  NoMatlView::DoDataExchange(save);
  if (!save) SetTitle(FormString(kIdsTemplateDetector));
  velrix::DetectorStruct* stored = GetHost() ? GetHost()->GetDetector() : nullptr;
  if (!stored) {
    // Even without a record the grid gets its row count and Remove its state.
    if (!save) LoadEffGrid();
    return true;
  }
  if (!save) {
    // detector_ must be set before the grid is loaded, because the cell callbacks read from it.
    detector_ = *stored;
    LoadEffGrid();
    gain_->ChangeValue(FormatNumber(detector_.amplifierGain));
    bias_->ChangeValue(FormatNumber(detector_.biasVoltage));
    medium_->ChangeValue(wxString::FromUTF8(detector_.medium));
    name_->ChangeValue(wxString::FromUTF8(detector_.name));
    return true;
  }
  const wxString caption = GetTitle();
  const std::string medium = medium_->GetValue().Strip(wxString::both).utf8_string();
  velrix::EnsureUserElementDatabase();
  // The callback accepts each element it is given, so the test is whether the formula can be
  // resolved at all. An empty medium is allowed and skips it.
  if (!medium.empty() &&
      !atomdata::FetchStoichiometry(medium, [](const atomdata::Element&, int) { return true; }))
    return Fail(kIdsBadDetectorMedium, caption, medium_);
  const auto gain = ReadNumber(gain_, caption);
  if (!gain) return false;
  const auto bias = ReadNumber(bias_, caption);
  if (!bias) return false;
  // The boxes are copied only after all checks have passed. Grid edits are already in detector_ by
  // now, so the comparison below catches changed points as well as changed boxes.
  detector_.medium = medium;
  detector_.name = name_->GetValue().utf8_string();
  detector_.amplifierGain = *gain;
  detector_.biasVoltage = *bias;
  if (detector_ != *stored) {
    GetHost()->SetDetector(detector_);
    GetHost()->MatlChanged(nullptr, this);
  }
  return true;
}

}  // namespace material::ui
