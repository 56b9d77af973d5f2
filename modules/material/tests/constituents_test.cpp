/*
 * Checks how known constituents, analytes and standards are stored, compared, edited and reset,
 * and how unit factors and texts are chosen. The archive tests write the expected bytes out by
 * hand and set them against Store, so a changed layout shows up even where writer and reader still
 * agree with each other. The same records then pass through registry keys and an in-memory
 * clipboard, whose blocks must begin with the archive's bytes. MakeStandard builds most of the
 * standards, and Cs and Errors read them back as whole columns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kolmmfc/reghelpers.h"
#include "material/clipboard.h"
#include "material/constituents.h"
#include "material/materials.h"
#include "material/module.h"
#include "testsupport.h"

using namespace material;
using materialtest::Bytes;

namespace {

// The registry operations of an analyte are the material's business; the
// tests reach them through a subclass.
struct OpenAnalyte : Analyte {
  using Analyte::Analyte;
  using Analyte::ReadRegistry;
  using Analyte::WriteRegistry;
};

// The length of c sets the analyte count; errors that e leaves out become 0, so {60, 15} with
// {0.5} gives errors 0.5 and 0. Entries of e past the end of c are ignored.
Standard MakeStandard(const std::string& name, std::vector<double> c, std::vector<double> e = {}) {
  Standard s(static_cast<int>(c.size()));
  s.name = name;
  for (unsigned i = 0; i < c.size(); ++i) s.SetC(i, c[i], i < e.size() ? e[i] : 0.0);
  return s;
}

std::vector<double> Cs(const Standard& s) {
  std::vector<double> v;
  for (unsigned i = 0; i < s.GetNAnalytes(); ++i) v.push_back(s.GetC(i));
  return v;
}

std::vector<double> Errors(const Standard& s) {
  std::vector<double> v;
  for (unsigned i = 0; i < s.GetNAnalytes(); ++i) v.push_back(s.GetCError(i));
  return v;
}

}  // namespace

// With a density the thickness is a length in cm and the factor is plain unit conversion, 1e7 nm
// or 1e4 µm to the cm; the 2.7 itself does not enter. A density of 0 means a mass thickness, which
// has no nm or µm form, so the factor is 1 for both units.
TEST(ThicknessUnits, FactorAndTextFollowDensityAndUnit) {
  struct Case {
    double density;
    ThicknessUnitTypes units;
    double mul;
    const char* text;
  } cases[] = {
      {2.7, ThicknessNanometres, 1e7, "nm"},
      {2.7, ThicknessMicrometres, 1e4, "\u00B5m"},
      {0.0, ThicknessNanometres, 1.0, "g/cm\u00B2"},
      {0.0, ThicknessMicrometres, 1.0, "g/cm\u00B2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetThickUnitsMul(c.density, c.units), c.mul);
    EXPECT_STREQ(GetThickUnitsStr(c.density, c.units), c.text);
  }
}

TEST(ConcTypes, TextsAndFactors) {
  EXPECT_STREQ(GetConcTypeStr(ConcWtPercent), "wt%");
  EXPECT_STREQ(GetConcTypeStr(ConcPpm), "ppm");
  EXPECT_STREQ(GetConcTypeStr(ConcPpb), "ppb");
  EXPECT_EQ(GetConcTypeFact(ConcWtPercent), 1.0);
  EXPECT_EQ(GetConcTypeFact(ConcPpm), 1e4);  // from wt%
  EXPECT_EQ(GetConcTypeFact(ConcPpb), 1e7);
}

// --- Archive blocks ------------------------------------------------------

TEST(ConstituentArchive, BlocksHaveTheStoredLayout) {
  EXPECT_EQ(materialtest::Store(KnownConstituent("SiO2", 45.2)),
            Bytes().I32(1).Str("SiO2").F64(45.2).bytes);
  // The stored order is not the constructor's: the stoichiometry comes first, then the name and
  // the element.
  EXPECT_EQ(materialtest::Store(Analyte("Iron", "Fe", "Fe2O3")),
            Bytes().I32(1).Str("Fe2O3").Str("Iron").Str("Fe").bytes);
  // The numbers all differ, so two fields written in the wrong order cannot pass. Concentration
  // and error go out as a pair per analyte, 60 with 0.5 and then 15 with 0.25, not as two columns.
  Standard s = MakeStandard("Std A", {60.0, 15.0}, {0.5, 0.25});
  s.thickness = 1e-4;
  s.thicknessError = 2e-6;
  s.density = 7.8;
  EXPECT_EQ(materialtest::Store(s), Bytes()
                                        .I32(3)
                                        .Str("Std A")
                                        .I32(2)
                                        .F64(1e-4)
                                        .F64(2e-6)
                                        .F64(7.8)
                                        .F64(60.0)
                                        .F64(0.5)
                                        .F64(15.0)
                                        .F64(0.25)
                                        .bytes);
}

TEST(ConstituentArchive, RecordsComeBackEqual) {
  KnownConstituent k("Al2O3", 12.5), k2;
  materialtest::Load(materialtest::Store(k), k2);
  EXPECT_EQ(k2, k);
  Analyte a("Caf\u00E9 analyte", "Ca", "CaO"), a2;  // a non-ASCII name goes through the code page
  materialtest::Load(materialtest::Store(a), a2);
  EXPECT_EQ(a2, a);
  Standard s = MakeStandard("Brass", {61.0, 39.0}, {0.1, 0.2}), s2;
  s.thickness = 0.01;
  // A density of 0 marks a mass thickness, so it has to come back as 0 and not as the default of
  // 1.
  s.density = 0.0;
  materialtest::Load(materialtest::Store(s), s2);
  EXPECT_EQ(s2, s);
}

TEST(ConstituentArchive, OlderStandardBlocksFillWhatTheyLack) {
  Standard v1;
  // Version 1 has the name, the count, the thickness and bare concentrations. The reader must
  // supply density 1 and set the errors to 0.
  materialtest::Load(Bytes().I32(1).Str("Old").I32(2).F64(0.5).F64(10.0).F64(20.0).bytes, v1);
  EXPECT_EQ(v1.name, "Old");
  EXPECT_EQ(v1.thickness, 0.5);
  EXPECT_EQ(v1.thicknessError, 0.0);
  EXPECT_EQ(v1.density, 1.0);
  EXPECT_EQ(Cs(v1), (std::vector<double>{10.0, 20.0}));
  EXPECT_EQ(Errors(v1), (std::vector<double>{0.0, 0.0}));

  // A reader that held other values before gets the version's defaults.
  Standard v2 = MakeStandard("x", {1, 2, 3}, {4, 5, 6});
  v2.thicknessError = 9.0;
  // Version 2 adds the density, 2.5, after the thickness but still has no errors. The count of 1
  // must also shrink the three analytes v2 held, and the old thickness error of 9 must go.
  materialtest::Load(Bytes().I32(2).Str("Mid").I32(1).F64(0.25).F64(2.5).F64(33.0).bytes, v2);
  EXPECT_EQ(v2.thickness, 0.25);
  EXPECT_EQ(v2.density, 2.5);
  EXPECT_EQ(v2.thicknessError, 0.0);
  EXPECT_EQ(Cs(v2), (std::vector<double>{33.0}));
  EXPECT_EQ(Errors(v2), (std::vector<double>{0.0}));
}

TEST(ConstituentArchive, UnknownVersionsAreRefusedByName) {
  // The versions lie just outside the known range: analytes have version 1, so 0 and 2 are tried;
  // standards have 1 to 3, so 0 and 4 are tried.
  struct Case {
    const char* name;
    std::function<void(const std::vector<uint8_t>&)> load;
    int32_t version;
  } cases[] = {
      {"KnownConstituentSerialize", [](auto& b) { KnownConstituent k; materialtest::Load(b, k); }, 2},
      {"AnalyteSerialize", [](auto& b) { Analyte a; materialtest::Load(b, a); }, 2},
      {"AnalyteSerialize", [](auto& b) { Analyte a; materialtest::Load(b, a); }, 0},
      {"StandardSerialize", [](auto& b) { Standard s; materialtest::Load(b, s); }, 4},
      {"StandardSerialize", [](auto& b) { Standard s; materialtest::Load(b, s); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(c.version));
    try {
      // One payload serves all three types, because the version leads each block and the refusal
      // has to come from it alone. A load that returns is reported as a failure, and cause and
      // name are both checked so that another archive error does not pass for a refused version.
      c.load(Bytes().I32(c.version).Str("x").I32(0).F64(0).F64(0).F64(0).bytes);
      ADD_FAILURE() << "no error";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), platform::ArchiveError::badIndex);
      EXPECT_EQ(e.name(), c.name);
    }
  }
}

TEST(ConstituentArchive, DamagedStandardCountIsRefusedBeforeAllocating) {
  // -1 is no count at all, a thousand million pairs of doubles would take 16 GB, and 3 is one pair
  // more than the data holds: 48 bytes wanted where 32 remain. The count must therefore be checked
  // against the bytes left before the columns are sized.
  for (int32_t n : {-1, 1000000000, 3}) {
    SCOPED_TRACE(n);
    Standard s;
    // Room for the fixed fields and two pairs only.
    auto bytes = Bytes().I32(3).Str("S").I32(n).F64(0).F64(0).F64(1).F64(1).F64(0).F64(2).F64(0).bytes;
    EXPECT_THROW(materialtest::Load(bytes, s), platform::ArchiveError);
  }
}

// --- Standards -------------------------------------------------------------

TEST(StandardColumns, OperationsMoveConcentrationsAndErrorsTogether) {
  // Move takes an analyte out and shifts those between, so 0 to 2 gives 2, 3, 1; swap exchanges
  // just the two. Insert past the end pads with zeros, so index 5 turns three analytes into six,
  // while move, swap and remove past the end change nothing.
  struct Case {
    const char* what;
    std::function<void(Standard&)> op;
    std::vector<double> expected;  // C after the operation; errors are C / 10
  } cases[] = {
      {"move 0 to 2", [](Standard& s) { s.MoveAnalyte(0, 2); }, {2, 3, 1}},
      {"move 2 to 0", [](Standard& s) { s.MoveAnalyte(2, 0); }, {3, 1, 2}},
      {"move beyond the end", [](Standard& s) { s.MoveAnalyte(0, 3); }, {1, 2, 3}},
      {"swap 0 and 2", [](Standard& s) { s.SwapAnalytes(0, 2); }, {3, 2, 1}},
      {"swap beyond the end", [](Standard& s) { s.SwapAnalytes(1, 5); }, {1, 2, 3}},
      {"insert at 1", [](Standard& s) { s.InsertAnalyte(1); }, {1, 0, 2, 3}},
      {"insert at the end", [](Standard& s) { s.InsertAnalyte(3); }, {1, 2, 3, 0}},
      {"insert beyond the end", [](Standard& s) { s.InsertAnalyte(5); }, {1, 2, 3, 0, 0, 0}},
      {"remove 1", [](Standard& s) { s.RemoveAnalyte(Material(), 1); }, {1, 3}},
      {"remove beyond the end", [](Standard& s) { s.RemoveAnalyte(Material(), 3); }, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each error starts as a tenth of its concentration, so an operation that touched one column
    // alone would break the ratio.
    Standard s = MakeStandard("S", {1, 2, 3}, {0.1, 0.2, 0.3});
    c.op(s);
    EXPECT_EQ(Cs(s), c.expected);
    std::vector<double> errors = Errors(s);
    // This check is fatal because the loop below indexes expected by the number of errors.
    ASSERT_EQ(errors.size(), c.expected.size());
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_DOUBLE_EQ(errors[i], c.expected[i] / 10);
  }
}

TEST(StandardColumns, OutOfRangeIndexesDoNotTouchTheArrays) {
  Standard s = MakeStandard("S", {1, 2});
  // With two analytes, index 2 is one past the end: the write is dropped and does not grow the
  // standard, and reads out of range give 0.
  s.SetC(2, 5.0, 1.0);
  EXPECT_EQ(s.GetNAnalytes(), 2u);
  EXPECT_EQ(s.GetC(2), 0.0);
  EXPECT_EQ(s.GetCError(7), 0.0);
}

TEST(StandardResults, DifferenceIsWhatTheConcentrationsLeave) {
  struct Case {
    std::vector<double> c;
    double difference;
  } cases[] = {{{}, 100.0}, {{60, 15}, 25.0}, {{60, 40}, 0.0}, {{80, 40}, 0.0}, {{0, 0}, 100.0}};
  // The difference is 100 less the sum, held at 0 from below: 60 and 15 leave 25, while 80 and 40
  // give 0 and not -20.
  for (const Case& c : cases) EXPECT_EQ(MakeStandard("S", c.c).GetDifference(), c.difference);
}

TEST(StandardResults, ResetClearsOnlyWhatTheTypeComputes) {
  struct Case {
    CalcTypes type;
    bool clearsC, clearsThickness;
  } cases[] = {{CalcConcentrations, true, false},
               {CalcThickness, false, true},
               {CalcConcentrationsAndThickness, true, true},
               {CalcNothing, false, false}};
  // What the analysis computes is cleared together with its error, and the rest stays as input. A
  // thickness run, for example, keeps the concentrations, and the density survives each type.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Standard s = MakeStandard("S", {10, 20}, {1, 2});
    s.thickness = 0.1;
    s.thicknessError = 0.01;
    s.density = 3.0;
    s.ResetAnalysis(c.type);
    EXPECT_EQ(Cs(s), (c.clearsC ? std::vector<double>{0, 0} : std::vector<double>{10, 20}));
    EXPECT_EQ(Errors(s), (c.clearsC ? std::vector<double>{0, 0} : std::vector<double>{1, 2}));
    EXPECT_EQ(s.thickness, c.clearsThickness ? 0.0 : 0.1);
    EXPECT_EQ(s.thicknessError, c.clearsThickness ? 0.0 : 0.01);
    EXPECT_EQ(s.density, 3.0);
  }
}

TEST(StandardRecord, SizedConstructionAndDefault) {
  Standard s(3);
  EXPECT_EQ(s.GetNAnalytes(), 3u);
  EXPECT_EQ(s.density, 1.0);
  s = MakeStandard("S", {5, 6});
  s.density = 4.0;
  // Default keeps the analyte count, here 2, and puts the rest back to what the sized constructor
  // gives.
  s.Default();
  EXPECT_EQ(s, Standard(2));
}

// --- Comparisons -----------------------------------------------------------

TEST(ConstituentComparison, EveryFieldCounts) {
  const Standard base = MakeStandard("S", {1, 2}, {0.1, 0.2});
  // Each change alters one thing on a fresh copy of base. The comparison is exact, without a
  // tolerance: 2.0000001 against 2 already counts as different.
  std::vector<std::pair<const char*, std::function<void(Standard&)>>> changes = {
      {"name", [](Standard& s) { s.name = "T"; }},
      {"thickness", [](Standard& s) { s.thickness = 1; }},
      {"thickness error", [](Standard& s) { s.thicknessError = 1; }},
      {"density", [](Standard& s) { s.density = 2; }},
      {"concentration", [](Standard& s) { s.SetC(1, 2.0000001, 0.2); }},
      {"error", [](Standard& s) { s.SetC(0, 1, 0.3); }},
      {"analyte count", [](Standard& s) { s.InsertAnalyte(2); }},
  };
  EXPECT_FALSE(Standard(base) != base);
  for (auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    Standard s = base;
    change(s);
    EXPECT_TRUE(s != base);
  }
  const Analyte a("Iron", "Fe", "Fe1");
  for (const Analyte& other : {Analyte("iron", "Fe", "Fe1"), Analyte("Iron", "Ni", "Fe1"),
                               Analyte("Iron", "Fe", "Fe2O3")})
    EXPECT_TRUE(other != a);
  EXPECT_FALSE(Analyte(a) != a);
  const KnownConstituent k("SiO2", 10);
  EXPECT_TRUE(KnownConstituent("SiO2", 10.5) != k);
  EXPECT_TRUE(KnownConstituent("SiO", 10) != k);
  EXPECT_FALSE(KnownConstituent(k) != k);
}

// --- Registry ----------------------------------------------------------------

TEST(ConstituentRegistry, RecordsRoundTripUnderTheirValueNames) {
  platform::RegKey key = materialtest::TestKey("RoundTrip");
  platform::RegKey kKey = key.CreateSub("Known"), aKey = key.CreateSub("Analyte"), sKey = key.CreateSub("Standard");
  KnownConstituent k("CaO", 3.25);
  k.WriteRegistry(kKey);
  // The values are also read by name with the plain helpers, since a round trip alone would still
  // pass if writer and reader were both renamed.
  EXPECT_EQ(GetKeyDouble(kKey, "Concentration", 0), 3.25);
  EXPECT_EQ(GetKeyString(kKey, "Stoichiometry", ""), "CaO");
  KnownConstituent k2("x", 1);
  k2.ReadRegistry(kKey);
  EXPECT_EQ(k2, k);

  OpenAnalyte a;
  a.name = "Lead";
  a.element = "Pb";
  a.stoichiometry = "PbO";
  a.WriteRegistry(aKey);
  EXPECT_EQ(GetKeyString(aKey, "Element", ""), "Pb");
  OpenAnalyte a2;
  a2.ReadRegistry(aKey);
  EXPECT_EQ(static_cast<const Analyte&>(a2), static_cast<const Analyte&>(a));

  Standard s = MakeStandard("Glass", {12.5, 7.0}, {0.5, 0.25});
  s.thickness = 0.2;
  s.thicknessError = 0.001;
  s.density = 2.5;
  s.WriteRegistry(sKey);
  size_t size = 0;
  ASSERT_TRUE(GetKeyBinarySize(sKey, "Concentration", size));
  EXPECT_EQ(size, 16u);
  Standard s2;
  // The caller passes the analyte count, and the array size must match it: two doubles make the 16
  // bytes checked above.
  s2.ReadRegistry(2, sKey);
  EXPECT_EQ(s2, s);
}

TEST(ConstituentRegistry, MissingValuesReadAsDefaults) {
  platform::RegKey key = materialtest::TestKey("Empty");
  KnownConstituent k("SiO2", 5);
  k.ReadRegistry(key);
  EXPECT_EQ(k, KnownConstituent());
  OpenAnalyte a;
  a.name = "old";
  a.ReadRegistry(key);
  EXPECT_EQ(static_cast<const Analyte&>(a), Analyte());
  // The standard starts with one analyte and other values, so equality with Standard(3) shows that
  // the count follows the argument and that nothing old remains.
  Standard s = MakeStandard("old", {1});
  s.ReadRegistry(3, key);
  EXPECT_EQ(s, Standard(3));
}

TEST(ConstituentRegistry, ConcentrationArraysOfAnotherSizeReadAsZeros) {
  // Two analytes need exactly 16 bytes. A concentration array of 20 bytes is refused whole, not
  // read as far as it fits, and the errors are then left at zero too, even though their own 16
  // bytes would match. A bad or missing error array costs only the errors.
  struct Case {
    const char* what;
    size_t cBytes, eBytes;  // 0: value missing
    bool cRead, eRead;
  } cases[] = {
      {"both right", 16, 16, true, true},
      {"concentration 8n+4", 20, 16, false, false},
      {"concentration missing", 0, 16, false, false},
      {"error of another size", 16, 8, true, false},
      {"error missing", 16, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases need an empty key on each pass; a value left from the case before would stand in
    // for one that should be missing.
    platform::RegKey key = materialtest::TestKey("Sizes");
    // The third value gives the 20-byte write enough memory to copy from.
    std::vector<double> values = {11, 22, 33};
    if (c.cBytes) WriteKeyBinary(key, "Concentration", values.data(), c.cBytes);
    if (c.eBytes) WriteKeyBinary(key, "Concentration Error", values.data(), c.eBytes);
    Standard s;
    s.ReadRegistry(2, key);
    EXPECT_EQ(Cs(s), (c.cRead ? std::vector<double>{11, 22} : std::vector<double>{0, 0}));
    EXPECT_EQ(Errors(s), (c.eRead ? std::vector<double>{11, 22} : std::vector<double>{0, 0}));
  }
}

// --- Clipboard blocks --------------------------------------------------------

TEST(ConstituentClipboard, BlocksGoUnderTheirFormatsAndReadBack) {
  MemoryClipboard clip;
  ASSERT_TRUE(KnownConstituent("MgO", 2.0).CopyBin(clip));
  ASSERT_TRUE(Analyte("Zinc", "Zn", "ZnO").CopyBin(clip));
  Material m;
  m.InsertAnalyte(0, Analyte("A", "Fe", "Fe1"));
  m.InsertAnalyte(1, Analyte("B", "Ni", "Ni1"));
  Standard s = MakeStandard("Steel", {70, 30});
  ASSERT_TRUE(s.CopyBin(m, clip));

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(clip.GetData(KnownFrmtID, bytes));
  EXPECT_EQ(bytes, materialtest::Store(KnownConstituent("MgO", 2.0)));
  ASSERT_TRUE(clip.GetData(GetAnalyteFormatId(), bytes));
  EXPECT_EQ(bytes, materialtest::Store(Analyte("Zinc", "Zn", "ZnO")));
  ASSERT_TRUE(clip.GetData(GetStandardFormatId(), bytes));
  // The archive block of a standard holds no analyte names, so the clipboard block appends them
  // from the material, in analyte order. That is why CopyBin takes the material here.
  std::vector<uint8_t> expected = materialtest::Store(s);
  Bytes names;
  names.Str("A").Str("B");
  expected.insert(expected.end(), names.bytes.begin(), names.bytes.end());
  EXPECT_EQ(bytes, expected);
}
