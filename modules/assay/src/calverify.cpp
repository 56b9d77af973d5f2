// Marking template lines on spectra, taking analyte intensities from marked
// and fitted spectra, and the consistency checks of a calibration.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assay/materialcal.h"
#include "atomdata/atomdata.h"
#include "platform/resources.h"
#include "velrix/context.h"
#include "velrixeds/identify.h"
#include "velrixeds/profilefit.h"

namespace assay {

namespace {

// The texts of the calibration checks, by string id.
std::string CheckText(int id, const char* builtIn) {
  // The resource string with this id wins; the built-in text stands in when no resource has one.
  return platform::ResourceChain::Instance().FindString(id).value_or(builtIn);
}

// The mask limits IsEqual in VerifyCal to how a spectrum was measured. Counts and marked peaks are
// left out, since they differ between a standard and its template even when both were measured
// alike.
constexpr int kSpectrumDescriptionParts =
    velrixeds::SPECTRUM_SOURCE | velrixeds::SPECTRUM_DETECTOR | velrixeds::SPECTRUM_OPTICS;

// Lines closer than the detector's resolution are one peak to any fit:
// they are one set, at their intensity-weighted energy, named by the
// strongest.
struct LineSet {
  // energy and strength change as lines join: a weighted mean and a sum. strongest and
  // strongestKeV stay those of the line that opened the set, and strongestKeV is what a new line's
  // distance is measured from.
  double energy = 0.0, strength = 0.0, strongest = 0.0, strongestKeV = 0.0;
  std::string name;
};

// The sets of the lines, strongest first (the first of equal strengths
// stays first); each line joins the set whose strongest line lies within
// the resolution.
std::vector<LineSet> MergeLines(std::vector<LineSet> lines) {
  // The order makes the line that opens a set its strongest one, so the name and strongestKeV are
  // right from the start and need no update when weaker lines join.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const LineSet& x, const LineSet& y) { return x.strongest > y.strongest; });
  std::vector<LineSet> sets;
  for (const LineSet& line : lines) {
    // Measuring from the strongest line, not from the moving mean, keeps a set from creeping along
    // a chain of lines. With a resolution of 0.13 keV and lines at 6.00, 6.10 and 6.20 keV of
    // strengths 100, 50 and 10, the second joins the first (mean 6.033), but the third opens its
    // own set, being 0.20 from 6.00.
    auto near = std::find_if(sets.begin(), sets.end(), [&](const LineSet& set) {
      return std::fabs(set.strongestKeV - line.energy) < velrixeds::DetectorFWHMKeV(line.energy, 100.0);
    });
    if (near == sets.end()) {
      sets.push_back(line);
      continue;
    }
    const double total = near->strength + line.strength;
    // Lines without strength would make this a division by zero; the set then keeps the energy of
    // its first line.
    if (total > 0.0) near->energy = (near->energy * near->strength + line.energy * line.strength) / total;
    near->strength = total;
  }
  return sets;
}

}  // namespace

// --- Template lines and standard spectra -------------------------------------

void MaterialCal::UpdateTemplatePks(std::string_view templateName, const std::vector<TemplateLineStruct>& lines) {
  // The copy gives a terminated string for the c_str() calls below, which a string_view does not
  // promise.
  const std::string name(templateName);
  int t = FindTemplate(name);
  // An unknown name makes a new template that has nothing set but its name. A known template keeps
  // its settings and loses just its lines, so the lines passed in must not refer to the list
  // emptied here.
  if (t < 0) {
    TemplateStruct made;
    made.settings.name = name;
    templates_.push_back(std::move(made));
    t = static_cast<int>(templates_.size() - 1);
  } else {
    templates_[static_cast<size_t>(t)].lines.RemoveAllLines();
  }
  // This reference is taken after the push_back above, which may move the templates in memory.
  TemplateLinesStruct& kept = templates_[static_cast<size_t>(t)].lines;
  for (const TemplateLineStruct& line : lines) kept.AddLine(line);
  // The new lines must be in the template before this loop, because the standards' spectra are
  // marked from them. Old marks are cleared first, so lines dropped from the template do not
  // linger. The two resets also run for a standard that has no spectrum of this name.
  for (StandardCal& standard : standards_) {
    const int s = standard.GetSpectrumNum(name);
    if (s >= 0) {
      velrixeds::Spectrum& spectrum = standard.GetSpecStruct(static_cast<unsigned>(s)).spectrum;
      spectrum.markedPks.ClearPks();
      kept.MarkPeaks(spectrum);
    }
    standard.ResetI(*this, name.c_str());
    standard.ResetDrift(*this, name.c_str());
  }
}

// Copies detector, optics and source, the same three parts VerifyCal compares, into the template
// and the standards' spectra of that name, so that they agree afterwards. Counts and marked peaks
// stay as they are. An unknown template name changes nothing.
void MaterialCal::UpdateTemplateSpec(std::string_view templateName, const velrixeds::Spectrum& spectrum) {
  const int t = FindTemplate(templateName);
  if (t < 0) return;
  auto takeDescriptions = [&spectrum](velrixeds::Spectrum& target) {
    target.detector = spectrum.detector;
    target.optics = spectrum.optics;
    target.source = spectrum.source;
  };
  takeDescriptions(templates_[static_cast<size_t>(t)].settings.spectrum);
  for (StandardCal& standard : standards_) {
    const int s = standard.GetSpectrumNum(templateName);
    if (s >= 0) takeDescriptions(standard.GetSpecStruct(static_cast<unsigned>(s)).spectrum);
  }
}

// The qualified name is needed: inside the class a plain call would find this one-argument member
// and not the free function. Note that the calibration's own fitSettings are changed by it.
void MaterialCal::PreConditionPkFit(velrixeds::Spectrum& spectrum) { assay::PreConditionPkFit(fitSettings, spectrum); }

// Turns the energy fit on and puts the marks' background and energy corrections back to neutral:
// 0, but 1 for the scale. Energy, height and width are kept as starting values. The background
// that MarkPksFromAnalytes1 stores in bckIntercept is discarded too, so the order of the two calls
// matters.
void PreConditionPkFit(QNTProfileFitSettings& settings, velrixeds::Spectrum& spectrum) {
  settings.fitEnergy = true;
  for (velrixeds::MarkedPk& pk : spectrum.markedPks.pks) {
    pk.bckIntercept = 0.0;
    pk.bckSlope = 0.0;
    pk.interceptError = 0.0;
    pk.slopeError = 0.0;
    pk.energyShift = 0.0;
    pk.shiftError = 0.0;
    pk.energyScale = 1.0;
    pk.scaleError = 0.0;
  }
}

// Works in three steps: lines inside the analytes' windows are marked at once, visible lines near
// the windows and the scatter peaks are collected in beyond, and the last loop marks those of them
// that a marked line's fit reaches. Marks already in the spectrum are not cleared, and they count
// as marked lines in that loop.
void MaterialCal::MarkPksFromAnalytes1(std::string_view templateName, double overlapKeV,
                                       velrixeds::Spectrum& spectrum) const {
  velrix::EnsureUserElementDatabase();
  const atomdata::ElementDBase& db = atomdata::GetDBase();
  velrixeds::MarkedPksStruct& pks = spectrum.markedPks;
  // The profile fit of a marked line looks at the spectrum up to half the
  // fit width beyond it: a line of the calibration's elements whose peak
  // reaches into that range is marked too (unmarked, its counts would go
  // to the marked lines or the background), whatever its band (Mo Ll and
  // L-alpha beside Si K-alpha). Lines under 1 % of the strongest line of
  // their element there are too weak to place and are left out.
  const double fitReach = std::max(0.0, fitSettings.peakFitWidth / 2.0);
  constexpr double kWeakestShare = 0.01;
  // The line's own width is added because a peak centred outside the fit range can still reach
  // into it. With a peakFitWidth of 0.6 and a resolution of 0.13 keV, the reach is 0.3 + 0.13 =
  // 0.43 keV.
  auto reach = [fitReach](double e) { return fitReach + velrixeds::DetectorFWHMKeV(e, 100.0); };
  std::vector<velrixeds::MarkedPk> beyond;  // visible lines outside the windows, near them
  for (const material::BaseAnalyteCal& a : analytes_) {
    if (a.instrumentName != templateName) continue;
    // overlapKeV is the least full width of a window, so an analyte of peakWidth 0 still gets one.
    // With 0.2 and a peak at 6.4 keV, the window runs from 6.3 to 6.5 keV.
    const double w = std::max(a.peakWidth, overlapKeV);
    const double low = a.peakEnergy - w / 2.0, high = a.peakEnergy + w / 2.0;
    auto inWindow = [&](double e) { return e >= low && e <= high; };
    auto inReach = [&](double e) { return e >= low - reach(e) && e <= high + reach(e); };
    // The inner loop takes the analytes of other templates as well: their elements are part of the
    // same material, and their lines can fall into this window.
    for (const material::BaseAnalyteCal& b : analytes_) {
      // An element symbol the database does not know contributes no lines here; VerifyCal reports
      // it as an error.
      const atomdata::Element* element = db.GetElement(std::string_view(b.element));
      if (!element) continue;
      std::vector<LineSet> lines;
      for (unsigned e = 0; e < element->GetNumEdges(); ++e) {
        const atomdata::Edge& edge = element->GetEdge(e);
        for (unsigned l = 0; l < edge.GetNumLines(); ++l) {
          const atomdata::Line& line = edge.GetLine(l);
          LineSet one;
          // A single line starts as a set of its own, so its energy and strength are stored twice,
          // once as the mean and sum and once as the strongest line.
          one.energy = one.strongestKeV = line.energy;
          one.strength = one.strongest = edge.GetLineI(l);
          one.name = line.GetSiegbahnName(edge.shell).substr(0, 255);
          lines.push_back(std::move(one));
        }
      }
      std::vector<LineSet> sets = MergeLines(std::move(lines));
      // The sets of the whole element are the same for every window, so a
      // set marked from two analytes' windows is one marked peak.
      std::erase_if(sets, [&](const LineSet& set) { return !inReach(set.energy); });
      // MergeLines orders by the strongest single line, but the scaling below needs the greatest
      // sum in front. Lines of 100, 60 and 50 of which the last two merge give sets of 100 and
      // 110, and the second must lead.
      std::stable_sort(sets.begin(), sets.end(),
                       [](const LineSet& x, const LineSet& y) { return x.strength > y.strength; });
      // Without strengths there is nothing to scale heights by, and the division further down
      // would be by zero. The sets in the window are then marked with no test of visibility; with
      // no sets in reach, nothing happens.
      if (sets.empty() || sets.front().strength == 0.0) {
        for (const LineSet& set : sets) {
          if (!inWindow(set.energy)) continue;
          velrixeds::MarkedPk pk;
          pk.energy = set.energy;
          pk.height = -set.strength;
          pk.elementSymbol = b.element;
          pk.lineName = set.name;
          pks.AddPk(pk);
        }
        continue;
      }
      const double strongest = sets.front().strength;
      // The spectrum is read in eV, while line energies are in keV. The intensity at the strongest
      // set gives the scale for the others: with 400 there, a set of a quarter of its strength is
      // expected at 100.
      const double i0 = spectrum.GetI(sets.front().energy * 1000.0);
      // The analyte's own line (the set nearest its peak energy) is kept
      // whatever this spectrum shows: without it no intensity could be
      // taken for the analyte.
      double ownKeV = -1.0;
      // The value -1 matches no line, so for another element, or with no set in the window, the
      // exception made for the analyte's own line does not apply.
      if (b.element == a.element) {
        double best = HUGE_VAL;
        for (const LineSet& set : sets)
          if (inWindow(set.energy) && std::fabs(set.energy - a.peakEnergy) < best) {
            best = std::fabs(set.energy - a.peakEnergy);
            ownKeV = set.energy;
          }
      }
      for (const LineSet& set : sets) {
        velrixeds::MarkedPk pk;
        pk.energy = set.energy;
        pk.height = i0 * set.strength / strongest;
        pk.elementSymbol = b.element;
        pk.lineName = set.name;
        const double background = std::max(0.0, spectrum.GetBck(pk.energy * 1000.0));
        pk.bckIntercept = background;
        pk.bckSlope = 0.0;
        // The expected height includes the background, so the two are compared with one counting
        // error taken off the first and added to the second. Over a background of 64, a height of
        // 100 passes (90 against 72) and one of 75 does not (66.3 against 72).
        const bool visible = pk.height - std::sqrt(std::max(0.0, pk.height)) >= background + std::sqrt(background);
        const bool strong = set.strength >= kWeakestShare * strongest;
        if (inWindow(set.energy)) {
          // The exact comparison of energies works because ownKeV was copied from one of these
          // sets.
          if ((visible && strong) || set.energy == ownKeV) pks.AddPk(pk);
        } else if (visible && strong) {
          // A line outside the window is just held back, because whether a fit reaches it depends
          // on marks not yet made. The same set can be put here from the windows of several
          // analytes.
          beyond.push_back(std::move(pk));
        }
      }
    }
  }
  // The source's lines scattered by the sample, elastically ("ES") and with
  // the Compton shift of the geometry ("CS"): peaks of every spectrum of
  // the template (a tube's L lines beside Si K-alpha). The two scatter
  // peaks of a line closer than the resolution (as at a few keV) are one.
  const double shift = spectrum.optics.GetComptonWavelengthShift();
  std::vector<LineSet> scattered;
  for (const velrix::SourcePoint& p : spectrum.source.lines) {
    // Written as a negated comparison, the test drops NaN values along with zero and negative
    // ones.
    if (!(p.energy > 0.0) || !(p.intensity > 0.0)) continue;
    // The elastic peak is added first, and both have the source line's intensity, so the stable
    // sort keeps it ahead. A line of intensity 50 with peaks at 2.98 and 2.96 keV that merge
    // becomes one set at 2.97 keV with strength 100, named "ES".
    for (const bool compton : {false, true}) {
      LineSet one;
      one.energy = one.strongestKeV = compton ? velrixeds::ComptonEnergy(p.energy, shift) : p.energy;
      one.strength = one.strongest = p.intensity;
      one.name = compton ? "CS" : "ES";
      scattered.push_back(std::move(one));
    }
  }
  const std::vector<LineSet> scatterSets = MergeLines(std::move(scattered));
  double strongestScatter = 0.0;
  for (const LineSet& set : scatterSets) strongestScatter = std::max(strongestScatter, set.strength);
  for (const LineSet& set : scatterSets) {
    if (set.strength < kWeakestShare * strongestScatter) continue;
    velrixeds::MarkedPk pk;
    pk.energy = set.energy;
    const double background = std::max(0.0, spectrum.GetBck(pk.energy * 1000.0));
    // This is the measured height above background, unlike the heights of the element lines above,
    // which are scaled from one reading and include it.
    pk.height = std::max(0.0, spectrum.GetI(pk.energy * 1000.0) - background);
    pk.elementSymbol = set.name;
    pk.lineName = set.name == "CS" ? "Compton" : "elastic";
    pk.bckIntercept = background;
    // Over a background of 100, a net height of 16 passes (12 against 10) and one of 12 does not
    // (8.5 against 10). Scatter peaks inside an analyte's window go this way too, so they are
    // marked by the loop below and not directly.
    if (pk.height - std::sqrt(pk.height) >= std::sqrt(background)) beyond.push_back(std::move(pk));
  }
  // A line outside the windows is marked where the fit of a marked line
  // reaches it; a line so marked widens the fit's range in turn.
  std::vector<char> taken(beyond.size(), 0);
  // Passes repeat until one adds nothing. With a mark at 1.74 keV and a reach of 0.4, a line at
  // 2.10 is taken, and that brings in one at 2.45, even if it stood earlier in the list and was
  // passed over before. The loop ends because an entry is taken at most once. With no mark to
  // start from, nothing is added.
  for (bool more = true; more;) {
    more = false;
    for (size_t k = 0; k < beyond.size(); ++k) {
      if (taken[k]) continue;
      const velrixeds::MarkedPk& pk = beyond[k];
      if (std::none_of(pks.pks.begin(), pks.pks.end(), [&](const velrixeds::MarkedPk& m) {
            return std::fabs(m.energy - pk.energy) <= reach(pk.energy);
          }))
        continue;
      taken[k] = 1;
      // AddPk must stand first: after the || it would be skipped once more is true, and the peak
      // would be lost. A call that returns false asks for no further pass.
      more = pks.AddPk(pk) || more;
    }
  }
}

// --- Intensities ------------------------------------------------------------------

void MaterialCal::AssignI(const SpectrumStruct& entry, material::BaseStandardCal& target, bool spectrumDrift,
                          bool calibrationDrift) const {
  const velrixeds::Spectrum& spectrum = entry.spectrum;
  // Intensities are divided by the live time at the end, so without one the target is left exactly
  // as it was.
  if (spectrum.liveTime == 0.0) return;
  const velrixeds::MarkedPksStruct& pks = spectrum.markedPks;
  // The index i addresses the analyte here and its intensity in the target, so both must list the
  // analytes in the same order. Analytes of other templates keep the values they have.
  for (unsigned i = 0; i < analytes_.size(); ++i) {
    const material::BaseAnalyteCal& a = analytes_[i];
    if (a.instrumentName != entry.name) continue;
    const double h = a.peakWidth / 2.0;
    double I = 0.0, e = 0.0;
    auto nearestPeak = [&]() {
      // A mark of the analyte's own element is preferred however far away it is; the nearest mark
      // of whatever element is the fallback. A negative result means there is no peak to use.
      int p = pks.FindNearestPk(a.element.c_str(), a.peakEnergy);
      if (p < 0) p = pks.FindNearestPk(a.peakEnergy);
      return p;
    };
    // The relative fit error of a peak's area from its height and width.
    auto areaError = [&](const velrixeds::MarkedPk& pk) {
      // The relative errors of height and width are added in squares and multiplied by the area,
      // so the result is in the units of the area. A height of 100 ± 3 and a width of 0.100 ±
      // 0.004 give 0.03 and 0.04, together 5 % of the area.
      const double area = pk.GetArea(pks.profile);
      // A line fitted at height 0 (absent from this spectrum) has the error
      // of its height over its width.
      if (pk.height == 0.0 && pk.width > 0.0 && pk.heightError > 0.0) {
        // The relative error of a height of 0 cannot be formed, so the area of a peak as high as
        // the error stands for it.
        velrixeds::MarkedPk unit = pk;
        unit.height = pk.heightError;
        return unit.GetArea(pks.profile);
      }
      if (pk.height * pk.width == 0.0) return 0.0;
      const double rw = pk.widthError / pk.width, rh = pk.heightError / pk.height;
      return std::sqrt(rw * rw + rh * rh) * area;
    };
    switch (fitSettings.extractionMode) {
      case QNTProfileFitSettings::FittedPeakArea: {
        const int p = nearestPeak();
        // Leaving here keeps intensity and error at 0, the pair VerifyCal recognises as a line the
        // fit did not determine.
        if (p < 0 || !pks.GetPk(static_cast<unsigned>(p)).IsFitted()) break;
        const velrixeds::MarkedPk& pk = pks.GetPk(static_cast<unsigned>(p));
        I = pk.GetArea(pks.profile);
        double e2 = std::pow(areaError(pk), 2);
        // The nearest peak counts wherever it lies; further fitted lines of the element are added
        // when they fall within half the peak width of the analyte's energy. Their errors add in
        // squares, so 3 and 4 give 5.
        for (unsigned q = 0; q < pks.GetNumPks(); ++q) {
          const velrixeds::MarkedPk& other = pks.GetPk(q);
          if (q == static_cast<unsigned>(p) || !other.IsFitted() || other.elementSymbol != a.element) continue;
          if (std::fabs(other.energy - a.peakEnergy) > h) continue;
          I += other.GetArea(pks.profile);
          e2 += std::pow(areaError(other), 2);
        }
        e = std::sqrt(e2);
        // An area without an error was not determined by the fit. Clearing it gives the same zero
        // pair as a missing peak.
        if (e == 0.0) I = 0.0;
        break;
      }
      case QNTProfileFitSettings::FittedPeakHeight: {
        const int p = nearestPeak();
        if (p < 0 || !pks.GetPk(static_cast<unsigned>(p)).IsFitted()) break;
        // The height of the one nearest peak is taken; neighbouring lines of the element are not
        // added as they are for the area.
        I = pks.GetPk(static_cast<unsigned>(p)).height;
        e = pks.GetPk(static_cast<unsigned>(p)).heightError;
        break;
      }
      case QNTProfileFitSettings::SpectrumArea: {
        const double e1 = (a.peakEnergy - h) * 1000.0, e2 = (a.peakEnergy + h) * 1000.0;
        // The gain is in eV per channel, so the factor turns a sum over channels into an area over
        // keV.
        const double perChannelKeV = spectrum.gain * 0.001;
        const double gross = std::max(0.0, spectrum.GetArea(e1, e2) * perChannelKeV);
        const double background = std::max(0.0, spectrum.GetBckArea(e1, e2) * perChannelKeV);
        const double net = gross - background;
        // A net of 0 or less leaves both values at 0. The channel width enters the error a second
        // time because the areas are already scaled by it: 10000 counts at 0.01 keV per channel
        // are 100, and sqrt(100 * 0.01) = 1 is the counting error of 100 counts times 0.01.
        if (net > 0.0) {
          I = net;
          // The Poisson error of the window's counts, scaled as they are.
          e = std::sqrt((background + net) * perChannelKeV);
        }
        break;
      }
      case QNTProfileFitSettings::SpectrumHeight: {
        const double g = spectrum.GetI(a.peakEnergy * 1000.0), b = spectrum.GetBck(a.peakEnergy * 1000.0);
        const double net = g - b;
        // Background plus net is the gross reading, so the error is the counting error of what was
        // measured, not of the difference.
        if (net > 0.0) {
          I = net;
          e = std::sqrt(b + net);
        }
        break;
      }
      default:
        break;
    }
    // This has to follow the error calculations, since a counting error is the root of counts and
    // not of a rate.
    I /= spectrum.liveTime;
    e /= spectrum.liveTime;
    // The two corrections are exclusive, and the spectrum's quick drift goes first when both are
    // asked for. It multiplies, whereas the calibration's factor divides: with 1.25, an intensity
    // of 500 becomes 400. Scaling the error alike keeps the relative error.
    if (spectrumDrift) {
      const double drift = entry.quickDrift.GetDrift(a.peakEnergy);
      I *= drift;
      e *= drift;
    } else if (calibrationDrift) {
      const double drift = GetDriftCorr(a);
      I /= drift;
      e /= drift;
    }
    // Zeros are stored too, so an intensity from an earlier fit does not survive one that found
    // nothing.
    target.SetI(i, I, e);
  }
}

// The analyte's own factor times the template's drift at the peak energy: 1.1 and 1.2 give 1.32.
// With no template of that name, the analyte's factor stands alone. AssignI divides by the result.
double MaterialCal::GetDriftCorr(const material::BaseAnalyteCal& analyte) const {
  double factor = analyte.driftCorrection;
  const int t = FindTemplate(analyte.instrumentName);
  if (t >= 0) factor *= templates_[static_cast<size_t>(t)].settings.drift.GetDrift(analyte.peakEnergy);
  return factor;
}

// --- Verification ---------------------------------------------------------------

std::vector<MaterialCal::LineOverlap> MaterialCal::UnresolvedOverlaps(std::string_view templateName) const {
  // For an analyte of this template, the mark of its element nearest its peak energy is found
  // first, and then the marks of other elements too close to that one. An unknown template gives
  // an empty list.
  std::vector<LineOverlap> found;
  const int t = FindTemplate(templateName);
  if (t < 0) return found;
  const std::vector<TemplateLineStruct>& lines = templates_[static_cast<size_t>(t)].lines.Lines();
  // The resolution of a detector of ordinary noise (100 eV); the marks of
  // one element are merged at that resolution already.
  constexpr double kNoiseEV = 100.0;
  for (unsigned i = 0; i < analytes_.size(); ++i) {
    const material::BaseAnalyteCal& a = analytes_[i];
    if (a.instrumentName != templateName) continue;
    int own = -1;
    for (size_t k = 0; k < lines.size(); ++k)
      if (lines[k].GetElement() == a.element &&
          (own < 0 || std::fabs(lines[k].energy - a.peakEnergy) <
                          std::fabs(lines[static_cast<size_t>(own)].energy - a.peakEnergy)))
        own = static_cast<int>(k);
    // An analyte with no mark of its own element has no line that could overlap; VerifyCal checks
    // for missing lines separately.
    if (own < 0) continue;
    const TemplateLineStruct& mine = lines[static_cast<size_t>(own)];
    // The limit is taken at the energy of the mark, not of the analyte. With a resolution of 0.13
    // keV it is 0.065, so a foreign mark 0.035 keV away is listed and one 0.08 away is not.
    const double half = velrixeds::DetectorFWHMKeV(mine.energy, kNoiseEV) / 2.0;
    for (const TemplateLineStruct& other : lines) {
      const std::string element = other.GetElement();
      if (element == a.element || !(std::fabs(other.energy - mine.energy) < half)) continue;
      LineOverlap o;
      o.analyte = i;
      o.energyKeV = mine.energy;
      // A mark without an element is listed as a single blank, which DescribeOverlap turns into
      // "unnamed marked peak".
      o.other = element.empty() ? " " : element;
      o.otherLine = other.GetLine();
      o.otherKeV = other.energy;
      found.push_back(std::move(o));
    }
  }
  return found;
}

// Goes template by template, so the results are in template order and not in analyte order.
// Analytes assigned to a template that does not exist do not appear.
std::vector<MaterialCal::LineOverlap> MaterialCal::UnresolvedOverlaps() const {
  std::vector<LineOverlap> found;
  for (const TemplateStruct& t : templates_) {
    std::vector<LineOverlap> more = UnresolvedOverlaps(t.GetName());
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

// An index beyond the analytes gives "?" as the name, so an overlap kept from before analytes were
// removed can still be described. "ES" and "CS" stand for scatter peaks and are worded as such,
// not as elements.
std::string MaterialCal::DescribeOverlap(const LineOverlap& o) const {
  const std::string name = o.analyte < analytes_.size() ? analytes_[o.analyte].name : std::string("?");
  const bool scatter = o.other == "ES" || o.other == "CS";
  const bool named = !scatter && !o.other.empty() && o.other != " ";
  char text[320];
  // A long name cuts the text short and does not overrun the buffer. The joined string behind
  // c_str() lives until the call has ended, so it must stay inside this expression.
  std::snprintf(text, sizeof text,
                "%s: its line at %.3f keV lies %.0f eV from the %s at %.3f keV, closer than half the detector's "
                "resolution; the fit cannot take their intensities apart reliably",
                name.c_str(), o.energyKeV, 1000.0 * std::fabs(o.otherKeV - o.energyKeV),
                scatter ? "scatter peak of the source's line"
                        : named ? (o.other + " line").c_str() : "unnamed marked peak",
                o.otherKeV);
  return text;
}

// Findings are appended to what the caller passes in. Checks made through firstAnalyte name the
// first offender alone, so correcting one can bring up the next; the checks of the standards and
// the overlaps can give many findings. checkLines leaves out both checks that rely on marked
// lines.
void MaterialCal::VerifyCal(std::vector<CheckStruct>& findings, bool skipCalcTypeCheck, bool checkLines) const {
  // Findings made through this helper have the error flag set; those built by hand further down do
  // not set it.
  auto error = [&findings](int id, const char* text, int analyte = -1, int known = -1) {
    CheckStruct c;
    c.text = CheckText(id, text);
    c.error = true;
    c.analyte = analyte;
    c.known = known;
    findings.push_back(std::move(c));
  };
  // A null result means the analyte names no existing template. The tests that use it pass such an
  // analyte over.
  auto templateOf = [this](const material::BaseAnalyteCal& a) -> const TemplateStruct* {
    const int t = FindTemplate(a.instrumentName);
    return t < 0 ? nullptr : &templates_[static_cast<size_t>(t)];
  };
  // The first analyte for which the test holds; -1 when none.
  auto firstAnalyte = [this](auto&& test) {
    for (size_t i = 0; i < analytes_.size(); ++i)
      if (test(i, analytes_[i])) return static_cast<int>(i);
    return -1;
  };

  if (!skipCalcTypeCheck && !differenceAnalyte.empty() && GetCalcType() == material::CalcConcentrationsAndThickness)
    error(6758, "The thickness of a sample cannot be determined simultaneously with the concentration of a "
                "difference analyte");

  // The whole peak width is added, not half of it: a peak at 20.0 keV with a width of 0.5 is
  // reported for a source of 20.4 kV. An energy in keV and a voltage in kV compare directly, since
  // an electron gains that energy from that voltage.
  int i = firstAnalyte([&](size_t, const material::BaseAnalyteCal& a) {
    const TemplateStruct* t = templateOf(a);
    return t && a.peakEnergy + a.peakWidth > t->settings.spectrum.source.voltage;
  });
  if (i >= 0) error(6686, "The analyte peak energy is greater than the source energy", i);

  if (checkLines) {
    i = firstAnalyte([&](size_t, const material::BaseAnalyteCal& a) {
      const TemplateStruct* t = templateOf(a);
      if (!t) return false;
      const auto& lines = t->lines.Lines();
      // A line of the analyte's own element counts within half the
      // detector's resolution too: the intensity is taken from the nearest
      // fitted line of its element, and the marked line of a merged pair
      // (K-alpha 1 and 2) stands a few eV from the analyte's energy, which a
      // window of width 0 (as Create Calibration gives) would miss.
      const double resolutionKeV = velrixeds::DetectorFWHMKeV(a.peakEnergy, 100.0) / 2.0;
      // A line of another element counts within the peak width, in keeping with AssignI, which
      // falls back to the nearest mark of whatever element.
      return std::none_of(lines.begin(), lines.end(), [&](const TemplateLineStruct& line) {
        const double apart = std::fabs(line.energy - a.peakEnergy);
        return apart <= a.peakWidth || (line.GetElement() == a.element && apart <= resolutionKeV);
      });
    });
    if (i >= 0) error(6791, "There are no lines marked for extracting analyte intensity", i);
  }

  i = firstAnalyte([&](size_t n, const material::BaseAnalyteCal& a) {
    const TemplateStruct* t = templateOf(a);
    // With no bins the channel width would be a division by zero, so the spacing is not checked.
    if (!t || t->settings.mcaSettings.bins == 0) return false;
    const double channelKeV = t->settings.mcaSettings.energy / t->settings.mcaSettings.bins;
    // Starting at n + 1 avoids comparing an analyte with itself and reports the earlier one of a
    // pair. With 10 keV over 1000 bins, a channel is 0.01 keV and peaks less than 0.03 keV apart
    // are reported.
    for (size_t j = n + 1; j < analytes_.size(); ++j)
      if (std::fabs(a.peakEnergy - analytes_[j].peakEnergy) < 3.0 * channelKeV) return true;
    return false;
  });
  if (i >= 0)
    error(6687, "The analyte peak energy matches the energy of another analyte peak within three acquisition "
                "template channel widths.", i);

  velrix::EnsureUserElementDatabase();
  const atomdata::ElementDBase& db = atomdata::GetDBase();
  // The callback ignores the elements it is given; what counts is whether the whole formula could
  // be read.
  auto parses = [&db](const std::string& formula) {
    return atomdata::FetchStoichiometry(db, formula, [](const atomdata::Element&, int) { return true; });
  };
  i = firstAnalyte([&](size_t, const material::BaseAnalyteCal& a) { return !parses(a.stoichiometry); });
  if (i >= 0) error(6690, "The analyte has an invalid stoichiometry", i);
  for (unsigned k = 0; k < GetNKnowns(); ++k)
    if (!parses(GetKnown(k).stoichiometry)) {
      // The offender is a known constituent, so its index goes into known and the analyte stays
      // -1.
      error(6691, "The known constituent has an invalid stoichiometry", -1, static_cast<int>(k));
      break;
    }
  i = firstAnalyte([&](size_t, const material::BaseAnalyteCal& a) {
    return a.element.empty() || db.GetElement(std::string_view(a.element)) == nullptr;
  });
  if (i >= 0) error(6689, "The analyte has an invalid element", i);

  for (size_t t = 0; t < templates_.size(); ++t)
    if (!templates_[t].settings.spectrum.source.IsDefined()) {
      CheckStruct c;
      c.text = CheckText(6694, "The acquisition template assigned to an analyte is not assigned a source "
                               "distribution.");
      c.templ = static_cast<int>(t);
      findings.push_back(std::move(c));
      break;
    }

  std::vector<std::string> names;
  LoadTemplateStrs1(names);
  // The standards' spectra measured otherwise than their templates: one
  // finding for them all, naming each standard and what differs.
  struct Mismatch {
    size_t standard;
    std::string text;
  };
  std::vector<Mismatch> mismatches;
  // The place of the joint mismatch finding. It is set again when the first mismatch turns up, so
  // that the finding can be put there after the standards have been gone through.
  size_t mismatchAt = findings.size();
  for (size_t s = 0; s < standards_.size(); ++s) {
    const StandardCal& standard = standards_[s];
    // A standard gets one such finding at most, for the first template it has no spectrum of.
    for (const std::string& name : names)
      if (standard.GetSpectrumNum(name) < 0) {
        CheckStruct c;
        c.text = CheckText(6692, "The standard is missing an EDS spectrum");
        c.templ = FindTemplate(name);
        findings.push_back(std::move(c));
        break;
      }
    for (unsigned k = 0; k < standard.GetNSpectra(); ++k) {
      const SpectrumStruct& entry = standard.GetSpecStruct(k);
      const int t = FindTemplate(entry.name);
      if (t >= 0 && entry.spectrum.IsEqual(kSpectrumDescriptionParts,
                                           templates_[static_cast<size_t>(t)].settings.spectrum))
        continue;
      // A spectrum whose template is gone counts as a mismatch too, and the index must be tested
      // before it is used.
      const std::string what =
          t < 0 ? "the calibration has no template \"" + entry.name + "\""
                : DescriptionDifferences(entry.spectrum, templates_[static_cast<size_t>(t)].settings.spectrum);
      if (mismatches.empty()) mismatchAt = findings.size();
      mismatches.push_back({s, standard.name + " (template \"" + entry.name + "\"): " + what});
    }
    // Intensities the fit of a standard's spectrum did not determine: an
    // analyte the standard holds left without intensity by a fitted
    // spectrum, or an intensity smaller than its error.
    for (unsigned i = 0; i < analytes_.size(); ++i) {
      const material::BaseAnalyteCal& a = analytes_[i];
      const int k = standard.GetSpectrumNum(a.instrumentName);
      // The index is tested against the standard's own number of analytes before GetC uses it. An
      // analyte the standard does not contain is expected to give no intensity and is passed over.
      if (k < 0 || i >= standard.GetNAnalytes() || !(standard.GetC(i) > 0.0)) continue;
      const double I = standard.GetI(i), e = standard.GetIError(i);
      const bool fitted = standard.GetSpecStruct(static_cast<unsigned>(k)).spectrum.markedPks.IsFitted();
      const char* text = nullptr;
      // A zero pair from an unfitted spectrum is no finding, since nothing has been determined
      // yet. An intensity of 0 with an error of 2 is not a zero pair and falls under the second
      // text.
      if (I == 0.0 && e == 0.0 && fitted)
        text = "The fit of the standard's spectrum did not determine the analyte's line: the analyte has no "
               "intensity in this standard";
      else if (e > I)
        text = "The analyte's intensity in this standard is smaller than its error: its line is not resolved";
      if (!text) continue;
      CheckStruct c;
      c.text = text;
      c.analyte = static_cast<int>(i);
      c.standard = static_cast<int>(s);
      findings.push_back(std::move(c));
    }
  }
  if (!mismatches.empty()) {
    std::string text = CheckText(6693, "The standard spectrum does not match its associated acquisition template "
                                       "stored in the calibration.\n\nYou may need to re-run the standard, or "
                                       "update the acquisition templates in the calibration");
    std::vector<std::string> details;
    for (const Mismatch& m : mismatches) details.push_back(m.text);
    CheckStruct c;
    c.text = WithDetails(text, details);
    c.standard = static_cast<int>(mismatches.front().standard);
    // Findings made after the first mismatch move back by one. If there were 2 findings at that
    // moment and 5 now, the joint one becomes the third of 6.
    findings.insert(findings.begin() + static_cast<std::ptrdiff_t>(mismatchAt), std::move(c));
  }
  // Analytes whose own line the fit cannot take apart from a neighbour's.
  if (checkLines)
    for (const LineOverlap& o : UnresolvedOverlaps()) {
      CheckStruct c;
      c.text = DescribeOverlap(o);
      c.analyte = static_cast<int>(o.analyte);
      findings.push_back(std::move(c));
    }
}

// Puts the details between the first paragraph and the rest, with a colon in place of the closing
// full stop: "A.\n\nB" with x and y becomes "A:\nx\ny\n\nB". A text of one paragraph gets the list
// at its end.
std::string MaterialCal::WithDetails(const std::string& text, const std::vector<std::string>& details) {
  if (details.empty()) return text;
  std::string list;
  for (const std::string& d : details) list += "\n" + d;
  const size_t end = text.find("\n\n");
  if (end == std::string::npos) return text + ":" + list;
  std::string head = text.substr(0, end);
  if (!head.empty() && head.back() == '.') head.pop_back();
  return head + ":" + list + text.substr(end);
}

// Joins the differences with "; ", the spectrum's value first and the template's second. Named
// settings are compared one by one; what has no short value, such as the points of a source
// spectrum, is covered by a general sentence.
std::string MaterialCal::DescriptionDifferences(const velrixeds::Spectrum& spectrum,
                                                const velrixeds::Spectrum& templateSpectrum) {
  std::vector<std::string> out;
  const auto number = [](double v, const char* unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6g%s", v, unit);
    return std::string(text);
  };
  const auto quoted = [](const std::string& v) { return v.empty() ? std::string("none") : "\"" + v + "\""; };
  // The comparison is made on the texts as shown, at six digits, so 40 and 40.0000001 count as the
  // same here.
  const auto differ = [&out](const char* what, const std::string& here, const std::string& there) {
    if (here != there) out.push_back(std::string(what) + ": " + here + " here, " + there + " in the template");
  };
  const velrix::SourceStruct &a = spectrum.source, &b = templateSpectrum.source;
  differ("the source's type", std::to_string(a.type), std::to_string(b.type));
  differ("the source's voltage", number(a.voltage, " kV"), number(b.voltage, " kV"));
  differ("the source's current", number(a.current, " mA"), number(b.current, " mA"));
  differ("the source spectrum", quoted(a.spectrumName), quoted(b.spectrumName));
  // If the named settings agree and the sources still differ, the difference lies in what was not
  // listed. Without these tests the sentence would also appear for a mere change of voltage.
  if (a.spectrumName == b.spectrumName && a.type == b.type && a.voltage == b.voltage && a.current == b.current &&
      a != b)
    out.push_back("the source spectrum's points differ from the template's");
  const velrix::DetectorStruct &d = spectrum.detector, &e = templateSpectrum.detector;
  differ("the detector", quoted(d.name), quoted(e.name));
  differ("the detector's amplifier gain", number(d.amplifierGain, " mV/keV"), number(e.amplifierGain, " mV/keV"));
  differ("the detector's bias", number(d.biasVoltage, " kV"), number(e.biasVoltage, " kV"));
  differ("the detector's medium", quoted(d.medium), quoted(e.medium));
  if (d.name == e.name && d.amplifierGain == e.amplifierGain && d.biasVoltage == e.biasVoltage &&
      d.medium == e.medium && d != e)
    out.push_back("the detector's efficiency differs from the template's");
  const velrix::OpticsStruct &o = spectrum.optics, &p = templateSpectrum.optics;
  differ("the source filter", quoted(o.sourceFilter), quoted(p.sourceFilter));
  differ("the source monochromator", quoted(o.sourceMonochromator), quoted(p.sourceMonochromator));
  differ("the receiving slit", number(o.receivingSlit, " mm"), number(p.receivingSlit, " mm"));
  differ("the incidence angle", number(o.sampleIncident, " degrees"), number(p.sampleIncident, " degrees"));
  differ("the take-off angle", number(o.sampleTakeoff, " degrees"), number(p.sampleTakeoff, " degrees"));
  differ("the detector's rotation", number(o.detectorRotation, " degrees"), number(p.detectorRotation, " degrees"));
  differ("the spot size", number(o.sampleSpotSize, " cm\u00B2"), number(p.sampleSpotSize, " cm\u00B2"));
  differ("the detector filter", quoted(o.detectorFilter), quoted(p.detectorFilter));
  // This applies when nothing was found in source, detector or optics, so it is not added to a
  // difference of the source or the detector.
  if (out.empty() && o != p) out.push_back("the optics differ from the template's");
  std::string joined;
  for (const std::string& part : out) joined += (joined.empty() ? "" : "; ") + part;
  return joined;
}

// Returns the first warning that applies, or an empty string for none. The template has to be
// found first, since the later tests read from it; an empty name counts as no template.
std::string MaterialCal::CheckWarnings(std::string_view templateName, const velrixeds::Spectrum& spectrum,
                                       bool checkLines) const {
  const int t = templateName.empty() ? -1 : FindTemplate(templateName);
  if (t < 0) return CheckText(6544, "No acquisition template has been assigned to at least one spectrum");
  const TemplateStruct& templ = templates_[static_cast<size_t>(t)];
  if (checkLines && !templ.AllLinesUnique(*this))
    return CheckText(6546, "Calibration lines to be extracted from unknown are insufficient for the specified "
                           "number of analytes or their energies");
  // Just the source is compared here, whereas VerifyCal also compares detector and optics.
  if (templ.settings.spectrum.source != spectrum.source)
    return CheckText(6801, "Spectrum and acquistion template source spectra are not the same");
  // The sources are equal at this point, so an undefined one means the template's is undefined as
  // well.
  if (GetReductionType() == material::FundamentalParameters && !spectrum.source.IsDefined())
    return CheckText(6545, "No source spectrum is assigned");
  return {};
}

}  // namespace assay
