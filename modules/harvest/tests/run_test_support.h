// Fixtures of the run tests: a driver list and role assignment of chosen
// roles, a recording acquisition panel, and module records for the run's
// template kinds.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/runstatus.h"
#include "velrix/modules.h"

// The MCA has no flag because AssignRoles assigns it in any case. Tests fill this struct by
// position, as in {true, false, true} for source and changer, so the field order matters.
struct Roles {
  bool source = false;
  bool enclosure = false;
  bool changer = false;
};

// One driver record per role, named after it.
inline std::vector<DeviceDriverInfoStruct> RoleDrivers() {
  // The list has all four drivers whatever the roles; a role drops out of a run through the empty
  // name AssignRoles gives it. The resource string ties the two together and must be spelled alike
  // in both.
  std::vector<DeviceDriverInfoStruct> list;
  for (const char* name : {"MCA::INSTR", "SOURCE::INSTR", "ENCLOSURE::INSTR", "CHANGER::INSTR"}) {
    DeviceDriverInfoStruct d;
    d.resource = name;
    d.driverFile = "test.hvd";
    list.push_back(d);
  }
  return list;
}

// A role that is off gets an empty name, so a struct used before keeps nothing of its earlier
// assignment.
inline void AssignRoles(SpectrometerStruct& s, const Roles& roles) {
  s.mcaName = "MCA::INSTR";
  s.mcaChannel = 0;
  s.sourceName = roles.source ? "SOURCE::INSTR" : "";
  s.enclosureName = roles.enclosure ? "ENCLOSURE::INSTR" : "";
  s.changerName = roles.changer ? "CHANGER::INSTR" : "";
}

// The panel of the EDS document: keeps what the run shows.
class RecordingView : public AcqRunView {
public:
  // Null once a test clears hasStatus, for a panel that has no run status to offer.
  AcqStatusStruct* GetAcqStatus() override { return hasStatus ? &status : nullptr; }
  velrixeds::Spectrum& GetSpectrum() override { return spectrum; }
  wxDocument* GetDocument() override { return document; }
  // status keeps the latest text, texts the whole sequence in the order shown;
  // ShowSettingParameters adds to the same two.
  void SetStatusText(int id) override {
    status.statusText = LoadHarvestString(id);
    texts.push_back(status.statusText);
  }
  void ShowSettingParameters(const EventStruct& event) override {
    status.statusText = FormatSettingParameters(event);
    texts.push_back(status.statusText);
  }
  void SetRowInt(int id, int value) override { rows[id] = value; }
  void SetRowDouble(int id, double value) override { rows[id] = value; }
  void TemplateShown() override { ++templatesShown; }
  // The state is recorded before onState runs, so a callback that looks at states finds the
  // present change already listed.
  void TemplateStateChanged(int runTemplate, int state) override {
    states.push_back({runTemplate, state});
    if (onState) onState(runTemplate, state);
  }
  void SetData(unsigned channels, const uint32_t* data, double countTimeS, double liveTimeS, double energyKeV,
               double gainEV, double offsetEV) override {
    spectrum.SetData(channels, data, countTimeS, liveTimeS);
    spectrum.energy = energyKeV;
    spectrum.gain = gainEV;
    spectrum.offset = offsetEV;
    ++dataCalls;
  }
  void RaiseFrame() override { ++raised; }

  bool hasStatus = true;
  AcqStatusStruct status;
  velrixeds::Spectrum spectrum;
  wxDocument* document = reinterpret_cast<wxDocument*>(0x1000);
  std::vector<std::string> texts;
  std::map<int, double> rows;
  std::vector<std::pair<int, int>> states;
  std::function<void(int, int)> onState;
  int templatesShown = 0;
  int dataCalls = 0;
  int raised = 0;
};

// The module record of this library's own kind, its hooks called directly.
inline velrix::ModuleStruct HarvestRecord() {
  // The functions are assigned directly, so tests using this record need not load the shared
  // library.
  velrix::ModuleStruct record;
  record.hooks.ListKind = ListAcqTemplates;
  record.hooks.GetTemplateSettings = GetTemplateSettings;
  record.hooks.ListTemplatesAndStandards = ListTemplatesAndStandards;
  record.hooks.OnRunResult = OnRunResult;
  return record;
}

// A calibration module: each item lists the templates "<item> 1" and
// "<item> 2", each of 10 s at 25 kV; its results are counted documents.
struct CalibrationModule {
  static constexpr const char* kKind = "Test Calibration";
  // Static because the hooks are lambdas without captures and have no object to reach. The values
  // last for the whole process, so earlier tests in the same program can have left entries.
  static inline std::vector<const void*> previousDocs;
  static inline int results = 0;

  static velrix::ModuleStruct Record() {
    velrix::ModuleStruct record;
    record.hooks.ListKind = [](std::vector<std::string>* names, std::string* kind) {
      if (kind) *kind = kKind;
      if (names) *names = {"Cal A"};
      return true;
    };
    record.hooks.ListTemplatesAndStandards = [](const char* item, std::vector<std::string>* templates,
                                                std::vector<std::string>* standards) {
      *templates = {std::string(item) + " 1", std::string(item) + " 2"};
      standards->clear();
      // The item "refused" gives false although the templates are filled in, so the caller has to
      // go by the return value.
      return std::string(item) != "refused";
    };
    record.hooks.GetTemplateSettings = [](const char*, const char* templ, AcqSettings* settings) {
      settings->name = templ;
      settings->mcaSettings.time = 10.0;
      settings->spectrum.source.voltage = 25.0;
      return true;
    };
    record.hooks.OnRunResult = [](const char*, bool, wxDocument* previous, SamplePosStruct*) {
      previousDocs.push_back(previous);
      ++results;
      // A result joins the document of the one before. Without one, the count gives a new made-up
      // address, 0x2001 for the first, that is good for comparing only.
      return previous ? previous : reinterpret_cast<wxDocument*>(0x2000 + results);
    };
    return record;
  }
};
