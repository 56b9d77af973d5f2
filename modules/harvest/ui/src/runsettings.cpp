// The run positions of Acquire Results and of standards runs: the changer
// dialog's list, the Sample and Standard Configuration sheets, and the two
// commands that start their runs.
#include "harvest/ui/runsettings.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "harvest/acqkeys.h"
#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"
#include "harvest/runsetup.h"
#include "harvest/ui/acqwindows.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/spectrumsheet.h"
#include "velrixeds/ui/velrixedsapp.h"

namespace {

wxString Str(int id) { return wxString::FromUTF8(LoadHarvestString(id)); }
wxString Utf(const std::string& s) { return wxString::FromUTF8(s); }

constexpr const char* kPositionHelp = "Sample_Configuration.htm";
constexpr const char* kChangerHelp = "Sample_Changer_Configuration_Dialogue.htm";
constexpr int kIdsChangerTitle = 4302;  // "Sample Changer Configuration"

// The resource text is a printf pattern that takes the position number, so the tab can be written
// anew whenever the number changes.
wxString TabText(int textId, int samplePos) {
  return Utf(platform::FormatPrintf(LoadHarvestString(textId).c_str(), samplePos));
}

// The label's address is handed out only on request, for a caller that changes the text later, as
// the sample page does with its time label.
void AddRow(wxFlexGridSizer* grid, wxWindow* parent, const wxString& label, wxWindow* control,
            wxStaticText** labelOut = nullptr) {
  auto* text = new wxStaticText(parent, wxID_ANY, label);
  grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(control, 1, wxEXPAND);
  if (labelOut) *labelOut = text;
}

}  // namespace

// --- Position pages ----------------------------------------------------------

RunSettingsPage::RunSettingsPage(wxWindow* parent, int templateId, const std::vector<TemplateKindStruct>& kinds,
                                 const std::vector<SamplePosStruct>& positions, SamplePosStruct& position,
                                 int tabTextId)
    : velrix::DescriptionPage(parent, templateId, TabText(tabTextId, position.samplePos), 0, kPositionHelp),
      kinds_(kinds),
      positions_(positions),
      position_(position),
      samplePos(position.samplePos),
      tabTextId_(tabTextId) {
  // The three shared controls are created here, but the derived page places them in its own grid.
  // Filling them is also left to the derived constructor, because it ends in ItemChosen, which
  // uses controls that do not exist yet at this point.
  samplePos_ = new wxTextCtrl(this, kIdPosSamplePos);
  kind_ = new wxChoice(this, kIdPosKind);
  item_ = new wxChoice(this, kIdPosItem);
  // The event is skipped so that the text control still does its own focus handling after the
  // number has been checked.
  samplePos_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    SamplePosLeft();
    e.Skip();
  });
  kind_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { KindChosen(); });
  item_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ItemChosen(); });
}

// Null when no kind or item is chosen or the lists are empty. The pointer leads into kinds_, which
// belongs to the caller and must outlive the page.
const TemplateItemStruct* RunSettingsPage::ChosenItem() const {
  const int k = kind_->GetSelection(), i = item_->GetSelection();
  if (k < 0 || static_cast<size_t>(k) >= kinds_.size()) return nullptr;
  const auto& items = kinds_[static_cast<size_t>(k)].items;
  if (i < 0 || static_cast<size_t>(i) >= items.size()) return nullptr;
  return &items[static_cast<size_t>(i)];
}

// Starts the chain that fills the page: the kinds, then the items of the chosen kind through
// KindChosen, then what depends on the item through ItemChosen.
void RunSettingsPage::ShowKinds() {
  samplePos_->ChangeValue(wxString::Format("%u", static_cast<unsigned>(samplePos)));
  kind_->Clear();
  // The first entry is the fallback. If the position's kind is the second of three, k = 1 sets
  // chosen to 1; a kind that is no longer listed leaves it at 0; an empty list gives -1, no
  // selection.
  int chosen = kinds_.empty() ? -1 : 0;
  for (size_t k = 0; k < kinds_.size(); ++k) {
    kind_->Append(Utf(kinds_[k].name));
    if (kinds_[k].name == position_.kind && chosen == 0) chosen = static_cast<int>(k);
  }
  kind_->SetSelection(chosen);
  // With a single kind there is nothing to choose, so the control is greyed out but still shows
  // the name.
  kind_->Enable(kinds_.size() > 1);
  UpdateTabText();
  // Setting the selection from code sends no choice event, so the next step is called directly.
  KindChosen();
}

// Runs after the user's choice as well as from ShowKinds. The items are compared with
// position_.item, which stays as it was until the page is stored, so going back to the original
// kind selects the original item again.
void RunSettingsPage::KindChosen() {
  item_->Clear();
  const int k = kind_->GetSelection();
  if (k < 0 || static_cast<size_t>(k) >= kinds_.size()) {
    item_->Disable();
  } else {
    const auto& items = kinds_[static_cast<size_t>(k)].items;
    int chosen = items.empty() ? -1 : 0;
    for (size_t i = 0; i < items.size(); ++i) {
      item_->Append(Utf(items[i].name));
      if (items[i].name == position_.item && chosen == 0) chosen = static_cast<int>(i);
    }
    item_->SetSelection(chosen);
    item_->Enable(items.size() > 1);
  }
  // Called even when there are no items, so that the derived page clears what it showed for the
  // previous one.
  ItemChosen();
}

void RunSettingsPage::UpdateTabText() {
  auto* book = dynamic_cast<wxBookCtrlBase*>(GetParent());
  if (!book) return;
  const int index = book->FindPage(this);
  // While the page is being constructed the book does not hold it yet and FindPage finds nothing.
  // The first tab text then comes from the title given to AddPage.
  if (index != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(index), TabText(tabTextId_, samplePos));
}

// Takes over a typed number when the field is left. If samplePos is 3 and the check returns 5,
// samplePos and the tab change to 5; if it returns 3, the field is rewritten as 3, which replaces
// text that was not accepted. The position itself changes only when the page is stored.
void RunSettingsPage::SamplePosLeft() {
  const int value = SamplePositionOnFocusLoss(samplePos_->GetValue().utf8_string(), samplePos);
  if (value != samplePos) {
    samplePos = value;
    UpdateTabText();
  } else {
    samplePos_->ChangeValue(wxString::Format("%u", static_cast<unsigned>(samplePos)));
  }
}

wxWindow* RunSettingsPage::FieldWindow(PositionField field) const {
  return field == PositionField::samplePosition ? samplePos_ : nullptr;
}

// Always returns false, so a page can return its result directly from TransferDataFromWindow. The
// focus is set after the box has closed and only for a field that has a control on the page.
bool RunSettingsPage::RefuseEntry(int textId, PositionField field) {
  wxWindow* top = wxGetTopLevelParent(this);
  velrix::ShowPageMessage(velrix::PageMessageIcon::Error, Str(textId), top ? top->GetLabel() : Title());
  if (wxWindow* control = FieldWindow(field)) control->SetFocus();
  return false;
}

// openedName_ keeps the sample name as it was when the page opened. StoreSamplePage receives it
// along with the name now entered.
SampleRunSettingsDlg::SampleRunSettingsDlg(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                                           const std::vector<SamplePosStruct>& positions, SamplePosStruct& position)
    : RunSettingsPage(parent, 4104, kinds, positions, position, kIdsSampleTab), openedName_(position.sampleName) {
  name_ = new wxComboBox(this, kIdPosName, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                         wxCB_DROPDOWN);
  timeType_ = new wxChoice(this, kIdPosTimeType);
  time_ = new wxTextCtrl(this, kIdPosTime);
  utilize_ = new wxCheckBox(this, kIdPosUtilize, "Utilize drift corrections");
  update_ = new wxCheckBox(this, kIdPosUpdate, "Update drift corrections");

  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  AddRow(grid, this, Str(kIdsPositionColumn) + ":", samplePos_);
  AddRow(grid, this, Str(kIdsTypeColumn) + ":", kind_);
  AddRow(grid, this, Str(kIdsTemplateColumn) + ":", item_);
  AddRow(grid, this, Str(kIdsSampleColumn) + ":", name_);
  AddRow(grid, this, "Time Type:", timeType_);
  AddRow(grid, this, Str(kIdsTimeLabel), time_, &timeLabel_);
  timeLabel_->SetId(kIdPosTimeLabel);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxEXPAND | wxALL, 10);
  box->Add(utilize_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  box->Add(update_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(box);

  // A name can be picked from the list or typed. The first sends this event and the second is
  // noticed when the field loses the focus, so both are needed to keep the drift boxes in step.
  name_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { UpdateDriftBoxes(); });
  name_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    UpdateDriftBoxes();
    e.Skip();
  });
  timeType_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateDriftBoxes(); });
  // This must stay last: filling the page reaches ItemChosen and UpdateDriftBoxes, which use the
  // controls and the time label created above.
  TransferDataToWindow();
}

// The time type is set before ShowKinds, because the chain it starts ends in UpdateDriftBoxes,
// which reads that choice to word the time label.
bool SampleRunSettingsDlg::TransferDataToWindow() {
  utilize_->SetValue(position_.utilizeDrift);
  update_->SetValue(position_.updateDrift);
  timeType_->Clear();
  timeType_->Append(Str(kIdsAbsolute));
  timeType_->Append(Str(kIdsMultiplicative));
  // Index 0 is absolute and 1 is multiplicative. The label and the stored value are derived from
  // the same index, so the order of the two entries must not change.
  timeType_->SetSelection(position_.absoluteTime ? 0 : 1);
  time_->ChangeValue(Utf(platform::FormatG(position_.timeFactor)));
  ShowKinds();
  return true;
}

// The item's standards are offered as suggestions, but the field accepts any text. Clearing the
// list may empty the field, so the position's own name is written back afterwards.
void SampleRunSettingsDlg::ItemChosen() {
  name_->Clear();
  if (const TemplateItemStruct* item = ChosenItem())
    for (const std::string& standard : item->standards) name_->Append(Utf(standard));
  name_->ChangeValue(Utf(position_.sampleName));
  // ChangeValue sends no event, so the boxes are updated by hand.
  UpdateDriftBoxes();
}

// Only enables or disables the boxes and leaves their check marks alone. An unavailable box keeps
// its mark, and that mark is still handed to StoreSamplePage.
void SampleRunSettingsDlg::UpdateDriftBoxes() {
  const DriftEnabling e =
      GetDriftEnabling(kinds_, kind_->GetSelection(), item_->GetSelection(), name_->GetValue().utf8_string());
  utilize_->Enable(e.utilize);
  update_->Enable(e.update);
  timeLabel_->SetLabel(Str(timeType_->GetSelection() == 0 ? kIdsTimeLabel : kIdsTimeFactorLabel));
}

// Maps a refused field to its control; fields that this page does not add go to the base class,
// which knows the position number.
wxWindow* SampleRunSettingsDlg::FieldWindow(PositionField field) const {
  switch (field) {
    case PositionField::sampleName: return name_;
    case PositionField::timeFactor: return time_;
    default: return RunSettingsPage::FieldWindow(field);
  }
}

// The page gathers the raw entries and leaves checking and storing to StoreSamplePage. That
// returns 0 when the values were accepted and otherwise the id of the message, with focus naming
// the field at fault.
bool SampleRunSettingsDlg::TransferDataFromWindow() {
  SamplePageValues v;
  v.samplePosition = samplePos_->GetValue().utf8_string();
  v.kind = kind_->GetSelection();
  v.item = item_->GetSelection();
  v.sampleName = name_->GetValue().utf8_string();
  v.timeFactor = time_->GetValue().utf8_string();
  v.absolute = timeType_->GetSelection() == 0;
  v.utilizeDrift = utilize_->GetValue();
  v.updateDrift = update_->GetValue();
  PositionField focus = PositionField::none;
  const int refusal = StoreSamplePage(v, kinds_, positions_, openedName_, position_, &focus);
  if (refusal) return RefuseEntry(refusal, focus);
  // Storing may have taken a number typed just before OK, so the page's own copy is brought into
  // line.
  samplePos = position_.samplePos;
  return true;
}

StandardRunSettingsDlg::StandardRunSettingsDlg(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                                               const std::vector<SamplePosStruct>& positions,
                                               SamplePosStruct& position)
    : RunSettingsPage(parent, 4105, kinds, positions, position, kIdsStandardTab) {
  // The standard is a plain choice and not an editable box, so only a name listed for the template
  // can be taken.
  standard_ = new wxChoice(this, kIdPosName);
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  AddRow(grid, this, Str(kIdsPositionColumn) + ":", samplePos_);
  AddRow(grid, this, Str(kIdsTypeColumn) + ":", kind_);
  AddRow(grid, this, Str(kIdsTemplateColumn) + ":", item_);
  AddRow(grid, this, Str(kIdsStandardColumn) + ":", standard_);
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(box);
  TransferDataToWindow();
}

bool StandardRunSettingsDlg::TransferDataToWindow() {
  ShowKinds();
  return true;
}

// Without an item the list stays empty and nothing is selected. Otherwise the position's standard
// is selected by name, with the first one as the fallback: a match at the third entry gives index
// 2.
void StandardRunSettingsDlg::ItemChosen() {
  standard_->Clear();
  const TemplateItemStruct* item = ChosenItem();
  if (!item) return;
  int chosen = item->standards.empty() ? -1 : 0;
  for (size_t s = 0; s < item->standards.size(); ++s) {
    standard_->Append(Utf(item->standards[s]));
    if (item->standards[s] == position_.sampleName && chosen == 0) chosen = static_cast<int>(s);
  }
  standard_->SetSelection(chosen);
}

wxWindow* StandardRunSettingsDlg::FieldWindow(PositionField field) const {
  return field == PositionField::sampleName ? standard_ : RunSettingsPage::FieldWindow(field);
}

// The standard is passed as an index into the chosen item's list, not as text, so that list must
// be the one that ItemChosen filled the control from.
bool StandardRunSettingsDlg::TransferDataFromWindow() {
  PositionField focus = PositionField::none;
  const int refusal = StoreStandardPage(samplePos_->GetValue().utf8_string(), kind_->GetSelection(),
                                        item_->GetSelection(), standard_->GetSelection(), kinds_, position_, &focus);
  if (refusal) return RefuseEntry(refusal, focus);
  samplePos = position_.samplePos;
  return true;
}

namespace {

// One body serves both sheets, which differ in the first page and the title. The page works
// directly on the position passed in, so a caller that wants Cancel to undo everything has to pass
// a copy or discard the object.
template <class Page>
bool EditPosition(wxWindow* parent, int titleId, const std::vector<TemplateKindStruct>& kinds,
                  const std::vector<SamplePosStruct>& positions, SamplePosStruct& position) {
  bool ok = false;
  {
    velrixeds::SpectrumSheet sheet(parent, Str(titleId));
    // The page is a child of the book, which deletes it with the sheet. It keeps references to all
    // three arguments, so these must last as long as the sheet.
    auto* page = new Page(sheet.GetBookCtrl(), kinds, positions, position);
    sheet.AddPage(page, page->Title());
    // These pages edit the spectrum data carried by the same position, next to the run settings.
    velrixeds::AddPropertySheets(sheet, position.spectrum,
                                 velrixeds::SPECTRUM_OPERATOR | velrixeds::SPECTRUM_SAMPLE | velrixeds::SPECTRUM_TEST);
    // The layout comes after the last page is added, so that the size takes all of them into
    // account.
    sheet.LayoutDialog();
    ok = sheet.ShowModal() == wxID_OK;
  }
  // Done after the sheet has closed, so the number chosen on the first page is the one that counts
  // in the spectrum's test data. It also runs after Cancel, which is harmless because the callers
  // then drop the object.
  position.spectrum.test.samplePosition = position.samplePos;
  return ok;
}

}  // namespace

bool EditSamplePosition(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                        const std::vector<SamplePosStruct>& positions, SamplePosStruct& position) {
  return EditPosition<SampleRunSettingsDlg>(parent, kIdsSampleConfiguration, kinds, positions, position);
}

bool EditStandardPosition(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                          const std::vector<SamplePosStruct>& positions, SamplePosStruct& position) {
  return EditPosition<StandardRunSettingsDlg>(parent, kIdsStandardConfiguration, kinds, positions, position);
}

// --- The changer dialog ------------------------------------------------------

SampleChangerDlg::SampleChangerDlg(const std::vector<TemplateKindStruct>& kinds,
                                   std::vector<SamplePosStruct>& positions, bool standardsMode, wxWindow* parent)
    : wxDialog(parent, 4102, Str(kIdsChangerTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      kinds_(kinds),
      positions_(positions),
      standardsMode_(standardsMode) {
  // Row i of this list shows positions_[i]. Add, Edit and Remove change both sides together, and
  // the selected row serves directly as the index into the vector.
  list_ = new wxListCtrl(this, kIdChangerList, wxDefaultPosition, wxSize(560, 240),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  auto* add = new wxButton(this, kIdChangerAdd, "Add");
  edit_ = new wxButton(this, kIdChangerEdit, "Edit");
  remove_ = new wxButton(this, kIdChangerRemove, "Remove");
  auto* label = new wxStaticText(this, kIdChangerLabel, Str(standardsMode ? kIdsStandardsLabel : kIdsSamplesLabel));
  auto* run = new wxButton(this, wxID_OK, "Run");
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  auto* help = new wxButton(this, wxID_HELP, "Help");

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // The three buttons change the list; Run and Cancel below end the dialog through their standard
  // ids.
  for (wxButton* b : {add, edit_, remove_}) buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(label, 0, wxBOTTOM, 4);
  left->Add(list_, 1, wxEXPAND);
  body->Add(left, 1, wxEXPAND | wxALL, 10);
  body->Add(buttons, 0, wxTOP | wxRIGHT, 28);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->AddStretchSpacer();
  for (wxButton* b : {run, cancel, help}) bottom->Add(b, 0, wxLEFT, 6);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND);
  top->Add(bottom, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);

  // The columns, in fractions of the list's width.
  const int w = list_->GetClientSize().GetWidth();
  list_->InsertColumn(0, Str(kIdsPositionColumn), wxLIST_FORMAT_LEFT, w / 8);
  list_->InsertColumn(1, Str(standardsMode ? kIdsStandardColumn : kIdsSampleColumn), wxLIST_FORMAT_LEFT, w / 4);
  list_->InsertColumn(2, Str(kIdsTypeColumn), wxLIST_FORMAT_LEFT, w / 4);
  // The last column takes what the others leave, about three eighths. At a width of 560 the
  // columns are 70, 140, 140 and 560 - 350 = 210, which fill the list exactly.
  list_->InsertColumn(3, Str(kIdsTemplateColumn), wxLIST_FORMAT_LEFT, w - 5 * w / 8);
  for (size_t i = 0; i < positions_.size(); ++i) {
    // The row has to exist before ShowItem can set its texts, so an empty one is inserted first.
    list_->InsertItem(static_cast<long>(i), wxString());
    ShowItem(static_cast<long>(i), positions_[i]);
  }

  add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); });
  edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Edit(); });
  remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); });
  help->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp(kChangerHelp); });
  // Selection and deselection are both watched, since a click on empty space can leave no row
  // selected and the buttons must then be greyed out.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { Edit(); });
  UpdateButtons();
}

// Returns -1 when no row is selected, which the callers treat as nothing to do.
long SampleChangerDlg::Selected() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void SampleChangerDlg::UpdateButtons() {
  const bool any = Selected() >= 0;
  edit_->Enable(any);
  remove_->Enable(any);
}

void SampleChangerDlg::ShowItem(long row, const SamplePosStruct& p) {
  list_->SetItem(row, 0, wxString::Format("%d", p.samplePos));
  list_->SetItem(row, 1, Utf(p.sampleName));
  list_->SetItem(row, 2, Utf(PositionTypeText(kinds_, p, standardsMode_)));
  list_->SetItem(row, 3, Utf(p.item));
}

// The position is edited in place, so both callers pass an object that is not yet in the list.
bool SampleChangerDlg::EditPosition(SamplePosStruct& position) {
  return standardsMode_ ? EditStandardPosition(this, kinds_, positions_, position)
                        : EditSamplePosition(this, kinds_, positions_, position);
}

void SampleChangerDlg::Add() {
  SamplePosStruct position;
  // The new position starts with a suggested number worked out from those already listed, which
  // the user can change in the sheet.
  position.samplePos = GetNextSamplePos(positions_);
  if (!EditPosition(position)) return;
  // The position joins the list only after OK. With three rows present it becomes positions_[3]
  // and the row is inserted at 3, which keeps the two aligned.
  positions_.push_back(position);
  const long row = list_->InsertItem(list_->GetItemCount(), wxString());
  ShowItem(row, positions_.back());
  // The new row is selected and focused, so Edit and Remove apply to it straight away.
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  UpdateButtons();
}

void SampleChangerDlg::Edit() {
  const long row = Selected();
  // A double click or the Enter key also leads here without passing the button's enabled state, so
  // the row is checked again.
  if (row < 0 || static_cast<size_t>(row) >= positions_.size()) return;
  // The sheet edits a copy: Cancel leaves the position as it was.
  SamplePosStruct copy = positions_[static_cast<size_t>(row)];
  if (!EditPosition(copy)) return;
  // Until this line positions_ still holds the old version, which is also what the sheet sees when
  // it is given the list.
  positions_[static_cast<size_t>(row)] = copy;
  ShowItem(row, copy);
}

void SampleChangerDlg::Remove() {
  const long row = Selected();
  if (row < 0 || static_cast<size_t>(row) >= positions_.size()) return;
  // The vector entry and the row go together. Removing row 1 of three moves the old row 2 to index
  // 1 on both sides.
  positions_.erase(positions_.begin() + row);
  list_->DeleteItem(row);
  // The deleted row took the selection with it, so the buttons are set again from what is selected
  // now.
  UpdateButtons();
}

// --- The commands ------------------------------------------------------------

namespace {

// The positions the user describes, then the run; true when it started.
bool RunPositions(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds, bool standards, int titleId) {
  const wxString title = Str(titleId);
  velrixeds::EDSViewContext& context = velrixeds::GetEDSViewContext();
  SpectrometerStruct spectrometer;
  // The assignments are read anew for each command, so a change of drivers since the last run
  // takes effect here.
  spectrometer.ReadINI();
  // Checked first, so the user does not describe positions for a run that could not start.
  if (spectrometer.mcaName.empty()) {
    context.ShowMessage(Str(kIdsMcaNotAssigned), title, wxOK, parent);
    return false;
  }
  std::vector<SamplePosStruct> positions;
  if (!spectrometer.changerName.empty()) {
    // The changer holds what the last run of the same mode measured: its
    // positions come back, as far as the calibrations still list them.
    static std::vector<SamplePosStruct> lastRun[2];
    // Samples use slot 0 and standards slot 1, so the two modes do not overwrite each other. The
    // lists are held in memory and last as long as the program runs.
    std::vector<SamplePosStruct>& remembered = lastRun[standards ? 1 : 0];
    // The dialog works on this filtered copy. Cancel therefore leaves the remembered list
    // untouched, and Run replaces it, even if the start then fails.
    positions = StillListedPositions(remembered, kinds, standards);
    SampleChangerDlg dialog(kinds, positions, standards, parent);
    if (dialog.ShowModal() != wxID_OK)
      positions.clear();
    else
      remembered = positions;
  } else {
    SamplePosStruct position;
    // Without a changer there is one position, numbered 1, and a single sheet instead of the list.
    // The vector passed along is still empty, so there are no other positions to compare with.
    position.samplePos = 1;
    const bool ok = standards ? EditStandardPosition(parent, kinds, positions, position)
                              : EditSamplePosition(parent, kinds, positions, position);
    if (ok) positions.push_back(position);
  }
  // Cancel and a list with no positions both end here, without a message. The lines below can
  // therefore rely on positions[0].
  if (positions.empty()) return false;
  const std::string startText =
      standards ? std::string("Running instruments from RunStandards")
                : "Using " + positions[0].kind + " named " + positions[0].item + " to create " +
                      positions[0].sampleName + " from RunSampleChanger";
  std::string error;
  // The false values mean that the source is not switched off afterwards, the gas is not kept on
  // and the run is not an automated one.
  if (StartAcqRun(spectrometer, positions, standards, false, false, error, false, startText)) return true;
  // A start that fails without giving a reason is not reported, as the box would be empty.
  if (!error.empty()) context.ShowMessage(Utf(error), title, wxOK, parent);
  return false;
}

}  // namespace

void AcquireResults(wxWindow* parent) {
  // During a run the command does nothing and says nothing.
  if (GetAcqControl().acquisition.IsRunning()) return;
  const velrix::ModuleList* modules = GetAcqControl().Modules();
  // If no module list has been set, the kinds are empty and the position pages open with nothing
  // to choose.
  RunPositions(parent, modules ? BuildKindList(*modules) : std::vector<TemplateKindStruct>(), false,
               kIdsSampleAcqSettings);
}

// The result tells whether a run was started, not how it ended. A missing kind, a run in progress,
// a cancelled dialog and a failed start all give false.
bool RunStandardsWindows(wxWindow* parent, const char* kind) {
  if (GetAcqControl().acquisition.IsRunning() || !kind) return false;
  const velrix::ModuleList* modules = GetAcqControl().Modules();
  // The kind narrows the list to the calibrations asked for, where Acquire Results offers those of
  // all modules.
  return RunPositions(parent, modules ? BuildKindList(*modules, kind, true) : std::vector<TemplateKindStruct>(), true,
                      kIdsStandardAcqSettings);
}
