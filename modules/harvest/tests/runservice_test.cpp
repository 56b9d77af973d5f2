// The user-interface side of a run's events: MCA data into the document
// spectrum, instrument values into the status rows, and results handed to
// the owning modules.
#include "harvest_test_support.h"
#include "run_test_support.h"

namespace {

// A device whose ring the test fills with points.
class RingDevice : public BaseEventDevice {
public:
  RingDevice() : BaseEventDevice(nullptr, "RING::INSTR", "Ring", 0, 4) {}
  void SerializeSettings(platform::Archive&) override {}
  std::array<uint8_t, 16> GetClassID() const override { return {7}; }
  // Every point carries the same time, so which read-out counts as the newest follows from the
  // order of the calls. A failed ASSERT_TRUE leaves only Put; the calling test runs on.
  void Put(std::vector<double> values) {
    DataPt p;
    p.time = 1.0;
    p.assign(values.begin(), values.end());
    ASSERT_TRUE(Ring().SetNextPt(p));
  }
};

// The event holds the device's plain address, so the device has to outlive the event.
EventStruct EventWith(RingDevice& device) {
  EventStruct e;
  IODeviceStruct d;
  d.device = &device;
  e.devices.push_back(d);
  return e;
}

class RunServiceTest : public HarvestTest {};

// A read-out is a flat list: real time, live time and energy, then one value per channel. The
// energy picks the calibration entry, here 40 keV with factor 1.01 and offset -12, and
// UpdateSpectrum has to leave the same gain in the run and in the document.
TEST_F(RunServiceTest, MCADataBecomeRoundedCountsWithTheCalibratedGain) {
  RunAcqStruct run;
  run.calBlock.SetEntry(20.0, 1.0, 0.0);
  run.calBlock.SetEntry(40.0, 1.01, -12.0);
  RingDevice mca;
  EventStruct event = EventWith(mca);
  RecordingView view;
  view.spectrum.SetNPts(4096);  // as the template set it up

  std::vector<double> values(3 + 4096, 0.0);
  values[0] = 8.0;   // real time
  values[1] = 7.5;   // live time
  values[2] = 40.0;  // keV
  values[3 + 0] = 12.5;
  values[3 + 1] = 12.49;
  values[3 + 2] = -3.0;
  values[3 + 3] = 1e12;
  // Were this point used, the counts and the energy would all come out as 1.
  mca.Put(std::vector<double>(values.size(), 1.0));  // an older read-out, superseded
  mca.Put(values);
  run.UpdateSpectrum(view, event);

  ASSERT_EQ(view.dataCalls, 1);
  ASSERT_EQ(view.spectrum.GetNPts(), 4096u);
  EXPECT_EQ(view.spectrum.counts[0], 13u) << "halves away from zero";
  EXPECT_EQ(view.spectrum.counts[1], 12u);
  EXPECT_EQ(view.spectrum.counts[2], 0u) << "no negative counts";
  EXPECT_EQ(view.spectrum.counts[3], 4294967295u) << "held at the largest count";
  EXPECT_DOUBLE_EQ(view.spectrum.countTime, 8.0);
  EXPECT_DOUBLE_EQ(view.spectrum.liveTime, 7.5);
  EXPECT_DOUBLE_EQ(view.spectrum.energy, 40.0);
  // 40 keV is 40000 eV spread over 4096 channels, about 9.766 per channel, and the factor 1.01
  // makes it about 9.863.
  EXPECT_DOUBLE_EQ(view.spectrum.gain, 1.01 * 40000.0 / 4096);
  EXPECT_DOUBLE_EQ(view.spectrum.offset, -12.0);
  EXPECT_DOUBLE_EQ(run.mcaGain, view.spectrum.gain);
  EXPECT_EQ(run.counts.size(), 4096u);

  // No new data: nothing handed on. A document without channels takes the
  // data's own, rather than an infinite gain.
  run.UpdateSpectrum(view, event);
  EXPECT_EQ(view.dataCalls, 1);
  view.spectrum.SetNPts(0);
  // Three leading values leave two channels, holding 5 and 6. With 20 keV and factor 1.0 the gain
  // is 20000 / 2 = 10000.
  mca.Put({1.0, 1.0, 20.0, 5.0, 6.0});
  run.UpdateSpectrum(view, event);
  EXPECT_EQ(view.spectrum.GetNPts(), 2u);
  EXPECT_DOUBLE_EQ(view.spectrum.gain, 10000.0);
}

// UpdateStatusValues has two sources: with the flag true it reads the event's properties, with
// false the points in the devices' rings. No point is put before the first call, so its instrument
// rows can come from the properties alone.
TEST_F(RunServiceTest, StatusRowsTakeReadBackOrLiveValues) {
  SpectrometerStruct spectrometer;
  AssignRoles(spectrometer, {true, true, false});
  std::vector<AcqSettings> templates(1);
  RunAcqStruct run;
  ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, templates, false, true));
  RingDevice source, enclosure;
  run.SetDev(run.sourceIndex, &source);
  run.SetDev(run.enclosureIndex, &enclosure);
  RecordingView view;
  // Nothing written to the devices holds a 9, so the position row must come from the document's
  // spectrum.
  view.spectrum.test.samplePosition = 9;

  // Read back: the values the thread wrote into event 0's properties.
  EventStruct& status = run.steps[0];
  // eventIndices runs parallel to steps: si.source picks a device of event 0 and si.voltage a
  // property of that device. Use them with that event only, as another may order its devices
  // differently.
  const EventIndexStruct& si = run.eventIndices[0];
  status.devices[si.source].properties[si.voltage].value = PropDouble(30.0);
  status.devices[si.source].properties[si.current].value = PropDouble(0.4);
  status.devices[si.source].properties[si.generatorOn].value = PropBool(true);
  status.devices[si.enclosure].properties[si.temperature].value = PropDouble(28.0);
  status.devices[si.enclosure].properties[si.pressure].value = PropDouble(300.0);
  run.UpdateStatusValues(view, si, status, true);
  EXPECT_EQ(view.rows, (std::map<int, double>{{kIdsSamplePosition, 9},
                                              {kIdsSampleTemperature, 28.0},
                                              {kIdsAtmospherePressure, 300.0},
                                              {kIdsSourceVoltage, 30.0},
                                              {kIdsSourceCurrent, 0.4}}));
  EXPECT_TRUE(run.sourceState.generatorOn);

  // Live: the devices' newest points (source: mA, kV; enclosure: °C, Pa).
  source.Put({0.45, 29.5});
  enclosure.Put({27.0, 250.0});
  const EventStruct& configure = run.steps[1];
  run.UpdateStatusValues(view, run.eventIndices[1], configure, false);
  // The point was {0.45, 29.5}, so the voltage is its second value, and it replaces the 30.0 read
  // back before.
  EXPECT_DOUBLE_EQ(view.rows[kIdsSourceVoltage], 29.5);
  EXPECT_DOUBLE_EQ(view.rows[kIdsSourceCurrent], 0.45);
  EXPECT_DOUBLE_EQ(view.rows[kIdsSampleTemperature], 27.0);
  EXPECT_DOUBLE_EQ(view.rows[kIdsAtmospherePressure], 250.0);
  // Without new points the last values stay.
  run.UpdateStatusValues(view, run.eventIndices[1], configure, false);
  EXPECT_DOUBLE_EQ(view.rows[kIdsSourceVoltage], 29.5);
}

// Run numbers count through the positions' templates in turn: 2 passes over position 1, which has
// none, and lands on template 0 of position 2. 3 is one past the end and, like -1, is not found.
TEST_F(RunServiceTest, RunTemplatesAreNumberedOverThePositions) {
  AcqStatusStruct status;
  status.positions.resize(3);
  status.positions[0].templates = {{"a", 0}, {"b", 0}};
  status.positions[2].templates = {{"c", 0}};
  struct Case {
    int runTemplate;
    bool found;
    int position, templ;
  } cases[] = {{0, true, 0, 0}, {1, true, 0, 1}, {2, true, 2, 0}, {3, false, 0, 0}, {-1, false, 0, 0}};
  for (const Case& c : cases) {
    int p = 0, t = 0;
    EXPECT_EQ(status.FindTemplate(c.runTemplate, p, t), c.found) << c.runTemplate;
    if (c.found) {
      EXPECT_EQ(std::make_pair(p, t), std::make_pair(c.position, c.templ)) << c.runTemplate;
    }
  }
  InstrumentCal mca;
  mca.time = 42.0;
  mca.timeType = InstrumentCal::liveTime;
  status.elapsed = 17;
  // A new request starts the count again: the 17 already elapsed goes to 0.
  status.SetRequestedTime(mca);
  EXPECT_EQ(status.timeType, 1);
  EXPECT_DOUBLE_EQ(status.requestedTime, 42.0);
  EXPECT_EQ(status.elapsed, 0);
}

TEST_F(RunServiceTest, ResultsGoToTheOwningModuleWithThePreviousDocument) {
  velrix::ModuleList modules;
  modules.Append(HarvestRecord());
  modules.Append(CalibrationModule::Record());
  AcqControlStruct control;
  control.SetModules(&modules);
  control.standards = true;
  RecordingView view;
  view.spectrum.SetNPts(16);
  view.spectrum.counts[3] = 77;
  AcqStatusStruct& status = view.status;
  SamplePosStruct cal;
  cal.kind = CalibrationModule::kKind;
  cal.templates = {{"Cal A 1", 0}, {"Cal A 2", 0}};
  SamplePosStruct own;
  own.kind = kAcqTemplateKind;
  own.templates = {{"Own", 0}};
  status.positions = {cal, own, cal};
  // These members are static and outlive a test, so results left by an earlier one must be cleared
  // first.
  CalibrationModule::previousDocs.clear();
  CalibrationModule::results = 0;

  // Numbers 0 and 1 belong to the first position, 2 to the own kind, 3 and 4 to the last position.
  // The calibration module therefore sees four results, and previousDocs[2] belongs to number 3.
  for (int f = 0; f < 5; ++f) HandOverResult(status, f, view, control);
  // The first calibration position starts without a document, then gets
  // its own back; the second position of that calibration gets the first's.
  ASSERT_EQ(CalibrationModule::previousDocs.size(), 4u);
  wxDocument* first = status.positions[0].resultDoc;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CalibrationModule::previousDocs[0], nullptr);
  EXPECT_EQ(CalibrationModule::previousDocs[1], first);
  EXPECT_EQ(CalibrationModule::previousDocs[2], first);
  // The module's own kind gets the view's document.
  EXPECT_EQ(status.positions[1].resultDoc, view.document);
  EXPECT_EQ(status.positions[1].spectrum.counts[3], 77u) << "the acquired spectrum goes with the position";
  EXPECT_EQ(view.raised, 5);
  // Beyond the last template nothing happens.
  HandOverResult(status, 5, view, control);
  EXPECT_EQ(view.raised, 5);
}

TEST_F(RunServiceTest, ADocumentWithoutRunStatusEndsServicing) {
  RunAcqStruct run;
  RecordingView view;
  view.hasStatus = false;
  EXPECT_FALSE(run.ServiceEvent(view));
  view.hasStatus = true;
  EXPECT_FALSE(run.ServiceEvent(view)) << "no thread: nothing runs";
}

TEST_F(RunServiceTest, TextsOfTheStatusRows) {
  // 3725 s is 1 h, 2 min and 5 s; minutes and seconds are padded to two digits, hours are not.
  EXPECT_EQ(FormatElapsed(3725), "1:02:05");
  EXPECT_EQ(FormatElapsed(59), "0:00:59");
  SpectrometerStruct spectrometer;
  AssignRoles(spectrometer, {true, true, true});
  std::vector<AcqSettings> templates(1);
  templates[0].spectrum.source.voltage = 12.25;
  templates[0].spectrum.source.current = 0.125;
  templates[0].spectrum.test.samplePosition = 4;
  RunAcqStruct run;
  ASSERT_TRUE(run.BuildRunEvents(RoleDrivers(), spectrometer, templates, false, true));
  // 12.25 and 0.125 are exact in binary, so no rounding shows in the text. The changer value is
  // the template's sample position.
  EXPECT_EQ(FormatSettingParameters(run.steps[1]), "Setting Parameters:Voltage=12.25 kV, Current=0.125 mA, Changer=4");
  // A step with no values to list still gives the label, with nothing after it.
  EXPECT_EQ(FormatSettingParameters(run.steps[3]), "Setting Parameters:");
}

}  // namespace
