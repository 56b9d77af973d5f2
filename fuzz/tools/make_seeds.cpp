// Writes the seed corpus of every fuzz target into <folder>/<target>/: the
// bytes the program's own writers make of small, filled records, and the
// texts of the other programs' formats as the tests lay them out. Run by
// fuzz/make_corpus.sh; the seeds are kept in the tree.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "assay/materialcal.h"
#include "assay/qntsample.h"
#include "assay/resultexport.h"
#include "atomdata/atomdata.h"
#include "harness.h"
#include "harvest/acqsettings.h"
#include "kolmmfc/filecontrol.h"
#include "kolmmfc/rtf.h"
#include "layers/qntlayercal.h"
#include "layers/qntlayersample.h"
#include "material/materials.h"
#include "platform/registry.h"
#include "velrix/detector.h"
#include "velrix/optics.h"
#include "velrix/sample.h"
#include "velrix/source.h"
#include "velrix/sourcedist.h"
#include "velrix/test.h"
#include "velrix/users.h"
#include "velrixeds/spectrum.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;

void Seed(const std::string& target, const std::string& name, const std::string& bytes, int choice = -1) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  if (choice >= 0) out.put(static_cast<char>(choice));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Str(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

template <class T>
std::string Stored(const T& record) {
  return Str(fuzz::StoreArchive(record, [](platform::Archive& ar, T& r) { r.Serialize(ar); }));
}

velrixeds::Spectrum FilledSpectrum() {
  velrixeds::Spectrum s;
  s.gain = 20.0;
  s.offset = -15.0;
  s.counts.resize(64);
  for (unsigned i = 0; i < 64; ++i) s.counts[i] = 100 + (i * 37) % 1000;
  s.oper.name = "Jana";
  s.sample.density = 7.9;
  s.test.serialNumber = "SN-42";
  s.source.voltage = 40.0;
  s.source.lines.push_back({17.48, 1.0});
  s.source.continuum = {{1.0, 5.0}, {20.0, 2.0}};
  s.detector.name = "SDD";
  s.detector.efficiency = {{1.0, 0.5}, {10.0, 0.9}};
  s.bck.assign(64, 50);
  s.liveTime = 90.0;
  s.countTime = 100.0;
  s.ResetDisplayRange();
  return s;
}

void Spectra() {
  const velrixeds::Spectrum s = FilledSpectrum();
  Seed("fuzz_eds", "filled.eds", Str(velrixeds::CopySpectrum(s)), 0);
  Seed("fuzz_eds", "default.eds", Str(velrixeds::CopySpectrum(velrixeds::Spectrum())), 0);
  Seed("fuzz_eds", "filled.txt", velrixeds::ExportText(s), 1);
  Seed("fuzz_eds", "filled.dat", velrixeds::ExportXML(s), 2);
  Seed("fuzz_eds", "old.spc",
       "6\r\n\"Spectrum\"\r\n\"Brass sample\"\r\n\"x\"\r\n\"y\"\r\n\"Jo\"\r\n\"3/14/2001 10:20:30\"\r\n1.5\r\n20.5\r\n"
       "3\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7.5\r\n8.5\r\n99.5\r\n100.5\r\n3\r\n10\r\n-1\r\n30\r\n", 3);
  Seed("fuzz_eds", "rev1.spc",
       "Spectrum = Rev 1\nTitle = Brass\nSetup = s\nSample = x\nUser Name = Jo\nData Date = Wednesday, Mar 14, 2001"
       "\nCurrent Date = now\nevPerBin = 10\nBoard Type = 2\nPeaking Time = 1\nGap Time = 1\n"
       "Trigger Threshold = 1\nEnergy Threshold = 1\nHistogramBins = 3\nEvents = 12\n"
       "Input Count Rate = 1\nOutput Count Rate = 1\nLive Time = 50.5\nReal Time = 60\n"
       "Reset Interval = 1\n3\n4\n-2\n9\n", 3);
  std::string artax;
  for (int i = 0; i < 32; ++i) artax += std::to_string(0.1 + 0.02 * i) + "," + std::to_string(i % 7) + "\r\n";
  Seed("fuzz_eds", "artax.txt", artax, 4);
}

void Records() {
  const velrixeds::Spectrum s = FilledSpectrum();
  Seed("fuzz_records", "operator", Stored(s.oper), 0);
  Seed("fuzz_records", "sample", Stored(s.sample), 1);
  Seed("fuzz_records", "test", Stored(s.test), 2);
  Seed("fuzz_records", "source", Stored(s.source), 3);
  Seed("fuzz_records", "detector", Stored(s.detector), 4);
  Seed("fuzz_records", "optics", Stored(s.optics), 5);
}

void SourceSpectra() {
  velrix::SourceDistribution s;
  s.description = "Rh tube";
  s.AddContinuum({10.0, 1.0});
  s.AddContinuum({30.0, 3.0});
  s.AddLine({20.2, 5.0, "Rh Ka"});
  Seed("fuzz_sourcedist", "rh.ssp", Stored(s), 0);
  Seed("fuzz_sourcedist", "rh.tsp", s.ExportText(true), 1);
  Seed("fuzz_sourcedist", "v300.txt",
       "VELRIX Source Spectrum File Version 3.0\nDescription=x\nSource Type=2\nEnergy=10\n"
       "Current=1\nContinuum\n1,2\nLines\n3,4,K a\n", 1);
  Seed("fuzz_sourcedist", "v250.txt",
       "VELRIX Tube Spectrum File Version 2.50\nDescription=W tube\nVoltage=40\nCurrent=1\nSymbol=W\n"
       "Energy=No\nNumber of Points=2\nWindow Thickness=0.1\nElectron Angle=90\nX-Ray Angle=20\n"
       "Filter Stoichiometry=Be\nFilter Thickness=0.01\n0.5,10\n1.0,5\nLines\n0.2,3,WLa\n", 1);
}

void Rtf() {
  Seed("fuzz_rtf", "note.rtf",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}"
       "\\viewkind4\\uc1\\pard\\f0\\fs20 H\\dn4 2\\up0 O, \\f1 a\\f0  \\u8364?\\'e9{\\*\\unknown x}\\par}");
  std::string plain = "Fe2O3 \xC2\xB5m";
  SetRTFText(plain);
  Seed("fuzz_rtf", "plain.rtf", plain);
}

void ArchiveAndText() {
  platform::Archive ar;
  ar << uint8_t{0} << std::string("caf\xC3\xA9") << uint8_t{1};
  ar.WriteStringBytes("raw");
  ar << uint8_t{2};
  ar.WriteCount(70000);
  ar << uint8_t{3};
  ar.WriteTime(1000000000);
  ar << uint8_t{4};
  ar.WriteBool8(true);
  ar << uint8_t{5} << 2.5 << uint8_t{6};
  int object = 0;
  ar.WriteObjectTag(&object, 1, "CSpectrum");
  ar << uint8_t{6};
  ar.WriteObjectTag(&object, 1, "CSpectrum");
  Seed("fuzz_archive", "fields", Str(ar.TakeBuffer()));
  Seed("fuzz_text", "numbers.txt", "1.5\r\n-2e-3\n 42 \r\n0x10\nnan\n1e999\n\xB5m\xE9\r\n\0tail");
}

void Registry() {
  platform::Registry::ResetForTests();
  auto key = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\Velrix EDS\\Users\\Jana");
  key.SetString("Folder", "/home/jana/spectra");
  key.SetDWord("Enable Database", 1);
  key.SetMultiString("Recent", {"a.eds", "b.eds"});
  const uint8_t bytes[] = {0, 1, 2, 255};
  key.SetBinary("Efficiency", bytes);
  key.Close();
  platform::Registry::Flush();
  std::ifstream in(platform::Registry::HiveFile(platform::Hive::CurrentUser), std::ios::binary);
  Seed("fuzz_registry", "user.hive", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  platform::Registry::ResetForTests();
}

void CheckedFile() {
  const fs::path file = fs::temp_directory_path() / "velrix-seed-checked";
  {
    OFileControl out(file.string(), "Velrix Fit Settings", 3);
    const char payload[] = "payload of a checked file";
    out.Write(payload, sizeof payload);
  }
  std::ifstream in(file, std::ios::binary);
  Seed("fuzz_checkedfile", "fit.bin", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  fs::remove(file);
}

void ElementDatabase() {
  auto all = atomdata::GetDBaseSnapshot();
  atomdata::DBaseV500 db;
  db.SetDesc("seed");
  for (unsigned i = 0; i < all->GetNumElements() && i < 30; i += 12) db.AddElement(all->GetElementV500(i));
  Seed("fuzz_elementdb", "three.edb", Str(db.ToBytesV600()));
  Seed("fuzz_elam_formula", "fe2o3", "Fe2O3", 1);
  Seed("fuzz_elam_formula", "si1o2", "Si1O2", 1);
  Seed("fuzz_elam_formula", "elam", "/ ELAM seed\nElement Fe 26 55.845 7.874\nEdges\n  K 7.112 1.0 0.35\n", 0);
}

void Modules() {
  auto t = std::make_unique<AcqSettings>();
  Seed("fuzz_acq", "default.acq", Stored(*t));
  t->name = "Steel";
  t->mcaSettings = {InstrumentCal::liveTime, 120.0, 2048, 40.0};
  t->spectrum = FilledSpectrum();
  Seed("fuzz_acq", "steel.acq", Stored(*t));

  material::Material m;
  m.name = "Brass";
  Seed("fuzz_materialtext", "empty.txt", fuzz::ExportMaterialText(m).substr(fuzz::ExportMaterialText(m).find('\n') + 1));

  auto cal = std::make_unique<assay::MaterialCal>();
  cal->name = "Steel";
  cal->auxText = "notes";
  cal->SetReduction(material::FundamentalParameters);
  Seed("fuzz_cal", "steel.cal", Stored(*cal), 0);
  const std::string text = fuzz::ExportMaterialText(*cal);
  Seed("fuzz_cal", "steel.txt", text.substr(text.find('\n') + 1), 1);

  auto layered = std::make_unique<layers::QntLayerCal>();
  layered->name = "Coating";
  Seed("fuzz_mal", "coating.mal", Stored(*layered));

  auto results = std::make_unique<assay::QntSamples>();
  assay::QntSampleStruct unknown;
  unknown.name = "Bolt 7";
  unknown.cal = *cal;
  results->Add(unknown);
  Seed("fuzz_qnt", "bolt.qnt", Stored(*results));
  Seed("fuzz_qnt", "empty.qnt", Stored(assay::QntSamples()));

  auto layeredResults = std::make_unique<layers::QntLayersSamples>();
  layers::QntLayersSample coated;
  coated.name = "Panel 3";
  coated.cal = *layered;
  layeredResults->samples.push_back(coated);
  Seed("fuzz_mlq", "panel.mlq", Stored(*layeredResults));

  // A results file as a run leaves it (the sample's own INI), and one that
  // another program added a section of its own to.
  const fs::path ini = fs::temp_directory_path() / "velrix-seed-results.ini";
  if (results->at(0).WriteINI(ini.string())) {
    std::ifstream in(ini, std::ios::binary);
    Seed("fuzz_resultsini", "sample.ini", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  fs::remove(ini);
  assay::IniFile other;
  other.Set("Client", "Batch", "12");
  assay::WriteResultsHeader(other, "Calibration", "Steel", 1, "The run was stopped.");
  Seed("fuzz_resultsini", "client.ini", other.Text());
}

void Korvan() {
  Seed("fuzz_korvan", "setup",
       "!SM\r!XM 4 0 0\r!ME 0 10000\r!ME 1 20000\r!ME 2 40000\r!ME 3 80000\r!CG\r!HV IP? 100\r!F? +\r!MS 1\r"
       "!SS +\r!HV ?? 1\r!HV UP? 40000\r");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds <corpus folder>\n";
    return 2;
  }
  fuzz::InitEnvironment();
  g_root = argv[1];
  Spectra();
  Records();
  SourceSpectra();
  Rtf();
  ArchiveAndText();
  Registry();
  CheckedFile();
  ElementDatabase();
  Modules();
  Korvan();
  return 0;
}
