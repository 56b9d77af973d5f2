// The Browse Overlaps dialog: the user picks an element and one of its lines
// (or types an energy), a window and optionally a detector medium;
// "Generate" lists every line of the database of the elements, and every
// escape line of the medium, within the window around the energy; "Copy"
// puts the listing on the clipboard as text.
//
// The Windows list view drew its rows itself so that the Siegbahn names
// showed their markup; here the list shows the names as plain text with
// their Greek letters (MyRichPlainText), while the line list keeps drawing
// the markup with RenderMyRich.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/odcombo.h>

#include "velrix/elements.h"
#include "velrix/scienceui/overlaps.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

namespace velrix {

// A read-only drop-down list whose items are MyRich labels.
class MarkupComboBox : public wxOwnerDrawnComboBox {
public:
  MarkupComboBox(wxWindow* parent, wxWindowID id);
  // Item height: one and a half times the character height of the font.
  wxCoord OnMeasureItem(size_t item) const override;
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  // The markup of the items (the combo's own strings are their plain text).
  void SetItems(std::vector<ElementLineItem> items);
  const std::vector<ElementLineItem>& Items() const { return items_; }

private:
  std::vector<ElementLineItem> items_;
};

class BrowseOverlapsDlg : public wxDialog {
public:
  enum {
    IDD = 2116,
    IDC_DONE = 1,
    IDC_ELEMENT = 2601,
    IDC_LIST = 2707,
    IDC_OVERLAP = 2708,
    IDC_ENERGY = 2709,
    IDC_GENERATE = 2710,
    IDC_COPY = 2711,
    IDC_IUPAC = 2712,
    IDC_MEDIUM = 2713,
    IDC_ALPHAONLY = 2714,
    IDC_ESCALPHAONLY = 2715,
    IDC_LINE = 2716,
    IDC_PTABLE = 2718,
  };
  // The Help button (57670 on Windows) is wxID_HELP: wx takes no window ids
  // above 32767.

  // Loads the user's database of the elements and fills the lists ("Be"
  // selected, its first line's energy in the energy box).
  explicit BrowseOverlapsDlg(wxWindow* parent);

  // What the controls do; public so that a test can drive the dialog.
  void OnSelchangeElement();
  void OnSelchangeLine();
  void UpdateEnables();
  void OnPeriodicTable();
  // Selects the element (case-insensitive) and shows its lines; false when
  // the list lacks it.
  bool SelectElement(const wxString& symbol);
  void OnGenerate();
  void FillList();
  void OnColumnClick(int column);
  void OnIupac();
  // The clipboard text of the rows found (empty without rows), and its copy.
  std::string CopyText() const;
  void OnCopy();
  void OnHelp();

  const std::vector<OverlapLineStruct>& Rows() const { return rows_; }
  double TargetKeV() const { return target_; }
  double WindowKeV() const { return window_; }
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }
  const std::vector<EscapePkStruct>& Escapes() const { return escapes_; }

  wxChoice* ElementList() const { return element_; }
  MarkupComboBox* LineList() const { return line_; }
  wxTextCtrl* EnergyEdit() const { return energy_; }
  wxTextCtrl* OverlapEdit() const { return overlap_; }
  wxCheckBox* IupacBox() const { return iupac_; }
  wxCheckBox* AlphaOnlyBox() const { return alphaOnly_; }
  wxTextCtrl* MediumEdit() const { return medium_; }
  wxCheckBox* EscapeAlphaOnlyBox() const { return escAlphaOnly_; }
  wxButton* GenerateButton() const { return generate_; }
  wxListCtrl* ListView() const { return list_; }

private:
  void CreateControls();
  // Not wxWindow::InitDialog, which showing the dialog calls again: the
  // columns are added once.
  void InitControls();
  void OnSize(wxSizeEvent& event);
  void SizeColumns();
  const atomdata::Element* SelectedElement() const;

  wxFont listFont_;
  std::string mediumText_;
  std::vector<OverlapLineStruct> rows_;
  std::vector<EscapePkStruct> escapes_;
  double target_ = 0.0;
  double window_ = 0.0;
  bool useIupac_ = false;
  bool alphaLinesOnly_ = true;
  bool escapeAlphaOnly_ = true;
  int sortColumn_ = 0;
  bool ascending_ = true;

  wxChoice* element_ = nullptr;
  MarkupComboBox* line_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* overlap_ = nullptr;
  wxCheckBox* iupac_ = nullptr;
  wxCheckBox* alphaOnly_ = nullptr;
  wxTextCtrl* medium_ = nullptr;
  wxCheckBox* escAlphaOnly_ = nullptr;
  wxButton* generate_ = nullptr;
  wxListCtrl* list_ = nullptr;
};

// Loads the user's database of the elements and runs the dialog modally.
void RunBrowseOverlaps(wxWindow* parent);

}  // namespace velrix
