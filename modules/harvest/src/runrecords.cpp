/*
 * Loads and saves spectrometer settings, names the communication log, and looks up template kinds,
 * items, standards and sample positions. ReadINI and WriteINI use the same value names, so a
 * setting added to one needs its counterpart in the other. The name searches compare exact text
 * and give the first match, or -1 or null when there is none, which a caller has to test before
 * indexing or dereferencing.
 */
#include "harvest/runrecords.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "kolmmfc/reghelpers.h"
#include "platform/folders.h"
#include "velrix/context.h"
#include "velrix/modules.h"

namespace {

// Spectrum parts the spectrometer keeps: source, detector and optics.
constexpr int kSpectrometerParts =
    velrixeds::SPECTRUM_SOURCE | velrixeds::SPECTRUM_DETECTOR | velrixeds::SPECTRUM_OPTICS;

// The present channel and name are handed over as the defaults, so what the struct holds before
// the read matters for a value the key lacks.
void ReadRole(const platform::RegKey& key, const char* channelValue, const char* nameValue, int& channel,
              std::string& name) {
  channel = GetKeyInt(key, channelValue, channel);
  name = GetKeyString(key, nameValue, name);
}

void WriteRole(platform::RegKey& key, const char* channelValue, const char* nameValue, int channel,
               const std::string& name) {
  WriteKeyInt(key, channelValue, channel);
  WriteKeyString(key, nameValue, std::string_view(name));
}

}  // namespace

void SpectrometerStruct::ReadINI(const platform::RegKey& key) {
  // With a closed key the struct stays exactly as it was; this also covers the overload below when
  // its subkey did not open.
  if (!key.IsOpen()) return;
  spectrum.ReadDescriptionINI(key, kSpectrometerParts);
  logComm = GetKeyInt(key, "Log Communication", logComm ? 1 : 0) != 0;
  ReadRole(key, "Source Channel", "Source Instrument Name", sourceChannel, sourceName);
  ReadRole(key, "MCA Channel", "MCA Instrument Name", mcaChannel, mcaName);
  ReadRole(key, "Enclosure Channel", "Enclosure Instrument Name", enclosureChannel, enclosureName);
  ReadRole(key, "Changer Channel", "Changer Instrument Name", changerChannel, changerName);
}

void SpectrometerStruct::ReadINI() { ReadINI(OpenSubKey(velrix::GetAppKey(), kSpectrometerKey)); }

void SpectrometerStruct::WriteINI(platform::RegKey& key) const {
  spectrum.WriteINI(key, kSpectrometerParts);
  WriteKeyInt(key, "Log Communication", logComm ? 1 : 0);
  WriteRole(key, "Source Channel", "Source Instrument Name", sourceChannel, sourceName);
  WriteRole(key, "MCA Channel", "MCA Instrument Name", mcaChannel, mcaName);
  WriteRole(key, "Enclosure Channel", "Enclosure Instrument Name", enclosureChannel, enclosureName);
  WriteRole(key, "Changer Channel", "Changer Instrument Name", changerChannel, changerName);
}

// False means that the key did not open and nothing was written.
bool SpectrometerStruct::WriteINI() const {
  platform::RegKey key = GetSubKey(velrix::GetAppKey(), kSpectrometerKey);
  if (!key.IsOpen()) return false;
  WriteINI(key);
  return true;
}

// Returns null when logging is off and leaves path untouched. Otherwise the pointer refers to the
// characters of path, so the caller must keep that string alive and unchanged while using it.
const char* GetCommLogPath(std::string& path, bool logOn, std::time_t now) {
  if (!logOn) return nullptr;
  // The month names of the log's file name do not follow the desktop's
  // language, so that one day always has one log.
  static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  // tm_mon counts from 0 and tm_year from 1900: tm_mon 2 picks "March", and tm_year 100 is printed
  // as 2000.
  std::snprintf(date, sizeof date, "_%s_%02d_%04d", kMonths[local.tm_mon % 12], local.tm_mday,
                local.tm_year + 1900);
  // A new account may have no documents folder yet: it is made, or the log
  // could not open and the run would not start.
  const std::filesystem::path folder = platform::DocumentsFolder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  path = (folder / (std::string("xrfinstruments") + date + ".log")).string();
  return path.c_str();
}

int TemplateItemStruct::FindStandard(const char* standard) const {
  // Comparing a std::string with a null pointer is undefined, so null is answered before the
  // search.
  if (!standard) return -1;
  auto it = std::find(standards.begin(), standards.end(), standard);
  return it == standards.end() ? -1 : static_cast<int>(it - standards.begin());
}

int TemplateKindStruct::FindItem(const char* item) const {
  if (!item) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].name == item) return static_cast<int>(i);
  return -1;
}

const TemplateKindStruct* FindTemplateKind(const std::vector<TemplateKindStruct>& kinds, const char* kind) {
  if (!kind) return nullptr;
  for (const TemplateKindStruct& k : kinds)
    if (k.name == kind) return &k;
  return nullptr;
}

TemplateKindStruct* FindTemplateKind(std::vector<TemplateKindStruct>& kinds, const char* kind) {
  // std::as_const selects the const overload; without it this function would call itself forever.
  // Casting const away again is allowed because the vector passed in is not const.
  return const_cast<TemplateKindStruct*>(FindTemplateKind(std::as_const(kinds), kind));
}

const velrix::ModuleStruct* FindModuleByKind(const velrix::ModuleList& modules, const char* kind) {
  if (!kind) return nullptr;
  for (const velrix::ModuleStruct& module : modules.Records()) {
    if (!module.hooks.ListKind) continue;
    // Declared inside the loop so that one module's hook never sees names left by the module
    // before it.
    std::vector<std::string> items;
    std::string name;
    if (module.hooks.ListKind(&items, &name) && name == kind) return &module;
  }
  return nullptr;
}

// Gives the lowest free position from 1 up: 1, 2 and 4 in use give 3, and an empty list gives 1.
// The loop ends because n entries can block at most n numbers, so n + 1 is the furthest it goes.
int GetNextSamplePos(const std::vector<SamplePosStruct>& positions) {
  int candidate = 1;
  for (;;) {
    bool used = std::any_of(positions.begin(), positions.end(),
                            [candidate](const SamplePosStruct& p) { return p.samplePos == candidate; });
    if (!used) return candidate;
    ++candidate;
  }
}

int FindSampleName(const std::vector<SamplePosStruct>& positions, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < positions.size(); ++i)
    if (positions[i].sampleName == name) return static_cast<int>(i);
  return -1;
}
