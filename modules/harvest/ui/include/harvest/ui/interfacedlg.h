// The instrument actions outside template runs: the modeless Instrument
// Interface dialog that runs one action, the X-ray Source On dialog that
// asks for the set-points, and the Port Holder that keeps the source
// instrument open between runs.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "harvest/interfacerun.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

enum InterfaceIds {
  kIdSourceEnergy = 4437,
  kIdSourceCurrent = 4438,
  kIdInterfaceStatus = 4439,
  kIdInterfaceTitle = 4440,
};

// "Instrument Interface": one action on the module's controller, polled
// every 250 ms; it closes itself when the thread has ended.
class InterfaceDlg : public wxDialog {
public:
  explicit InterfaceDlg(wxWindow* parent, const InterfaceRequest& request);
  ~InterfaceDlg() override;
  bool Start();
  // One tick of the poll; false once the run is over and the window goes.
  bool Poll();
  void Abort();
  wxStaticText* StatusText() const { return status_; }
  wxStaticText* TitleText() const { return title_; }
  wxButton* AbortButton() const { return abort_; }
  const InterfaceRun& Run() const { return run_; }
  // The outcome once the run has ended, -1 before.
  int Outcome() const { return outcome_; }

private:
  void ShowStatus();
  void EndRun();
  InterfaceRun run_;
  InterfaceRequest request_;
  wxTimer timer_;
  wxStaticText* title_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxButton* abort_ = nullptr;
  int outcome_ = -1;
  bool ended_ = false;
  // Started for another program, which hears the outcome: no box for it.
  bool forClient_ = false;
};

// The one Instrument Interface dialog, null when none.
InterfaceDlg* GetInterfaceDialog();

// "X-ray Source On": energy (keV) and current (mA); Enable writes them
// into the record, Cancel leaves it.
class SourceOnDlg : public wxDialog {
public:
  SourceOnDlg(SourceOnSettings& settings, wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  wxTextCtrl* Energy() const { return energy_; }
  wxTextCtrl* Current() const { return current_; }

private:
  SourceOnSettings& settings_;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* current_ = nullptr;
};

// The instrument commands: each starts its action in the Instrument
// Interface dialog and returns at once; false with the error text and
// title to show when it cannot start (another run or dialog, no
// instrument, refused set-points).
bool XraySourceOn(wxWindow* parent, std::string& error, std::string& title);
bool SourceOn(wxWindow* parent, double energy, double current, std::string& error, std::string& title);
bool SourceOff(wxWindow* parent, std::string& error, std::string& title);
bool SetGasFlow(wxWindow* parent, bool on, std::string& error, std::string& title);
// which: 1 the X-ray source, otherwise the enclosure.
bool ReadInstrumentState(wxWindow* parent, int which, std::string& error, std::string& title);

// The instruments' state read for another program: the Instrument
// Interface's run without its window (nobody watches a client's read, and
// a client that polls would otherwise build a window for each). It starts
// as ReadInstrumentState does; the caller then polls it until it answers
// false, and its end is told as the window's is. Abort asks it to stop.
bool StartStateRead(int which, std::string& error, std::string& title);
bool PollStateRead();
void AbortStateRead();

// The Port Holder: created when the module's windows start and after the
// driver assignment or the roles change, destroyed before they change and
// when the module closes. Destroying waits for its thread to end.
void CreatePortHolder();
void DestroyPortHolder();
PortHolderRun* GetPortHolder();
