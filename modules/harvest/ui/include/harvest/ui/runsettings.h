// The run positions of Acquire Results and of a standards run: the Sample
// Changer Configuration dialog with its list of positions, and the Sample
// and Standard Configuration sheets that edit one position.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "harvest/runrecords.h"
#include "harvest/runsetup.h"
#include "velrix/pages/descpage.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

// Control ids of the dialog and the pages.
enum RunSettingsIds {
  kIdChangerList = 4424,
  kIdChangerAdd = 4425,
  kIdChangerEdit = 4426,
  kIdChangerRemove = 4427,
  kIdPosKind = 4428,
  kIdPosItem = 4429,
  kIdPosSamplePos = 4431,
  kIdPosTime = 4432,
  kIdChangerLabel = 4432,
  kIdPosName = 4433,
  kIdPosTimeType = 4434,
  kIdPosUtilize = 4435,
  kIdPosUpdate = 4436,
  kIdPosTimeLabel = 4444,
};

// What both position pages share: the kind and item lists, the sample
// position field with its tab text.
class RunSettingsPage : public velrix::DescriptionPage {
public:
  wxTextCtrl* SamplePosField() const { return samplePos_; }
  wxChoice* Kinds() const { return kind_; }
  wxChoice* Items() const { return item_; }
  int SamplePos() const { return samplePos; }
  // The field lost the focus: a number of 1 or more becomes the page's
  // position (and the tab text), anything else is put back.
  void SamplePosLeft();
  // The kind or item box changed.
  virtual void KindChosen();
  virtual void ItemChosen() = 0;

protected:
  RunSettingsPage(wxWindow* parent, int templateId, const std::vector<TemplateKindStruct>& kinds,
                  const std::vector<SamplePosStruct>& positions, SamplePosStruct& position, int tabTextId);
  const TemplateItemStruct* ChosenItem() const;
  void ShowKinds();
  void UpdateTabText();
  // Shows a refusal with the sheet's caption and focuses the field.
  bool RefuseEntry(int textId, PositionField field);
  virtual wxWindow* FieldWindow(PositionField field) const;

  const std::vector<TemplateKindStruct>& kinds_;
  const std::vector<SamplePosStruct>& positions_;
  SamplePosStruct& position_;
  int samplePos = 0;
  int tabTextId_;
  wxTextCtrl* samplePos_ = nullptr;
  wxChoice* kind_ = nullptr;
  wxChoice* item_ = nullptr;
};

// "Sample %u": position, kind, item, sample name, time factor and drift use.
class SampleRunSettingsDlg : public RunSettingsPage {
public:
  SampleRunSettingsDlg(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                       const std::vector<SamplePosStruct>& positions, SamplePosStruct& position);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  void ItemChosen() override;
  // The drift boxes and the time label after a change of the name or type.
  void UpdateDriftBoxes();

  wxComboBox* NameBox() const { return name_; }
  wxChoice* TimeType() const { return timeType_; }
  wxStaticText* TimeLabel() const { return timeLabel_; }
  wxTextCtrl* TimeField() const { return time_; }
  wxCheckBox* Utilize() const { return utilize_; }
  wxCheckBox* Update() const { return update_; }

protected:
  wxWindow* FieldWindow(PositionField field) const override;

private:
  std::string openedName_;
  wxComboBox* name_ = nullptr;
  wxChoice* timeType_ = nullptr;
  wxStaticText* timeLabel_ = nullptr;
  wxTextCtrl* time_ = nullptr;
  wxCheckBox* utilize_ = nullptr;
  wxCheckBox* update_ = nullptr;
};

// "Standard %d": position, kind, item and one of the item's standards.
class StandardRunSettingsDlg : public RunSettingsPage {
public:
  StandardRunSettingsDlg(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                         const std::vector<SamplePosStruct>& positions, SamplePosStruct& position);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  void ItemChosen() override;
  wxChoice* Standards() const { return standard_; }

protected:
  wxWindow* FieldWindow(PositionField field) const override;

private:
  wxChoice* standard_ = nullptr;
};

// The Sample or Standard Configuration sheet on one position, with the
// position spectrum's operator, sample and test pages; true on OK. The
// spectrum's test record takes the sample position in either case.
bool EditSamplePosition(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                        const std::vector<SamplePosStruct>& positions, SamplePosStruct& position);
bool EditStandardPosition(wxWindow* parent, const std::vector<TemplateKindStruct>& kinds,
                          const std::vector<SamplePosStruct>& positions, SamplePosStruct& position);

// "Sample Changer Configuration": the run's positions in a list; Run ends
// it with OK. The positions are edited in place.
class SampleChangerDlg : public wxDialog {
public:
  SampleChangerDlg(const std::vector<TemplateKindStruct>& kinds, std::vector<SamplePosStruct>& positions,
                   bool standardsMode, wxWindow* parent);

  void Add();
  void Edit();
  void Remove();
  wxListCtrl* List() const { return list_; }
  wxButton* EditButton() const { return edit_; }
  wxButton* RemoveButton() const { return remove_; }
  void UpdateButtons();

private:
  bool EditPosition(SamplePosStruct& position);
  void ShowItem(long row, const SamplePosStruct& position);
  long Selected() const;

  const std::vector<TemplateKindStruct>& kinds_;
  std::vector<SamplePosStruct>& positions_;
  bool standardsMode_;
  wxListCtrl* list_ = nullptr;
  wxButton* edit_ = nullptr;
  wxButton* remove_ = nullptr;
};

// Acquire Results: the positions of samples of every loaded module's kinds,
// then the run.
void AcquireResults(wxWindow* parent);
// The standards of one kind's items, then the run; true when it started.
bool RunStandardsWindows(wxWindow* parent, const char* kind);
