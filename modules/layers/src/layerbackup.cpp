// The multi-layer module's section of the backup file.
#include "layers/layerbackup.h"

#include "assay/storenames.h"
#include "layers/layerstore.h"

namespace layers {

namespace {

constexpr int32_t kBackupVersion = 1;
constexpr const char* kBackupName = "BackupQntLayerCals";
// The smallest ".mal" archive: version, name length, three counts.
constexpr size_t kMinCalBytes = 17;

}  // namespace

void BackupQntLayerCals(platform::Archive& ar, std::vector<std::string>* problems) {
  std::vector<std::string> names;
  GetQntLayerCalList(names);
  const auto report = [&](const std::string& text) {
    if (problems) problems->push_back(text);
  };
  if (ar.IsStoring()) {
    std::vector<QntLayerCal> cals;
    for (const std::string& name : names) {
      QntLayerCal cal;
      std::string error;
      if (ReadQntLayerCal(name, cal, &error))
        cals.push_back(std::move(cal));
      else
        report(name + ": " + (error.empty() ? std::string("cannot be read") : error));
    }
    // The count is that of the calibrations actually read, so it can be written only after the
    // loop. An unreadable one is reported and left out.
    ar << kBackupVersion << static_cast<int32_t>(cals.size());
    for (QntLayerCal& cal : cals) cal.Serialize(ar);
    return;
  }
  int32_t version = 0;
  ar >> version;
  if (version != kBackupVersion) platform::Archive::ThrowBadSchema(kBackupName);
  int32_t count = 0;
  ar >> count;
  // Rejects a damaged count before the loop. With 100 bytes left, 100 / 17 allows 5 calibrations,
  // so a count of 6 throws. Dividing avoids the overflow that multiplying the count could cause.
  if (count < 0 || static_cast<size_t>(count) > ar.Remaining() / kMinCalBytes)
    throw platform::ArchiveError(platform::ArchiveError::endOfFile, kBackupName,
                                 "The backup ends before its multi-layer calibrations do.");
  for (int32_t i = 0; i < count; ++i) {
    QntLayerCal cal;
    // Read even when the name turns out to be stored already, since the next calibration starts
    // where this one ends.
    cal.Serialize(ar);
    if (assay::FindStoreName(names, cal.name) >= 0) continue;
    std::string error;
    if (!WriteQntLayerCal(cal, &error)) {
      report((cal.name.empty() ? std::string("(no name)") : cal.name) + ": " + error);
      continue;
    }
    // Makes a second calibration of the same name later in the backup be skipped as well.
    names.push_back(cal.name);
  }
}

}  // namespace layers
