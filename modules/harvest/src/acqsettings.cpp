/*
 * Loads, stores, compares and applies an acquisition template, which joins a name, a spectrum, MCA
 * settings, a drift list and four device blocks. AcqSettings::Serialize() reads several layouts,
 * chosen by a leading schema number, and hands the MCA part to InstrumentCal, which has its own
 * schema number. ReadFile() and WriteFile() wrap it for ".acq" files and turn archive errors into
 * a message. InitSpec() then carries the MCA settings over into the spectrum that will be
 * measured.
 */
#include "harvest/acqsettings.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "devices/device.h"
#include "harvest/acqkeys.h"
#include "kolmmfc/reghelpers.h"

namespace {

constexpr const char* kSettingsSchemaName = "AcqSettingsSerialize";
constexpr const char* kMCASchemaName = "InstrumentCalSerialize";

// Values outside the two types move to the nearest one: 7 becomes 1 and -3 becomes 0.
int ClampTimeType(int type) { return std::clamp(type, 0, 1); }

// Zero is allowed and stands for a spectrum without channels.
bool BinsInRange(int bins) { return bins >= 0 && bins <= InstrumentCal::kMaxBins; }

// The order of these calls is the file layout. Loading and storing share it, so a change here
// makes existing files unreadable.
void SerializeBlocks(platform::Archive& ar, AcqSettings& s) {
  SerializeDeviceBlock(ar, s.mcaBlock);
  SerializeDeviceBlock(ar, s.sourceBlock);
  SerializeDeviceBlock(ar, s.enclosureBlock);
  SerializeDeviceBlock(ar, s.changerBlock);
}

}  // namespace

// --- MCA settings ------------------------------------------------------------

void InstrumentCal::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // The last zero is the reserved field that the loading branch reads and discards for schema 5.
    ar << int32_t{5} << int32_t{timeType} << time << int32_t{bins} << energy << int32_t{0};
    return;
  }
  int32_t schema = 0;
  ar >> schema;
  if (schema < 1 || schema > 5) platform::Archive::ThrowBadSchema(kMCASchemaName);
  int32_t type = 0, n = 0;
  double t = 0.0, value = 0.0;
  ar >> type >> t >> n >> value;
  // A negative or absurd number of bins would make a spectrum that cannot
  // be allocated: the record is damaged.
  if (!BinsInRange(n))
    throw platform::ArchiveError(platform::ArchiveError::badIndex, ar.Name(),
                                 "the MCA settings hold an impossible number of bins (" + std::to_string(n) + ")");
  // Leftover fields differ by schema: three doubles in 1, one double in 2, none in 3 and 4, one
  // integer in 5. They must be consumed even though they are unused, because the archive may go on
  // with other data right behind them.
  double dropped = 0.0;
  if (schema == 1)
    for (int i = 0; i < 3; ++i) ar >> dropped;
  if (schema == 2) ar >> dropped;
  if (schema == 5) {
    int32_t reserved = 0;
    ar >> reserved;
  }
  timeType = ClampTimeType(type);
  time = t;
  bins = n;
  // Schemas 1 to 3 held the bin width (eV per channel) instead of the range.
  const double range = schema <= 3 ? n * value * 0.001 : value;
  // The spectrum's gain (range x 1000 / bins, eV per channel) is derived
  // from the range: a range that gives no finite gain gives a spectrum
  // without channels.
  if (!std::isfinite(range * 1000.0))
    throw platform::ArchiveError(platform::ArchiveError::badIndex, ar.Name(),
                                 "the MCA settings hold an energy range that is not a finite number");
  // A schema 3 record with 1000 bins of width 10 gives 1000 x 10 x 0.001 = 10; from schema 4 on
  // the stored value is taken as it is.
  energy = range;
}

// The current members serve as fallbacks for type, time and bins, and a number of bins out of
// range is ignored.
void InstrumentCal::ReadRegistry(const platform::RegKey& key) {
  timeType = ClampTimeType(GetKeyInt(key, "Time Type", timeType));
  time = GetKeyDouble(key, "Time", time);
  const int n = GetKeyInt(key, "Number of Bins", bins);
  if (BinsInRange(n)) bins = n;
  // Zero is the fallback here because it triggers the older "Bin Width" value below. The bins must
  // already be read by then, as the width is multiplied by them.
  energy = GetKeyDouble(key, "Energy", 0.0);
  if (energy == 0.0) energy = GetKeyDouble(key, "Bin Width", 0.0) * bins * 0.001;
  if (!std::isfinite(energy * 1000.0)) energy = 0.0;  // no range: the spectrum keeps no gain from it
}

void InstrumentCal::WriteRegistry(platform::RegKey& key) const {
  WriteKeyInt(key, "Time Type", timeType);
  WriteKeyDouble(key, "Time", time);
  WriteKeyInt(key, "Number of Bins", bins);
  WriteKeyDouble(key, "Energy", energy);
}

// The spectrum's times are reset for a new measurement. A range of 20 over 2000 bins gives a gain
// of 10 eV per channel. With bins out of range the spectrum is left untouched.
void InstrumentCal::ApplyToSpectrum(velrixeds::Spectrum& spectrum) const {
  if (!BinsInRange(bins)) return;
  spectrum.SetNPts(static_cast<unsigned>(bins));
  spectrum.countTime = 0.0;
  spectrum.liveTime = 0.0;
  spectrum.energy = energy;
  // Without channels there is no gain to derive; the spectrum keeps its own.
  if (bins > 0) spectrum.gain = energy * 1000.0 / bins;
  spectrum.test.creationDate = std::time(nullptr);
}

// --- The template --------------------------------------------------------------

AcqSettings::AcqSettings() = default;
AcqSettings::~AcqSettings() = default;

void AcqSettings::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kArchiveVersion << name;
    drift.Serialize(ar);
    SerializeBlocks(ar, *this);
    spectrum.Serialize(ar);
    mcaSettings.Serialize(ar);
    return;
  }
  int32_t schema = 0;
  ar >> schema;
  if (schema < 1 || schema > kArchiveVersion) platform::Archive::ThrowBadSchema(kSettingsSchemaName);
  // Cleared before the switch because schemas 1 and 2 carry no drift data and schema 3 has entries
  // without a date; old drift values would otherwise stay in the loaded template. The name is kept
  // for schema 1, which has none.
  drift.drifts.clear();
  drift.date = 0;
  if (schema >= 2) ar >> name;
  switch (schema) {
    case 3:
      drift.SerializeEntries(ar);
      break;
    case 4:
    case 5:
      drift.date = ar.ReadTime();
      drift.SerializeEntries(ar);
      if (schema == 5) SerializeBlocks(ar, *this);
      break;
    // The same layout as the storing branch: the drift list reads its own header here, while
    // schemas 3 to 5 had its parts written directly.
    case 6:
      drift.Serialize(ar);
      SerializeBlocks(ar, *this);
      break;
    default:
      break;
  }
  spectrum.Serialize(ar);
  mcaSettings.Serialize(ar);
}

// Compares every part of the template, though the spectrum only in the parts chosen by
// kTemplateSpectrumParts.
int AcqSettings::operator!=(const AcqSettings& o) const {
  return name != o.name || !spectrum.IsEqual(kTemplateSpectrumParts, o.spectrum) || mcaSettings != o.mcaSettings ||
         drift != o.drift || mcaBlock != o.mcaBlock || sourceBlock != o.sourceBlock ||
         enclosureBlock != o.enclosureBlock || changerBlock != o.changerBlock;
}

// Narrower than operator!=: counting time, time type, drift and device blocks are ignored, so
// changing only the time from 60 to 120 is no difference here.
bool AcqSettings::IsDifferent(const AcqSettings& o) const {
  return name != o.name || !spectrum.IsEqual(kTemplateSpectrumParts, o.spectrum) ||
         mcaSettings.bins != o.mcaSettings.bins || mcaSettings.energy != o.mcaSettings.energy;
}

// Name, drift list and device blocks are kept.
void AcqSettings::Clear(const velrixeds::Spectrum& from) {
  mcaSettings.Default();
  spectrum = from;
}

void AcqSettings::AssignTemplate(const velrixeds::Spectrum& from) {
  // An empty name makes MakeUniqueTemplateName() start from the default name instead of numbering
  // the old one.
  name.clear();
  MakeUniqueTemplateName(name);
  spectrum = from;
  mcaSettings.timeType = InstrumentCal::liveTime;
  mcaSettings.time = from.liveTime;
  // The limit is applied while the count is still unsigned, so a huge count cannot turn negative
  // in the cast. It also keeps the value acceptable to ApplyToSpectrum().
  mcaSettings.bins = static_cast<int>(std::min<unsigned>(from.GetNPts(), InstrumentCal::kMaxBins));
  mcaSettings.energy = from.energy;
}

void AcqSettings::InitSpec() { mcaSettings.ApplyToSpectrum(spectrum); }

// The drift data are looked up by name, so the name must be set before this call.
void AcqSettings::LoadAcqTemplate() { drift.LoadAcqTemplate(name.c_str()); }

// --- The ".acq" file -----------------------------------------------------------

bool AcqSettings::ReadFile(const std::filesystem::path& path, std::string* error) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::load);
    // Loaded into a copy: a damaged file changes nothing. Schemas without
    // device blocks keep the blocks held before, as the archive defines.
    AcqSettings loaded(*this);
    loaded.Serialize(ar);
    *this = std::move(loaded);
    return true;
  } catch (const platform::ArchiveError& e) {
    if (error) *error = "The acquisition template \"" + path.string() + "\" cannot be read: " + e.what();
    return false;
  } catch (const std::exception& e) {
    if (error) *error = "The acquisition template \"" + path.string() + "\" cannot be read: " + e.what();
    return false;
  }
}

bool AcqSettings::WriteFile(const std::filesystem::path& path, std::string* error) const {
  std::string reason;
  try {
    platform::Archive ar = platform::Archive::OpenFile(path, platform::Archive::store);
    try {
      // Serialize() is not const, since it also loads, so storing works on a copy.
      AcqSettings copy(*this);
      copy.Serialize(ar);
      // Closing belongs inside the inner try: a failure while closing then aborts the archive just
      // as a failed write does.
      ar.Close();
      return true;
    } catch (...) {
      ar.Abort();
      // After the abort only an ArchiveError becomes a message below; other exceptions go on to
      // the caller.
      throw;
    }
  } catch (const platform::ArchiveError& e) {
    reason = e.what();
  }
  if (error) *error = "The acquisition template \"" + path.string() + "\" cannot be written: " + reason;
  return false;
}
