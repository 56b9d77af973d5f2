// The line source generator: a dialog in which the user types the
// description, source type, energy, current and a table of characteristic
// lines of a source without continuum (a radioisotope, a monochromatic
// beam), and the command that opens the result as a new source document.
#pragma once

#include <wx/dialog.h>

#include "cellix/ui/cellix_window.h"
#include "cellix/ui/cmn_cellix.h"
#include "platform/ui/notify.h"
#include "velrix/sourcedist.h"

class wxButton;
class wxChoice;
class wxTextCtrl;

namespace velrix {

class SourceDoc;

// Dialog "Generate Line Source". Lines change in the record at once;
// description, type, energy and current only when "Generate" accepts them.
class GenLineSourceDlg : public wxDialog {
public:
  enum {
    IDC_ADD = 2607,
    IDC_REMOVE = 2608,
    IDC_ENERGY = 2631,
    IDC_CURRENT = 2632,
    IDC_DESCRIPTION = 2639,
    IDC_SOURCE_TYPE = 2659,
    IDC_LINES = 2661,
  };
  GenLineSourceDlg(wxWindow* parent, SourceDistribution& source);

  // False (dialog stays open, the offending edit focused) when the energy
  // or current is not a number within 0.000001 .. 1000000.
  bool TransferDataFromWindow() override;
  // "Generate": the values stored and the dialog closed with wxID_OK.
  bool Generate();

  // Add and Remove as their buttons do.
  void AddLine();
  void RemoveSelectedLines();
  // Rows, widths, heights, and the Remove button's state.
  void RefreshGrid();

  cellix::CmnCellix& Cells() { return cells_; }
  cellix::CellixWindow* Grid() const { return grid_; }
  wxButton* RemoveButton() const { return remove_; }

private:
  void OnChildNotify(platform::ui::ControlNotifyEvent& event);
  void DrawCell(const cellix::CellixDrawItem& item);

  SourceDistribution& source_;
  wxChoice* type_ = nullptr;
  wxButton* remove_ = nullptr;
  wxTextCtrl* description_ = nullptr;
  cellix::CmnCellix cells_;
  cellix::CellixWindow* grid_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* current_ = nullptr;
};

// Opens a generated source as a new, modified document of the template
// "Velrix.ssp.4" with its frame shown; null when there is no such template
// or it made no document.
SourceDoc* OpenGeneratedSource(const SourceDistribution& source);
// The Tools command: the dialog on an empty source, then the new document.
void GenerateLineSource(wxWindow* parent);

}  // namespace velrix
