// The Detector page: name, amplifier gain, bias, detector medium and the
// efficiency curve, edited in a grid (row 0 the header, column 0 the row
// number, columns 1 and 2 energy and efficiency of one point a row), with
// Copy and Paste of the whole detector through the clipboard format
// "Velrix Detector Response".
//
// The page edits a working copy; the record changes only when the page
// saves successfully.
#pragma once

#include <wx/dataobj.h>

#include <functional>
#include <string>
#include <vector>

#include "cellix/ui/cmn_cellix.h"
#include "velrix/detector.h"
#include "velrix/pages/descpage.h"

class wxButton;

namespace platform::ui {
class ControlNotifyEvent;
}

namespace velrix {

// Editing of an efficiency curve as the grid shows it, window-free: row r
// (from 1) holds point r - 1; column 1 its energy, column 2 its efficiency.
namespace efficiencygrid {

// "%0.6lg" of the cell's value; "" for a cell without a point.
std::string CellText(const DetectorStruct& curve, int row, int col);

// What the grid has to redraw after an edit.
enum class Redraw { Cell, Grid };

// Applies an edited cell text. Efficiency: replaced. Energy: the point moves
// to its new place in energy order; an energy that another point has, or a
// text that is no number, leaves the curve unchanged.
Redraw ApplyEdit(DetectorStruct& curve, int row, int col, const std::string& text);

// Appends a point one keV above the last (0.0 on an empty curve) with
// efficiency 1.0; answers its index.
int AddPoint(DetectorStruct& curve);

// Removes the points of the rows for which selected(row) is true; answers
// whether any was removed.
bool RemoveRows(DetectorStruct& curve, const std::function<bool(int row)>& selected);

}  // namespace efficiencygrid

// The clipboard format of a detector, its body the detector's archive.
wxDataFormat DetectorClipboardFormat();

// Blocks of private formats on a clipboard. The page talks to the system
// clipboard through this, so that tests can give it one of their own (the
// system clipboard is shared by every program on the display).
class BlockClipboard {
public:
  virtual ~BlockClipboard() = default;
  // Empties the clipboard and puts the block on it; false when it cannot be
  // opened.
  virtual bool Put(const wxDataFormat& format, const std::vector<uint8_t>& block) = 0;
  // The block of the format; false when there is none.
  virtual bool Get(const wxDataFormat& format, std::vector<uint8_t>& block) = 0;
  virtual bool Has(const wxDataFormat& format) = 0;
};
// The toolkit's clipboard.
BlockClipboard& SystemClipboard();

// Puts the detector on the clipboard; false when it cannot be opened.
bool CopyDetectorToClipboard(const DetectorStruct& detector, BlockClipboard& clipboard = SystemClipboard());
// Loads the clipboard's detector into target; false (target unchanged)
// when it holds none or the block does not read.
bool PasteDetectorFromClipboard(DetectorStruct& target, BlockClipboard& clipboard = SystemClipboard());
// Whether the clipboard holds a detector block.
bool IsDetectorAvailable(BlockClipboard& clipboard = SystemClipboard());

class DetectorDlg : public DescriptionPage {
public:
  enum {
    IDD = 2110,
    IDI_TAB = 2506,
    IDC_NAME = 2660,
    IDC_GAIN = 2654,
    IDC_BIAS = 2656,
    IDC_MEDIUM = 2658,
    IDC_GRID = 2719,
    IDC_ADD = 2720,
    IDC_REMOVE = 2721,
    IDC_COPY = 2711,
    IDC_PASTE = 2733,
  };

  DetectorDlg(wxWindow* parent, DetectorStruct* record);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  // The buttons' commands.
  void OnAdd();
  void OnRemove();
  // Copy puts the detector as the page shows it on the clipboard (refused
  // while gain or bias is no number); Paste shows the clipboard's detector
  // in the page, to be kept when the page saves.
  bool OnCopy();
  bool OnPaste();
  // Remove while the grid has a selection, Paste while the clipboard holds
  // a detector.
  void UpdateButtons();
  // The clipboard Copy and Paste use (not owned; the system's by default).
  void SetClipboard(BlockClipboard& clipboard);

  const DetectorStruct& Working() const { return working_; }
  cellix::CmnCellix& Grid() { return grid_; }
  wxTextCtrl* NameEdit() const { return name_; }
  wxTextCtrl* GainEdit() const { return gain_; }
  wxTextCtrl* BiasEdit() const { return bias_; }
  wxTextCtrl* MediumEdit() const { return medium_; }
  wxButton* RemoveButton() const { return remove_; }
  wxButton* PasteButton() const { return paste_; }

private:
  void SetUpGrid();
  void RefillGrid();
  void ShowFields(const DetectorStruct& detector);
  void OnNotify(platform::ui::ControlNotifyEvent& event);
  void DrawCell(wxDC& dc, const wxRect& rect, int row, int col, unsigned state);
  void RedrawCell(int row, int col);

  DetectorStruct* record_;
  DetectorStruct working_;
  double gainValue_ = 0.0;
  double biasValue_ = 0.0;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* gain_ = nullptr;
  wxTextCtrl* bias_ = nullptr;
  wxTextCtrl* medium_ = nullptr;
  wxButton* remove_ = nullptr;
  wxButton* copy_ = nullptr;
  wxButton* paste_ = nullptr;
  cellix::CmnCellix grid_;
  BlockClipboard* clipboard_ = &SystemClipboard();
};

// A new Detector page on the record (the caller adds it to a sheet).
DescriptionPage* GetEditPage(DetectorStruct& record, wxWindow* parent);

}  // namespace velrix
