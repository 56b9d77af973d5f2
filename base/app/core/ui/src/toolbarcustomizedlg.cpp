/*
 * Edits a toolbar layout through two lists: the buttons that can be added and the ones now on the
 * toolbar. Each handler reads the selected row, changes customizer_ and, if that succeeded, calls
 * Fill, which rebuilds both lists from it. Rows stand in the same order as the customizer's
 * vectors, so a row number serves directly as a position. That holds only while every change to
 * customizer_ is followed by Fill. Because Fill drops the selection, the handlers set it again
 * afterwards.
 */
#include "velrix/ui/toolbarcustomizedlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace velrix {

namespace {

constexpr int kImageSize = 16;

// Single selection matters: SelectedAvailable and SelectedCurrent take the first selected row as
// the whole selection.
wxListView* NewList(wxWindow* parent, int id) {
  auto* list = new wxListView(parent, id, wxDefaultPosition, wxSize(240, 280),
                              wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  list->AppendColumn(wxString(), wxLIST_FORMAT_LEFT, 220);
  return list;
}

}  // namespace

// buttonBitmap may be empty, or may give an invalid bitmap for a button; such rows show text only.
ToolbarCustomizeDlg::ToolbarCustomizeDlg(wxWindow* parent, ToolbarCustomizer customizer,
                                         const std::function<wxBitmap(const ToolbarButton&)>& buttonBitmap)
    : wxDialog(parent, wxID_ANY, "Customize Toolbar", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      customizer_(std::move(customizer)),
      images_(kImageSize, kImageSize, true) {
  for (const auto& b : customizer_.Buttons()) {
    // A command is entered only once a picture was found, so a later button with the same command
    // gets another try if the first had none.
    if (b.separator || imageOf_.count(b.command)) continue;
    wxBitmap bitmap = buttonBitmap ? buttonBitmap(b) : wxBitmap();
    if (!bitmap.IsOk()) continue;
    // The image list holds pictures of one size, so a 24 by 24 bitmap is scaled down to 16 by 16
    // before it is added.
    if (bitmap.GetWidth() != kImageSize || bitmap.GetHeight() != kImageSize)
      bitmap = wxBitmap(bitmap.ConvertToImage().Scale(kImageSize, kImageSize, wxIMAGE_QUALITY_HIGH));
    imageOf_[b.command] = images_.Add(bitmap);
  }

  available_ = NewList(this, ID_AVAILABLE);
  current_ = NewList(this, ID_CURRENT);
  // SetImageList leaves ownership with the dialog, which lets both lists share images_.
  // AssignImageList would make each list delete it.
  available_->SetImageList(&images_, wxIMAGE_LIST_SMALL);
  current_->SetImageList(&images_, wxIMAGE_LIST_SMALL);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(new wxButton(this, ID_ADD, "&Add ->"), 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(new wxButton(this, ID_REMOVE, "<- &Remove"), 0, wxEXPAND | wxBOTTOM, 12);
  buttons->Add(new wxButton(this, ID_MOVE_UP, "Move &Up"), 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(new wxButton(this, ID_MOVE_DOWN, "Move &Down"), 0, wxEXPAND | wxBOTTOM, 12);
  buttons->Add(new wxButton(this, ID_RESET, "R&eset"), 0, wxEXPAND | wxBOTTOM, 4);
  buttons->Add(new wxButton(this, ID_DEFAULT, "De&fault"), 0, wxEXPAND);

  auto column = [this](const wxString& title, wxListView* list) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, title), 0, wxBOTTOM, 4);
    sizer->Add(list, 1, wxEXPAND);
    return sizer;
  };
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  lists->Add(column("A&vailable toolbar buttons:", available_), 1, wxEXPAND | wxRIGHT, 8);
  lists->Add(buttons, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  lists->Add(column("&Toolbar buttons:", current_), 1, wxEXPAND);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(lists, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  // Also makes the fitted size the smallest one the user can drag the dialog to.
  SetSizerAndFit(top);

  Bind(wxEVT_BUTTON, &ToolbarCustomizeDlg::OnAdd, this, ID_ADD);
  Bind(wxEVT_BUTTON, &ToolbarCustomizeDlg::OnRemove, this, ID_REMOVE);
  Bind(wxEVT_BUTTON, &ToolbarCustomizeDlg::OnMove, this, ID_MOVE_UP);
  Bind(wxEVT_BUTTON, &ToolbarCustomizeDlg::OnMove, this, ID_MOVE_DOWN);
  Bind(wxEVT_BUTTON, &ToolbarCustomizeDlg::OnReset, this, ID_RESET);
  Bind(wxEVT_BUTTON, &ToolbarCustomizeDlg::OnDefault, this, ID_DEFAULT);
  // A double click moves the row to the other list, as Add and Remove do.
  available_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    // OnAdd takes its row from the selection, so this event only fills the parameter.
    wxCommandEvent add(wxEVT_BUTTON, ID_ADD);
    OnAdd(add);
  });
  current_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    wxCommandEvent remove(wxEVT_BUTTON, ID_REMOVE);
    OnRemove(remove);
  });
  available_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  current_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  // Deselection is bound too, as clearing a selection raises no selected event and would leave
  // Remove or the move buttons enabled.
  available_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  current_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { UpdateButtons(); e.Skip(); });
  // Comes last because it needs both lists and looks up the buttons by id.
  Fill();
}

void ToolbarCustomizeDlg::FillList(wxListView& list, const std::vector<int>& commands) {
  list.DeleteAllItems();
  for (size_t i = 0; i < commands.size(); ++i) {
    const int command = commands[i];
    wxString text;
    if (command == 0) {
      text = "Separator";
    } else {
      text = wxString::FromUTF8(CommandToolTipText(command));
      // A command without a tool tip is shown by its number, so 4502 appears as "4502" and not as
      // a blank row.
      if (text.empty()) text = wxString::Format("%d", command);
    }
    auto image = imageOf_.find(command);
    list.InsertItem(static_cast<long>(i), text, image == imageOf_.end() ? -1 : image->second);
  }
}

void ToolbarCustomizeDlg::Fill() {
  FillList(*available_, customizer_.Available());
  FillList(*current_, customizer_.Current());
  UpdateButtons();
}

// Works out every button's state from the selection and customizer_. With 7 rows and row 6
// selected, 6 + 1 < 7 fails and Move Down is disabled; row 0 disables Move Up. No selection is -1
// and disables Add, Remove and both moves.
void ToolbarCustomizeDlg::UpdateButtons() {
  const long a = SelectedAvailable();
  const long c = SelectedCurrent();
  const long n = current_->GetItemCount();
  auto enable = [this](int id, bool on) {
    if (wxWindow* w = FindWindow(id)) w->Enable(on);
  };
  enable(ID_ADD, a >= 0);
  enable(ID_REMOVE, c >= 0);
  enable(ID_MOVE_UP, c > 0);
  enable(ID_MOVE_DOWN, c >= 0 && c + 1 < n);
  // Reset and Default are independent: a layout that was already customised when the dialog opened
  // enables Default while Reset is still disabled.
  enable(ID_RESET, customizer_.Changed());
  enable(ID_DEFAULT, !customizer_.IsDefault());
}

// A row out of range, such as -1, clears the selection instead of selecting anything.
void ToolbarCustomizeDlg::SelectAvailable(long row) {
  if (row >= 0 && row < available_->GetItemCount()) available_->Select(row);
  else if (long s = SelectedAvailable(); s >= 0) available_->Select(s, false);
  UpdateButtons();
}

void ToolbarCustomizeDlg::SelectCurrent(long row) {
  if (row >= 0 && row < current_->GetItemCount()) current_->Select(row);
  else if (long s = SelectedCurrent(); s >= 0) current_->Select(s, false);
  UpdateButtons();
}

long ToolbarCustomizeDlg::SelectedAvailable() const { return available_->GetFirstSelected(); }
long ToolbarCustomizeDlg::SelectedCurrent() const { return current_->GetFirstSelected(); }

std::vector<wxString> ToolbarCustomizeDlg::RowTexts(const wxListView& list) {
  std::vector<wxString> rows;
  for (long i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetItemText(i));
  return rows;
}

void ToolbarCustomizeDlg::OnAdd(wxCommandEvent&) {
  const long row = SelectedAvailable();
  if (row < 0) return;
  // Gives the same vector that Fill put into the list, so row indexes it directly.
  const std::vector<int> available = customizer_.Available();
  if (static_cast<size_t>(row) >= available.size()) return;
  // The new button goes before the selected toolbar button, or at the end.
  const long at = SelectedCurrent();
  const size_t before = at >= 0 ? static_cast<size_t>(at) : customizer_.Current().size();
  if (!customizer_.Add(available[static_cast<size_t>(row)], before)) return;
  Fill();
  // The added button becomes the selection, so a second Add goes before it: with nothing selected,
  // adding 4502 and then 6402 ends the layout with 6402, 4502.
  SelectCurrent(static_cast<long>(before));
  // The separator stays available; a button leaves the list, so the row
  // below it moves up into the selection.
  SelectAvailable(std::min<long>(row, available_->GetItemCount() - 1));
}

void ToolbarCustomizeDlg::OnRemove(wxCommandEvent&) {
  const long row = SelectedCurrent();
  if (row < 0 || !customizer_.Remove(static_cast<size_t>(row))) return;
  Fill();
  // The row that moved up is selected, so repeated presses remove a run of buttons. After removing
  // row 6 of 7, row 5 is selected; after the last one is gone, the minimum is -1 and nothing is.
  SelectCurrent(std::min<long>(row, current_->GetItemCount() - 1));
}

void ToolbarCustomizeDlg::OnMove(wxCommandEvent& event) {
  const long row = SelectedCurrent();
  if (row < 0) return;
  // One handler serves both move buttons, which differ only in the event id.
  const bool up = event.GetId() == ID_MOVE_UP;
  const bool moved = up ? customizer_.MoveUp(static_cast<size_t>(row)) : customizer_.MoveDown(static_cast<size_t>(row));
  if (!moved) return;
  Fill();
  // The selection follows the moved button, so it can be moved on by pressing again.
  SelectCurrent(up ? row - 1 : row + 1);
}

void ToolbarCustomizeDlg::OnReset(wxCommandEvent&) {
  customizer_.Reset();
  Fill();
}

void ToolbarCustomizeDlg::OnDefault(wxCommandEvent&) {
  customizer_.UseDefault();
  Fill();
}

}  // namespace velrix
