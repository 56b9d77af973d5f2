/*
 * Holds a material description and moves it between memory, archives, the clipboard and the
 * registry. BaseMaterial owns the knowns and the general settings and reaches analytes and
 * standards through accessors, while Material stores those two lists. Each standard has one column
 * per analyte in the same order, so a change to the analyte list has to change the columns of
 * every standard too; the base methods do the columns and Material does its own list. Pasting and
 * registry reading build on the same steps: add an item at the end, fill it, then swap or remove
 * it.
 */
#include "material/materials.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "atomdata/atomdata.h"
#include "kolmmfc/reghelpers.h"
#include "material/clipboard.h"
#include "material/module.h"
#include "platform/text.h"
#include "velrix/context.h"

namespace material {

namespace {

// Shared by the lookups by name, element and stoichiometry: the lowest matching index wins, and -1
// means no match.
template <class T>
int FindFirst(unsigned n, const T& matches) {
  for (unsigned i = 0; i < n; ++i)
    if (matches(i)) return static_cast<int>(i);
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is required because tolower is undefined for negative values, which
  // a plain char above 127 can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Subkey names for a registry list. An item's own name is its subkey when
// the registry can hold it as one key: not empty, without a backslash (which
// would make a path of nested keys) and not already used by an earlier item
// (key names compare case-blind). Otherwise the item gets a substitute name;
// the readers take every item's name from its values, so nothing is lost.
class SubKeyNames {
public:
  // Names taken in the order Fe, fe and an empty one come back as Fe, fe (2) and Unnamed; A\B
  // comes back as A/B.
  std::string Take(const std::string& name) {
    std::string base = name;
    std::replace(base.begin(), base.end(), '\\', '/');
    if (base.empty()) base = "Unnamed";
    std::string candidate = base;
    // Each candidate is built from the base and not from the previous candidate, so a third Fe
    // becomes Fe (3).
    for (int k = 2; used_.count(Lower(candidate)) != 0; ++k)
      candidate = base + " (" + std::to_string(k) + ")";
    used_.insert(Lower(candidate));
    return candidate;
  }

private:
  std::set<std::string> used_;
};

// Restores registry list items in their "Order": answers the position at
// which an item read with order o goes, keeping the orders read so far.
// Equal orders put the later item first.
class OrderList {
public:
  // Orders arriving as 2, 0, 1 give positions 0, 0 and 1, which leaves the items sorted as 0, 1,
  // 2. The answer is the position at the time of the call, so each item must be placed before the
  // next order is asked for.
  unsigned Place(int order) {
    auto it = std::lower_bound(orders_.begin(), orders_.end(), order);
    unsigned p = static_cast<unsigned>(it - orders_.begin());
    orders_.insert(it, order);
    return p;
  }

private:
  std::vector<int> orders_;
};

// Reads a block from the clipboard into a record through its Serialize.
// False when the format is not there or the block does not read.
template <class Record>
bool ReadClipboardBlock(const Clipboard& clipboard, unsigned format, Record& record,
                        platform::Archive* rest = nullptr) {
  std::vector<uint8_t> bytes;
  if (!clipboard.GetData(format, bytes)) return false;
  try {
    platform::Archive ar(std::move(bytes), "clipboard");
    // A block that fails halfway leaves the record partly overwritten; the callers must drop or
    // replace it when false comes back.
    record.Serialize(ar);
    // Hands over the archive with what follows the record still unread. PasteStandard needs this
    // for the analyte names stored behind the standard.
    if (rest) *rest = std::move(ar);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// --- BaseMaterial ----------------------------------------------------------

bool BaseMaterial::operator!=(const BaseMaterial& other) const {
  // Only the numbers of analytes and standards are compared here; Material compares their
  // contents.
  return name != other.name || totalWeight != other.totalWeight ||
         differenceAnalyte != other.differenceAnalyte || thicknessUnits != other.thicknessUnits ||
         GetNAnalytes() != other.GetNAnalytes() || GetNStandards() != other.GetNStandards() ||
         knowns_ != other.knowns_;
}

// Storing writes version 2, with the count of knowns ahead of the thickness unit and the known
// blocks last. Version 1 has no unit field, so units keeps its 0 there.
void BaseMaterial::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << name << totalWeight << differenceAnalyte
       << static_cast<int32_t>(knowns_.size()) << static_cast<int32_t>(thicknessUnits);
    for (KnownConstituent& known : knowns_) known.Serialize(ar);
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != 1 && version != 2) platform::Archive::ThrowBadIndex("MaterialSerialize");
  int32_t count = 0;
  int32_t units = 0;
  ar >> name >> totalWeight >> differenceAnalyte >> count;
  if (version >= 2) ar >> units;
  // The unit tables have two entries: anything else shows as nanometres.
  thicknessUnits = units == ThicknessMicrometres ? ThicknessMicrometres : ThicknessNanometres;
  // A known-constituent block takes at least 13 bytes.
  if (count < 0 || static_cast<size_t>(count) > ar.Remaining() / 13)
    platform::Archive::Fail(platform::ArchiveError::endOfFile, "MaterialSerialize");
  // The count has been checked against the bytes left, so a damaged one cannot cause a huge
  // allocation: with 26 bytes remaining at most 2 knowns are accepted.
  knowns_.assign(static_cast<size_t>(count), KnownConstituent());
  for (KnownConstituent& known : knowns_) known.Serialize(ar);
}

// The name is left as it is.
void BaseMaterial::Default() {
  knowns_.clear();
  totalWeight = 100.0;
  differenceAnalyte.clear();
  thicknessUnits = ThicknessNanometres;
}

// This and the next three methods change only the standards' columns. A derived class calls them
// together with the change to its own analyte list, otherwise columns and analytes no longer
// match.
void BaseMaterial::MoveAnalyte(unsigned from, unsigned to) {
  for (unsigned s = 0; s < GetNStandards(); ++s) GetStandard(s).MoveAnalyte(from, to);
}

void BaseMaterial::SwapAnalytes(unsigned i, unsigned j) {
  for (unsigned s = 0; s < GetNStandards(); ++s) GetStandard(s).SwapAnalytes(i, j);
}

void BaseMaterial::RemoveAnalyte(unsigned i) {
  // The check uses the current analyte count, so this must run before the derived class erases its
  // entry. After the erase, the index of the last analyte would be out of range and its columns
  // would stay.
  if (i >= GetNAnalytes()) return;
  for (unsigned s = 0; s < GetNStandards(); ++s) GetStandard(s).RemoveAnalyte(*this, i);
}

void BaseMaterial::InsertAnalyte(unsigned i) {
  for (unsigned s = 0; s < GetNStandards(); ++s) GetStandard(s).InsertAnalyte(i);
}

void BaseMaterial::InsertKnown(unsigned i, const KnownConstituent& known) {
  // An index past the end fills the gap with default knowns: with 2 knowns and i = 4 the list
  // grows to 5, and entries 2 and 3 are defaults.
  if (i >= knowns_.size()) {
    knowns_.resize(size_t{i} + 1);
    knowns_[i] = known;
    return;
  }
  knowns_.insert(knowns_.begin() + i, known);
}

void BaseMaterial::RemoveKnown(unsigned i) {
  if (i < knowns_.size()) knowns_.erase(knowns_.begin() + i);
}

int BaseMaterial::GetKnownNum(std::string_view stoichiometry) const {
  return FindFirst(GetNKnowns(), [&](unsigned i) { return knowns_[i].stoichiometry == stoichiometry; });
}

int BaseMaterial::GetAnalyteNum(std::string_view analyteName) const {
  return FindFirst(GetNAnalytes(), [&](unsigned i) { return GetAnalyte(i).name == analyteName; });
}

int BaseMaterial::FindElement(std::string_view symbol) const {
  return FindFirst(GetNAnalytes(), [&](unsigned i) { return GetAnalyte(i).element == symbol; });
}

int FindAnalyteSymbol(const BaseMaterial& material, std::string_view symbol) {
  return material.FindElement(symbol);
}

int BaseMaterial::GetStandardNum(std::string_view standardName) const {
  return FindFirst(GetNStandards(), [&](unsigned i) { return GetStandard(i).name == standardName; });
}

void BaseMaterial::LoadElementStrs(std::vector<std::string>& symbols) const {
  for (unsigned i = 0; i < GetNAnalytes(); ++i) symbols.push_back(GetAnalyte(i).element);
}

void BaseMaterial::GetUniqueStandardName(std::string& standardName) const {
  const std::string base = standardName;
  // The number goes on the original name each time: if Std and Std1 exist, Std becomes Std2 and
  // not Std12.
  for (int k = 1; GetStandardNum(standardName) >= 0; ++k) standardName = base + std::to_string(k);
}

void BaseMaterial::InitKnown(KnownConstituent& known) const {
  velrix::EnsureUserElementDatabase();
  // The callback returns true to go on to the next element and false to stop. An element whose
  // symbol occurs in the stoichiometry of an existing known is passed over; if none is left, known
  // stays unchanged.
  atomdata::GetDBase().EnumElements([&](const atomdata::Element& element) {
    for (const KnownConstituent& k : knowns_)
      if (k.stoichiometry.find(element.symbol) != std::string::npos) return true;
    known.stoichiometry = element.symbol + "1";
    return false;
  });
}

void BaseMaterial::InitAnalyte(Analyte& analyte) const {
  velrix::EnsureUserElementDatabase();
  atomdata::GetDBase().EnumElements([&](const atomdata::Element& element) {
    // Elements up to oxygen are not proposed, so the first candidate is fluorine, Z = 9.
    if (element.Z <= 8) return true;
    // The symbol becomes both element and name, so it must be free in both roles.
    if (FindElement(element.symbol) >= 0 || GetAnalyteNum(element.symbol) >= 0) return true;
    analyte.name = element.symbol;
    analyte.element = element.symbol;
    analyte.stoichiometry = element.symbol + "1";
    return false;
  });
}

double BaseMaterial::GetThickUnitsMul(double density) const {
  // The namespace is spelled out because the member function hides the free function of the same
  // name.
  return material::GetThickUnitsMul(density, thicknessUnits);
}

const char* BaseMaterial::GetThickUnitsStr(double density) const {
  return material::GetThickUnitsStr(density, thicknessUnits);
}

// --- Clipboard ---------------------------------------------------------------

bool BaseMaterial::CopyBin(Clipboard& clipboard) const {
  platform::Archive ar;
  // Storing changes nothing; Serialize is virtual so that a derived
  // material writes its whole archive.
  const_cast<BaseMaterial*>(this)->Serialize(ar);
  return clipboard.SetData(GetFormatType(), ar.TakeBuffer());
}

bool BaseMaterial::CopyText(Clipboard& clipboard) const {
  platform::Archive ar;
  if (!ExportText(ar)) return false;
  const std::vector<uint8_t>& bytes = ar.Buffer();
  // The exported text is in code page 1252 while the clipboard takes UTF-8; PasteText converts the
  // other way.
  return clipboard.SetText(
      platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

bool BaseMaterial::PasteMatl(const Clipboard& clipboard) {
  std::vector<uint8_t> bytes;
  if (!clipboard.GetData(GetFormatType(), bytes)) return false;
  // A block that does not read must not leave a half-read material: keep
  // the current one and put it back on failure.
  platform::Archive backup;
  // A freshly made archive is in storing mode, so this call writes the current material out. The
  // same method reads when the archive was built from bytes.
  Serialize(backup);
  try {
    platform::Archive ar(std::move(bytes), "clipboard");
    Serialize(ar);
    return true;
  } catch (const std::exception&) {
    platform::Archive restore(backup.TakeBuffer(), "material");
    // Reads the saved state over whatever the failed paste has already changed.
    Serialize(restore);
    return false;
  }
}

bool BaseMaterial::PasteText(const Clipboard& clipboard) {
  std::string text;
  if (!clipboard.GetText(text)) return false;
  std::string bytes = platform::Utf8ToCp1252(text);
  // The header line is dropped; ImportText reads what follows it.
  size_t end = bytes.find('\n');
  // Text without a line break counts as a header alone, so ImportText gets an empty archive.
  size_t start = end == std::string::npos ? bytes.size() : end + 1;
  platform::Archive ar(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end()),
                       "clipboard");
  return ImportText(ar);
}

bool BaseMaterial::CanPasteText(const Clipboard& clipboard) const {
  std::string text;
  if (!clipboard.IsTextAvailable() || !clipboard.GetText(text)) return false;
  platform::LineReader lines(text);
  std::string first;
  if (!lines.Next(first)) return false;
  // Only the header line is judged. A text with a good header can still fail later in ImportText.
  return ValidImport(first);
}

bool BaseMaterial::CanPasteKnown(const Clipboard& clipboard) const {
  return clipboard.IsFormatAvailable(KnownFrmtID);
}

bool BaseMaterial::CanPasteAnalyte(const Clipboard& clipboard) const {
  return clipboard.IsFormatAvailable(GetAnalyteFormatType());
}

bool BaseMaterial::CanPasteStandard(const Clipboard& clipboard) const {
  return clipboard.IsFormatAvailable(GetStandardFormatType());
}

// The analyte is expected to be an entry of this material. After reading, its new name and element
// must still be found first at the old index, otherwise an earlier entry already uses them. For
// example, pasting Fe into entry 1 while entry 0 is Fe finds index 0 and fails.
bool BaseMaterial::PasteAnalyte(const Clipboard& clipboard, Analyte& analyte) {
  const int i = GetAnalyteNum(analyte.name);
  const int j = FindElement(analyte.element);
  if (!ReadClipboardBlock(clipboard, analyte.GetFormatType(), analyte)) return false;
  return GetAnalyteNum(analyte.name) == i && FindElement(analyte.element) == j;
}

bool BaseMaterial::PasteStandard(const Clipboard& clipboard, Standard& standard) const {
  const int i = GetStandardNum(standard.name);
  platform::Archive rest;
  if (!ReadClipboardBlock(clipboard, standard.GetFormatType(), standard, &rest)) return false;
  const unsigned n = GetNAnalytes();
  // The name test works as in PasteAnalyte. The column count must also match, as each column needs
  // exactly one analyte here.
  if (standard.GetNAnalytes() != n || GetStandardNum(standard.name) != i) return false;
  // Column p of the pasted standard belongs to the analyte named by the
  // p-th trailing name; target[p] is that analyte's index here.
  std::vector<unsigned> target(n);
  std::vector<bool> taken(n, false);
  try {
    for (unsigned p = 0; p < n; ++p) {
      std::string analyteName;
      rest >> analyteName;
      int k = GetAnalyteNum(analyteName);
      // An unknown name or one that comes twice is refused, which makes target a permutation of 0
      // to n - 1.
      if (k < 0 || taken[static_cast<unsigned>(k)]) return false;
      taken[static_cast<unsigned>(k)] = true;
      target[p] = static_cast<unsigned>(k);
    }
  } catch (const std::exception&) {
    return false;
  }
  // Bring each column to its analyte's position with swaps, so that a
  // derived standard's own columns follow. where[p] is the current position
  // of the column that arrived at p.
  std::vector<unsigned> at(n);  // at[q]: which original column is now at q
  std::vector<unsigned> where(n);
  for (unsigned p = 0; p < n; ++p) at[p] = where[p] = p;
  // For target 2, 0, 1 the first step swaps columns 0 and 2, the second swaps 1 and 0, and the
  // third finds its column in place. A column put in position is not moved again, because no other
  // column has the same target.
  for (unsigned p = 0; p < n; ++p) {
    unsigned k = target[p];
    unsigned q = where[p];
    if (q == k) continue;
    standard.SwapAnalytes(q, k);
    // Must be read before the swap below: it is the column pushed out of k, whose new position q
    // has to be recorded.
    unsigned other = at[k];
    std::swap(at[q], at[k]);
    where[p] = k;
    where[other] = q;
  }
  return true;
}

bool BaseMaterial::PasteKnown(const Clipboard& clipboard, KnownConstituent& known) const {
  const std::string before = known.stoichiometry;
  if (!ReadClipboardBlock(clipboard, KnownFrmtID, known)) return false;
  // The known is not yet in the list when it is added by DoPasteKnown, so the test is for no match
  // at all, not for an unchanged index. Keeping the previous stoichiometry is also accepted.
  return GetKnownNum(known.stoichiometry) < 0 || known.stoichiometry == before;
}

std::optional<std::string> BaseMaterial::DoPasteAnalyte(const Clipboard& clipboard) {
  int i = AddAnalyte();
  if (i < 0) return std::nullopt;
  Analyte& analyte = GetAnalyte(static_cast<unsigned>(i));
  // The new entry was added first because PasteAnalyte checks the name against the list that
  // contains it. On failure the entry is removed again, which also takes back its columns in the
  // standards.
  if (PasteAnalyte(clipboard, analyte)) return GetAnalyte(static_cast<unsigned>(i)).name;
  RemoveAnalyte(static_cast<unsigned>(i));
  return std::nullopt;
}

std::optional<std::string> BaseMaterial::DoPasteKnown(const Clipboard& clipboard) {
  KnownConstituent known;
  // Gives the record an unused element to start from; the pasted block then overwrites it.
  InitKnown(known);
  if (!PasteKnown(clipboard, known)) return std::nullopt;
  knowns_.push_back(known);
  return known.stoichiometry;
}

std::optional<std::string> BaseMaterial::DoPasteStandard(const Clipboard& clipboard) {
  int i = AddStandard();
  if (i < 0) return std::nullopt;
  Standard& standard = GetStandard(static_cast<unsigned>(i));
  // The standard was created with one column per analyte and a unique name. The paste replaces its
  // contents, and a refused paste removes it, so no half-read standard remains.
  if (PasteStandard(clipboard, standard)) return GetStandard(static_cast<unsigned>(i)).name;
  RemoveStandard(static_cast<unsigned>(i));
  return std::nullopt;
}

// --- Registry --------------------------------------------------------------

void BaseMaterial::WriteRegistry(platform::RegKey& key) const {
  WriteKeyDouble(key, "Total Weight", totalWeight);
  WriteKeyString(key, "Difference Analyte", std::string_view(differenceAnalyte));
  WriteKeyInt(key, "Thickness Units", static_cast<int>(thicknessUnits));

  auto writeList = [&](const char* listName, unsigned n, auto itemName, auto writeItem) {
    // The old list is deleted first, otherwise the subkeys of items removed or renamed since the
    // last write would remain and be read back.
    DeleteKey(key, listName);
    platform::RegKey list = GetKeySubKey(key, listName);
    SubKeyNames names;
    for (unsigned i = 0; i < n; ++i) {
      platform::RegKey item = GetKeySubKey(list, names.Take(itemName(i)));
      writeItem(i, item);
      // Subkeys need not be enumerated in the order they were written, so the position is stored
      // with each item.
      WriteKeyInt(item, "Order", static_cast<int>(i));
    }
  };
  writeList(
      "Analytes", GetNAnalytes(), [&](unsigned i) { return GetAnalyte(i).name; },
      [&](unsigned i, platform::RegKey& item) { GetAnalyte(i).WriteRegistry(item); });
  writeList(
      "Knowns", GetNKnowns(), [&](unsigned i) { return knowns_[i].stoichiometry; },
      [&](unsigned i, platform::RegKey& item) { knowns_[i].WriteRegistry(item); });
  writeList(
      "Standards", GetNStandards(), [&](unsigned i) { return GetStandard(i).name; },
      [&](unsigned i, platform::RegKey& item) { GetStandard(i).WriteRegistry(item); });
}

void BaseMaterial::ReadRegistry(const platform::RegKey& key) {
  Default();
  totalWeight = GetKeyDouble(key, "Total Weight", totalWeight);
  differenceAnalyte = GetKeyString(key, "Difference Analyte", differenceAnalyte);
  int units = GetKeyInt(key, "Thickness Units", static_cast<int>(thicknessUnits));
  // A damaged value is brought into the range of the two units before the cast.
  thicknessUnits = static_cast<ThicknessUnitTypes>(std::clamp(units, 0, 1));

  // Calls read(subkey name, item key, order) for each item of a list in
  // enumeration order.
  auto readList = [&](const char* listName, auto read) {
    platform::RegKey list = OpenKeySubKey(key, listName);
    if (!list.IsOpen()) return;
    OrderList orders;
    std::vector<std::string> names = list.EnumSubKeys();
    for (size_t index = 0; index < names.size(); ++index) {
      platform::RegKey item = OpenKeySubKey(list, names[index]);
      if (!item.IsOpen()) continue;
      // An item without a stored order takes its place in the enumeration instead.
      int order = GetKeyInt(item, "Order", static_cast<int>(index));
      read(names[index], item, orders, order);
    }
  };
  // The item added last (at d) is brought to p by swaps, shifting those
  // between one place up.
  auto bringTo = [](unsigned d, unsigned p, auto swap) {
    // With d = 3 and p = 1 the list A B C D becomes A D C B and then A D B C. Swaps are used
    // because the analyte swap also carries the columns of the standards along.
    for (unsigned q = p; q < d; ++q) swap(d, q);
  };

  // Analytes must be read before standards, because a new standard gets its number of columns from
  // the analyte count.
  readList("Analytes", [&](const std::string& subkey, const platform::RegKey& item, OrderList& orders,
                           int order) {
    int d = AddAnalyte();
    if (d < 0) return;
    Analyte& analyte = GetAnalyte(static_cast<unsigned>(d));
    // The subkey name is only the fallback; the item's values replace it when they hold a name.
    analyte.name = subkey;
    analyte.ReadRegistry(item);
    bringTo(static_cast<unsigned>(d), orders.Place(order),
            [&](unsigned a, unsigned b) { SwapAnalytes(a, b); });
  });
  readList("Knowns", [&](const std::string& subkey, const platform::RegKey& item, OrderList& orders,
                         int order) {
    KnownConstituent known;
    known.stoichiometry = subkey;
    known.ReadRegistry(item);
    unsigned p = orders.Place(order);
    // A known has no columns in the standards, so it can be inserted directly at its place without
    // swaps.
    knowns_.insert(knowns_.begin() + std::min<size_t>(p, knowns_.size()), known);
  });
  readList("Standards", [&](const std::string& subkey, const platform::RegKey& item, OrderList& orders,
                            int order) {
    int d = AddStandard();
    if (d < 0) return;
    Standard& standard = GetStandard(static_cast<unsigned>(d));
    standard.name = subkey;
    // The analyte count is passed along, and it is final here because the analyte list has been
    // read completely.
    standard.ReadRegistry(GetNAnalytes(), item);
    bringTo(static_cast<unsigned>(d), orders.Place(order),
            [&](unsigned a, unsigned b) { SwapStandards(a, b); });
  });
}

// --- Material --------------------------------------------------------------

uint16_t Material::PrivateClipboardType = 0;

Material& Material::operator=(const BaseMaterial& other) {
  if (this == &other) return *this;
  // The lists are copied through the accessors, because another derived material may keep its
  // analytes and standards in its own form. Both copies are complete before anything in this
  // object changes.
  std::vector<Analyte> analytes;
  std::vector<Standard> standards;
  for (unsigned i = 0; i < other.GetNAnalytes(); ++i) analytes.push_back(other.GetAnalyte(i));
  for (unsigned i = 0; i < other.GetNStandards(); ++i) standards.push_back(other.GetStandard(i));
  BaseMaterial::operator=(other);
  analytes_ = std::move(analytes);
  standards_ = std::move(standards);
  return *this;
}

// Adds the comparison of contents that the base leaves out.
bool Material::operator!=(const Material& other) const {
  return BaseMaterial::operator!=(other) || analytes_ != other.analytes_ ||
         standards_ != other.standards_;
}

void Material::Serialize(platform::Archive& ar) {
  BaseMaterial::Serialize(ar);
  if (ar.IsStoring()) {
    // Material has its own version number behind the base block, so the two layouts can change
    // independently.
    ar << int32_t{1} << static_cast<int32_t>(analytes_.size())
       << static_cast<int32_t>(standards_.size());
    for (Analyte& analyte : analytes_) analyte.Serialize(ar);
    for (Standard& standard : standards_) standard.Serialize(ar);
    return;
  }
  int32_t version = 0, a = 0, s = 0;
  ar >> version;
  if (version != 1) platform::Archive::ThrowBadIndex("MaterialSerialize");
  ar >> a >> s;
  // An analyte block takes at least 7 bytes, a standard block 17.
  if (a < 0 || s < 0 || static_cast<size_t>(a) > ar.Remaining() / 7 ||
      static_cast<size_t>(s) > ar.Remaining() / 17)
    platform::Archive::Fail(platform::ArchiveError::endOfFile, "MaterialSerialize");
  // Both counts were checked against the bytes left before anything is allocated: 34 remaining
  // bytes allow up to 4 analytes and 2 standards.
  analytes_.assign(static_cast<size_t>(a), Analyte());
  standards_.assign(static_cast<size_t>(s), Standard());
  for (Analyte& analyte : analytes_) analyte.Serialize(ar);
  for (Standard& standard : standards_) standard.Serialize(ar);
}

void Material::Default() {
  BaseMaterial::Default();
  analytes_.clear();
  standards_.clear();
}

unsigned Material::GetFormatType() const { return PrivateClipboardType; }
unsigned Material::GetAnalyteFormatType() const { return GetAnalyteFormatId(); }
unsigned Material::GetStandardFormatType() const { return GetStandardFormatId(); }

void Material::MoveAnalyte(unsigned from, unsigned to) {
  // Checked before the base call, so that a bad index changes neither the columns nor the
  // analytes.
  if (from >= analytes_.size() || to >= analytes_.size()) return;
  BaseMaterial::MoveAnalyte(from, to);
  Analyte moved = analytes_[from];
  analytes_.erase(analytes_.begin() + from);
  // The target is the index after the erase: moving 0 to 2 in A B C gives B C A.
  analytes_.insert(analytes_.begin() + to, moved);
}

void Material::SwapAnalytes(unsigned i, unsigned j) {
  if (i >= analytes_.size() || j >= analytes_.size()) return;
  BaseMaterial::SwapAnalytes(i, j);
  std::swap(analytes_[i], analytes_[j]);
}

int Material::AddAnalyte() {
  Analyte analyte;
  // Picks an element not yet in use; if there is none, the analyte is appended with its default
  // values.
  InitAnalyte(analyte);
  return InsertAnalyte(GetNAnalytes(), analyte);
}

void Material::RemoveAnalyte(unsigned i) {
  if (i >= analytes_.size()) return;
  // The base call comes first, as it tests the index against the analyte count, which the erase
  // lowers.
  BaseMaterial::RemoveAnalyte(i);
  analytes_.erase(analytes_.begin() + i);
}

// An index equal to the size appends, which is how AddAnalyte uses it. The standards get their new
// column at the same index.
int Material::InsertAnalyte(unsigned i, const Analyte& analyte) {
  BaseMaterial::InsertAnalyte(i);
  if (i >= analytes_.size()) {
    analytes_.resize(size_t{i} + 1);
    analytes_[i] = analyte;
  } else {
    analytes_.insert(analytes_.begin() + i, analyte);
  }
  return static_cast<int>(i);
}

int Material::AddStandard() {
  Standard standard(static_cast<int>(GetNAnalytes()));
  std::string standardName = LoadModString(kIdsNewStandard);
  // Makes the default name unique before the standard joins the list; once added, it would find
  // its own name.
  GetUniqueStandardName(standardName);
  standard.name = standardName;
  standards_.push_back(standard);
  return static_cast<int>(standards_.size() - 1);
}

void Material::RemoveStandard(unsigned i) {
  if (i < standards_.size()) standards_.erase(standards_.begin() + i);
}

void Material::SwapStandards(unsigned i, unsigned j) {
  // Changes only the order of the standards, not their columns. An index out of range makes the
  // call do nothing.
  if (i < standards_.size() && j < standards_.size()) std::swap(standards_[i], standards_[j]);
}

int Material::InsertStandard(unsigned i, const Standard& standard) {
  // An index past the end fills the gap with default standards, as InsertKnown does with knowns.
  if (i >= standards_.size()) {
    standards_.resize(size_t{i} + 1);
    standards_[i] = standard;
  } else {
    standards_.insert(standards_.begin() + i, standard);
  }
  return static_cast<int>(i);
}

bool Material::ValidImport(const std::string& firstLine) const {
  // The marker may stand anywhere in the line, so text before or after it does no harm.
  return firstLine.find("Velrix Material") != std::string::npos;
}

}  // namespace material
