// The acquisition module's windows: the acquisition panel of the EDS
// document window with its blinking light, the Spectrometer and Template
// pages, the device pages of the spectrometer's roles, and the run's start
// from the menu and from other programs.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/drivers.h"
#include "harvest/acqsettings.h"
#include "harvest/runrecords.h"
#include "harvest/runstatus.h"
#include "kolmmfc/ui/panelframe.h"

class wxChoice;
class wxCheckBox;
class wxComboBox;
class wxListCtrl;
class wxPropertySheetDialog;
class wxStaticText;
class wxTextCtrl;
class wxBookCtrlBase;
namespace velrixeds {
class EDSDoc;
}

// Control ids of the panel and the pages.
enum AcqWindowIds {
  kIdAcqStop = 4430,
  kIdAcqList = 4434,
  kIdAcqLight = 4446,
  kIdSpecSourceList = 4401,
  kIdSpecSourceProps = 4402,
  kIdSpecLog = 4403,
  kIdSpecMcaList = 4406,
  kIdSpecMcaProps = 4407,
  kIdSpecEnclosureList = 4408,
  kIdSpecEnclosureProps = 4409,
  kIdSpecChangerList = 4410,
  kIdSpecChangerProps = 4411,
  kIdTplChannels = 4412,
  kIdTplTimeType = 4413,
  kIdTplTime = 4414,
  kIdTplTimeLabel = 4415,
  kIdTplEnergy = 4417,
  kIdTplNames = 4420,
  kIdTplAdd = 4421,
  kIdTplRemove = 4422,
  kIdTplQuickDrift = 4445,
};

// --- The light ---------------------------------------------------------------

// A small face that blinks red and dark green while the instruments work.
class BlinkLight : public wxWindow {
public:
  BlinkLight(wxWindow* parent, wxWindowID id);
  // A rate other than 0 blinks at that rate (Hz); 0 stops it, off.
  void SetRate(double hertz);
  bool IsOn() const { return on_; }
  bool IsBlinking() const { return timer_.IsRunning(); }
  int IntervalMs() const { return timer_.GetInterval(); }

private:
  void OnPaint(wxPaintEvent& event);
  wxTimer timer_;
  bool on_ = false;
};

// --- The acquisition panel ---------------------------------------------------

class AcqPanel;

// One row of the status list: a label and a typed value that repaints only
// when it changes.
struct StatusRowStruct {
  enum Type { text = 0, real = 2, integer = 3 };
  std::string label;
  Type type = text;
  std::string textValue;
  double doubleValue = 0.0;
  int intValue = 0;
  bool changed = true;

  void SetText(const std::string& v);
  void SetDouble(double v);
  void SetInt(int v);
  std::string Format() const;  // "%s: %s", "%s: %0.6lg", "%s: %d"
};

// The side panel of an EDS document window that shows a run.
class AcqView : public MyPaneView, public AcqRunView {
public:
  AcqView();
  ~AcqView() override;

  // The run: the positions go into the document's status object, the
  // controller prepares its plan; false (reason in error) otherwise.
  bool ConfigureRun(const std::vector<DeviceDriverInfoStruct>& drivers, const SpectrometerStruct& spectrometer,
                    const std::vector<SamplePosStruct>& positions, bool standards, bool sourceOffAtEnd,
                    bool keepGasOn, bool automated, std::string* error);
  bool StartPolling();
  // One beat of the run (the panel's 250 ms timer).
  void OnRunTimer();
  void Stop();

  // --- AcqRunView --------------------------------------------------------
  AcqStatusStruct* GetAcqStatus() override;
  velrixeds::Spectrum& GetSpectrum() override;
  wxDocument* GetDocument() override { return wxView::GetDocument(); }
  void SetStatusText(int stringId) override;
  void ShowSettingParameters(const EventStruct& event) override;
  void SetRowInt(int labelId, int value) override;
  void SetRowDouble(int labelId, double value) override;
  void TemplateShown() override;
  void TemplateStateChanged(int runTemplate, int state) override;
  void SetData(unsigned channels, const uint32_t* counts, double countTimeS, double liveTimeS, double energyKeV,
               double gainEV, double offsetEV) override;
  void RaiseFrame() override;

  // For tests and the panel.
  const std::vector<StatusRowStruct>& Rows() const { return rows_; }
  const StatusRowStruct* Row(int labelId) const;
  AcqPanel* Panel() const;
  BlinkLight* Light() const;
  wxButton* StopButton() const;
  wxListCtrl* List() const;
  bool IsPolling() const { return timer_.IsRunning(); }
  bool Standards() const { return standards_; }
  // The panel's heading: "Acquire Standards" in a standards run, "Acquire
  // Spectrum" in a run of stored acquisition templates only, else "Acquire
  // Unknowns".
  std::string Heading();
  // The outcome of the run once it has ended (-1 while it goes on).
  int Outcome() const { return outcome_; }
  const std::string& LastMessage() const { return lastMessage_; }

  void BuildStatusList();
  void UpdateTimes();
  void InvalidateChangedRows();
  void OnInitialUpdate() override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  bool OnClose(bool deleteWindow) override;

protected:
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override;

private:
  StatusRowStruct* FindRow(int labelId);
  void EndRun();
  void SetStopEnabling();

  std::vector<StatusRowStruct> rows_;
  std::vector<int> rowIds_;
  wxTimer timer_;
  bool standards_ = false;
  int outcome_ = -1;
  std::string lastMessage_;
  wxDECLARE_DYNAMIC_CLASS(AcqView);
};

// A new EDS document window for the spectrum with the acquisition panel
// beside its graph; null when the window cannot be made.
AcqView* CreateAcqView(const velrixeds::Spectrum& spectrum, const char* title);

// The run of the positions in a new acquisition window; null, with the
// error text set and no window left, when it cannot start.
AcqView* StartAcqRun(SpectrometerStruct& spectrometer, std::vector<SamplePosStruct>& positions, bool standards,
                     bool sourceOffAtEnd, bool keepGasOn, std::string& error, bool automated,
                     const std::string& startText);

// --- Device pages ------------------------------------------------------------

// The device of one role with its settings restored from the template's
// block, its edit page added to the sheet when it has one. Null (library
// untouched) when the instrument is not assigned, else null with the
// library freed when no device can be built. The caller releases both
// with UnloadDevice.
BaseEventDevice* ReadBufDevice(wxPropertySheetDialog& sheet, const DeviceBlock& block,
                               const std::vector<DeviceDriverInfoStruct>& drivers, const char* instrument,
                               const char* capability, int channel, int exponent, DriverHandle& library);

// The four role devices of a template sheet, in the order MCA, enclosure,
// source, changer; released in the reverse order.
struct RoleDevices {
  BaseEventDevice* mca = nullptr;
  BaseEventDevice* enclosure = nullptr;
  BaseEventDevice* source = nullptr;
  BaseEventDevice* changer = nullptr;
  DriverHandle mcaLib, enclosureLib, sourceLib, changerLib;

  void Build(wxPropertySheetDialog& sheet, const AcqSettings& settings,
             const std::vector<DeviceDriverInfoStruct>& drivers, const SpectrometerStruct& spectrometer);
  void Release();
  ~RoleDevices() { Release(); }
};

// --- Pages -------------------------------------------------------------------

// "Spectrometer": which assigned instrument plays each role.
class SpectrometerPage : public wxPanel {
public:
  SpectrometerPage(wxWindow* parent, const std::vector<DeviceDriverInfoStruct>& drivers,
                   SpectrometerStruct& spectrometer);
  ~SpectrometerPage() override;
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  wxChoice* List(int role) const { return lists_[role]; }
  wxButton* Properties(int role) const { return buttons_[role]; }
  // Roles in the order source, enclosure, MCA, changer.
  enum Role { source = 0, enclosure = 1, mca = 2, changer = 3 };
  void SelectionChanged(int role);
  void ShowProperties(int role);

private:
  const std::vector<DeviceDriverInfoStruct>& drivers_;
  SpectrometerStruct& spectrometer_;
  wxChoice* lists_[4] = {};
  wxButton* buttons_[4] = {};
  wxCheckBox* log_ = nullptr;
  // The role's chosen device as its settings page is asked for.
  IODevInfoStruct RoleDevice(int role) const;

  DriverHandle libraries_[4];
  bool loaded_[4] = {};
  bool hasPage_[4] = {};  // the loaded device offers a settings page
};

// "Template": chooses, adds, renames and removes stored templates and
// edits the MCA settings of the chosen one.
class AcqTemplatePage : public wxPanel {
public:
  AcqTemplatePage(wxWindow* parent, const velrixeds::Spectrum& defaults, bool* quickDrift, bool quickDriftEnable,
                  AcqSettings& settings, BaseEventDevice* mca, BaseEventDevice* source, BaseEventDevice* enclosure,
                  BaseEventDevice* changer);
  bool TransferDataToWindow() override;
  bool Validate() override;
  bool TransferDataFromWindow() override;

  void Save();
  void Load(const std::string& name);
  void Add();
  void Remove();
  void ChooseName(int index);
  void NameTyped(const std::string& text);
  wxComboBox* Names() const { return names_; }
  wxTextCtrl* TimeField() const { return time_; }
  wxTextCtrl* ChannelsField() const { return channels_; }
  wxChoice* TimeType() const { return timeType_; }
  wxStaticText* TimeLabel() const { return timeLabel_; }
  int Chosen() const { return chosen_; }

private:
  void ShowMca(const InstrumentCal& mca);
  void ReadMca(InstrumentCal& mca) const;
  void ShowTimeLabel();

  velrixeds::Spectrum defaults_;
  bool* quickDrift_;
  bool quickDriftEnable_;
  AcqSettings& settings_;
  AcqSettings saved_;
  BaseEventDevice* devices_[4];
  int chosen_ = -1;
  wxComboBox* names_ = nullptr;
  wxChoice* timeType_ = nullptr;
  wxStaticText* timeLabel_ = nullptr;
  wxTextCtrl* time_ = nullptr;
  wxTextCtrl* channels_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxCheckBox* quickDriftBox_ = nullptr;
  bool showingFirst_ = true;
};

// --- Commands ----------------------------------------------------------------

void AssignDrivers(wxWindow* parent);
void SetupSpectrometer(wxWindow* parent);
void EditTemplates(wxWindow* parent, velrixeds::EDSDoc* document);
void CreateTemplate(velrixeds::EDSDoc& document);
bool EditTemplate(wxWindow* parent, velrixeds::EDSDoc* document, AcqSettings& settings);
void AcquireSpectrum(velrixeds::EDSDoc* document, wxWindow* parent);
// The driver folder: "drivers" in the program folder.
std::string HarvestDriverFolder();

// Installs the window side into the module (the entry the module looks up).
extern "C" bool InstallHarvestWindows();
