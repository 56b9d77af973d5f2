// Measured-like spectra made from the suite's own physics, for the
// end-to-end test of quantification and its benchmark: a tube spectrum
// from the tube generator, the analytes' intensities from physcore for a
// given composition, and an EDS spectrum of them with a detector whose
// resolution rises with energy, silicon escape peaks, a continuum and
// Poisson counts.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../../main/spectrum/fit/tests/synthspectrum.h"
#include "assay/commands.h"
#include "assay/materialcal.h"
#include "assay/qntsample.h"
#include "atomdata/atomdata.h"
#include "material/fpbridge.h"
#include "material/fpreduction.h"
#include "physcore/physcore.h"
#include "velrix/sourcedist.h"
#include "velrix/tubegen.h"

namespace e2e {

inline constexpr double kSiEscapeKeV = 1.7397;
inline constexpr double kLiveTimeS = 100.0;

struct Family {
  std::vector<std::string> elements;
  std::string templ;
  double tubeKV = 40.0;
  std::string anode = "Rh";
};

// A tube spectrum of the generator as a source record; empty (with why)
// when the generator refuses.
inline velrix::SourceStruct TubeSource(const Family& family, std::string& why) {
  velrix::TubeGenSettings tube;
  tube.anode = family.anode;
  tube.voltage = family.tubeKV;
  tube.current = 0.5;
  tube.step = 0.1;
  tube.beWindow = 0.0125;
  velrix::SourceDistribution dist;
  velrix::SourceStruct source;
  if (!tube.Generate(dist, &why)) return source;
  source.TakeSourceDistribution(dist);
  // The generator writes two points at each absorption edge of the anode
  // and filter; the engine takes them as a step of the continuum.
  return source;
}

// The strongest line of the lowest shell with lines below the tube voltage,
// and the weights (1 - 1/r) p w of every line of that shell.
struct ElementLines {
  double peakKeV = 0.0;
  std::vector<synth::Line> lines;  // weights, not yet areas
};

inline ElementLines LinesOf(const atomdata::ElementDBase& db, const std::string& symbol, double maxKeV) {
  ElementLines out;
  const atomdata::Element* el = db.GetElement(symbol);
  if (!el) return out;
  int edge = -1, line = -1;
  el->GetStrongestLine(maxKeV, edge, line);
  if (edge < 0 || line < 0) return out;
  const atomdata::ShellTypes shell = el->GetEdge(static_cast<unsigned>(edge)).shell;
  out.peakKeV = el->GetEdge(static_cast<unsigned>(edge)).GetLine(static_cast<unsigned>(line)).energy;
  for (unsigned e = 0; e < el->GetNumEdges(); ++e) {
    const atomdata::Edge& ed = el->GetEdge(e);
    if (ed.shell != shell) continue;
    for (unsigned l = 0; l < ed.GetNumLines(); ++l) {
      const double en = ed.GetLine(l).energy, w = ed.GetLineI(l);
      if (en >= 0.9 && en <= maxKeV && w > 0.0) out.lines.push_back({en, w});
    }
  }
  return out;
}

// The peaks the profile fit can take apart among an element's lines: lines
// closer than 3/4 of the detector's resolution are one peak at the energy
// of the strongest of them (fitted apart, their heights trade against each
// other and each one's error is tens of per cent), and peaks under 5 % of
// the element's strongest line are left out. Weights summed.
inline std::vector<synth::Line> FitPeaksOf(const ElementLines& lines) {
  std::vector<synth::Line> sorted = lines.lines;
  std::sort(sorted.begin(), sorted.end(), [](const synth::Line& a, const synth::Line& b) {
    return a.energyKeV < b.energyKeV;
  });
  std::vector<synth::Line> peaks;
  double last = -1.0, strongestInPeak = 0.0, maxW = 0.0;
  for (const synth::Line& l : sorted) {
    if (peaks.empty() || l.energyKeV - last >= 0.75 * synth::DetectorFWHM(l.energyKeV)) {
      peaks.push_back(l);
      strongestInPeak = l.area;
    } else {
      synth::Line& p = peaks.back();
      if (l.area > strongestInPeak) {
        p.energyKeV = l.energyKeV;
        strongestInPeak = l.area;
      }
      p.area += l.area;
    }
    last = l.energyKeV;
    maxW = std::max(maxW, l.area);
  }
  std::erase_if(peaks, [&](const synth::Line& p) { return p.area < 0.05 * maxW; });
  return peaks;
}

// A calibration of the family's analytes (FP, concentrations), one
// template with the tube source and the analytes' lines marked: the peaks
// of each element's shell that the fit can take apart, and the escape peak
// of the base element.
inline assay::MaterialCal MakeCalibration(const Family& family, const atomdata::ElementDBase& db,
                                          const velrix::SourceStruct& source) {
  assay::MaterialCal cal;
  cal.name = family.elements.front() + " family";
  std::vector<assay::TemplateLineStruct> marked;
  for (size_t i = 0; i < family.elements.size(); ++i) {
    const std::string& el = family.elements[i];
    const ElementLines lines = LinesOf(db, el, family.tubeKV);
    material::BaseAnalyteCal a;
    a.name = a.element = el;
    a.stoichiometry = el + "1";
    a.instrumentName = family.templ;
    a.peakEnergy = lines.peakKeV;
    a.peakWidth = 0.2;
    cal.InsertAnalyte(static_cast<unsigned>(i), a);
    for (const synth::Line& p : FitPeaksOf(lines))
      marked.emplace_back(p.energyKeV, el, std::fabs(p.energyKeV - lines.peakKeV) < a.peakWidth / 2 ? "a" : "b");
    // The escape peak of the base element only: a minor's escape (0.4 % of
    // a line of a few per cent) is too weak for the fit to place, and the
    // fit reports a peak the data do not determine as a failed group.
    if (i == 0 && lines.peakKeV > 3.0) marked.emplace_back(lines.peakKeV - kSiEscapeKeV, " ", "esc");
  }
  cal.SetReduction(material::FundamentalParameters);
  cal.UpdateTemplatePks(family.templ, marked);
  assay::TemplateStruct& t = cal.GetTemplate(0);
  t.settings.spectrum.source = source;
  return cal;
}

// Theoretical intensities of the analytes for a composition (a film of
// that mass thickness in g/cm², bulk for 0).
inline std::vector<double> TheoreticalI(const assay::MaterialCal& cal, const velrix::SourceStruct& source,
                                        const std::vector<double>& C, std::string& why, double massThickness = 0.0) {
  std::vector<double> I;
  const physcore::Handle s = material::InitSource(source, &why);
  if (!s) return I;
  const physcore::Handle c = material::InitCalc(s, cal.GetTemplate(0).GetName().c_str(), cal, 30.0, 30.0, &why);
  if (c) {
    material::FPCalcHolder holder;
    physcore::FPCalcStruct record;
    holder.SetDims(cal.GetNAnalytes(), record);
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
      holder.C[i] = C[i];
      holder.handles[i] = c;
    }
    record.secondary = true;
    record.massThickness = massThickness;
    std::atomic<bool> run{true};
    auto calc = physcore::GetCalculation(c);
    for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
      double primary = 0.0, secondary = 0.0;
      if (!physcore::CalcFPI(run, i, record, *calc, nullptr, primary, secondary)) {
        why = "no theoretical intensity";
        I.clear();
        break;
      }
      I.push_back(primary + secondary);
    }
    physcore::FreeCalculation(c);
  }
  physcore::FreeSource(s);
  return I;
}

// The spectrum of a sample whose analytes give intensities I (the
// theoretical ones times the instrument's factor, counts per second in the
// analyte's peak window).
inline velrixeds::Spectrum MakeSpectrum(const assay::MaterialCal& cal, const atomdata::ElementDBase& db,
                                        const velrix::SourceStruct& source, const std::vector<double>& I,
                                        unsigned seed, double tubeKV) {
  synth::SpectrumModel model;
  model.channels = 4096;
  model.gain = 10.0;
  model.escapeFraction = 0.004;
  model.kramers = 4.0;
  model.linearA = 2.0;
  model.tubeKeV = tubeKV;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(i);
    const ElementLines lines = LinesOf(db, a.element, tubeKV);
    double inWindow = 0.0;
    for (const auto& l : lines.lines)
      if (std::fabs(l.energyKeV - a.peakEnergy) <= a.peakWidth / 2) inWindow += l.area;
    if (inWindow <= 0.0) continue;
    const double scale = I[i] * kLiveTimeS / inWindow;
    for (const auto& l : lines.lines) model.lines.push_back({l.energyKeV, l.area * scale});
  }
  const std::vector<uint32_t> counts = synth::PoissonCounts(model.Expected(), seed);
  velrixeds::Spectrum s;
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), kLiveTimeS * 1.05, kLiveTimeS);
  s.gain = model.gain;
  s.offset = 0.0;
  s.energy = model.channels * model.gain / 1000.0;
  s.source = source;
  s.optics = cal.GetTemplate(0).settings.spectrum.optics;
  s.detector = cal.GetTemplate(0).settings.spectrum.detector;
  return s;
}

// The result document of samples a solve writes its results into.
struct ResultDoc : assay::QntResultDocument {
  assay::QntSamples samples;
  assay::QntSamples& Samples() override { return samples; }
  void UpdateAllViews(long, int) override {}
  void SetModified() override {}
};

// The intensity document of one standard (or sample data) of a calibration.
class Target : public assay::IntensityDocument {
public:
  Target(assay::MaterialCal& cal, assay::StandardCal& standard) : cal_(cal), standard_(standard) {}
  assay::MaterialCal* FindCalibration() override { return &cal_; }
  assay::StandardCal* FindStandard() override { return &standard_; }
  void UpdateAllViews(long, int) override {}
  void MatlChanged() override {}

private:
  assay::MaterialCal& cal_;
  assay::StandardCal& standard_;
};

}  // namespace e2e
