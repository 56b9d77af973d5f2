/*
 * Carries a running acquisition into its view. Each call of ServiceEvent looks at the current
 * event, copies device properties or ring data through the Read and Update methods into the view's
 * rows and spectrum, and then ends the event's wait. Template states move along with it: one is
 * marked running before its first step and done after its last, when HandOverResult passes the
 * spectrum to the module for that kind of position. sourceState and enclosureState keep the last
 * reading between calls, so the rows hold their values when a ring brings nothing new.
 */
#include "harvest/runstatus.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "harvest/runcontrol.h"
#include "velrix/modules.h"

namespace {

// The newest point of a device's ring; the older ones are dropped, as each
// read-out of the instrument holds everything acquired so far.
bool NewestPoint(BaseEventDevice* device, DataPt& point) {
  // The point is written only when true is returned, so a missing device or an empty ring leaves
  // the caller's value as it was.
  if (!device || !device->Ring().HasData()) return false;
  bool any = false;
  DataPt next;
  while (device->Ring().GetLastPt(next)) {
    point = next;
    any = true;
  }
  return any;
}

// A channel value as a count: rounded to the nearest integer, halves away
// from zero, and kept inside what a count can hold.
uint32_t ToCount(double value) {
  // Written as a negated comparison because every comparison with NaN is false; a test for value
  // <= 0.0 would let NaN through to the cast below.
  if (!(value > 0.0)) return 0;  // negatives and NaN
  // Must come before the cast, since converting a double beyond the range of the integer type is
  // undefined. Infinity ends here too.
  if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  // A value of 2.5 gives floor(3.0) = 3, and 0.4 gives floor(0.9) = 0.
  return static_cast<uint32_t>(std::floor(value + 0.5));
}

// Any index that is negative or past the end gives null, so callers can pass the indices of a role
// the event lacks without testing them first. The pointer leads into the event's own vector and
// holds only as long as that vector is unchanged.
const DevProperty* PropertyAt(const EventStruct& event, int device, int property) {
  if (device < 0 || property < 0 || device >= static_cast<int>(event.devices.size())) return nullptr;
  const IODeviceStruct& entry = event.devices[static_cast<size_t>(device)];
  if (property >= static_cast<int>(entry.properties.size())) return nullptr;
  return &entry.properties[static_cast<size_t>(property)];
}

// Same index rule as PropertyAt. The result goes straight to NewestPoint, which accepts null.
BaseEventDevice* DeviceAt(const EventStruct& event, int device) {
  if (device < 0 || device >= static_cast<int>(event.devices.size())) return nullptr;
  return event.devices[static_cast<size_t>(device)].device;
}

}  // namespace

// --- Run status --------------------------------------------------------------

bool AcqStatusStruct::FindTemplate(int runTemplate, int& position, int& templ) const {
  // Run templates are numbered through all positions in order. With 2, 0 and 3 templates at three
  // positions, run template 3 passes the first two positions with first at 2 and is found at
  // position 2 as template 3 - 2 = 1. Both outputs stay untouched when false is returned.
  if (runTemplate < 0) return false;
  int first = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    const int count = static_cast<int>(positions[i].templates.size());
    if (runTemplate < first + count) {
      position = static_cast<int>(i);
      templ = runTemplate - first;
      return true;
    }
    first += count;
  }
  return false;
}

void AcqStatusStruct::SetRequestedTime(const InstrumentCal& mca) {
  timeType = mca.timeType;
  requestedTime = mca.time;
  elapsed = 0;
}

// Minutes and seconds wrap at 60 but hours do not: 3725 gives "1:02:05" and 90000 gives
// "25:00:00".
std::string FormatElapsed(int seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return text;
}

// An item that no device carries is left out together with its comma. With a voltage of 40 and a
// changer position of 3, the loaded text is followed by "Voltage=40 kV, Changer=3".
std::string FormatSettingParameters(const EventStruct& event) {
  std::string text = LoadHarvestString(kIdsSettingParameters);
  bool first = true;
  auto add = [&](const char* item) {
    if (!first) text += ", ";
    text += item;
    first = false;
  };
  // The first device of the event that carries the property gives its value.
  auto find = [&event](const char* name) -> const DevProperty* {
    for (const IODeviceStruct& d : event.devices)
      for (const DevProperty& p : d.properties)
        if (p.name == name) return &p;
    return nullptr;
  };
  char item[64];
  if (const DevProperty* p = find(kPropVoltage)) {
    std::snprintf(item, sizeof item, "Voltage=%0.6lg kV", p->value.dbl);
    add(item);
  }
  if (const DevProperty* p = find(kPropCurrent)) {
    std::snprintf(item, sizeof item, "Current=%0.6lg mA", p->value.dbl);
    add(item);
  }
  if (const DevProperty* p = find(kPropSamplePosition)) {
    std::snprintf(item, sizeof item, "Changer=%d", p->value.i);
    add(item);
  }
  return text;
}

// --- Servicing the events -------------------------------------------------------

void RunAcqStruct::MarkTemplate(AcqRunView& view, int runTemplate, int state) {
  // A run template that belongs to no position is ignored. The state is stored before the view is
  // told, so a view that looks it up during the call finds the new one.
  AcqStatusStruct* status = view.GetAcqStatus();
  int position = 0, templ = 0;
  if (!status || !status->FindTemplate(runTemplate, position, templ)) return;
  status->positions[static_cast<size_t>(position)].templates[static_cast<size_t>(templ)].state = state;
  view.TemplateStateChanged(runTemplate, state);
}

void RunAcqStruct::ShowTemplate(AcqRunView& view, int runTemplate) {
  // The requested time and the spectrum are both in place before TemplateShown is called. The
  // spectrum set here is also the one UpdateSpectrum later asks for its number of channels.
  AcqStatusStruct* status = view.GetAcqStatus();
  if (!status || !runTemplates_ || runTemplate < 0 || runTemplate >= static_cast<int>(runTemplates_->size())) return;
  // A copy: the acquisition thread reads the run templates meanwhile.
  AcqSettings shown = (*runTemplates_)[static_cast<size_t>(runTemplate)];
  shown.mcaSettings.ApplyToSpectrum(shown.spectrum);
  status->SetRequestedTime(shown.mcaSettings);
  view.GetSpectrum() = shown.spectrum;
  view.TemplateShown();
}

bool RunAcqStruct::ServiceEvent(AcqRunView& view) {
  // The result is true when the event was released or the acquisition still runs, and false when
  // there is no status to service.
  AcqStatusStruct* status = view.GetAcqStatus();
  if (!status) return false;
  const int b = GetCurrentEvent();
  const int events = static_cast<int>(steps.size());
  // Read once, so that every decision of this call rests on the same answer even if the
  // acquisition thread starts to wait meanwhile.
  const bool waiting = IsWaiting();
  // The properties and ring of the current event are read before this is called, while the thread
  // still waits on it.
  auto release = [this] {
    SetEndEvent();
    return true;
  };
  // An event without an entry of its own gets a default index instead of a read past the end.
  auto indexOf = [this](int e) {
    return e < static_cast<int>(eventIndices.size()) ? eventIndices[static_cast<size_t>(e)] : EventIndexStruct();
  };

  // Event 0 comes before the steps of the first template, so template 0 is marked running here;
  // each later template is marked when its predecessor is done.
  if (b == 0) {
    if (!waiting) return IsAcqRunning();
    if (events > 0) UpdateStatusValues(view, indexOf(0), steps[0], true);
    release();
    if (events > 1) view.ShowSettingParameters(steps[1]);
    else view.SetStatusText(kIdsConfiguring);
    MarkTemplate(view, 0, AcqTemplatePosStruct::running);
    return true;
  }
  // Past the last event there is nothing left to show, but a wait still has to be ended.
  if (b >= events) {
    if (waiting) return release();
    return IsAcqRunning();
  }
  const EventStruct& event = steps[static_cast<size_t>(b)];
  const int step = StepOf(b);
  const int templ = TemplateOf(b);
  // An event whose devices failed is not completed: its template is not
  // done and nothing of it is handed over, whatever the thread does next.
  const bool completed = waiting && !IsAbort() && errorText.empty();

  // The final event also counts as step 0 but belongs to no template. It has to be caught before
  // the switch, where case 0 would show a template for it.
  if (b == events - 1 && step == 0 && HasFinalStep()) {
    UpdateStatusValues(view, indexOf(b), event, false);
    if (waiting) return release();
    return IsAcqRunning();
  }
  switch (step) {
    case 0:
      UpdateStatusValues(view, indexOf(b), event, false);
      if (completed) {
        ShowTemplate(view, templ);
        view.SetStatusText(kIdsGettingStatus);
      }
      if (waiting) return release();
      break;
    // This step takes the device properties instead of the ring, and nothing is touched until the
    // event waits.
    case 1:
      if (!waiting) break;
      UpdateStatusValues(view, indexOf(b), event, true);
      if (completed) view.SetStatusText(kIdsAcquiring);
      return release();
    // The last data go to the view first, because HandOverResult copies the view's spectrum.
    case 2:
      UpdateSpectrum(view, event);
      if (completed) {
        MarkTemplate(view, templ, AcqTemplatePosStruct::done);
        if (owner_) HandOverResult(*status, templ, view, *owner_);
        // Tested before the next branch, whose condition holds here as well: with 8 events, b = 6
        // is events - 2, yet b + 1 = 7 is still below 8, and the final event would be taken for
        // another template.
        if (b == events - 2 && HasFinalStep()) {
          view.SetStatusText(kIdsShuttingDownSource);
        } else if (b + 1 < events) {
          MarkTemplate(view, templ + 1, AcqTemplatePosStruct::running);
          view.ShowSettingParameters(steps[static_cast<size_t>(b + 1)]);
        } else {
          view.SetStatusText(kIdsCompleting);
        }
      }
      // Does not depend on completed, so an aborted or failed event is released too.
      if (waiting) return release();
      break;
  }
  return IsAcqRunning();
}

// Rows of a role with a negative index are left alone. The sample position has a fallback instead:
// without a changer property it comes from the view's spectrum.
void RunAcqStruct::UpdateStatusValues(AcqRunView& view, const EventIndexStruct& index, const EventStruct& event,
                                      bool readBack) {
  if (const DevProperty* p = PropertyAt(event, index.changer, index.samplePosition))
    view.SetRowInt(kIdsSamplePosition, p->value.i);
  else
    view.SetRowInt(kIdsSamplePosition, view.GetSpectrum().test.samplePosition);
  if (index.enclosure >= 0) {
    ReadEnclosureState(index, event, readBack);
    view.SetRowDouble(kIdsSampleTemperature, enclosureState.temperature);
    view.SetRowDouble(kIdsAtmospherePressure, enclosureState.pressure);
  }
  if (index.source >= 0) {
    ReadSourceState(index, event, readBack);
    view.SetRowDouble(kIdsSourceVoltage, sourceState.voltage);
    view.SetRowDouble(kIdsSourceCurrent, sourceState.current);
  }
}

// With readBack the values come from the device properties, otherwise from the ring. True is
// returned only when the ring delivered a new point.
bool RunAcqStruct::ReadSourceState(const EventIndexStruct& index, const EventStruct& event, bool readBack) {
  if (const DevProperty* p = PropertyAt(event, index.source, index.generatorOn)) sourceState.generatorOn = p->value.b;
  if (const DevProperty* p = PropertyAt(event, index.source, index.shutterOpen)) sourceState.shutterOpen = p->value.b;
  if (readBack) {
    const DevProperty* voltage = PropertyAt(event, index.source, index.voltage);
    const DevProperty* current = PropertyAt(event, index.source, index.current);
    // Voltage and current are replaced as a pair or not at all, whereas ReadEnclosureState takes
    // temperature and pressure one by one.
    if (voltage && current) {
      sourceState.voltage = voltage->value.dbl;
      sourceState.current = current->value.dbl;
    }
    return false;
  }
  DataPt point;
  if (!NewestPoint(DeviceAt(event, index.source), point) || point.size() < 2) return false;
  // The ring holds the current first and the voltage second.
  sourceState.current = point[0];
  sourceState.voltage = point[1];
  return true;
}

void RunAcqStruct::ReadEnclosureState(const EventIndexStruct& index, const EventStruct& event, bool readBack) {
  if (const DevProperty* p = PropertyAt(event, index.enclosure, index.gasOn)) enclosureState.gasOn = p->value.b;
  if (readBack) {
    if (const DevProperty* p = PropertyAt(event, index.enclosure, index.temperature))
      enclosureState.temperature = p->value.dbl;
    if (const DevProperty* p = PropertyAt(event, index.enclosure, index.pressure))
      enclosureState.pressure = p->value.dbl;
    return;
  }
  DataPt point;
  if (NewestPoint(DeviceAt(event, index.enclosure), point) && point.size() >= 2) {
    enclosureState.temperature = point[0];
    enclosureState.pressure = point[1];
  }
}

// Expects the device with the spectrum to be the first of the event. Its point holds count time,
// live time and energy, followed by one value per channel.
void RunAcqStruct::UpdateSpectrum(AcqRunView& view, const EventStruct& event) {
  DataPt point;
  if (!NewestPoint(DeviceAt(event, 0), point) || point.size() < 3) return;
  // The size test above keeps this unsigned subtraction from wrapping; a point of 1027 values has
  // 1024 channels.
  const size_t channels = point.size() - 3;
  if (counts.size() != channels) counts.resize(channels);
  mcaCountTime = point[0];
  mcaLiveTime = point[1];
  mcaEnergy = point[2];
  double factor = 1.0, offset = 0.0;
  calBlock.GetNearest(mcaEnergy, factor, offset);
  // The gain follows the channels the document was given for this
  // template; a document without channels takes those of the data.
  unsigned documentChannels = view.GetSpectrum().GetNPts();
  if (documentChannels == 0) documentChannels = static_cast<unsigned>(channels);
  // The factor 1000 brings the energy to the smaller unit of the gain: with factor 1, an energy of
  // 40 over 2048 channels gives 40000 / 2048 = 19.53 per channel. Without channels the gain is 0
  // instead of a division by zero.
  mcaGain = documentChannels ? factor * mcaEnergy * 1000.0 / documentChannels : 0.0;
  mcaOffset = offset;
  for (size_t i = 0; i < channels; ++i) counts[i] = ToCount(point[3 + i]);
  view.SetData(static_cast<unsigned>(channels), counts.data(), mcaCountTime, mcaLiveTime, mcaEnergy, mcaGain,
               mcaOffset);
}

void HandOverResult(AcqStatusStruct& status, int runTemplate, AcqRunView& view, const AcqControlStruct& control) {
  int i = 0, j = 0;
  if (!status.FindTemplate(runTemplate, i, j)) return;
  if (i < 0 || i >= static_cast<int>(status.positions.size()) || !control.Modules()) return;
  SamplePosStruct& position = status.positions[static_cast<size_t>(i)];
  const velrix::ModuleStruct* module = FindModuleByKind(*control.Modules(), position.kind.c_str());
  if (!module || !module->hooks.OnRunResult) return;
  // For the acquisition template kind the view's own document is the previous one. Other kinds
  // search backwards from this position, itself included, so a second template at the same
  // position gets the document made by the first.
  wxDocument* previous = nullptr;
  if (position.kind == kAcqTemplateKind) {
    previous = view.GetDocument();
  } else {
    for (int k = i; k >= 0 && !previous; --k) {
      const SamplePosStruct& earlier = status.positions[static_cast<size_t>(k)];
      if (earlier.kind == position.kind && earlier.resultDoc) previous = earlier.resultDoc;
    }
  }
  // Stored before the hook runs, since the hook receives this position.
  position.spectrum = view.GetSpectrum();
  // The name the module gave the template, else the one it listed.
  std::string name = position.templates[static_cast<size_t>(j)].name;
  if (runTemplate < static_cast<int>(control.runTemplates.size()) &&
      !control.runTemplates[static_cast<size_t>(runTemplate)].name.empty())
    name = control.runTemplates[static_cast<size_t>(runTemplate)].name;
  // Whatever the hook returns replaces the position's document; the search above skips a null one.
  position.resultDoc = module->hooks.OnRunResult(name.c_str(), control.standards, previous, &position);
  view.RaiseFrame();
}
