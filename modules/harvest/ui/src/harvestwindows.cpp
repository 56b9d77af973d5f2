// The window side of the acquisition module: what its menu commands do,
// the hand-over of a finished spectrum of the module's own kind, and the
// template runs other programs ask for.
#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>

#include "devices/ui/instrsettings.h"
#include "harvest/acqkeys.h"
#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"
#include "harvest/ui/acqwindows.h"
#include "harvest/ui/automationbus.h"
#include "harvest/ui/correctiongrid.h"
#include "harvest/ui/interfacedlg.h"
#include "harvest/ui/remotecontrol.h"
#include "harvest/ui/runsettings.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/fitcommands.h"
#include "velrixeds/ui/velrixedsapp.h"

namespace {

using velrixeds::EDSDoc;

// The object has no data of its own. Run state lives in GetAcqControl(), and the open dialog and
// the Port Holder belong to interfacedlg.cpp, so one shared instance can serve the whole program.
class HarvestWindows : public HarvestWindowHooks {
public:
  // A null document, or one of another kind, leaves eds null. The commands that take a pointer
  // receive that null and must cope with it, while CreateTemplate needs a reference and is
  // therefore skipped.
  void Command(unsigned id, wxDocument* document) override {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* eds = dynamic_cast<EDSDoc*>(document);
    switch (id) {
      case kIdAssignDrivers: AssignDrivers(parent); break;
      case kIdSetupSpectrometer: SetupSpectrometer(parent); break;
      case kIdAcquireSpectrum: AcquireSpectrum(eds, parent); break;
      case kIdAcquireResults: AcquireResults(parent); break;
      case kIdSetupEnergyCal: SetupEnergyCal(eds, parent); break;
      case kIdEditTemplates: EditTemplates(parent, eds); break;
      case kIdInstrumentSettings: RunInstrumentSettings(parent, AddRemoteControlPage); break;
      case kIdCreateTemplate:
        if (eds) CreateTemplate(*eds);
        break;
      // The four hardware switches share one path because each reports failure through error and
      // title. Whatever is neither source command is a gas command: kIdGasOn passes true for the
      // flow and kIdGasOff passes false.
      case kIdSourceOn:
      case kIdSourceOff:
      case kIdGasOn:
      case kIdGasOff: {
        std::string error, title;
        const bool ok = id == kIdSourceOn    ? XraySourceOn(parent, error, title)
                        : id == kIdSourceOff ? SourceOff(parent, error, title)
                                             : SetGasFlow(parent, id == kIdGasOn, error, title);
        // A false result means the action did not start. Cancelling the source dialog comes back
        // as true, so it brings up no error box, and a failure later in the action is reported by
        // InterfaceDlg::EndRun.
        if (!ok)
          velrixeds::GetEDSViewContext().ShowMessage(wxString::FromUTF8(error), wxString::FromUTF8(title),
                                                     wxOK | wxICON_ERROR, parent);
        break;
      }
      default: break;
    }
  }

  // This list has to match the cases of Command. An id added to one switch and not to the other is
  // either denied here although it works, or claimed here and then ignored.
  bool HasCommand(unsigned id) const override {
    switch (id) {
      case kIdAssignDrivers:
      case kIdSetupSpectrometer:
      case kIdAcquireSpectrum:
      case kIdAcquireResults:
      case kIdSetupEnergyCal:
      case kIdEditTemplates:
      case kIdCreateTemplate:
      case kIdSourceOn:
      case kIdSourceOff:
      case kIdGasOn:
      case kIdGasOff:
      case kIdInstrumentSettings:
        return true;
      default:
        return false;
    }
  }

  bool IsEDSDocument(wxDocument* document) override { return dynamic_cast<EDSDoc*>(document) != nullptr; }
  bool InstrumentInterfaceOpen() override { return GetInterfaceDialog() != nullptr; }
  void CloseWindows() override {
    // The wait below blocks the thread that would deliver the dialog's timer events. The run is
    // therefore aborted, waited for and then polled by hand, which lets EndRun collect it before
    // the Port Holder and the service go. If Abort has already ended the dialog, the extra Poll
    // just returns false.
    if (InterfaceDlg* dialog = GetInterfaceDialog()) {
      dialog->Abort();
      RunAcqStruct& run = GetAcqControl().acquisition;
      while (run.IsAcqRunning()) wxMilliSleep(5);
      dialog->Poll();
    }
    DestroyPortHolder();
    StopAutomationService();
  }
  void RegisterDocTemplates(wxApp*) override {}

  // Saves the finished spectrum if a name was asked for, then starts the energy calibration or
  // drift fit the position calls for. resultName works both ways: it comes in as the requested
  // name and leaves as the full path, or empty when the save failed.
  void RunResult(const char* templ, bool, wxDocument* document, SamplePosStruct* position) override {
    auto* doc = dynamic_cast<MyDoc*>(document);
    if (!doc || !position) return;
    if (!position->resultName.empty()) {
      // A client's name lies in the user's folders and is always an EDS
      // spectrum file.
      // An automated run's save shows no box (nobody may be there to
      // answer it): its failure goes to the client.
      std::string error;
      const bool automated = GetAcqControl().automated;
      const std::filesystem::path path = ResolveClientPath(position->resultName, ".eds", &error);
      const wxString file = wxString::FromUTF8(path.string());
      // An empty path counts as a failure before any save is tried. Otherwise the automated flag
      // picks the save that returns its reason in error, or the one that may show boxes.
      if (path.empty() || !(automated ? doc->SaveWithoutBox(file, error) : doc->DoSave(file, true))) {
        // DoSave is given no error string, so this text stands in when it fails, as it does for
        // any other failure that left no reason.
        if (error.empty()) error = "The spectrum could not be saved as " + path.string() + ".";
        position->resultName.clear();
        // The client hears it as the run's outcome, once the run ends.
        if (automated) {
          std::string& told = GetAcqControl().resultError;
          // The first failure is kept. If two results of a run cannot be saved, the client is told
          // about the earlier one.
          if (told.empty()) told = error;
        } else
          wxMessageBox(wxString::FromUTF8(error), "Acquire Spectrum", wxOK | wxICON_ERROR);
      } else {
        position->resultName = path.string();
      }
    }
    // A failed save does not end the work here: the spectrum is still in memory and can be fitted.
    // A document that is not an EDS one has nothing more to do.
    auto* eds = dynamic_cast<EDSDoc*>(doc);
    if (!eds) return;
    velrixeds::BaseEDSView* view = velrixeds::GetEDSView(*eds);
    if (!view) return;
    const bool quiet = !velrixeds::GetEDSApp().ShouldMessage();
    const velrixeds::FittedPksSettings fitted = velrixeds::GetEDSApp().GetFittedPksSettings();
    // Energy calibration takes precedence. A position with both flags set gets the calibration fit
    // and no drift fit.
    if (position->energyCalRun) {
      velrixeds::Spectrum& spectrum = eds->GetSpectrum();
      // Old marks are removed first, so the marked list is rebuilt from the calibration energies
      // alone.
      spectrum.markedPks.ClearPks();
      velrixeds::AddPkAt(spectrum.markedPks, true, spectrum, position->calEnergy1, nullptr, nullptr);
      // A second energy of zero or less means that one peak is marked. With calEnergy1 at 5.9 and
      // calEnergy2 at 0, just the 5.9 peak is added.
      if (position->calEnergy2 > 0.0)
        velrixeds::AddPkAt(spectrum.markedPks, true, spectrum, position->calEnergy2, nullptr, nullptr);
      RunOutcome& outcome = GetAcqControl().outcome;
      // BeginFit has to come before the fit is launched and EndBeginFit takes the launcher's
      // result, so the outcome can hold back the client's completion while a fit is pending.
      outcome.BeginFit();
      outcome.EndBeginFit(velrixeds::FitECal(*view, quiet, position->exitWhenComplete, position->closeWhenComplete,
                                             fitted, position->calEnergy2, position->calEnergy1));
    } else if (position->updateDrift && templ) {
      AcqSettings settings;
      // The drift settings are read from the template again. If that fails, no fit starts and the
      // outcome is not told of one.
      if (settings.ReadINITemplate(templ, nullptr, nullptr, nullptr, nullptr)) {
        settings.drift.AssignDrift(eds->GetSpectrum());
        RunOutcome& outcome = GetAcqControl().outcome;
        outcome.BeginFit();
        outcome.EndBeginFit(
            velrixeds::FitDrift(*view, quiet, position->exitWhenComplete, position->closeWhenComplete, fitted, templ));
      }
    }
  }

  // A run and the fits its results started end as one: the client hears
  // one RunCompleted, with the run's outcome.
  void SetAutomationStatus(const char* text) override {
    // A null text counts as an empty one, since a std::string cannot be built from null.
    std::string told = text ? text : "";
    if (GetAcqControl().outcome.Completed(told)) AutomationCompleted(told.c_str());
  }

  bool RunStandards(wxWindow& parent, const char* kind) override { return RunStandardsWindows(&parent, kind); }

  // Nothing is shown in a window here. A request that cannot be parsed or started leaves its
  // reason on stderr.
  void RunTemplate(const std::vector<std::string>& arguments) override {
    RunTemplateRequest request;
    std::string error, title;
    if (!RunTemplateRequest::Parse(arguments, request, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    SpectrometerStruct spectrometer;
    spectrometer.ReadINI();
    const bool busy = GetAcqControl().acquisition.IsRunning();
    // The adapter reduces StartAcqRun's pointer to a yes or no, which is all that the shared
    // template code asks for.
    const StartRunFn start = [](SpectrometerStruct& s, std::vector<SamplePosStruct>& positions, bool standards,
                                bool sourceOff, bool keepGas, std::string& why, bool automated,
                                const std::string& text) {
      return StartAcqRun(s, positions, standards, sourceOff, keepGas, why, automated, text) != nullptr;
    };
    // The leading colons are needed: inside this class the plain name would find the member
    // function instead of the free one.
    if (!::RunTemplate(request, velrixeds::GetEDSApp().Modules(), spectrometer, busy, start, error, title))
      std::fprintf(stderr, "%s: %s\n", title.c_str(), error.c_str());
  }
};

HarvestWindows& Windows() {
  // A local static is built on first use and lives until the program exits, so the pointer given
  // to SetHarvestWindowHooks stays valid.
  static HarvestWindows windows;
  return windows;
}

}  // namespace

// The C linkage keeps the exported name unmangled, so it can be looked up by that name at run
// time. A false result means that nothing was installed.
extern "C" __attribute__((visibility("default"))) bool InstallHarvestWindows() {
  // Only a program that runs the toolkit has the windows.
  if (!wxTheApp || !dynamic_cast<velrixeds::CVelrixedsApp*>(wxTheApp)) return false;
  // The module list is set before the hooks and the service, because commands that arrive through
  // them build their lists of kinds from it.
  GetAcqControl().SetModules(&velrixeds::GetEDSApp().Modules());
  SetHarvestWindowHooks(&Windows());
  CreatePortHolder();
  // Other programs reach the instruments only when the user allows it; a
  // second instance of the program, which cannot have the service, says so
  // once its window is up.
  std::string why;
  // Of the reasons for a failed start, just the one with another holder is shown. The callback
  // copies the text, since the local string is gone by the time it runs.
  if (!StartAutomationService(&why) && IsAutomationServiceHeldElsewhere())
    wxTheApp->CallAfter([why] { wxMessageBox(wxString::FromUTF8(why), "Velrix EDS", wxOK | wxICON_INFORMATION); });
  // The windows count as installed even if the Port Holder or the automation service did not
  // start.
  return true;
}
