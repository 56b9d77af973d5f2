// The dialog "Create Source Spectrum" and the command that turns a measured
// spectrum into an excitation source spectrum: the fitted background is the
// continuum, the marked peaks the characteristic lines (a Compton peak
// optionally combined with the elastic peak of the same source line). The
// user checks and edits the lines in a grid; "Generate" opens a new source
// spectrum document ("Velrix.ssp.4") with the result.
//
// The grid is the suite's grid control; the cells it shows and how an ended
// edit changes the lines are the window-free functions below.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <string_view>

#include "cellix/ui/cellix_window.h"
#include "cellix/ui/cmn_cellix.h"
#include "platform/ui/notify.h"
#include "velrixeds/spectrum.h"

class wxCheckBox;
class wxTextCtrl;

namespace velrix {
class SourceDoc;
}

namespace velrixeds {

// The EDS document's command "Create Source Spectrum...".
inline constexpr int ID_CREATE_SOURCE_SPECTRUM = 3838;

// --- The lines grid ------------------------------------------------------
//
// Row 0 the titles, row k >= 1 line k - 1: its number, energy (keV) and
// intensity (keV-counts).
inline constexpr int kSourceLineColumns = 3;

int SourceLineRows(const SpectrumSourceSettings& settings);
// The text of a cell ("" for row 0 column 0 and for cells outside).
std::string SourceLineCell(const SpectrumSourceSettings& settings, int row, int col);
// Columns 1 and 2 of a line row edit; the header row and column 0 never.
bool SourceLineCanEdit(const SpectrumSourceSettings& settings, int row, int col);
// Stores the text an edit ended with; a changed energy moves the line to
// its place. Answers the row where the line stands afterwards; -1 (nothing
// changed) when the cell does not edit or the text is not a number (a
// negative energy included).
int SourceLineApplyEdit(SpectrumSourceSettings& settings, int row, int col, std::string_view text);

// --- The dialog ------------------------------------------------------------

class CreateSourceDlg : public wxDialog {
public:
  enum {
    IDD_CREATE_SOURCE = 3011,
    IDC_SOURCE_ENERGY = 3613,
    IDC_SOURCE_CURRENT = 3614,
    IDC_SOURCE_LINEWIDTH = 3615,
    IDC_SOURCE_POINTS = 3616,
    IDC_SOURCE_LINES = 3685,
    IDC_SOURCE_COMBINE = 3691,
  };
  // Ranges "Generate" accepts.
  static constexpr double kMaxValue = 100000.0;  // energy (keV), current (mA)
  static constexpr double kMaxLineWidth = 1000.0;  // keV
  static constexpr int kMaxPoints = 1000;

  // settings is the record the dialog edits (not a copy); the lines change
  // in it at once, the four values only when "Generate" accepts them.
  CreateSourceDlg(SpectrumSourceSettings& settings, const Spectrum& spectrum, wxWindow* parent);

  bool TransferDataToWindow() override;
  // False (message shown, the offending edit focused, nothing stored) when
  // a value is not a number in its range.
  bool TransferDataFromWindow() override;
  // "Generate": the values stored and the dialog ended with wxID_OK.
  bool Generate();
  // The check box was clicked: the lines rebuilt with its state.
  void CombineChanged();
  // Rows and their sizes after the lines changed.
  void RefreshGrid();

  cellix::CmnCellix& Cells() { return cells_; }
  cellix::CellixWindow* Grid() const { return grid_; }
  wxCheckBox* CombineBox() const { return combine_; }

private:
  void OnChildNotify(platform::ui::ControlNotifyEvent& event);
  void DrawCell(const cellix::CellixDrawItem& item);

  SpectrumSourceSettings& settings_;
  const Spectrum& spectrum_;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* current_ = nullptr;
  wxTextCtrl* lineWidth_ = nullptr;
  wxTextCtrl* points_ = nullptr;
  wxCheckBox* combine_ = nullptr;
  cellix::CmnCellix cells_;
  cellix::CellixWindow* grid_ = nullptr;
};

// The command: the settings from the spectrum (line width the user's "Peak
// Fit Width", keV), the dialog (run by run: ShowModal unless replaced), and
// on "Generate" a new source spectrum document, modified, with the result.
// When the result has neither continuum nor lines no document is made and
// the user is told. Answers the new document (null when none).
velrix::SourceDoc* CreateSSP(wxWindow* parent, const Spectrum& spectrum, double lineWidthKeV,
                             const std::function<int(CreateSourceDlg&)>& run = {});

}  // namespace velrixeds
