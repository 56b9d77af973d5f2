// Import of the ELAM X-ray database text ("ElamDB12.txt": Elam, Ravel and
// Sieber, Radiation Physics and Chemistry 63 (2002) 121).  Energies in the
// text are in eV and table columns hold ln E in eV; the import converts to
// keV and fits the cubic curves in ln E that the queries evaluate.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "kolmmath/linear.h"
#include "platform/text.h"

namespace atomdata::detail {
namespace {

// Size of the binary block in front of the text. ImportElam refuses input shorter than this, which
// keeps both its reads of the name at bytes 2 to 16 and the start of the text at byte 128 inside
// the vector.
constexpr size_t kHeaderBlock = 128;
// Longest line accepted: 999 characters pass, 1000 stop the import. The error messages spell this
// number out, so they must change together with it.
constexpr size_t kMaxLine = 999;
constexpr const char* kElamDesc = "ELAM X-ray database 12";
const double kLnMilli = std::log(0.001);

// Names, atomic weights (g/mol), densities (g/cm^3) and boiling and melting
// points (K).  Gas densities are at 273 K and 1 atm.  Astatine and francium
// have no measured density: they keep the value of the imported text.
// Scandium, and the phase-transition temperatures of calcium and
// promethium, from the CRC Handbook of Chemistry and Physics.
struct ElementRow {
  // Z and symbol together are the key that ApplyElementTable looks up; the remaining fields
  // replace what the text supplied.
  int Z;
  const char* symbol;
  const char* name;
  double A, density, boilingPoint, meltingPoint;
};
// Marks a density the table does not have. The exact comparison in ApplyElementTable works because
// the rows hold this same constant and no arithmetic touches it.
constexpr double kUnknown = -1.0;
constexpr ElementRow kElements[] = {
    {1, "H", "Hydrogen", 1.0079, 0.0000899, 20.268, 14.025},
    {2, "He", "Helium", 4.0026, 0.0001787, 4.215, 0.95},
    {3, "Li", "Lithium", 6.941, 0.53, 1615, 453.7},
    {4, "Be", "Beryllium", 9.01218, 1.85, 2745, 1560},
    {5, "B", "Boron", 10.81, 2.34, 4275, 2300},
    {6, "C", "Carbon", 12.011, 2.62, 4470, 4100},
    {7, "N", "Nitrogen", 14.0067, 0.001251, 77.35, 63.14},
    {8, "O", "Oxygen", 15.9994, 0.001429, 90.18, 50.35},
    {9, "F", "Fluorine", 18.9984, 0.001696, 84.95, 53.48},
    {10, "Ne", "Neon", 20.179, 0.000901, 27.096, 24.553},
    {11, "Na", "Sodium", 22.9898, 0.97, 1156, 371},
    {12, "Mg", "Magnesium", 24.305, 1.74, 1363, 922},
    {13, "Al", "Aluminum", 26.9815, 2.7, 2793, 933.25},
    {14, "Si", "Silicon", 28.0855, 2.33, 3540, 1685},
    {15, "P", "Phosphorus", 30.9738, 1.82, 550, 317.3},
    {16, "S", "Sulfur", 32.06, 2.07, 717.75, 388.36},
    {17, "Cl", "Chlorine", 35.453, 0.00317, 239.1, 172.16},
    {18, "Ar", "Argon", 39.948, 0.001784, 87.3, 83.81},
    {19, "K", "Potassium", 39.0983, 0.86, 1032, 336.35},
    {20, "Ca", "Calcium", 40.08, 1.55, 1757, 1115},
    {21, "Sc", "Scandium", 44.9559, 2.985, 3109, 1814},
    {22, "Ti", "Titanium", 47.9, 4.54, 3562, 1943},
    {23, "V", "Vanadium", 50.9415, 5.8, 3682, 2175},
    {24, "Cr", "Chromium", 51.996, 7.19, 2945, 2130},
    {25, "Mn", "Manganese", 54.938, 7.43, 2335, 1517},
    {26, "Fe", "Iron", 55.847, 7.86, 3135, 1809},
    {27, "Co", "Cobalt", 58.9332, 8.9, 3201, 1768},
    {28, "Ni", "Nickel", 58.7, 8.9, 3187, 1726},
    {29, "Cu", "Copper", 63.546, 8.96, 2836, 1357.6},
    {30, "Zn", "Zinc", 65.38, 7.14, 1180, 692.73},
    {31, "Ga", "Gallium", 69.72, 5.91, 2478, 302.9},
    {32, "Ge", "Germanium", 72.59, 5.32, 3107, 1210.4},
    {33, "As", "Arsenic", 74.9216, 5.72, 876, 1081},
    {34, "Se", "Selenium", 78.96, 4.8, 958, 494},
    {35, "Br", "Bromine", 79.904, 3.12, 332.25, 265.9},
    {36, "Kr", "Krypton", 83.8, 0.00374, 119.8, 115.78},
    {37, "Rb", "Rubidium", 85.4678, 1.53, 961, 312.64},
    {38, "Sr", "Strontium", 87.62, 2.6, 1650, 1041},
    {39, "Y", "Yttrium", 88.9059, 4.5, 3611, 1799},
    {40, "Zr", "Zirconium", 91.22, 6.49, 4682, 2125},
    {41, "Nb", "Niobium", 92.9064, 8.55, 5017, 2740},
    {42, "Mo", "Molybdenum", 95.94, 10.2, 4912, 2890},
    {43, "Tc", "Technetium", 98, 11.5, 4538, 2473},
    {44, "Ru", "Ruthenium", 101.07, 12.2, 4423, 2523},
    {45, "Rh", "Rhodium", 102.906, 12.4, 3970, 2236},
    {46, "Pd", "Palladium", 106.4, 12, 3237, 1825},
    {47, "Ag", "Silver", 107.868, 10.5, 2436, 1234},
    {48, "Cd", "Cadmium", 112.41, 8.65, 1040, 594.18},
    {49, "In", "Indium", 114.82, 7.31, 2346, 429.76},
    {50, "Sn", "Tin", 118.69, 7.3, 2876, 505.06},
    {51, "Sb", "Antimony", 121.75, 6.68, 1860, 904},
    {52, "Te", "Tellurium", 127.6, 6.24, 1261, 722.65},
    {53, "I", "Iodine", 126.905, 4.92, 458.4, 386.7},
    {54, "Xe", "Xenon", 131.3, 0.00589, 165.03, 161.36},
    {55, "Cs", "Cesium", 132.905, 1.87, 944, 301.55},
    {56, "Ba", "Barium", 137.33, 3.5, 2171, 1002},
    {57, "La", "Lanthanum", 138.905, 6.7, 3730, 1193},
    {58, "Ce", "Cerium", 140.12, 6.78, 3699, 1071},
    {59, "Pr", "Praseodymium", 140.908, 6.77, 3785, 1204},
    {60, "Nd", "Neodymium", 144.24, 7, 3341, 1289},
    {61, "Pm", "Promethium", 145, 6.475, 3273, 1315},
    {62, "Sm", "Samarium", 150.4, 7.54, 2064, 1345},
    {63, "Eu", "Europium", 151.96, 5.26, 1870, 1090},
    {64, "Gd", "Gadolinium", 157.25, 7.89, 3539, 1585},
    {65, "Tb", "Terbium", 158.925, 8.27, 3496, 1630},
    {66, "Dy", "Dysprosium", 162.5, 8.54, 2835, 1682},
    {67, "Ho", "Holmium", 164.93, 9.05, 2968, 1743},
    {68, "Er", "Erbium", 167.26, 9.05, 3136, 1795},
    {69, "Tm", "Thulium", 168.934, 9.33, 2220, 1818},
    {70, "Yb", "Ytterbium", 173.04, 6.98, 1467, 1097},
    {71, "Lu", "Lutetium", 174.967, 9.84, 3668, 1936},
    {72, "Hf", "Hafnium", 178.49, 13.1, 4876, 2500},
    {73, "Ta", "Tantalum", 180.948, 16.6, 5731, 3287},
    {74, "W", "Tungsten", 183.85, 19.3, 5828, 3680},
    {75, "Re", "Rhenium", 186.207, 21, 5869, 3453},
    {76, "Os", "Osmium", 190.2, 22.4, 5285, 3300},
    {77, "Ir", "Iridium", 192.22, 22.5, 4701, 2716},
    {78, "Pt", "Platinum", 195.09, 21.4, 4100, 2045},
    {79, "Au", "Gold", 196.967, 19.3, 3130, 1337.58},
    {80, "Hg", "Mercury", 200.59, 13.53, 630, 234.28},
    {81, "Tl", "Thallium", 204.37, 11.85, 1746, 577},
    {82, "Pb", "Lead", 207.2, 11.4, 2023, 600.6},
    {83, "Bi", "Bismuth", 208.98, 9.8, 1837, 544.52},
    {84, "Po", "Polonium", 209, 9.4, 1235, 527},
    {85, "At", "Astatine", 210, kUnknown, 610, 575},
    {86, "Rn", "Radon", 222, 0.00991, 211, 202},
    {87, "Fr", "Francium", 223, kUnknown, 950, 300},
    {88, "Ra", "Radium", 226.025, 5, 1809, 973},
    {89, "Ac", "Actinium", 227.028, 10.07, 3473, 1323},
    {90, "Th", "Thorium", 232.038, 11.7, 5061, 2028},
    {91, "Pa", "Protactinium", 231.03588, 15.37, 4300, 1841},
    {92, "U", "Uranium", 238.02891, 19.1, 4404, 1405.3},
    {93, "Np", "Neptunium", 237, 20.2, 4273, 910},
    {94, "Pu", "Plutonium", 244, 19.816, 3505, 912.5},
    {95, "Am", "Americium", 243, 12, 2880, 1449},
    {96, "Cm", "Curium", 247, 13.51, 3383, 1613},
    {97, "Bk", "Berkelium", 247, 14.78, 1259, 1259},
    {98, "Cf", "Californium", 251, 15.1, 1173, 1173},
};

// Runs after an element has been read in full, so its values win over those of the text. An
// element whose Z and symbol do not both match one row, such as any with Z above 98, keeps its
// imported weight and density and has its symbol as its name.
void ApplyElementTable(ElementV500& el) {
  for (const ElementRow& row : kElements) {
    if (row.Z != el.Z || el.symbol != row.symbol) continue;
    el.name = row.name;
    el.A = row.A;
    if (row.density != kUnknown) el.density = row.density;
    el.boilingPoint = row.boilingPoint;
    el.meltingPoint = row.meltingPoint;
    return;
  }
}

// Returns a view into the caller's characters, not a copy, so the result is good only as long as
// the line behind it. Only blanks and tabs are removed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits at runs of blanks and tabs. The tokens are views into s: when s is the current line of
// ElamLines, they must not be used after Next(), which overwrites that line.
std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    // Blanks at the end of the line leave i at the end with nothing to take; this test keeps an
    // empty token out of the list.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A whole token as a finite number, in the C locale whatever the process locale.
bool Number(std::string_view t, double& v) {
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Requiring the parse to end at the last character rejects tokens such as "12abc", which
  // from_chars alone would read as 12. isfinite also turns away "inf" and "nan", which from_chars
  // accepts.
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(v);
}

bool Integer(std::string_view t, int& v) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // On a token such as "5x" this stores 5 in v although the function then returns false, so a
  // caller must not rely on v after a failure.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size();
}

// The leading numbers of a line: at least n of them.
bool Numbers(std::string_view line, size_t n, double* out) {
  auto tokens = Tokens(line);
  // Extra tokens after the first n are ignored. A heading such as "Scatter" has too few tokens and
  // gives false, which is how the table readers notice the end of their rows.
  if (tokens.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!Number(tokens[i], out[i])) return false;
  return true;
}

// Shell and subshell of a level name: "K" (subshell 1), "L3", "M4".
bool Level(std::string_view name, ShellTypes& shell, int& subshell) {
  if (name.empty()) return false;
  // The outputs may already be changed when the function returns false, so callers use them only
  // on success.
  shell = GetShell(name[0]);
  if (shell == NoShell) return false;
  if (name.size() == 1) {
    subshell = 1;
    return true;
  }
  // The upper limit of 11 applies to every shell alike: "L3" gives subshell 3, while "L0" and
  // "M12" are rejected.
  return Integer(name.substr(1), subshell) && subshell >= 1 && subshell <= 11;
}

// Lines of the text, one at a time; the current line stays until Next().
class ElamLines {
 public:
  explicit ElamLines(std::string text) : reader_(std::move(text)) {}
  // Must be called once before Text() means anything. It returns false both at the end of the text
  // and at an overlong line; TooLong() tells the two apart, so a reader that stops on a false
  // Have() can still report the right cause.
  bool Next() {
    have_ = reader_.Next(line_);
    if (have_ && line_.size() > kMaxLine) {
      tooLong_ = true;
      have_ = false;
    }
    return have_;
  }
  bool Have() const { return have_; }
  const std::string& Text() const { return line_; }
  // Line number in the file (the header block is line 1).
  size_t Number() const { return reader_.LineNumber() + 1; }
  bool TooLong() const { return tooLong_; }

 private:
  platform::LineReader reader_;
  std::string line_;
  bool have_ = false;
  // Once set, it stays set, so ImportElam can still ask for it after all loops have ended.
  bool tooLong_ = false;
};

// Fits ln sigma = c0 + c1 lnE + c2 lnE^2 + c3 lnE^3 to points of the table's
// spline spaced evenly in ln E; false (coefficients untouched) when it fails.
bool FitCubic(const ElamTable& table, double lnFrom, double lnTo, int points,
              std::array<double, 4>& c) {
  // Degree 3, hence the four coefficients expected below.
  kolmmath::PolyFit fit(3);
  for (int i = 0; i < points; ++i) {
    // The first point falls on lnFrom and the last on lnTo, with points - 1 equal steps between
    // them: 40 points make 39 steps. points must be at least 2, or the division is by zero.
    const double x = lnFrom + (lnTo - lnFrom) * i / (points - 1);
    double y;
    // Points for which the table gives no value are left out, so the range asked for may be wider
    // than the table.
    if (table.Interpolate(x, y)) fit.AddData(x, y);
  }
  if (!fit.Solve()) return false;
  auto coefficients = fit.GetCoefficients();
  if (coefficients.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (!std::isfinite(coefficients[i])) return false;
    c[i] = coefficients[i];
  }
  return true;
}

class ElamImport {
 public:
  // Keeps references to both arguments, which must outlive the importer. The error string must be
  // empty at the start, because ReadElement takes any text in it as a sign that ReadEdge failed.
  ElamImport(ElamLines& lines, std::string& error) : in_(lines), error_(error) {}

  bool ReadElement(ElementV500& el);

 private:
  // Uses the number of the line last read, so it should be called before moving on. Returning
  // false lets callers report and leave in one statement.
  bool Fail(const std::string& what) {
    error_ = "line " + std::to_string(in_.Number()) + " of the ELAM text: " + what;
    return false;
  }
  bool ReadEdge(EdgeV500& edge, std::string& levelName);
  static bool ReadLine(std::string_view levelName, std::string_view text, Line& line);
  void ReadCK(EdgeV500& edge);
  bool ReadPhoto(ElementV500& el);
  bool ReadEdgePhoto(EdgeV500& edge, double lower, double upper);
  bool ReadScatter(ElementV500& el);

  ElamLines& in_;
  std::string& error_;
};

// Expects the current line to be the "Element" line and reads the sections in their fixed order:
// edges, "Photo", "Scatter", "EndElement". On success the current line is still "EndElement"; the
// caller moves past it.
bool ElamImport::ReadElement(ElementV500& el) {
  el.Clear();
  auto t = Tokens(in_.Text());
  double A, density;
  if (t.size() < 5 || t[0] != "Element" || t[1].size() > 2 || !Integer(t[2], el.Z) ||
      !Number(t[3], A) || !Number(t[4], density))
    return Fail("expected \"Element <symbol> <Z> <atomic weight> <density>\"");
  if (el.Z < 1 || el.Z > 255 || !(A > 0.0) || density < 0.0)
    return Fail("the element's Z, atomic weight or density is out of range");
  // The symbol is copied out of the token before Next() below replaces the line that the tokens
  // point into.
  el.symbol = std::string(t[1]);
  el.name = el.symbol;
  el.A = A;
  // A density of zero in the text is replaced by 0.001 g/cm^3. ApplyElementTable overrides this
  // later for elements whose density it knows.
  el.density = density == 0.0 ? 0.001 : density;
  if (!in_.Next()) return Fail("the text ends after the element line");
  for (;;) {
    // A fresh edge each time round, so no lines or transfer probabilities carry over from the edge
    // before.
    EdgeV500 edge;
    std::string levelName;
    if (!ReadEdge(edge, levelName)) break;
    el.AddEdge(edge);
  }
  // ReadEdge returns false both for the normal end of the edges and for a damaged edge; only the
  // error text separates the two.
  if (!error_.empty()) return false;
  // The photo tables need the edges to be complete, since their energies decide where one table
  // ends and the next begins.
  if (!ReadPhoto(el) || !ReadScatter(el)) return false;
  if (!in_.Have() || Trim(in_.Text()) != "EndElement")
    return Fail("expected \"EndElement\" for element " + el.symbol);
  return true;
}

// False without an error when the current line is no edge (the edges end);
// false with an error when it is a damaged edge.
bool ElamImport::ReadEdge(EdgeV500& edge, std::string& levelName) {
  edge.Clear();
  auto t = Tokens(in_.Text());
  if (t.empty() || t[0] != "Edge") return false;
  double eV, yield, jump;
  int subshell;
  ShellTypes shell;
  if (t.size() < 5 || t[1].size() > 3 || !Level(t[1], shell, subshell) || !Number(t[2], eV) ||
      !Number(t[3], yield) || !Number(t[4], jump))
    return Fail("expected \"Edge <level> <energy eV> <yield> <jump ratio>\"");
  if (!(eV > 0.0)) return Fail("the edge energy must be positive");
  // Copied, because ReadLine compares against this name after Next() has overwritten the line it
  // came from.
  levelName = std::string(t[1]);
  edge.energy = eV / 1000.0;
  edge.yield = yield;
  edge.jump = jump;
  edge.shell = shell;
  edge.subshell = subshell;
  if (!in_.Next()) return Fail("the text ends after an edge line");

  // The list of lines is optional. Without the heading, the current line is left for ReadCK to
  // look at.
  if (in_.Text().find("Lines") != std::string::npos) {
    while (in_.Next()) {
      Line line;
      // The first line that does not parse ends the list and stays current. It is normally a CK
      // line, the next "Edge" or "Photo"; a damaged emission line also stops here without an error
      // and is reported later, when ReadPhoto finds it in place of "Photo".
      if (!ReadLine(levelName, in_.Text(), line)) break;
      edge.AddLine(line);
    }
    edge.SortLines();
    if (!in_.Have()) return Fail("the text ends inside the lines of an edge");
  }
  ReadCK(edge);
  // ReadCK returns nothing, so running out of text while it moves on is noticed here.
  if (!in_.Have()) return Fail("the text ends inside an edge");
  return true;
}

// "K-L3 Ka1 8047.8 0.57": edge level, origin level, Siegbahn name, energy in
// eV and probability.  The text must begin with this edge's level name.
bool ElamImport::ReadLine(std::string_view levelName, std::string_view text, Line& line) {
  text = Trim(text);
  // This comparison is what ends the list: "CK L2 0.3" or "Photo" does not begin with "K" or "L3",
  // for example.
  if (text.substr(0, levelName.size()) != levelName) return false;
  auto t = Tokens(text);
  if (t.size() < 4) return false;
  const size_t dash = t[0].find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view edgeLevel = t[0].substr(0, dash);
  std::string_view origin = t[0].substr(dash + 1);
  if (edgeLevel.empty() || edgeLevel.size() > 5 || edgeLevel.find('^') != std::string_view::npos ||
      origin.empty() || origin.size() > 5)
    return false;
  const std::string_view siegbahn = t[1];
  // The Siegbahn name must start with the shell letter of the edge and have at least one more
  // character, which the band is taken from.
  if (siegbahn.size() < 2 || siegbahn.size() > 6 || siegbahn[0] != levelName[0]) return false;
  double eV, probability;
  if (!Number(t[2], eV) || !Number(t[3], probability) || !(eV > 0.0)) return false;

  // For "Ka1" this leaves "a1": letter a is position 0 of the list and the index is 1. A double
  // name such as "Lb2,15" is cut at the comma and counts as "b2", position 1 with index 2.
  std::string_view band = siegbahn.substr(1);
  band = band.substr(0, band.find(','));
  const std::string_view bandLetters = "abgdnlvtsuz";
  const size_t b = band.empty() ? std::string_view::npos : bandLetters.find(band[0]);
  // The position in bandLetters is used directly as the enumerator, so the order of the letters
  // must match the order of BandTypes. Letters not in the list become BandNone, and the line is
  // kept.
  line.band = b == std::string_view::npos ? BandNone : static_cast<BandTypes>(b);
  line.bandIndex = 0;
  // The reset is needed because Integer can store a partial value before failing: "b5x" would
  // otherwise keep the index 5.
  if (band.size() > 1 && !Integer(band.substr(1), line.bandIndex)) line.bandIndex = 0;

  // An origin that names two subshells counts as the first: "N4,5" becomes N4.
  origin = origin.substr(0, origin.find(','));
  int originSubshell;
  if (!Level(origin, line.originShell, originSubshell)) return false;
  line.originSubshell = originSubshell;
  line.energy = eV / 1000.0;
  line.probability = probability;
  return true;
}

// "CK L2 0.3 L3 0.57": the probabilities of the transfers to subshells 1..5
// of the same shell; other subshells are ignored.
void ParseCK(std::string_view text, std::array<double, 6>& out) {
  // A shell letter starts each pair, so the text is cut at these letters. "L2 0.3 L3 0.57" gives
  // the pieces "L2 0.3 " and "L3 0.57", which set out[2] = 0.3 and out[3] = 0.57.
  const std::string_view letters = "KLMNOP";
  size_t start = 0;
  while (start < text.size()) {
    // Searching from start + 1 skips the letter that opens the piece and makes every pass advance,
    // even when the text does not start with a shell letter.
    size_t end = start + 1;
    while (end < text.size() && letters.find(text[end]) == std::string_view::npos) ++end;
    auto t = Tokens(text.substr(start, end - start));
    int n;
    double p;
    if (t.size() >= 2 && t[0].size() >= 2 && letters.find(t[0][0]) != std::string_view::npos &&
        Integer(t[0].substr(1), n) && Number(t[1], p) && n >= 1 && n <= 5)
      out[static_cast<size_t>(n)] = p;
    start = end;
  }
}

void ElamImport::ReadCK(EdgeV500& edge) {
  std::string_view text = Trim(in_.Text());
  // "CKtotal" also begins with "CK", so it has to be excluded here or the totals would land in the
  // wrong array. Both lines are optional, but CK must come before CKtotal.
  if (text.starts_with("CK") && !text.starts_with("CKtotal")) {
    ParseCK(Trim(text.substr(2)), edge.CK);
    if (!in_.Next()) return;
    // text pointed into the line that Next() has just replaced, so it is taken again.
    text = Trim(in_.Text());
  }
  if (text.starts_with("CKtotal")) {
    ParseCK(Trim(text.substr(7)), edge.CKtotal);
    in_.Next();
  }
}

// Gives each group of edges with equal energy one table. This needs the edges in ascending order:
// equal energies must be neighbours, and the next higher energy is where a table stops. With
// energies 1, 1 and 5 keV, the first table serves edges 0 and 1 with upper = 5, and the second
// serves edge 2 with no upper limit.
bool ElamImport::ReadPhoto(ElementV500& el) {
  if (!in_.Have() || Trim(in_.Text()) != "Photo") return Fail("expected \"Photo\"");
  if (!in_.Next()) return Fail("the text ends after \"Photo\"");
  const unsigned n = el.GetNumEdges();
  bool tableRead = false;
  for (unsigned first = 0; first < n;) {
    unsigned end = first + 1;  // edges of equal energy share one table
    while (end < n && el.GetEdge(end).energy == el.GetEdge(first).energy) ++end;
    const double upper = end < n ? el.GetEdge(end).energy : DBL_MAX;
    // Stays 0 until one table has been read. ReadEdgePhoto only tests it against 0, to learn
    // whether its first row is the repeated edge energy left by the table before.
    const double lower = tableRead && first > 0 ? el.GetEdge(first - 1).energy : 0.0;
    EdgeV500& edge = el.GetEdgeV500(first);
    if (!ReadEdgePhoto(edge, lower, upper)) return false;
    // A group may end up without rows when the text's data start above its energy. Its edges then
    // keep no table, and the same rows are offered to the next group.
    if (edge.PhotoTable().GetRows() > 0) {
      for (unsigned i = first + 1; i < end; ++i) el.GetEdgeV500(i).CopyPhotos(edge);
      tableRead = true;
    }
    first = end;
  }
  return true;
}

// Rows "ln E(eV)  ln sigma  second derivative" from the current line on,
// up to the row that repeats the energy of the next edge.
bool ElamImport::ReadEdgePhoto(EdgeV500& edge, double lower, double upper) {
  std::vector<ElamCross> rows;
  while (in_.Have() && rows.size() < ElamTable::kMaxRows) {
    double v[3];
    if (!Numbers(in_.Text(), 3, v)) break;
    // Only the energy column changes units, and that is a shift in ln E. Second derivatives with
    // respect to ln E are unaffected by a shift, so the third column is used as it stands.
    ElamCross row{v[0] + kLnMilli, v[1], v[2]};
    const double energy = std::exp(row.lnE);
    if (rows.empty()) {
      if (energy > upper) break;  // the rows belong to higher edges
      // Puts the first row exactly on the edge, where the rounded logarithm of the text could lie
      // slightly beside it and leave a gap just above the edge.
      if (lower != 0.0) row.lnE = std::log(edge.energy);
      rows.push_back(row);
    } else if (row.lnE == rows.back().lnE) {
      // Tells the row pair at the next edge from other repeated energies, within one part in
      // 10000: for an edge at 8.979 keV, about 0.9 eV. For the last group upper is DBL_MAX, so
      // this cannot match, and its rows run on to the first line that is not numeric.
      if (std::fabs(energy - upper) <= 1e-4 * upper) {
        // The repeated energy of the next edge ends this table; the row
        // above the edge begins the next one.
        rows.back().lnE = std::log(upper);
        // Leaves without calling Next(), so the second row of the pair is still current and
        // becomes the first row of the next table.
        break;
      }
      // Away from the next edge, an exact copy of the previous row is dropped. A row with the same
      // energy but other values is kept as a step in the curve.
      if (row.lnSigma != rows.back().lnSigma || row.d2 != rows.back().d2) rows.push_back(row);
    } else {
      rows.push_back(row);
    }
    in_.Next();
  }
  if (in_.TooLong()) return Fail("a line is longer than 999 characters");
  if (rows.empty()) return true;
  // The table must be stored before the fit, because FitCubic samples the spline of that stored
  // table and not the raw rows.
  edge.SetPhotos(rows);
  FitCubic(edge.PhotoTable(), rows.front().lnE, rows.back().lnE, 40, edge.photo);
  return true;
}

// Each row holds ln E once, followed by value and second derivative for coherent and then for
// incoherent scattering. Both tables therefore share the same energies and number of rows.
bool ElamImport::ReadScatter(ElementV500& el) {
  if (!in_.Have() || Trim(in_.Text()) != "Scatter") return Fail("expected \"Scatter\"");
  std::vector<ElamCross> coherent, incoherent;
  in_.Next();
  // If the table has more than kMaxRows rows, the loop stops on a numeric line and ReadElement
  // then fails because that line is not "EndElement".
  while (in_.Have() && coherent.size() < ElamTable::kMaxRows) {
    double v[5];
    if (!Numbers(in_.Text(), 5, v)) break;
    const double lnE = v[0] + kLnMilli;
    coherent.push_back({lnE, v[1], v[2]});
    incoherent.push_back({lnE, v[3], v[4]});
    in_.Next();
  }
  if (in_.TooLong()) return Fail("a line is longer than 999 characters");
  if (coherent.empty()) return true;
  el.SetElamScatter(coherent, incoherent);
  // The cubics are fitted from 0.1 to 800 keV whatever the extent of the table; FitCubic leaves
  // out sample points the table cannot supply.
  const double from = std::log(0.1), to = std::log(800.0);
  FitCubic(el.CoherentTable(), from, to, 100, el.coherent);
  FitCubic(el.IncoherentTable(), from, to, 100, el.incoherent);
  return true;
}

// Moves to the next line with content and leaves it current; false means no line is left. It is
// used only between elements, so a blank line or comment inside an element is not skipped and ends
// the section being read.
bool SkipBlankAndComments(ElamLines& in) {
  while (in.Have()) {
    std::string_view t = Trim(in.Text());
    if (!t.empty() && !t.starts_with("//")) return true;
    in.Next();
  }
  return false;
}

}  // namespace

bool DBaseFiles::ImportElam(const std::vector<uint8_t>& bytes, DBaseV500& db, std::string& error) {
  if (bytes.size() < kHeaderBlock) return Fail(error, "the file is shorter than an ELAM header");
  // The name of the database from byte 2, ending at a NUL or at byte 17.
  std::string name;
  for (size_t i = 2; i < 17 && bytes[i] != 0; ++i) name += static_cast<char>(bytes[i]);
  if (name != "ElamDB12.txt")
    return Fail(error, "not an element database: neither a version 600 or 500 file nor an "
                       "ELAM text");

  // The database is cleared only once the name has matched, so input of another kind leaves it as
  // it was. A later failure leaves it holding the elements read so far.
  db.Clear();
  db.version_ = kVersionElam;
  db.desc_ = kElamDesc;
  ElamLines in(std::string(bytes.begin() + kHeaderBlock, bytes.end()));
  // Loads the first line, since the loop below looks at the current line before it moves on.
  in.Next();
  error.clear();
  ElamImport import(in, error);
  // Both an "End" line and the plain end of the text finish the import.
  while (SkipBlankAndComments(in) && Trim(in.Text()) != "End") {
    if (db.elements_.size() >= kMaxElements)
      return Fail(error, "line " + std::to_string(in.Number()) +
                             " of the ELAM text: more than 110 elements");
    ElementV500 el;
    if (!import.ReadElement(el)) {
      error += " (" + std::to_string(db.elements_.size()) + " elements read before it)";
      return false;
    }
    ApplyElementTable(el);
    db.elements_.push_back(std::move(el));
    in.Next();
  }
  // An overlong line between elements also makes the loop stop, and without this test it would
  // pass for the normal end of the text.
  if (in.TooLong()) return Fail(error, "a line of the ELAM text is longer than 999 characters");
  if (db.elements_.empty()) return Fail(error, "the ELAM text holds no element");
  return true;
}

}  // namespace atomdata::detail
