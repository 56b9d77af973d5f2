/*
 * Keeps the energy calibration of a spectrometer channel as a list of entries sorted by energy,
 * each with a factor, an offset and a date. The list is saved as one binary registry value under a
 * key made from instrument name and channel. AssignInstrumentCal() ties it together: it derives an
 * entry from a measured spectrum, loads the stored list, merges the entry and writes the list
 * back.
 */
#include "harvest/calblock.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "harvest/correctiontables.h"
#include "harvest/runrecords.h"
#include "kolmmfc/reghelpers.h"
#include "velrix/context.h"
#include "velrixeds/markedpeaks.h"
#include "velrixeds/spectrum.h"

static_assert(std::endian::native == std::endian::little,
              "calibration blocks are stored little-endian");
// Entries are copied to and from the registry as raw memory, so a changed struct size would make
// stored blocks unreadable.
static_assert(sizeof(CalBlockStruct) == kCalBlockEntryBytes);

namespace {

int32_t Now32() { return static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))); }

constexpr const char* kValueName = "Calibration Block";

}  // namespace

CalBlockStruct::CalBlockStruct() : date(Now32()) {}

CalBlockStruct::CalBlockStruct(double energyKeV, double factorIn, double offsetEV)
    : energy(energyKeV), factor(factorIn), offset(offsetEV), date(Now32()) {}

// A null instrument counts as an empty name. "X" with channel 2 gives "X Channel 2".
std::string CalBlockKeyName(const char* instrument, int channel) {
  return std::string(instrument ? instrument : "") + " Channel " + std::to_string(channel);
}

std::vector<uint8_t> CalBlockArray::ToBytes() const {
  std::vector<uint8_t> bytes(entries.size() * kCalBlockEntryBytes);
  for (size_t i = 0; i < entries.size(); ++i) {
    CalBlockStruct e = entries[i];
    // Cleared in the copy so that equal entries give equal bytes.
    e.padding = 0;
    std::memcpy(bytes.data() + i * kCalBlockEntryBytes, &e, kCalBlockEntryBytes);
  }
  return bytes;
}

// All or nothing: a length that is not a whole number of entries returns false and keeps the
// present list. Empty input is valid and empties the list.
bool CalBlockArray::FromBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.size() % kCalBlockEntryBytes != 0) return false;
  std::vector<CalBlockStruct> read(bytes.size() / kCalBlockEntryBytes);
  for (size_t i = 0; i < read.size(); ++i) {
    std::memcpy(&read[i], bytes.data() + i * kCalBlockEntryBytes, kCalBlockEntryBytes);
    read[i].padding = 0;
  }
  entries = std::move(read);
  return true;
}

// With no key or no usable value the entries stay as they were, so start from an empty block to
// get only stored data.
void CalBlockArray::ReadRegistry(const char* instrument, int channel) {
  platform::RegKey key =
      OpenSubKey(OpenSubKey(velrix::GetAppKey(), kSpectrometerKey), CalBlockKeyName(instrument, channel));
  if (!key.IsOpen()) return;
  std::optional<std::vector<uint8_t>> value = key.GetBinary(kValueName);
  if (value) FromBytes(*value);
}

bool CalBlockArray::WriteRegistry(const char* instrument, int channel) const {
  platform::RegKey key =
      GetSubKey(GetSubKey(velrix::GetAppKey(), kSpectrometerKey), CalBlockKeyName(instrument, channel));
  if (!key.IsOpen()) return false;
  return key.SetBinary(kValueName, ToBytes());
}

// Relies on the list being sorted and keeps it so. With entries at 5 and 10, energy 7 goes in at
// index 1. An energy that IsEqual() accepts replaces that entry's values and date; this is tested
// before the break, so an entry a trace higher still counts as the same.
int CalBlockArray::SetEntry(double energyKeV, double factor, double offsetEV) {
  size_t i = 0;
  for (; i < entries.size(); ++i) {
    CalBlockStruct& e = entries[i];
    if (velrixeds::IsEqual(e.energy, energyKeV)) {
      e.factor = factor;
      e.offset = offsetEV;
      e.date = Now32();
      return static_cast<int>(i);
    }
    if (e.energy > energyKeV) break;
  }
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), CalBlockStruct(energyKeV, factor, offsetEV));
  return static_cast<int>(i);
}

void CalBlockArray::GetNearest(double energyKeV, double& factor, double& offsetEV) const {
  factor = 1.0;
  offsetEV = 0.0;
  const CalBlockStruct* best = nullptr;
  double bestDistance = 0.0;
  for (const CalBlockStruct& e : entries) {
    const double distance = std::fabs(e.energy - energyKeV);
    // The strict comparison gives a tie to the earlier entry: with entries at 4 and 6, energy 5
    // takes the one at 4. An empty list leaves factor 1 and offset 0.
    if (!best || distance < bestDistance) {
      best = &e;
      bestDistance = distance;
    }
  }
  if (best) {
    factor = best->factor;
    offsetEV = best->offset;
  }
}

bool AssignInstrumentCal(const velrixeds::Spectrum& spectrum) {
  // A spectrum without range or channels gives no factor (it would divide
  // by zero and store an infinite gain).
  double energy = 0.0, factor = 1.0, offset = 0.0;
  if (!SpectrumCalEntry(spectrum, energy, factor, offset)) return false;
  SpectrometerStruct spectrometer;
  spectrometer.ReadINI();
  CalBlockArray block;
  // WriteRegistry() replaces the whole value, so the stored entries must be loaded first or those
  // at other energies would be lost.
  block.ReadRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel);
  block.SetEntry(energy, factor, offset);
  return block.WriteRegistry(spectrometer.mcaName.c_str(), spectrometer.mcaChannel);
}
