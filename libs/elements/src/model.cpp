// The element database model: lines, edges, elements and their queries.
#include <algorithm>
#include <cmath>
#include <string>

#include "atomdata/atomdata.h"

namespace atomdata {
namespace {

// Position in this string is the ShellTypes value: GetShell casts the index to the enum and
// GetShellChar subscripts with it, so the order must follow the enum.
constexpr char kShellLetters[] = "KLMNOP";
// Runs parallel to kBandStrings, both subscripted by BandTypes, so a band needs its entry at the
// same position in each. The letters differ between them: position 4 is plain 'n' but Symbol 'h',
// and position 6 is plain 'v' but Symbol 'n'.
constexpr char kBandLetters[] = "abgdnlvtsuz";
// MyRich markup: "\s" selects the Symbol font, "\r" the regular font again.
constexpr const char* kBandStrings[] = {"\\sa\\r", "\\sb\\r", "\\sg\\r", "\\sd\\r",
                                        "\\sh\\r", "l",       "\\sn\\r", "t",
                                        "s",       "u",       "\\sz\\r"};

// ((c3 x + c2) x + c1) x + c0
double Poly3(const std::array<double, 4>& c, double x) {
  return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

// The fit is a cubic in ln(energy) that yields ln(mu), hence the log going in and the exp coming
// out. The negated comparison also turns NaN away, which "energyKeV <= 0.0" would let through.
double CurveMu(const std::array<double, 4>& c, double energyKeV) {
  if (!(energyKeV > 0.0)) return 0.0;
  return std::exp(Poly3(c, std::log(energyKeV)));
}

// GetShellChar and GetSimpleBandChar return NUL for a value out of range; dropping it here keeps
// an embedded NUL out of the names.
void AppendChar(std::string& s, char c) {
  if (c != '\0') s += c;
}

// "\d" lowers into a subscript; "\n" returns to the baseline and the regular
// font, so text drawn after a line name is not left lowered.
std::string Subscript(int index) { return "\\d" + std::to_string(index) + "\\n"; }

// Relative strength of a line: the edge's share of the absorption, 1 - 1/jump, times line
// probability and yield. Jump 8, probability 0.5 and yield 0.4 give 0.875 * 0.5 * 0.4 = 0.175. A
// zero jump would divide by zero and counts as no strength.
double LineValue(const Edge& edge, const Line& line) {
  if (edge.jump == 0.0) return 0.0;
  return (1.0 - 1.0 / edge.jump) * line.probability * edge.yield;
}

}  // namespace

ShellTypes GetShell(char letter) {
  for (int i = 0; i < 6; ++i)
    if (kShellLetters[i] == letter && letter != '\0') return static_cast<ShellTypes>(i);
  return NoShell;
}

char GetShellChar(ShellTypes shell) {
  return shell >= KShell && shell <= PShell ? kShellLetters[shell] : '\0';
}

const char* GetBandString(BandTypes band) {
  return band >= BandAlpha && band <= BandZeta ? kBandStrings[band] : "";
}

char GetSimpleBandChar(BandTypes band) {
  return band >= BandAlpha && band <= BandZeta ? kBandLetters[band] : '\0';
}

// Index 0 means a line without a number and adds no subscript. K, alpha, 1 gives "K\sa\r\d1\n".
std::string GetLineString(ShellTypes shell, BandTypes band, int index) {
  std::string s;
  AppendChar(s, GetShellChar(shell));
  s += GetBandString(band);
  if (index != 0) s += Subscript(index);
  return s;
}

// ---- Line ----

double Line::GetLambda() const { return 12.3981 / energy; }

// Gives "K1 from L3" for a vacancy in K1 filled from L3. The subshell number is written for K too,
// unlike in GetEdgeName.
std::string Line::GetIUPACName(ShellTypes edgeShell, int edgeSubshell) const {
  std::string s;
  AppendChar(s, GetShellChar(edgeShell));
  s += std::to_string(edgeSubshell) + " from ";
  AppendChar(s, GetShellChar(originShell));
  s += std::to_string(originSubshell);
  return s;
}

std::string Line::GetSiegbahnName(ShellTypes edgeShell) const {
  std::string s;
  AppendChar(s, GetShellChar(edgeShell));
  s += GetBandString(band);
  if (bandIndex > 0) s += Subscript(bandIndex);
  return s;
}

// The form without markup, for plain text: "Ka1" where GetSiegbahnName gives the Symbol font and
// subscript codes.
std::string Line::GetSimpleSiegbahnName(ShellTypes edgeShell) const {
  std::string s;
  AppendChar(s, GetShellChar(edgeShell));
  AppendChar(s, GetSimpleBandChar(band));
  if (bandIndex > 0) s += std::to_string(bandIndex);
  return s;
}

// ---- ElamTable ----

void ElamTable::Assign(const std::vector<ElamCross>& rows) {
  // The three columns stay equal in length, and Interpolate relies on that. It also needs rows
  // ascending in lnE, which is not checked here.
  Clear();
  lnE_.reserve(rows.size());
  lnSigma_.reserve(rows.size());
  d2_.reserve(rows.size());
  for (const ElamCross& r : rows) {
    lnE_.push_back(r.lnE);
    lnSigma_.push_back(r.lnSigma);
    d2_.push_back(r.d2);
  }
}

void ElamTable::Clear() {
  lnE_.clear();
  lnSigma_.clear();
  d2_.clear();
}

// Cubic spline in log-log space from the stored second derivatives. On false, with fewer than two
// rows or a zero-width interval, y is left untouched.
bool ElamTable::Interpolate(double x, double& y) const {
  const size_t n = lnE_.size();
  if (n < 2) return false;
  // Bisection for the bracketing rows; outside the table the first or last
  // interval's cubic serves.
  size_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    size_t k = (hi + lo) / 2;
    // An x equal to a row's lnE moves lo up, so where two rows share an energy the step is taken
    // on its upper side: with lnE 1, 2, 2, 3 and x = 2 the bracket is the last two rows.
    if (lnE_[k] > x)
      hi = k;
    else
      lo = k;
  }
  const double h = lnE_[hi] - lnE_[lo];
  // Only equal rows at the very start or end of the table can leave a bracket of zero width; this
  // keeps them from dividing by zero.
  if (h == 0.0) return false;
  const double a = (lnE_[hi] - x) / h;
  const double b = (x - lnE_[lo]) / h;
  // a and b sum to 1. On a row one is 1 and the other 0, so the cubic terms vanish and the
  // tabulated value comes back exactly. Midway with h = 2, each term is 0.125 - 0.5 = -0.375, so
  // the mean of the two rows drops by a quarter of the sum of their d2.
  y = a * lnSigma_[lo] + b * lnSigma_[hi] +
      ((a * a * a - a) * d2_[lo] + (b * b * b - b) * d2_[hi]) * (h * h) / 6.0;
  return true;
}

// Without a usable table the result is 0, so an element lacking ELAM data adds nothing to the sums
// built on this.
double ElamTable::Compute(double energyKeV) const {
  if (!(energyKeV > 0.0)) return 0.0;
  double y;
  if (!Interpolate(std::log(energyKeV), y)) return 0.0;
  return std::exp(y);
}

// ---- Edge ----

std::string Edge::GetIUPACName(unsigned line) const {
  // The line index is not checked here or in the other name methods; it must be below the number
  // of lines.
  return lines_[line].GetIUPACName(shell, subshell);
}
std::string Edge::GetSiegbahnName(unsigned line) const {
  return lines_[line].GetSiegbahnName(shell);
}
std::string Edge::GetSimpleSiegbahnName(unsigned line) const {
  return lines_[line].GetSimpleSiegbahnName(shell);
}

std::string Edge::GetEdgeName() const {
  std::string s;
  AppendChar(s, GetShellChar(shell));
  if (shell != KShell) s += std::to_string(subshell);
  return s;
}

double Edge::GetLineI(unsigned line) const { return LineValue(*this, lines_[line]); }

// Sums the lines a window of widthKeV centred on this line would take in, then applies the yield.
// For lines at 6.404, 6.391 and 7.058 and a width of 0.1, the first two count, being 0.013 apart
// against a half width of 0.05. The chosen line counts even at width 0.
double Edge::GetLinekw(unsigned line, double widthKeV) const {
  const Line& centre = lines_[line];
  double p = centre.probability;
  for (unsigned j = 0; j < lines_.size(); ++j)
    if (j != line && std::fabs(lines_[j].energy - centre.energy) < widthKeV / 2.0)
      p += lines_[j].probability;
  return yield * p;
}

// A stored bandIndex of 0 matches whatever index is asked for. The first match wins, so the order
// of the lines can decide the answer.
int Edge::GetLineNum(BandTypes wanted, int index) const {
  for (unsigned j = 0; j < lines_.size(); ++j)
    if (lines_[j].band == wanted && (lines_[j].bandIndex == 0 || lines_[j].bandIndex == index))
      return static_cast<int>(j);
  return -1;
}

int Edge::GetLinePosition(ShellTypes originShell, int originSubshell) const {
  for (unsigned j = 0; j < lines_.size(); ++j)
    if (lines_[j].originShell == originShell && lines_[j].originSubshell == originSubshell)
      return static_cast<int>(j);
  return -1;
}

// The four outputs are written only when the line exists.
bool Edge::GetLineParams(unsigned line, ShellTypes& originShell, int& originSubshell,
                         ShellTypes& edgeShell, int& edgeSubshell) const {
  if (line >= lines_.size()) return false;
  originShell = lines_[line].originShell;
  originSubshell = lines_[line].originSubshell;
  edgeShell = shell;
  edgeSubshell = subshell;
  return true;
}

// ---- EdgeV500 ----

void EdgeV500::SetNumLines(unsigned n) { lines_.resize(n); }

void EdgeV500::AddLine(const Line& line) { lines_.push_back(line); }

bool EdgeV500::RemoveLine(unsigned i) {
  if (i >= lines_.size()) return false;
  lines_.erase(lines_.begin() + i);
  return true;
}

// Stable, so lines that compare equal keep their order, on which the first-match searches depend.
void EdgeV500::SortLines() { std::stable_sort(lines_.begin(), lines_.end()); }

void EdgeV500::Clear() {
  static_cast<BaseEdge&>(*this) = BaseEdge{};
  lines_.clear();
  photoTable_.Clear();
}

// The cubic fit and the ELAM table travel together, so both ways of computing the photo part
// describe the same edge.
void EdgeV500::CopyPhotos(const EdgeV500& other) {
  photo = other.photo;
  photoTable_ = other.photoTable_;
}

// ---- Element ----

double Element::ComputeCoherentMu(double e) const { return CurveMu(coherent, e); }
double Element::ComputeIncoherentMu(double e) const { return CurveMu(incoherent, e); }
double Element::ComputeScatterMu(double e) const {
  return ComputeCoherentMu(e) + ComputeIncoherentMu(e);
}

double Element::ComputePhotoMu(double e) const {
  if (!(e > 0.0)) return 0.0;
  const int edge = FindEdge(e);
  if (edge < 0) return 0.0;
  return CurveMu(GetEdge(static_cast<unsigned>(edge)).photo, e);
}

double Element::ComputeMu(double e) const {
  if (!(e > 0.0)) return 0.0;
  return ComputeScatterMu(e) + ComputePhotoMu(e);
}

// Gives the highest edge strictly below e; edges must ascend in energy. With edges at 0.7, 0.8 and
// 7.1, e = 5 gives 1 and so does e = 7.1 exactly. An energy below them all gives 0, and -1 means
// there are no edges.
int Element::FindEdge(double e) const {
  const unsigned n = GetNumEdges();
  if (n == 0) return -1;
  // The number of edges strictly below e, found by bisection.
  unsigned lo = 0, hi = n;
  while (lo < hi) {
    const unsigned mid = (lo + hi) / 2;
    if (GetEdge(mid).energy < e)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo == 0 ? 0 : static_cast<int>(lo - 1);
}

int Element::GetEdgePosition(ShellTypes shell, int subshell) const {
  for (unsigned i = 0; i < GetNumEdges(); ++i) {
    const Edge& edge = GetEdge(i);
    // K has a single subshell, so the subshell argument is ignored for it.
    if (edge.shell == shell && (shell == KShell || edge.subshell == subshell))
      return static_cast<int>(i);
  }
  return -1;
}

unsigned Element::GetNumLines() const {
  unsigned n = 0;
  for (unsigned i = 0; i < GetNumEdges(); ++i) n += GetEdge(i).GetNumLines();
  return n;
}

double Element::GetEdgeStep(double e, unsigned edge) const {
  const unsigned n = GetNumEdges();
  if (edge >= n) return 0.0;
  double step = GetEdge(edge).jump - 1.0;
  for (unsigned i = edge; i < n && e > GetEdge(i).energy; ++i) {
    const double jump = GetEdge(i).jump;
    if (jump == 0.0) return 0.0;
    step /= jump;
  }
  return step;
}

// Vacancies made directly in the subshell plus those passed on from lower-numbered subshells of
// the same shell, scaled by the photo absorption. For L3 that is its own step, plus the L1 and L2
// steps, each times that edge's CKtotal[3]. The range test on s also bounds the CKtotal subscript.
double Element::GetVacancyProb(double e, unsigned edge) const {
  const unsigned n = GetNumEdges();
  if (edge >= n) return 0.0;
  const Edge& target = GetEdge(edge);
  const int s = target.subshell;
  double sum = GetEdgeStep(e, edge);
  if (s >= 2 && s < 6) {
    for (unsigned i = 0; i < n; ++i) {
      const Edge& other = GetEdge(i);
      if (other.shell == target.shell && other.subshell >= 1 && other.subshell < s)
        sum += GetEdgeStep(e, i) * other.CKtotal[static_cast<size_t>(s)];
    }
  }
  return sum * ComputePhotoMu(e);
}

bool Element::GetNearestLine(unsigned& edgeOut, unsigned& lineOut, double e) const {
  double best = 30000.0;
  bool found = false;
  for (unsigned i = 0; i < GetNumEdges(); ++i) {
    const Edge& edge = GetEdge(i);
    for (unsigned j = 0; j < edge.GetNumLines(); ++j) {
      const double d = std::fabs(edge.GetLine(j).energy - e);
      if (d < best) {
        best = d;
        edgeOut = i;
        lineOut = j;
        found = true;
      }
    }
  }
  return found;
}

// Shells are tried from K outwards and the first with a usable line ends the search, even if a
// later shell has a stronger one. Both outputs are -1 when none qualifies.
void Element::GetStrongestLine(double e, int& edgeOut, int& lineOut) const {
  edgeOut = -1;
  lineOut = -1;
  for (int shell = KShell; shell <= PShell; ++shell) {
    int first = -1;
    for (unsigned i = 0; i < GetNumEdges(); ++i)
      if (GetEdge(i).shell == shell) {
        // Only the shell's first stored edge is looked at; in ascending order that is its lowest
        // in energy.
        first = static_cast<int>(i);
        break;
      }
    if (first < 0) continue;
    const Edge& edge = GetEdge(static_cast<unsigned>(first));
    int best = -1;
    double bestValue = 0.0;
    for (unsigned j = 0; j < edge.GetNumLines(); ++j) {
      const Line& line = edge.GetLine(j);
      if (!(line.energy < e)) continue;
      const double value = LineValue(edge, line);
      if (value > bestValue) {
        bestValue = value;
        best = static_cast<int>(j);
      }
    }
    if (best >= 0) {
      edgeOut = first;
      lineOut = best;
      return;
    }
  }
}

// ---- ElementV500 ----

void ElementV500::SetNumEdges(unsigned n) { edges_.resize(n); }

// Keeps the ascending order FindEdge bisects on, provided the edges were already sorted; an edge
// of equal energy goes after those present.
void ElementV500::AddEdge(const EdgeV500& edge) {
  auto pos = std::upper_bound(edges_.begin(), edges_.end(), edge,
                              [](const EdgeV500& a, const EdgeV500& b) { return a.energy < b.energy; });
  edges_.insert(pos, edge);
}

bool ElementV500::RemoveEdge(unsigned i) {
  if (i >= edges_.size()) return false;
  edges_.erase(edges_.begin() + i);
  return true;
}

// Restores the ascending order after edges were filled in or changed in place.
void ElementV500::SortEdges() {
  std::stable_sort(edges_.begin(), edges_.end(),
                   [](const EdgeV500& a, const EdgeV500& b) { return a.energy < b.energy; });
}

void ElementV500::Clear() {
  // Resets the base part only, so the edges and both scatter tables are emptied separately.
  static_cast<BaseElement&>(*this) = BaseElement{};
  edges_.clear();
  coherentTable_.Clear();
  incoherentTable_.Clear();
}

void ElementV500::SetElamScatter(const std::vector<ElamCross>& coh,
                                 const std::vector<ElamCross>& incoh) {
  coherentTable_.Assign(coh);
  incoherentTable_.Assign(incoh);
}

double ElementV500::ComputeCoherentMuElam(double e) const { return coherentTable_.Compute(e); }
double ElementV500::ComputeIncoherentMuElam(double e) const {
  return incoherentTable_.Compute(e);
}
double ElementV500::ComputeScatterMuElam(double e) const {
  return ComputeCoherentMuElam(e) + ComputeIncoherentMuElam(e);
}
// Chooses the edge as ComputePhotoMu does, but reads that edge's ELAM table instead of its cubic
// fit.
double ElementV500::ComputePhotoMuElam(double e) const {
  if (!(e > 0.0)) return 0.0;
  const int edge = FindEdge(e);
  if (edge < 0) return 0.0;
  return edges_[static_cast<size_t>(edge)].PhotoTable().Compute(e);
}
double ElementV500::ComputeMuElam(double e) const {
  return ComputeScatterMuElam(e) + ComputePhotoMuElam(e);
}

}  // namespace atomdata
