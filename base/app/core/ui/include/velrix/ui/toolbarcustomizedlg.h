// The Customize Toolbar dialog: the available buttons on the left (a
// separator and every button not on the toolbar), the toolbar's buttons on
// the right, with Add, Remove, Move Up, Move Down, Reset (the layout when
// the dialog opened) and Default (the program's own layout). The dialog
// edits a ToolbarCustomizer; the frame applies its layout on OK.
#pragma once

#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <vector>

#include "velrix/ui/toolbarcustomizer.h"

namespace velrix {

class ToolbarCustomizeDlg : public wxDialog {
public:
  enum {
    ID_AVAILABLE = 1001,
    ID_CURRENT = 1002,
    ID_ADD = 1003,
    ID_REMOVE = 1004,
    ID_MOVE_UP = 1005,
    ID_MOVE_DOWN = 1006,
    ID_RESET = 1007,
    ID_DEFAULT = 1008,
  };

  // buttonBitmap gives the picture of a button of the list.
  ToolbarCustomizeDlg(wxWindow* parent, ToolbarCustomizer customizer,
                      const std::function<wxBitmap(const ToolbarButton&)>& buttonBitmap);

  const ToolbarCustomizer& Customizer() const { return customizer_; }
  std::vector<int> Layout() const { return customizer_.Current(); }

  // Row selection as the user makes it (-1: none).
  void SelectAvailable(long row);
  void SelectCurrent(long row);
  long SelectedAvailable() const;
  long SelectedCurrent() const;
  wxListView* AvailableList() const { return available_; }
  wxListView* CurrentList() const { return current_; }
  // The texts of the rows of a list, as shown.
  static std::vector<wxString> RowTexts(const wxListView& list);

private:
  void Fill();
  void FillList(wxListView& list, const std::vector<int>& commands);
  void UpdateButtons();
  void OnAdd(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnMove(wxCommandEvent& event);
  void OnReset(wxCommandEvent& event);
  void OnDefault(wxCommandEvent& event);

  ToolbarCustomizer customizer_;
  wxImageList images_;
  std::map<int, int> imageOf_;  // command -> index in images_
  wxListView* available_ = nullptr;
  wxListView* current_ = nullptr;
};

}  // namespace velrix
