// The marked lines of a calibration's acquisition templates and the way
// intensities are taken from spectra (CalMarkedPksView), with the dialogs
// "Edit Marked Line" (EditPk) and "Mark Peaks in Standard Spectrum"
// (RunOverlapDlg).
//
// The view edits a working copy of the calibration taken when it loads; the
// calibration takes the lines, template by template name, only when the form
// is saved (the tree's selection leaves it).
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>

#include <string>
#include <vector>

#include "assayui/analyteform.h"
#include "assayui/resultforms.h"

namespace assay::ui {

// One marked line with the name of its template.
struct CalMarkedPkStruct {
  TemplateLineStruct line;
  std::string templateName;
};

enum MarkedLinesIds : int {
  IDD_CALMARKEDPKS = 6114,
  IDD_EDITPK = 6110,
  IDD_OVERLAP = 6528,
  IDC_ML_LIST = 6231,
  IDC_ML_ADD = 6232,
  IDC_ML_REMOVE = 6233,
  IDC_ML_EDIT = 6234,
  IDC_ML_FITWIDTH = 6267,
  IDC_ML_CHISQ = 6268,
  IDC_ML_FITWIDTH_LABEL = 6270,
  IDC_ML_MODE = 6278,
  IDC_ML_BACKGROUND = 6279,
  IDC_ML_DIRECT_GROUP = 6280,
  IDC_ML_PROFILE_GROUP = 6281,
  IDC_ML_CHISQ_LABEL = 6283,
  IDC_EP_TEMPLATE = 6235,
  IDC_EP_PEAK = 6236,
  IDC_EP_ELEMENT = 6237,
  IDC_EP_LINE = 6238,
  IDC_EP_SETENERGY = 6289,
  IDC_OV_OVERLAP = 6268,
};

// "Edit Marked Line".
class EditPkDlg : public wxDialog {
public:
  EditPkDlg(wxWindow* parent, const std::vector<std::string>& templates, const std::vector<std::string>& elements,
            CalMarkedPkStruct& record);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  // The element's lines, the one nearest the peak box's energy selected.
  void LoadLines();
  void OnSetEnergy();
  void EnableSetEnergy();

  wxChoice* TemplateBox() const { return template_; }
  wxChoice* ElementBox() const { return element_; }
  RichLineCombo* LineBox() const { return line_; }
  wxTextCtrl* PeakBox() const { return peak_; }
  wxButton* SetEnergyButton() const { return setEnergy_; }

private:
  const atomdata::Element* SelectedElement() const;

  CalMarkedPkStruct& record_;
  const std::vector<std::string>& templates_;
  const std::vector<std::string>& elements_;
  std::shared_ptr<const atomdata::DBaseV500> dbase_;
  wxChoice* template_ = nullptr;
  wxChoice* element_ = nullptr;
  RichLineCombo* line_ = nullptr;
  wxTextCtrl* peak_ = nullptr;
  wxButton* setEnergy_ = nullptr;
};

// True on OK, the record then holding the edited line; false leaves it.
bool EditPk(const std::vector<std::string>& templates, const std::vector<std::string>& elements,
            CalMarkedPkStruct& record, wxWindow* parent);

// Makes EditPk the line dialog of the spectrum views' "Edit Line"
// (SetEditLineDialog).
void InstallEditLineDialog();

// "Mark Peaks in Standard Spectrum": the overlap (keV, 0 to 1,000,000)
// within which lines of other elements are marked too.
class OverlapDlg : public wxDialog {
public:
  OverlapDlg(wxWindow* parent, double overlapKeV);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  double GetOverlap() const { return overlap_; }
  wxTextCtrl* OverlapBox() const { return edit_; }

private:
  double overlap_;
  wxTextCtrl* edit_ = nullptr;
};

// True on OK with the entered value in overlapKeV; false leaves it.
bool RunOverlapDlg(double& overlapKeV, wxWindow* parent);

class CalMarkedPksView : public CalView {
public:
  const char* GetHelpTopic() const override { return "Marked_Lines_View.htm"; }
  CalMarkedPksView(wxWindow* parent, CalFormHost* host);

  static unsigned GetItemData(unsigned templ, unsigned line) { return (templ << 16) | (line & 0xFFFFu); }
  static unsigned GetTmplNum(unsigned data) { return data >> 16; }
  static unsigned GetLineNum(unsigned data) { return data & 0xFFFFu; }

  void LoadList();
  void EnableButtons();
  // The first selected item; -1 when none.
  long GetLineSel() const;
  void SelectItem(unsigned templ, unsigned line);
  void OnAddstndline();
  void OnEditstndline();
  void OnRemovestndline();

  const MaterialCal& Working() const { return working_; }
  wxListCtrl* LineList() const { return list_; }
  wxButton* AddButton() const { return add_; }
  wxButton* EditButton() const { return edit_; }
  wxButton* RemoveButton() const { return remove_; }
  wxChoice* ModeBox() const { return mode_; }
  wxCheckBox* BackgroundBox() const { return background_; }
  wxTextCtrl* FitWidthBox() const { return fitWidth_; }
  wxTextCtrl* ChiSquaredBox() const { return chiSq_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  // The offered template names and element symbols of the working copy.
  void OfferedLists(std::vector<std::string>& templates, std::vector<std::string>& elements) const;
  // The record's line into its template (made when an analyte uses the
  // name); the list rebuilt and the line selected. False when refused.
  bool InsertRecord(const CalMarkedPkStruct& record);

  MaterialCal working_;
  wxListCtrl* list_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* edit_ = nullptr;
  wxButton* remove_ = nullptr;
  wxChoice* mode_ = nullptr;
  wxStaticBox* directGroup_ = nullptr;
  wxCheckBox* background_ = nullptr;
  wxStaticBox* profileGroup_ = nullptr;
  wxStaticText* fitWidthLabel_ = nullptr;
  wxTextCtrl* fitWidth_ = nullptr;
  wxStaticText* chiSqLabel_ = nullptr;
  wxTextCtrl* chiSq_ = nullptr;
};

ASSAY_FORM_PANE(CalMarkedPksPane, CalMarkedPksView)
wxClassInfo* GetMarkedPksViewClass();

}  // namespace assay::ui
