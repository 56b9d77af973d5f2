// The analyte form of an EDS calibration (CalAnalyteView): name, element and
// stoichiometry, the acquisition template whose spectra give the analyte's
// intensity, the reported unit with the lowest and highest concentration,
// and the measured peak (line, energy, width) with the element's lines from
// the database of the elements.
//
// Also the two owner-drawn line lists that show Siegbahn names as rich text
// (subscripts), shared with the marked-line dialog: each item carries
// (edge index) + 256 x (line index within the edge) of the element.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/vlbox.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assayui/resultforms.h"
#include "atomdata/atomdata.h"

namespace assay::ui {

// The item data of a line and back.
inline int LineItemData(unsigned edge, unsigned line) { return static_cast<int>(edge + 256 * line); }
// The energy (keV) of the line an item's data names; 0 when there is none.
double LineEnergyOf(const atomdata::Element& element, int data);

// A read-only drop-down of lines drawn as rich text.
class RichLineCombo : public wxOwnerDrawnComboBox {
public:
  RichLineCombo(wxWindow* parent, int id);
  void Add(const std::string& markup, int data);
  // The selected item's text; empty without a selection.
  wxString SelectedText() const {
    const int item = GetSelection();
    return item == wxNOT_FOUND ? wxString() : GetString(static_cast<unsigned>(item));
  }
  int GetData(int item) const { return item >= 0 && item < static_cast<int>(data_.size()) ? data_[item] : -1; }
  void Clear() override;
  // Every line of every edge of the element, in database order; the line
  // nearest to energyKeV is selected (a later one only when strictly
  // nearer). Nothing without element.
  void LoadElementLines(const atomdata::Element* element, double energyKeV);

protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  wxCoord OnMeasureItem(size_t item) const override;

private:
  std::vector<int> data_;
};

// A list box of lines drawn as rich text.
class RichLineList : public wxVListBox {
public:
  RichLineList(wxWindow* parent, int id, const wxSize& size);
  void Add(const std::string& markup, int data);
  void ClearLines();
  const std::vector<std::pair<std::string, int>>& Items() const { return items_; }

protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
  wxCoord OnMeasureItem(size_t n) const override;

private:
  std::vector<std::pair<std::string, int>> items_;
};

// Draws one line item as the lists do: highlight when selected, the markup
// at (left + average character width, top).
void DrawLineItem(wxWindow& owner, wxDC& dc, const wxRect& rect, const std::string& markup, bool selected);

enum AnalyteFormIds : int {
  IDD_CALANALYTE = 6100,
  IDC_AF_STOICHIOMETRY = 6200,
  IDC_AF_MAXCONC = 6201,
  IDC_AF_PEAKENERGY = 6202,
  IDC_AF_ELEMENT = 6203,
  IDC_AF_NAME = 6204,
  IDC_AF_PEAKWIDTH = 6207,
  IDC_AF_LINE = 6212,
  IDC_AF_WINDOWLINES = 6214,
  IDC_AF_TEMPLATE = 6216,
  IDC_AF_PERIODIC = 6217,
  IDC_AF_UNITS = 6219,
  IDC_AF_MINCONC = 6221,
  IDC_AF_MAXLABEL = 6237,
  IDC_AF_MINLABEL = 6238,
};

class CalAnalyteView : public CalView {
public:
  const char* GetHelpTopic() const override { return "Calibration_Analyte_View.htm"; }
  CalAnalyteView(wxWindow* parent, CalFormHost* host);

  // The position of the selected analyte in the calibration; -1 without
  // host, calibration or analyte selection.
  int GetAnalytePos() const;
  const material::BaseAnalyteCal* GetAnalyte() const;
  // The form's working copy.
  const material::BaseAnalyteCal& Edited() const { return edited_; }

  void LoadElementLines();
  void LoadLines();
  void UpdateStoichiometry();
  void SetCLabels();
  void OnSelchangeElementline();
  void OnSelchangeElementsym();
  void OnSelanel();
  void OnSelchangeAcqtemplate();

  wxTextCtrl* NameBox() const { return name_; }
  wxChoice* ElementBox() const { return element_; }
  wxTextCtrl* StoichiometryBox() const { return stoich_; }
  wxChoice* TemplateBox() const { return template_; }
  wxChoice* UnitsBox() const { return units_; }
  wxTextCtrl* MaxBox() const { return max_; }
  wxTextCtrl* MinBox() const { return min_; }
  wxStaticText* MaxLabel() const { return maxLabel_; }
  wxStaticText* MinLabel() const { return minLabel_; }
  RichLineCombo* LineBox() const { return line_; }
  wxTextCtrl* PeakEnergyBox() const { return peak_; }
  wxTextCtrl* PeakWidthBox() const { return width_; }
  RichLineList* WindowLines() const { return lines_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  const atomdata::Element* SelectedElement() const;
  // A concentration box read into [0, 100 wt%] in the selected unit.
  std::optional<double> ReadConcentration(wxTextCtrl* box);

  material::BaseAnalyteCal edited_;
  std::string loadedTemplate_, loadedElement_, loadedName_, stoichElement_;
  std::shared_ptr<const atomdata::DBaseV500> dbase_;
  wxTextCtrl* name_ = nullptr;
  wxChoice* element_ = nullptr;
  wxTextCtrl* stoich_ = nullptr;
  wxChoice* template_ = nullptr;
  wxChoice* units_ = nullptr;
  wxStaticText* maxLabel_ = nullptr;
  wxTextCtrl* max_ = nullptr;
  wxStaticText* minLabel_ = nullptr;
  wxTextCtrl* min_ = nullptr;
  RichLineCombo* line_ = nullptr;
  wxTextCtrl* peak_ = nullptr;
  wxTextCtrl* width_ = nullptr;
  RichLineList* lines_ = nullptr;
};

ASSAY_FORM_PANE(CalAnalytePane, CalAnalyteView)
wxClassInfo* GetCalAnalyteViewClass();

}  // namespace assay::ui
