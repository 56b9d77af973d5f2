/*
 * Turns what the user picked and typed for a sample or a standard into a position record, checked
 * against the templates that the modules offer. BuildKindList asks the modules' hooks for that
 * list, and the other functions take it as an argument. The page functions receive indexes into
 * the list but store names in the position, so a remembered position can be matched again after
 * the list is rebuilt; StillListedPositions does that matching. Indexes are therefore only good
 * for the same list they were chosen from.
 */
#include "harvest/runsetup.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "harvest/acqkeys.h"
#include "harvest/module.h"
#include "harvest/runstatus.h"
#include "platform/numbers.h"
#include "velrix/modules.h"

namespace {

// Null stands for no choice, such as index -1, as well as for an index past the end. The negative
// test comes before the cast to size_t, which would turn -1 into a huge number. The pointer is
// into kinds and lasts only while that list is unchanged.
const TemplateItemStruct* ItemAt(const std::vector<TemplateKindStruct>& kinds, int kind, int item) {
  if (kind < 0 || static_cast<size_t>(kind) >= kinds.size()) return nullptr;
  const auto& items = kinds[static_cast<size_t>(kind)].items;
  if (item < 0 || static_cast<size_t>(item) >= items.size()) return nullptr;
  return &items[static_cast<size_t>(item)];
}

// A whole number of 1 or more, written as such; 0 otherwise.
int ParseSamplePosition(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would refuse a good number.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // Trailing blanks have been stepped over by now, so anything left is foreign text: "12 " gives
  // 12, while "12a", "0", an empty text and "1000001" give 0.
  if (end == begin || (end && *end) || errno == ERANGE || value < 1 || value > 1000000) return 0;
  return static_cast<int>(value);
}

}  // namespace

// A null onlyKind takes all kinds. A kind whose hook succeeds is listed even if none of its items
// qualify, so callers must expect an empty items list. With withStandardsOnly, items that have no
// standards are left out.
std::vector<TemplateKindStruct> BuildKindList(const velrix::ModuleList& modules, const char* onlyKind,
                                              bool withStandardsOnly) {
  std::vector<TemplateKindStruct> kinds;
  for (const velrix::ModuleStruct& module : modules.Records()) {
    if (!module.hooks.ListKind) continue;
    std::vector<std::string> names;
    std::string kindName;
    if (!module.hooks.ListKind(&names, &kindName)) continue;
    if (onlyKind && kindName != onlyKind) continue;
    TemplateKindStruct kind;
    kind.name = kindName;
    for (const std::string& name : names) {
      if (!module.hooks.ListTemplatesAndStandards) continue;
      std::vector<std::string> templates, standards;
      if (!module.hooks.ListTemplatesAndStandards(name.c_str(), &templates, &standards)) continue;
      if (withStandardsOnly && standards.empty()) continue;
      kind.items.push_back({name, std::move(standards)});
    }
    kinds.push_back(std::move(kind));
  }
  return kinds;
}

// The two flags are never both true: the module's own kind gets neither, and for other kinds it
// depends on whether the sample name is one of the item's standards. An index out of range counts
// as another kind without standards, so kind -1 gives true, false.
DriftEnabling GetDriftEnabling(const std::vector<TemplateKindStruct>& kinds, int kind, int item,
                               const std::string& sampleName) {
  const bool ownKind = kind >= 0 && static_cast<size_t>(kind) < kinds.size() &&
                       kinds[static_cast<size_t>(kind)].name == LoadHarvestString(kIdsAcqTemplateKind);
  const TemplateItemStruct* chosen = ItemAt(kinds, kind, item);
  const bool standard = chosen && chosen->FindStandard(sampleName.c_str()) >= 0;
  return {!ownKind && !standard, !ownKind && standard};
}

// Works from the stored names, unlike GetDriftEnabling, which takes list indexes. A kind or item
// that is no longer listed gives false.
bool IsDriftSample(const std::vector<TemplateKindStruct>& kinds, const SamplePosStruct& position) {
  const TemplateKindStruct* kind = FindTemplateKind(kinds, position.kind.c_str());
  if (!kind) return false;
  const int item = kind->FindItem(position.item.c_str());
  return item >= 0 && kind->items[static_cast<size_t>(item)].FindStandard(position.sampleName.c_str()) >= 0;
}

std::string PositionTypeText(const std::vector<TemplateKindStruct>& kinds, const SamplePosStruct& position,
                             bool standardsMode) {
  if (!standardsMode && IsDriftSample(kinds, position)) return position.kind + LoadHarvestString(kIdsDriftSuffix);
  return position.kind;
}

// Returns 0 on success, otherwise the string id of the message, with focus naming the field to
// correct. The checks that can refuse all come before the first assignment, so a refused page
// leaves position unchanged.
int StoreSamplePage(const SamplePageValues& values, const std::vector<TemplateKindStruct>& kinds,
                    const std::vector<SamplePosStruct>& positions, const std::string& openedName,
                    SamplePosStruct& position, PositionField* focus) {
  auto refuse = [focus](int id, PositionField field) {
    if (focus) *focus = field;
    return id;
  };
  if (focus) *focus = PositionField::none;
  if (values.sampleName.empty()) return refuse(kIdsSampleNameMissing, PositionField::sampleName);
  // The name the page was opened with is already in positions, so keeping it must not count as a
  // duplicate.
  if (values.sampleName != openedName && FindSampleName(positions, values.sampleName.c_str()) >= 0)
    return refuse(kIdsSampleNameUsed, PositionField::sampleName);
  double factor = 0.0;
  // Infinity and NaN have to be stopped here, since NaN would pass both the zero and the negative
  // comparison below.
  if (!platform::ParseDouble(values.timeFactor, factor) || !std::isfinite(factor))
    return refuse(kIdsTimeFactorNegative, PositionField::timeFactor);
  if (factor == 0.0) return refuse(kIdsTimeFactorZero, PositionField::timeFactor);
  if (factor < 0.0) return refuse(kIdsTimeFactorNegative, PositionField::timeFactor);
  const int samplePos = ParseSamplePosition(values.samplePosition);
  if (samplePos < 1) return refuse(kIdsSamplePosInvalid, PositionField::samplePosition);

  const DriftEnabling enabled = GetDriftEnabling(kinds, values.kind, values.item, values.sampleName);
  position.samplePos = samplePos;
  const bool hasKind = values.kind >= 0 && static_cast<size_t>(values.kind) < kinds.size();
  position.kind = hasKind ? kinds[static_cast<size_t>(values.kind)].name : std::string();
  const TemplateItemStruct* item = ItemAt(kinds, values.kind, values.item);
  position.item = item ? item->name : std::string();
  position.sampleName = values.sampleName;
  // A box that was ticked before the kind, item or name changed is stored as false when the final
  // choice does not allow it.
  position.utilizeDrift = enabled.utilize && values.utilizeDrift;
  position.updateDrift = enabled.update && values.updateDrift;
  position.timeFactor = factor;
  position.absoluteTime = values.absolute;
  return 0;
}

// Follows the same rule as StoreSamplePage: nothing is stored until both checks pass. Time factor
// and drift flags of the position are left as they were.
int StoreStandardPage(const std::string& samplePosition, int kind, int item, int standard,
                      const std::vector<TemplateKindStruct>& kinds, SamplePosStruct& position, PositionField* focus) {
  if (focus) *focus = PositionField::none;
  const TemplateItemStruct* chosen = ItemAt(kinds, kind, item);
  if (!chosen || standard < 0 || static_cast<size_t>(standard) >= chosen->standards.size() ||
      chosen->standards[static_cast<size_t>(standard)].empty()) {
    if (focus) *focus = PositionField::sampleName;
    return kIdsStandardNameMissing;
  }
  const int samplePos = ParseSamplePosition(samplePosition);
  if (samplePos < 1) {
    if (focus) *focus = PositionField::samplePosition;
    return kIdsSamplePosInvalid;
  }
  position.samplePos = samplePos;
  // Needs no range check of its own, because ItemAt returned an item only for a valid kind.
  position.kind = kinds[static_cast<size_t>(kind)].name;
  position.item = chosen->name;
  position.sampleName = chosen->standards[static_cast<size_t>(standard)];
  return 0;
}

// Unusable text falls back to the last position: "abc" with current 4 gives 4, while "7" gives 7.
int SamplePositionOnFocusLoss(const std::string& text, int current) {
  const int value = ParseSamplePosition(text);
  return value >= 1 ? value : current;
}

// Keeps the remembered order and drops entries whose kind or item is gone, and with standards set
// also those whose sample name is no longer a standard of the item.
std::vector<SamplePosStruct> StillListedPositions(const std::vector<SamplePosStruct>& remembered,
                                                  const std::vector<TemplateKindStruct>& kinds, bool standards) {
  std::vector<SamplePosStruct> kept;
  for (const SamplePosStruct& position : remembered) {
    const TemplateKindStruct* kind = FindTemplateKind(kinds, position.kind.c_str());
    const int item = kind ? kind->FindItem(position.item.c_str()) : -1;
    if (item < 0) continue;
    // kind cannot be null here, as a missing kind set item to -1 and was skipped above.
    if (standards && kind->items[static_cast<size_t>(item)].FindStandard(position.sampleName.c_str()) < 0) continue;
    kept.push_back(position);
  }
  return kept;
}
