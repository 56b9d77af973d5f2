// The current user's store of multi-layer calibrations, by name. The user's
// record chooses the back end at every call: the registry (one key per
// calibration under "Multi-Layer Calibrations" of the user's key) or files
// (one "<name>.mal" per calibration in the user's multi-layer calibrations
// folder).
//
// Names are the identity in the store and compare without regard to case,
// as registry key names do: "metal" finds Metal.mal, ".MAL" lists as
// ".mal", and writing "Metal" replaces a stored "METAL" (no case twins).
// A name becomes a key and a file name, so the store refuses names that
// would reach elsewhere (see IsValidQntLayerCalName).
//
// Writes replace atomically: a failed write leaves the stored calibration
// as it was. Reads load into a fresh calibration and hand it over only when
// the whole of it was read.
//
// All callers run on the user-interface thread. The store is not access
// control: any operator may make any user current.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "layers/qntlayercal.h"
#include "platform/registry.h"

namespace layers {

inline constexpr const char* kQntLayerCalsKeyName = "Multi-Layer Calibrations";
inline constexpr const char* kQntLayerCalExtension = ".mal";
inline constexpr const char* kDefaultQntLayerCalName = "Multi-Layer Calibration";
// Registry key names hold at most this many characters.
inline constexpr size_t kMaxKeyNameLength = 255;

// A name that can be a registry key name: not empty, no "\", at most
// kMaxKeyNameLength bytes.
bool IsValidKeyName(std::string_view name);
// A name a stored calibration can have: a key name that is also a plain
// file name (no "/", not "." or "..", no control characters, short enough
// for its ".mal" file). why receives the reason of a refusal.
bool IsValidQntLayerCalName(std::string_view name, std::string* why = nullptr);
// Whether two store names name the same calibration (case ignored).
bool SameQntLayerCalName(std::string_view a, std::string_view b);

// True, with the calibration stored under its name, or false with a reason
// (an invalid name, a layer, standard or analyte name that cannot be a key,
// a write that failed).
bool WriteQntLayerCal(const QntLayerCal& cal, std::string* error = nullptr);
// Loads the stored calibration of that name into cal; false when there is
// none (error left empty) or it cannot be read (error says why). cal is
// changed only on success.
bool ReadQntLayerCal(std::string_view name, QntLayerCal& cal, std::string* error = nullptr);
// Appends the stored names (case-insensitively sorted); false with nothing
// appended when the registry key does not exist. A missing folder lists
// nothing and answers true.
bool GetQntLayerCalList(std::vector<std::string>& names);
// Changes name so that no entry of list equals it (case ignored): an empty
// name becomes "Multi-Layer Calibration", then the base followed by 1, 2,
// ... until free.
void GetUniqueQntLayerCalName(const std::vector<std::string>& list, std::string& name);
bool QntLayerCalNameUsed(std::string_view name);
// Deletes the stored calibration of that name (every case twin of its
// file); true also when there was none. False for an invalid name, or when
// the store's key cannot be had or a file cannot be deleted.
bool RemoveQntLayerCal(std::string_view name, std::string* error = nullptr);

// The "Multi-Layer Calibrations" key of the current user: opened when it
// exists (read-only), or created when missing (writable). Closed handles
// when it cannot be had.
platform::RegKey OpenQntLayerCalsKey();
platform::RegKey GetQntLayerCalsKey();
// The current user's multi-layer calibrations folder.
std::filesystem::path GetQntLayerCalFolder();

}  // namespace layers
