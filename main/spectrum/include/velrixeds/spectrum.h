// The energy-dispersive X-ray spectrum record: counts per channel with their
// energy calibration and times, how the spectrum was measured (the six
// description records), what is shown of it and the results of its analysis.
//
// Energies are in eV unless a name says keV; gain is eV per channel, offset
// eV, times seconds. Channel i covers offset + i*gain ... offset + (i+1)*gain.
//
// What the record needs of the application (the user's element-set settings
// and the database of the elements) comes through a SpectrumContext that the
// owner sets; without one the defaults and the process database are used.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "atomdata/atomdata.h"
#include "kolmmfc/database.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "velrix/detector.h"
#include "velrix/elements.h"
#include "velrix/optics.h"
#include "velrix/sample.h"
#include "velrix/source.h"
#include "velrix/sourcedist.h"
#include "velrix/test.h"
#include "velrix/users.h"
#include "velrixeds/fitsettings.h"
#include "velrixeds/identification.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/processing.h"

namespace velrixeds {

struct PkFitRunResult;  // velrixeds/profilefit.h (fit library)

// Part-selection flags of ReadINI, WriteINI, IsEqual and AssignSpectrum.
enum SpectrumParts : int {
  SPECTRUM_OPERATOR = 0x01,
  SPECTRUM_SAMPLE = 0x02,
  SPECTRUM_TEST = 0x04,
  SPECTRUM_SOURCE = 0x08,
  SPECTRUM_DETECTOR = 0x10,
  SPECTRUM_DATA = 0x20,
  SPECTRUM_OPTICS = 0x40,
  SPECTRUM_MARKED_PEAKS = 0x80,  // registry only
  SPECTRUM_DESCRIPTIONS = 0x5F,  // every description record, no data, no marked peaks
};

// What a spectrum takes from its application.
struct SpectrumContext {
  velrix::ElementSetSettings elementSettings;
  // The database the element patterns are built from; unset or answering
  // null: the process database.
  std::function<const atomdata::ElementDBase*()> elementDatabase;
  // The user's settings of the identification and the pattern search.
  SearchSettings searchSettings;

  const atomdata::ElementDBase& Elements() const;
};

// An overlay spectrum drawn with a spectrum.
struct SimpleSpectrum {
  std::vector<uint32_t> counts;
  double gain = 1.0;      // eV/channel
  double offset = 0.0;    // eV
  double liveTime = 0.0;  // s
  std::string name;

  bool operator==(const SimpleSpectrum&) const = default;
  void AssignSpectrum(const std::string& overlayName, const class Spectrum& spectrum);
  uint32_t GetMaxCounts() const;
};

class Spectrum : public DBaseDataStruct {
 public:
  // The name of the private clipboard format whose body is the archive.
  static constexpr const char* kClipboardFormat = "Velrix EDS Spectrum";
  static constexpr int kArchiveVersion = 7;

  Spectrum();
  explicit Spectrum(std::shared_ptr<const SpectrumContext> context);
  // Copies and assignment take every member, pattern-search results
  // included, so that a spectrum never shows results of other data.
  Spectrum(const Spectrum&) = default;
  Spectrum& operator=(const Spectrum&) = default;
  Spectrum(Spectrum&&) = default;
  Spectrum& operator=(Spectrum&&) = default;
  ~Spectrum() override = default;

  void SetContext(std::shared_ptr<const SpectrumContext> context);
  const SpectrumContext& Context() const { return *context_; }

  velrix::TestStruct test;
  velrix::OperatorStruct oper;
  velrix::SampleStruct sample;
  velrix::SourceStruct source;
  velrix::DetectorStruct detector;
  velrix::OpticsStruct optics;
  double displayRange[4] = {500.0, 0.0, 0.0, 0.0};  // min/max energy (eV), min/max counts
  bool logY = false;
  bool showCPS = false;
  bool xChannels = false;
  std::vector<velrix::ElementStruct> patterns;
  MarkedPksStruct markedPks;
  MatchedElementStruct matchedEls;
  std::vector<DirectSearchStruct> directSearch;
  std::vector<uint32_t> counts;
  std::vector<uint32_t> bck;
  double countTime = 1.0;  // s
  double liveTime = 1.0;   // s
  double gain = 1.0;       // eV/channel; 0 = not calibrated
  double offset = 0.0;     // eV
  double energy = 0.0;     // keV, energy range of the acquisition
  FillFitStruct fillFit;
  std::vector<SimpleSpectrum> overlays;

  // --- Channels and energies ------------------------------------------
  ChannelMap Map() const { return ChannelMap{gain, offset, GetNPts()}; }
  unsigned GetNPts() const { return static_cast<unsigned>(counts.size()); }
  // Unchecked in release builds (asserted in debug builds).
  unsigned long GetCounts(unsigned i) const;
  // Checked: false when i is not a channel.
  bool GetCountsChecked(unsigned i, unsigned long& value) const;
  double GetEnergy(unsigned i) const { return Map().GetEnergy(i); }
  double GetBinEnergy(double x) const { return Map().GetBinEnergy(x); }
  double GetMaxEnergy() const { return Map().GetMaxEnergy(); }
  double GetMinEnergy() const { return Map().GetMinEnergy(); }
  double GetBinNum(double e) const { return Map().GetBinNum(e); }
  int GetNearestPt(double e) const { return Map().GetNearestPt(e); }
  unsigned GetBinMin() const { return Map().GetBinMin(); }
  unsigned long GetMaxCounts() const;
  void SetNPts(unsigned n);
  void SetData(unsigned n, const uint32_t* data, double countTimeS, double liveTimeS);
  bool HasBck() const { return !bck.empty(); }
  void ClearBck() { bck.clear(); }
  double GetDisplayRange(unsigned i) const;
  void SetDisplayRange(unsigned i, double v);
  // { max(offset, 500), offset + n*gain, 0, GetMaxCounts() }.
  void ResetDisplayRange();

  // --- Display transforms ------------------------------------------------
  double GetX(double energyKeV) const;
  double GetSpecX(unsigned i) const { return GetX(GetEnergy(i) * 0.001); }
  int GetIndx(double x) const;
  double GetY(double v) const;
  double GetSpecY(unsigned i) const;

  // --- Values at an energy -----------------------------------------------
  double GetI(double e) const;
  double GetBck(double e) const;
  double GetArea(double e1, double e2) const;
  double GetBckArea(double e1, double e2) const;
  double GetMaxIE(double e) const;
  // Energy calibration from the marked peaks: with two marked peaks both
  // gain and offset, else the gain only. Refused (false, calibration kept,
  // reason in error) when the energies are not positive, both peaks fall in
  // one channel, no peak is marked or the gain would not be positive.
  bool Calibrate(double e1, double e2, std::string* error = nullptr);
  // Sets gain and offset (eV; the gain positive) as Calibrate does: the
  // marked peaks stay on their channels and lose their fitted profiles.
  void SetCalibration(double gain, double offset);
  // Replaces the marked peaks by the peaks found in the counts
  // (LocatePeakChannels): each at the centre energy of its channel, its
  // height the channel's count. False, with no marked peaks, when the
  // spectrum has fewer than 3 channels.
  bool LocatePeaks();

  // --- Profile fit, identification and pattern search ----------------------
  // Defined in the fit library (velrixeds_fit, src/spectrumanalysis.cpp):
  // callers link velrixeds_fit. Each runs on the calling thread and writes
  // this spectrum; a worker thread works on a spectrum no other thread
  // touches meanwhile.

  // Fits the marked peaks with their profiles (the profile type of the
  // settings becomes the list's). The fits are cleared first; every
  // group that converges is written back, a group that fails stays
  // unfitted. False (reason in error) when a group failed, the fitter
  // stopped on an error or the stop flag was raised. `run` receives the
  // report of every group.
  bool FitMarkedPeaks(const FittedPksSettings& settings, std::string* error = nullptr,
                      const std::atomic<bool>* stop = nullptr, PkFitRunResult* run = nullptr);
  // Fits the marked peaks, then calibrates the energy from their fitted
  // energies with Calibrate(e1, e2) (eV). The calibration is applied only
  // when every peak fitted; otherwise gain and offset stay and the answer
  // is false.
  bool FitECal(const FittedPksSettings& settings, double e1, double e2, std::string* error = nullptr,
               const std::atomic<bool>* stop = nullptr);
  // Fits the marked peaks, then sets gain and offset to the least-squares
  // line through the fitted peaks and their reference energies (keV, one
  // per marked peak, at least two distinct peaks). Applied only when every
  // peak fitted and the line gives a positive gain.
  bool FitECal(const FittedPksSettings& settings, std::span<const double> referenceKeV,
               std::string* error = nullptr, const std::atomic<bool>* stop = nullptr);

  // Explains the marked peaks by the lines of the elements of the database
  // (the context's, else the current user's file) with the context's search
  // settings: fills every peak's matches and matchedEls. False (reason in
  // error, results unchanged) when no database of the elements is loaded.
  bool IdentifyElements(std::string* error = nullptr);
  // The Compton ("CS") and elastic ("ES") scatter of the source lines.
  void SearchSourceMatches();
  // Drops weakly supported elements from the identification results.
  void SelectBestElements();
  // Rates every element of the database against the counts (net of the
  // background, when there is one) into directSearch, then "ES" and "CS"
  // for an X-ray source with continuum points or lines. False (reason in
  // error, results unchanged) when no database is loaded or the spectrum
  // has no channels or no gain.
  bool DirectIdentifyElements(std::string* error = nullptr);

  // --- Life cycle and comparison ---------------------------------------
  void Default() override;
  void ClearAnalysis();
  int operator!=(const Spectrum& o) const;
  int operator!=(const DBaseDataStruct& o) const override;
  bool operator==(const Spectrum& o) const { return !(*this != o); }
  bool IsEqual(int flags, const Spectrum& o) const;
  void AssignSpectrum(const Spectrum& o, int flags);

  // --- Element patterns --------------------------------------------------
  // False when the symbol is not in the database (nothing appended).
  bool LoadElement(const std::string& symbol);
  void ReloadElements();
  void GetCSSet(velrix::ElementStruct& set) const;
  void GetESSet(velrix::ElementStruct& set) const;
  int GetNearestPattern(double energyKeV) const;
  void SetPatternScale(const velrix::ElementSetSettings& settings, velrix::ElementStruct& set) const;

  // --- Archive (".eds" body, clipboard block) --------------------------
  // Writes version 7; reads versions 1 to 7. A failed load throws
  // platform::ArchiveError and leaves the spectrum as it was.
  void Serialize(platform::Archive& ar);

  // --- Registry ------------------------------------------------------------
  void WriteINI(platform::RegKey& key, int flags) const;
  // Starts from a default spectrum, then reads the selected parts.
  void ReadINI(const platform::RegKey& key, int flags);
  // Reads the selected description parts (operator, sample, test, source,
  // detector, optics) over the present ones: every other part, and a value
  // missing from the key, stays as it is.
  void ReadDescriptionINI(const platform::RegKey& key, int flags);
  // The import defaults under "Import Spectrum" of a user's key.
  void ReadImport(const platform::RegKey& userKey);
  void WriteImport(platform::RegKey& userKey) const;
  // The same on the current user's key; nothing without one.
  void ReadImport();
  void WriteImport() const;

  // --- Database record -----------------------------------------------------
  static constexpr unsigned kNumProperties = 88;
  unsigned GetNItems() const override { return kNumProperties; }
  bool GetPropertyProps(unsigned item, unsigned& count, DBasePropertyInfo& info) const override;
  bool GetProperty(unsigned item, unsigned& count, const unsigned* rows, DBasePropertyInfo& info) const override;
  bool SetProperty(unsigned item, const unsigned* rows, const DBasePropertyInfo& info) override;
  std::string GetTableName(int item) const override;
  std::string GetIndexFieldName(int item) const override;
  std::string GetIndexName(int item) const override;
  // The property of exactly that name (userParam -1), else the user
  // parameter of that name (item 25 and its index); false when neither.
  bool GetPropertyIndex(const std::string& name, unsigned& item, int& userParam) const;

 private:
  void FillPattern(velrix::ElementStruct& set) const;
  void LoadBody(platform::Archive& ar);

  std::shared_ptr<const SpectrumContext> context_;
  // "Number Points" of the database record being read: checked against the
  // channels its stored counts hold, which are read after it.
  size_t recordPoints_ = 0;
};

// Marks a peak at an energy (keV) on the spectrum: optionally moved to the
// local maximum, its height the counts above the background there.
bool AddPkAt(MarkedPksStruct& pks, bool moveToMax, const Spectrum& spectrum, double energyKeV,
             const char* elementSymbol, const char* lineName);

// --- Files and clipboard -------------------------------------------------

// ".eds" files. False with a message naming the file and what is wrong;
// on failure the spectrum (reading) or the old file (writing) is unchanged.
bool ReadEDSFile(const std::filesystem::path& path, Spectrum& spectrum, std::string* error = nullptr);
bool WriteEDSFile(const std::filesystem::path& path, const Spectrum& spectrum, std::string* error = nullptr);

// The private clipboard block: the archive bytes.
std::vector<uint8_t> CopySpectrum(const Spectrum& spectrum);
// False (spectrum unchanged, reason in error) when the block does not read
// as a spectrum.
bool PasteSpectrum(std::span<const uint8_t> block, Spectrum& spectrum, std::string* error = nullptr);

// --- Exchange formats ----------------------------------------------------
// Every importer fills only what its format carries, commits only on
// success (the spectrum is unchanged on failure, the reason in error) and
// resets the display range.

// The spectrum text (CR LF; also the clipboard text).
std::string ExportText(const Spectrum& spectrum);
bool ImportText(std::string_view text, Spectrum& spectrum, std::string* error = nullptr);
// The XML ".dat" file.
std::string ExportXML(const Spectrum& spectrum);
bool ImportXML(std::string_view text, Spectrum& spectrum, std::string* error = nullptr);
// Kepler ".spc", either revision. A date that does not read leaves the
// creation date as it was and adds a warning.
bool ImportKepler(std::string_view text, Spectrum& spectrum, std::string* error = nullptr,
                  std::string* warning = nullptr);
// Artax text.
bool ImportArtax(std::string_view text, Spectrum& spectrum, std::string* error = nullptr);

// The source name of the XML file as an element name, and back.
std::string EncodeXmlName(std::string_view name);
std::string DecodeXmlName(std::string_view name);

// --- Source spectrum from a spectrum --------------------------------------

struct SourceLine {
  double energy = 0.0;     // keV
  double intensity = 0.0;  // keV x counts
  bool operator==(const SourceLine&) const = default;
};

struct SpectrumSourceSettings {
  // Initial values from the spectrum; lineWidthKeV is the user's "Peak Fit
  // Width" of the fitted-peak settings.
  SpectrumSourceSettings(const Spectrum& spectrum, double lineWidthKeV);

  double energy = 0.0;     // keV
  double current = 1.0;    // mA
  double lineWidth = 0.0;  // keV
  int numPoints = 100;
  std::vector<SourceLine> lines;  // ascending energy

  // Rebuilds the lines from the marked peaks; combining merges a Compton
  // peak and the elastic peak of the same source line into one line at the
  // elastic energy.
  void LoadLines(bool combine, const Spectrum& spectrum);
  // After every line of lower or equal energy; answers the index.
  int InsertLine(const SourceLine& line);
  // Changes a line's energy and moves it to its place; answers the new index
  // (-1 for a bad index or an energy that is negative or not finite).
  int SetLineEnergy(unsigned i, double energyKeV);
  // False when the result has neither continuum points nor lines.
  bool FillSource(const Spectrum& spectrum, velrix::SourceDistribution& out) const;
};

}  // namespace velrixeds
