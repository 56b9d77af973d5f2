// atomdata: the database of the elements.
//
// Absorption edges (energy, jump ratio, fluorescence yield, Coster-Kronig
// probabilities), emission lines (energy, origin level, Siegbahn band,
// probability), mass attenuation coefficients (photo-absorption, coherent and
// incoherent scattering), atomic weights and densities, line names and the
// chemical formula parser.
//
// Units throughout: energies in keV, mass attenuation coefficients in cm^2/g,
// densities in g/cm^3, atomic weights in g/mol, temperatures in K.  The
// attenuation curves are cubic polynomials in ln E:
//   ln(mu) = c0 + c1 lnE + c2 lnE^2 + c3 lnE^3     (E in keV, mu in cm^2/g).
//
// Threads: a loaded database is immutable.  GetDBase() forwards to the
// current snapshot; Load() builds a new database and swaps it in only when it
// succeeded, so readers on other threads never see a half-built database.
// Earlier snapshots are kept alive for the life of the process, so element
// pointers handed out before a reload stay valid.  Code that makes many
// queries and wants them all answered from one database takes
// GetDBaseSnapshot().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace atomdata {

namespace detail {
struct DBaseFiles;
}

// Shells, stored as 32-bit ints.  Letters from "KLMNOP".
enum ShellTypes : int32_t {
  KShell = 0,
  LShell = 1,
  MShell = 2,
  NShell = 3,
  OShell = 4,
  PShell = 5,
  NoShell = 6,  // what GetShell returns for a letter outside "KLMNOP"
};

// Siegbahn line bands, stored as 32-bit ints.  Simple letters from
// "abgdnlvtsuz".  The ELAM import gives BandNone to a band letter it does not
// know.
enum BandTypes : int32_t {
  BandAlpha = 0,
  BandBeta = 1,
  BandGamma = 2,
  BandDelta = 3,
  BandEta = 4,
  BandL = 5,
  BandNu = 6,
  BandT = 7,
  BandS = 8,
  BandU = 9,
  BandZeta = 10,
  BandNone = 11,
};

constexpr unsigned kMaxElements = 110;  // slots of a database
constexpr int kVersionV600 = 600;
constexpr int kVersionV500 = 500;
constexpr int kVersionElam = 120;       // version of an imported ELAM database
// The cascade's table of non-radiative vacancy transfers, looked for beside
// the database file.
constexpr const char* kAugerFileName = "AugerEADL97.txt";
// Each inner subshell's share of the photo-absorption against energy (the
// subshell photoionisation cross sections), looked for beside the database.
constexpr const char* kPhotoSharesFileName = "PhotoSharesRTAB.txt";

// Position of the letter in "KLMNOP"; NoShell when absent.
ShellTypes GetShell(char letter);
// The shell letter; '\0' for values outside K..P.
char GetShellChar(ShellTypes shell);
// Display string of a band in MyRich markup ("\sa\r" for alpha, ...); "" above zeta.
const char* GetBandString(BandTypes band);
// The simple band letter from "abgdnlvtsuz"; '\0' above zeta.
char GetSimpleBandChar(BandTypes band);
// Shell letter, band string and, when index is not 0, the index as a
// subscript that returns to the baseline: "K\sa\r\d1\n".
std::string GetLineString(ShellTypes shell, BandTypes band, int index);

// One emission line (32 bytes in the database file).
struct Line {
  double energy = 1.0;               // keV
  ShellTypes originShell = LShell;   // shell the electron comes from
  int32_t originSubshell = 3;        // subshell within it
  BandTypes band = BandAlpha;        // Siegbahn band
  int32_t bandIndex = 1;             // number behind the band letter, 0 = none
  double probability = 0.0;          // relative emission probability within its edge

  bool operator==(const Line& other) const = default;  // all fields
  bool operator<(const Line& other) const { return energy < other.energy; }

  double GetLambda() const;  // wavelength in angstrom: 12.3981 / energy
  // "L3 from M5": edge shell and subshell, origin shell and subshell.
  std::string GetIUPACName(ShellTypes edgeShell, int edgeSubshell) const;
  // "L\sa\r\d1\n" (index as subscript) or "L\sa\r" when the band index is 0 or less.
  std::string GetSiegbahnName(ShellTypes edgeShell) const;
  // "La1", or "La" when the band index is 0 or less.
  std::string GetSimpleSiegbahnName(ShellTypes edgeShell) const;
};

// One row of an ELAM cross-section table: ln E (E in keV), ln sigma
// (cm^2/g) and the second derivative of ln sigma in ln E for the cubic spline.
struct ElamCross {
  double lnE = 0.0;
  double lnSigma = 0.0;
  double d2 = 0.0;
  bool operator==(const ElamCross&) const = default;
};

// An ELAM cross-section table, evaluated by cubic spline in ln E.
class ElamTable {
 public:
  static constexpr unsigned kMaxRows = 100;

  void Assign(const std::vector<ElamCross>& rows);
  void Clear();
  unsigned GetRows() const { return static_cast<unsigned>(lnE_.size()); }
  ElamCross GetRow(unsigned i) const { return {lnE_[i], lnSigma_[i], d2_[i]}; }
  double FirstLnE() const { return lnE_.front(); }
  double LastLnE() const { return lnE_.back(); }
  // exp(spline(ln E)); beyond the table the end interval's cubic is used.
  // 0 for E <= 0, for fewer than two rows, or a zero-width interval.
  double Compute(double energyKeV) const;
  // The spline of ln sigma at ln E (E in keV); false when it cannot be evaluated.
  bool Interpolate(double lnE, double& lnSigma) const;
  bool operator==(const ElamTable&) const = default;

 private:
  std::vector<double> lnE_, lnSigma_, d2_;
};

// The data of one absorption edge (168 bytes in the database file).
struct BaseEdge {
  std::array<double, 4> photo{};    // c0..c3 of ln(mu_photo) above this edge
  double energy = 0.0;              // keV
  double jump = 1.0;                // jump ratio r (absorption above / below)
  ShellTypes shell = KShell;
  int32_t subshell = 0;             // 1-based (1 for K)
  double yield = 0.0;               // fluorescence yield of the subshell
  double spare = 0.0;               // kept and stored, unused
  std::array<double, 6> CK{};       // Coster-Kronig: entry n = transfer to subshell n (entry 0 unused)
  std::array<double, 6> CKtotal{};  // total transfer (with cascades), indexed like CK

  bool operator==(const BaseEdge&) const = default;
};

// Vacancies that one non-radiative decay of an edge's vacancy leaves in a
// subshell of an outer shell (Auger and Coster-Kronig spectator vacancies),
// for the cascade.  Not stored in the database files: they come from the
// EADL97 table beside the database (AugerEADL97.txt).
struct AugerVacancies {
  ShellTypes shell = LShell;
  int32_t subshell = 1;
  double vacancies = 0.0;  // per non-radiative decay
  bool operator==(const AugerVacancies&) const = default;
};

// One point of a subshell's share of the photo-absorption: the fraction of
// the element's photo-absorption at energy (keV) that ionises the subshell.
// Not stored in the database files: they come from the table beside the
// database (PhotoSharesRTAB.txt).  Energies ascend; an energy given twice is
// a higher edge, the first point just below it, the second just above.
struct PhotoShare {
  double energy = 0.0;
  double share = 0.0;
  bool operator==(const PhotoShare&) const = default;
};

// An edge with its emission lines (the lines that fill a vacancy in this edge).
class Edge : public BaseEdge {
 public:
  // The subshell's share of the photo-absorption from its edge up; empty
  // when the database has no such table (the jump ratios give the share).
  const std::vector<PhotoShare>& PhotoShares() const { return photoShares_; }
  // The outer-shell vacancies per non-radiative decay; empty when the
  // database has no such table.
  const std::vector<AugerVacancies>& Auger() const { return auger_; }

  unsigned GetNumLines() const { return static_cast<unsigned>(lines_.size()); }
  const Line& GetLine(unsigned i) const { return lines_[i]; }
  const std::vector<Line>& Lines() const { return lines_; }

  std::string GetIUPACName(unsigned line) const;
  std::string GetSiegbahnName(unsigned line) const;
  std::string GetSimpleSiegbahnName(unsigned line) const;
  // "L3", or "K" for a K edge.
  std::string GetEdgeName() const;

  // (1 - 1/jump) * probability * yield; 0 when the jump ratio is 0.
  double GetLineI(unsigned line) const;
  // yield * (probability of the line plus those of the other lines of this
  // edge that lie less than width/2 keV from it).
  double GetLinekw(unsigned line, double widthKeV) const;
  // First line of the band whose band index is 0 or equals index; -1 when none.
  int GetLineNum(BandTypes band, int index) const;
  // First line coming from the given shell and subshell; -1 when none.
  int GetLinePosition(ShellTypes shell, int subshell) const;
  bool GetLineParams(unsigned line, ShellTypes& originShell, int& originSubshell,
                     ShellTypes& edgeShell, int& edgeSubshell) const;

  // Contents compared: edge data and every line.
  bool operator==(const Edge& other) const {
    return static_cast<const BaseEdge&>(*this) == other && lines_ == other.lines_;
  }
  bool operator<(const Edge& other) const { return energy < other.energy; }

 protected:
  std::vector<Line> lines_;
  std::vector<AugerVacancies> auger_;  // not compared: no file form holds it
  std::vector<PhotoShare> photoShares_;  // nor this
};

// An editable edge with the ELAM photo-absorption table it was fitted from
// (the table is kept in memory only).
class EdgeV500 : public Edge {
 public:
  void SetNumLines(unsigned n);  // new lines take the Line defaults
  void AddLine(const Line& line);
  bool RemoveLine(unsigned i);
  void SetLine(unsigned i, const Line& line) { lines_[i] = line; }
  Line& GetLine(unsigned i) { return lines_[i]; }
  using Edge::GetLine;
  void SortLines();  // ascending energy, stable
  void Clear();      // BaseEdge defaults, no lines, no ELAM table
  // The four photo coefficients and the ELAM photo table of another edge.
  void CopyPhotos(const EdgeV500& other);
  void SetPhotos(const std::vector<ElamCross>& rows) { photoTable_.Assign(rows); }
  void SetAuger(std::vector<AugerVacancies> auger) { auger_ = std::move(auger); }
  void SetPhotoShares(std::vector<PhotoShare> shares) { photoShares_ = std::move(shares); }
  const ElamTable& PhotoTable() const { return photoTable_; }

  bool operator==(const EdgeV500& other) const {
    return static_cast<const Edge&>(*this) == other && photoTable_ == other.photoTable_;
  }

 private:
  ElamTable photoTable_;
};

// The data of one element (136 bytes in the database file).  Names are
// UTF-8 in memory, Windows-1252 in the file.
struct BaseElement {
  std::string symbol;                 // at most 2 characters
  std::string name;                   // at most 32 bytes in the file
  int32_t Z = 0;
  double A = 1.0;                     // atomic weight, g/mol
  double density = 1.0;               // g/cm^3
  double boilingPoint = 0.0;          // K
  double meltingPoint = 0.0;          // K
  std::array<double, 4> coherent{};   // c0..c3 of ln(mu_coherent)
  std::array<double, 4> incoherent{}; // c0..c3 of ln(mu_incoherent)

  bool operator==(const BaseElement&) const = default;
};

// An element with its edges in ascending order of energy (so the subshells
// of one shell stand together, highest subshell number first: L3, L2, L1).
class Element : public BaseElement {
 public:
  virtual ~Element() = default;
  virtual unsigned GetNumEdges() const = 0;
  virtual const Edge& GetEdge(unsigned i) const = 0;

  // Elements are the same element when their symbols are equal (exact).
  bool operator==(const Element& other) const { return symbol == other.symbol; }

  // Mass attenuation coefficients in cm^2/g; 0 for E <= 0.
  double ComputeCoherentMu(double energyKeV) const;
  double ComputeIncoherentMu(double energyKeV) const;
  double ComputeScatterMu(double energyKeV) const;  // coherent + incoherent
  double ComputePhotoMu(double energyKeV) const;    // 0 without edges
  double ComputeMu(double energyKeV) const;         // scatter + photo

  // Index of the highest edge strictly below E; 0 when E is at or below the
  // lowest edge; -1 without edges.
  int FindEdge(double energyKeV) const;
  // First edge of the shell with that subshell (any subshell for K); -1 when none.
  int GetEdgePosition(ShellTypes shell, int subshell) const;
  unsigned GetNumLines() const;  // over all edges
  // (jump - 1) of the edge, divided by the jump ratio of each higher edge
  // that lies below E.
  double GetEdgeStep(double energyKeV, unsigned edge) const;
  // Vacancies created in the edge's subshell per unit photo-absorption: its
  // own step plus, for every lower-numbered subshell of the same shell, that
  // subshell's step times its total Coster-Kronig transfer to this subshell
  // (CKtotal[s]); the sum times ComputePhotoMu(E).
  double GetVacancyProb(double energyKeV, unsigned edge) const;
  // The line closest in energy to E over all edges; false when there is none.
  bool GetNearestLine(unsigned& edge, unsigned& line, double energyKeV) const;
  // The most intense line below E, shell by shell from K to P (first edge of
  // each shell).  line = -1 (and edge = -1) when no shell has one.
  void GetStrongestLine(double energyKeV, int& edge, int& line) const;
};

// An editable element with the ELAM scattering tables it was fitted from.
class ElementV500 : public Element {
 public:
  unsigned GetNumEdges() const override { return static_cast<unsigned>(edges_.size()); }
  const Edge& GetEdge(unsigned i) const override { return edges_[i]; }
  EdgeV500& GetEdgeV500(unsigned i) { return edges_[i]; }
  const EdgeV500& GetEdgeV500(unsigned i) const { return edges_[i]; }

  void SetNumEdges(unsigned n);
  // Inserted before the first edge of higher energy (after equal ones).
  void AddEdge(const EdgeV500& edge);
  bool RemoveEdge(unsigned i);
  void SetEdge(unsigned i, const EdgeV500& edge) { edges_[i] = edge; }
  void SortEdges();  // ascending energy, stable
  void Clear();      // BaseElement defaults, no edges, no ELAM tables

  // The ELAM scattering tables (one shared ln E column).
  void SetElamScatter(const std::vector<ElamCross>& coherent,
                      const std::vector<ElamCross>& incoherent);
  const ElamTable& CoherentTable() const { return coherentTable_; }
  const ElamTable& IncoherentTable() const { return incoherentTable_; }

  // The same quantities evaluated on the ELAM tables instead of the cubic
  // fits; 0 for E <= 0 or without a table.
  double ComputeCoherentMuElam(double energyKeV) const;
  double ComputeIncoherentMuElam(double energyKeV) const;
  double ComputeScatterMuElam(double energyKeV) const;
  double ComputePhotoMuElam(double energyKeV) const;
  double ComputeMuElam(double energyKeV) const;

  // Every field, edge, line and table equal.
  bool SameContents(const ElementV500& other) const {
    return static_cast<const BaseElement&>(*this) == other && edges_ == other.edges_ &&
           coherentTable_ == other.coherentTable_ && incoherentTable_ == other.incoherentTable_;
  }

 private:
  std::vector<EdgeV500> edges_;
  ElamTable coherentTable_, incoherentTable_;
};

// The database interface that the rest of the suite reads.
class ElementDBase {
 public:
  virtual ~ElementDBase() = default;
  // 600, 500, or 120 after an ELAM import; 0 when nothing is loaded.
  virtual int GetVersion() const = 0;
  virtual std::string GetDesc() const = 0;
  // Calls fn for every element in database order; false as soon as fn is.
  virtual bool EnumElements(const std::function<bool(const Element&)>& fn) const = 0;
  // Reads a version 600 or 500 file or imports an ELAM text.  On failure the
  // database loaded before stays in place and GetLastError() says why.
  // Loading the name that is already loaded does nothing and succeeds.
  // Beside a binary file, an ELAM text of the same name with the extension
  // ".elam" (ElamCompanionPath) adds its cross-section tables to the
  // elements it matches (DBaseV500::AttachElamTables): the program ships its
  // "atomdatav6.edb" with "atomdatav6.elam", so that the FP engine computes
  // on the tables; the version 600 file stays byte for byte as it is.
  // Beside any database file, "AugerEADL97.txt" (kAugerFileName) adds the
  // cascade's non-radiative vacancy transfers (DBaseV500::AttachAuger), and
  // "PhotoSharesRTAB.txt" (kPhotoSharesFileName) the subshells' shares of
  // the photo-absorption (DBaseV500::AttachPhotoShares); a damaged table is
  // left out and GetTableWarning() says why, the database still loads.
  virtual bool Load(const std::string& fileName) = 0;
  virtual unsigned GetNumElements() const = 0;
  // By index (below GetNumElements(); nullptr otherwise) or by symbol (exact,
  // case-sensitive; nullptr when none matches).
  virtual const Element* GetElement(unsigned index) const = 0;
  virtual const Element* GetElement(std::string_view symbol) const = 0;
  // The file name of the loaded database; empty when nothing is loaded.
  virtual std::string GetFileName() const = 0;
  // Why the last Load failed; empty after a success.
  virtual std::string GetLastError() const = 0;
};

// A database of at most 110 elements: the binary files and the ELAM import.
class DBaseV500 : public ElementDBase {
 public:
  int GetVersion() const override { return version_; }
  std::string GetDesc() const override { return desc_; }
  bool EnumElements(const std::function<bool(const Element&)>& fn) const override;
  bool Load(const std::string& fileName) override;
  unsigned GetNumElements() const override { return static_cast<unsigned>(elements_.size()); }
  const Element* GetElement(unsigned index) const override;
  const Element* GetElement(std::string_view symbol) const override;
  std::string GetFileName() const override { return fileName_; }
  std::string GetLastError() const override { return lastError_; }

  const ElementV500& GetElementV500(unsigned index) const { return elements_[index]; }
  ElementV500& GetElementV500(unsigned index) { return elements_[index]; }

  // Editing.  AddElement is false when 110 elements are held.
  bool AddElement(const ElementV500& element);
  bool RemoveElement(unsigned i);
  void SetElement(unsigned i, const ElementV500& element) { elements_[i] = element; }
  void SetDesc(std::string_view desc);  // at most 27 bytes in the file
  void Clear();

  // Copies the ELAM cross-section tables (scattering and each edge's
  // photo-absorption) of elam's elements onto this database's elements of
  // the same symbol whose edges match (shell, subshell and energy); answers
  // how many elements took them.  The binary file forms do not store them.
  unsigned AttachElamTables(const DBaseV500& elam);
  // Reads the EADL97 table of outer-shell vacancies per non-radiative decay
  // (lines "Z X Y:n ...", '#' comments; X and Y subshell names "K", "L1",
  // ..., "M5") onto the edges of the elements of those atomic numbers;
  // answers how many edges took an entry (0 for a text that does not read).
  unsigned AttachAuger(std::string_view text);
  // Reads the table of subshell shares of the photo-absorption:
  //   Z E e1 e2 ...    the element's energies (keV), ascending, an edge twice
  //   Z X s1 s2 ...    subshell X's shares (0..1) at the last n of them
  // ('#' comments; X "K", "L1", ..., "M5").  Each row goes to the element's
  // edge X when its first energy is that edge's (within 1 %).  Answers how
  // many edges took a row.  Outside input: text that does not read as such
  // a table (a bad number, falling energies, a share outside 0..1, shares
  // summing above 1, a row without its energies) attaches nothing, answers
  // 0 and puts the line and the reason in *error.
  unsigned AttachPhotoShares(std::string_view text, std::string* error = nullptr);
  // Why a table beside the database was left out in the last Load; empty
  // when every table present was read.
  std::string GetTableWarning() const { return tableWarning_; }

  // Parses a database from bytes (version 600, then 500, then ELAM text).
  // On failure *this is unchanged and GetLastError() says why.
  bool LoadFromBytes(const std::vector<uint8_t>& bytes, const std::string& fileName);
  // The version 600 bytes of this database (ELAM tables are not stored).
  std::vector<uint8_t> ToBytesV600() const;
  // Writes a version 600 file, replacing any old file only when the whole
  // file was written.  False with GetLastError() on failure.
  bool Commit(const std::string& fileName);

 private:
  friend struct detail::DBaseFiles;
  bool LoadFile(const std::string& fileName);  // Load without the companion
  int version_ = 0;
  std::string desc_;
  std::vector<ElementV500> elements_;
  std::string fileName_;
  std::string lastError_;
  std::string tableWarning_;
};

// The companion ELAM text of a database file: the same path with the
// extension ".elam".
std::string ElamCompanionPath(const std::string& fileName);

// The one database of the process.  Its Load is safe to call while other
// threads read: the new database replaces the old only when it loaded.
ElementDBase& GetDBase();
// The current database as an immutable snapshot (never null).
std::shared_ptr<const DBaseV500> GetDBaseSnapshot();
// Replaces the process database (for tools and tests).
void SetDBase(std::shared_ptr<const DBaseV500> dbase);

// Splits a formula at digit runs ("Si1O2" -> Si 1, O 2; "Fe" -> Fe 1) and
// calls fn(element, count) for each term, stopping at the first false.
// False for an empty formula, an unknown symbol (case-sensitive: "SiO2" fails
// because "SiO" is none) or a bad count.
bool FetchStoichiometry(std::string_view formula,
                        const std::function<bool(const Element&, int count)>& fn);
bool FetchStoichiometry(const ElementDBase& dbase, std::string_view formula,
                        const std::function<bool(const Element&, int count)>& fn);

}  // namespace atomdata

// Run-time module entry: the host's module record is ignored; the library
// stays loaded and contributes no menus or commands.
extern "C" bool InitModule(void* moduleStruct);
