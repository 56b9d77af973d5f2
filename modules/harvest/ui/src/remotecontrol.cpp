/*
 * Puts the user's permission for remote control on a page of the Instrument Settings book. The
 * page keeps no copy of the setting: it reads it from the automation service's code when filled
 * and hands the choice back there when the sheet is accepted. The page object belongs to the book
 * it is added to.
 */
#include "harvest/ui/remotecontrol.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

#include "harvest/ui/automationbus.h"
#include "velrix/pages/descpage.h"

RemoteControlPage::RemoteControlPage(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  SetName("Remote Control");
  auto* top = new wxBoxSizer(wxVERTICAL);
  allow_ = new wxCheckBox(this, wxID_ANY, "Allow Remote Control");
  top->Add(allow_, 0, wxALL, 8);
  auto* note = new wxStaticText(this, wxID_ANY,
                                wxString::Format("Programs of your own user account may then start runs and read the "
                                                 "instruments through the session bus (the service %s).",
                                                 kAutomationBusName));
  note->Wrap(FromDIP(360));
  top->Add(note, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(top);
}

bool RemoteControlPage::TransferDataToWindow() {
  allow_->SetValue(IsRemoteControlAllowed());
  return true;
}

bool RemoteControlPage::TransferDataFromWindow() {
  std::string why;
  // The choice is stored even when the service cannot start now (no
  // session bus, another instance holds it): the next start tries again.
  if (!ApplyRemoteControl(allow_->GetValue(), &why))
    velrix::ShowPageMessage(velrix::PageMessageIcon::Warning,
                            "Remote control is allowed, but the automation service could not start: " +
                                wxString::FromUTF8(why),
                            "Instrument Settings");
  // A service that failed to start is no reason to refuse the page, so the sheet can still close
  // after the warning.
  return true;
}

void AddRemoteControlPage(wxBookCtrlBase& book) {
  auto* page = new RemoteControlPage(&book);
  book.AddPage(page, page->GetName(), false);
  // Filled at once, so the box shows the stored choice from the start.
  page->TransferDataToWindow();
}
