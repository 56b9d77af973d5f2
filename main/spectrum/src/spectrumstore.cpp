// Registry form and database record of a spectrum.
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "kolmmfc/reghelpers.h"
#include "velrix/context.h"
#include "velrixeds/spectrum.h"

namespace velrixeds {

// --- Registry ----------------------------------------------------------------

namespace {

// Moves a Spectrum between memory and two stores: a registry key, where flag bits choose the
// groups of values, and a database record, where an item number indexes kProperties. GetProperty
// and SetProperty handle computed, binary and header items themselves and pass the plain ones to
// FieldSlot, which checks the row numbers and returns a pointer to the member. Loading a record
// depends on item order: a table header sizes its vector before the rows are filled, and item 10
// leaves recordPoints_ for item 11 to check. The count packers serve both stores.
std::vector<uint8_t> PackCounts(const std::vector<uint32_t>& v) {
  // Each count takes four bytes, lowest byte first, whatever the byte order of the machine. A
  // count of 300 (0x12C) becomes 2C 01 00 00.
  std::vector<uint8_t> out(v.size() * 4);
  for (size_t i = 0; i < v.size(); ++i)
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(v[i] >> (8 * b));
  return out;
}

std::vector<uint32_t> UnpackCounts(const std::vector<uint8_t>& bytes) {
  // The vector starts zeroed, which the OR below relies on. The division drops an incomplete tail,
  // so 10 bytes give two counts and the last two bytes are ignored.
  std::vector<uint32_t> v(bytes.size() / 4);
  for (size_t i = 0; i < v.size(); ++i)
    for (int b = 0; b < 4; ++b) v[i] |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
  return v;
}

std::vector<uint8_t> PackPoints(const std::vector<velrix::SourcePoint>& points) {
  // Sixteen bytes per point: the energy in the first eight, the intensity in the next eight.
  // Unlike the counts, the doubles are copied as they lie in memory, so their byte order is that
  // of the machine.
  std::vector<uint8_t> out(points.size() * 16);
  for (size_t i = 0; i < points.size(); ++i) {
    std::memcpy(&out[16 * i], &points[i].energy, 8);
    std::memcpy(&out[16 * i + 8], &points[i].intensity, 8);
  }
  return out;
}

std::vector<velrix::SourcePoint> UnpackPoints(const std::vector<uint8_t>& bytes) {
  // Only whole points are taken: 40 bytes give two points and the last eight are ignored. An empty
  // value gives an empty list, and the loop then touches no byte.
  std::vector<velrix::SourcePoint> v(bytes.size() / 16);
  for (size_t i = 0; i < v.size(); ++i) {
    // The copy goes through memcpy because a double may not be read directly through a pointer
    // into a byte buffer, which may also be misaligned for it.
    std::memcpy(&v[i].energy, &bytes[16 * i], 8);
    std::memcpy(&v[i].intensity, &bytes[16 * i + 8], 8);
  }
  return v;
}

// Reading and writing share this one sub-key name, so what WriteImport stores is what a later
// ReadImport looks for.
constexpr const char* kImportKey = "Import Spectrum";

}  // namespace

// Writes only the groups whose bit is set; values of other groups already in the key are not
// touched here. The groups all write into the same key, so their value names must not clash. The
// names used for the data group must match those in ReadINI, as nothing else ties the two methods
// together.
void Spectrum::WriteINI(platform::RegKey& key, int flags) const {
  if (flags & SPECTRUM_OPERATOR) oper.WriteINI(key);
  if (flags & SPECTRUM_SAMPLE) sample.WriteINI(key);
  if (flags & SPECTRUM_TEST) test.WriteINI(key);
  if (flags & SPECTRUM_SOURCE) source.WriteINI(key);
  if (flags & SPECTRUM_DETECTOR) detector.WriteINI(key);
  if (flags & SPECTRUM_OPTICS) optics.WriteINI(key);
  if (flags & SPECTRUM_DATA) {
    WriteKeyDouble(key, "Count Time", countTime);
    WriteKeyDouble(key, "Live Time", liveTime);
    WriteKeyDouble(key, "Energy per Bin", gain);
    WriteKeyDouble(key, "Zero Offset", offset);
    WriteKeyDouble(key, "Energy", energy);
    // The counts form a single binary value and no channel number is written beside it. On
    // reading, the number follows from the length: 8192 bytes are 2048 channels.
    key.SetBinary("Data", PackCounts(counts));
  }
  if (flags & SPECTRUM_MARKED_PEAKS) markedPks.WriteINI(key);
}

// Reads the chosen descriptive groups into the object as it stands. There is no Default() call and
// no reset of the display range here, so members outside the chosen groups keep what they hold.
// ReadINI adds both around this call.
void Spectrum::ReadDescriptionINI(const platform::RegKey& key, int flags) {
  if (flags & SPECTRUM_OPERATOR) oper.ReadINI(key);
  if (flags & SPECTRUM_SAMPLE) sample.ReadINI(key);
  if (flags & SPECTRUM_TEST) test.ReadINI(key);
  if (flags & SPECTRUM_SOURCE) source.ReadINI(key);
  if (flags & SPECTRUM_DETECTOR) detector.ReadINI(key);
  if (flags & SPECTRUM_OPTICS) optics.ReadINI(key);
}

void Spectrum::ReadINI(const platform::RegKey& key, int flags) {
  // The reset comes first, so whatever the flags or the key leave out ends at its default and not
  // at a value of the spectrum held before. This also covers groups whose flag is not set.
  Default();
  ReadDescriptionINI(key, flags);
  if (flags & SPECTRUM_DATA) {
    // The fallback passed in is the member itself, which at this point holds the value that
    // Default() gave it.
    countTime = GetKeyDouble(key, "Count Time", countTime);
    liveTime = GetKeyDouble(key, "Live Time", liveTime);
    gain = GetKeyDouble(key, "Energy per Bin", gain);
    offset = GetKeyDouble(key, "Zero Offset", offset);
    platform::ValueType type{};
    std::vector<uint8_t> bytes;
    // The counts are replaced only if the value exists, is binary and has a length divisible by
    // four. A value of 4098 bytes is refused whole, and the counts left by Default() stay.
    if (key.QueryValue("Data", type, bytes) && type == platform::ValueType::Binary && bytes.size() % 4 == 0)
      counts = UnpackCounts(bytes);
    // Has to follow the counts and the gain, because the fallback is worked out from both:
    // channels times eV per channel, times 0.001 to get keV. With 2048 channels of 20 eV it is
    // 40.96 keV.
    energy = GetKeyDouble(key, "Energy", GetNPts() * gain * 0.001);
  }
  if (flags & SPECTRUM_MARKED_PEAKS) markedPks.ReadINI(key);
  // Left to the end so that it runs on the values just read and not on the defaults.
  ResetDisplayRange();
}

// Both early returns leave the spectrum as it is, because ReadINI, which resets the object, is
// reached only when the sub-key could be opened.
void Spectrum::ReadImport(const platform::RegKey& userKey) {
  if (!userKey.IsOpen()) return;
  const platform::RegKey sub = userKey.OpenSub(kImportKey);
  if (!sub.IsOpen()) return;
  ReadINI(sub, SPECTRUM_DESCRIPTIONS);
}

// Uses CreateSub where reading uses OpenSub, so the sub-key need not exist beforehand. If either
// key is not open, nothing is written and the caller is not told.
void Spectrum::WriteImport(platform::RegKey& userKey) const {
  if (!userKey.IsOpen()) return;
  platform::RegKey sub = userKey.CreateSub(kImportKey);
  if (sub.IsOpen()) WriteINI(sub, SPECTRUM_DESCRIPTIONS);
}

void Spectrum::ReadImport() { ReadImport(velrix::GetOperatorKey()); }

// The overload called here takes its key by non-const reference, so the operator key is held in a
// local variable first. The reading counterpart takes a const reference and can be given the
// result directly.
void Spectrum::WriteImport() const {
  platform::RegKey key = velrix::GetOperatorKey();
  WriteImport(key);
}

// --- Database record -----------------------------------------------------------

namespace {

// The position of an entry in the table is its item number, and the switches below use these
// numbers as literals, so inserting or moving an entry means renumbering the cases. The children
// of a header include those of nested tables: item 57 has 10, which are its fields 58 and 59, the
// nested header 60 and the seven fields 61 to 67.
struct Property {
  const char* name;
  int type;
  unsigned children;  // items of the sub-table this item starts
  const char* table;  // sub-table name
};

// The fields in stored order. Names are fixed: they are the only text that
// becomes an SQL identifier (quoted by the database layer).
constexpr Property kProperties[Spectrum::kNumProperties] = {
    {"Display Y Log", DBaseLong, 0, nullptr},
    {"Min Display Energy", DBaseDouble, 0, nullptr},
    {"Max Display Energy", DBaseDouble, 0, nullptr},
    {"Min Display Counts", DBaseDouble, 0, nullptr},
    {"Max Display Counts", DBaseDouble, 0, nullptr},
    {"Count Time (seconds)", DBaseDouble, 0, nullptr},
    {"Live Time (seconds)", DBaseDouble, 0, nullptr},
    {"Energy (keV)", DBaseDouble, 0, nullptr},
    {"Energy per Bin (eV)", DBaseDouble, 0, nullptr},
    {"Offset Energy (eV)", DBaseDouble, 0, nullptr},
    {"Number Points", DBaseLong, 0, nullptr},
    {"Data", DBaseBinary, 0, nullptr},
    {"Background", DBaseBinary, 0, nullptr},
    {"Sample Shape", DBaseLong, 0, nullptr},
    {"Operator Name", DBaseText, 0, nullptr},
    {"Operator Notes", DBaseText, 0, nullptr},
    {"Source Monochromator", DBaseText, 0, nullptr},
    {"Source Filter", DBaseText, 0, nullptr},
    {"Detector Filter", DBaseText, 0, nullptr},
    {"Receive Slit Size (mm)", DBaseDouble, 0, nullptr},
    {"Sample Incident Angle (degrees)", DBaseDouble, 0, nullptr},
    {"Sample Takeoff Angle (degrees)", DBaseDouble, 0, nullptr},
    {"Spot Size (m\xC2\xB2)", DBaseDouble, 0, nullptr},
    {"Number User Parameters", DBaseLong, 3, "User Parameters"},
    {"User Param Name", DBaseText, 0, nullptr},
    {"User Param Value", DBaseText, 0, nullptr},
    {"User Param Type", DBaseLong, 0, nullptr},
    {"Density (kg/m\xC2\xB3)", DBaseDouble, 0, nullptr},
    {"Sample Description (m)", DBaseMemo, 0, nullptr},
    {"Thickness (m)", DBaseDouble, 0, nullptr},
    {"Area (m\xC2\xB2)", DBaseDouble, 0, nullptr},
    {"Source Type", DBaseLong, 0, nullptr},
    {"Source Voltage (kV)", DBaseDouble, 0, nullptr},
    {"Source Current (mA)", DBaseDouble, 0, nullptr},
    {"Source Continuum", DBaseBinary, 0, nullptr},
    {"Source Lines", DBaseBinary, 0, nullptr},
    {"Detector Name", DBaseText, 0, nullptr},
    {"Detector Gain (mV/keV)", DBaseDouble, 0, nullptr},
    {"Detector Bias (V)", DBaseDouble, 0, nullptr},
    {"Detector Medium", DBaseText, 0, nullptr},
    {"Test Description", DBaseMemo, 0, nullptr},
    {"Serial Number", DBaseText, 0, nullptr},
    {"Creation Date", DBaseLong, 0, nullptr},
    {"Temperature (\xC2\xB0" "C)", DBaseDouble, 0, nullptr},
    {"Pressure (Pa)", DBaseDouble, 0, nullptr},
    {"Atmosphere", DBaseMemo, 0, nullptr},
    {"Sample Position", DBaseLong, 0, nullptr},
    {"Cylinder", DBaseLong, 2, "Cylinder"},
    {"Cylinder Thickness (m)", DBaseDouble, 0, nullptr},
    {"Cylinder Diameter (m)", DBaseDouble, 0, nullptr},
    {"Orthorhombic", DBaseLong, 3, "Orthorhombic"},
    {"Orthorhombic Thickness (m)", DBaseDouble, 0, nullptr},
    {"Orthorhombic Width 1 (m)", DBaseDouble, 0, nullptr},
    {"Orthorhombic Width 2 (m)", DBaseDouble, 0, nullptr},
    {"Other", DBaseLong, 2, "Other"},
    {"Other Thickness (m)", DBaseDouble, 0, nullptr},
    {"Other Area (m\xC2\xB2)", DBaseDouble, 0, nullptr},
    {"Number Marked Peaks", DBaseLong, 10, "Marked Peaks"},
    {"Marked Peak E (keV)", DBaseDouble, 0, nullptr},
    {"Marked Peak I", DBaseDouble, 0, nullptr},
    {"Marked Peak Number Elements", DBaseLong, 7, "Marked Peak Elements"},
    {"Marked Peak Element Symbol", DBaseText, 0, nullptr},
    {"Marked Peak Element Series", DBaseLong, 0, nullptr},
    {"Marked Peak Element Band", DBaseLong, 0, nullptr},
    {"Marked Peak Element Total Rel I", DBaseDouble, 0, nullptr},
    {"Marked Peak Element Num", DBaseLong, 0, nullptr},
    {"Marked Peak Element Weighted Energy (keV)", DBaseDouble, 0, nullptr},
    {"Marked Peak Element Strongest", DBaseBoolean, 0, nullptr},
    {"Number Element Patterns", DBaseLong, 7, "Element Patterns"},
    {"Element Symbol", DBaseText, 0, nullptr},
    {"Element Name", DBaseText, 0, nullptr},
    {"Element Number Peaks", DBaseLong, 4, "Element Peaks"},
    {"Element Peak Name", DBaseText, 0, nullptr},
    {"Element Peak Siegbahn", DBaseText, 0, nullptr},
    {"Element Peak E (keV)", DBaseDouble, 0, nullptr},
    {"Element Peak I", DBaseDouble, 0, nullptr},
    {"Number Search Results", DBaseLong, 4, "Search Results"},
    {"Peak Match Symbol", DBaseText, 0, nullptr},
    {"Peak Match Number Matches", DBaseLong, 0, nullptr},
    {"Peak Match Number Lines", DBaseLong, 0, nullptr},
    {"Peak Match Max Seen I", DBaseDouble, 0, nullptr},
    {"Number Direct Search Results", DBaseLong, 6, "Direct Search Results"},
    {"Direct Search Symbol", DBaseText, 0, nullptr},
    {"Direct Search rs", DBaseDouble, 0, nullptr},
    {"Direct Search probrs", DBaseDouble, 0, nullptr},
    {"Direct Search r", DBaseDouble, 0, nullptr},
    {"Direct Search prob", DBaseDouble, 0, nullptr},
    {"Direct Search IFact", DBaseDouble, 0, nullptr},
};

// Clamps before converting, since casting a double outside the range of the target type is
// undefined. The first test is negated so that NaN, which fails the comparison, also takes that
// branch and gives the minimum. An input of 3000000000 gives 2147483647.
int32_t ToLong(double v) {
  if (!(v >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// A typed reference to the member a field reads and writes.
struct Slot {
  // FieldSlot sets at most one of these, and the callers copy through the one that is not null. If
  // all are null although FieldSlot returned true, the field is known but has no member behind it,
  // and nothing is copied.
  std::string* text = nullptr;
  double* dbl = nullptr;
  int32_t* lng = nullptr;
  bool* flag = nullptr;
};

}  // namespace

// Gives the fixed layout of a field and looks at no data of the spectrum, so it can be asked
// before a record is loaded. For an item beyond the table it returns false and leaves both outputs
// untouched.
bool Spectrum::GetPropertyProps(unsigned item, unsigned& count, DBasePropertyInfo& info) const {
  if (item >= kNumProperties) return false;
  info.name = kProperties[item].name;
  info.type = kProperties[item].type;
  count = kProperties[item].children;
  return true;
}

// Only the header that starts a sub-table yields its name. Item 23 gives "User Parameters", while
// its field 24 has no table entry and gives "Spectra", as does a negative or too large item.
std::string Spectrum::GetTableName(int item) const {
  if (item >= 0 && item < static_cast<int>(kNumProperties) && kProperties[item].table) return kProperties[item].table;
  return "Spectra";
}

// Items 57 and 68 are the two headers whose rows own a further sub-table, started by items 60 and
// 71, and they have a field name of their own. Other items, valid or not, get the name used for
// the spectrum.
std::string Spectrum::GetIndexFieldName(int item) const {
  if (item == 57) return "MarkedPkElementID";
  if (item == 68) return "ElementPatternID";
  return "SpectrumID";
}

// Singles out the same two items as GetIndexFieldName; a change to one method needs the matching
// change in the other.
std::string Spectrum::GetIndexName(int item) const {
  if (item == 57) return "MarkedPkElementIndex";
  if (item == 68) return "ElementPatternIndex";
  return "SpectrumIDIndex";
}

// Searches the fixed names first, so a user parameter that carries the name of a fixed field is
// not found by this lookup. The comparison is exact, including case and units. When nothing
// matches, both outputs keep their values.
bool Spectrum::GetPropertyIndex(const std::string& name, unsigned& item, int& userParam) const {
  for (unsigned i = 0; i < kNumProperties; ++i)
    if (name == kProperties[i].name) {
      item = i;
      userParam = -1;
      return true;
    }
  for (size_t i = 0; i < test.userParams.size(); ++i)
    if (test.userParams[i].name == name) {
      // A user parameter is addressed as field 25, "User Param Value", together with its position
      // in the list, which is the row number that field expects. Of several parameters with the
      // same name the first one wins.
      item = 25;
      userParam = static_cast<int>(i);
      return true;
    }
  return false;
}

namespace {

// The member of a plain field, after the row checks; false for a row out of
// range. Counts and special fields are handled by the callers.
bool FieldSlot(Spectrum& s, unsigned item, const unsigned* rows, Slot& slot) {
  // A null rows pointer counts as out of range, so a sub-table field fails when the caller passes
  // no rows. Level 0 is the row in the outer table and level 1 the row in the nested one; the
  // array must have an entry for each level the field uses.
  auto row = [&](unsigned level, size_t size) { return rows && rows[level] < size; };
  switch (item) {
    // Items 1 to 4 map to displayRange[0] to displayRange[3]: lowest and highest energy, then
    // lowest and highest counts.
    case 1: case 2: case 3: case 4: slot.dbl = &s.displayRange[item - 1]; return true;
    case 5: slot.dbl = &s.countTime; return true;
    case 6: slot.dbl = &s.liveTime; return true;
    case 7: slot.dbl = &s.energy; return true;
    case 8: slot.dbl = &s.gain; return true;
    case 9: slot.dbl = &s.offset; return true;
    case 14: slot.text = &s.oper.name; return true;
    case 15: slot.text = &s.oper.notes; return true;
    case 16: slot.text = &s.optics.sourceMonochromator; return true;
    case 17: slot.text = &s.optics.sourceFilter; return true;
    case 18: slot.text = &s.optics.detectorFilter; return true;
    case 19: slot.dbl = &s.optics.receivingSlit; return true;
    case 20: slot.dbl = &s.optics.sampleIncident; return true;
    case 21: slot.dbl = &s.optics.sampleTakeoff; return true;
    case 22: slot.dbl = &s.optics.sampleSpotSize; return true;
    case 24: case 25: case 26: {
      if (!row(0, s.test.userParams.size())) return false;
      // The slot points into an element of the vector, so it is valid only until that vector is
      // resized. Both callers copy through it at once.
      auto& p = s.test.userParams[rows[0]];
      if (item == 24) slot.text = &p.name;
      else if (item == 25) slot.text = &p.value;
      else slot.lng = &p.type;
      return true;
    }
    case 27: slot.dbl = &s.sample.density; return true;
    case 28: slot.text = &s.sample.description; return true;
    case 31: slot.lng = &s.source.type; return true;
    case 32: slot.dbl = &s.source.voltage; return true;
    case 33: slot.dbl = &s.source.current; return true;
    case 36: slot.text = &s.detector.name; return true;
    case 37: slot.dbl = &s.detector.amplifierGain; return true;
    case 38: slot.dbl = &s.detector.biasVoltage; return true;
    case 39: slot.text = &s.detector.medium; return true;
    case 40: slot.text = nullptr; return true;  // test description: not held by this test record
    case 41: slot.text = &s.test.serialNumber; return true;
    case 43: slot.dbl = &s.test.temperature; return true;
    case 44: slot.dbl = &s.test.pressure; return true;
    case 45: slot.text = &s.test.atmosphere; return true;
    case 46: slot.lng = &s.test.samplePosition; return true;
    case 58: case 59: {
      if (!row(0, s.markedPks.pks.size())) return false;
      auto& pk = s.markedPks.pks[rows[0]];
      slot.dbl = item == 58 ? &pk.energy : &pk.height;
      return true;
    }
    case 61: case 62: case 63: case 64: case 65: case 66: case 67: {
      if (!row(0, s.markedPks.pks.size())) return false;
      auto& matches = s.markedPks.pks[rows[0]].matches;
      // The outer row must be checked before this one, because the list measured here belongs to
      // the peak that the outer row selects.
      if (!row(1, matches.size())) return false;
      auto& m = matches[rows[1]];
      switch (item) {
        case 61: slot.text = &m.symbol; break;
        case 62: slot.lng = &m.series; break;
        case 63: slot.lng = &m.band; break;
        case 64: slot.dbl = &m.totalRelI; break;
        case 65: slot.lng = &m.num; break;
        case 66: slot.dbl = &m.weightedEnergy; break;
        default: slot.flag = &m.strongest; break;
      }
      return true;
    }
    case 69: case 70:
      if (!row(0, s.patterns.size())) return false;
      slot.text = item == 69 ? &s.patterns[rows[0]].symbol : &s.patterns[rows[0]].name;
      return true;
    case 72: case 73: case 74: case 75: {
      if (!row(0, s.patterns.size())) return false;
      auto& lines = s.patterns[rows[0]].lines;
      if (!row(1, lines.size())) return false;
      auto& l = lines[rows[1]];
      if (item == 72) slot.text = &l.iupacName;
      else if (item == 73) slot.text = &l.siegbahnName;
      else slot.dbl = item == 74 ? &l.energy : &l.intensity;
      return true;
    }
    case 77: case 78: case 79: case 80: {
      if (!row(0, s.matchedEls.elements.size())) return false;
      auto& e = s.matchedEls.elements[rows[0]];
      if (item == 77) slot.text = &e.symbol;
      else if (item == 78) slot.lng = &e.numMatches;
      else if (item == 79) slot.lng = &e.numLines;
      else slot.dbl = &e.maxSeenI;
      return true;
    }
    case 82: case 83: case 84: case 85: case 86: case 87: {
      if (!row(0, s.directSearch.size())) return false;
      auto& d = s.directSearch[rows[0]];
      // The order of this array must follow items 83 to 87 of the table. Item 85, for example,
      // takes fields[2], which is d.r.
      double* fields[] = {&d.rs, &d.probrs, &d.r, &d.prob, &d.iFact};
      if (item == 82) slot.text = &d.symbol;
      else slot.dbl = fields[item - 83];
      return true;
    }
    default:
      // Table headers and the items that the callers answer themselves end here, so a new special
      // item must be handled in both GetProperty and SetProperty.
      return false;
  }
}

// Number of rows of a sub-table header; -1 when the item is no header or a
// parent row is out of range.
long HeaderRows(const Spectrum& s, unsigned item, const unsigned* rows) {
  auto row = [&](unsigned level, size_t size) { return rows && rows[level] < size; };
  switch (item) {
    case 23: return static_cast<long>(s.test.userParams.size());
    // A shape table has one row or none: the header that matches the current shape reports 1 and
    // the other two report 0.
    case 47: return s.sample.shape == velrix::ShapeCylinder ? 1 : 0;
    case 50: return s.sample.shape == velrix::ShapeOrthorhombic ? 1 : 0;
    case 54: return s.sample.shape == velrix::ShapeOther ? 1 : 0;
    case 57: return static_cast<long>(s.markedPks.pks.size());
    // Without a valid parent row the answer is -1, which differs from the 0 of an existing peak
    // that has no matches.
    case 60: return row(0, s.markedPks.pks.size()) ? static_cast<long>(s.markedPks.pks[rows[0]].matches.size()) : -1;
    case 68: return static_cast<long>(s.patterns.size());
    case 71: return row(0, s.patterns.size()) ? static_cast<long>(s.patterns[rows[0]].lines.size()) : -1;
    case 76: return static_cast<long>(s.matchedEls.elements.size());
    case 81: return static_cast<long>(s.directSearch.size());
    default: return -1;
  }
}

}  // namespace

// The layout is filled in first, so name, type and child count are set even if the value then
// cannot be delivered. Of the value members only the one that fits the field is written; the rest
// of info keeps what the caller had there.
bool Spectrum::GetProperty(unsigned item, unsigned& count, const unsigned* rows, DBasePropertyInfo& info) const {
  if (!GetPropertyProps(item, count, info)) return false;
  switch (item) {
    case 0: info.longValue = logY ? 1 : 0; return true;
    case 10: info.longValue = static_cast<int32_t>(GetNPts()); return true;
    case 11: info.binValue = PackCounts(counts); return true;
    case 12: info.binValue = PackCounts(bck); return true;
    case 13: info.longValue = sample.shape; return true;
    case 29: info.dblValue = sample.GetThickness(); return true;
    case 30: info.dblValue = sample.GetArea(); return true;
    case 34: info.binValue = PackPoints(source.continuum); return true;
    case 35: info.binValue = PackPoints(source.lines); return true;
    case 40: info.strValue.clear(); return true;
    // The date is held as a time_t but leaves as a 32-bit number, hence the clamping conversion.
    case 42: info.longValue = ToLong(static_cast<double>(test.creationDate)); return true;
    // The three shape tables read the same dimensions by position, whatever the current shape is.
    // HeaderRows is what tells which of the tables has a row.
    case 48: case 51: case 55: info.dblValue = sample.GetDim(0); return true;
    case 49: case 52: case 56: info.dblValue = sample.GetDim(1); return true;
    case 53: info.dblValue = sample.GetDim(2); return true;
    default: break;
  }
  // A non-zero child count marks a header. Its value is the number of rows that its sub-table has
  // for the given parent.
  if (count) {
    const long n = HeaderRows(*this, item, rows);
    if (n < 0) return false;
    info.longValue = static_cast<int32_t>(n);
    return true;
  }
  Slot slot;
  // The cast lets one FieldSlot serve reading and writing. This method only reads through the
  // slot, so the object stays unchanged.
  if (!FieldSlot(const_cast<Spectrum&>(*this), item, rows, slot)) return false;
  if (slot.text) info.strValue = *slot.text;
  if (slot.dbl) info.dblValue = *slot.dbl;
  if (slot.lng) info.longValue = *slot.lng;
  // True goes out as -1 and false as 0. SetProperty takes any non-zero number as true, so both -1
  // and 1 are understood on the way back.
  if (slot.flag) info.longValue = *slot.flag ? -1 : 0;
  return true;
}

// The counterpart of GetProperty, to be called in table order within a record. A row field whose
// header has not been set yet finds its vector too short and returns false, and item 11 checks
// against the number that item 10 left behind.
bool Spectrum::SetProperty(unsigned item, const unsigned* rows, const DBasePropertyInfo& info) {
  if (item >= kNumProperties) return false;
  auto row = [&](unsigned level, size_t size) { return rows && rows[level] < size; };
  // Zero and negative numbers become 0, since -1 converted to an unsigned size would ask for a
  // huge vector.
  const size_t n = info.longValue > 0 ? static_cast<size_t>(info.longValue) : 0;
  switch (item) {
    case 0: logY = info.longValue != 0; return true;
    case 10:
      // Nothing is allocated for the stated number: the "Counts" field read
      // next holds the channels, and the number is checked against them.
      recordPoints_ = n;
      return true;
    case 11: {
      // Only a record that states more channels than it holds is refused. With 2048 stated and
      // 4096 bytes stored, 1024 are held and the load stops; with 512 stated, all 1024 are loaded.
      const size_t held = info.binValue.size() / 4;
      if (recordPoints_ > held) {
        const size_t stated = recordPoints_;
        // Cleared before the throw, so that the number is not applied to the next record read into
        // this object; the copy is kept for the message. The existing counts have not been touched
        // yet.
        recordPoints_ = 0;
        throw std::runtime_error("The spectrum record is damaged: it states " + std::to_string(stated) +
                                 " channels (\"Number Points\") but its stored counts hold " +
                                 std::to_string(held) + ". The record is not loaded.");
      }
      recordPoints_ = 0;
      counts = UnpackCounts(info.binValue);
      return true;
    }
    case 12: bck = UnpackCounts(info.binValue); return true;
    case 13: {
      // Clamped before the cast, so that SetShape sees only 0, 1 or 2. A stored 7 becomes 2 and a
      // stored -1 becomes 0.
      const int shape = info.longValue < 0 ? 0 : info.longValue > 2 ? 2 : info.longValue;
      sample.SetShape(static_cast<velrix::ShapeTypes>(shape));
      return true;
    }
    // Thickness sets dimension 0, the same one that items 48, 51 and 55 set. In table order the
    // shape's own field comes later and has the last word.
    case 29: sample.SetDim(0, info.dblValue); return true;
    // SetArea reports whether it took the value, and its answer becomes the result for this field.
    case 30: return sample.SetArea(info.dblValue);
    case 34: source.continuum = UnpackPoints(info.binValue); return true;
    case 35: source.lines = UnpackPoints(info.binValue); return true;
    case 40: return true;
    case 42: test.creationDate = info.longValue < 0 ? 0 : static_cast<std::time_t>(info.longValue); return true;
    case 47: case 50: case 54: return true;  // the shape comes from "Sample Shape"
    case 48: case 51: case 55: sample.SetDim(0, info.dblValue); return true;
    case 49: case 52: case 56: sample.SetDim(1, info.dblValue); return true;
    case 53: sample.SetDim(2, info.dblValue); return true;
    // As for the other headers below, resizing keeps the leading rows that exist and adds default
    // ones, which the row fields then fill. A number of 0 empties the list.
    case 23: test.userParams.resize(n); return true;
    case 57: markedPks.pks.resize(n); return true;
    case 60:
      // The peak that owns the matches must exist already, which means that item 57 has been set
      // before this one.
      if (!row(0, markedPks.pks.size())) return false;
      markedPks.pks[rows[0]].matches.resize(n);
      return true;
    case 68: patterns.resize(n); return true;
    case 71:
      if (!row(0, patterns.size())) return false;
      patterns[rows[0]].lines.resize(n);
      return true;
    case 76: matchedEls.elements.resize(n); return true;
    case 81: directSearch.resize(n); return true;
    default: break;
  }
  Slot slot;
  if (!FieldSlot(*this, item, rows, slot)) return false;
  if (slot.text) *slot.text = info.strValue;
  if (slot.dbl) *slot.dbl = info.dblValue;
  if (slot.lng) *slot.lng = info.longValue;
  if (slot.flag) *slot.flag = info.longValue != 0;
  return true;
}

}  // namespace velrixeds
