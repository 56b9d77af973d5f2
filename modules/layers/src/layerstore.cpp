// The store of multi-layer calibrations (registry or ".mal" files), the
// registry form of a calibration and its text form.
#include "layers/layerstore.h"

#include <algorithm>
#include <optional>

#include "assay/storenames.h"
#include "kolmmfc/reghelpers.h"
#include "platform/text.h"
#include "velrix/context.h"
#include "velrix/users.h"

namespace layers {

namespace {

// Saves, reads, lists and deletes whole multi-layer calibrations, either as keys under the
// operator's registry key or as files in the operator's folder, and exports them as text. The
// current operator's record decides between the two for each operation. A save checks all names
// before it touches either store; the registry path then builds a complete copy under a scratch
// key before replacing the stored one. Reading from the registry goes from layers to standards to
// line sets, because the later parts are interpreted with the help of the layers.
constexpr const char* kFitSettingsKey = "Profile Fit Settings";
constexpr const char* kLayersKey = "Layers";
constexpr const char* kStandardsKey = "Multi-Layer Standards";
constexpr const char* kLineSetsKey = "Multi-Layer Standard Lines";
constexpr const char* kOrderValue = "Order";
constexpr const char* kTextHeader = "Velrix EDS Multi-Layer Calibration File";

// Reads the record anew on each call, so a changed store setting or folder takes effect with the
// next operation.
velrix::OperatorRecord CurrentOperator() {
  velrix::OperatorRecord record;
  record.ReadINI(velrix::GetCurrentUserName());
  return record;
}

bool UseRegistry() { return CurrentOperator().useRegistry; }

// The key of name among the subkeys of parent, in its stored case.
std::string StoredKeyName(const platform::RegKey& parent, std::string_view name) {
  // The first subkey that matches gives the spelling; without a match the name is returned as
  // passed.
  for (const std::string& sub : parent.EnumSubKeys())
    if (SameQntLayerCalName(sub, name)) return sub;
  return std::string(name);
}

// Names that become keys side by side: each a valid key name, no two the
// same key. False with the reason naming what was refused.
bool CheckKeyNames(const std::vector<std::string>& names, const char* what, std::string* why) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (!IsValidKeyName(names[i])) {
      if (why) *why = std::string("The ") + what + " name \"" + names[i] + "\" cannot be stored: a name must not be empty, hold \"\\\" or be longer than 255 characters.";
      return false;
    }
    // Compares each name with those before it, so each pair is tested once. For "Fe", "Al", "FE"
    // the clash shows at i = 2, j = 0.
    for (size_t j = 0; j < i; ++j)
      if (SameQntLayerCalName(names[i], names[j])) {
        if (why) *why = std::string("The ") + what + " names \"" + names[j] + "\" and \"" + names[i] + "\" differ only in case and cannot be stored side by side.";
        return false;
      }
  }
  return true;
}

// Inserts item by the stored order: before the first item already read
// whose order is not smaller (orders compared unsigned), else at the end.
template <class T>
void InsertByOrder(std::vector<T>& items, std::vector<uint32_t>& orders, T item, uint32_t order) {
  // Both vectors receive their element at the same position and must stay equally long. With
  // orders 0, 2, 5 and a new order 2, the item goes to index 1, ahead of the equal one.
  size_t at = 0;
  while (at < orders.size() && orders[at] < order) ++at;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  orders.insert(orders.begin() + static_cast<std::ptrdiff_t>(at), order);
}

// Without a stored order the position in the enumeration is used. A negative number turns into a
// large unsigned one, -1 into 4294967295, and so sorts to the end.
uint32_t ReadOrder(const platform::RegKey& key, size_t index) {
  return static_cast<uint32_t>(GetKeyInt(key, kOrderValue, static_cast<int>(index)));
}

}  // namespace

// A backslash separates key levels in the registry, so a name holding one would address a nested
// key.
bool IsValidKeyName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxKeyNameLength && name.find('\\') == std::string_view::npos;
}

bool IsValidQntLayerCalName(std::string_view name, std::string* why) {
  // One rule for both back ends: a calibration moves between them through
  // backups and imports.
  return assay::IsValidStoreName(name, true, why);
}

bool SameQntLayerCalName(std::string_view a, std::string_view b) { return assay::SameStoreName(a, b); }

std::filesystem::path GetQntLayerCalFolder() { return std::filesystem::path(CurrentOperator().multiLayerCalFolder); }

// Used by the reading functions, which treat a key that is not open as no store. Writing and
// deleting go through GetQntLayerCalsKey and check that it is writable.
platform::RegKey OpenQntLayerCalsKey() { return OpenSubKey(velrix::GetOperatorKey(), kQntLayerCalsKeyName); }

platform::RegKey GetQntLayerCalsKey() { return GetSubKey(velrix::GetOperatorKey(), kQntLayerCalsKeyName); }

// --- Registry form -------------------------------------------------------------

bool QntLayerCal::CanWriteRegistry(std::string* why) const {
  // Names are checked in groups that share a parent key. The same name may occur in two groups,
  // such as a layer and a standard, because their keys lie under different parents.
  std::vector<std::string> names;
  for (const LayerCal& l : layers) names.push_back(l.name);
  if (!CheckKeyNames(names, "layer", why)) return false;
  names.clear();
  for (const LayerStandardCal& s : standards) names.push_back(s.name);
  if (!CheckKeyNames(names, "multi-layer standard", why)) return false;
  names.clear();
  for (const LayerStandardLines& l : lineSets) names.push_back(l.name);
  if (!CheckKeyNames(names, "acquisition template", why)) return false;
  // Checked layer by layer: one analyte may appear in several layers, but not twice in the same
  // one.
  for (const LayerCal& l : layers) {
    names.clear();
    for (unsigned i = 0; i < l.cal.GetNAnalytes(); ++i) names.push_back(l.cal.GetAnalyte(i).name);
    if (!CheckKeyNames(names, "analyte", why)) return false;
  }
  for (const LayerStandardCal& s : standards) {
    names.clear();
    for (const assay::SpectrumStruct& sp : s.spectra) names.push_back(sp.name);
    if (!CheckKeyNames(names, "standard spectrum", why)) return false;
  }
  return true;
}

// Returns false at the first key that cannot be written, which may leave the target partly filled.
// WriteQntLayerCal therefore points it at a scratch key rather than at the stored calibration.
bool QntLayerCal::WriteRegistry(platform::RegKey& key, std::string* error) const {
  if (!CanWriteRegistry(error)) return false;
  const auto failed = [&] {
    if (error) *error = "The multi-layer calibration \"" + name + "\" could not be written into the registry.";
    return false;
  };
  platform::RegKey fit = GetKeySubKey(key, kFitSettingsKey);
  if (!fit.IsWritable()) return failed();
  fitSettings.WriteRegistry(fit);
  // The old subtree goes first; otherwise layers since renamed or removed would come back at the
  // next read.
  key.DeleteTree(kLayersKey);
  platform::RegKey layersKey = GetKeySubKey(key, kLayersKey);
  if (!layersKey.IsWritable()) return failed();
  for (size_t i = 0; i < layers.size(); ++i) {
    platform::RegKey sub = GetKeySubKey(layersKey, layers[i].name);
    if (!sub.IsWritable()) return failed();
    layers[i].WriteRegistry(sub);
    // Registry enumeration does not keep the order of creation, so the position is stored for
    // InsertByOrder to restore.
    if (!WriteKeyInt(sub, kOrderValue, static_cast<int>(i))) return failed();
  }
  key.DeleteTree(kStandardsKey);
  platform::RegKey standardsKey = GetKeySubKey(key, kStandardsKey);
  if (!standardsKey.IsWritable()) return failed();
  for (size_t i = 0; i < standards.size(); ++i) {
    platform::RegKey sub = GetKeySubKey(standardsKey, standards[i].name);
    if (!sub.IsWritable()) return failed();
    // The calibration is passed along because the standard's layer keys are named after its
    // layers.
    standards[i].WriteRegistry(*this, sub);
    if (!WriteKeyInt(sub, kOrderValue, static_cast<int>(i))) return failed();
  }
  key.DeleteTree(kLineSetsKey);
  platform::RegKey linesKey = GetKeySubKey(key, kLineSetsKey);
  if (!linesKey.IsWritable()) return failed();
  // No order is stored for line sets, since ReadRegistry takes them in the order of the template
  // names.
  for (const LayerStandardLines& set : lineSets) {
    platform::RegKey sub = GetKeySubKey(linesKey, set.name);
    if (!sub.IsWritable()) return failed();
    set.WriteRegistry(sub);
  }
  return true;
}

// Replaces all content except name, which is not stored as a value; the caller sets it from the
// key. Missing keys leave default fit settings or empty lists.
void QntLayerCal::ReadRegistry(const platform::RegKey& key) {
  fitSettings.Default();
  layers.clear();
  const platform::RegKey fit = OpenKeySubKey(key, kFitSettingsKey);
  if (fit.IsOpen()) fitSettings.ReadRegistry(fit);

  if (const platform::RegKey layersKey = OpenKeySubKey(key, kLayersKey); layersKey.IsOpen()) {
    std::vector<uint32_t> orders;
    const std::vector<std::string> subs = layersKey.EnumSubKeys();
    for (size_t i = 0; i < subs.size(); ++i) {
      if (subs[i].size() > kMaxKeyNameLength) continue;
      const platform::RegKey sub = OpenKeySubKey(layersKey, subs[i]);
      if (!sub.IsOpen()) continue;
      LayerCal layer;
      layer.name = subs[i];
      layer.ReadRegistry(sub);
      // The fallback order i counts skipped subkeys too, so it may leave gaps, which do no harm to
      // the sorting.
      InsertByOrder(layers, orders, std::move(layer), ReadOrder(sub, i));
    }
  }

  standards.clear();
  if (const platform::RegKey standardsKey = OpenKeySubKey(key, kStandardsKey); standardsKey.IsOpen()) {
    std::vector<uint32_t> orders;
    const std::vector<std::string> subs = standardsKey.EnumSubKeys();
    for (size_t i = 0; i < subs.size(); ++i) {
      if (subs[i].size() > kMaxKeyNameLength) continue;
      const platform::RegKey sub = OpenKeySubKey(standardsKey, subs[i]);
      if (!sub.IsOpen()) continue;
      // Must come after the layers are read: the constructor makes one entry for each, and
      // ReadRegistry looks up their keys by layer name. A layer with no stored key keeps the
      // values of its own standard.
      LayerStandardCal standard(*this);
      standard.name = subs[i];
      standard.ReadRegistry(*this, sub);
      InsertByOrder(standards, orders, std::move(standard), ReadOrder(sub, i));
    }
  }

  lineSets.clear();
  if (const platform::RegKey linesKey = OpenKeySubKey(key, kLineSetsKey); linesKey.IsOpen()) {
    std::vector<std::string> templates;
    GetTemplateNames(templates);
    // Goes through the calibration's template names rather than the stored subkeys, so a stored
    // set for a template not in that list is not read.
    for (const std::string& t : templates) {
      // A template name met a second time is skipped, so no set is loaded twice.
      if (GetLineSetNum(t) >= 0) continue;
      const platform::RegKey sub = OpenKeySubKey(linesKey, t);
      if (!sub.IsOpen()) continue;
      LayerStandardLines set;
      // Needed before ReadRegistry, whose older form uses the name to update the lines.
      set.name = t;
      set.ReadRegistry(*this, sub);
      lineSets.push_back(std::move(set));
    }
  }
  SyncLineSets();
  for (LayerStandardCal& s : standards) EnsureStandardPks(s);
}

// --- Text form -----------------------------------------------------------------

bool QntLayerCal::ExportText(platform::Archive& ar) const {
  // An archive opened for loading is refused before anything is written.
  if (!ar.IsStoring()) return false;
  // Writes plain code page 1252 bytes with no length in front, so the result is a text file rather
  // than archive records.
  const auto put = [&](const std::string& text) {
    const std::string bytes = platform::Utf8ToCp1252(text);
    ar.WriteBytes(bytes.data(), bytes.size());
  };
  put(std::string(kTextHeader) + "\n");
  put("Name:\t" + name + "\n");
  for (const LayerCal& layer : layers) {
    put("Layer:\t" + layer.name + "\n");
    // A failure here leaves the text of the earlier layers in the archive; the caller has to
    // discard it.
    if (!layer.cal.ExportCoreText(ar)) return false;
  }
  return true;
}

// Exports into a memory archive and converts the bytes back to UTF-8. The clipboard text is thus
// limited to the characters code page 1252 can hold, like the exported file.
bool QntLayerCal::CopyTextToClipboard(material::Clipboard& clipboard) const {
  platform::Archive ar;
  if (!ExportText(ar)) return false;
  const std::vector<uint8_t>& bytes = ar.Buffer();
  return clipboard.SetText(
      platform::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// --- Store -----------------------------------------------------------------------

bool WriteQntLayerCal(const QntLayerCal& cal, std::string* error) {
  if (!IsValidQntLayerCalName(cal.name, error)) return false;
  // One set of name rules for both stores: a calibration kept in files may
  // move into a user's registry later.
  if (!cal.CanWriteRegistry(error)) return false;
  if (UseRegistry()) {
    platform::RegKey store = GetQntLayerCalsKey();
    if (!store.IsWritable()) {
      if (error) *error = "The store of multi-layer calibrations in the registry cannot be opened.";
      return false;
    }
    // Written whole beside the stored one first (a name with a control
    // character cannot clash with a calibration's), then put in its place.
    const std::string scratch = cal.name + "\x01";
    // Clears what an interrupted earlier save may have left, so the fresh copy starts from an
    // empty key.
    store.DeleteTree(scratch);
    bool ok = false;
    {
      platform::RegKey fresh = GetKeySubKey(store, scratch);
      ok = fresh.IsWritable() && cal.WriteRegistry(fresh, error);
    }
    if (!ok) {
      store.DeleteTree(scratch);
      // Fills in a general message only when WriteRegistry gave none, so a specific reason is not
      // overwritten.
      if (error && error->empty()) *error = "The multi-layer calibration \"" + cal.name + "\" could not be stored.";
      return false;
    }
    // The stored key may be spelled in another case. If "Steel" is stored and "STEEL" is saved,
    // the old key is deleted so that the new one is created with the new spelling.
    const std::string old = StoredKeyName(store, cal.name);
    store.DeleteTree(old);
    {
      const platform::RegKey from = OpenKeySubKey(store, scratch);
      platform::RegKey to = GetKeySubKey(store, cal.name);
      ok = from.IsOpen() && to.IsWritable() && CopyKey(from, to);
    }
    store.DeleteTree(scratch);
    if (!ok && error) *error = "The multi-layer calibration \"" + cal.name + "\" could not be stored.";
    return ok;
  }
  platform::Archive ar;
  try {
    // Serialize serves both loading and storing, so it is given a copy instead of the const
    // argument. The whole image is built in memory first, and an exception here means no file has
    // been touched.
    QntLayerCal copy(cal);
    copy.Serialize(ar);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return assay::WriteStoreFile(GetQntLayerCalFolder(), cal.name, kQntLayerCalExtension, ar.Buffer(), error);
}

// In the registry branch, false with an empty error means that the name is invalid or not stored.
// There cal is assigned only after the read is complete.
bool ReadQntLayerCal(std::string_view name, QntLayerCal& cal, std::string* error) {
  if (error) error->clear();
  if (!IsValidQntLayerCalName(name)) return false;
  if (UseRegistry()) {
    const platform::RegKey store = OpenQntLayerCalsKey();
    if (!store.IsOpen()) return false;
    const platform::RegKey key = OpenKeySubKey(store, name);
    if (!key.IsOpen()) return false;
    QntLayerCal read;
    // Takes the spelling of the stored key, not the one the caller typed.
    read.name = StoredKeyName(store, name);
    read.ReadRegistry(key);
    cal = std::move(read);
    return true;
  }
  const std::optional<std::filesystem::path> path =
      assay::FindStoreFile(GetQntLayerCalFolder(), name, kQntLayerCalExtension);
  if (!path) return false;
  return LoadQntLayerCalFile(*path, cal, error);
}

// Appends to names without clearing it. In the registry case a store that cannot be opened gives
// false and leaves names unchanged; the file case returns true even when nothing is found.
bool GetQntLayerCalList(std::vector<std::string>& names) {
  std::vector<std::string> found;
  if (UseRegistry()) {
    const platform::RegKey store = OpenQntLayerCalsKey();
    if (!store.IsOpen()) return false;
    // The filter also hides a leftover scratch key, whose control character makes it invalid as a
    // calibration name.
    for (std::string& sub : store.EnumSubKeys())
      if (IsValidQntLayerCalName(sub)) found.push_back(std::move(sub));
  } else {
    found = assay::ListStoreFiles(GetQntLayerCalFolder(), kQntLayerCalExtension);
  }
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

// Numbers are appended to the original name, not to the last attempt: with "Steel" and "Steel1" in
// the list, "Steel" becomes "Steel2". An empty name starts from the default. Nothing is reserved,
// so the result holds only for the list given.
void GetUniqueQntLayerCalName(const std::vector<std::string>& list, std::string& name) {
  if (name.empty()) name = kDefaultQntLayerCalName;
  const std::string base = name;
  int counter = 1;
  const auto taken = [&] {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return SameQntLayerCalName(e, name); });
  };
  while (taken()) name = base + std::to_string(counter++);
}

// The result of the listing is ignored, so a store that cannot be opened counts as one where the
// name is free.
bool QntLayerCalNameUsed(std::string_view name) {
  std::vector<std::string> list;
  GetQntLayerCalList(list);
  return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return SameQntLayerCalName(e, name); });
}

// Deleting a calibration that does not exist succeeds in both stores; false means an invalid name,
// a store that is not writable or a failed deletion.
bool RemoveQntLayerCal(std::string_view name, std::string* error) {
  if (!IsValidQntLayerCalName(name, error)) return false;
  if (UseRegistry()) {
    platform::RegKey store = GetQntLayerCalsKey();
    if (!store.IsWritable()) {
      if (error) *error = "The store of multi-layer calibrations in the registry cannot be opened.";
      return false;
    }
    const std::string stored = StoredKeyName(store, name);
    // The key is opened first to tell an absent calibration, which is fine, from one that could
    // not be deleted.
    if (store.OpenSub(stored).IsOpen() && !DeleteKey(store, stored)) {
      if (error) *error = "The multi-layer calibration \"" + std::string(name) + "\" could not be deleted.";
      return false;
    }
    return true;
  }
  if (!assay::FindStoreFile(GetQntLayerCalFolder(), name, kQntLayerCalExtension)) return true;
  if (!assay::RemoveStoreFile(GetQntLayerCalFolder(), name, kQntLayerCalExtension)) {
    if (error) *error = "The multi-layer calibration \"" + std::string(name) + "\" could not be deleted.";
    return false;
  }
  return true;
}

}  // namespace layers
