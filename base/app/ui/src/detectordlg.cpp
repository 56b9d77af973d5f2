/*
 * Edits a detector record: its name, gain, bias and medium in text fields, and its efficiency
 * points in a grid, with copy and paste of the whole detector. The grid does not keep the numbers;
 * it sends notifications, and the page draws and edits the cells from working_, a copy of the
 * record. Row 0 and column 0 are headings, so grid row n stands for point n - 1. When the number
 * of points changes, RefillGrid has to follow. The record itself is written only in
 * TransferDataFromWindow, after its checks have passed.
 */
#include "velrix/pages/detectordlg.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "atomdata/atomdata.h"
#include "cellix/ui/cellix_window.h"
#include "platform/numbers.h"
#include "platform/ui/clipboard_mirror.h"
#include "platform/ui/notify.h"
#include "velrix/context.h"

namespace velrix {

// ------------------------------------------------------------ efficiency grid

namespace efficiencygrid {

namespace {

// With three points, rows 1 to 3 exist. The lower bound matters: row 0 would pass the size test,
// and the callers would then index with row - 1.
bool HasPoint(const DetectorStruct& curve, int row) {
  return row >= 1 && static_cast<size_t>(row) <= curve.efficiency.size();
}

}  // namespace

// Column 1 is the energy and column 2 the efficiency, in six significant digits. Headings and
// cells outside the curve give an empty text, for which DrawCell draws nothing.
std::string CellText(const DetectorStruct& curve, int row, int col) {
  if (!HasPoint(curve, row) || col < 1 || col > 2) return {};
  const DetectorEfficiencyStruct& p = curve.efficiency[static_cast<size_t>(row - 1)];
  return platform::FormatG(col == 1 ? p.energy : p.efficiency, 6);
}

// An efficiency is changed in place, but a new energy can change the place of the point, so the
// point is taken out and added again. Grid is answered only if it came back at another index: a
// point that goes from index 0 to index 1 has also shifted its neighbour, so redrawing one cell is
// not enough.
Redraw ApplyEdit(DetectorStruct& curve, int row, int col, const std::string& text) {
  if (!HasPoint(curve, row) || col < 1 || col > 2) return Redraw::Cell;
  double value = 0.0;
  // A text that is no number keeps the value the cell had.
  if (!ParseExchangeDouble(wxString::FromUTF8(text), value)) return Redraw::Cell;
  const size_t index = static_cast<size_t>(row - 1);
  // This copy survives the erase below and is what goes back if the new energy is refused.
  DetectorEfficiencyStruct point = curve.efficiency[index];
  if (col == 2) {
    curve.efficiency[index].efficiency = value;
    return Redraw::Cell;
  }
  if (point.energy == value) return Redraw::Cell;
  // The old entry has to go before AddEff runs. The curve would otherwise hold the point twice,
  // and the index answered would count the old entry, so comparing it with index would mean
  // nothing.
  curve.efficiency.erase(curve.efficiency.begin() + static_cast<std::ptrdiff_t>(index));
  DetectorEfficiencyStruct moved = point;
  moved.energy = value;
  int at = curve.AddEff(moved);
  if (at < 0) {
    // Another point has that energy: the old point goes back unchanged.
    curve.AddEff(point);
    return Redraw::Cell;
  }
  return static_cast<size_t>(at) == index ? Redraw::Cell : Redraw::Grid;
}

// The new energy is one above that of the last point: 11 after a last point at 10, and 0 for an
// empty curve. The answer is the zero-based index from AddEff, which OnAdd turns into a row.
int AddPoint(DetectorStruct& curve) {
  DetectorEfficiencyStruct point;
  point.efficiency = 1.0;
  point.energy = curve.efficiency.empty() ? 0.0 : curve.efficiency.back().energy + 1.0;
  return curve.AddEff(point);
}

// Goes from the last row to the first, because an erase moves the later points up. Going forwards,
// removing row 2 would bring the old row 3 to row 2 and the next test would skip it. This way
// selected is always asked about a row that still has its original number. Answers whether
// anything was removed.
bool RemoveRows(DetectorStruct& curve, const std::function<bool(int row)>& selected) {
  bool removed = false;
  for (int row = static_cast<int>(curve.efficiency.size()); row >= 1; --row) {
    if (!selected(row)) continue;
    curve.efficiency.erase(curve.efficiency.begin() + (row - 1));
    removed = true;
  }
  return removed;
}

}  // namespace efficiencygrid

// ------------------------------------------------------------ clipboard

wxDataFormat DetectorClipboardFormat() {
  // Copy, paste and the availability test must use the same format, so it is made once and shared.
  static const wxDataFormat format(DetectorStruct::kClipboardFormat);
  return format;
}

namespace {

class ToolkitClipboard : public BlockClipboard {
public:
  bool Put(const wxDataFormat& format, const std::vector<uint8_t>& block) override {
    // The locker opens the clipboard and closes it again on every way out; it tests false if the
    // clipboard could not be opened.
    wxClipboardLocker lock;
    if (!lock) return false;
    auto* data = new wxCustomDataObject(format);
    data->SetData(block.size(), block.data());
    // From here the clipboard owns data, so it must not be deleted here, even if the call fails.
    return wxTheClipboard->SetData(data);
  }
  // Read through the mirror: the toolkit's own read waits in a loop that
  // holds back input, and the detector page asks at every update.
  bool Get(const wxDataFormat& format, std::vector<uint8_t>& block) override {
    return platform::ui::ClipboardMirror::Get().GetData(format, block);
  }
  bool Has(const wxDataFormat& format) override { return platform::ui::ClipboardMirror::Get().Has(format); }
};

}  // namespace

BlockClipboard& SystemClipboard() {
  static ToolkitClipboard clipboard;
  return clipboard;
}

bool CopyDetectorToClipboard(const DetectorStruct& detector, BlockClipboard& clipboard) {
  return clipboard.Put(DetectorClipboardFormat(), CopyDetector(detector));
}

// False covers both an absent block and one that PasteDetector cannot read; the caller cannot tell
// them apart.
bool PasteDetectorFromClipboard(DetectorStruct& target, BlockClipboard& clipboard) {
  std::vector<uint8_t> block;
  return clipboard.Get(DetectorClipboardFormat(), block) && PasteDetector(block, target);
}

bool IsDetectorAvailable(BlockClipboard& clipboard) { return clipboard.Has(DetectorClipboardFormat()); }

// ------------------------------------------------------------ the page

namespace {

constexpr const char* kEfficiencyTitle = "Efficiency";

cellix::Colour ToColour(const wxColour& c) { return cellix::CellixRGB(c.Red(), c.Green(), c.Blue()); }

}  // namespace

DetectorDlg::DetectorDlg(wxWindow* parent, DetectorStruct* record)
    : DescriptionPage(parent, IDD, "Detector", IDI_TAB, "Detector_Dialogue.htm"), record_(record) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(4, 2));
  fields->AddGrowableCol(1);
  name_ = AddLabelledEdit(fields, IDC_NAME, "Detector:");
  gain_ = AddLabelledEdit(fields, IDC_GAIN, "Amplifier Gain (mV/keV):");
  bias_ = AddLabelledEdit(fields, IDC_BIAS, "Bias Voltage (kV):");
  medium_ = AddLabelledEdit(fields, IDC_MEDIUM, "Detector Medium (for escape peaks):");
  top->Add(fields, 0, wxEXPAND | wxALL, 4);

  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, kEfficiencyTitle);
  // A grid that could not be created is logged and left out of the layout. Its window is then
  // null, which TransferDataToWindow and OnNotify test for.
  if (!grid_.Create(wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN, wxRect(0, 0, 260, 160), this, IDC_GRID))
    wxLogError("The efficiency grid could not be created.");
  if (grid_.GetWindow()) box->Add(grid_.GetWindow(), 1, wxEXPAND | wxALL, 3);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, IDC_ADD, "Add"), 0, wxEXPAND | wxBOTTOM, 3);
  remove_ = new wxButton(this, IDC_REMOVE, "Remove");
  buttons->Add(remove_, 0, wxEXPAND | wxBOTTOM, 12);
  copy_ = new wxButton(this, IDC_COPY, "Copy");
  buttons->Add(copy_, 0, wxEXPAND | wxBOTTOM, 3);
  paste_ = new wxButton(this, IDC_PASTE, "Paste");
  buttons->Add(paste_, 0, wxEXPAND);
  box->Add(buttons, 0, wxALL, 3);
  top->Add(box, 1, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, IDC_REMOVE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, IDC_COPY);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPaste(); }, IDC_PASTE);
  Bind(platform::ui::EVT_CONTROL_NOTIFY, &DetectorDlg::OnNotify, this);

  // Comes last because it fills the fields, sizes the grid and sets the state of the buttons,
  // which must all exist by now.
  TransferDataToWindow();
}

void DetectorDlg::SetUpGrid() {
  grid_.SetDrawMode(false);
  cellix::CellixProperties props;
  // The present properties are read first so that those not set below keep their values.
  grid_.GetGridProperties(&props);
  props.horzLines = false;
  props.backColour = ToColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  props.resizeRows = false;
  props.multiSelect = true;
  props.autoHideVScroll = true;
  props.autoHideHScroll = true;
  props.vertLines = true;
  props.resizeCols = true;
  props.showFocusHeaders = true;
  props.selectMode = 2;
  props.rowHeaderStyle = 1;
  props.colHeaderStyle = 1;
  grid_.SetGridProperties(&props);
  // One column for the row numbers, then energy and efficiency.
  grid_.SetNumCols(3);
  grid_.SetDrawMode(true);
}

// ChangeValue sets a text without sending the text event that SetValue would send.
void DetectorDlg::ShowFields(const DetectorStruct& detector) {
  gain_->ChangeValue(ExchangeText(detector.amplifierGain));
  bias_->ChangeValue(ExchangeText(detector.biasVoltage));
  medium_->ChangeValue(wxString::FromUTF8(detector.medium));
  name_->ChangeValue(wxString::FromUTF8(detector.name));
}

// Starts again from the record, dropping whatever was changed in working_. The answer is false if
// there is no grid.
bool DetectorDlg::TransferDataToWindow() {
  if (!grid_.GetWindow()) return false;
  gainValue_ = record_->amplifierGain;
  biasValue_ = record_->biasVoltage;
  // After the first setup the grid has three columns, so later calls skip this.
  if (grid_.GetNumCols() < 2) SetUpGrid();
  // Must precede RefillGrid, which takes the number of rows from working_.
  working_ = *record_;
  RefillGrid();
  ShowFields(*record_);
  return true;
}

void DetectorDlg::RefillGrid() {
  grid_.SetDrawMode(false);
  // One row more than there are points, for the headings: an empty curve still has one row and
  // four points make five.
  const unsigned rows = static_cast<unsigned>(working_.efficiency.size()) + 1;
  grid_.SetNumRows(rows);
  const int charWidth = GetCharWidth();
  grid_.SetColWidth(0, charWidth * 5);
  grid_.SetColWidth(1, charWidth * 20);
  grid_.SetColWidth(2, charWidth * 20);
  // One and a half times the character height in whole pixels, so a height of 15 gives 22.
  const int rowHeight = GetCharHeight() * 3 / 2;
  for (unsigned r = 0; r < rows; ++r) grid_.SetRowHeight(static_cast<int>(r), rowHeight);
  grid_.GetWindow()->Refresh(false);
  grid_.SetDrawMode(true);
  UpdateButtons();
}

// Remove needs a selection in the grid and Paste a detector on the clipboard, so this has to run
// after a change of either.
void DetectorDlg::UpdateButtons() {
  remove_->Enable(grid_.HasSelect());
  paste_->Enable(IsDetectorAvailable(*clipboard_));
}

// Only the address is kept, so the clipboard must live as long as the page uses it.
void DetectorDlg::SetClipboard(BlockClipboard& clipboard) {
  clipboard_ = &clipboard;
  UpdateButtons();
}

void DetectorDlg::RedrawCell(int row, int col) { grid_.RedrawCell(row, col, true); }

// Handles three kinds of cell: values, row numbers and column headings. The corner at row 0,
// column 0 gets no text.
void DetectorDlg::DrawCell(wxDC& dc, const wxRect& rect, int row, int col, unsigned state) {
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (row >= 1 && col >= 1) {
    const bool selected = (state & cellix::ODS_SELECTED) != 0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(rect);
    const std::string text = efficiencygrid::CellText(working_, row, col);
    if (!text.empty()) {
      dc.SetTextForeground(
          wxSystemSettings::GetColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
      dc.DrawText(wxString::FromUTF8(text), rect.x + 5, rect.y);
    }
    if ((state & cellix::ODS_FOCUS) && grid_.IsCellFocus(row, col)) {
      // The transparent brush lets the dotted focus frame be drawn over the cell without covering
      // its text.
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), 1, wxPENSTYLE_DOT));
      dc.DrawRectangle(rect);
    }
  } else if (row >= 1 && col == 0) {
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    dc.DrawText(wxString::Format("%d", row), rect.x + 5, rect.y);
  } else if (row == 0 && col >= 1) {
    // A copy of the page's font, so the heavier weight stays with the headings.
    wxFont font = GetFont();
    font.SetWeight(wxFONTWEIGHT_SEMIBOLD);
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const wxString title = col == 1 ? PageString(kIdsEnergyKeV) : wxString(kEfficiencyTitle);
    const wxSize extent = dc.GetTextExtent(title);
    // Centres the heading: a text 40 wide in a cell 100 wide starts 30 from the left edge.
    dc.DrawText(title, rect.x + (rect.width - extent.x) / 2, rect.y);
  }
}

// Answers the grid's requests through SetReply. Notifications from other windows and codes not
// handled here are skipped, so that other handlers can still take them.
void DetectorDlg::OnNotify(platform::ui::ControlNotifyEvent& event) {
  if (!grid_.GetWindow() || event.Sender() != grid_.GetWindow()) {
    event.Skip();
    return;
  }
  switch (event.Code()) {
    case cellix::CELLIX_DRAWITEM: {
      const auto& item = *event.Record<cellix::CellixDrawItem>();
      // The column arrives in itemData, while the row comes from the item.
      DrawCell(*item.dc, item.rcItem.ToWx(), item.item->row, item.itemData, item.itemState);
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_DBLCLICK: {
      const auto& n = *event.Record<cellix::CellixMouseNotify>();
      event.SetReply(n.row != 0 && n.col != 0 ? 1 : 0);
      break;
    }
    case cellix::CELLIX_EDITSTART: {
      const auto& n = *event.Record<cellix::CellixEditNotify>();
      if (n.row == 0 || n.col == 0 || !n.edit) {
        event.SetReply(0);
        break;
      }
      // The editor starts with the text the cell shows, all selected, so that typing replaces it.
      n.edit->ChangeValue(wxString::FromUTF8(efficiencygrid::CellText(working_, n.row, n.col)));
      n.edit->SetMargins(4, 0);
      n.edit->SelectAll();
      n.edit->ShowPosition(n.edit->GetLastPosition());
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_CHAR: {
      const auto& n = *event.Record<cellix::CellixCharNotify>();
      // A key typed on a value cell opens the editor and becomes its new text, while Enter opens
      // it and keeps the old text.
      if (n.focusRow > 0 && n.focusCol > 0 && grid_.StartEdit()) {
        wxTextCtrl* edit = grid_.GetEdit();
        if (edit && n.unicode != '\r' && n.unicode != '\n') {
          edit->ChangeValue(wxString(n.unicode));
          // ChangeValue leaves the caret at the start, so without this typing 1 and then 5 would
          // give 51 instead of 15.
          edit->SetInsertionPointEnd();
        }
      }
      event.SetReply(0);
      break;
    }
    case cellix::CELLIX_EDITEND: {
      const auto& n = *event.Record<cellix::CellixEditNotify>();
      if (n.row > 0 && n.col > 0) {
        // A cancelled edit leaves working_ alone; the cell is only painted again.
        if (n.cancel || !n.edit) {
          RedrawCell(n.row, n.col);
        } else {
          const std::string text = n.edit->GetValue().Left(99).utf8_string();
          // An edit can reorder the points but not change their number, so a repaint is enough and
          // RefillGrid is not needed.
          if (efficiencygrid::ApplyEdit(working_, n.row, n.col, text) == efficiencygrid::Redraw::Grid)
            grid_.GetWindow()->Refresh(false);
          else
            RedrawCell(n.row, n.col);
        }
      }
      event.SetReply(1);
      break;
    }
    case cellix::CELLIX_SELECTCHANGE:
      UpdateButtons();
      break;
    default:
      event.Skip();
      break;
  }
}

// The grid is refilled before the focus is set, because the new row does not exist until then. A
// point at index 3 is row 4, below the headings, and editing opens on its energy.
void DetectorDlg::OnAdd() {
  const int index = efficiencygrid::AddPoint(working_);
  RefillGrid();
  grid_.ClearSelect(true);
  const int row = index + 1;
  grid_.SetCellFocus(row, 1);
  grid_.SetSelect(row, 1, true, true);
  grid_.StartEdit();
  UpdateButtons();
}

void DetectorDlg::OnRemove() {
  // A point counts as selected if either of its two cells is.
  if (efficiencygrid::RemoveRows(working_, [this](int row) { return grid_.GetSelect(row, 1) || grid_.GetSelect(row, 2); })) {
    // The old selection refers to rows that now show other points or are gone, so it is cleared
    // before the refill.
    grid_.ClearSelect(false);
    RefillGrid();
  }
}

// Copies what the page shows, saved or not: the points of working_ with the present texts of the
// fields. These go into a local detector, so neither working_ nor the record takes them over. A
// gain or bias that is no number stops the copy.
bool DetectorDlg::OnCopy() {
  grid_.EndEdit(false);
  DetectorStruct shown = working_;
  if (!ExchangeDouble(gain_, shown.amplifierGain) || !ExchangeDouble(bias_, shown.biasVoltage)) return false;
  shown.name = name_->GetValue().utf8_string();
  shown.medium = medium_->GetValue().utf8_string();
  if (!CopyDetectorToClipboard(shown, *clipboard_)) return Refuse(copy_, "The clipboard cannot be opened.");
  UpdateButtons();
  return true;
}

bool DetectorDlg::OnPaste() {
  // An open edit is cancelled rather than kept, as the pasted curve replaces the one it belongs
  // to.
  grid_.EndEdit(true);
  // Reading into a separate detector keeps working_ and the fields as they were if the paste
  // fails. A successful paste still changes only the page, not the record.
  DetectorStruct pasted;
  if (!PasteDetectorFromClipboard(pasted, *clipboard_))
    return Refuse(paste_, "The clipboard holds no detector that can be read.");
  working_ = pasted;
  ShowFields(pasted);
  RefillGrid();
  return true;
}

bool DetectorDlg::TransferDataFromWindow() {
  // An open cell edit ends first, so that what was typed is kept.
  if (grid_.GetEdit()) grid_.EndEdit(false);
  // Parsed into locals first, so a good gain followed by a bad bias changes neither member.
  double gain = gainValue_, bias = biasValue_;
  if (!ExchangeDouble(gain_, gain) || !ExchangeDouble(bias_, bias)) return false;
  gainValue_ = gain;
  biasValue_ = bias;
  const std::string medium = medium_->GetValue().utf8_string();
  // An empty medium is allowed and skips the check. For any other text only the success of the
  // call counts; the callback accepts each element and stores nothing.
  if (!medium.empty()) {
    EnsureUserElementDatabase();
    if (!atomdata::FetchStoichiometry(medium, [](const atomdata::Element&, int) { return true; }))
      return Refuse(medium_, PageString(kIdsInvalidMedium));
  }
  *record_ = working_;
  // The fields are written after the whole copy, since working_ still has the name, medium, gain
  // and bias from the last load or paste and would overwrite what was typed since.
  record_->medium = medium;
  record_->name = name_->GetValue().utf8_string();
  record_->amplifierGain = gainValue_;
  record_->biasVoltage = biasValue_;
  return true;
}

// The page keeps the address of the record, so the record must outlive it; the page itself is
// deleted with its parent window.
DescriptionPage* GetEditPage(DetectorStruct& record, wxWindow* parent) { return new DetectorDlg(parent, &record); }

}  // namespace velrix
