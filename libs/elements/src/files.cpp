// The version 600 (read and write) and version 500 (read) database files.
// Every field is read on its own with bounds; counts are checked against the
// bytes that remain before anything is allocated.
#include <cmath>
#include <string>

#include "bytes.h"
#include "files.h"
#include "platform/text.h"

namespace atomdata::detail {
namespace {

// Version 4, description 28 and element count 4 bytes.
constexpr size_t kHeaderV600 = 36;
constexpr size_t kDescV600 = 28;
// Symbol 3, name 33, Z 4, four doubles 32 and two sets of coefficients 64 bytes. The edge count
// that follows is not included.
constexpr size_t kElementV600 = 136;
// Coefficients 32, energy and jump 16, shell and subshell 8, yield and spare 16, CK and CKtotal 96
// bytes. The line count behind it is not included, which is why the checks use kEdgeV600 + 4.
constexpr size_t kEdgeV600 = 168;
// Two doubles and four 32-bit integers. ReadEdgeV600 divides by this to limit the line count, so
// it must follow any change to the record.
constexpr size_t kLineV600 = 32;

constexpr size_t kHeaderV500 = 33;
constexpr size_t kDescV500 = 25;
constexpr size_t kElementV500 = 128;
// Energy, jump, yield and spare 32, level code 4 and coefficients 32 bytes. This version stores no
// CK values.
constexpr size_t kEdgeV500 = 68;
constexpr size_t kLineV500 = 32;

// The index counts from 0 and the message from 1. Callers may pass an empty symbol when the record
// broke off early; the brackets are then left out.
std::string Where(const std::string& symbol, size_t index) {
  return "element " + std::to_string(index + 1) + (symbol.empty() ? "" : " (" + symbol + ")");
}

bool ReadCoefficients(ByteReader& r, std::array<double, 4>& c) {
  for (double& v : c)
    if (!r.F64(v)) return false;
  return true;
}

bool ReadLineV600(ByteReader& r, Line& line) {
  int32_t shell = -1, sub = 0, band = -1, index = 0;
  if (!r.F64(line.energy) || !r.I32(shell) || !r.I32(sub) || !r.I32(band) || !r.I32(index) ||
      !r.F64(line.probability))
    return false;
  // The codes are checked while they are still integers, before the casts below, so no value
  // outside the enumerations reaches the rest of the library.
  if (shell < KShell || shell > PShell || band < BandAlpha || band > BandNone ||
      !std::isfinite(line.energy))
    return false;
  line.originShell = static_cast<ShellTypes>(shell);
  line.originSubshell = sub;
  line.band = static_cast<BandTypes>(band);
  line.bandIndex = index;
  return true;
}

// Reads one edge record with its lines; error names what was wrong.
bool ReadEdgeV600(ByteReader& r, EdgeV500& edge, std::string& error) {
  // Checks for the whole fixed part at once, including the 4 bytes of the line count, before any
  // field is read.
  if (r.Remaining() < kEdgeV600 + 4) return Fail(error, "the file ends inside an edge record");
  int32_t shell = -1;
  bool ok = ReadCoefficients(r, edge.photo) && r.F64(edge.energy) && r.F64(edge.jump) &&
            r.I32(shell) && r.I32(edge.subshell) && r.F64(edge.yield) && r.F64(edge.spare);
  // Once ok is false, the short circuit stops further reads, so one test after the last field
  // covers them all.
  for (double& v : edge.CK) ok = ok && r.F64(v);
  for (double& v : edge.CKtotal) ok = ok && r.F64(v);
  uint32_t lines = 0;
  ok = ok && r.U32(lines);
  if (!ok) return Fail(error, "the file ends inside an edge record");
  if (shell < KShell || shell > PShell) return Fail(error, "an edge has an unknown shell code");
  if (!std::isfinite(edge.energy)) return Fail(error, "an edge has an invalid energy");
  edge.shell = static_cast<ShellTypes>(shell);
  // Dividing the bytes that remain avoids the overflow that multiplying the count could cause.
  // With 320 bytes left, at most 10 lines are accepted, so a damaged count cannot trigger a huge
  // allocation.
  if (lines > r.Remaining() / kLineV600)
    return Fail(error, "an edge claims " + std::to_string(lines) +
                           " lines, more than the file holds");
  // Creates the lines first; the loop then fills them in place through GetLine.
  edge.SetNumLines(lines);
  for (uint32_t j = 0; j < lines; ++j)
    if (!ReadLineV600(r, edge.GetLine(j)))
      return Fail(error, r.Remaining() == 0 ? "the file ends inside a line record"
                                            : "a line record holds an invalid value");
  return true;
}

// Level codes of version 500 files: 0 = K1, 1..3 = L1..L3, 4..8 = M1..M5,
// 9..15 = N1..N7, 16..24 = O1..O9, 25..35 = P1..P11.
bool LevelFromCode(int32_t code, ShellTypes& shell, int32_t& subshell) {
  // The first code of each shell, with 36 as the end of the last one. Code 6 is below 9 but not
  // below 4, so s = 2, the M shell, and the subshell is 6 - 4 + 1 = 3. The cast relies on the
  // shells being numbered from K = 0.
  static constexpr int32_t firstCode[] = {0, 1, 4, 9, 16, 25, 36};
  if (code < 0 || code > 35) return false;
  for (int s = 0; s < 6; ++s)
    if (code < firstCode[s + 1]) {
      shell = static_cast<ShellTypes>(s);
      subshell = code - firstCode[s] + 1;
      return true;
    }
  return false;
}

}  // namespace

// Reads header, elements, edges and lines in one forward pass, in exactly the order WriteV600
// writes them. A failure in the header leaves db untouched; a later one leaves it with the
// elements that were complete.
bool DBaseFiles::ReadV600(const std::vector<uint8_t>& bytes, DBaseV500& db, std::string& error) {
  ByteReader r(bytes.data(), bytes.size());
  int32_t version;
  std::string desc;
  uint32_t count;
  if (!r.I32(version) || !r.Chars(kDescV600, desc) || !r.U32(count))
    return Fail(error, "the file is shorter than a database header");
  if (version != kVersionV600) return Fail(error, "not a version 600 database file");
  // The count is unsigned, so this one comparison also catches a negative number stored in the
  // file.
  if (count > kMaxElements)
    return Fail(error, "the header claims " + std::to_string(count) +
                           " elements; a database holds at most 110");
  db.Clear();
  db.version_ = version;
  db.desc_ = platform::Cp1252ToUtf8(desc);
  for (uint32_t i = 0; i < count; ++i) {
    ElementV500 el;
    std::string symbol, name;
    uint32_t edges;
    bool ok = r.Chars(3, symbol) && r.Chars(33, name) && r.I32(el.Z) && r.F64(el.A) &&
              r.F64(el.density) && r.F64(el.boilingPoint) && r.F64(el.meltingPoint) &&
              ReadCoefficients(r, el.coherent) && ReadCoefficients(r, el.incoherent) &&
              r.U32(edges);
    // Uses the raw symbol because el.symbol is not set until the record has been read in full.
    if (!ok) return Fail(error, Where(symbol, i) + ": the file ends inside the element record");
    el.symbol = platform::Cp1252ToUtf8(symbol);
    el.name = platform::Cp1252ToUtf8(name);
    // The smallest possible edge is its fixed part plus a line count of zero, so this is the
    // largest number of edges that could still fit.
    if (edges > r.Remaining() / (kEdgeV600 + 4))
      return Fail(error, Where(el.symbol, i) + ": it claims " + std::to_string(edges) +
                             " edges, more than the file holds");
    el.SetNumEdges(edges);
    for (uint32_t e = 0; e < edges; ++e) {
      std::string why;
      if (!ReadEdgeV600(r, el.GetEdgeV500(e), why))
        return Fail(error, Where(el.symbol, i) + ", edge " + std::to_string(e + 1) + ": " + why);
    }
    // The energy queries bisect over the edges: keep them in ascending order.
    el.SortEdges();
    db.elements_.push_back(std::move(el));
  }
  // The count in the header and the length of the file must agree. A count that is too small would
  // otherwise silently drop the elements at the end.
  if (r.Remaining() != 0)
    return Fail(error, std::to_string(r.Remaining()) +
                           " bytes follow the last element; the element count is wrong");
  return true;
}

// The counterpart of ReadV600: a field added, removed or moved here must change there too, along
// with the size constants. Text goes back to code page 1252, the encoding the reader converts
// from.
std::vector<uint8_t> DBaseFiles::WriteV600(const DBaseV500& db) {
  ByteWriter w;
  // Written whatever db.version_ says, so a database that came from a version 500 file or the ELAM
  // text is saved as version 600.
  w.I32(kVersionV600);
  w.Chars(kDescV600, platform::Utf8ToCp1252(db.desc_));
  w.U32(static_cast<uint32_t>(db.elements_.size()));
  for (const ElementV500& el : db.elements_) {
    w.Chars(3, platform::Utf8ToCp1252(el.symbol));
    w.Chars(33, platform::Utf8ToCp1252(el.name));
    w.I32(el.Z);
    // These four and the two loops below follow the order in which ReadV600 takes them.
    for (double v : {el.A, el.density, el.boilingPoint, el.meltingPoint}) w.F64(v);
    for (double v : el.coherent) w.F64(v);
    for (double v : el.incoherent) w.F64(v);
    w.U32(el.GetNumEdges());
    for (unsigned e = 0; e < el.GetNumEdges(); ++e) {
      const Edge& edge = el.GetEdge(e);
      // Only the cubic coefficients are stored. The ELAM tables they were fitted to are not
      // written, so a database read back has the fits alone.
      for (double v : edge.photo) w.F64(v);
      w.F64(edge.energy);
      w.F64(edge.jump);
      w.I32(edge.shell);
      w.I32(edge.subshell);
      w.F64(edge.yield);
      w.F64(edge.spare);
      for (double v : edge.CK) w.F64(v);
      for (double v : edge.CKtotal) w.F64(v);
      w.U32(edge.GetNumLines());
      for (const Line& line : edge.Lines()) {
        w.F64(line.energy);
        w.I32(line.originShell);
        w.I32(line.originSubshell);
        w.I32(line.band);
        w.I32(line.bandIndex);
        w.F64(line.probability);
      }
    }
  }
  return std::move(w.Bytes());
}

bool DBaseFiles::ReadV500(const std::vector<uint8_t>& bytes, DBaseV500& db, std::string& error) {
  ByteReader r(bytes.data(), bytes.size());
  int32_t version, count;
  std::string desc;
  if (!r.I32(version) || !r.Chars(kDescV500, desc) || !r.I32(count))
    return Fail(error, "the file is shorter than a database header");
  if (version != kVersionV500) return Fail(error, "not a version 500 database file");
  // The count is signed in this version, so negative values need their own test.
  if (count < 0 || count > static_cast<int32_t>(kMaxElements))
    return Fail(error, "the header claims " + std::to_string(count) +
                           " elements; a database holds 0 to 110");
  db.Clear();
  db.version_ = kVersionV500;
  db.desc_ = platform::Cp1252ToUtf8(desc);

  // In this version all lines of an element come before its edges, so they are held here with the
  // level code of their edge until the edges are read.
  struct RawLine {
    Line line;
    int32_t edgeCode;
  };
  for (int32_t i = 0; i < count; ++i) {
    ElementV500 el;
    std::string symbol, name;
    int32_t lineCount;
    bool ok = r.Chars(3, symbol) && r.Chars(kDescV500, name) && r.I32(el.Z) && r.F64(el.A) &&
              r.F64(el.density) && r.F64(el.boilingPoint) && r.F64(el.meltingPoint) &&
              ReadCoefficients(r, el.coherent) && ReadCoefficients(r, el.incoherent) &&
              r.I32(lineCount);
    const std::string where = Where(symbol, static_cast<size_t>(i));
    if (!ok) return Fail(error, where + ": the file ends inside the element record");
    el.symbol = platform::Cp1252ToUtf8(symbol);
    el.name = platform::Cp1252ToUtf8(name);
    // Cross sections are stored in barn/atom: ln(N_A * 1e-24 / A) turns them
    // into cm^2/g.
    if (!(el.A > 0.0) || !std::isfinite(el.A))
      return Fail(error, where + ": the atomic weight must be positive");
    // The curves give ln sigma, so multiplying by 0.602252 / A means adding its logarithm to the
    // constant term alone. For copper, A = 63.546 gives the factor 0.00948 and a shift of about
    // -4.659, so 100 barn/atom become about 0.948 cm^2/g.
    const double toMass = std::log(0.602252 / el.A);
    el.coherent[0] += toMass;
    el.incoherent[0] += toMass;

    // The sign is tested before the cast, because a negative count converted to size_t would
    // become a very large number.
    if (lineCount < 0 || static_cast<size_t>(lineCount) > r.Remaining() / kLineV500)
      return Fail(error, where + ": its line count is " + std::to_string(lineCount) +
                             ", more than the file holds");
    std::vector<RawLine> lines(static_cast<size_t>(lineCount));
    for (RawLine& raw : lines) {
      int32_t originCode, band;
      if (!r.F64(raw.line.energy) || !r.I32(raw.edgeCode) || !r.I32(originCode) ||
          !r.I32(band) || !r.I32(raw.line.bandIndex) || !r.F64(raw.line.probability))
        return Fail(error, where + ": the file ends inside a line record");
      // The code of the edge is only checked for its range and kept as a number to compare with
      // the edges later; the code of the origin is turned into shell and subshell at once.
      if (raw.edgeCode < 0 || raw.edgeCode > 35 ||
          !LevelFromCode(originCode, raw.line.originShell, raw.line.originSubshell))
        return Fail(error, where + ": a line has a level code outside 0 to 35");
      if (band < BandAlpha || band > BandNone || !std::isfinite(raw.line.energy))
        return Fail(error, where + ": a line record holds an invalid value");
      raw.line.band = static_cast<BandTypes>(band);
    }
    int32_t edgeCount;
    if (!r.I32(edgeCount)) return Fail(error, where + ": the file ends before the edge count");
    if (edgeCount < 0 || static_cast<size_t>(edgeCount) > r.Remaining() / kEdgeV500)
      return Fail(error, where + ": its edge count is " + std::to_string(edgeCount) +
                             ", more than the file holds");
    el.SetNumEdges(static_cast<unsigned>(edgeCount));
    for (int32_t e = 0; e < edgeCount; ++e) {
      // Fields this version does not store, such as CK and CKtotal, are left as SetNumEdges
      // created them.
      EdgeV500& edge = el.GetEdgeV500(static_cast<unsigned>(e));
      int32_t code;
      if (!r.F64(edge.energy) || !r.F64(edge.jump) || !r.I32(code) || !r.F64(edge.yield) ||
          !ReadCoefficients(r, edge.photo) || !r.F64(edge.spare))
        return Fail(error, where + ": the file ends inside an edge record");
      if (!LevelFromCode(code, edge.shell, edge.subshell))
        return Fail(error, where + ": an edge has a level code outside 0 to 35");
      if (!std::isfinite(edge.energy)) return Fail(error, where + ": an edge has an invalid energy");
      // The photo curve needs the same conversion to cm^2/g as the two scattering curves above.
      edge.photo[0] += toMass;
      // The element's lines of this level, in file order; lines of a level
      // without an edge are dropped.
      for (const RawLine& raw : lines)
        if (raw.edgeCode == code) edge.AddLine(raw.line);
    }
    // Puts the edges in ascending order of energy as ReadV600 does, because the energy queries
    // bisect over them. Each edge already carries its own lines by now, so reordering does not
    // separate them.
    el.SortEdges();
    db.elements_.push_back(std::move(el));
  }
  return true;
}

}  // namespace atomdata::detail
