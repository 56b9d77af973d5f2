// The handle tables of sources and calculations, and the result texts.
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "atomdata/atomdata.h"
#include "physcore/physcore.h"

namespace physcore {
namespace {

// A table of shared objects by handle.  Handles are never reused within a
// process (until the 32-bit range wraps), so a stale handle finds nothing.
template <class T>
class HandleTable {
 public:
  // The search for a free handle and the insertion share one lock, so two threads cannot receive
  // the same number. The loop steps over 0, which stands for no handle, and over numbers still in
  // the map. On a new table the first call returns 1 and leaves next_ at 2.
  Handle Add(std::shared_ptr<const T> object) {
    std::lock_guard lock(mutex_);
    Handle h = next_;
    while (h == 0 || map_.count(h)) h = h == std::numeric_limits<Handle>::max() ? 1 : h + 1;
    next_ = h == std::numeric_limits<Handle>::max() ? 1 : h + 1;
    map_.emplace(h, std::move(object));
    return h;
  }
  // The shared pointer is copied while the lock is held, so the caller's copy keeps the object
  // alive even if another thread calls Remove straight afterwards.
  std::shared_ptr<const T> Get(Handle h) const {
    if (h == 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = map_.find(h);
    return it == map_.end() ? nullptr : it->second;
  }
  void Remove(Handle h) {
    // It must stay declared before the lock: locals are destroyed in reverse order, so the mutex
    // is released first and a long destructor does not hold up other threads.
    std::shared_ptr<const T> keep;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = map_.find(h);
    if (it == map_.end()) return;
    keep = std::move(it->second);
    map_.erase(it);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Handle, std::shared_ptr<const T>> map_;
  Handle next_ = 1;
};

// The table is a function-local static, built on first use in a thread-safe way, so calls made
// during static initialisation find it ready.
HandleTable<Source>& Sources() {
  static HandleTable<Source> table;
  return table;
}
HandleTable<CalcStruct>& Calculations() {
  static HandleTable<CalcStruct> table;
  return table;
}

// Callers that do not want the message may pass null.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

// The returned pointers refer to string literals: they stay valid for the whole run and must not
// be freed.
const char* ResultText(int code) {
  switch (code) {
    case kSuccess: return "Success";
    case kNoCalculation: return "No FP calculation was allocated";
    case kNotPerformed: return "No calculation was performed";
    case kZeroIntensity: return "Total count rate is zero";
    case kException: return "Exception within FP";
    case kNoConvergenceC: return "Failed to converge in computing concentrations";
    case kStandardIntensityError: return "Error computing standard reference intensities";
    case kNoConvergenceThickness: return "Failed to converge computing thickness";
    case kInvalidInput: return "Invalid computations passed to FP routines";
    case kZeroTotal: return "The total concentration of a material is 0";
    case kStopped: return "The computation was stopped";
    default: return "Unknown FP result";
  }
}

// Returns 0 on failure, with the reason in error; success clears error. An exception from the
// Source constructor is turned into that text instead of reaching the caller.
Handle AllocateSource(double tubeVoltageKV, std::span<const FPSourcePt> continuum, std::span<const FPSourcePt> lines,
                      int sourceType, std::string* error, SourceLines lineScale) {
  if (sourceType != kXRaySource) {
    SetError(error, "only X-ray sources can be computed");
    return 0;
  }
  try {
    // Both spans are copied into vectors, so the caller's arrays need not outlive the call.
    auto src = std::make_shared<const Source>(tubeVoltageKV, std::vector<FPSourcePt>(continuum.begin(), continuum.end()),
                                              std::vector<FPSourcePt>(lines.begin(), lines.end()), lineScale);
    SetError(error, "");
    return Sources().Add(std::move(src));
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return 0;
  }
}

// Source 0 is accepted and builds the calculation with a null source, while a nonzero handle that
// is not in the table is an error. Without this distinction a freed source would pass silently for
// no source.
Handle AllocateCalculation(double incidenceDeg, double takeoffDeg, Handle source,
                           std::span<const FPAnalyteStruct> analytes, std::span<const FPKnownStruct> knowns,
                           const std::string& differenceAnalyte, double totalWeight,
                           std::shared_ptr<const atomdata::ElementDBase> dbase, std::string* error) {
  try {
    std::shared_ptr<const Source> src;
    if (source != 0) {
      src = Sources().Get(source);
      if (!src) {
        SetError(error, "the source handle is not allocated");
        return 0;
      }
    }
    if (!dbase) dbase = atomdata::GetDBaseSnapshot();
    CalcStruct::Inputs in;
    in.incidenceDeg = incidenceDeg;
    in.takeoffDeg = takeoffDeg;
    in.analytes.assign(analytes.begin(), analytes.end());
    in.knowns.assign(knowns.begin(), knowns.end());
    in.differenceAnalyte = differenceAnalyte;
    in.totalWeight = totalWeight;
    auto calc = std::make_shared<const CalcStruct>(std::move(in), std::move(src), std::move(dbase));
    SetError(error, "");
    return Calculations().Add(std::move(calc));
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return 0;
  }
}

// Drops only the table's reference. Whoever still holds a shared pointer from GetSource can go on
// using the object, which is destroyed with its last owner.
void FreeSource(Handle source) {
  if (source != 0) Sources().Remove(source);
}
void FreeCalculation(Handle calculation) {
  if (calculation != 0) Calculations().Remove(calculation);
}

bool IsCalcAllocated(Handle calculation) { return Calculations().Get(calculation) != nullptr; }

// Looks only at the first i entries. With handles {5, 7, 5} and handle 5, i = 2 gives true and i =
// 0 gives false.
bool IsCalcUsed(const Handle* handles, unsigned i, Handle handle) {
  if (!handles) return false;
  for (unsigned k = 0; k < i; ++k)
    if (handles[k] == handle) return true;
  return false;
}

std::shared_ptr<const CalcStruct> GetCalculation(Handle calculation) { return Calculations().Get(calculation); }
std::shared_ptr<const Source> GetSource(Handle source) { return Sources().Get(source); }

AttenuationStruct* BuildAttenuationStruct(Handle calculation, AttenuationStruct::TransmissionFunction transmission,
                                          std::vector<double> edges) {
  auto calc = GetCalculation(calculation);
  if (!calc) return nullptr;
  return BuildAttenuationStruct(*calc, std::move(transmission), std::move(edges));
}

// The caller owns the returned table and releases it with FreeAttenuationStruct. A failed
// construction gives null, not an exception.
AttenuationStruct* BuildAttenuationStruct(const CalcStruct& calculation,
                                          AttenuationStruct::TransmissionFunction transmission,
                                          std::vector<double> edges) {
  try {
    return new AttenuationStruct(calculation, std::move(transmission), std::move(edges));
  } catch (const std::exception&) {
    return nullptr;
  }
}

void FreeAttenuationStruct(AttenuationStruct* table) { delete table; }

}  // namespace physcore
