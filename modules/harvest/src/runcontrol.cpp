/*
 * Turns the sample positions of a run into a plan of instrument steps and takes part in carrying
 * it out. PrepareRun asks the module of each position's kind for its templates, applies the
 * position's place and time, and passes the collected list to BuildRunEvents, which sets up
 * devices and steps. During the run InitEvent loads the templates' stored device settings as their
 * steps come up. The plan refers to the collected list instead of copying it, so the list must
 * stay unchanged until the run is over. RunOutcome joins the ends of the run and of its fits into
 * one report.
 */
#include "harvest/runcontrol.h"

#include "harvest/devblocks.h"
#include "velrix/modules.h"

namespace {

// Role devices take one point at this rate; the MCA one read-out.
constexpr double kRoleRate = 1000.0;
constexpr double kMcaRate = 10.0;
constexpr int kMcaExponent = 14;

// Returns the new property's place within the entry. The Add methods keep it in an
// EventIndexStruct, through which the value is found again.
int AddProperty(IODeviceStruct& entry, const char* name, const DevPropertyStruct& value) {
  entry.properties.emplace_back(name, value);
  return static_cast<int>(entry.properties.size()) - 1;
}

IODeviceStruct RoleEntry(int key) {
  IODeviceStruct entry;
  entry.key = key;
  // The key is an index into the run's device list, so the device has to be added before an entry
  // can refer to it.
  entry.SetAcqProps(kRoleRate, 1);
  return entry;
}

// The assigned instrument's index in the driver list, -1 when the role has
// none or the instrument is not listed.
int FindRole(const std::string& instrument, const std::vector<DeviceDriverInfoStruct>& drivers) {
  return instrument.empty() ? -1 : FindDevice(instrument, drivers);
}

}  // namespace

AcqControlStruct& GetAcqControl() {
  // The whole program shares this one object, created at the first call; menu state, abort and run
  // all look at the same acquisition.
  static AcqControlStruct control;
  return control;
}

bool IsAcqRunning() { return GetAcqControl().acquisition.IsAcqRunning(); }

// Collects the reports and returns true when a final one is due, with its text in the argument. If
// a run ends without a text while two fits are open, that report and the first fit's return false;
// the second fit's returns true with the first error text that any fit gave.
bool RunOutcome::Completed(std::string& text) {
  if (runEnding_) {
    runEnded_ = true;
    run_ = text;
  } else if (starting_) {
    // A fit that failed at its start: the run's end tells it.
    if (fit_.empty()) fit_ = text;
    return false;
  } else if (fits_ > 0) {
    --fits_;
    if (fit_.empty()) fit_ = text;
  } else {
    // Nothing is being tracked, so the report stands for itself and goes on with its text
    // unchanged.
    return true;
  }
  if (!runEnded_ || fits_ > 0) return false;
  // An error of the run outranks those of the fits. Reset follows so that the next run starts
  // without old texts or counts.
  text = run_.empty() ? fit_ : run_;
  Reset();
  return true;
}

// Returns false with the reason in the error text, if the caller wants one. The results of the
// previous run are cleared before the first check, so they are gone after a failure as well.
bool AcqControlStruct::PrepareRun(const std::vector<DeviceDriverInfoStruct>& drivers,
                                  const SpectrometerStruct& spectrometer, std::vector<SamplePosStruct>& positions,
                                  bool standardsRun, bool sourceOffAtEnd, bool keepGasOn, bool automatedRun,
                                  std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  standards = standardsRun;
  automated = automatedRun;
  resultError.clear();
  outcome.Reset();
  runTemplates.clear();
  if (positions.empty()) return fail("The run has no sample positions.");
  if (!modules_) return fail("No modules are loaded to supply the run's templates.");
  for (SamplePosStruct& position : positions) {
    const velrix::ModuleStruct* module = FindModuleByKind(*modules_, position.kind.c_str());
    if (!module || !module->hooks.ListTemplatesAndStandards || !module->hooks.GetTemplateSettings)
      return fail("No loaded module supplies templates of the kind \"" + position.kind + "\".");
    std::vector<std::string> names;
    std::vector<std::string> standardNames;
    if (!module->hooks.ListTemplatesAndStandards(position.item.c_str(), &names, &standardNames))
      return fail("The templates of \"" + position.item + "\" cannot be listed.");
    for (const std::string& name : names) {
      position.templates.push_back({name, AcqTemplatePosStruct::waiting});
      AcqSettings settings;
      // The position's spectrum is put in before the hook is called, so the hook's own values take
      // precedence where it sets them.
      settings.spectrum = position.spectrum;
      if (!module->hooks.GetTemplateSettings(position.item.c_str(), name.c_str(), &settings))
        return fail("The acquisition template \"" + name + "\" of \"" + position.item + "\" cannot be read.");
      // The position's place in the sample changer is where this run
      // measures, whatever place the module's stored template names: the
      // positions of one calibration's or one template's run differ only
      // there. A position without a place (0) keeps the template's.
      if (position.spectrum.test.samplePosition >= 1)
        settings.spectrum.test.samplePosition = position.spectrum.test.samplePosition;
      // An absolute factor is the time itself, so 120 means 120 s. Otherwise it scales the
      // template's time: a factor of 2 turns 60 s into 120 s.
      settings.mcaSettings.time =
          position.absoluteTime ? position.timeFactor : settings.mcaSettings.time * position.timeFactor;
      runTemplates.push_back(std::move(settings));
    }
  }
  if (runTemplates.empty()) return fail("The run's positions name no acquisition template.");
  if (!acquisition.BuildRunEvents(drivers, spectrometer, runTemplates, sourceOffAtEnd, keepGasOn))
    return fail(acquisition.planError);
  return true;
}

// Lays out the plan as a status step, three steps for each template (configure, status, acquire)
// and, if something is to be switched off, a last step. Two templates give 1 + 3 * 2 = 7 steps, or
// 8 with the last one. Each step has its entry in eventIndices at the same place, so the two lists
// must grow together.
bool RunAcqStruct::BuildRunEvents(const std::vector<DeviceDriverInfoStruct>& drivers,
                                  const SpectrometerStruct& spectrometer, const std::vector<AcqSettings>& templates,
                                  bool sourceOff, bool keepGasOn) {
  templateRun = true;
  eventIndices.clear();
  sourceOffAtEnd = sourceOff;
  planError.clear();
  calBlock = CalBlockArray();
  calBlock.ReadRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel);

  const int mca = FindRole(spectrometer.mcaName, drivers);
  if (templates.empty()) {
    planError = "The run has no acquisition templates.";
    return false;
  }
  // The MCA is the only role a run cannot do without. Source, enclosure and sample changer may be
  // missing and are then left out of every step.
  if (mca < 0) {
    planError = spectrometer.mcaName.empty()
                    ? "No MCA instrument is assigned to the spectrometer."
                    : "The MCA instrument \"" + spectrometer.mcaName + "\" has no assigned driver.";
    return false;
  }
  InitAcq();
  // Only the address is kept. InitEvent and LoadBlock read the list during the run, so the
  // caller's vector must outlive it and not be changed.
  runTemplates_ = &templates;
  mcaIndex = sourceIndex = enclosureIndex = changerIndex = -1;

  // Gives the device's place in the run's list, which the steps use as its key, or -1 for a role
  // without a driver, which the Add methods take as a sign to add nothing.
  auto addDevice = [&](int driver, const char* capability, int channel, int exponent) {
    if (driver < 0) return -1;
    devices.emplace_back(drivers[static_cast<size_t>(driver)], capability, channel, exponent);
    return static_cast<int>(devices.size()) - 1;
  };
  mcaIndex = addDevice(mca, kMCACapability, spectrometer.mcaChannel, kMcaExponent);
  sourceIndex = addDevice(FindRole(spectrometer.sourceName, drivers), kSourceCapability, spectrometer.sourceChannel, 0);
  enclosureIndex =
      addDevice(FindRole(spectrometer.enclosureName, drivers), kEnclosureCapability, spectrometer.enclosureChannel, 0);
  changerIndex =
      addDevice(FindRole(spectrometer.changerName, drivers), kChangerCapability, spectrometer.changerChannel, 0);

  // Event 0: the instruments' values are read back.
  EventStruct status;
  status.readBack = true;
  EventIndexStruct statusIndex;
  AddSourceDevice(statusIndex, status, SourceStateStruct(), true, true, true);
  AddEnclosureDevice(statusIndex, status, EnclosureStateStruct(), true, true);
  AddChangerDevice(statusIndex, status, templates[0]);
  AddEvent(status);
  eventIndices.push_back(statusIndex);

  for (const AcqSettings& t : templates) {
    EventStruct configure;
    EventIndexStruct configureIndex;
    SourceStateStruct source;
    source.voltage = t.spectrum.source.voltage;
    source.current = t.spectrum.source.current;
    source.generatorOn = true;
    source.shutterOpen = true;
    AddSourceDevice(configureIndex, configure, source, true, true, true);
    EnclosureStateStruct enclosure;
    enclosure.temperature = t.spectrum.test.temperature;
    enclosure.pressure = t.spectrum.test.pressure;
    // The gas flag is left out, so configuring a sample does not switch the gas.
    AddEnclosureDevice(configureIndex, configure, enclosure, false, true);
    AddChangerDevice(configureIndex, configure, t);
    AddEvent(configure);
    eventIndices.push_back(configureIndex);

    // The same status step is used again after the configuration, so the values are read back with
    // this template's settings applied and before its acquisition.
    AddEvent(status);
    eventIndices.push_back(statusIndex);

    EventStruct acquire;
    IODeviceStruct entry;
    entry.key = mcaIndex;
    entry.SetAcqProps(kMcaRate, 1);
    AddProperty(entry, kPropTime, PropDouble(t.mcaSettings.time));
    AddProperty(entry, kPropBins, PropInt(t.mcaSettings.bins));
    AddProperty(entry, kPropEnergy, PropDouble(t.mcaSettings.energy));
    // The kind of time is told by which of the two properties is present; its value is true in
    // both cases.
    AddProperty(entry, t.mcaSettings.timeType == InstrumentCal::liveTime ? kPropLiveTimeType : kPropRunTimeType,
                PropBool(true));
    acquire.devices.push_back(std::move(entry));
    AddEvent(acquire);
    // The step holds the MCA alone, so no role has a place to record. The empty entry keeps
    // eventIndices level with the steps.
    eventIndices.push_back(EventIndexStruct());
  }

  // Each part needs both the wish and the device. With neither part left, the plan has no last
  // step, which HasFinalStep can tell from the number of steps.
  const bool switchSourceOff = sourceOff && sourceIndex >= 0;
  const bool switchGasOff = !keepGasOn && enclosureIndex >= 0;
  if (switchSourceOff || switchGasOff) {
    EventStruct shutDown;
    EventIndexStruct shutDownIndex;
    // Generator and shutter get the values of a default state, while voltage and current are left
    // out of the entry.
    if (switchSourceOff) AddSourceDevice(shutDownIndex, shutDown, SourceStateStruct(), true, true, false);
    if (switchGasOff) AddEnclosureDevice(shutDownIndex, shutDown, EnclosureStateStruct(), true, false);
    AddEvent(shutDown);
    eventIndices.push_back(shutDownIndex);
  }
  return true;
}

// Adds the source to a step and records where the source and its properties stand. The places
// depend on the flags: with all three set, voltage is 0, current 1, generator 2 and shutter 3, but
// without voltage and current the generator is 0. Readers must therefore go through the index and
// not assume fixed places.
bool RunAcqStruct::AddSourceDevice(EventIndexStruct& index, EventStruct& event, const SourceStateStruct& state,
                                   bool withGenerator, bool withShutter, bool withVoltageAndCurrent) {
  if (sourceIndex < 0) return false;
  IODeviceStruct entry = RoleEntry(sourceIndex);
  if (withVoltageAndCurrent) {
    index.voltage = AddProperty(entry, kPropVoltage, PropDouble(state.voltage));
    index.current = AddProperty(entry, kPropCurrent, PropDouble(state.current));
  }
  if (withGenerator) index.generatorOn = AddProperty(entry, kPropGeneratorOn, PropBool(state.generatorOn));
  if (withShutter) index.shutterOpen = AddProperty(entry, kPropShutterOpen, PropBool(state.shutterOpen));
  index.source = static_cast<int>(event.devices.size());
  event.devices.push_back(std::move(entry));
  return true;
}

// Works like AddSourceDevice: temperature and pressure take places 0 and 1 and the gas flag 2, or
// the gas flag takes 0 when it stands alone.
bool RunAcqStruct::AddEnclosureDevice(EventIndexStruct& index, EventStruct& event, const EnclosureStateStruct& state,
                                      bool withGas, bool withTemperatureAndPressure) {
  if (enclosureIndex < 0) return false;
  IODeviceStruct entry = RoleEntry(enclosureIndex);
  if (withTemperatureAndPressure) {
    index.temperature = AddProperty(entry, kPropTemperature, PropDouble(state.temperature));
    index.pressure = AddProperty(entry, kPropPressure, PropDouble(state.pressure));
  }
  if (withGas) index.gasOn = AddProperty(entry, kPropGasOn, PropBool(state.gasOn));
  index.enclosure = static_cast<int>(event.devices.size());
  event.devices.push_back(std::move(entry));
  return true;
}

bool RunAcqStruct::AddChangerDevice(EventIndexStruct& index, EventStruct& event, const AcqSettings& settings) {
  if (changerIndex < 0) return false;
  IODeviceStruct entry = RoleEntry(changerIndex);
  index.samplePosition = AddProperty(entry, kPropSamplePosition, PropInt(settings.spectrum.test.samplePosition));
  index.changer = static_cast<int>(event.devices.size());
  event.devices.push_back(std::move(entry));
  return true;
}

bool RunAcqStruct::HasFinalStep() const {
  // The 2 counts the first status step and the last step. With two templates 8 steps give true and
  // 7 give false, so this must follow any change in the layout of BuildRunEvents.
  return runTemplates_ && steps.size() == 2 + 3 * runTemplates_->size();
}

// Applies one stored block to a device. No device or an empty block passes as success; damaged
// data sets the error texts, naming the template and the role, and gives false.
bool RunAcqStruct::LoadBlock(const DeviceBlock& block, BaseEventDevice* device, size_t templ, const char* role) {
  std::string why;
  if (LoadDeviceFromBlock(block, device, &why)) return true;
  const std::string& name = (*runTemplates_)[templ].name;
  errorDevice = device ? device->GetDeviceStr() : role;
  errorText = "The " + std::string(role) + " settings of the acquisition template \"" + name +
              "\" are damaged and cannot be applied: " + why;
  return false;
}

// The return value is true in every case; a failure is told through proceed, which is otherwise
// left as the caller set it. Runs that are not template runs pass straight through.
bool RunAcqStruct::InitEvent(unsigned event, bool& proceed) {
  if (!templateRun || !runTemplates_ || eventIndices.empty() || steps.empty()) return true;
  const int b = static_cast<int>(event);
  const int n = static_cast<int>(runTemplates_->size());
  if (b >= static_cast<int>(steps.size())) return true;
  // The blocks are loaded as a configure step begins, and at step 0 with the first template's
  // settings, so that the first read-back already finds the devices set up.
  if (b == 0 || (StepOf(b) == 0 && TemplateOf(b) < n)) {
    const size_t p = b == 0 ? 0 : static_cast<size_t>(TemplateOf(b));
    const AcqSettings& t = (*runTemplates_)[p];
    // The role devices are looked up in step 0 for later configure steps too, since its index
    // entry tells where each role stands.
    const EventIndexStruct& index = eventIndices[0];
    const EventStruct& status = steps[0];
    auto deviceAt = [&status](int i) -> BaseEventDevice* {
      return i >= 0 && i < static_cast<int>(status.devices.size()) ? status.devices[static_cast<size_t>(i)].device
                                                                      : nullptr;
    };
    // The chain stops at the first damaged block, so the error texts describe that one and the
    // remaining devices are not touched.
    const bool ok = LoadBlock(t.changerBlock, deviceAt(index.changer), p, "sample changer") &&
                    LoadBlock(t.sourceBlock, deviceAt(index.source), p, "X-ray source") &&
                    LoadBlock(t.enclosureBlock, deviceAt(index.enclosure), p, "enclosure");
    if (!ok) proceed = false;
  } else if (StepOf(b) == 2 && TemplateOf(b) < n) {
    const size_t p = static_cast<size_t>(TemplateOf(b));
    const EventStruct& acquire = steps[static_cast<size_t>(b)];
    // BuildRunEvents puts only the MCA into an acquire step, so the first device is the one its
    // block belongs to.
    if (!acquire.devices.empty() && !LoadBlock((*runTemplates_)[p].mcaBlock, acquire.devices[0].device, p, "MCA"))
      proceed = false;
  }
  return true;
}
