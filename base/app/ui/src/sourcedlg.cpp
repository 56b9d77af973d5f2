/*
 * Lets the user describe a source by picking a type and a spectrum file, or by typing energy and
 * current when no spectrum is assigned. Edits collect in working_, a copy of the caller's record,
 * and reach the record when TransferDataFromWindow succeeds. A new type rebuilds the file list
 * from the folder, a new file loads working_, and both paths end in RefreshDisplay, which redraws
 * the fields and tables from working_. The file list and files_ must stay in step, because a
 * selection becomes a file name by its index.
 */
#include "velrix/pages/sourcedlg.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <system_error>

#include "platform/numbers.h"
#include "velrix/sourcedist.h"
#include "velrix/ui/velrixapp.h"

namespace velrix {

namespace {

// The extension is lowered first, so "A.SSP" matches as well as "a.ssp". The unsigned char
// parameter keeps negative values away from std::tolower, whose behaviour is undefined for them.
bool HasSpectrumExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".ssp";
}

void FillPoints(wxListCtrl* list, const std::vector<SourcePoint>& points) {
  list->DeleteAllItems();
  for (size_t i = 0; i < points.size(); ++i) {
    const long row = list->InsertItem(static_cast<long>(i), wxString::Format("%d", static_cast<int>(i)));
    list->SetItem(row, 1, wxString::FromUTF8(platform::FormatG(points[i].energy, 6)));
    list->SetItem(row, 2, wxString::FromUTF8(platform::FormatG(points[i].intensity, 6)));
  }
}

// The width is split 2/12, 5/12 and 5/12, so 180 pixels give columns of 30, 75 and 75.
void SetUpColumns(wxListCtrl* list, int width, int intensityTitle) {
  list->AppendColumn("", wxLIST_FORMAT_LEFT, width / 6);
  list->AppendColumn(PageString(kIdsEnergyKeV), wxLIST_FORMAT_LEFT, width * 5 / 12);
  list->AppendColumn(PageString(intensityTitle), wxLIST_FORMAT_LEFT, width * 5 / 12);
}

}  // namespace

// Candidates have to be read, since the source type comes from the content and not from the file
// name. An empty path or a folder that cannot be opened gives an empty list, and files that fail
// to read or hold another type are left out.
std::vector<std::string> ListSourceSpectra(const std::filesystem::path& folder, int sourceType) {
  std::vector<std::string> names;
  std::error_code ec;
  if (folder.empty()) return names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !HasSpectrumExtension(it->path())) continue;
    SourceDistribution spectrum;
    if (spectrum.Read(it->path()) && spectrum.type == sourceType) names.push_back(it->path().filename().string());
  }
  // Directory iteration has no defined order, so sorting keeps the list the same from one call to
  // the next.
  std::sort(names.begin(), names.end());
  return names;
}

SourceDlg::SourceDlg(wxWindow* parent, SourceStruct* record, std::filesystem::path folder)
    : DescriptionPage(parent, IDD, "Source", IDI_TAB, "SourceDlg.htm"),
      record_(record),
      working_(*record),
      folder_(std::move(folder)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(4, 2));
  fields->AddGrowableCol(1);
  fields->Add(new wxStaticText(this, wxID_ANY, "Type:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  typeList_ = new wxChoice(this, IDC_TYPE);
  fields->Add(typeList_, 1, wxEXPAND | wxALL, 3);
  fields->Add(new wxStaticText(this, wxID_ANY, "Source Spectrum File:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  fileList_ = new wxChoice(this, IDC_FILE);
  fields->Add(fileList_, 1, wxEXPAND | wxALL, 3);
  energy_ = AddLabelledEdit(fields, IDC_ENERGY, "Energy (keV):");
  current_ = AddLabelledEdit(fields, IDC_CURRENT, "Current (mA):");
  top->Add(fields, 0, wxEXPAND | wxALL, 4);
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  const long style = wxLC_REPORT | wxLC_SINGLE_SEL;
  auto* continuumBox = new wxStaticBoxSizer(wxVERTICAL, this, "Continuum");
  continuumList_ = new wxListCtrl(this, IDC_CONTINUUM, wxDefaultPosition, wxSize(200, 140), style);
  continuumBox->Add(continuumList_, 1, wxEXPAND);
  auto* lineBox = new wxStaticBoxSizer(wxVERTICAL, this, "Lines");
  lineList_ = new wxListCtrl(this, IDC_LINES, wxDefaultPosition, wxSize(200, 140), style);
  lineBox->Add(lineList_, 1, wxEXPAND);
  lists->Add(continuumBox, 1, wxEXPAND | wxRIGHT, 4);
  lists->Add(lineBox, 1, wxEXPAND);
  top->Add(lists, 1, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);

  typeList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeType(); });
  fileList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeFile(); });
  TransferDataToWindow();
}

bool SourceDlg::TransferDataToWindow() {
  // Starting again from the record drops changes that were not saved.
  working_ = *record_;
  // Columns and type names are added on the first call; a repeated call finds the columns and must
  // not add them twice.
  if (continuumList_->GetColumnCount() == 0) {
    const int width =
        continuumList_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, continuumList_);
    SetUpColumns(continuumList_, width, kIdsIntensity);
    SetUpColumns(lineList_, width, kIdsIntegratedIntensity);
    typeList_->Clear();
    for (int t = SourceXRays; t <= SourceProtons; ++t) typeList_->Append(wxString::FromUTF8(GetSourceTypeStr(t)));
  }
  // OnSelchangeType uses the list index as the type number, so a type outside 0 to 2 moves to the
  // nearest end: 7 selects entry 2. SetSelection sends no event, hence the direct call that
  // follows.
  typeList_->SetSelection(std::clamp(working_.type, 0, 2));
  OnSelchangeType();
  UpdateEditStates();
  return true;
}

void SourceDlg::OnSelchangeType() {
  RebuildFileList(typeList_->GetSelection() == wxNOT_FOUND ? 0 : typeList_->GetSelection());
  RefreshDisplay();
}

void SourceDlg::RebuildFileList(int sourceType) {
  fileList_->Clear();
  fileList_->Append(PageString(kIdsNotAssigned));
  const wxString name = wxString::FromUTF8(working_.spectrumName);
  fileList_->Append(name.empty() ? wxString::Format("-- %s --", PageString(kIdsDefault))
                                 : wxString::Format("-- %s (%s) --", PageString(kIdsDefault), name));
  // The two fixed entries exist by now, so the selection can be set before the file names are
  // appended.
  fileList_->SetSelection(working_.IsDefined() ? kRecordSpectrum : kNotAssigned);
  // files_[i] stands at list entry i + 2, behind the two fixed entries.
  files_ = ListSourceSpectra(folder_, sourceType);
  for (const std::string& file : files_) fileList_->Append(wxString::FromUTF8(file));
}

void SourceDlg::OnSelchangeFile() {
  const int entry = fileList_->GetSelection();
  if (entry == kNotAssigned) {
    // Voltage and current stay in working_, so the fields keep showing them once they open for
    // typing.
    working_.continuum.clear();
    working_.lines.clear();
  } else if (entry == kRecordSpectrum) {
    working_ = *record_;
  } else if (entry > kRecordSpectrum && static_cast<size_t>(entry - 2) < files_.size()) {
    const std::string& file = files_[static_cast<size_t>(entry - 2)];
    SourceDistribution spectrum;
    std::string error;
    // Reading into a local object means that a failed read cannot leave working_ half filled.
    if (spectrum.Read(folder_ / file, &error)) {
      working_.spectrumName = file;
      working_.TakeSourceDistribution(spectrum);
    } else {
      // A file that no longer reads leaves the page as it was.
      ShowPageMessage(PageMessageIcon::Error,
                      wxString::Format("The source spectrum \"%s\" cannot be read. %s", wxString::FromUTF8(file),
                                       wxString::FromUTF8(error)),
                      Title());
      // working_ has not changed, so the choice returns to the entry that describes it.
      fileList_->SetSelection(working_.IsDefined() ? kRecordSpectrum : kNotAssigned);
    }
  }
  RefreshDisplay();
}

void SourceDlg::RefreshDisplay() {
  energy_->ChangeValue(wxString::FromUTF8(platform::FormatFixed(working_.voltage, 3)));
  current_->ChangeValue(wxString::FromUTF8(platform::FormatFixed(working_.current, 3)));
  FillPoints(continuumList_, working_.continuum);
  FillPoints(lineList_, working_.lines);
  UpdateEditStates();
}

// Energy and current accept typing only while no spectrum is assigned.
void SourceDlg::UpdateEditStates() {
  const bool typed = fileList_->GetSelection() == kNotAssigned;
  energy_->Enable(typed);
  current_->Enable(typed);
}

// With a spectrum chosen the fields are not read back. They show three decimals, so reading them
// would turn a voltage of 29.98765 into 29.988.
bool SourceDlg::TransferDataFromWindow() {
  if (fileList_->GetSelection() == kNotAssigned) {
    double voltage = 0.0, current = 0.0;
    // Both numbers are parsed before either is stored, so a bad current leaves no new voltage
    // behind and the record stays as it was.
    if (!ExchangeDouble(energy_, voltage) || !ExchangeDouble(current_, current)) return false;
    working_.voltage = voltage;
    working_.current = current;
  }
  *record_ = working_;
  return true;
}

DescriptionPage* GetEditPage(SourceStruct& record, wxWindow* parent) {
  // The folder is the current user's when the application is the suite's.
  std::filesystem::path folder;
  // With another application object the folder stays empty, and the page offers just the two fixed
  // entries.
  if (dynamic_cast<VelrixApp*>(wxTheApp)) folder = std::filesystem::path(GetSourceFolder());
  // The page keeps a pointer to the record, which must therefore outlive it.
  return new SourceDlg(parent, &record, folder);
}

}  // namespace velrix
