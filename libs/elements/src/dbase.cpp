// The database of the elements: loading, editing, the process database and
// the formula parser.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "files.h"
#include "platform/safefile.h"

namespace atomdata {
namespace {

// Larger than any database file; refuses devices and runaway files before
// they are read into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

}  // namespace

// Loads, edits, saves and looks up element databases, keeps the one the process shares, and splits
// chemical formulas. A load reads the whole file, tries the formats in turn on a fresh object and
// moves that over the old one on success; side tables found in the same directory are then
// attached to matching edges. The process database wraps this in immutable snapshots: readers copy
// a shared pointer under a short lock, while a load prepares its replacement outside that lock.
// Formulas are resolved against one such snapshot.
bool DBaseV500::EnumElements(const std::function<bool(const Element&)>& fn) const {
  for (const ElementV500& el : elements_)
    if (!fn(el)) return false;
  return true;
}

const Element* DBaseV500::GetElement(unsigned index) const {
  return index < elements_.size() ? &elements_[index] : nullptr;
}

// A linear search in database order, so with duplicate symbols the first element is the one found.
const Element* DBaseV500::GetElement(std::string_view symbol) const {
  for (const ElementV500& el : elements_)
    if (el.symbol == symbol) return &el;
  return nullptr;
}

// Symbols are not checked for duplicates. Growing the vector may move the elements, so pointers
// and references obtained earlier must not be used afterwards.
bool DBaseV500::AddElement(const ElementV500& element) {
  if (elements_.size() >= kMaxElements) return false;
  elements_.push_back(element);
  return true;
}

// The later elements move down one place, which changes their indices and what earlier pointers to
// them refer to.
bool DBaseV500::RemoveElement(unsigned i) {
  if (i >= elements_.size()) return false;
  elements_.erase(elements_.begin() + i);
  return true;
}

// The cut counts bytes, not characters.
void DBaseV500::SetDesc(std::string_view desc) { desc_ = std::string(desc.substr(0, 27)); }

// With the file name emptied, a later Load of the same name reads the file again instead of
// returning early. The last error and the table warning are left alone.
void DBaseV500::Clear() {
  version_ = 0;
  desc_.clear();
  elements_.clear();
  fileName_.clear();
}

// All parsing goes into a separate object, so a failure changes nothing here but lastError_. On
// success the move also replaces lastError_ and tableWarning_ with the fresh object's empty ones.
bool DBaseV500::LoadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName) {
  DBaseV500 fresh;
  std::string error;
  bool ok = detail::DBaseFiles::ReadV600(bytes, fresh, error);
  if (!ok) {
    // Report the error of the format the file claims to be.
    const int32_t first = bytes.size() >= 4
                              ? static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                     static_cast<uint32_t>(bytes[3]) << 24)
                              : 0;
    // Each fallback has its own error text, so the version 600 error survives for a file whose
    // first integer is 600. A first integer of 500 selects the version 500 error; other values,
    // and files under 4 bytes, are reported as ELAM text.
    std::string v500Error, elamError;
    ok = detail::DBaseFiles::ReadV500(bytes, fresh, v500Error) ||
         detail::DBaseFiles::ImportElam(bytes, fresh, elamError);
    if (first == kVersionV500)
      error = v500Error;
    else if (first != kVersionV600)
      error = elamError;
  }
  if (!ok) {
    lastError_ = fileName + ": " + error;
    return false;
  }
  fresh.fileName_ = fileName;
  *this = std::move(fresh);
  return true;
}

std::string ElamCompanionPath(const std::string& fileName) {
  std::filesystem::path p(fileName);
  p.replace_extension(".elam");
  return p.string();
}

namespace {
// Whether two elements have the same edges (shell, subshell and energy), so
// that the one's ELAM tables belong to the other's edges.
bool SameEdges(const ElementV500& a, const ElementV500& b) {
  // Edges are compared by index, so both elements must hold them in the same order.
  if (a.GetNumEdges() != b.GetNumEdges()) return false;
  for (unsigned k = 0; k < a.GetNumEdges(); ++k) {
    const Edge &x = a.GetEdge(k), &y = b.GetEdge(k);
    if (x.shell != y.shell || x.subshell != y.subshell) return false;
    // The tolerance is relative above 1 keV and absolute below: 7e-9 keV for an edge at 7 keV,
    // 1e-9 keV for one at 0.5 keV. The negated comparison also turns down a NaN energy.
    if (!(std::fabs(x.energy - y.energy) <= 1e-9 * std::max(std::fabs(x.energy), 1.0))) return false;
  }
  return true;
}
}  // namespace

// An element is skipped before anything in it is changed, so it takes either the complete set of
// tables or none.
unsigned DBaseV500::AttachElamTables(const DBaseV500& elam) {
  unsigned attached = 0;
  for (ElementV500& el : elements_) {
    const Element* from = elam.GetElement(el.symbol);
    // The lookup returns the base type, but the tables exist only in ElementV500. An unknown
    // symbol gives null, which the cast passes on to the test below.
    const auto* src = dynamic_cast<const ElementV500*>(from);
    if (!src || src->Z != el.Z || !SameEdges(el, *src)) continue;
    std::vector<ElamCross> coherent, incoherent;
    for (unsigned i = 0; i < src->CoherentTable().GetRows(); ++i) coherent.push_back(src->CoherentTable().GetRow(i));
    for (unsigned i = 0; i < src->IncoherentTable().GetRows(); ++i)
      incoherent.push_back(src->IncoherentTable().GetRow(i));
    // The spline needs at least two rows, and the two scattering tables share one ln E column, so
    // their lengths must agree.
    if (coherent.size() < 2 || coherent.size() != incoherent.size()) continue;
    el.SetElamScatter(coherent, incoherent);
    for (unsigned k = 0; k < el.GetNumEdges(); ++k) {
      // Index k means the same edge in both elements because SameEdges compared them position by
      // position.
      const ElamTable& t = src->GetEdgeV500(k).PhotoTable();
      std::vector<ElamCross> rows;
      for (unsigned i = 0; i < t.GetRows(); ++i) rows.push_back(t.GetRow(i));
      el.GetEdgeV500(k).SetPhotos(rows);
    }
    ++attached;
  }
  return attached;
}

namespace {
// "K" -> (K, 1), "L2" -> (L, 2); false for anything else.
bool ParseSubshell(std::string_view t, ShellTypes& shell, int& subshell) {
  if (t.empty()) return false;
  shell = GetShell(t[0]);
  if (shell == NoShell) return false;
  if (t.size() == 1) {
    subshell = 1;
    return shell == KShell;
  }
  int v = 0;
  const auto [p, ec] = std::from_chars(t.data() + 1, t.data() + t.size(), v);
  // The pointer check refuses trailing characters, as in "L2x".
  if (ec != std::errc() || p != t.data() + t.size() || v < 1 || v > 9) return false;
  subshell = v;
  return true;
}
}  // namespace

namespace {
// Calls fn(line number, words) for every line of text that is neither empty
// nor a '#' comment, the words split at blanks and tabs; stops at the first
// false fn answers and answers it.
template <typename Fn>
bool ForEachTableLine(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  unsigned number = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // A CR LF pair counts as one line end, so line numbers agree with those of a text editor. At
    // the end of the text the comparison fails and pos moves past the end, which stops the loop.
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    // Counted before the skip, so empty and comment lines are included in the number.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> words;
    size_t w = 0;
    while (w < line.size()) {
      while (w < line.size() && (line[w] == ' ' || line[w] == '\t')) ++w;
      size_t e = w;
      while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
      if (e > w) words.push_back(line.substr(w, e - w));
      w = e;
    }
    if (!words.empty() && !fn(number, words)) return false;
  }
  return true;
}

// The word in double quotes, for a message.
std::string Quoted(std::string_view word) {
  std::string text;
  text.reserve(word.size() + 2);
  text += '"';
  text.append(word);
  text += '"';
  return text;
}

// The whole word as a finite number.
bool ParseNumber(std::string_view word, double& value) {
  // strtod needs a terminating NUL, which a view into the middle of a line does not have.
  const std::string text(word);
  char* stop = nullptr;
  value = std::strtod(text.c_str(), &stop);
  // The end check refuses "1.5x"; the finite check refuses "inf", "nan" and overflowing values
  // such as "1e999".
  return !text.empty() && stop && *stop == '\0' && std::isfinite(value);
}
}  // namespace

// A line that does not parse is skipped and reading goes on, so the callback always answers true.
// For "26 K L1:0.5 L2:0.7" the K edge of each element with Z 26 gets two entries, 0.5 for L1 and
// 0.7 for L2. A repeated line replaces the earlier entries and is counted again.
unsigned DBaseV500::AttachAuger(std::string_view text) {
  unsigned attached = 0;
  ForEachTableLine(text, [&](unsigned, const std::vector<std::string_view>& words) {
    if (words.size() < 2) return true;
    int z = 0;
    if (std::from_chars(words[0].data(), words[0].data() + words[0].size(), z).ec != std::errc()) return true;
    ShellTypes shell;
    int sub = 0;
    if (!ParseSubshell(words[1], shell, sub)) return true;
    std::vector<AugerVacancies> entries;
    for (size_t i = 2; i < words.size(); ++i) {
      const size_t colon = words[i].find(':');
      AugerVacancies a;
      int s2 = 0;
      // One bad entry drops its whole line, so an edge does not receive a partial list.
      if (colon == std::string_view::npos || !ParseSubshell(words[i].substr(0, colon), a.shell, s2)) return true;
      a.subshell = s2;
      // A non-radiative decay fills one vacancy and leaves two, so no subshell can receive more
      // than 2.
      if (!ParseNumber(words[i].substr(colon + 1), a.vacancies) || a.vacancies < 0.0 || a.vacancies > 2.0)
        return true;
      entries.push_back(a);
    }
    for (ElementV500& el : elements_) {
      if (el.Z != z) continue;
      const int k = el.GetEdgePosition(shell, sub);
      if (k < 0) continue;
      // The list is copied, not moved, because several elements may have the same Z.
      el.GetEdgeV500(static_cast<unsigned>(k)).SetAuger(entries);
      ++attached;
    }
    return true;
  });
  return attached;
}

// Works in two passes: the whole text is parsed and checked into rows, and only then are edges
// touched, so an error on the last line still attaches nothing. A result of 0 with an empty error
// means that the text was read but no edge matched.
unsigned DBaseV500::AttachPhotoShares(std::string_view text, std::string* error) {
  struct Row {
    int z;
    ShellTypes shell;
    int subshell;
    std::vector<PhotoShare> points;
  };
  std::vector<Row> rows;
  // The energies of each element, keyed by atomic number; rows of shares are placed on them and
  // must come later in the text.
  std::map<int, std::vector<double>> grids;
  std::map<int, std::vector<double>> sums;  // per element, the shares at each energy
  std::string why;
  unsigned where = 0;
  const bool read = ForEachTableLine(text, [&](unsigned line, const std::vector<std::string_view>& words) {
    where = line;
    int z = 0;
    const auto [p, ec] = std::from_chars(words[0].data(), words[0].data() + words[0].size(), z);
    if (ec != std::errc() || p != words[0].data() + words[0].size() || z < 1 || z > static_cast<int>(kMaxElements)) {
      why = Quoted(words[0]) + " is not an atomic number";
      return false;
    }
    // The atomic number, the tag and two values make four words, so each row that is kept has at
    // least two points.
    if (words.size() < 4) {
      why = "a row needs at least two numbers";
      return false;
    }
    std::vector<double> values;
    for (size_t i = 2; i < words.size(); ++i) {
      double v = 0.0;
      if (!ParseNumber(words[i], v)) {
        why = Quoted(words[i]) + " is not a number";
        return false;
      }
      values.push_back(v);
    }
    if (words[1] == "E") {
      if (grids.count(z)) {
        why = "the energies of Z " + std::to_string(z) + " are given twice";
        return false;
      }
      // Equal neighbours are allowed for an edge. As the values ascend, equality with the one two
      // places back means three in a row: 1, 7.1, 7.1, 9 passes, and 7.1, 7.1, 7.1 does not.
      for (size_t i = 0; i < values.size(); ++i)
        if (!(values[i] > 0.0) || (i > 0 && values[i] < values[i - 1]) ||
            (i > 1 && values[i] == values[i - 2])) {
          why = "the energies must be positive and ascend (an edge at most twice)";
          return false;
        }
      // Sized before the move on the next line empties values.
      sums[z].assign(values.size(), 0.0);
      grids[z] = std::move(values);
      return true;
    }
    Row row{z, NoShell, 0, {}};
    if (!ParseSubshell(words[1], row.shell, row.subshell)) {
      why = Quoted(words[1]) + " is neither E nor a subshell";
      return false;
    }
    const auto grid = grids.find(z);
    if (grid == grids.end()) {
      why = "shares of Z " + std::to_string(z) + " before its energies";
      return false;
    }
    if (values.size() > grid->second.size()) {
      why = "more shares than energies";
      return false;
    }
    // A second row for a subshell would also be added to the sums twice. The parsed form is
    // compared, so "K" and "K1" count as the same subshell.
    for (const Row& r : rows)
      if (r.z == z && r.shell == row.shell && r.subshell == row.subshell) {
        why = "subshell " + std::string(words[1]) + " of Z " + std::to_string(z) + " is given twice";
        return false;
      }
    // Rows are aligned to the end of the energies, because a subshell absorbs only from its own
    // edge up. With 5 energies and 3 shares, first is 2 and the shares belong to energies 2, 3 and
    // 4, counted from 0.
    const size_t first = grid->second.size() - values.size();
    std::vector<double>& sum = sums[z];
    for (size_t i = 0; i < values.size(); ++i) {
      if (!(values[i] >= 0.0 && values[i] <= 1.0)) {
        why = "a share must lie in 0..1";
        return false;
      }
      sum[first + i] += values[i];
      // The margin of 0.001 leaves room for rounding in the table: shares of 0.6 and 0.4 at one
      // energy pass, while 0.7 and 0.4 are refused.
      if (sum[first + i] > 1.001) {
        why = "the shares of Z " + std::to_string(z) + " add up to more than 1 at " +
              std::to_string(grid->second[first + i]) + " keV";
        return false;
      }
      row.points.push_back({grid->second[first + i], values[i]});
    }
    rows.push_back(std::move(row));
    return true;
  });
  if (!read) {
    if (error) *error = "line " + std::to_string(where) + ": " + why;
    return 0;
  }
  unsigned attached = 0;
  for (Row& row : rows)
    for (ElementV500& el : elements_) {
      if (el.Z != row.z) continue;
      const int k = el.GetEdgePosition(row.shell, row.subshell);
      if (k < 0) continue;
      EdgeV500& edge = el.GetEdgeV500(static_cast<unsigned>(k));
      // The row's first energy must be the edge's own within 1 %: for an edge at 7.1 keV, within
      // 0.071 keV. A row that misses is passed over without an error.
      if (!(std::abs(row.points.front().energy - edge.energy) <= 0.01 * edge.energy)) continue;
      edge.SetPhotoShares(row.points);
      ++attached;
    }
  if (error) error->clear();
  return attached;
}

// Only the main file decides the result. Trouble with a table beside it leaves the elements
// without that data, and the load still succeeds.
bool DBaseV500::Load(const std::string& fileName) {
  if (!fileName_.empty() && fileName == fileName_) return true;
  if (!LoadFile(fileName)) return false;
  // A binary database carries only the cubic fits; the ELAM tables it was
  // made from may stand beside it (<name>.elam, an ELAM text).  They are
  // attached to the elements whose edges they match; the file itself, its
  // version and its bytes stay as they are.
  std::error_code ec;
  const std::filesystem::path auger = std::filesystem::path(fileName).parent_path() / kAugerFileName;
  if (std::filesystem::is_regular_file(auger, ec)) {
    std::vector<uint8_t> bytes;
    if (platform::ReadWholeFile(auger, bytes, nullptr) && bytes.size() < kMaxFileBytes)
      AttachAuger(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const std::filesystem::path shares = std::filesystem::path(fileName).parent_path() / kPhotoSharesFileName;
  if (std::filesystem::is_regular_file(shares, ec)) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (std::filesystem::file_size(shares, ec) > kMaxFileBytes || ec) {
      tableWarning_ = shares.string() + ": the file is too large for the table";
    } else if (!platform::ReadWholeFile(shares, bytes, &error)) {
      tableWarning_ = shares.string() + ": " + error;
    } else {
      AttachPhotoShares(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
      // AttachPhotoShares clears the text on success, so anything left here is the reason the
      // table was refused.
      if (!error.empty()) tableWarning_ = shares.string() + ": " + error + "; the jump ratios give the shares";
    }
  }
  // An ELAM import already brings its own tables and needs no companion.
  if (version_ == kVersionV600 || version_ == kVersionV500) {
    const std::string companion = ElamCompanionPath(fileName);
    // A binary file that itself has the extension ".elam" would otherwise be taken as its own
    // companion.
    if (companion != fileName && std::filesystem::is_regular_file(companion, ec)) {
      DBaseV500 elam;
      // LoadFile rather than Load, so the companion does not go looking for side tables in turn.
      // The version check drops a binary database stored under that name.
      if (elam.LoadFile(companion) && elam.GetVersion() == kVersionElam) AttachElamTables(elam);
    }
  }
  return true;
}

bool DBaseV500::LoadFile(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::path path(fileName);
  if (!std::filesystem::is_regular_file(path, ec)) {
    lastError_ = fileName + ": no such database file";
    return false;
  }
  // The size is checked before reading, so an oversized file is never brought into memory.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) {
    lastError_ = fileName + ": the file is too large for an element database";
    return false;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!platform::ReadWholeFile(path, bytes, &error)) {
    lastError_ = fileName + ": " + error;
    return false;
  }
  return LoadFromBytes(bytes, fileName);
}

std::vector<uint8_t> DBaseV500::ToBytesV600() const { return detail::DBaseFiles::WriteV600(*this); }

// Saves the version 600 form whatever version was loaded. Attached tables are not part of those
// bytes, and fileName_ and version_ keep their values.
bool DBaseV500::Commit(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ToBytesV600();
  std::string error;
  if (!platform::ReplaceFileSafely(fileName, std::span<const uint8_t>(bytes), &error)) {
    lastError_ = fileName + ": " + error;
    return false;
  }
  lastError_.clear();
  return true;
}

// ---- The process database ----

namespace {

// Two locks with separate jobs: loadMutex_ is held for a whole load, mutex_ only while the
// pointers or the error text are touched, so readers do not wait for file reading. Where both are
// needed, loadMutex_ is taken first.
class ProcessDBase final : public ElementDBase {
 public:
  ProcessDBase() : current_(std::make_shared<DBaseV500>()) {}

  std::shared_ptr<const DBaseV500> Snapshot() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  void Install(std::shared_ptr<const DBaseV500> db) {
    // A null argument becomes an empty database, which keeps current_ non-null for the methods
    // that dereference Snapshot() unchecked.
    if (!db) db = std::make_shared<DBaseV500>();
    std::lock_guard lock(mutex_);
    // The old snapshot stays alive: element pointers taken from it before
    // the switch remain valid.
    retired_.push_back(std::move(current_));
    current_ = std::move(db);
    lastError_.clear();
  }

  int GetVersion() const override { return Snapshot()->GetVersion(); }
  std::string GetDesc() const override { return Snapshot()->GetDesc(); }
  bool EnumElements(const std::function<bool(const Element&)>& fn) const override {
    // The temporary snapshot lives until the enumeration ends, and mutex_ is already released, so
    // fn may query or reload the database.
    return Snapshot()->EnumElements(fn);
  }
  unsigned GetNumElements() const override { return Snapshot()->GetNumElements(); }
  const Element* GetElement(unsigned index) const override {
    // The pointer outlives the temporary snapshot because the database is still held by current_
    // or, after a switch, by retired_.
    return Snapshot()->GetElement(index);
  }
  const Element* GetElement(std::string_view symbol) const override {
    return Snapshot()->GetElement(symbol);
  }
  std::string GetFileName() const override { return Snapshot()->GetFileName(); }
  std::string GetLastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

  bool Load(const std::string& fileName) override {
    std::lock_guard loading(loadMutex_);
    // Read under loadMutex_, so of two threads loading the same name the second finds it loaded
    // and returns at once.
    auto current = Snapshot();
    if (!current->GetFileName().empty() && current->GetFileName() == fileName) return true;
    auto fresh = std::make_shared<DBaseV500>();
    if (!fresh->Load(fileName)) {
      // This lock ends with the block. Install takes the same non-recursive mutex, so Load must
      // not hold it when calling Install.
      std::lock_guard lock(mutex_);
      lastError_ = fresh->GetLastError();
      return false;
    }
    Install(std::move(fresh));
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::mutex loadMutex_;  // one load at a time
  std::shared_ptr<const DBaseV500> current_;
  // Grows by one with each Install and is never trimmed, so memory use rises with the number of
  // reloads.
  std::vector<std::shared_ptr<const DBaseV500>> retired_;
  std::string lastError_;
};

ProcessDBase& Process() {
  // Built on first use, with initialisation that the language makes thread-safe.
  static ProcessDBase db;
  return db;
}

}  // namespace

ElementDBase& GetDBase() { return Process(); }
std::shared_ptr<const DBaseV500> GetDBaseSnapshot() { return Process().Snapshot(); }
// Does not take loadMutex_, so it may run during a Load; whichever installs last becomes current.
void SetDBase(std::shared_ptr<const DBaseV500> dbase) { Process().Install(std::move(dbase)); }

// ---- Formula parser ----

bool FetchStoichiometry(const ElementDBase& dbase, std::string_view formula,
                        const std::function<bool(const Element&, int count)>& fn) {
  // Terms are reported as they are parsed, so fn may already have been called when a later term
  // fails; callers should discard what they gathered if the answer is false. In "Si1O2" the first
  // pass takes "Si" and "1" and moves pos to 3, the second takes "O" and "2".
  if (formula.empty()) return false;
  bool result = false;
  size_t pos = 0;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (pos < formula.size()) {
    size_t symbolEnd = pos;
    while (symbolEnd < formula.size() && !isDigit(formula[symbolEnd])) ++symbolEnd;
    size_t countEnd = symbolEnd;
    while (countEnd < formula.size() && isDigit(formula[countEnd])) ++countEnd;
    const std::string_view symbol = formula.substr(pos, symbolEnd - pos);
    const std::string_view digits = formula.substr(symbolEnd, countEnd - symbolEnd);
    pos = countEnd;
    // A formula that starts with a digit, such as "2O", gives an empty symbol here.
    if (symbol.empty() || symbol.size() > 2) return false;
    const Element* element = dbase.GetElement(symbol);
    if (!element) return false;
    // Stands when no digits follow the symbol. An explicit 0 is passed on to fn as 0.
    int count = 1;
    if (!digits.empty()) {
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      // Catches a count too large for an int, such as 99999999999.
      if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    }
    result = fn(*element, count);
    if (!result) return false;
  }
  return result;
}

bool FetchStoichiometry(std::string_view formula,
                        const std::function<bool(const Element&, int count)>& fn) {
  // One snapshot for the whole formula, so a reload cannot split it.
  auto snapshot = GetDBaseSnapshot();
  return FetchStoichiometry(*snapshot, formula, fn);
}

}  // namespace atomdata

// C linkage and default visibility let a host find the entry by its plain name at run time.
extern "C" __attribute__((visibility("default"))) bool InitModule(void*) { return true; }
