/*
 * Puts the material record through the archive, its list operations, the registry and the
 * clipboard, and compares the result with a known record. Many of the tests begin with a fresh
 * Alloy(), whose values differ from the defaults, so a part lost on the way makes the comparison
 * fail. Where an operation must be refused, the target is compared with another new Alloy() to
 * prove that nothing of it stuck. Column i of a standard belongs to analyte i, and much of the
 * list and paste testing is about keeping those two in step. Tests in which new analytes or knowns
 * are drawn from the element database set its contents first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kolmmfc/reghelpers.h"
#include "material/clipboard.h"
#include "material/materials.h"
#include "material/module.h"
#include "testsupport.h"

using namespace material;
using materialtest::Bytes;

namespace {

// Fe, Ni, Cu with two standards and two known constituents.
Material Alloy() {
  // Weight 99.5 and micrometres are deliberate: Default() gives 100.0 and nanometres, so a field
  // that is skipped when storing or loading cannot pass as equal.
  Material m;
  m.name = "Alloy";
  m.totalWeight = 99.5;
  m.differenceAnalyte = "Copper";
  m.thicknessUnits = ThicknessMicrometres;
  m.InsertAnalyte(0, Analyte("Iron", "Fe", "Fe1"));
  m.InsertAnalyte(1, Analyte("Nickel", "Ni", "NiO"));
  m.InsertAnalyte(2, Analyte("Copper", "Cu", "Cu1"));
  m.InsertKnown(0, KnownConstituent("SiO2", 1.5));
  m.InsertKnown(1, KnownConstituent("Al2O3", 0.5));
  // Three columns to match the three analytes inserted above. Std B keeps its initial thickness
  // and density, so comparisons cover both entered and untouched values.
  Standard a(3), b(3);
  a.name = "Std A";
  a.SetC(0, 60, 0.6);
  a.SetC(1, 30, 0.3);
  a.SetC(2, 10, 0.1);
  a.thickness = 0.001;
  a.density = 8.0;
  b.name = "Std B";
  b.SetC(0, 20, 0.2);
  b.SetC(1, 50, 0.5);
  b.SetC(2, 30, 0.3);
  m.InsertStandard(0, a);
  m.InsertStandard(1, b);
  return m;
}

// Reads the names in list order, so one vector comparison checks both which analytes are present
// and where they stand.
std::vector<std::string> AnalyteNames(const BaseMaterial& m) {
  std::vector<std::string> v;
  for (unsigned i = 0; i < m.GetNAnalytes(); ++i) v.push_back(m.GetAnalyte(i).name);
  return v;
}

// The loop runs over the analytes of the material, not over the columns of the standard. A surplus
// column would therefore not show in the result, which is why the list test compares
// GetNAnalytes() of a standard separately.
std::vector<double> Column(const BaseMaterial& m, unsigned s) {
  std::vector<double> v;
  for (unsigned i = 0; i < m.GetNAnalytes(); ++i) v.push_back(m.GetStandard(s).GetC(i));
  return v;
}

}  // namespace

// --- Archive -----------------------------------------------------------------

TEST(MaterialArchive, BlockLayoutAndRoundTrip) {
  Material m;
  m.name = "M";
  m.totalWeight = 100.0;
  m.thicknessUnits = ThicknessMicrometres;
  m.InsertKnown(0, KnownConstituent("CaO", 5.0));
  m.InsertAnalyte(0, Analyte("Fe", "Fe", "Fe1"));
  Standard s(1);
  s.name = "S";
  m.InsertStandard(0, s);
  // The expected bytes are spelled out by hand because a round trip alone would still pass if
  // storing and loading changed together, while blocks stored earlier could no longer be read.
  Bytes expected;
  // Version 2, name, total weight, an empty difference analyte, 1 for micrometres, then the number
  // of knowns. The known list follows directly, before anything about analytes.
  expected.I32(2).Str("M").F64(100.0).Str("").I32(1).I32(1);
  expected.I32(1).Str("CaO").F64(5.0);
  // List version, analyte count and standard count: both counts stand before the first analyte, so
  // a loader must keep the second one until the analytes are read.
  expected.I32(1).I32(1).I32(1);
  // The formula comes first in an analyte's record, whereas the constructor takes it last.
  expected.I32(1).Str("Fe1").Str("Fe").Str("Fe");
  expected.I32(3).Str("S").I32(1).F64(0).F64(0).F64(1.0).F64(0).F64(0);
  EXPECT_EQ(materialtest::Store(m), expected.bytes);

  // The second half uses several entries per list, which shows that the records follow one another
  // without losing their place in the stream.
  Material alloy = Alloy(), back;
  materialtest::Load(materialtest::Store(alloy), back);
  EXPECT_EQ(back, alloy);
}

TEST(MaterialArchive, VersionOneHasNoThicknessUnits) {
  Bytes v1;
  // Without a units field, the integer after the difference analyte is already the count of
  // knowns. A loader that ignored the version would take that 0 for the units and read the rest
  // one field out of step.
  v1.I32(1).Str("Old").F64(98.0).Str("Fe").I32(0);
  v1.I32(1).I32(0).I32(0);
  Material m;
  // Set to the other unit beforehand, so that nanometres afterwards proves that loading assigns a
  // value for the old version instead of leaving the field as it was.
  m.thicknessUnits = ThicknessMicrometres;
  materialtest::Load(v1.bytes, m);
  EXPECT_EQ(m.name, "Old");
  EXPECT_EQ(m.totalWeight, 98.0);
  EXPECT_EQ(m.differenceAnalyte, "Fe");
  EXPECT_EQ(m.thicknessUnits, ThicknessNanometres);
}

TEST(MaterialArchive, UnitsOutsideTheTablesReadAsNanometres) {
  Bytes b;
  // The 7 in the units field is replaced, not refused: the two zero counts behind it are still
  // read and the load ends without an error.
  b.I32(2).Str("M").F64(100.0).Str("").I32(0).I32(7).I32(1).I32(0).I32(0);
  Material m;
  materialtest::Load(b.bytes, m);
  EXPECT_EQ(m.thicknessUnits, ThicknessNanometres);
}

TEST(MaterialArchive, UnknownVersionsAndDamagedCountsAreRefused) {
  // Versions that are not known must stop with badIndex, while counts that cannot be met must stop
  // with endOfFile. The known count of 1 << 30, for example, is followed by just four more bytes,
  // so the stream cannot hold what it promises.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    platform::ArchiveError::Cause cause;
  } cases[] = {
      {"material version 3", Bytes().I32(3).Str("M").F64(1).Str("").I32(0).I32(0).bytes,
       platform::ArchiveError::badIndex},
      {"list version 2", Bytes().I32(2).Str("M").F64(1).Str("").I32(0).I32(0).I32(2).I32(0).I32(0).bytes,
       platform::ArchiveError::badIndex},
      {"huge known count", Bytes().I32(2).Str("M").F64(1).Str("").I32(1 << 30).I32(0).bytes,
       platform::ArchiveError::endOfFile},
      {"negative analyte count",
       Bytes().I32(2).Str("M").F64(1).Str("").I32(0).I32(0).I32(1).I32(-1).I32(0).bytes,
       platform::ArchiveError::endOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material m;
    try {
      // Load has to throw here. The next line is reached only if it did not, and it records the
      // failure without ending the loop, so the remaining cases still run.
      materialtest::Load(c.bytes, m);
      ADD_FAILURE() << "no error";
    } catch (const platform::ArchiveError& e) {
      EXPECT_EQ(e.cause(), c.cause);
      EXPECT_EQ(e.name(), "MaterialSerialize");
    }
  }
}

// --- Lists and lookups -------------------------------------------------------

TEST(MaterialLists, AnalyteOperationsKeepStandardColumnsInStep) {
  // The expected concentrations are those of Std A, which start as 60, 30, 10. Moving analyte 0 to
  // position 2 must carry its 60 along and give 30, 10, 60; an inserted analyte starts with 0 in
  // the existing standards. Index 3 is one past the end, and removing it changes nothing.
  struct Case {
    const char* what;
    void (*op)(Material&);
    std::vector<std::string> names;
    std::vector<double> firstStandard;
  } cases[] = {
      {"move 0 to 2", [](Material& m) { m.MoveAnalyte(0, 2); }, {"Nickel", "Copper", "Iron"}, {30, 10, 60}},
      {"swap 0 and 1", [](Material& m) { m.SwapAnalytes(0, 1); }, {"Nickel", "Iron", "Copper"}, {30, 60, 10}},
      {"remove 1", [](Material& m) { m.RemoveAnalyte(1); }, {"Iron", "Copper"}, {60, 10}},
      {"remove beyond", [](Material& m) { m.RemoveAnalyte(3); }, {"Iron", "Nickel", "Copper"}, {60, 30, 10}},
      {"insert at 1", [](Material& m) { m.InsertAnalyte(1, Analyte("Zinc", "Zn", "Zn1")); },
       {"Iron", "Zinc", "Nickel", "Copper"}, {60, 0, 30, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material m = Alloy();
    c.op(m);
    EXPECT_EQ(AnalyteNames(m), c.names);
    EXPECT_EQ(Column(m, 0), c.firstStandard);
    // The second standard is checked by its column count alone, which is enough to catch an
    // operation that updates just the first standard.
    EXPECT_EQ(m.GetStandard(1).GetNAnalytes(), m.GetNAnalytes());
  }
}

TEST(MaterialLists, LookupsAndKnowns) {
  Material m = Alloy();
  // Lookups give a zero-based position or -1 and distinguish case, so callers must test for a
  // negative result before using it as an index.
  EXPECT_EQ(m.GetAnalyteNum("Nickel"), 1);
  EXPECT_EQ(m.GetAnalyteNum("nickel"), -1);
  EXPECT_EQ(m.FindElement("Cu"), 2);
  EXPECT_EQ(FindAnalyteSymbol(m, "Zn"), -1);
  EXPECT_EQ(m.GetStandardNum("Std B"), 1);
  EXPECT_EQ(m.GetKnownNum("Al2O3"), 1);
  // The entry already present shows that LoadElementStrs appends to the vector; a caller wanting
  // just this material's symbols has to pass an empty one.
  std::vector<std::string> symbols = {"X"};
  m.LoadElementStrs(symbols);
  EXPECT_EQ(symbols, (std::vector<std::string>{"X", "Fe", "Ni", "Cu"}));

  // Inserting past the end fills the gap with default entries: two knowns and position 5 give six,
  // with 2, 3 and 4 blank and MgO at 5.
  m.InsertKnown(5, KnownConstituent("MgO", 1.0));
  ASSERT_EQ(m.GetNKnowns(), 6u);
  EXPECT_EQ(m.GetKnown(3), KnownConstituent());
  EXPECT_EQ(m.GetKnown(5).stoichiometry, "MgO");
  // An insert at the front moves SiO2 from 0 to 1, and removing the new entry moves it back, so
  // positions held by a caller go stale after either call.
  m.InsertKnown(0, KnownConstituent("CaO", 1.0));
  EXPECT_EQ(m.GetKnown(1).stoichiometry, "SiO2");
  m.RemoveKnown(0);
  EXPECT_EQ(m.GetKnown(0).stoichiometry, "SiO2");
}

TEST(MaterialLists, NewStandardsGetUniqueNames) {
  Material m = Alloy();
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // A negative result would mean that nothing was added, so it is ruled out before the value is
    // converted to an unsigned index.
    int s = m.AddStandard();
    ASSERT_GE(s, 0);
    names.push_back(m.GetStandard(static_cast<unsigned>(s)).name);
    EXPECT_EQ(m.GetStandard(static_cast<unsigned>(s)).GetNAnalytes(), 3u);
  }
  // The number is appended without a space and starts at 1. The second call finds "New Standard"
  // taken and the third also finds "New Standard1", so the names depend on what earlier calls left
  // in the list.
  EXPECT_EQ(names, (std::vector<std::string>{"New Standard", "New Standard1", "New Standard2"}));
  std::string name = "Std A";
  // The argument is both input and output: the wanted name goes in, and a free one comes back in
  // the same string.
  m.GetUniqueStandardName(name);
  EXPECT_EQ(name, "Std A1");
}

TEST(MaterialLists, NewAnalytesAndKnownsComeFromTheElementDatabase) {
  materialtest::UseFirstElements();
  Material m;
  int a = m.AddAnalyte();
  ASSERT_EQ(a, 0);
  EXPECT_EQ(m.GetAnalyte(0), Analyte("F", "F", "F1"));  // the first above oxygen
  m.GetAnalyte(0).name = "Fluorine";                     // F is taken as element ...
  m.InsertAnalyte(1, Analyte("Ne", "Fe", "Fe1"));        // ... Ne as name
  // F is passed over although no analyte bears that name any more, because its element is in use;
  // Ne is passed over for its name although its element is Fe. A candidate must be free in both
  // respects, which leaves Na.
  m.AddAnalyte();
  EXPECT_EQ(m.GetAnalyte(2), Analyte("Na", "Na", "Na1"));

  // Symbols found anywhere inside a known formula are taken, case-sensitively.
  materialtest::UseElements({{"O", 8}, {"S", 16}, {"Si", 14}, {"I", 53}});
  // SiO2 uses up S, Si and O by plain substring search. The small i in Si does not count as I, so
  // iodine stays available and becomes I1.
  m.InsertKnown(0, KnownConstituent("SiO2", 50));
  KnownConstituent k;
  m.InitKnown(k);
  EXPECT_EQ(k.stoichiometry, "I1");
  m.InsertKnown(1, k);
  // With I1 inserted as well, no element is left. InitKnown then leaves its argument alone, so a
  // caller cannot take the formula found there for a new one.
  KnownConstituent none("kept", 0);
  m.InitKnown(none);
  EXPECT_EQ(none.stoichiometry, "kept");
}

TEST(MaterialRecord, DefaultKeepsTheNameAndComparisonSeesEveryPart) {
  Material m = Alloy();
  m.Default();
  EXPECT_EQ(m.name, "Alloy");
  EXPECT_EQ(m.GetNAnalytes(), 0u);
  EXPECT_EQ(m.GetNKnowns(), 0u);
  EXPECT_EQ(m.totalWeight, 100.0);
  EXPECT_EQ(m.thicknessUnits, ThicknessNanometres);

  const Material base = Alloy();
  // Each entry alters one part of the record, so a field left out of the comparison fails under
  // its own label. A new field needs an entry here.
  std::vector<std::pair<const char*, void (*)(Material&)>> changes = {
      {"name", [](Material& x) { x.name = "Other"; }},
      {"total weight", [](Material& x) { x.totalWeight = 100; }},
      {"difference analyte", [](Material& x) { x.differenceAnalyte = ""; }},
      {"units", [](Material& x) { x.thicknessUnits = ThicknessNanometres; }},
      {"known", [](Material& x) { x.GetKnown(1).concentration = 0.25; }},
      {"analyte", [](Material& x) { x.GetAnalyte(2).stoichiometry = "CuO"; }},
      {"standard", [](Material& x) { x.GetStandard(1).density = 2; }},
      {"standard count", [](Material& x) { x.RemoveStandard(0); }},
  };
  // An unchanged copy has to compare equal first; otherwise a != that said true for everything
  // would pass the whole loop below.
  EXPECT_FALSE(Material(base) != base);
  for (auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    Material x = base;
    change(x);
    EXPECT_TRUE(x != base);
  }
}

TEST(MaterialRecord, AssignmentFromAnyMaterialTakesAnalytesAndStandards) {
  const Material source = Alloy();
  // The base reference selects the assignment from BaseMaterial instead of the ordinary copy
  // assignment. The source behind it is a full Material, and the copy must match it completely,
  // knowns and name included.
  const BaseMaterial& asBase = source;
  Material copy;
  copy.name = "before";
  copy = asBase;
  EXPECT_EQ(copy, source);
}

// --- Registry ----------------------------------------------------------------

TEST(MaterialRegistry, RoundTripKeepsOrder) {
  platform::RegKey key = materialtest::TestKey("Material");
  // Names that enumerate in another order than the list holds them.
  Material m = Alloy();
  // The analyte goes in before the standard: it widens the two existing standards to four columns,
  // which the new Standard(4) then matches. Aluminium sorts first by name but stands at position
  // 3, so reading in alphabetical order would be noticed.
  m.InsertAnalyte(3, Analyte("Aluminium", "Al", "Al2O3"));
  m.InsertStandard(2, Standard(4));
  m.GetStandard(2).name = "A first";
  m.WriteRegistry(key);
  // A fallback of -1 cannot be mistaken for a stored unit or position, so a value that was not
  // written fails the check.
  EXPECT_EQ(GetKeyInt(key, "Thickness Units", -1), 1);
  EXPECT_EQ(GetKeyInt(OpenKeySubKey(OpenKeySubKey(key, "Analytes"), "Aluminium"), "Order", -1), 3);

  Material back;
  back.name = "Alloy";  // the name is the key's business, not a value
  back.ReadRegistry(key);
  EXPECT_EQ(back, m);

  // Writing again replaces the lists: removed items do not come back.
  m.RemoveAnalyte(0);
  m.RemoveStandard(1);
  m.WriteRegistry(key);
  // Reads into the record that still holds the longer lists, so reading has to replace the old
  // entries as well as writing does.
  back.ReadRegistry(key);
  EXPECT_EQ(back, m);
}

TEST(MaterialRegistry, OrderValuesDecidePositions) {
  // One set of orders is stored for analytes, knowns and standards, since the three lists must
  // follow the same rule. The numbers only rank the entries: 10, 5 and 7 for A, B and C give B, C,
  // A without blank positions between them.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> stored;  // subkey name, Order
    std::vector<std::string> expected;
  } cases[] = {
      {"orders 2, 0, 1", {{"A", 2}, {"B", 0}, {"C", 1}}, {"B", "C", "A"}},
      {"equal orders: the later read goes first", {{"A", 0}, {"B", 0}, {"C", 1}}, {"B", "A", "C"}},
      {"gaps in the orders", {{"A", 10}, {"B", 5}, {"C", 7}}, {"B", "C", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::RegKey key = materialtest::TestKey("Order");
    platform::RegKey analytes = key.CreateSub("Analytes"), knowns = key.CreateSub("Knowns"),
                     standards = key.CreateSub("Standards");
    for (auto& [name, order] : c.stored) {
      platform::RegKey a = analytes.CreateSub(name);
      WriteKeyString(a, "Name", std::string_view(name));
      WriteKeyString(a, "Element", std::string_view(name));
      WriteKeyInt(a, "Order", order);
      platform::RegKey k = knowns.CreateSub(name);
      WriteKeyString(k, "Stoichiometry", std::string_view(name));
      WriteKeyInt(k, "Order", order);
      platform::RegKey s = standards.CreateSub(name);
      WriteKeyString(s, "Name", std::string_view(name));
      WriteKeyInt(s, "Order", order);
    }
    Material m;
    m.ReadRegistry(key);
    EXPECT_EQ(AnalyteNames(m), c.expected);
    std::vector<std::string> knownNames, standardNames;
    for (unsigned i = 0; i < m.GetNKnowns(); ++i) knownNames.push_back(m.GetKnown(i).stoichiometry);
    for (unsigned i = 0; i < m.GetNStandards(); ++i) standardNames.push_back(m.GetStandard(i).name);
    EXPECT_EQ(knownNames, c.expected);
    EXPECT_EQ(standardNames, c.expected);
  }
}

TEST(MaterialRegistry, MissingListsAndOutOfRangeUnits) {
  platform::RegKey key = materialtest::TestKey("Bare");
  WriteKeyInt(key, "Thickness Units", 5);
  // Starts from a filled material so that empty lists and a weight of 100.0 afterwards prove that
  // absent keys and values reset what was there. The stored unit 5 must end as micrometres, unlike
  // an unknown unit in an archive, which reads as nanometres.
  Material m = Alloy();
  m.ReadRegistry(key);
  EXPECT_EQ(m.thicknessUnits, ThicknessMicrometres);
  EXPECT_EQ(m.GetNAnalytes(), 0u);
  EXPECT_EQ(m.GetNStandards(), 0u);
  EXPECT_EQ(m.totalWeight, 100.0);
}

TEST(MaterialRegistry, NamesTheRegistryCannotKeyAreNotLost) {
  // Key names compare case-blind and a backslash would nest keys; an empty
  // name would be the list key itself.
  Material m;
  m.InsertAnalyte(0, Analyte("Fe", "Fe", "Fe1"));
  m.InsertAnalyte(1, Analyte("FE", "Ni", "Ni1"));
  m.InsertAnalyte(2, Analyte("Cu\\Zn", "Cu", "Cu1"));
  m.InsertKnown(0, KnownConstituent("", 1.0));
  m.InsertKnown(1, KnownConstituent("SiO2", 2.0));
  m.InsertKnown(2, KnownConstituent("SIO2", 3.0));
  m.InsertStandard(0, Standard(3));
  m.InsertStandard(1, Standard(3));  // two unnamed standards
  // The single concentration tells the two unnamed standards apart, so the comparison notices if
  // one overwrites the other or if they come back in reverse order.
  m.GetStandard(1).SetC(1, 5.0, 0.0);
  platform::RegKey key = materialtest::TestKey("Awkward");
  m.WriteRegistry(key);
  Material back;
  back.ReadRegistry(key);
  EXPECT_EQ(back, m);
}

// --- Clipboard -----------------------------------------------------------------

TEST(MaterialClipboard, WholeMaterialCopiesAndPastes) {
  MemoryClipboard clip;
  Material m = Alloy();
  ASSERT_TRUE(m.CopyBin(clip));
  Material other;
  ASSERT_TRUE(other.PasteMatl(clip));
  EXPECT_EQ(other, m);
}

TEST(MaterialClipboard, ABlockThatDoesNotReadLeavesTheMaterialAsItWas) {
  MemoryClipboard clip;
  Material m = Alloy();
  EXPECT_FALSE(m.PasteMatl(clip));  // nothing there
  std::vector<uint8_t> bytes = materialtest::Store(Alloy());
  // Most of the block is still readable, so the error comes late. Pasting straight into the
  // material would by then have replaced its lists and left it with an incomplete last standard.
  bytes.resize(bytes.size() - 20);  // cut inside the last standard
  clip.SetData(m.GetFormatType(), bytes);
  EXPECT_FALSE(m.PasteMatl(clip));
  EXPECT_EQ(m, Alloy());
}

TEST(MaterialClipboard, AnalytePasteRefusesNamesAndElementsOfOthers) {
  struct Case {
    Analyte pasted;
    bool accepted;
  } cases[] = {
      {Analyte("Zinc", "Zn", "ZnO"), true},
      {Analyte("Zinc", "Fe", "Fe1"), false},    // element of Iron
      {Analyte("Nickel", "Zn", "Zn1"), false},  // name of Nickel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted.name + "/" + c.pasted.element);
    materialtest::UseFirstElements();
    MemoryClipboard clip;
    ASSERT_TRUE(c.pasted.CopyBin(clip));
    Material m = Alloy();
    // True even for the cases that are refused below: this asks whether there is an analyte to
    // paste, not whether it fits. Callers have to look at the result of DoPasteAnalyte.
    EXPECT_TRUE(m.CanPasteAnalyte(clip));
    auto name = m.DoPasteAnalyte(clip);
    EXPECT_EQ(name.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*name, "Zinc");
      ASSERT_EQ(m.GetNAnalytes(), 4u);
      // An accepted analyte goes to the end of the list, and the standards gain a column for it.
      EXPECT_EQ(m.GetAnalyte(3), c.pasted);
      EXPECT_EQ(m.GetStandard(0).GetNAnalytes(), 4u);
    } else {
      EXPECT_EQ(m, Alloy());  // the added analyte is gone again
    }
  }
}

TEST(MaterialClipboard, StandardPasteMatchesColumnsByName) {
  Material source = Alloy();
  source.MoveAnalyte(2, 0);  // Copper, Iron, Nickel
  source.SwapAnalytes(1, 2); // Copper, Nickel, Iron
  source.GetStandard(0).name = "Pasted";
  MemoryClipboard clip;
  // The source material is passed along because the columns are matched by analyte name when
  // pasting, and those names are held by the material.
  ASSERT_TRUE(source.GetStandard(0).CopyBin(source, clip));

  Material target = Alloy();
  EXPECT_TRUE(target.CanPasteStandard(clip));
  auto name = target.DoPasteStandard(clip);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, "Pasted");
  ASSERT_EQ(target.GetNStandards(), 3u);
  // In the source order Copper, Nickel, Iron the copied columns read 10, 30, 60. Matched by name
  // to Iron, Nickel, Copper they become 60, 30, 10; a copy by position would leave them reversed.
  EXPECT_EQ(Column(target, 2), (std::vector<double>{60, 30, 10}));
  // The errors must travel with their concentrations. In Std A each is a hundredth of its value,
  // as 0.6 for 60, and the comparison allows for the rounding of that division.
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(target.GetStandard(2).GetCError(i), Column(target, 2)[i] / 100);
}

TEST(MaterialClipboard, StandardPasteRefusals) {
  // A repeated name needs its own case: Iron, Iron, Copper has the right count and the target
  // knows every name, yet nothing would supply the Nickel column.
  struct Case {
    const char* what;
    void (*prepare)(Material& source);
  } cases[] = {
      {"another analyte count", [](Material& s) { s.RemoveAnalyte(2); }},
      {"an analyte name the target lacks", [](Material& s) { s.GetAnalyte(1).name = "Cobalt"; }},
      {"a standard name the target has", [](Material& s) { s.GetStandard(0).name = "Std B"; }},
      {"one name twice", [](Material& s) { s.GetAnalyte(1).name = "Iron"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material source = Alloy();
    // Renamed before the preparation runs, since "Std A" would be refused as a duplicate whatever
    // else was wrong. The third case then overrides this name on purpose.
    source.GetStandard(0).name = "Pasted";
    c.prepare(source);
    MemoryClipboard clip;
    ASSERT_TRUE(source.GetStandard(0).CopyBin(source, clip));
    Material target = Alloy();
    EXPECT_FALSE(target.DoPasteStandard(clip).has_value());
    EXPECT_EQ(target, Alloy());
  }
}

TEST(MaterialClipboard, KnownPasteRefusesAFormulaAlreadyThere) {
  materialtest::UseFirstElements();
  MemoryClipboard clip;
  Material m = Alloy();
  EXPECT_FALSE(m.CanPasteKnown(clip));
  ASSERT_TRUE(KnownConstituent("CaO", 4.0).CopyBin(clip));
  EXPECT_TRUE(m.CanPasteKnown(clip));
  EXPECT_EQ(m.DoPasteKnown(clip), std::optional<std::string>("CaO"));
  EXPECT_EQ(m.GetKnown(2), KnownConstituent("CaO", 4.0));
  // The clipboard still holds CaO, but the first paste has put that formula into the list, so the
  // same call now returns no name and adds nothing.
  EXPECT_FALSE(m.DoPasteKnown(clip).has_value());
  EXPECT_EQ(m.GetNKnowns(), 3u);
}

TEST(MaterialClipboard, FormatsAreDistinctAndStable) {
  std::vector<unsigned> ids = {GetAnalyteFormatId(), KnownFrmtID, GetStandardFormatId(),
                               GetCalibrationAnalyteFormatId(), Material::PrivateClipboardType};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 0u);
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
  }
  // Registering a known name again returns the id it already has, so separate users of a format
  // agree through the name alone.
  EXPECT_EQ(RegisterClipboardFormat(kStandardFormatName), GetStandardFormatId());
  EXPECT_EQ(GetClipboardFormatName(Material::PrivateClipboardType), "Velrix Material");
  // Id 0 stands for no format: an empty name yields it, and SetData refuses to store under it.
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  MemoryClipboard clip;
  EXPECT_FALSE(clip.SetData(0, {1, 2}));
}
