/*
 * Keeps a measured spectrum with its calibration, conditions, marked peaks and element patterns,
 * and converts between energies, channels and display values. Gain, offset and the energies passed
 * to the count lookups are in eV, while marked peaks and pattern lines are in keV, hence the many
 * factors of 1000. Patterns take their element data and settings from a context that can be shared
 * between spectra. Files and the clipboard use the same archive format, and loading fills a copy
 * that replaces the target only when everything has been read.
 */
#include "velrixeds/spectrum.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <sstream>

#include "archivecheck.h"

namespace velrixeds {

namespace {

constexpr double kHcKeVAngstrom = 12.3981;

// Spectra without a context of their own share this one. It is built at the first call, so it is
// ready even for a spectrum constructed during static initialization.
std::shared_ptr<const SpectrumContext> DefaultContext() {
  static const auto context = std::make_shared<const SpectrumContext>();
  return context;
}

// Channel index of a fractional channel (floor), clamped to 0 ... n-1.
unsigned FloorChannel(double x, unsigned n) {
  // Needs n > 0, since n - 1 would wrap around. The limits are tested on the double before the
  // cast, because casting a value outside the unsigned range is undefined; the negated test also
  // sends NaN to channel 0.
  const double k = std::floor(x);
  if (!(k > 0)) return 0;
  if (k >= n - 1) return n - 1;
  return static_cast<unsigned>(k);
}

// Interpolates linearly between channel centres, which lie at offset + (k + 0.5) * gain. With gain
// 10, offset 0 and counts 100 and 200 in channels 4 and 5, e = 50 falls halfway between the
// centres 45 and 55 and gives 150. Below the first centre the line through the first two channels
// is extended; from the last centre on, the last count is returned.
double Interpolate(const std::vector<uint32_t>& v, double e, double gain, double offset) {
  const unsigned n = static_cast<unsigned>(v.size());
  if (gain == 0 || n == 0) return 0.0;
  const unsigned k = FloorChannel((e - offset) / gain - 0.5, n);
  if (k == n - 1) return v[k];
  const double lo = v[k], hi = v[k + 1];
  return lo + (e - offset - (k + 0.5) * gain) * (hi - lo) / gain;
}

// Trapezoid area from channel i1 to i2; 0 when a channel is -1 (the
// spectrum has no gain or no channels).
double Area(const std::vector<uint32_t>& v, int i1, int i2) {
  if (i1 < 0 || i2 < 0) return 0.0;
  // The end channels count half and those between fully: 10, 20, 30 give 20 + 20 = 40. The result
  // is in counts, not multiplied by the gain, and i1 = i2 gives that channel's count.
  double a = 0.5 * (static_cast<double>(v[i1]) + v[i2]);
  for (int i = i1 + 1; i < i2; ++i) a += v[i];
  return a;
}

}  // namespace

// The hook is asked at every call, and a null result falls back to the built-in database.
const atomdata::ElementDBase& SpectrumContext::Elements() const {
  if (elementDatabase)
    if (const atomdata::ElementDBase* db = elementDatabase()) return *db;
  return atomdata::GetDBase();
}

// Takes only what is needed to draw and scale the counts. The counts are copied, so later changes
// to the spectrum do not reach the overlay.
void SimpleSpectrum::AssignSpectrum(const std::string& overlayName, const Spectrum& spectrum) {
  name = overlayName;
  gain = spectrum.gain;
  offset = spectrum.offset;
  liveTime = spectrum.liveTime;
  counts = spectrum.counts;
}

uint32_t SimpleSpectrum::GetMaxCounts() const {
  return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

Spectrum::Spectrum() : context_(DefaultContext()) { Default(); }

// A null context is replaced by the shared default, here and in SetContext, so the pattern code
// needs no null test.
Spectrum::Spectrum(std::shared_ptr<const SpectrumContext> context)
    : context_(context ? std::move(context) : DefaultContext()) {
  Default();
}

void Spectrum::SetContext(std::shared_ptr<const SpectrumContext> context) {
  context_ = context ? std::move(context) : DefaultContext();
}

unsigned long Spectrum::GetCounts(unsigned i) const {
  assert(i < counts.size());
  return counts[i];
}

// Leaves value unchanged when the channel does not exist, whereas GetCounts only asserts the
// index.
bool Spectrum::GetCountsChecked(unsigned i, unsigned long& value) const {
  if (i >= counts.size()) return false;
  value = counts[i];
  return true;
}

unsigned long Spectrum::GetMaxCounts() const {
  // Channels below GetBinMin do not count towards the maximum. The size test is needed because
  // max_element on an empty range returns the end, which must not be dereferenced.
  const unsigned first = GetBinMin();
  if (first >= counts.size()) return 0;
  return *std::max_element(counts.begin() + first, counts.end());
}

// Sets every count to zero, even when the number of channels stays the same. The background is not
// resized; while its size differs, GetBck and GetBckArea give 0.
void Spectrum::SetNPts(unsigned n) { counts.assign(n, 0); }

// data must hold n values and may be null only when n is 0.
void Spectrum::SetData(unsigned n, const uint32_t* data, double countTimeS, double liveTimeS) {
  if (n != counts.size()) SetNPts(n);
  if (n) std::copy(data, data + n, counts.begin());
  countTime = countTimeS;
  liveTime = liveTimeS;
}

double Spectrum::GetDisplayRange(unsigned i) const {
  assert(i < 4);
  return i < 4 ? displayRange[i] : 0.0;
}

void Spectrum::SetDisplayRange(unsigned i, double v) {
  assert(i < 4);
  if (i < 4) displayRange[i] = v;
}

// Spans the x range from the lowest energy to the upper edge of the last channel, in eV, and y
// from 0 to the maximum. Call it after counts, gain and offset are set, as it reads all three.
void Spectrum::ResetDisplayRange() {
  displayRange[0] = GetMinEnergy();
  displayRange[1] = offset + GetNPts() * gain;
  displayRange[2] = 0.0;
  displayRange[3] = static_cast<double>(GetMaxCounts());
}

double Spectrum::GetX(double energyKeV) const { return xChannels ? GetBinNum(1000.0 * energyKeV) : energyKeV; }

// Inverse of GetX up to rounding: x is a channel number or an energy in keV, depending on
// xChannels.
int Spectrum::GetIndx(double x) const {
  return xChannels ? RoundHalfAway(x) : RoundHalfAway(GetBinNum(x * 1000.0));
}

double Spectrum::GetY(double v) const {
  if (!logY) return v;
  // Zero has no logarithm, so empty channels are drawn at -5, as if they held 0.00001.
  return v <= 0 ? -5.0 : std::log10(v);
}

double Spectrum::GetSpecY(unsigned i) const {
  assert(i < counts.size());
  if (i >= counts.size()) return GetY(0.0);
  double v = counts[i];
  // A live time of 0 would divide by zero, so the plain counts are shown then.
  if (showCPS && liveTime != 0) v /= liveTime;
  return GetY(v);
}

double Spectrum::GetI(double e) const { return Interpolate(counts, e, gain, offset); }

double Spectrum::GetBck(double e) const {
  if (bck.size() != counts.size()) return 0.0;
  return Interpolate(bck, e, gain, offset);
}

double Spectrum::GetArea(double e1, double e2) const {
  if (counts.empty()) return 0.0;
  return Area(counts, GetNearestPt(e1), GetNearestPt(e2));
}

double Spectrum::GetBckArea(double e1, double e2) const {
  if (counts.empty() || bck.size() != counts.size()) return 0.0;
  return Area(bck, GetNearestPt(e1), GetNearestPt(e2));
}

// Climbs from the channel at e to the nearest local maximum on the rising side and returns its
// energy in eV. It does not look for the highest peak of the whole spectrum.
double Spectrum::GetMaxIE(double e) const {
  const unsigned n = GetNPts();
  if (gain == 0 || n == 0) return e;
  unsigned h = FloorChannel((e - offset) / gain - 0.5, n);
  // Between two centres, an interpolated value below counts[h] means the counts fall to the right,
  // so the climb goes left. With counts 5, 9, 7, 3 and e between channels 2 and 3, h starts at 2
  // and ends at 1. Because the loops use >=, a flat top is crossed to its far end.
  const bool down = h > 0 && (h == n - 1 || GetI(e) < counts[h]);
  if (down) {
    while (h > 0 && counts[h - 1] >= counts[h]) --h;
  } else {
    while (h + 1 < n && counts[h + 1] >= counts[h]) ++h;
  }
  return GetEnergy(h);
}

// Two marked peaks determine both gain and offset; with any other number only the first peak and
// e1 are used and the offset is kept. The energies are in eV, e1 for the first peak and e2 for the
// second. On refusal nothing has been changed.
bool Spectrum::Calibrate(double e1, double e2, std::string* error) {
  auto refuse = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  const unsigned numPks = markedPks.GetNumPks();
  if (numPks == 0) return refuse("No peak is marked to calibrate with.");
  double newGain = gain, newOffset = offset;
  if (numPks == 2) {
    if (!(e1 > 0) || !(e2 > 0)) return refuse("The calibration energies must be positive.");
    const double c1 = GetBinNum(1000.0 * markedPks.GetPk(0).energy);
    const double c2 = GetBinNum(1000.0 * markedPks.GetPk(1).energy);
    if (c1 == c2) return refuse("Both marked peaks lie in the same channel.");
    // Solves for the line through both channel centres. Peaks in channels 100 and 300 at 1005 and
    // 3005 eV give a gain of 2000 / 200 = 10 and an offset of 1005 - 10 * 100.5 = 0.
    newGain = (e2 - e1) / (c2 - c1);
    newOffset = e1 - newGain * (c1 + 0.5);
  } else {
    if (!(e1 > 0)) return refuse("The calibration energy must be positive.");
    const double c1 = GetBinNum(1000.0 * markedPks.GetPk(0).energy);
    newGain = (e1 - offset) / (c1 + 0.5);
  }
  // Energies assigned in the wrong order give a negative gain and end here; the negated test also
  // catches NaN.
  if (!(newGain > 0) || !std::isfinite(newGain) || !std::isfinite(newOffset))
    return refuse("The calibration would give a gain that is not positive.");
  SetCalibration(newGain, newOffset);
  return true;
}

void Spectrum::SetCalibration(double newGain, double newOffset) {
  if (newGain == gain && newOffset == offset) return;
  if (!(gain > 0)) {  // no scale before: nothing to carry over
    gain = newGain;
    offset = newOffset;
    return;
  }
  // The marked peaks stay on their channels: their energies, widths and
  // background lines follow the new calibration. Their fitted profiles were
  // fitted on the old energy scale and are cleared.
  const double scale = newGain / gain;
  // Keeps the distance from the offset constant in channels. With offset 0 and the gain going from
  // 10 to 20, a peak at 6.4 keV moves to 12.8 keV.
  const auto moved = [&](double keV) { return (newOffset + scale * (1000.0 * keV - offset)) / 1000.0; };
  for (unsigned i = 0; i < markedPks.GetNumPks(); ++i) {
    MarkedPk& pk = markedPks.GetPk(i);
    // Read before energy and slope change, because the new intercept is chosen so that the
    // background under the peak keeps this value. The slope is per keV and so shrinks as the scale
    // grows.
    const double bckAtPeak = pk.GetPkBck();
    pk.energy = moved(pk.energy);
    pk.width *= scale;
    pk.bckSlope /= scale;
    pk.bckIntercept = bckAtPeak - pk.bckSlope * pk.energy;
    pk.energyShift = 0.0;
    pk.energyScale = 1.0;
    pk.ClearFit();
  }
  // Assigned only after the loop, since moved reads the old offset for every peak.
  gain = newGain;
  offset = newOffset;
}

void Spectrum::Default() {
  test.Default();
  oper.Default();
  sample.Default();
  source.Default();
  detector.Default();
  optics.Default();
  fillFit.Default();
  counts.clear();
  patterns.clear();
  bck.clear();
  // Times of 1 rather than 0 keep count rates defined for an empty spectrum.
  countTime = liveTime = 1.0;
  gain = 1.0;
  offset = 0.0;
  energy = 0.0;
  markedPks.ClearPks();
  matchedEls.elements.clear();
  directSearch.clear();
  // Must follow the resets of counts, gain and offset, from which the range is computed.
  ResetDisplayRange();
  logY = showCPS = xChannels = false;
  recordPoints_ = 0;
}

// Drops the results of the analysis but keeps counts, calibration and measuring conditions.
void Spectrum::ClearAnalysis() {
  patterns.clear();
  markedPks.ClearPks();
  matchedEls.elements.clear();
  directSearch.clear();
  bck.clear();
}

// Returns 1 for different and 0 for equal. Patterns, matched elements and direct search results
// are not compared.
int Spectrum::operator!=(const Spectrum& o) const {
  if (test != o.test || oper != o.oper || sample != o.sample || source != o.source || detector != o.detector ||
      optics != o.optics)
    return 1;
  if (countTime != o.countTime || liveTime != o.liveTime || gain != o.gain || offset != o.offset) return 1;
  // Equal peak numbers are required before the loop below may index both peak lists.
  if (counts.size() != o.counts.size() || markedPks.GetNumPks() != o.markedPks.GetNumPks()) return 1;
  if (logY != o.logY || showCPS != o.showCPS || xChannels != o.xChannels || energy != o.energy) return 1;
  if (bck.size() != o.bck.size() || fillFit != o.fillFit) return 1;
  if (counts != o.counts || bck != o.bck) return 1;
  for (int i = 0; i < 4; ++i)
    if (displayRange[i] != o.displayRange[i]) return 1;
  for (unsigned i = 0; i < markedPks.GetNumPks(); ++i)
    if (markedPks.GetPk(i) != o.markedPks.GetPk(i)) return 1;
  return 0;
}

int Spectrum::operator!=(const DBaseDataStruct& o) const {
  // An object of another type counts as different.
  const auto* s = dynamic_cast<const Spectrum*>(&o);
  return s ? (*this != *s) : 1;
}

bool Spectrum::IsEqual(int flags, const Spectrum& o) const {
  if ((flags & SPECTRUM_OPERATOR) && oper != o.oper) return false;
  if ((flags & SPECTRUM_SAMPLE) && sample != o.sample) return false;
  if ((flags & SPECTRUM_TEST) && test != o.test) return false;
  if ((flags & SPECTRUM_SOURCE) && source != o.source) return false;
  if ((flags & SPECTRUM_DETECTOR) && detector != o.detector) return false;
  if ((flags & SPECTRUM_OPTICS) && optics != o.optics) return false;
  // Compares only the number of channels, not the counts in them.
  if ((flags & SPECTRUM_DATA) && counts.size() != o.counts.size()) return false;
  return true;
}

// Copies the groups chosen by flags. Marked peaks, patterns and background belong to no group and
// stay those of this spectrum.
void Spectrum::AssignSpectrum(const Spectrum& o, int flags) {
  if (flags & SPECTRUM_SAMPLE) sample = o.sample;
  if (flags & SPECTRUM_TEST) test = o.test;
  if (flags & SPECTRUM_OPERATOR) oper = o.oper;
  if (flags & SPECTRUM_SOURCE) source = o.source;
  if (flags & SPECTRUM_DETECTOR) detector = o.detector;
  if (flags & SPECTRUM_DATA) {
    std::copy(o.displayRange, o.displayRange + 4, displayRange);
    logY = o.logY;
    showCPS = o.showCPS;
    xChannels = o.xChannels;
    counts = o.counts;
    countTime = o.countTime;
    liveTime = o.liveTime;
    gain = o.gain;
    offset = o.offset;
    energy = o.energy;
  }
  if (flags & SPECTRUM_OPTICS) optics = o.optics;
}

// --- Element patterns ------------------------------------------------------

void Spectrum::GetCSSet(velrix::ElementStruct& set) const {
  set.name = "Compton Scattered Source";
  set.symbol = "CS";
  // One entry per source line, so the indices match those of the source. A line with energy 0
  // keeps its empty entry, as its wavelength would need a division by zero.
  set.lines.assign(source.lines.size(), velrix::LineStruct{});
  const double dl = optics.GetComptonWavelengthShift();
  for (size_t i = 0; i < source.lines.size(); ++i) {
    const double e = source.lines[i].energy;
    if (e == 0) continue;
    auto& line = set.lines[i];
    // Compton scattering adds a fixed shift to the wavelength, so the energy is converted to a
    // wavelength and back. A line of 12.3981 keV has 1 angstrom; a shift of 0.024 gives 12.3981 /
    // 1.024, about 12.11 keV.
    line.energy = kHcKeVAngstrom / (dl + kHcKeVAngstrom / e);
    line.intensity = 1.0;
    line.iupacName = line.siegbahnName = "CS";
  }
}

void Spectrum::GetESSet(velrix::ElementStruct& set) const {
  set.name = "Elastic Scattered Source";
  set.symbol = "ES";
  set.lines.clear();
  for (const auto& s : source.lines) {
    velrix::LineStruct line;
    line.energy = s.energy;
    line.intensity = 1.0;
    line.iupacName = line.siegbahnName = "ES";
    set.lines.push_back(line);
  }
}

// Ties the pattern to one reference line chosen within the spectrum's energy range. Scale type 1
// takes the measured counts at that line, other types the fixed number from the settings. With no
// line in range the set keeps its previous scale.
void Spectrum::SetPatternScale(const velrix::ElementSetSettings& settings, velrix::ElementStruct& set) const {
  const int k = set.GetMaxPkPos(GetMinEnergy() / 1000.0, GetMaxEnergy() / 1000.0);
  if (k < 0) return;
  set.referenceIntensity = set.GetPk(k).intensity;
  set.patternScale = settings.scaleType == 1 ? GetI(1000.0 * set.GetPk(k).energy) : settings.scaleNumber;
}

// Needs set.symbol to be filled in. ES and CS are built from the source lines and other symbols
// from the database; an unknown symbol adds no lines. Scaling comes last because it searches the
// finished lines.
void Spectrum::FillPattern(velrix::ElementStruct& set) const {
  const SpectrumContext& ctx = Context();
  const atomdata::ElementDBase& db = ctx.Elements();
  std::vector<velrix::EscapePkStruct> escapes;
  if (ctx.elementSettings.includeEscape)
    velrix::LoadEscapePks(db, detector.medium, escapes, ctx.elementSettings.escapeAlphaOnly);
  if (set.symbol == "ES") {
    GetESSet(set);
  } else if (set.symbol == "CS") {
    GetCSSet(set);
  } else if (const atomdata::Element* el = db.GetElement(set.symbol)) {
    set.SetElement(*el, escapes, ctx.elementSettings.escapeAlphaOnly || ctx.elementSettings.alphaOnly);
  }
  SetPatternScale(ctx.elementSettings, set);
}

bool Spectrum::LoadElement(const std::string& symbol) {
  // Checked here because FillPattern passes over an unknown symbol silently, which would add an
  // empty pattern.
  if (symbol != "ES" && symbol != "CS" && !Context().Elements().GetElement(symbol)) return false;
  velrix::ElementStruct set;
  set.symbol = symbol;
  FillPattern(set);
  patterns.push_back(std::move(set));
  return true;
}

// Rebuilds the lines of all loaded patterns from the current settings, source, detector and
// optics. Each set is cleared first so that old lines do not remain beside the new ones.
void Spectrum::ReloadElements() {
  for (auto& set : patterns) {
    set.ClearPks();
    FillPattern(set);
  }
}

// Goes by distance alone, not by line intensity. On a tie the earlier pattern wins, and -1 means
// there are no lines at all.
int Spectrum::GetNearestPattern(double energyKeV) const {
  int best = -1;
  double bestDiff = 0;
  for (size_t p = 0; p < patterns.size(); ++p)
    for (const auto& line : patterns[p].lines) {
      const double d = std::fabs(line.energy - energyKeV);
      if (best < 0 || d < bestDiff) best = static_cast<int>(p), bestDiff = d;
    }
  return best;
}

bool AddPkAt(MarkedPksStruct& pks, bool moveToMax, const Spectrum& spectrum, double energyKeV,
             const char* elementSymbol, const char* lineName) {
  MarkedPk pk;
  pk.energy = energyKeV;
  if (moveToMax) pk.energy = spectrum.GetMaxIE(energyKeV * 1000.0) * 0.001;
  // The height is net of background and is taken after the possible move to the maximum, so it
  // belongs to the final energy.
  pk.height = spectrum.GetI(pk.energy * 1000.0) - spectrum.GetBck(pk.energy * 1000.0);
  pk.elementSymbol = elementSymbol ? elementSymbol : "";
  pk.lineName = lineName ? lineName : "";
  return pks.AddPk(pk);
}

// --- Archive -----------------------------------------------------------------

namespace {

const std::string kSerializeName = "SpectrumSerialize";

void WriteArray(platform::Archive& ar, const std::vector<uint32_t>& v) {
  ar.WriteCount(v.size());
  for (uint32_t x : v) ar << x;
}

// Passes 4 to ReadCount, the size in bytes of one stored element.
void ReadArray(platform::Archive& ar, std::vector<uint32_t>& v) {
  const uint32_t n = ar.ReadCount(4);
  v.resize(n);
  for (uint32_t& x : v) ar >> x;
}

// "int m and m doubles" of the older versions.
void SkipDoubles(platform::Archive& ar) {
  const uint32_t m = detail::ReadIntCount(ar, 8, kSerializeName);
  // Widened before multiplying, so that a large count cannot overflow 32 bits.
  ar.ReadBytes(static_cast<size_t>(m) * 8);
}

bool ReadBoolInt(platform::Archive& ar) { return detail::ReadInt(ar) != 0; }

// Times, the source's voltage and current and the geometry's angles that are
// no finite numbers come only from a damaged file: every rate, every
// intensity of the physics and the spectrum's other formats (which hold
// numbers only) would carry them on.
void RefuseNonFiniteConditions(const Spectrum& s) {
  const struct {
    double value;
    const char* what;
  } values[] = {
      {s.liveTime, "live time"},
      {s.countTime, "real time"},
      {s.source.voltage, "source voltage"},
      {s.source.current, "source current"},
      {s.optics.sampleIncident, "incidence angle"},
      {s.optics.sampleTakeoff, "take-off angle"},
      {s.optics.detectorRotation, "detector rotation"},
  };
  for (const auto& v : values)
    if (!std::isfinite(v.value))
      throw platform::ArchiveError(platform::ArchiveError::generic, kSerializeName,
                                   std::string("the ") + v.what + " of the spectrum is not a finite number");
}

}  // namespace

void Spectrum::Serialize(platform::Archive& ar) {
  if (ar.IsLoading()) {
    // Loading works on a copy, which also carries over the context. If reading or the check
    // throws, this object is still as it was.
    Spectrum loaded(*this);
    loaded.LoadBody(ar);
    RefuseNonFiniteConditions(loaded);
    *this = std::move(loaded);
    return;
  }
  // The order of writing is the file format: LoadBody must read the same fields in the same
  // sequence. A change of layout needs a new version number and a branch there.
  oper.Serialize(ar);
  sample.Serialize(ar);
  test.Serialize(ar);
  WriteArray(ar, counts);
  source.Serialize(ar);
  detector.Serialize(ar);
  markedPks.Serialize(ar);
  matchedEls.Serialize(ar);
  // The version follows the conditions, counts and peaks, so the layout of those leading parts
  // cannot depend on it.
  ar << int32_t{kArchiveVersion};
  ar << liveTime << countTime << gain << offset << energy;
  for (double d : displayRange) ar << d;
  ar << static_cast<int32_t>(directSearch.size()) << static_cast<int32_t>(patterns.size());
  optics.Serialize(ar);
  WriteArray(ar, bck);
  ar << int32_t{logY} << int32_t{showCPS} << int32_t{xChannels};
  // Written to keep the layout; LoadBody reads it and drops it.
  ar << static_cast<int32_t>(GetBinMin());
  for (auto& d : directSearch) d.Serialize(ar);
  for (auto& p : patterns) p.Serialize(ar);
}

void Spectrum::LoadBody(platform::Archive& ar) {
  // The fill fit is not part of the archive and versions up to 5 hold no background, so values
  // from the copied spectrum would otherwise survive the load.
  fillFit.Default();
  bck.clear();
  oper.Serialize(ar);
  sample.Serialize(ar);
  test.Serialize(ar);
  ReadArray(ar, counts);
  source.Serialize(ar);
  detector.Serialize(ar);
  markedPks.Serialize(ar);
  matchedEls.Serialize(ar);
  const int32_t version = detail::ReadInt(ar);
  if (version < 1 || version > kArchiveVersion) platform::Archive::Fail(platform::ArchiveError::badIndex, kSerializeName);

  ar >> liveTime >> countTime >> gain >> offset;
  // Every channel mapping rounds (energy - offset) / gain to a channel: a
  // gain or offset that is not a finite number has no channels.
  if (!std::isfinite(gain) || !std::isfinite(offset))
    throw platform::ArchiveError(platform::ArchiveError::generic, kSerializeName,
                                 "the energy calibration of the spectrum (gain, offset) is not a finite number");
  if (version >= 4)
    ar >> energy;
  else
    energy = GetNPts() * gain * 0.001;
  for (double& d : displayRange) ar >> d;
  const uint32_t numSearch = detail::ReadIntCount(ar, DirectSearchStruct::kMinArchiveBytes, kSerializeName);
  // A pattern holds at least its version.
  const uint32_t numPatterns = detail::ReadIntCount(ar, 4, kSerializeName);
  // Optics came with version 2, the log scale with 3, background and count rate display with 6,
  // and the channel axis with 7. Values that are no longer used must still be read, or everything
  // after them would be misaligned.
  if (version <= 5) {
    if (version >= 4) {
      SkipDoubles(ar);
      optics.Serialize(ar);
      logY = ReadBoolInt(ar);
      if (version == 5) detail::ReadInt(ar);
    } else {
      SkipDoubles(ar);
      if (version >= 2) optics.Serialize(ar);
      logY = version >= 3 ? ReadBoolInt(ar) : false;
    }
    showCPS = false;
    xChannels = false;
  } else {
    optics.Serialize(ar);
    ReadArray(ar, bck);
    logY = ReadBoolInt(ar);
    showCPS = ReadBoolInt(ar);
    if (version == 6) {
      detail::ReadInt(ar);
      xChannels = false;
    } else {
      xChannels = ReadBoolInt(ar);
      detail::ReadInt(ar);  // first displayed channel: derived, not taken
    }
  }
  // A background that does not match the channels is not used anywhere.
  if (bck.size() != counts.size()) bck.clear();

  std::vector<DirectSearchStruct> search(numSearch);
  for (auto& d : search) d.Serialize(ar);
  std::vector<velrix::ElementStruct> sets(numPatterns);
  for (auto& p : sets) p.Serialize(ar);
  directSearch = std::move(search);
  patterns = std::move(sets);
  // A scale of -1 asks for a computed one. This runs last because SetPatternScale needs the counts
  // and calibration just loaded.
  for (auto& p : patterns)
    if (p.patternScale == -1.0) SetPatternScale(Context().elementSettings, p);
}

namespace {

std::string ArchiveMessage(const std::string& what, const std::exception& e) {
  if (const auto* ae = dynamic_cast<const platform::ArchiveError*>(&e)) {
    switch (ae->cause()) {
      case platform::ArchiveError::endOfFile:
        return what + ": the data end early (the file is truncated or damaged) in " + ae->name();
      case platform::ArchiveError::badIndex:
      case platform::ArchiveError::badSchema:
        return what + ": unknown or inconsistent record version in " + ae->name();
      default:
        break;
    }
  }
  return what + ": " + e.what();
}

// Common path for files and the clipboard: exceptions become a false result with a message, and
// spectrum is replaced only on success. error may be null.
bool LoadFromBytes(std::vector<uint8_t> bytes, const std::string& what, Spectrum& spectrum, std::string* error) {
  try {
    platform::Archive ar(std::move(bytes), what);
    Spectrum loaded(spectrum);
    loaded.Serialize(ar);
    spectrum = std::move(loaded);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = ArchiveMessage(what, e);
    return false;
  }
}

}  // namespace

// Reads the whole file into memory before parsing. Whenever false is returned, spectrum is
// unchanged.
bool ReadEDSFile(const std::filesystem::path& path, Spectrum& spectrum, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path.string() + ": the file cannot be opened";
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = path.string() + ": the file cannot be read";
    return false;
  }
  return LoadFromBytes(std::move(bytes), path.string(), spectrum, error);
}

bool WriteEDSFile(const std::filesystem::path& path, const Spectrum& spectrum, std::string* error) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::store);
    // Serialize also loads and is therefore not const, so a copy is stored.
    Spectrum copy(spectrum);
    copy.Serialize(ar);
    // Closed inside the try block, so that an exception from closing is reported as a failed save.
    ar.Close();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = path.string() + ": " + e.what();
    return false;
  }
}

// Yields the same bytes as the file format, which PasteSpectrum reads back.
std::vector<uint8_t> CopySpectrum(const Spectrum& spectrum) {
  platform::Archive ar;
  Spectrum copy(spectrum);
  copy.Serialize(ar);
  return ar.TakeBuffer();
}

bool PasteSpectrum(std::span<const uint8_t> block, Spectrum& spectrum, std::string* error) {
  return LoadFromBytes(std::vector<uint8_t>(block.begin(), block.end()), "clipboard", spectrum, error);
}

// Replaces all marked peaks, and clears them even when there are too few channels to search. True
// means that the search ran, not that it found a peak. Heights here are the full counts, including
// background, unlike those from AddPkAt.
bool Spectrum::LocatePeaks() {
  markedPks.ClearPks();
  if (counts.size() < 3) return false;
  for (unsigned p : LocatePeakChannels(counts, bck, Map())) {
    MarkedPk pk;
    pk.energy = GetEnergy(p) * 0.001;
    pk.height = counts[p];
    markedPks.AddPk(pk);
  }
  return true;
}

}  // namespace velrixeds
