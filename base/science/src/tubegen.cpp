/*
 * Computes the spectrum of an X-ray tube and keeps its parameters in the registry. Generate checks
 * the settings, loads the element database, parses the filter and builds a Generator, which works
 * out the factors that do not depend on photon energy once. The continuum is then evaluated on the
 * grid and at the absorption edges, the lines are added as heights over it, and K beta is set last
 * from K alpha. That order matters, because the K beta step reads both the finished continuum and
 * the scaled K alpha lines.
 */
#include "velrix/tubegen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "atomdata/atomdata.h"
#include "kolmmfc/reghelpers.h"
#include "velrix/context.h"
#include "velrix/sourcedist.h"

namespace velrix {
namespace {

using atomdata::Element;

constexpr double kDeg = 0.017453292519943295;
// The same factor as in GetWaveCont, so line heights and continuum convert alike; at 10 keV, E * E
// * kInvHc is about 8.066.
constexpr double kInvHc = 0.0806575201038869;

// Points into the element database and does not own the element.
struct FilterEntry {
  const Element* element = nullptr;  // none for an unknown symbol
  int count = 0;
};

// Symbols each followed by a decimal count ("Al1", "Cu3Zn2").
bool ParseFilter(const atomdata::ElementDBase& db, const std::string& text,
                 std::vector<FilterEntry>& out) {
  // An empty text is refused here; Generate skips the parse when no filter is set.
  if (text.empty()) return false;
  size_t i = 0;
  while (i < text.size()) {
    size_t s = i;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // Everything up to the next digit counts as the symbol, blanks included, so "Al 1" has a
    // symbol of three characters and fails below.
    const std::string symbol = text.substr(s, i - s);
    size_t d = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // Nine digits at most keep the number within int, so std::stoi cannot overflow. "Al" fails for
    // want of a count and "1Al" for want of a symbol.
    if (symbol.empty() || symbol.size() > 2 || d == i || i - d > 9) return false;
    out.push_back({db.GetElement(symbol), std::stoi(text.substr(d, i - d))});
  }
  return true;
}

// U is the voltage over the edge energy. U = 2 gives about 0.380. Below 1 the result is negative,
// and at exactly 1 it is 0/0 and not a number; callers pass their products through Positive, which
// turns both cases into 0.
double G(double U) {
  const double a = (U - 1.0) / (1.17 * U + 3.2);
  return std::exp(-0.5 * a * a) * (U * std::log(U) / (U - 1.0) - 1.0);
}

// A NaN fails the first comparison, so it gives 0 like a negative or infinite value.
double Positive(double v) { return (v > 0.0 && std::isfinite(v)) ? v : 0.0; }

// Holds references to the settings and the anode and pointers into the database, so it must be
// used only while these exist unchanged. Generate creates it as a local for one run.
class Generator {
public:
  Generator(const TubeGenSettings& s, const Element& anode, const atomdata::ElementDBase& db,
            std::vector<FilterEntry> filter)
      : s_(s), anode_(anode), be_(db.GetElement("Be")), filter_(std::move(filter)) {
    Z_ = anode.Z;
    lnZ_ = std::log(static_cast<double>(Z_));
    const double V = s.voltage;
    // Ebel's published constants (X-Ray Spectrom. 28 (1999) 255): the
    // backscatter coefficient with the exponent 0.1382 - 0.9211/sqrt(Z) of V
    // (about 0.39 for Rh, 0.49 for W), and the mean depth of ionisation with
    // 0.787e-5 in its first term.
    const double m = 0.1382 - 0.9211 / std::sqrt(static_cast<double>(Z_));
    eta_ = std::pow(V, m) * (0.1904 - 0.2236 * lnZ_ + 0.1292 * lnZ_ * lnZ_ - 0.0149 * lnZ_ * lnZ_ * lnZ_);
    // For Z = 45 at 30 kV the terms are about 0.00101 and 0.00066, together 0.00167.
    rhoZm_ = 0.787e-5 * std::sqrt(0.0135 * Z_) * std::pow(V, 1.5) + 0.735e-6 * V * V;
    // Equal angles give 1; 90 degrees for the electrons and 30 for the X-rays give 2. The check in
    // Generate keeps the divisor above zero.
    angleRatio_ = std::sin(s.electronAngle * kDeg) / std::sin(s.xrayAngle * kDeg);
    // This sum divides in Filter, and Generate has made sure that it is above zero whenever there
    // is a filter text.
    for (const FilterEntry& f : filter_) nTotal_ += f.count;
  }

  bool HasFilter() const { return !s_.filter.empty(); }
  const std::vector<FilterEntry>& FilterEntries() const { return filter_; }

  double SelfAbsorption(double E) const {
    // E must be above 0 and at most the voltage. At E equal to the voltage the logarithm is 0, so
    // the depth and t are 0 as well.
    const double lnU = std::log(s_.voltage / E);
    const double rhoZ = (anode_.A / Z_) * rhoZm_ * lnU * (0.49269 - 1.0987 * eta_ + 0.78557 * eta_ * eta_) /
                        (0.70256 - 1.09865 * eta_ + 1.0046 * eta_ * eta_ + lnU);
    const double chi = anode_.ComputePhotoMu(E) * angleRatio_;
    const double t = 2.0 * chi * rhoZ;
    // The quotient tends to 1 as t goes to 0, which the special case supplies in place of 0/0. For
    // t = 2 it is about 0.432.
    return t == 0.0 ? 1.0 : (1.0 - std::exp(-t)) / t;
  }

  double Window(double E) const {
    // Without beryllium in the database the window is treated as absent.
    if (!be_) return 1.0;
    if (E == 0.0) return 0.0;
    return std::exp(-be_->ComputeMu(E) * be_->density * s_.beWindow);
  }

  // Averages the linear absorption over the atoms by count: "Cu3Zn2" weighs copper by 3/5 and zinc
  // by 2/5. Call it only when HasFilter is true, since otherwise nTotal_ is 0.
  double Filter(double E) const {
    double sum = 0.0;
    for (const FilterEntry& f : filter_)
      if (f.element) sum += f.count * f.element->ComputeMu(E) * f.element->density;
    return std::exp(-s_.filterThickness * sum / nTotal_);
  }

  // What reaches the sample of a photon made at E in the anode: the anode's
  // self-absorption, the window and the filter.
  double Attenuation(double E) const {
    return Window(E) * SelfAbsorption(E) * (HasFilter() ? Filter(E) : 1.0);
  }

  double Continuum(double E, bool atVoltage) const {
    const double V = s_.voltage;
    double intensity = 0.0;
    // At the voltage itself the intensity stays 0, as no photon carries more than the full energy.
    // At half the voltage the power is 1 for any exponent.
    if (!atVoltage) {
      // Ebel's spectral constant and exponent (photons / (sr mA keV s)).
      const double x = 1.109 - 0.00435 * Z_ + 0.00175 * V;
      intensity = 1.35e9 * s_.current * Z_ * std::pow(V / E - 1.0, x) * Window(E) * SelfAbsorption(E);
    }
    if (HasFilter()) intensity *= Filter(E);
    return intensity;
  }

  // The anode's K beta over K alpha emission, from the radiative rates of
  // its K lines in the database; 0 when the database has none.
  double KBetaOverAlpha(const atomdata::Edge& edge) const {
    // Both sums come from the same edge, so only the ratio of the probabilities matters, not their
    // scale.
    double alpha = 0.0, beta = 0.0;
    for (const atomdata::Line& l : edge.Lines()) {
      if (l.band == atomdata::BandAlpha && l.bandIndex >= 0 && l.bandIndex <= 2) alpha += l.probability;
      if (l.band == atomdata::BandBeta) beta += l.probability;
    }
    return alpha > 0.0 && beta > 0.0 ? beta / alpha : 0.0;
  }

  // Both K lines come from one ionised K shell, so the K beta line carries
  // the K alpha lines' photons as made in the anode times the rates' ratio,
  // attenuated at its own energy. Lines are heights over the continuum.
  void KBetaFromAlpha(SourceDistribution& t) const {
    // Without a K edge no K line was added, so there is nothing to correct.
    const int kEdge = anode_.GetEdgePosition(atomdata::KShell, 1);
    if (kEdge < 0) return;
    const double ratio = KBetaOverAlpha(anode_.GetEdge(static_cast<unsigned>(kEdge)));
    if (ratio <= 0.0) return;  // no rates: the series formula stands
    double made = 0.0;
    CharLine* beta = nullptr;
    for (CharLine& l : t.lines) {
      // The names serve as keys and must match those given in Lines. The pointer stays valid
      // because nothing is added to the list in this loop.
      if (l.name == "K/Sb/F/D1/d") beta = &l;
      else if (l.name.rfind("K/Sa/F", 0) == 0) {
        // Multiplying by the continuum turns the height into an intensity, and dividing by the
        // attenuation takes it back to what was made in the anode. A line that is fully absorbed
        // is left out, which avoids dividing by 0.
        const double a = Attenuation(l.energy);
        if (a > 0.0) made += l.intensity * t.GetI(l.energy) / a;
      }
    }
    if (!beta) return;
    // The way back: the attenuated intensity becomes a height again, and without a positive
    // continuum there is no height to state.
    const double continuum = t.GetI(beta->energy);
    beta->intensity = continuum > 0.0 ? Positive(made * ratio * Attenuation(beta->energy) / continuum) : 0.0;
  }

  // The ionisation integral of the L subshell n.
  double LIntegral(int n) const {
    const int k = anode_.GetEdgePosition(atomdata::LShell, n);
    // A missing subshell gives 0, which LShare reads as a reason to leave out the lines that need
    // it.
    if (k < 0) return 0.0;
    const double Ee = anode_.GetEdge(static_cast<unsigned>(k)).energy;
    const double c = 1166.0 * Ee / (9.97 * Z_) + 58.5 * std::pow(static_cast<double>(Z_), -0.19);
    const double U = s_.voltage / Ee;
    const double z = n == 3 ? 4.0 : 2.0;
    const double lnc = std::log(c);
    // The series is the logarithmic integral less a constant, and the constant cancels in the
    // difference.
    return z * ((U - 1.0) - (lnc / c) * (TubeIonisationSeries(std::log(c * U)) - TubeIonisationSeries(lnc)));
  }

  // G(U) for the edge at index k, or a negative index for none.
  bool SeriesFactor(int k, double& g) const {
    // The index is tested first because it is cast to unsigned for the lookup; the zero test then
    // keeps the quotient finite.
    if (k < 0) return false;
    const double Ee = anode_.GetEdge(static_cast<unsigned>(k)).energy;
    if (Ee == 0.0) return false;
    g = G(s_.voltage / Ee);
    return true;
  }

  // Adds the K, L and M lines below the tube voltage with heights not yet scaled by energy. If the
  // voltage lies below the edge but above a line, K lines are still added, with height 0.
  void Lines(SourceDistribution& t) const {
    const double V = s_.voltage;
    const double z4 = std::pow(static_cast<double>(Z_), 4);
    double g = 0.0;
    // K series.
    const int kEdge = anode_.GetEdgePosition(atomdata::KShell, 1);
    if (SeriesFactor(kEdge, g)) {
      const double ka = Positive((3.22e6 / (z4 + 97600.0) - 0.39) * g);
      const double kb = Positive((5.13e5 / (z4 + 205000.0) - 0.014) * g);
      const atomdata::Edge& edge = anode_.GetEdge(static_cast<unsigned>(kEdge));
      bool betaDone = false;
      for (const atomdata::Line& l : edge.Lines()) {
        if (l.energy >= V) continue;
        if (l.band == atomdata::BandAlpha) {
          static const char* const names[3] = {"K/Sa/F", "K/Sa/F/D1/d", "K/Sa/F/D2/d"};
          // Index 0 carries the whole K alpha height, indices 1 and 2 about two thirds and one
          // third.
          static const double share[3] = {1.0, 0.6667, 0.3333};
          if (l.bandIndex >= 0 && l.bandIndex <= 2)
            t.AddLine({l.energy, ka * share[l.bandIndex], names[l.bandIndex]});
        } else if (l.band == atomdata::BandBeta && l.bandIndex == 1 && !betaDone) {
          t.AddLine({l.energy, kb, "K/Sb/F/D1/d"});
          // Only the first matching K beta line is taken, so KBetaFromAlpha finds a single one to
          // set.
          betaDone = true;
        }
      }
    }
    // L series, shared out from L3.
    if (SeriesFactor(anode_.GetEdgePosition(atomdata::LShell, 3), g)) {
      const double iL = Positive((2.02e7 / (z4 + 2.65e6) + 0.21) * g);
      // Only ratios to the third integral are used, so a common factor in them has no effect.
      const double s1 = LIntegral(1), s2 = LIntegral(2), s3 = LIntegral(3);
      for (unsigned e = 0; e < anode_.GetNumEdges(); ++e) {
        const atomdata::Edge& edge = anode_.GetEdge(e);
        if (edge.shell != atomdata::LShell) continue;
        for (const atomdata::Line& l : edge.Lines()) {
          if (l.energy >= V) continue;
          double intensity = 0.0;
          if (LShare(l, iL, s1, s2, s3, intensity))
            t.AddLine({l.energy, intensity, atomdata::GetLineString(atomdata::LShell, l.band, l.bandIndex)});
        }
      }
    }
    // M series, from M5.
    if (SeriesFactor(anode_.GetEdgePosition(atomdata::MShell, 5), g)) {
      const double iM = Positive(1.76e8 / (z4 + 1.02e6) * g);
      static const double share[3] = {1.0, 0.9090909090909091, 0.09090909090909091};
      for (unsigned e = 0; e < anode_.GetNumEdges(); ++e) {
        const atomdata::Edge& edge = anode_.GetEdge(e);
        if (edge.shell != atomdata::MShell) continue;
        for (const atomdata::Line& l : edge.Lines())
          if (l.energy < V && l.band == atomdata::BandAlpha && l.bandIndex >= 0 && l.bandIndex <= 2)
            t.AddLine({l.energy, iM * share[l.bandIndex],
                       atomdata::GetLineString(atomdata::MShell, l.band, l.bandIndex)});
      }
    }
  }

  // Returns false, leaving out untouched, for a line that gets no height, and the caller then adds
  // nothing.
  bool LShare(const atomdata::Line& l, double iL, double s1, double s2, double s3, double& out) const {
    // These tests guard the divisions by s3 and drop lines whose own subshell has no integral.
    const bool s23 = s2 != 0.0 && s3 != 0.0;
    const bool s13 = s1 != 0.0 && s3 != 0.0;
    switch (l.band) {
      case atomdata::BandAlpha:
        if (l.bandIndex == 0) return out = iL, true;
        // Indices 1 and 2 split the height 10 to 1, so iL = 11 gives 10 and 1.
        if (l.bandIndex == 1) return out = iL * 0.9090909090909091, true;
        if (l.bandIndex == 2) return out = iL * 0.09090909090909091, true;
        return false;
      case atomdata::BandBeta:
        if (l.bandIndex == 1 && s23) return out = (0.565 * lnZ_ - 0.9445) * s2 * iL / s3, true;
        if (l.bandIndex == 2) return out = (0.2575 * lnZ_ - 0.8845) * iL, true;
        if (l.bandIndex == 3 && s13) return out = (0.5632 * lnZ_ - 1.9501) * s1 * iL / s3, true;
        if (l.bandIndex == 4 && s13) return out = (0.5632 * lnZ_ - 1.9501) * s1 * iL * 0.626 / s3, true;
        return false;
      case atomdata::BandGamma:
        if (l.bandIndex == 1 && s23) return out = (0.3749 * lnZ_ - 1.2873) * s2 * iL / s3, true;
        if (l.bandIndex == 3 && s13) return out = 0.068 * s1 * iL / s3, true;
        return false;
      case atomdata::BandEta:
        if (s23) return out = (0.565 * lnZ_ - 0.9445) * s2 * iL * 0.024 / s3, true;
        return false;
      case atomdata::BandL:
        return out = 0.044 * iL, true;
      default:
        return false;
    }
  }

private:
  const TubeGenSettings& s_;
  const Element& anode_;
  // Null when the database has no beryllium.
  const Element* be_;
  std::vector<FilterEntry> filter_;
  int Z_ = 1;
  double lnZ_ = 0.0;
  double eta_ = 0.0;
  double rhoZm_ = 0.0;
  double angleRatio_ = 1.0;
  long nTotal_ = 0;
};

// Returns false so that callers can write a failure as a single return statement.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

long TubeGridSize(double voltage, double step) {
  // Written as negated comparisons so that NaN is refused too.
  if (!(voltage > 0.0) || !(step > 0.0)) return 0;
  const double n = std::floor(voltage / step) + 1.0;
  if (n > 1e15) return static_cast<long>(1e15);  // far beyond any grid that is built
  long N = static_cast<long>(n);
  // Drops a last energy that falls on or below zero. For 10 and step 2.5 the first count is 5, the
  // fifth energy is 0, and 4 remain; for 10 and step 3 the energies 10, 7, 4 and 1 all stay.
  if (!(voltage - (N - 1) * step > 0.0)) --N;
  return N;
}

// y must be above 0 because of its logarithm.
double TubeIonisationSeries(double y) {
  double sum = y + std::log(y);
  double product = 1.0;
  double power = y;  // y^(k+1) after the first multiplication
  for (int k = 1;; ++k) {
    // The product runs 1/4, 1/18, 1/96 and so on, updated from term to term.
    product *= k / ((k + 1.0) * (k + 1.0));
    power *= y;
    const double term = power * product;
    sum += term;
    // The tests come after the addition, so the term that ends the loop is counted. For y = 1 it
    // stops at k = 3 with 1 + 0.25 + 0.05556 + 0.01042, about 1.316.
    if (k >= 30000 || k > 2.0 * y || term < 0.000001) break;
  }
  return sum;
}

void TubeGenSettings::ReadINI(const platform::RegKey& userKey) {
  platform::RegKey key = OpenKeySubKey(userKey, "X-ray Tube Generator Settings");
  // Without the subkey the settings stay as they are.
  if (!key.IsOpen()) return;
  description = GetKeyString(key, "Description", description);
  anode = GetKeyString(key, "Anode", anode);
  voltage = GetKeyDouble(key, "Tube Voltage", voltage);
  current = GetKeyDouble(key, "Tube Current", current);
  step = GetKeyDouble(key, "Step Size", step);
  beWindow = GetKeyDouble(key, "Be Window", beWindow);
  electronAngle = GetKeyDouble(key, "e Angle", electronAngle);
  xrayAngle = GetKeyDouble(key, "x Angle", xrayAngle);
  filter = GetKeyString(key, "Filter", filter);
  filterThickness = GetKeyDouble(key, "Filter Thickness", filterThickness);
}

// The value names must be those of ReadINI, or a setting would not come back.
void TubeGenSettings::WriteINI(platform::RegKey& userKey) const {
  platform::RegKey key = GetKeySubKey(userKey, "X-ray Tube Generator Settings");
  if (!key.IsOpen()) return;
  WriteKeyString(key, "Description", description);
  WriteKeyString(key, "Anode", anode);
  WriteKeyDouble(key, "Tube Voltage", voltage);
  WriteKeyDouble(key, "Tube Current", current);
  WriteKeyDouble(key, "Step Size", step);
  WriteKeyDouble(key, "Be Window", beWindow);
  WriteKeyDouble(key, "e Angle", electronAngle);
  WriteKeyDouble(key, "x Angle", xrayAngle);
  WriteKeyString(key, "Filter", filter);
  WriteKeyDouble(key, "Filter Thickness", filterThickness);
}

void TubeGenSettings::ReadINI() { ReadINI(GetOperatorKey()); }
void TubeGenSettings::WriteINI() const {
  platform::RegKey key = GetOperatorKey();
  if (key.IsOpen()) WriteINI(key);
}

bool TubeGenSettings::Generate(SourceDistribution& target, std::string* error) const {
  if (!(voltage > 0.0) || !(step > 0.0))
    return Fail(error, "The tube voltage and the step must be greater than 0.");
  if (!(electronAngle > 0.0 && electronAngle <= 90.0 && xrayAngle > 0.0 && xrayAngle <= 90.0))
    return Fail(error, "The electron and X-ray angles must lie above 0 and at most 90 degrees.");
  // Counted before anything is allocated, so a tiny step is refused without cost.
  const long N = TubeGridSize(voltage, step);
  if (N > kMaxGridPoints)
    return Fail(error, "The step is too small for the voltage: the spectrum would need more than " +
                           std::to_string(kMaxGridPoints) + " points.");
  // These fields are set before the anode and filter are checked, so a failed call can leave them
  // changed in the target.
  target.description = description;
  target.energy = voltage;
  target.current = current;
  try {
    EnsureUserElementDatabase();
    const atomdata::ElementDBase& db = atomdata::GetDBase();
    const Element* anodeElement = db.GetElement(anode);
    if (!anodeElement || anodeElement->Z <= 0)
      return Fail(error, "The anode \"" + anode + "\" is not in the database of the elements.");
    std::vector<FilterEntry> filterEntries;
    if (!filter.empty()) {
      long n = 0;
      const bool parsed = ParseFilter(db, filter, filterEntries);
      // "Al0" parses but counts no atom, and would lead to a division by zero in Filter.
      for (const FilterEntry& f : filterEntries) n += f.count;
      if (!parsed || n <= 0)
        return Fail(error, "The filter \"" + filter +
                               "\" is not a list of element symbols each followed by a count.");
    }
    // The entries are moved into the generator, so later code has to fetch them through
    // FilterEntries.
    const Generator gen(*this, *anodeElement, db, std::move(filterEntries));

    // Grid energies from V down, and two points at every edge inside the
    // grid (evaluated just below and just above the edge).
    const double eMin = voltage - (N - 1) * step;
    std::vector<double> edgeEnergies;
    auto collect = [&](const Element& el) {
      for (unsigned i = 0; i < el.GetNumEdges(); ++i) {
        const double e = el.GetEdge(i).energy;
        // Both ends are excluded: an edge has to lie inside the grid to get its pair of points.
        if (eMin < e && e < voltage) edgeEnergies.push_back(e);
      }
    };
    collect(*anodeElement);
    for (const FilterEntry& f : gen.FilterEntries())
      if (f.element) collect(*f.element);

    std::vector<SourceDataPt> points;
    points.reserve(static_cast<size_t>(N) + 2 * edgeEnergies.size());
    for (long k = 0; k < N; ++k) {
      // Each energy is computed from the voltage rather than by repeated subtraction, so rounding
      // errors do not add up.
      const double E = voltage - k * step;
      // In SourceDataPt the intensity comes first and the energy second, the reverse of CharLine.
      points.push_back({gen.Continuum(E, k == 0), E});
    }
    for (double e : edgeEnergies) {
      // Both points are stored at the edge energy itself, which makes the jump vertical: for an
      // edge at 20 they are evaluated at 19.999999 and 20.000001. The order of the two lines
      // matters, as the stable sort keeps the lower side first.
      points.push_back({gen.Continuum(e - 0.000001, false), e});
      points.push_back({gen.Continuum(e + 0.000001, false), e});
    }
    // Ascending energy; equal energies keep the order they were made in.
    std::stable_sort(points.begin(), points.end(),
                     [](const SourceDataPt& a, const SourceDataPt& b) { return a.energy < b.energy; });
    // Merges points the target already had, after new ones of equal energy; an empty target adds
    // none.
    for (const SourceDataPt& p : target.continuum)
      points.insert(std::upper_bound(points.begin(), points.end(), p,
                                     [](const SourceDataPt& a, const SourceDataPt& b) {
                                       return a.energy < b.energy;
                                     }),
                    p);
    // Has to precede KBetaFromAlpha, which reads the continuum through GetI.
    target.continuum = std::move(points);

    gen.Lines(target);
    // Lines per unit wavelength, as the continuum's GetWaveCont/GetI. A line
    // is a height over the continuum, which already holds the window and the
    // filter at the line's energy: they attenuate the line once, through it.
    for (CharLine& l : target.lines) l.intensity *= l.energy * l.energy * kInvHc;
    // Runs after the scaling and overwrites the height of K beta, so that line takes its factor
    // from the K alpha lines and not from its own energy.
    gen.KBetaFromAlpha(target);
    return true;
  } catch (const std::exception& e) {
    return Fail(error, std::string("The tube spectrum could not be generated: ") + e.what());
  }
}

}  // namespace velrix
