// Writes the seed corpus of every fuzz target into <folder>/<target>/: the
// bytes the program's own writers make of small, filled records, and the
// texts of the other programs' formats as the tests lay them out. Run by
// fuzz/make_corpus.sh; the seeds are kept in the tree.
// With --check <folder> it checks instead that every document seed there
// opens with the program's reader of that document (the fuzz pass and the
// test fuzz.seeds_open run it).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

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
#include "material/fpreduction.h"
#include "material/materials.h"
#include "platform/registry.h"
#include "velrix/detector.h"
#include "velrix/optics.h"
#include "velrix/sample.h"
#include "velrix/source.h"
#include "velrix/sourcedist.h"
#include "velrix/test.h"
#include "velrix/tubegen.h"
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

template <class T>
std::string Saved(const T& record) {
  const fs::path file = fuzz::ScratchFile("saved-document");
  {
    platform::Archive ar = platform::Archive::OpenFile(file, platform::Archive::store);
    T copy = record;
    copy.Serialize(ar);
    ar.Close();
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(file);
  return bytes;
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
  Seed("fuzz_eds", "filled.eds", Saved(s));
  Seed("fuzz_eds", "default.eds", Saved(velrixeds::Spectrum()));
  // The clipboard's spectrum block (the same record) behind the reader's
  // choice byte.
  Seed("fuzz_eds", "filled.clipboard", Str(velrixeds::CopySpectrum(s)), 0);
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

// --- Documents as the program saves them ---------------------------------
// The seeds of the document readers are the bytes of the program's own save
// of each document (Archive::OpenFile, the record's Serialize, Close: what
// the documents' DoSaveDocument does), of a calibration, a results list and
// a spectrum made from a measured spectrum, so that each seed opens in the
// program and the fuzzer starts from what a user's files hold.

// The measured thin-sample standard of the acceptance suite (Cr to Zn on a
// monochromatic 17.5 keV beam), imported as the program imports its Kepler
// file, its channels summed four by four (1024 channels: smaller seeds,
// the same peaks).
velrixeds::Spectrum MeasuredSpectrum() {
  std::ifstream in(fs::path(VELRIX_FUZZ_SOURCE_DIR) / "acceptance/data/thin-standard.spc", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  velrixeds::Spectrum read;
  std::string error, warning;
  if (!velrixeds::ImportKepler(text, read, &error, &warning)) {
    std::cerr << "make_seeds: the measured spectrum does not read: " << error << "\n";
    std::exit(1);
  }
  std::vector<uint32_t> counts(read.counts.size() / 4, 0);
  for (size_t i = 0; i < counts.size() * 4; ++i) counts[i / 4] += read.counts[i];
  velrixeds::Spectrum s = read;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), read.countTime, read.liveTime);
  s.gain = read.gain * 4.0;
  s.ResetDisplayRange();
  return s;
}

// The tube of the generator as a spectrum's source (empty when the
// element database is not there).
velrix::SourceStruct Tube(const char* anode, double kV) {
  velrix::TubeGenSettings tube;
  tube.anode = anode;
  tube.voltage = kV;
  tube.current = 0.5;
  tube.step = 0.5;
  tube.beWindow = 0.0125;
  velrix::SourceDistribution dist;
  velrix::SourceStruct source;
  if (tube.Generate(dist)) source.TakeSourceDistribution(dist);
  return source;
}

material::BaseAnalyteCal Analyte(const std::string& element, const std::string& templ, double keV) {
  material::BaseAnalyteCal a;
  a.name = a.element = element;
  a.stoichiometry = element + "1";
  a.instrumentName = templ;
  a.peakEnergy = keV;
  a.peakWidth = 0.3;
  return a;
}

void Documents() {
  const velrixeds::Spectrum measured = MeasuredSpectrum();
  // The spectrum document as a user keeps it: its peaks located and marked.
  velrixeds::Spectrum peaks = measured;
  peaks.LocatePeaks();
  Seed("fuzz_eds", "thin-standard.eds", Saved(peaks));

  // An FP calibration of Fe, Ni, Cu and Zn on one template with the tube and
  // the measured spectrum's description, its lines marked, and three
  // standards, each with its composition, spectrum and intensities.
  const std::string templ = "Thin 40 kV";
  auto cal = std::make_unique<assay::MaterialCal>();
  cal->name = "Thin films";
  cal->auxText = "Standards of the thin-sample series";
  const struct {
    const char* element;
    double keV;
  } analytes[] = {{"Fe", 6.404}, {"Ni", 7.478}, {"Cu", 8.048}, {"Zn", 8.639}};
  std::vector<assay::TemplateLineStruct> marked;
  for (unsigned i = 0; i < std::size(analytes); ++i) {
    cal->InsertAnalyte(i, Analyte(analytes[i].element, templ, analytes[i].keV));
    marked.emplace_back(analytes[i].keV, analytes[i].element, "a");
  }
  cal->SetReduction(material::FundamentalParameters);
  cal->UpdateTemplatePks(templ, marked);
  assay::TemplateStruct& t = cal->GetTemplate(0);
  t.settings.spectrum = measured;
  t.settings.spectrum.counts.clear();
  t.settings.spectrum.bck.clear();
  t.settings.spectrum.source = Tube("Mo", 40.0);
  const struct {
    const char* name;
    double C[4];
  } standards[] = {{"TF-1", {40.0, 30.0, 20.0, 10.0}}, {"TF-2", {10.0, 20.0, 30.0, 40.0}}, {"TF-3", {25.0, 25.0, 25.0, 25.0}}};
  for (const auto& st : standards) {
    assay::StandardCal& standard = cal->GetCalStandard(static_cast<unsigned>(cal->AddStandard()));
    standard.name = st.name;
    for (unsigned i = 0; i < std::size(analytes); ++i) standard.SetC(i, st.C[i], 0.1);
    cal->SetStandardSpectrum1(standard, templ, measured, assay::QDriftClear);
    for (unsigned i = 0; i < std::size(analytes); ++i) standard.SetI(i, 120.0 * st.C[i], std::sqrt(120.0 * st.C[i]));
  }
  Seed("fuzz_cal", "thin-films.cal", Saved(*cal));

  // The results of two unknowns quantified with it.
  auto results = std::make_unique<assay::QntSamples>();
  const double found[][4] = {{35.2, 27.9, 22.4, 14.5}, {12.1, 18.8, 31.0, 38.1}};
  for (unsigned k = 0; k < 2; ++k) {
    assay::QntSampleStruct unknown;
    unknown.name = "Unknown " + std::to_string(k + 1);
    unknown.cal = *cal;
    unknown.data = cal->ownStandard;
    unknown.SetSpectrum(templ, measured);
    for (unsigned i = 0; i < std::size(analytes); ++i) {
      unknown.data.SetI(i, 120.0 * found[k][i], std::sqrt(120.0 * found[k][i]));
      unknown.data.SetC(i, found[k][i], 0.2);
    }
    unknown.iterations = 4;
    unknown.status = "Success";
    results->Add(unknown);
  }
  Seed("fuzz_qnt", "thin-films.qnt", Saved(*results));

  // Gold on nickel on a copper base: a multi-layer calibration of FP layer
  // calibrations on template "T", and the result of a sample measured with
  // it, with its spectrum, intensities and thicknesses.
  const velrix::SourceStruct rh = Tube("Rh", 40.0);
  auto layer = [&](const std::string& name, const char* element, double keV, material::CalcTypes type,
                   double density, double thicknessCm) {
    assay::MaterialCal lc;
    lc.name = name + " layer";
    lc.InsertAnalyte(0, Analyte(element, "T", keV));
    lc.SetReduction(material::FundamentalParameters);
    auto* fp = static_cast<material::FPReduction*>(lc.GetReduction());
    fp->SetCalcType(type);
    fp->SetThinFilm(thicknessCm > 0.0);
    lc.thicknessAnalyte = element;
    lc.ownStandard.SetC(0, 100.0, 0.0);
    lc.ownStandard.density = density;
    lc.ownStandard.thickness = thicknessCm;
    lc.GetTemplate(0).settings.spectrum.source = rh;
    layers::LayerCal l;
    l.name = name;
    l.SetCal(lc);
    l.standardType = layers::CalibrationStandards;
    return l;
  };
  auto stack = std::make_unique<layers::QntLayerCal>();
  stack->name = "Au on Ni on Cu";
  stack->InsertLayer(0, layer("Au", "Au", 9.713, material::CalcThickness, 19.32, 1e-4));
  stack->InsertLayer(1, layer("Ni", "Ni", 7.478, material::CalcThickness, 8.908, 4e-4));
  stack->InsertLayer(2, layer("Cu", "Cu", 8.048, material::CalcConcentrations, 8.96, 0.0));
  stack->layers[2].fixed = true;
  stack->SyncLineSets();
  Seed("fuzz_mal", "au-ni-cu.mal", Saved(*stack));
  auto layered = std::make_unique<layers::QntLayersSamples>();
  layers::QntLayersSample plated;
  plated.name = "Contact 12";
  plated.cal = *stack;
  plated.data = layers::LayerStandardCal(plated.cal);
  velrixeds::Spectrum onT = measured;
  onT.source = rh;
  onT.optics.sampleIncident = 45.0;
  onT.optics.sampleTakeoff = 45.0;
  plated.SetSpectrum("T", onT);
  const double intensity[] = {850.0, 2300.0, 15400.0};
  for (unsigned k = 0; k < plated.data.layers.size() && k < 3; ++k) plated.data.layers[k].SetI(0, intensity[k], 9.0);
  layered->samples.push_back(plated);
  Seed("fuzz_mlq", "au-ni-cu.mlq", Saved(*layered));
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
  Seed("fuzz_cal", "steel.cal", Saved(*cal));
  const std::string text = fuzz::ExportMaterialText(*cal);
  Seed("fuzz_cal", "steel.txt", text.substr(text.find('\n') + 1), 1);

  auto layered = std::make_unique<layers::QntLayerCal>();
  layered->name = "Coating";
  Seed("fuzz_mal", "coating.mal", Saved(*layered));

  auto results = std::make_unique<assay::QntSamples>();
  assay::QntSampleStruct unknown;
  unknown.name = "Bolt 7";
  unknown.cal = *cal;
  results->Add(unknown);
  Seed("fuzz_qnt", "bolt.qnt", Saved(*results));
  Seed("fuzz_qnt", "empty.qnt", Saved(assay::QntSamples()));

  auto layeredResults = std::make_unique<layers::QntLayersSamples>();
  layers::QntLayersSample coated;
  coated.name = "Panel 3";
  coated.cal = *layered;
  layeredResults->samples.push_back(coated);
  Seed("fuzz_mlq", "panel.mlq", Saved(*layeredResults));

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

// --- The check that every document seed opens -----------------------------

// Reads a document file as its document's open does (the archive of the
// record, read through its Serialize); the reason when it does not read.
template <class T>
std::string OpenArchiveDocument(const fs::path& file) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(file, platform::Archive::load);
    auto read = std::make_unique<T>();
    read->Serialize(ar);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Every seed of the document readers' targets with a document's extension
// opens with the program's reader of that document; each document type has
// at least one such seed. The exit status says whether all did.
int CheckDocuments(const fs::path& corpus) {
  const struct {
    const char* target;
    const char* extension;
    std::string (*open)(const fs::path&);
  } kinds[] = {
      {"fuzz_eds", ".eds",
       [](const fs::path& f) {
         velrixeds::Spectrum s;
         std::string error;
         return velrixeds::ReadEDSFile(f, s, &error) ? std::string() : (error.empty() ? "refused" : error);
       }},
      {"fuzz_cal", ".cal", OpenArchiveDocument<assay::MaterialCal>},
      {"fuzz_qnt", ".qnt", OpenArchiveDocument<assay::QntSamples>},
      {"fuzz_mal", ".mal", OpenArchiveDocument<layers::QntLayerCal>},
      {"fuzz_mlq", ".mlq", OpenArchiveDocument<layers::QntLayersSamples>},
  };
  int failed = 0;
  for (const auto& kind : kinds) {
    int seeds = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus / kind.target, ec)) {
      if (entry.path().extension() != kind.extension) continue;
      ++seeds;
      const std::string why = kind.open(entry.path());
      if (!why.empty()) {
        std::cerr << "make_seeds: the seed " << entry.path().string() << " does not open as a " << kind.extension
                  << " document: " << why << "\n";
        ++failed;
      }
    }
    if (seeds == 0) {
      std::cerr << "make_seeds: " << (corpus / kind.target).string() << " holds no " << kind.extension << " seed\n";
      ++failed;
    }
  }
  if (failed == 0) std::cout << "make_seeds: every document seed opens as its document\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--check") {
    fuzz::InitEnvironment();
    return CheckDocuments(argv[2]);
  }
  if (argc != 2) {
    std::cerr << "usage: make_seeds <corpus folder> | make_seeds --check <corpus folder>\n";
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
  Documents();
  Korvan();
  return 0;
}
