/*
 * Runs the threaded calibration commands against fake views and checks what they write back. A
 * test fills a view with a calibration, its standard points and the list of blank coefficients,
 * RunToEnd starts the command and polls it to its end, and the test then reads the coefficients,
 * counters and messages in the view. The commands work on the view by reference, so the view has
 * to outlive them. The first tests use data computed from known coefficients, where the right
 * answer is exact; the Physics tests get their intensities from the forward model and allow for
 * the limits of the calibration models.
 */
#include "material/calcommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "calfixtures.h"
#include "material/fpbridge.h"
#include "physcore/physcore.h"
#include "velrix/context.h"
#include "velrix/source.h"

using namespace material;
using calfixtures::CalAnalyte;
using calfixtures::TestCal;
using calfixtures::TestSample;

namespace {

// --- Views and a document that the commands run against --------------------

class LockCounter : public velrix::ViewLockTarget {
public:
  // The counter holds locks minus unlocks, so it reads 1 while a command runs and 0 once each lock
  // has been released. A missing or doubled unlock leaves it off zero.
  void SetLockView(const void*, bool lock) override { locks += lock ? 1 : -1; }
  int locks = 0;
};

// An alpha view over a calibration: the working analyte, the points, and the
// coefficients that are blank.
class FakeAlphaView : public AlphaCalibrationView {
public:
  std::string GetAnalyteName() const override { return analyteName; }
  const BaseMaterialCal& GetCalMaterial() const override { return cal; }
  // The analyte is handed out by reference, as are the points: a command stores its results
  // straight into the view, where the tests look for them.
  AlphaAnalyte& GetAlphaAnalyte() override { return analyte; }
  std::vector<StndPt>& GetStndPts() override { return points; }
  // Blank means free to be fitted. A coefficient not in the list is held at the value it has in
  // the analyte.
  bool IsCoeffBlank(const AlphaCoeffId& id) const override {
    for (const AlphaCoeffId& b : blank)
      if (b == id) return true;
    return false;
  }
  void OnPlotnames() override { ++redraws; }
  void LoadNewCalc() override { ++reloads; }
  // Messages are collected instead of overwritten, so that a test can demand exactly one for a
  // failed fit and none for an aborted one.
  void FitFailed(const std::string& message) override { failures.push_back(message); }

  std::string analyteName;
  TestCal cal;
  AlphaAnalyte analyte;
  std::vector<StndPt> points;
  std::vector<AlphaCoeffId> blank;
  int redraws = 0;
  int reloads = 0;
  std::vector<std::string> failures;
};

// The thickness counterpart of the alpha view. Coefficients are named by their power of the
// intensity, 0 to 2, and all three are blank unless a test says otherwise.
class FakeTPolyView : public TPolyCalibrationView {
public:
  std::string GetAnalyteName() const override { return analyteName; }
  const BaseMaterialCal& GetCalMaterial() const override { return cal; }
  tPolyReduction& GetTPolyReduction() override { return poly; }
  std::vector<StndPt>& GetStndPts() override { return points; }
  bool IsCoeffBlank(int i) const override { return blank[static_cast<size_t>(i)]; }
  void LoadNewCalc() override { ++reloads; }
  void FitFailed(const std::string& message) override { failures.push_back(message); }

  std::string analyteName;
  TestCal cal;
  // Built for one analyte, the polynomial starts with its coefficients and their errors at 0.
  tPolyReduction poly{1};
  std::vector<StndPt> points;
  std::array<bool, 3> blank{true, true, true};
  int reloads = 0;
  std::vector<std::string> failures;
};

// Runs a command to its end as the tree view does: start, then poll.
int RunToEnd(velrix::BaseThreadedCommand& command, bool abortFirst = false) {
  LockCounter doc;
  // Only the address matters: it serves as the view class identity, and RunThread and HandleTimer
  // must be given the same one.
  static const int viewClass = 0;
  // Aborting before the start makes the outcome independent of timing, since a short fit could
  // otherwise finish before the abort arrives. It relies on RunThread keeping the flag.
  if (abortFirst) command.SetAbort();
  EXPECT_TRUE(command.RunThread(doc, &viewClass));
  // The lock must be in place as soon as RunThread returns, not only when the worker gets going.
  EXPECT_EQ(doc.locks, 1);
  // A command that hangs becomes a test failure after a minute instead of blocking the whole run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!command.HandleTimer(doc, &viewClass)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the command did not end";
      // The worker is stopped and joined before returning, because the lock counter is local to
      // this function and the caller's view may go away soon after.
      command.AbortAndJoin();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // By the time HandleTimer reports the end, it must also have released the view lock.
  EXPECT_EQ(doc.locks, 0);
  return command.ExitCode();
}

// One standard point of calibration standard k for analyte i.
StndPt PointOf(const BaseMaterialCal& cal, unsigned k, unsigned i) {
  // The values are copied, so a later change to the standard does not reach the point. A test that
  // changes an intensity afterwards has to change it in both places.
  const BaseStandardCal& s = cal.GetBaseCalStandard(k);
  StndPt p;
  p.name = s.name;
  p.analyte = static_cast<int>(i);
  p.I = s.GetI(i);
  p.IError = s.GetIError(i);
  p.C = s.GetC(i);
  p.CError = s.GetCError(i);
  p.thickness = s.thickness;
  p.thicknessError = s.thicknessError;
  p.density = s.density;
  p.use = 1;
  return p;
}

// In these three shorthands the last two fields are row and column: an instrument coefficient uses
// only the first, as its power of the intensity (1 is the sensitivity b), an alpha only the
// second, and a beta both.
AlphaCoeffId Instr(unsigned k) { return {AlphaCoeffId::Instr, k, 0}; }
AlphaCoeffId Alpha(unsigned j) { return {AlphaCoeffId::Alpha, 0, j}; }
AlphaCoeffId Beta(unsigned k, unsigned j) { return {AlphaCoeffId::Beta, k, j}; }

// --- Parameters, weights, requests -------------------------------------------

TEST(AlphaFitParams, ParameterOrderOfEachModel) {
  // The order matters because parameter vectors are addressed by position: first the three
  // instrument coefficients, then column by column alpha_j followed by the betas of that column
  // which the model uses. For Claisse and Quintin with two analytes that makes 3 + 2 + 3 = 8
  // parameters. The last two types have none.
  const struct {
    ReductionTypes type;
    unsigned n;
    std::vector<AlphaCoeffId> ids;
  } cases[] = {
      {LachanceTraill, 2, {Instr(0), Instr(1), Instr(2), Alpha(0), Alpha(1)}},
      {ClaisseQuintin, 2, {Instr(0), Instr(1), Instr(2), Alpha(0), Beta(0, 0), Alpha(1), Beta(0, 1), Beta(1, 1)}},
      {RasberryHeinrich,
       3,
       {Instr(0), Instr(1), Instr(2), Alpha(0), Beta(0, 0), Alpha(1), Beta(0, 1), Alpha(2), Beta(0, 2)}},
      {FundamentalParameters, 2, {}},
      {ThicknessPolynomial, 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AlphaFitParams::ParamIds(c.type, c.n), c.ids) << c.type;
    EXPECT_EQ(AlphaFitParams::ParamCount(c.type, c.n), c.ids.size()) << c.type;
  }
  // For four analytes the upper triangle with its diagonal holds 4 * 5 / 2 = 10 betas; with 4
  // alphas and 3 instrument coefficients that makes 17.
  EXPECT_EQ(AlphaFitParams::ParamCount(ClaisseQuintin, 4), 4u * 5u / 2u + 4u + 3u);
  EXPECT_EQ(AlphaFitParams::ParamIds(ClaisseQuintin, 4).size(), 17u);
}

TEST(FitWeight, FromTheDatumErrorThenTheIntensityError) {
  // The weight is 1 / sigma², with sigma taken from the first source that is available: the
  // datum's own error, then the relative intensity error applied to the datum, then a fixed 0.1.
  // The first two rows reach sigma 0.5 by different routes and so share the weight 4. In the last
  // two rows no relative intensity error can be formed, which gives 1 / 0.1² = 100.
  const struct {
    double y, sigma, I, IError, weight;
  } cases[] = {
      {50.0, 0.5, 1000.0, 10.0, 4.0},         // 1 / 0.5²
      {50.0, 0.0, 1000.0, 10.0, 1.0 / 0.25},  // sigma = 50 × 10 / 1000
      {0.0, 0.0, 1000.0, 10.0, 0.0},          // C = 0 and no error: no weight
      {50.0, 0.0, 1000.0, 0.0, 100.0},        // no errors at all: sigma 0.1
      {50.0, 0.0, 0.0, 10.0, 100.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FitWeight(c.y, c.sigma, c.I, c.IError), c.weight) << c.y << " " << c.sigma;
}

TEST(CreateCalibrationCommand, OnlyForTheFormOfTheRequestedAnalyte) {
  FakeAlphaView alpha;
  alpha.analyteName = "Fe";
  alpha.cal.Add(CalAnalyte("Fe"));
  alpha.cal.SetReduction(LachanceTraill);
  FakeTPolyView tpoly;
  tpoly.analyteName = "Ni";
  tpoly.cal.Add(CalAnalyte("Ni"));
  tpoly.cal.SetReduction(ThicknessPolynomial);

  // Type 7 asks for the standard points, 8 for the alpha fit and 9 for the thickness fit; 6 and 10
  // lie just outside. The item must equal the analyte name of the matching view exactly, so "fe"
  // and "Fe " give nothing. A request also fails when its own view is absent or shows another
  // analyte, even if the other view would match: type 9 with "Fe" finds only the thickness view of
  // Ni.
  const struct {
    int type;
    std::string item;
    bool withAlpha, withTPoly;
    const char* kind;  // expected command class, null for none
  } cases[] = {
      {7, "Fe", true, false, "stndpts"}, {8, "Fe", true, true, "alphafit"}, {9, "Ni", true, true, "tpolyfit"},
      {7, "fe", true, false, nullptr},   {8, "Fe ", true, false, nullptr},  {9, "Fe", true, true, nullptr},
      {9, "Ni", true, false, nullptr},   {7, "Fe", false, true, nullptr},   {6, "Fe", true, true, nullptr},
      {10, "Ni", true, true, nullptr},
  };
  for (const auto& c : cases) {
    velrix::ThreadedCommandPtr command =
        CreateCalibrationCommand(c.type, c.item, c.withAlpha ? &alpha : nullptr, c.withTPoly ? &tpoly : nullptr);
    const std::string what = std::to_string(c.type) + " '" + c.item + "'";
    if (!c.kind) {
      EXPECT_EQ(command, nullptr) << what;
      continue;
    }
    ASSERT_NE(command, nullptr) << what;
    const std::string kind = c.kind;
    // Each class is tested against the expected kind, so a command of the wrong class fails twice:
    // once for what it is and once for what it is not.
    EXPECT_EQ(dynamic_cast<AlphaStndPtsCommand*>(command.get()) != nullptr, kind == "stndpts") << what;
    EXPECT_EQ(dynamic_cast<AlphaFitCommand*>(command.get()) != nullptr, kind == "alphafit") << what;
    EXPECT_EQ(dynamic_cast<TPolyFitCommand*>(command.get()) != nullptr, kind == "tpolyfit") << what;
  }
}

// --- Alpha fits on data of a known model -------------------------------------

// Three analytes whose first one follows a model of known coefficients
// exactly; the standards' compositions are independent of each other.
struct ModelCase {
  const char* what;
  ReductionTypes type;
  // The view starts with zeros, so this list must name each coefficient that is not zero in the
  // model; one left out would be held at 0 and the data could not be matched.
  std::vector<AlphaCoeffId> fitted;
};

AlphaAnalyte TrueAnalyte(ReductionTypes type) {
  AlphaAnalyte a;
  a.SetNAns(3);
  // The signal is purely proportional to the intensity: the constant a and the quadratic term are
  // 0, and only the sensitivity b = 0.02 remains.
  a.instr = {0.0, 0.02, 0.0};
  a.alphas[1] = 0.004;
  a.alphas[2] = -0.002;
  // Each of the richer models gets one beta that it really uses: the diagonal beta_11 for Claisse
  // and Quintin, beta_01 in row 0 for Rasberry and Heinrich.
  if (type == ClaisseQuintin) a.betas.At(1, 1) = 3e-5;
  if (type == RasberryHeinrich) a.betas.At(0, 1) = 0.05;
  return a;
}

void BuildModelView(FakeAlphaView& view, const ModelCase& c) {
  view.analyteName = "Fe";
  for (const char* s : {"Fe", "Ni", "Cr"}) view.cal.Add(CalAnalyte(s));
  view.cal.SetReduction(c.type);
  const AlphaAnalyte truth = TrueAnalyte(c.type);
  // Eight standards for at most four fitted coefficients. None is a multiple of another, so the
  // effects of the second and third analyte can be told apart.
  const double comps[][3] = {{10, 5, 30}, {25, 40, 10}, {40, 15, 20}, {55, 30, 5},
                             {70, 10, 15}, {15, 60, 25}, {35, 25, 40}, {60, 45, 30}};
  for (const auto& C : comps) {
    const unsigned k = static_cast<unsigned>(view.cal.AddStandard());
    BaseStandardCal& s = view.cal.GetBaseCalStandard(k);
    for (unsigned j = 0; j < 3; ++j) s.SetC(j, C[j], 0.0);
    // C_0 = b I S, so I = C_0 / (b S).
    const double S = truth.ComputeModel(c.type, 0, 0.0, C, false);
    // The model is solved backwards for the intensity. For the first standard under Lachance and
    // Traill, S = 1 + 0.004 * 5 - 0.002 * 30 = 0.96 and I = 10 / (0.02 * 0.96) = 520.83. The
    // intensity passed to ComputeModel above has no effect, since the instrument factor is
    // switched off there.
    s.SetI(0, C[0] / (truth.instr[1] * S), 0.0);
    // Point k is added together with standard k, and the fit tests rely on the two indexes staying
    // in step.
    view.points.push_back(PointOf(view.cal, k, 0));
  }
  view.analyte.SetNAns(3);
  // The fit starts without a useful guess: even the sensitivity begins at 0. The zero constant and
  // quadratic term are also the values held during these fits.
  view.analyte.instr = {0.0, 0.0, 0.0};
  view.blank = c.fitted;
}

TEST(AlphaFitCommand, RecoversTheCoefficientsOfEachModel) {
  const ModelCase cases[] = {
      {"LT", LachanceTraill, {Instr(1), Alpha(1), Alpha(2)}},
      {"CQ", ClaisseQuintin, {Instr(1), Alpha(1), Alpha(2), Beta(1, 1)}},
      {"RH", RasberryHeinrich, {Instr(1), Alpha(1), Alpha(2), Beta(0, 1)}},
  };
  for (const auto& c : cases) {
    FakeAlphaView view;
    BuildModelView(view, c);
    AlphaFitCommand command(view);
    ASSERT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess) << c.what << ": " << command.GetError();
    EXPECT_TRUE(view.failures.empty()) << c.what;
    // A successful fit reloads the view exactly once, after the coefficients are in place.
    EXPECT_EQ(view.reloads, 1) << c.what;
    const AlphaAnalyte truth = TrueAnalyte(c.type);
    const AlphaAnalyte& fit = view.analyte;
    EXPECT_NEAR(fit.instr[1], truth.instr[1], 1e-9) << c.what;
    // Held coefficients are compared exactly, since a fit must not touch them at all, not even by
    // a rounding error.
    EXPECT_EQ(fit.instr[0], 0.0) << c.what;  // held
    EXPECT_EQ(fit.alphas[0], 0.0) << c.what;
    EXPECT_NEAR(fit.alphas[1], truth.alphas[1], 1e-8) << c.what;
    EXPECT_NEAR(fit.alphas[2], truth.alphas[2], 1e-8) << c.what;
    // The whole matrix is compared, so a fit that put a value into a beta outside the fitted list
    // would also be caught.
    for (unsigned k = 0; k < 3; ++k)
      for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(fit.betas.At(k, j), truth.betas.At(k, j), 1e-8) << c.what;
    // The fitted analyte predicts every standard through the reduction's
    // own model evaluation.
    for (unsigned k = 0; k < view.cal.GetNStandards(); ++k) {
      // This closes the loop with the instrument factor switched on: the product of polynomial and
      // matrix term has to return the concentration that the intensity was computed from.
      const BaseStandardCal& s = view.cal.GetBaseCalStandard(k);
      const std::vector<double> C{s.GetC(0), s.GetC(1), s.GetC(2)};
      EXPECT_NEAR(fit.ComputeModel(c.type, 0, s.GetI(0), C, true), s.GetC(0), 1e-6) << c.what << " " << k;
    }
  }
}

TEST(AlphaFitCommand, AFitThatCannotRunFailsAndKeepsTheCoefficients) {
  const ModelCase lt{"LT", LachanceTraill, {Instr(1), Alpha(1), Alpha(2)}};
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(FakeAlphaView&);
  };
  const Case cases[] = {
      {"no point in use", [](FakeAlphaView& v) {
         for (StndPt& p : v.points) p.use = 0;
       }},
      {"fewer standards than coefficients", [](FakeAlphaView& v) {
         // Points 0 and 1 stay in use, which gives two equations for three coefficients.
         for (size_t k = 2; k < v.points.size(); ++k) v.points[k].use = 0;
       }},
      {"nothing blank", [](FakeAlphaView& v) { v.blank.clear(); }},
      {"every standard alike", [](FakeAlphaView& v) {
         // The original points stay in the list but are switched off, so the copies land at
         // indexes 8 to 12, the same indexes that the added standards receive below. Five
         // identical equations satisfy the count of standards but cannot separate three
         // coefficients.
         for (StndPt& p : v.points) p.use = 0;
         for (int copy = 0; copy < 5; ++copy) {
           v.points.push_back(v.points[0]);
           v.points.back().use = 1;
         }
         // Point k stands for standard k: make standards 8.. copies of 0.
         for (int copy = 0; copy < 5; ++copy) {
           const unsigned k = static_cast<unsigned>(v.cal.AddStandard());
           v.cal.GetBaseCalStandard(k) = v.cal.GetBaseCalStandard(0);
         }
       }},
      {"not an alpha model", [](FakeAlphaView& v) { v.cal.SetReduction(FundamentalParameters); }},
      // Standards on C = a + b I + c I² with b = -0.01 (a = 0.5 held, no
      // alphas): the best fit is that impossible calibration.
      {"a negative sensitivity", [](FakeAlphaView& v) {
         // The driver set this alpha to 0.123. It has to be 0 here, or the matrix term would no
         // longer be 1 and the data would not lie on the plain polynomial.
         v.analyte.alphas[1] = 0.0;
         for (size_t k = 0; k < v.points.size(); ++k) {
           BaseStandardCal& s = v.cal.GetBaseCalStandard(static_cast<unsigned>(k));
           s.SetI(0, (0.01 + std::sqrt(1e-4 - 4e-5 * (0.5 - s.GetC(0)))) / 2e-5, 0.0);
           // The point holds its own copy of the intensity, which must follow the standard's.
           v.points[k].I = s.GetI(0);
         }
         // Only b and the quadratic term are free; the constant keeps the 0.5 that the driver
         // assigned.
         v.blank = {Instr(1), Instr(2)};
       }},
  };
  for (const Case& c : cases) {
    FakeAlphaView view;
    BuildModelView(view, lt);
    // The starting values are recognizable and not zero, so a failed fit that reset or partly
    // overwrote the coefficients would show.
    view.analyte.alphas[1] = 0.123;
    view.analyte.instr = {0.5, 0.25, 0.125};
    // Spoiling comes after the starting values, so that a case can override them, and before the
    // snapshot, so that its own changes do not count as changes made by the fit.
    c.spoil(view);
    const AlphaAnalyte before = view.analyte;
    AlphaFitCommand command(view);
    EXPECT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kFailed) << c.what;
    EXPECT_TRUE(view.analyte == before) << c.what;
    EXPECT_EQ(view.reloads, 0) << c.what;
    ASSERT_EQ(view.failures.size(), 1u) << c.what;
    EXPECT_FALSE(view.failures[0].empty()) << c.what;
    // The view and the command must report the same text, whichever of the two a caller reads.
    EXPECT_EQ(command.GetError(), view.failures[0]) << c.what;
    // Here the message must also name the rejected value, which proves that the fit found the
    // optimum and then refused it, rather than failing earlier for another reason.
    if (std::string(c.what) == "a negative sensitivity") {
      EXPECT_NE(view.failures[0].find("sensitivity b of -0.01 "), std::string::npos) << view.failures[0];
    }
  }
}

TEST(AlphaFitCommand, AnAbortedFitWritesNothingBack) {
  FakeAlphaView view;
  BuildModelView(view, {"LT", LachanceTraill, {Instr(1), Alpha(1), Alpha(2)}});
  // This coefficient is among the fitted ones and starts far from the true -0.002, so a fit that
  // ran in spite of the abort would change it visibly.
  view.analyte.alphas[2] = 0.5;
  const AlphaAnalyte before = view.analyte;
  AlphaFitCommand command(view);
  EXPECT_EQ(RunToEnd(command, true), velrix::BaseThreadedCommand::kAborted);
  EXPECT_TRUE(view.analyte == before);
  EXPECT_EQ(view.reloads, 0);
  // An abort is not a failure: the view gets no message, just as it gets no reload.
  EXPECT_TRUE(view.failures.empty());
}

TEST(AlphaFitCommand, PointsWithoutWeightOrStandardDoNotSteerTheFit) {
  FakeAlphaView view;
  BuildModelView(view, {"LT", LachanceTraill, {Instr(1), Alpha(1), Alpha(2)}});
  // A point of C = 0 without errors has weight 0, a point beyond the
  // standards and one without an analyte take no part: none of them moves
  // the fit away from the true coefficients.
  StndPt zero = view.points[0];
  // The point keeps the intensity of a standard with 10 % of the analyte, so with any real weight
  // it would pull the fit far off.
  zero.C = 0.0;
  zero.CError = 0.0;
  zero.IError = 0.0;
  view.points[0] = zero;
  StndPt beyond = view.points[1];
  // Appended as point 8 while the standards end at 7, it has no composition to go with it. The 99
  // would spoil the fit if the point were paired with some other standard.
  beyond.C = 99.0;
  view.points.push_back(beyond);
  // Together with point 0 this leaves six of the eight original points, still twice as many as the
  // three fitted coefficients.
  view.points[2].analyte = -1;
  view.points[2].C = 99.0;
  AlphaFitCommand command(view);
  ASSERT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess) << command.GetError();
  EXPECT_NEAR(view.analyte.instr[1], 0.02, 1e-9);
  EXPECT_NEAR(view.analyte.alphas[1], 0.004, 1e-8);
  EXPECT_NEAR(view.analyte.alphas[2], -0.002, 1e-8);
}

// --- Standard points ------------------------------------------------------------

TEST(AlphaStndPtsCommand, ComputesOnlyThePointsStillWithoutAValue) {
  FakeAlphaView view;
  // The list of blank coefficients is empty because this command fits nothing: it evaluates the
  // points with the coefficients the view already has.
  BuildModelView(view, {"LT", LachanceTraill, {}});
  view.analyte = TrueAnalyte(LachanceTraill);
  // The four points cover the cases: 0 and 3 are to be computed, 1 already has a value, and 2
  // names a standard that the calibration does not contain.
  view.points.resize(4);
  view.points[1].value = 7.5;  // already computed
  view.points[1].valueError = 0.5;
  view.points[2].name = "No such standard";
  AlphaStndPtsCommand command(view);
  EXPECT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess);
  // The number of redraws is left open; only that the view was redrawn at least once is required.
  EXPECT_GE(view.redraws, 1);
  for (unsigned k : {0u, 3u}) {
    const BaseStandardCal& s = view.cal.GetBaseCalStandard(k);
    // The matrix term is written out by hand so that the check does not lean on ComputeModel. For
    // standard 0 it is 0.96, which gives 10 / 0.96 = 10.417, the same as 0.02 * 520.83.
    const double S = 1.0 + 0.004 * s.GetC(1) - 0.002 * s.GetC(2);
    EXPECT_NEAR(view.points[k].value, s.GetC(0) / S, 1e-12) << k;
    // The value is the instrument polynomial at the point: b I.
    EXPECT_NEAR(view.points[k].value, 0.02 * s.GetI(0), 1e-9) << k;
    EXPECT_EQ(view.points[k].valueError, 0.0) << k;
  }
  EXPECT_EQ(view.points[1].value, 7.5);
  EXPECT_EQ(view.points[1].valueError, 0.5);
  // A point without a matching standard is passed over and keeps its initial 0, and the command as
  // a whole still succeeds.
  EXPECT_EQ(view.points[2].value, 0.0);
}

TEST(AlphaStndPtsCommand, AnAbortedRunLeavesThePoints) {
  FakeAlphaView view;
  BuildModelView(view, {"LT", LachanceTraill, {}});
  view.analyte = TrueAnalyte(LachanceTraill);
  const std::vector<StndPt> before = view.points;
  AlphaStndPtsCommand command(view);
  EXPECT_EQ(RunToEnd(command, true), velrix::BaseThreadedCommand::kAborted);
  // The points start at 0, so a 0 in each of them means that not even the first was computed.
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(view.points[k].value, 0.0) << k;
  EXPECT_EQ(view.redraws, 0);
}

// --- Real physics: alpha calibration of Fe-Ni, thickness of Ni films -----------

std::string ElamPath() {
  // The path is built from the source directory given at compile time, so the test does not depend
  // on the directory it is started from.
  return (std::filesystem::path(VELRIX_SOURCE_DIR) / "data/elements/ElamDB12.txt")
      .lexically_normal()
      .string();
}

// A 30 kV tube continuum after Kramers: spectral density (V - E) / E.
velrix::SourceStruct KramersTube() {
  velrix::SourceStruct source;
  source.voltage = 30.0;
  // Default lines and continuum are removed first, so that the spectrum consists of the points
  // added below and nothing else.
  source.lines.clear();
  source.continuum.clear();
  // The grid runs from 1 to 29.75 keV in 116 steps, with the density falling from 29 at 1 keV to 1
  // at 15 keV. It stops short of 30 keV, where the density reaches 0. A step of 0.25 is exact in
  // binary, so the loop count cannot drift through rounding.
  for (double e = 1.0; e < 30.0; e += 0.25) source.continuum.push_back({e, (30.0 - e) / e});
  return source;
}

// Holds one tube source for each test and a calculation that is made on first use. The element
// database path must be set before the source is created, and the calculation is released before
// the source it was built from.
class Physics : public ::testing::Test {
protected:
  void SetUp() override {
    velrix::SetElementDatabasePath(ElamPath());
    source_ = InitSource(KramersTube(), &error_);
    ASSERT_NE(source_, 0) << error_;
  }
  void TearDown() override {
    if (calc_) physcore::FreeCalculation(calc_);
    physcore::FreeSource(source_);
    velrix::SetElementDatabasePath("");
  }
  // Intensities (counts per second) of a composition by the forward model,
  // with secondary enhancement: the instrument's scale times the theoretical
  // intensity.
  std::vector<double> Measure(const TestCal& cal, const std::vector<double>& C, double massThickness) {
    // The calculation is built from the first calibration passed in and then reused, so later
    // calls within a test must bring the same analytes in the same order. The loop over the three
    // models may rebuild its calibration each time because it is always Fe and Ni.
    if (!calc_) calc_ = InitCalc(source_, "EDS", cal, 45.0, 45.0, &error_);
    EXPECT_NE(calc_, 0) << error_;
    auto calc = physcore::GetCalculation(calc_);
    std::atomic<bool> run{true};
    std::vector<double> I;
    for (unsigned i = 0; i < C.size(); ++i) {
      physcore::Intensity out;
      EXPECT_TRUE(calc->ComputeIntensity(run, i, C.data(), massThickness, true, nullptr, out));
      // The factor stands for the instrument's scale. It is the same for standards and unknowns,
      // so the fitted coefficients absorb it.
      I.push_back(5.0e3 * out.Total());
    }
    return I;
  }

  physcore::Handle source_ = 0;
  physcore::Handle calc_ = 0;
  std::string error_;
};

TEST_F(Physics, AlphaCalibrationsOfFeNiPredictUnknowns) {
  // Each analyte i of the binary: C_i = (b I_i + c I_i²) S_i with a and
  // alpha_ii held at 0; S_i = 1 + alpha_ij C_j (Lachance and Traill), plus
  // beta_jj C_j² (Claisse and Quintin) or beta_0j C_j / (1 + C_i)
  // (Rasberry and Heinrich). The tolerance is the model's: constant
  // coefficients follow the absorption of a polychromatic beam only
  // approximately.
  const struct {
    ReductionTypes type;
    double tolerance;  // wt%
  } cases[] = {{LachanceTraill, 0.3}, {ClaisseQuintin, 0.03}, {RasberryHeinrich, 0.2}};
  for (const auto& c : cases) {
    TestCal cal;
    cal.Add(CalAnalyte("Fe", 6.404, 0.3));
    cal.Add(CalAnalyte("Ni", 7.478, 0.3));
    cal.SetReduction(c.type);
    // Five compositions are enough for the three fitted coefficients of Lachance and Traill and
    // for the four of the other two models.
    for (double fe : {10.0, 30.0, 50.0, 70.0, 90.0}) {
      const std::vector<double> C{fe, 100.0 - fe};
      const std::vector<double> I = Measure(cal, C, 0.0);
      const unsigned k = static_cast<unsigned>(cal.AddStandard());
      for (unsigned i = 0; i < 2; ++i) {
        cal.GetBaseCalStandard(k).SetC(i, C[i], 0.0);
        cal.GetBaseCalStandard(k).SetI(i, I[i], 0.0);
      }
    }
    // This is a reference into the calibration, not a copy: the fitted analytes stored through it
    // are what CalcAlpha works with further down. The cast throws if the calibration holds another
    // kind of reduction.
    auto& alpha = dynamic_cast<AlphaReduction&>(*cal.GetReduction());
    for (unsigned i = 0; i < 2; ++i) {
      const unsigned j = 1 - i;
      FakeAlphaView view;
      view.cal = cal;
      view.analyteName = cal.GetAnalyte(i).name;
      view.analyte = alpha.GetAnalyte(i);
      // Clearing the polynomial holds the constant a at 0; b and the quadratic term start from 0
      // and are fitted.
      view.analyte.instr = {0.0, 0.0, 0.0};
      for (unsigned k = 0; k < cal.GetNStandards(); ++k) view.points.push_back(PointOf(cal, k, i));
      view.blank = {Instr(1), Instr(2), Alpha(j)};
      if (c.type == ClaisseQuintin) view.blank.push_back(Beta(j, j));
      if (c.type == RasberryHeinrich) view.blank.push_back(Beta(0, j));
      AlphaFitCommand command(view);
      ASSERT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess) << c.type << ": " << command.GetError();
      // The command wrote into the view's own analyte, so the result has to be carried back by
      // hand.
      alpha.GetAnalyte(i) = view.analyte;
    }
    if (c.type == LachanceTraill) {
      // Ni K alpha (7.48 keV) lies just above the Fe K edge (7.11 keV): iron
      // absorbs it strongly. Nickel absorbs Fe K alpha only a little more
      // than iron does, and its K alpha excites iron, so alpha(Fe, Ni) is
      // small and, with the quadratic term free to share the curvature, of
      // either sign at the least-squares optimum.
      EXPECT_GT(alpha.GetAnalyte(1).alphas[0], 0.0);
      EXPECT_GT(alpha.GetAnalyte(1).alphas[0], alpha.GetAnalyte(0).alphas[1]);
    }
    // None of these compositions is among the standards, so the check is on values between them,
    // not on points that the fit has already seen.
    for (double fe : {20.0, 40.0, 65.0, 85.0}) {
      const std::vector<double> C{fe, 100.0 - fe};
      const std::vector<double> I = Measure(cal, C, 0.0);
      TestSample sample(cal);
      // Only the intensities are given to the sample; the concentrations are what CalcAlpha has to
      // find.
      for (unsigned i = 0; i < 2; ++i) sample.GetBaseCalStandard().SetI(i, I[i], 0.0);
      std::atomic<bool> run{true};
      ASSERT_TRUE(CalcAlpha(run, sample)) << sample.status;
      for (unsigned i = 0; i < 2; ++i) {
        EXPECT_NEAR(sample.GetBaseCalStandard().GetC(i), C[i], c.tolerance) << c.type << " " << fe << " " << i;
      }
    }
  }
}

// The weighted sum of squared residuals of an alpha model over a view's
// points, and the lowest a textbook Gauss-Newton fit (numerical derivatives,
// step halving) reaches from the coefficients p over the fitted ones.
struct GaussNewton {
  // The members are references, so the model, the data and the target values must outlive this
  // object. The parameter vector follows the model's order: three instrument coefficients, then
  // the alphas, so alpha_j sits at 3 + j.
  const AlphaModel& model;
  const std::vector<FitPoint>& data;
  const std::vector<double>& y;
  unsigned n;

  double SumOfSquares(const std::vector<double>& p) const {
    double s = 0.0;
    // Evaluate also fills in derivatives, which are not used here; the buffer only has to be as
    // long as the parameter vector.
    std::vector<double> dyda(p.size());
    for (size_t k = 0; k < data.size(); ++k) {
      double v = 0.0;
      model.Evaluate(data[k].analyte, data[k].I, data[k].C.data(), n, p.data(), v, dyda.data());
      s += (y[k] - v) * (y[k] - v);
    }
    return s;
  }

  // Works on its own copy of the parameters and accepts a step only if the sum falls, so the
  // result is never above the sum at the start. A trial that yields NaN fails the comparison and
  // is rejected as well.
  double Minimum(std::vector<double> p, const std::vector<unsigned>& fitted) const {
    double best = SumOfSquares(p);
    for (int iteration = 0; iteration < 200; ++iteration) {
      const size_t m = fitted.size(), rows = data.size();
      std::vector<std::vector<double>> J(rows, std::vector<double>(m));
      std::vector<double> r(rows), dyda(p.size());
      for (size_t k = 0; k < rows; ++k) {
        double v = 0.0;
        model.Evaluate(data[k].analyte, data[k].I, data[k].C.data(), n, p.data(), v, dyda.data());
        r[k] = y[k] - v;
        for (size_t f = 0; f < m; ++f) {
          std::vector<double> q = p;
          // The step grows with the size of the parameter but never falls below 1e-7: a parameter
          // of 0.02 is moved by 1e-7, one of 50 by 5e-6. Without the floor, a parameter of 0 would
          // give a division by zero.
          const double h = 1e-7 * std::max(1.0, std::fabs(p[fitted[f]]));
          q[fitted[f]] += h;
          double w = 0.0;
          model.Evaluate(data[k].analyte, data[k].I, data[k].C.data(), n, q.data(), w, dyda.data());
          // The derivatives are taken numerically and not from the model's own dyda, so an error
          // in those cannot hide in this comparison.
          J[k][f] = (w - v) / h;
        }
      }
      // Normal equations, solved by Gaussian elimination with pivoting.
      std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0.0));
      // Each row holds the products of the derivative columns, and the extra column m holds the
      // right-hand side, so that elimination treats both alike.
      for (size_t a = 0; a < m; ++a) {
        for (size_t b = 0; b < m; ++b)
          for (size_t k = 0; k < rows; ++k) A[a][b] += J[k][a] * J[k][b];
        for (size_t k = 0; k < rows; ++k) A[a][m] += J[k][a] * r[k];
      }
      for (size_t c = 0; c < m; ++c) {
        size_t pivot = c;
        for (size_t a = c + 1; a < m; ++a)
          if (std::fabs(A[a][c]) > std::fabs(A[pivot][c])) pivot = a;
        std::swap(A[c], A[pivot]);
        // A zero pivot means that the fitted parameters cannot be told apart at this point; the
        // best sum found so far is the answer.
        if (A[c][c] == 0.0) return best;
        // Elimination runs over the rows above the pivot as well as those below it, which leaves a
        // diagonal matrix. Each unknown is then simply the right-hand side over its diagonal
        // element, with no back substitution.
        for (size_t a = 0; a < m; ++a) {
          if (a == c) continue;
          const double f = A[a][c] / A[c][c];
          for (size_t b = c; b <= m; ++b) A[a][b] -= f * A[c][b];
        }
      }
      bool improved = false;
      // The full step is tried first and then halved, 20 trials at most, with the last at about
      // 1.9e-6 of the full length. The first trial that lowers the sum is taken.
      for (double step = 1.0; step > 1e-6 && !improved; step /= 2) {
        std::vector<double> q = p;
        for (size_t f = 0; f < m; ++f) q[fitted[f]] += step * A[f][m] / A[f][f];
        const double s = SumOfSquares(q);
        if (s < best) best = s, p = q, improved = true;
      }
      // No step length helps any more, so this is the minimum as far as the numerical derivatives
      // can tell.
      if (!improved) break;
    }
    return best;
  }
};

// Nine stainless and low-alloy steels: each analyte's sensitivity b, its
// quadratic term c and its alphas fitted (a and its own alpha held at 0).
// The fit must reach the least-squares optimum with a positive sensitivity,
// and the calibration then reads unknowns, down to 0.1 wt% Mo.
TEST_F(Physics, AlphaFitOfNineSteelsReachesTheOptimum) {
  TestCal cal;
  // Names, energies and the compositions returned by steel share one order, with iron first; the
  // index i means the same analyte in all of them.
  const char* names[5] = {"Fe", "Cr", "Ni", "Mn", "Mo"};
  const double keV[5] = {6.404, 5.415, 7.478, 5.899, 17.479};
  for (unsigned i = 0; i < 5; ++i) cal.Add(CalAnalyte(names[i], keV[i], 0.3));
  cal.SetReduction(LachanceTraill);
  // Cr, Ni, Mn, Mo in wt%; iron is the rest.
  auto steel = [](double cr, double ni, double mn, double mo) {
    // The first standard, with 18.2, 8.5, 1.7 and 0.3, gets 71.3 wt% of iron.
    return std::vector<double>{100.0 - cr - ni - mn - mo, cr, ni, mn, mo};
  };
  const std::vector<std::vector<double>> standards{
      steel(18.2, 8.5, 1.7, 0.3), steel(16.8, 11.2, 1.4, 2.3), steel(25.1, 20.3, 1.2, 0.1),
      steel(12.5, 0.4, 0.6, 0.05), steel(1.2, 0.3, 0.8, 0.5),  steel(21.5, 5.2, 1.5, 3.0),
      steel(17.4, 4.1, 6.8, 0.2),  steel(20.0, 25.0, 1.0, 4.5), steel(9.0, 1.0, 0.5, 1.0)};
  for (const std::vector<double>& C : standards) {
    const std::vector<double> I = Measure(cal, C, 0.0);
    const unsigned k = static_cast<unsigned>(cal.AddStandard());
    for (unsigned i = 0; i < 5; ++i) {
      cal.GetBaseCalStandard(k).SetC(i, C[i], 0.0);
      cal.GetBaseCalStandard(k).SetI(i, I[i], 0.0);
    }
  }
  auto& alpha = dynamic_cast<AlphaReduction&>(*cal.GetReduction());
  const std::unique_ptr<AlphaModel> model = AlphaModel::Make(LachanceTraill);
  for (unsigned i = 0; i < 5; ++i) {
    FakeAlphaView view;
    view.cal = cal;
    view.analyteName = names[i];
    view.analyte = alpha.GetAnalyte(i);
    view.analyte.instr = {0.0, 0.0, 0.0};
    for (unsigned k = 0; k < cal.GetNStandards(); ++k) view.points.push_back(PointOf(cal, k, i));
    // Together with the four alphas of the other analytes this makes six fitted coefficients for
    // nine standards, so three equations are left over and the residuals do not vanish by
    // construction.
    view.blank = {Instr(1), Instr(2)};
    for (unsigned j = 0; j < 5; ++j)
      if (j != i) view.blank.push_back(Alpha(j));
    AlphaFitCommand command(view);
    ASSERT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess) << names[i] << ": " << command.GetError();
    const AlphaAnalyte& fitted = view.analyte;
    EXPECT_GT(fitted.instr[1], 0.0) << names[i] << ": the sensitivity";

    // The data for the reference fit are taken from the calibration itself, not from the view's
    // points, with the analyte's own concentration as the target value.
    std::vector<FitPoint> data;
    std::vector<double> y;
    for (unsigned k = 0; k < cal.GetNStandards(); ++k) {
      FitPoint point;
      point.analyte = i;
      point.I = cal.GetBaseCalStandard(k).GetI(i);
      for (unsigned j = 0; j < 5; ++j) point.C.push_back(cal.GetBaseCalStandard(k).GetC(j));
      data.push_back(point);
      y.push_back(point.C[i]);
    }
    std::vector<double> p{fitted.instr[0], fitted.instr[1], fitted.instr[2]};
    // These are positions in p: 1 and 2 are b and the quadratic term. For iron the list becomes 1,
    // 2, 4, 5, 6 and 7, leaving out the constant and iron's own alpha at 3.
    std::vector<unsigned> free{1, 2};
    for (unsigned j = 0; j < 5; ++j) {
      p.push_back(fitted.alphas[j]);
      if (j != i) free.push_back(3 + j);
    }
    const GaussNewton gn{*model, data, y, 5};
    const double reached = gn.SumOfSquares(p);
    // The search starts from the command's own result, so it can only confirm that result or find
    // something better; a gap between the two sums means the command stopped too early.
    const double optimum = gn.Minimum(p, free);
    // A flat valley ends each run a little above its bottom: 2 % of a sum
    // of squares that is all but 0 is well inside the data's precision.
    EXPECT_LE(reached, optimum * 1.02 + 1e-6) << names[i] << ": " << reached << " against " << optimum;
    // Each analyte is fitted on its own, but the prediction below needs all five, because each
    // one's matrix term contains the other concentrations.
    alpha.GetAnalyte(i) = fitted;
  }
  for (const std::vector<double>& C : {steel(18.0, 9.5, 1.2, 0.10), steel(23.0, 4.5, 1.8, 2.8),
                                       steel(13.0, 6.0, 3.0, 1.5)}) {
    const std::vector<double> I = Measure(cal, C, 0.0);
    TestSample sample(cal);
    for (unsigned i = 0; i < 5; ++i) sample.GetBaseCalStandard().SetI(i, I[i], 0.0);
    std::atomic<bool> run{true};
    ASSERT_TRUE(CalcAlpha(run, sample)) << sample.status;
    // The tolerance is 2 % of the concentration but at least 0.02 wt%: 0.46 for 23 % of chromium,
    // and the floor of 0.02 for 0.10 % of molybdenum.
    for (unsigned i = 0; i < 5; ++i)
      EXPECT_NEAR(sample.GetBaseCalStandard().GetC(i), C[i], std::max(0.02, 0.02 * C[i])) << names[i];
  }
}

TEST_F(Physics, ThicknessPolynomialRecoversNiFilmThicknesses) {
  TestCal cal;
  cal.Add(CalAnalyte("Ni", 7.478, 0.3));
  cal.SetReduction(ThicknessPolynomial);
  cal.thicknessAnalyte = "Ni";
  const double density = 8.9;  // g/cm³
  const std::vector<double> C{100.0};
  // The forward model takes mass per area, so the thickness is multiplied by the density: 1 µm is
  // 1e-4 cm and gives 8.9e-4 g/cm².
  auto filmI = [&](double thicknessCm) { return Measure(cal, C, density * thicknessCm)[0]; };
  // Films of 0.1 to 1 µm (stored in cm).
  FakeTPolyView view;
  view.analyteName = "Ni";
  for (double um : {0.1, 0.3, 0.5, 0.7, 1.0}) {
    const unsigned k = static_cast<unsigned>(cal.AddStandard());
    BaseStandardCal& s = cal.GetBaseCalStandard(k);
    s.SetC(0, 100.0, 0.0);
    s.thickness = um * 1e-4;
    s.density = density;
    // An error proportional to the thickness gives the thinnest and the thickest film the same
    // relative precision. With one absolute error for all, the thin films would hardly be
    // constrained relative to their size.
    s.thicknessError = 0.01 * s.thickness;  // as certified
    s.SetI(0, filmI(s.thickness), 0.0);
  }
  // The view takes its copy only after the last standard has been added; an earlier copy would
  // lack the films.
  view.cal = cal;
  for (unsigned k = 0; k < cal.GetNStandards(); ++k) view.points.push_back(PointOf(cal, k, 0));
  TPolyFitCommand command(view);
  ASSERT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess) << command.GetError();
  EXPECT_EQ(view.reloads, 1);
  const tPolyReduction& poly = view.poly;
  // The ends of the range and two thicknesses that are not among the films, so the curve is also
  // checked between its points.
  for (double um : {0.1, 0.4, 0.6, 1.0}) {
    const double t = um * 1e-4;
    // The allowed deviation is 0.2 % of the thickness itself, which is 2e-7 cm for the 1 µm film.
    EXPECT_NEAR(poly.ComputeCoeffs(filmI(t)), t, 2e-3 * t) << um;
  }
  // Self-absorption bends the curve up: more thickness per count at the top.
  EXPECT_GT(poly.GetCoeff(2), 0.0);
  // With five films for three fitted coefficients, each coefficient must also come with a usable
  // error estimate.
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(poly.GetCoeffError(k), 0.0) << k;
    EXPECT_TRUE(std::isfinite(poly.GetCoeffError(k))) << k;
  }
}

TEST(TPolyFitCommand, HeldCoefficientsKeepTheirValueAndErrorFailuresKeepAll) {
  // Points on t = 2 I + 0.5 I² exactly; c0 held at 0 with its error.
  FakeTPolyView view;
  view.analyteName = "Ni";
  view.cal.Add(CalAnalyte("Ni"));
  view.cal.SetReduction(ThicknessPolynomial);
  for (double I : {1.0, 2.0, 3.0, 4.0}) {
    const unsigned k = static_cast<unsigned>(view.cal.AddStandard());
    BaseStandardCal& s = view.cal.GetBaseCalStandard(k);
    s.SetI(0, I, 0.0);
    // The thicknesses are 2.5, 6, 10.5 and 16, so the fit has an exact solution with c1 = 2 and c2
    // = 0.5.
    s.thickness = 2.0 * I + 0.5 * I * I;
    s.thicknessError = 0.01;
    view.points.push_back(PointOf(view.cal, k, 0));
  }
  view.poly.GetCoeff(0) = 0.0;
  // A mark that no fit would produce: if the error of the held coefficient were recomputed or
  // cleared, the 0.123 would be gone.
  view.poly.GetCoeffError(0) = 0.123;
  view.blank = {false, true, true};
  {
    // The block ends the first command before the view is changed and handed to a second one.
    TPolyFitCommand command(view);
    ASSERT_EQ(RunToEnd(command), velrix::BaseThreadedCommand::kSuccess) << command.GetError();
    EXPECT_EQ(view.poly.GetCoeff(0), 0.0);
    EXPECT_EQ(view.poly.GetCoeffError(0), 0.123);
    EXPECT_NEAR(view.poly.GetCoeff(1), 2.0, 1e-9);
    EXPECT_NEAR(view.poly.GetCoeff(2), 0.5, 1e-9);
    EXPECT_GT(view.poly.GetCoeffError(1), 0.0);
  }
  // Two standards for three coefficients.
  view.blank = {true, true, true};
  // Points 0 and 1 stay in use. The coefficients still hold the result of the first fit, so the
  // failed one has real values to preserve.
  view.points[2].use = view.points[3].use = 0;
  const tPolyReduction before = view.poly;
  TPolyFitCommand tooFew(view);
  EXPECT_EQ(RunToEnd(tooFew), velrix::BaseThreadedCommand::kFailed);
  // The comparison covers the coefficients and their errors, so a failure that touched only an
  // error would be noticed too.
  EXPECT_FALSE((view.poly != before));
  // The single reload is the one from the first, successful fit.
  EXPECT_EQ(view.reloads, 1);
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_NE(view.failures[0].find("Too few standards"), std::string::npos) << view.failures[0];
}

}  // namespace
