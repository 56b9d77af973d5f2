// Element markers: the emission lines, escape lines and absorption edges of
// one element, built from the database of the elements, with the escape
// peaks of the detector medium and the user's element-set settings.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "platform/archive.h"
#include "platform/registry.h"

namespace velrix {

struct LineStruct {
  std::string iupacName;
  std::string siegbahnName;  // MyRich markup
  double energy = 0.0;       // keV
  double intensity = 0.0;    // relative
  int32_t band = 11;         // BandTypes; 11 = none
  int32_t bandIndex = 0;

  bool operator==(const LineStruct&) const = default;
  void Serialize(platform::Archive& ar);  // version 2; reads 1 and 2
};

struct LineEdgeStruct {
  double energy = 0.0;  // keV
  int32_t shell = 6;    // ShellTypes; 6 = none
  int32_t subshell = 0;

  bool operator==(const LineEdgeStruct&) const = default;
  void Serialize(platform::Archive& ar);  // version 1; shell clamped to 0..5
};

struct EscapePkStruct {
  std::string symbol;
  std::string iupacName;
  std::string siegbahnName;
  double energy = 0.0;     // keV
  double intensity = 0.0;  // normalised probability of the escape
};

class ElementStruct {
public:
  std::vector<LineStruct> lines;      // emission then escape lines, sorted by energy
  std::vector<LineEdgeStruct> edges;  // database order
  std::string name;
  std::string symbol;
  double patternScale = -1.0;         // counts given to the reference line; -1 not set
  double referenceIntensity = 1.0;

  bool operator==(const ElementStruct&) const = default;

  void SetElement(const atomdata::Element& element, const std::vector<EscapePkStruct>& escapes,
                  bool escapeAlphaOnly);
  // Exchange sort by energy (equal energies are never swapped, but the sort
  // is not stable).
  void SortPks();

  int GetNumPks() const { return static_cast<int>(lines.size()); }
  LineStruct& GetPk(int i) { return lines[i]; }
  const LineStruct& GetPk(int i) const { return lines[i]; }
  void SetNumPks(unsigned n) { lines.resize(n); }
  unsigned GetNumEdges() const { return static_cast<unsigned>(edges.size()); }
  LineEdgeStruct& GetEdge(unsigned i) { return edges[i]; }
  const LineEdgeStruct& GetEdge(unsigned i) const { return edges[i]; }
  void SetNumEdges(unsigned n) { edges.resize(n); }
  void ClearPks() { lines.clear(), edges.clear(); }

  // Nearest line by energy (first wins a tie); -1 without lines.
  int GetNearestPk(double energy) const;
  // The most intense line with lo <= energy <= hi and intensity > 0 (first
  // wins a tie); -1 when none.
  int GetMaxPkPos(double lo, double hi) const;

  // Version 3; reads 1 to 3. Version 1 takes its edges from the database of
  // the elements loaded now.
  void Serialize(platform::Archive& ar);
};

int FindPkSetName(const std::vector<ElementStruct>& set, const std::string& text);
int FindPkSetSymbol(const std::vector<ElementStruct>& set, const std::string& text);

// The lines of a detector medium that can escape, weighted by their atom
// counts and kept when at least 0.33 of the strongest. False, with escapes
// cleared, when the stoichiometry does not parse or counts no atom.
bool LoadEscapePks(const std::string& stoichiometry, std::vector<EscapePkStruct>& escapes,
                   bool alphaOnly);
bool LoadEscapePks(const atomdata::ElementDBase& dbase, const std::string& stoichiometry,
                   std::vector<EscapePkStruct>& escapes, bool alphaOnly);

// How markers are drawn; the values sit directly in the user's key.
struct ElementSetSettings {
  ElementSetSettings();

  std::array<uint32_t, 16> colours;  // COLORREF 0x00BBGGRR
  int lineThickness = 15;            // twentieths of a point
  int displayType = 1;               // 0 IUPAC, 1 Siegbahn, 2 energy, 3 intensity, 4 symbol
  int scaleType = 1;                 // 0 window, 1 pattern, 2 scale number
  double scaleNumber = 100.0;
  bool includeEscape = true;
  bool includeEdges = false;
  bool escapeAlphaOnly = true;
  bool alphaOnly = false;
  bool labelsOnSide = true;

  bool operator==(const ElementSetSettings&) const = default;
  void ReadINI(const platform::RegKey& key);
  void WriteINI(platform::RegKey& key) const;
};

}  // namespace velrix
