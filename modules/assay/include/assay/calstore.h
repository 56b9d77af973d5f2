// The current user's store of named EDS calibrations. The user's record
// chooses the back end afresh at every call ("Use Registry"): one key per
// calibration below the user's key "Calibrations" (the calibration's
// registry form), or one ".cal" archive per calibration in the user's
// calibrations folder.
//
// Names compare without regard to case (storenames.h): "Alloy" and "ALLOY"
// are one calibration in both back ends. A name that is not valid for the
// back end (storenames.h) is refused before anything is touched.
//
// Reporting: a function given an error string fills it and shows nothing
// (automated runs, callers that report themselves); without one, a failure
// of the file back end is shown with ShowMessage. Reads go into a copy, so a
// failed read leaves the caller's calibration as it was; writes replace the
// stored calibration whole (the file atomically), so a failed write leaves
// the stored one as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assay/materialcal.h"
#include "platform/registry.h"

namespace assay {

// String 6525, the base of a name made for an unnamed calibration.
inline constexpr int kIdsCalibrationName = 6525;
inline constexpr const char* kCalibrationsKeyName = "Calibrations";
inline constexpr const char* kCalFileExtension = ".cal";

// Stores the calibration under its own name, replacing the stored one of
// that name. False when it could not be stored.
bool WriteCal(const MaterialCal& cal, std::string* error = nullptr);
// Loads the stored calibration of that name. False for an empty or refused
// name, a calibration not stored (no message) or one that cannot be read
// (reported); the calibration is then unchanged.
bool ReadCal(const char* name, MaterialCal& cal, std::string* error = nullptr);
// Appends the stored names. Registry: false (nothing appended) while there
// is no "Calibrations" key; files: true, also for a missing folder.
bool GetCalList(std::vector<std::string>& names);
// Changes name so that no entry of list equals it without regard to case:
// an empty name becomes "Calibration"; then the first base followed by 1,
// 2, ... until no entry equals it (the counter never restarts).
void GetUniqueCalName(const std::vector<std::string>& list, std::string& name);
// True when a stored calibration has that name (any case).
bool CalNameUsed(const char* name);
// Deletes the stored calibration of that name; false when it was not there
// or could not be removed.
bool RemoveCal(const std::string& name);
// True when at least one calibration is stored.
bool AnyCalStored();

// Stores the calibration under newName (its own name when empty) and then,
// when the name changed, removes the calibration stored under the old name:
// a rename that cannot be stored loses nothing. The calibration takes the
// new name only when it was stored. False with the reason otherwise.
bool CommitCal(MaterialCal& cal, const std::string& newName, std::string* error = nullptr);

// Told of every calibration written or removed through this store (its
// name), so that a window showing an older copy can read it again instead
// of writing that copy back over the change. One listener; null removes it.
using CalStoreListener = std::function<void(const std::string& name)>;
void SetCalStoreListener(CalStoreListener listener);

// The "Calibrations" key of the current user: Open gives a closed handle
// when it does not exist, Get creates it.
platform::RegKey OpenCalsKey();
platform::RegKey GetCalsKey();
// The current user's calibrations folder.
std::filesystem::path GetCalFolder();
// Whether the current user keeps calibrations in the registry.
bool UseRegistryCals();

}  // namespace assay
