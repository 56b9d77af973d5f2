// The default path (Fit Background, Locate Peaks, Fit Marked Peaks,
// default settings) against an independent fit of the same spectra (PyMca
// 5.8, tools/pymca/pymca_reference.py, its figures in tests/data/pymca/):
// a minor line's area on a steel with a curved continuum under its wide
// group and on measured spectra, and the fitted model's chi-square per
// point over the lines' range.
//
// With VELRIX_FIT_SPECTRA_OUT set to a folder, the spectra are written
// there as spectrum texts first, for the reference script to fit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fitreference.h"
#include "velrixeds/exchange.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"

using namespace velrixeds;

namespace {

void WriteForReference(const fitref::Case& c, const Spectrum& s) {
  const char* dir = std::getenv("VELRIX_FIT_SPECTRA_OUT");
  if (!dir || !*dir) return;
  ExchangeChannels data;
  data.gain = s.gain;
  data.offset = s.offset;
  data.counts.assign(s.counts.begin(), s.counts.end());
  std::ofstream(std::string(dir) + "/" + c.name + ".txt", std::ios::binary) << ExportSpectrumText(data);
}

}  // namespace

TEST(FitReference, DefaultPathAgreesWithAnIndependentFit) {
  for (const fitref::Case& c : fitref::Cases()) {
    SCOPED_TRACE(c.name);
    Spectrum s = fitref::Make(c);
    ASSERT_FALSE(s.counts.empty());
    WriteForReference(c, s);
    const fitref::Reference ref = fitref::ReadReference(c.name);
    if (!ref.found) {
      ADD_FAILURE() << "no reference figures for " << c.name << " (tools/pymca/make_references.sh)";
      continue;
    }
    PkFitRunResult run;
    const fitref::Figures got = fitref::RunDefaultPath(s, c, &run);
    // Every group fits.
    for (const PkFitGroupReport& g : run.groups) EXPECT_EQ(g.outcome, GroupOutcome::Fitted) << run.Describe();
    // The line's area agrees within 3 %: the group stands on the
    // spectrum's continuum and its width is at least the detector's.
    const double tolerance = c.weak ? 3.0 * got.areaError : 0.03 * ref.area;
    EXPECT_NEAR(got.area, ref.area, tolerance) << c.line << "; " << run.Describe();
    // A line is no narrower than the detector's resolution there (less
    // the resolution's uncertainty): a free width squeezed the steel's Cu
    // K-alpha to 0.89 of it.
    const double resolution = fitref::TrueFwhmKeV(c);
    if (resolution > 0.0) {
      EXPECT_GE(got.fwhm, 0.95 * resolution) << c.line;
    }
    // The model follows the counts about as closely as the reference's,
    // valleys between the peaks included.
    EXPECT_LE(got.chi2PerPoint, 1.3 * ref.chi2PerPoint) << run.Describe();
    EXPECT_LE(got.valleyChi2, c.maxValleyChi2) << run.Describe();
  }
}
