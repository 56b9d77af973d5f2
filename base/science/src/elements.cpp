/*
 * Builds and stores the X-ray line sets of elements, searches them for peaks and keeps the display
 * settings for such sets. SetElement copies edges and lines out of the atom database and can add
 * escape peaks from a list of EscapePkStruct entries; LoadEscapePks prepares that list from the
 * stoichiometry of a medium, so it has to run first. The Serialize methods store the newest layout
 * and also read older ones, turning to the database for edges the oldest one lacks. The positions
 * the searches return index the current vector and lose their meaning once it is sorted or
 * rebuilt.
 */
#include "velrix/elements.h"

#include <algorithm>
#include <utility>

#include "../../app/src/recordutil.h"
#include "kolmmfc/reghelpers.h"
#include "platform/numbers.h"
#include "velrix/context.h"

namespace velrix {

// Version 2 puts the band index and the band after the fields of version 1, so one reading
// sequence serves both up to the energy.
void LineStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << iupacName << siegbahnName << intensity << energy << bandIndex << band;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1 && version != 2) platform::Archive::ThrowBadIndex("LineStructSerialize");
  ar >> iupacName >> siegbahnName >> intensity >> energy;
  // A version 1 record ends at the energy; it gets these two values for the fields it lacks.
  band = 11;
  bandIndex = 0;
  if (version == 2) ar >> bandIndex >> band;
}

void LineEdgeStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << energy << shell << subshell;
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1) platform::Archive::ThrowBadIndex("LineStructSerialize");
  ar >> energy >> shell >> subshell;
  // The shell is forced into 0 to 5 whatever the archive holds, so 9 becomes 5; the subshell is
  // kept as read.
  shell = std::clamp(shell, 0, 5);
}

// Works in two passes: the first copies the edges and counts their n lines, the second fills the
// lines. The array is sized for the largest possible result, n own lines plus one escape peak per
// line and entry, so 10 lines and 2 entries give 30 slots. It therefore does not grow while
// references into it are in use, and the unused tail is cut off before sorting.
void ElementStruct::SetElement(const atomdata::Element& element,
                               const std::vector<EscapePkStruct>& escapes, bool escapeAlphaOnly) {
  const unsigned numEdges = element.GetNumEdges();
  edges.resize(numEdges);
  size_t n = 0;
  for (unsigned i = 0; i < numEdges; ++i) {
    const atomdata::Edge& edge = element.GetEdge(i);
    edges[i] = {edge.energy, edge.shell, edge.subshell};
    n += edge.GetNumLines();
  }
  name = element.name;
  symbol = element.symbol;
  lines.assign(n * (escapes.size() + 1), LineStruct{});

  size_t used = 0;
  double minIntensity = 0.0;
  for (unsigned i = 0; i < numEdges; ++i) {
    const atomdata::Edge& edge = element.GetEdge(i);
    for (unsigned j = 0; j < edge.GetNumLines(); ++j) {
      const atomdata::Line& line = edge.GetLine(j);
      LineStruct& l = lines[used];
      l.energy = line.energy;
      l.intensity = edge.GetLineI(j);
      l.band = line.band;
      l.bandIndex = line.bandIndex;
      l.iupacName = line.GetIUPACName(edge.shell, edge.subshell);
      l.siegbahnName = line.GetSiegbahnName(edge.shell);
      // The weakest own line becomes the limit that an escape peak must exceed; escape peaks do
      // not lower it.
      if (used == 0 || l.intensity < minIntensity) minIntensity = l.intensity;
      ++used;
    }
  }
  if (!escapes.empty()) {
    for (size_t k = 0; k < n; ++k) {
      if (escapeAlphaOnly && lines[k].band != atomdata::BandAlpha) continue;
      for (const EscapePkStruct& e : escapes) {
        const double intensity = e.intensity * lines[k].intensity;
        // With a weakest line of 0.01, an entry of 0.03 on a line of 0.5 gives 0.015 and is kept,
        // while an entry of 0.01 gives 0.005 and is dropped. The energy test keeps the new energy
        // above zero, as in 6.4 - 1.74 = 4.66.
        if (intensity > minIntensity && lines[k].energy > e.energy) {
          LineStruct& esc = lines[used++];
          esc.energy = lines[k].energy - e.energy;
          esc.intensity = intensity;
          esc.iupacName = lines[k].iupacName + "(esc)";
          esc.siegbahnName = lines[k].siegbahnName + "(esc)";
        }
      }
    }
  }
  lines.resize(used);
  SortPks();
}

// Sorts by ascending energy in place by exchanges; lines of equal energy may change their order.
void ElementStruct::SortPks() {
  const size_t count = lines.size();
  if (count < 2) return;
  for (size_t i = 0; i + 1 < count; ++i)
    for (size_t j = i + 1; j < count; ++j)
      if (lines[i].energy > lines[j].energy) std::swap(lines[i], lines[j]);
}

// Returns -1 without lines. On a tie the earlier line wins: with lines at 6 and 8, an energy of 7
// gives index 0.
int ElementStruct::GetNearestPk(double energy) const {
  int best = -1;
  double bestDistance = 0.0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const double d = std::abs(lines[i].energy - energy);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

// Both bounds belong to the range. As the search starts from intensity 0, a line without positive
// intensity is never chosen, and -1 means that no line qualified.
int ElementStruct::GetMaxPkPos(double lo, double hi) const {
  int best = -1;
  double bestIntensity = 0.0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineStruct& l = lines[i];
    if (l.energy < lo || l.energy > hi || l.intensity <= bestIntensity) continue;
    best = static_cast<int>(i);
    bestIntensity = l.intensity;
  }
  return best;
}

void ElementStruct::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // Both counts precede the records, so that the reader can check them against the bytes left
    // before it allocates.
    ar << int32_t{3} << name << symbol << static_cast<int32_t>(lines.size())
       << static_cast<int32_t>(edges.size()) << patternScale << referenceIntensity;
    for (LineStruct& l : lines) l.Serialize(ar);
    for (LineEdgeStruct& e : edges) e.Serialize(ar);
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version < 1 || version > 3) platform::Archive::ThrowBadIndex("ElementStructSerialize");
  ar >> name >> symbol;
  // A line takes at least 22 bytes (version 1), an edge 20.
  const uint32_t numLines = detail::ReadInt32Count(ar, 22);
  uint32_t numEdges = 0;
  if (version >= 2) {
    int32_t g = 0;
    ar >> g;
    // The product is formed in 64 bits so that a large count cannot wrap round; 1000 edges need
    // 20000 remaining bytes.
    if (g < 0 || static_cast<uint64_t>(g) * 20 > ar.Remaining())
      platform::Archive::Fail(platform::ArchiveError::endOfFile, ar.Name());
    numEdges = static_cast<uint32_t>(g);
  }
  if (version == 3) {
    ar >> patternScale >> referenceIntensity;
  } else {
    // Versions 1 and 2 have no scale fields and get these values.
    patternScale = -1.0;
    referenceIntensity = 1.0;
  }
  lines.assign(numLines, LineStruct{});
  for (LineStruct& l : lines) l.Serialize(ar);
  if (version >= 2) {
    edges.assign(numEdges, LineEdgeStruct{});
    for (LineEdgeStruct& e : edges) e.Serialize(ar);
    return;
  }
  // Version 1 stored no edges: take them from the database of the elements.
  edges.clear();
  EnsureUserElementDatabase();
  if (const atomdata::Element* element = atomdata::GetDBase().GetElement(symbol)) {
    for (unsigned i = 0; i < element->GetNumEdges(); ++i) {
      const atomdata::Edge& edge = element->GetEdge(i);
      edges.push_back({edge.energy, edge.shell, edge.subshell});
    }
  }
}

// Compares exactly, case included, and returns the first match or -1.
int FindPkSetName(const std::vector<ElementStruct>& set, const std::string& text) {
  for (size_t i = 0; i < set.size(); ++i)
    if (set[i].name == text) return static_cast<int>(i);
  return -1;
}

int FindPkSetSymbol(const std::vector<ElementStruct>& set, const std::string& text) {
  for (size_t i = 0; i < set.size(); ++i)
    if (set[i].symbol == text) return static_cast<int>(i);
  return -1;
}

// Appends to escapes and leaves the entries already there alone. Each intensity is weighted by the
// atom count and divided by the total: for one Si and two O, a silicon line of 0.9 becomes 0.3.
// Entries below 0.33 of the strongest new one are then removed, so with 0.3 as the maximum the
// limit is 0.099.
bool LoadEscapePks(const atomdata::ElementDBase& dbase, const std::string& stoichiometry,
                   std::vector<EscapePkStruct>& escapes, bool alphaOnly) {
  long total = 0;
  const size_t first = escapes.size();
  const bool parsed = atomdata::FetchStoichiometry(
      dbase, stoichiometry, [&](const atomdata::Element& element, int count) {
        total += count;
        for (unsigned i = 0; i < element.GetNumEdges(); ++i) {
          const atomdata::Edge& edge = element.GetEdge(i);
          for (unsigned j = 0; j < edge.GetNumLines(); ++j) {
            const atomdata::Line& line = edge.GetLine(j);
            // Skipping here also keeps the other bands out of the maximum that sets the limit
            // below.
            if (alphaOnly && line.band != atomdata::BandAlpha) continue;
            escapes.push_back({element.symbol, line.GetIUPACName(edge.shell, edge.subshell),
                               line.GetSiegbahnName(edge.shell), line.energy,
                               edge.GetLineI(j) * count});
          }
        }
        return true;
      });
  // A failed parse or a medium without atoms leaves no half-made entries.
  if (!parsed || total <= 0) {
    escapes.resize(first);
    return false;
  }
  double maximum = 0.0;
  for (size_t i = first; i < escapes.size(); ++i) {
    escapes[i].intensity /= static_cast<double>(total);
    maximum = std::max(maximum, escapes[i].intensity);
  }
  const double bound = 0.33 * maximum;
  escapes.erase(std::remove_if(escapes.begin() + static_cast<std::ptrdiff_t>(first), escapes.end(),
                               [&](const EscapePkStruct& e) { return e.intensity < bound; }),
                escapes.end());
  return true;
}

// Uses the database as it is now and does not load it, unlike the version 1 path of
// ElementStruct::Serialize.
bool LoadEscapePks(const std::string& stoichiometry, std::vector<EscapePkStruct>& escapes,
                   bool alphaOnly) {
  return LoadEscapePks(atomdata::GetDBase(), stoichiometry, escapes, alphaOnly);
}

namespace {
// Red sits in the lowest byte: Rgb(255, 128, 0) is 0x0080FF.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
// Shared by ReadINI and WriteINI, so that both use the same names, "Colour 0" to "Colour 15".
std::string ColourName(int i) { return platform::FormatPrintf("Colour %d", i); }
}  // namespace

ElementSetSettings::ElementSetSettings()
    : colours{Rgb(255, 0, 0),   Rgb(0, 255, 0),     Rgb(0, 0, 255),     Rgb(255, 255, 0),
              Rgb(0, 255, 255), Rgb(255, 0, 255),   Rgb(128, 0, 0),     Rgb(0, 128, 0),
              Rgb(0, 0, 128),   Rgb(128, 128, 0),   Rgb(0, 128, 128),   Rgb(128, 0, 128),
              Rgb(255, 255, 255), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128)} {}

// Passes each present value as the default. The display and scale types are clamped to 0 to 4 and
// 0 to 2, and any nonzero number counts as true for the flags.
void ElementSetSettings::ReadINI(const platform::RegKey& key) {
  lineThickness = GetKeyInt(key, "Line Thickness", lineThickness);
  for (int i = 0; i < 16; ++i)
    colours[i] = static_cast<uint32_t>(GetKeyInt(key, ColourName(i), static_cast<int>(colours[i])));
  displayType = std::clamp(GetKeyInt(key, "Display Type", displayType), 0, 4);
  scaleType = std::clamp(GetKeyInt(key, "Scale Type", scaleType), 0, 2);
  scaleNumber = GetKeyDouble(key, "Scale Number", scaleNumber);
  includeEscape = GetKeyInt(key, "Include Escape", includeEscape) != 0;
  includeEdges = GetKeyInt(key, "Include Edges", includeEdges) != 0;
  escapeAlphaOnly = GetKeyInt(key, "Escape Alpha Only", escapeAlphaOnly) != 0;
  alphaOnly = GetKeyInt(key, "Alpha Only", alphaOnly) != 0;
  labelsOnSide = GetKeyInt(key, "Labels On Side", labelsOnSide) != 0;
}

void ElementSetSettings::WriteINI(platform::RegKey& key) const {
  WriteKeyInt(key, "Line Thickness", lineThickness);
  for (int i = 0; i < 16; ++i) WriteKeyInt(key, ColourName(i), static_cast<int>(colours[i]));
  WriteKeyInt(key, "Display Type", displayType);
  WriteKeyInt(key, "Scale Type", scaleType);
  WriteKeyDouble(key, "Scale Number", scaleNumber);
  WriteKeyInt(key, "Include Escape", includeEscape ? 1 : 0);
  WriteKeyInt(key, "Include Edges", includeEdges ? 1 : 0);
  WriteKeyInt(key, "Escape Alpha Only", escapeAlphaOnly ? 1 : 0);
  WriteKeyInt(key, "Alpha Only", alphaOnly ? 1 : 0);
  WriteKeyInt(key, "Labels On Side", labelsOnSide ? 1 : 0);
}

}  // namespace velrix
