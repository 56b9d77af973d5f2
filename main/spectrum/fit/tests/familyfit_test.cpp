// The default profile fit on realistic spectra (the detector's resolution,
// tails, escape, sum and scatter peaks, Poisson noise) and on the measured
// thin-sample spectrum: every group is fitted and the fitted model follows
// the counts.
#include <gtest/gtest.h>

#include "familymarks.h"
#include "velrixeds/profilefit.h"
#include "velrixeds/spectrumanalysis.h"

using namespace velrixeds;

TEST(FamilyFit, DefaultFitFitsEveryGroupOfRealisticSpectra) {
  // maxGroupChi2: no group starting below highKeV has a reduced
  // chi-square beyond it; a group whose window holds counts its model
  // lacks (as a cut group's window did) goes far above.
  struct Case {
    const char* name;
    double maxChi2PerPoint;  // over 0.5 keV to highKeV, weights 1/counts
    double highKeV = 16.5;
    double maxGroupChi2 = 20.0;
    // The same on the default path, marked at the located peaks (0: not
    // taken); its groups are only asked to fit.
    double maxLocatedChi2PerPoint = 0.0;
  };
  // What is left above 1 is the symmetric line shape against the
  // detector's tails and the straight background of each group. The
  // measured spectrum is judged below 15 keV: above lies the flank of its
  // monochromatic excitation's Compton peak (16.85 keV), a broad hump that
  // holds no line and that located peaks do not mark.
  // The located peaks of the solder still leave out Pb L-alpha 2 and the
  // Pb L-beta 3 to 6 lines beside L-beta 1 (marks there are the
  // identification's Ra L-alpha): its limit lies above what its own lines
  // give.
  const Case cases[] = {
      {"austenitic-steel", 6.0, 16.5, 20.0, 6.0},  {"duplex-steel", 6.0, 16.5, 20.0, 6.0},
      {"leaded-brass", 6.0, 16.5, 20.0, 6.0},      {"tin-lead-solder", 8.0, 16.5, 20.0, 16.0},
      {"nickel-superalloy", 8.0, 16.5, 20.0, 8.0}, {"calcium-phosphate", 8.0, 16.5, 20.0, 8.0},
      {"silicate-glass", 8.0},                     {"thin", 8.0, 15.0, 60.0},
  };
  // Each spectrum of the family marked at the peaks the generator lists,
  // and with the Si escape peaks of its scatter peaks marked as well. Those
  // add peaks to the long groups below 7 keV, which are then cut: the
  // pieces must fit as the whole would. Then marked at its located peaks.
  enum class Marks { Lines, ScatterEscapes, Located };
  for (const Case& c : cases)
    for (const Marks marks : {Marks::Lines, Marks::ScatterEscapes, Marks::Located}) {
      const bool thin = std::string(c.name) == "thin";
      if ((marks == Marks::ScatterEscapes && thin) || (marks == Marks::Located && c.maxLocatedChi2PerPoint == 0.0))
        continue;
      const bool located = marks == Marks::Located;
      SCOPED_TRACE(std::string(c.name) + (marks == Marks::ScatterEscapes ? ", scatter escapes marked"
                                          : located                      ? ", located peaks"
                                                                         : ""));
      const familyfit::FamilySpectrum f = familyfit::Load(c.name, marks == Marks::ScatterEscapes);
      ASSERT_FALSE(f.counts.empty()) << f.why;
      Spectrum s = familyfit::WithBackground(f);
      if (located) {
        ASSERT_TRUE(s.LocatePeaks());
      } else if (f.lines.GetNumPks() > 0) {
        s.markedPks = f.lines;
      } else {
        // The measured spectrum: the located peaks inside its processing
        // range.
        ASSERT_TRUE(s.LocatePeaks());
        const double emin = s.GetBinMin() * s.gain + s.offset;
        std::erase_if(s.markedPks.pks,
                      [&](const MarkedPk& p) { return p.energy * 1000.0 <= std::max(emin, 500.0); });
      }
      PkFitRunResult run;
      std::string error;
      EXPECT_TRUE(s.FitMarkedPeaks(FittedPksSettings{}, &error, nullptr, &run)) << run.Describe();
      for (const PkFitGroupReport& g : run.groups) {
        EXPECT_EQ(g.outcome, GroupOutcome::Fitted) << run.Describe();
        if (g.fitLow < c.highKeV && !located) {
          EXPECT_LT(g.reducedChiSquare, c.maxGroupChi2) << run.Describe();
        }
      }
      EXPECT_LT(FitChiSquarePerPoint(CountsView(s), s.markedPks, 0.5, c.highKeV),
                located ? c.maxLocatedChi2PerPoint : c.maxChi2PerPoint)
          << run.Describe();
    }
}

TEST(FamilyFit, FittedPeaksStayNearTheirMarks) {
  // A free peak's energy stays within half a resolution of its mark (the
  // fit of another peak or of the background's curve lies farther), and a
  // peak the data show weakly (height under 10 standard errors) keeps about
  // the detector's resolution instead of spreading over its neighbours.
  for (const char* name : {"thin", "tin-lead-solder", "leaded-brass"}) {
    SCOPED_TRACE(name);
    const familyfit::FamilySpectrum f = familyfit::Load(name);
    ASSERT_FALSE(f.counts.empty()) << f.why;
    Spectrum s = familyfit::WithBackground(f);
    if (f.lines.GetNumPks() > 0) {
      s.markedPks = f.lines;
    } else {
      ASSERT_TRUE(s.LocatePeaks());
    }
    const MarkedPksStruct marks = s.markedPks;
    PkFitRunResult run;
    std::string error;
    s.FitMarkedPeaks(FittedPksSettings{}, &error, nullptr, &run);
    for (unsigned i = 0; i < s.markedPks.GetNumPks(); ++i) {
      const MarkedPk& p = s.markedPks.GetPk(i);
      if (!p.IsFitted()) continue;
      const double mark = marks.GetPk(i).energy;
      EXPECT_LE(std::fabs(p.energy - mark), 0.5 * DetectorFWHMKeV(mark, 120.0) + 1e-9)
          << "marked at " << mark << " keV, fitted at " << p.energy;
      if (p.height < 10.0 * p.heightError) {
        EXPECT_LE(s.markedPks.GetPkFWHM(i), 1.5 * DetectorFWHMKeV(p.energy, 120.0))
            << "marked at " << mark << " keV, " << p.height << " +- " << p.heightError;
      }
    }
  }
}
