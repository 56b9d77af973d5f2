// The Instrument Interface dialog, the X-ray Source On dialog, the
// instrument commands that open them, and the Port Holder.
#include "harvest/ui/interfacedlg.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"
#include "harvest/runstatus.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "velrix/pages/descpage.h"
#include "velrixeds/ui/edsview.h"

namespace {

wxString Str(int id) { return wxString::FromUTF8(LoadHarvestString(id)); }

// The one slot for an open dialog, which also marks the interface as busy. It does not own the
// window: wxWidgets deletes that later, so the paths that close it clear the slot before they call
// Destroy.
InterfaceDlg* interfaceDialog = nullptr;
// A read without a window, owned here from a successful StartStateRead until the PollStateRead
// that finds it ended.
std::unique_ptr<InterfaceRun> stateRead;
std::unique_ptr<PortHolderRun> portHolder;

// The pause between the end of one poll and the start of the next, as the timer is restarted by
// hand.
constexpr int kPollMs = 250;

}  // namespace

InterfaceDlg* GetInterfaceDialog() { return interfaceDialog; }

// --- Instrument Interface ----------------------------------------------------

InterfaceDlg::InterfaceDlg(wxWindow* parent, const InterfaceRequest& request)
    : wxDialog(parent, 4325, "Instrument Interface", wxPoint(175, 175), wxDefaultSize, wxCAPTION),
      run_(GetAcqControl().acquisition),
      request_(request),
      forClient_(ClientRequest::Serving()) {
  // The slot is taken on construction, before a run exists, so whoever fails to start the run must
  // clear it again. Whether a client asked for the action is also recorded now, because EndRun
  // comes from a later event, when that request is no longer being served.
  interfaceDialog = this;
  title_ = new wxStaticText(this, kIdInterfaceTitle, Str(InterfaceRun::TitleId(request.mode)), wxDefaultPosition,
                            wxSize(340, -1), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  title_->SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
  status_ = new wxStaticText(this, kIdInterfaceStatus, wxString(), wxDefaultPosition, wxSize(340, 48),
                             wxST_NO_AUTORESIZE);
  // With the standard cancel id the Escape key does the same as the button.
  abort_ = new wxButton(this, wxID_CANCEL, "Abort");
  abort_->SetDefault();
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(title_, 0, wxEXPAND | wxALL, 8);
  box->Add(status_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  box->Add(abort_, 0, wxALIGN_CENTRE | wxALL, 8);
  SetSizerAndFit(box);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Abort(); }, wxID_CANCEL);
  // Closing the window during a run only asks for an abort and is vetoed. The window must stay
  // until a poll has seen the run end, or nobody would collect its result.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    if (ended_ || !GetAcqControl().acquisition.IsRunning()) {
      if (interfaceDialog == this) interfaceDialog = nullptr;
      Destroy();
    } else {
      Abort();
      e.Veto();
    }
  });
  // The timer fires once and is started again only while Poll returns true. Slow polls therefore
  // cannot pile up, and no tick follows the end of the run.
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    timer_.Stop();
    if (Poll()) timer_.StartOnce(kPollMs);
  });
}

InterfaceDlg::~InterfaceDlg() {
  timer_.Stop();
  // The comparison matters because the slot is freed before the window is deleted. By now a newer
  // dialog may hold it, and that one must not be cleared.
  if (interfaceDialog == this) interfaceDialog = nullptr;
}

// On false no timer runs and the dialog will not end by itself. LaunchInterface then takes the
// error from the acquisition and destroys the window.
bool InterfaceDlg::Start() {
  status_->SetLabel(Str(kIdsInitializing));
  if (!run_.Start(request_)) return false;
  ShowStatus();
  timer_.StartOnce(kPollMs);
  return true;
}

void InterfaceDlg::ShowStatus() {
  const wxString text = wxString::FromUTF8(run_.Status());
  // The label is set only when the text differs, which spares a redraw at each poll.
  if (status_->GetLabel() != text) status_->SetLabel(text);
}

// Returns true while the run goes on. The timer, Abort and CloseWindows all call it, and ended_
// makes sure that the run is finished once, whichever of them sees the end first.
bool InterfaceDlg::Poll() {
  if (ended_) return false;
  if (run_.Poll()) {
    ShowStatus();
    return true;
  }
  EndRun();
  return false;
}

void InterfaceDlg::EndRun() {
  // Set before anything else, so a poll or an abort that arrives while the completion is being
  // reported does not finish the run a second time.
  ended_ = true;
  RunAcqStruct& run = GetAcqControl().acquisition;
  // Finish comes before errorText is read, so the text reported below is that of the finished run.
  outcome_ = static_cast<int>(run_.Finish());
  const wxString text = wxString::FromUTF8(run.errorText);
  // A null pointer stands for success; an error is passed on as its text.
  velrixeds::GetEDSViewContext().SetComplete(false, false, run.errorText.empty() ? nullptr : &text, nullptr);
  // A failed action (an instrument that stopped answering, a pulled
  // cable) says why, to the user who started it (a client hears it as the
  // completion above). The box opens once this timer's handler has returned,
  // not from inside it.
  if (outcome_ == AcqError && !text.empty() && !forClient_) {
    const wxString title = wxString::FromUTF8(run.GetDevErrorTitleStr());
    wxWindow* parent = GetParent();
    // Text, title and parent are captured by value and the dialog itself is not, since it may be
    // deleted before the box opens.
    wxTheApp->CallAfter([text, title, parent] {
      velrixeds::GetEDSViewContext().ShowMessage(text, title, wxOK | wxICON_ERROR, parent);
    });
  }
  // The slot is free at once; the window goes once this handler has
  // returned, at the next idle time, which a timer's tick alone (no input
  // from the user, as when another program drives the instruments) does
  // not bring.
  if (interfaceDialog == this) interfaceDialog = nullptr;
  Destroy();
  wxWakeUpIdle();
}

// Three states are told apart: a working thread is asked to stop, a dialog with nothing to wait
// for is closed, and a thread that has stopped but was not collected is polled. In the first case
// the window stays until a later poll.
void InterfaceDlg::Abort() {
  if (GetAcqControl().acquisition.IsAcqRunning()) {
    run_.Abort();
    ShowStatus();
    return;
  }
  // Nothing runs (any more): the window goes, and with it the slot.
  if (!GetAcqControl().acquisition.IsRunning() || ended_) {
    if (interfaceDialog == this) interfaceDialog = nullptr;
    Destroy();
    return;
  }
  // The thread has ended but was not polled yet: the next poll ends it.
  Poll();
}

// --- X-ray Source On ---------------------------------------------------------

SourceOnDlg::SourceOnDlg(SourceOnSettings& settings, wxWindow* parent)
    : wxDialog(parent, 4324, "X-ray Source On"), settings_(settings) {
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  energy_ = new wxTextCtrl(this, kIdSourceEnergy);
  current_ = new wxTextCtrl(this, kIdSourceCurrent);
  grid->Add(new wxStaticText(this, wxID_ANY, "Energy (keV):"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(energy_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Current (mA):"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(current_, 1, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, wxID_OK, "Enable"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_HELP, "Help"));
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(grid, 0, wxEXPAND | wxALL, 10);
  box->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(box);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("Source_Settings_Dialogue.htm"); }, wxID_HELP);
  TransferDataToWindow();
}

bool SourceOnDlg::TransferDataToWindow() {
  energy_->ChangeValue(velrix::ExchangeText(settings_.energy));
  current_->ChangeValue(velrix::ExchangeText(settings_.current));
  return true;
}

// Both numbers are checked in local variables before either is stored. With a good current and a
// bad energy, settings_ keeps both old values. Returning false keeps the dialog open.
bool SourceOnDlg::TransferDataFromWindow() {
  // The current first, then the energy, each within its range.
  double current = 0.0, energy = 0.0;
  // The message comes before the focus change, because the box takes the focus while it is open.
  // The entry is then selected so that typing replaces it.
  auto refuse = [](wxTextCtrl* edit, double high) {
    velrix::ShowPageMessage(velrix::PageMessageIcon::Error, velrix::EnterNumberRangeText(0.0, high),
                            "X-ray Source On");
    edit->SetFocus();
    edit->SelectAll();
    return false;
  };
  // Both limits are allowed values: 0 and kMaxSourceCurrent pass, and anything that does not parse
  // as a number is refused like one out of range.
  if (!velrix::ParseExchangeDouble(current_->GetValue(), current) || current < 0.0 || current > kMaxSourceCurrent)
    return refuse(current_, kMaxSourceCurrent);
  if (!velrix::ParseExchangeDouble(energy_->GetValue(), energy) || energy < 0.0 || energy > kMaxSourceVoltage)
    return refuse(energy_, kMaxSourceVoltage);
  settings_.current = current;
  settings_.energy = energy;
  return true;
}

// --- Commands ----------------------------------------------------------------

namespace {

// The common way into a run with a window. True means that the action has started, not that it
// succeeded: its end is reported later, by EndRun.
bool LaunchInterface(wxWindow* parent, const InterfaceRequest& request, std::string& error, std::string& title) {
  RunAcqStruct& run = GetAcqControl().acquisition;
  // Both tests are needed. IsRunning also covers runs that have no such dialog, and the slot
  // covers a dialog that is still there without a run.
  if (run.IsRunning() || interfaceDialog) {
    error = LoadHarvestString(kIdsInterfaceRunning);
    title = LoadHarvestString(kIdsInterfaceError);
    return false;
  }
  auto* dialog = new InterfaceDlg(parent, request);
  // The window is shown without blocking and before Start, so its first status text is set on a
  // visible dialog.
  dialog->Show();
  if (dialog->Start()) return true;
  error = run.errorText;
  title = run.GetDevErrorTitleStr();
  // A failed start leaves no timer and no end of run, so the slot is freed here. Otherwise later
  // commands would be refused as busy.
  interfaceDialog = nullptr;
  dialog->Destroy();
  wxWakeUpIdle();
  return false;
}

}  // namespace

bool SourceOn(wxWindow* parent, double energy, double current, std::string& error, std::string& title) {
  InterfaceRequest request;
  request.mode = kSourceOn;
  request.voltage = energy;
  request.current = current;
  return LaunchInterface(parent, request, error, title);
}

bool SourceOff(wxWindow* parent, std::string& error, std::string& title) {
  InterfaceRequest request;
  request.mode = kSourceOff;
  return LaunchInterface(parent, request, error, title);
}

bool SetGasFlow(wxWindow* parent, bool on, std::string& error, std::string& title) {
  InterfaceRequest request;
  request.mode = kSetGas;
  request.gasOn = on;
  return LaunchInterface(parent, request, error, title);
}

// A value of 1 reads the source; any other value reads the enclosure.
bool ReadInstrumentState(wxWindow* parent, int which, std::string& error, std::string& title) {
  InterfaceRequest request;
  request.mode = which == 1 ? kReadSource : kReadEnclosure;
  return LaunchInterface(parent, request, error, title);
}

// Does the same reads as ReadInstrumentState, but without a dialog or timer. The caller has to
// call PollStateRead until it returns false, or the read is never collected and blocks later
// actions.
bool StartStateRead(int which, std::string& error, std::string& title) {
  RunAcqStruct& run = GetAcqControl().acquisition;
  if (run.IsRunning() || interfaceDialog || stateRead) {
    error = LoadHarvestString(kIdsInterfaceRunning);
    title = LoadHarvestString(kIdsInterfaceError);
    return false;
  }
  InterfaceRequest request;
  request.mode = which == 1 ? kReadSource : kReadEnclosure;
  // The new run stays local until it has started, so a failed start leaves stateRead empty and the
  // next attempt is not refused because of it.
  auto read = std::make_unique<InterfaceRun>(run);
  if (!read->Start(request)) {
    error = run.errorText;
    title = run.GetDevErrorTitleStr();
    return false;
  }
  stateRead = std::move(read);
  return true;
}

// True means still reading. False means either that there was no read or that this call has just
// finished it, and in the second case the completion has been reported.
bool PollStateRead() {
  if (!stateRead) return false;
  if (stateRead->Poll()) return true;
  stateRead->Finish();
  // The read is released before the completion goes out, so whoever hears of it finds stateRead
  // free.
  stateRead.reset();
  const RunAcqStruct& run = GetAcqControl().acquisition;
  const wxString text = wxString::FromUTF8(run.errorText);
  velrixeds::GetEDSViewContext().SetComplete(false, false, run.errorText.empty() ? nullptr : &text, nullptr);
  return false;
}

// This only asks the read to stop. It is released by the PollStateRead that sees it end.
void AbortStateRead() {
  if (stateRead) stateRead->Abort();
}

bool XraySourceOn(wxWindow* parent, std::string& error, std::string& title) {
  // Checked before the dialog, so the user is not asked for values that cannot be used.
  // LaunchInterface checks again, since a run may have started while the dialog was open.
  if (GetAcqControl().acquisition.IsRunning() || interfaceDialog) {
    error = LoadHarvestString(kIdsInterfaceRunning);
    title = LoadHarvestString(kIdsInterfaceError);
    return false;
  }
  SourceOnSettings settings;
  settings.ReadRegistry();
  {
    // The inner block destroys the dialog before the source run opens its own window.
    SourceOnDlg dialog(settings, parent);
    if (dialog.ShowModal() != wxID_OK) return true;  // nothing to show
  }
  // The accepted values are stored before the start, so they are offered again even if the source
  // cannot be switched on.
  settings.WriteRegistry();
  return SourceOn(parent, settings.energy, settings.current, error, title);
}

// --- Port Holder -------------------------------------------------------------

void CreatePortHolder() {
  // A second call keeps the existing holder instead of starting another one.
  if (portHolder) return;
  auto holder = std::make_unique<PortHolderRun>();
  // A holder that fails to start is dropped without a message, and GetPortHolder then returns
  // null.
  if (holder->Start()) portHolder = std::move(holder);
}

void DestroyPortHolder() { portHolder.reset(); }

PortHolderRun* GetPortHolder() { return portHolder.get(); }
