// The "Remote Control" page of the Instrument Settings sheet: whether other
// programs of the user may drive the instruments over the session bus. OK
// stores the choice and starts or stops the automation service at once.
#pragma once

#include <wx/panel.h>

class wxBookCtrlBase;
class wxCheckBox;

class RemoteControlPage : public wxPanel {
public:
  explicit RemoteControlPage(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  wxCheckBox* AllowBox() const { return allow_; }

private:
  wxCheckBox* allow_;
};

// Adds the page to a settings sheet's book.
void AddRemoteControlPage(wxBookCtrlBase& book);
