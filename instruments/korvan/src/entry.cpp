// The plug-in entry points of the Korvan driver.
#include "korvan_devices.h"

#include "devices/drivers.h"

#if KORVAN_WITH_PAGES
#include "korvan/ui/korvanpages.h"
#endif

#include <ctime>

// C linkage keeps the entry points' names unmangled, so that a loader can look them up by plain
// name. The visibility attribute keeps them exported even in a build that hides symbols by
// default.
#define KORVAN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace korvan;

#if KORVAN_WITH_PAGES
namespace {
// The devices answer CreateEditPage with their pages once the plug-in is loaded.
const bool g_pagesInstalled = (InstallKorvanPages(), true);
}  // namespace
#endif

// The instrument name is also what stored assignments carry, so changing it would part them from
// this driver.
KORVAN_EXPORT bool GetDeviceInfo(DeviceDriverInfoStruct* info) {
  info->instrument = "Korvan RCL Interface";
  info->instrumentMaker = "Korvan Analytical";
  info->driverMaker = "Halvex Inc.";
  info->driverDescription = "Instrumentation driver for the Korvan Spectrometer RCL Interface";
  info->driverVersion = "1.0.0";
  // tm counts years from 1900 and months from 0, so 108, 10 and 11 mean 11 November 2008. With
  // tm_isdst at -1, mktime works out daylight saving itself.
  std::tm date{};
  date.tm_year = 2008 - 1900;
  date.tm_mon = 10;
  date.tm_mday = 11;
  date.tm_isdst = -1;
  info->driverDate = std::mktime(&date);
  info->interfaces = InstrSerial;
  info->autoIdentify = false;
  return true;
}

KORVAN_EXPORT bool EnumerateIn(InCapsCallback callback, void* user) {
  InCaps caps{"MCA Counts", "Counts", {InChannelCaps{0, 16, 0.0, 1, 1}}};
  return callback(caps, user);
}

// One caps object is reused for the three roles, and a callback that returns false ends the
// enumeration there. The names must equal those BuildOutInstrument compares with, or a listed role
// could not be built.
KORVAN_EXPORT bool EnumerateOut(OutCapsCallback callback, void* user) {
  OutCaps caps{"X-ray Source", "", {OutChannelCaps{0, 10.0, 0.0}}};
  if (!callback(caps, user)) return false;
  caps.name = "XRF Enclosure";
  caps.channels = {OutChannelCaps{0, 10.0, 0.0}};
  if (!callback(caps, user)) return false;
  caps.name = "Sample Changer";
  caps.channels = {OutChannelCaps{0, 10.0, 0.0}};
  return callback(caps, user);
}

// The capability is passed on unchecked, since there is only one input role. Channels from 1 up
// give null, in line with the single channel 0 that EnumerateIn declares.
KORVAN_EXPORT BaseEventDevice* BuildInInstrument(const char* listKey, LogStruct* log, const std::string& resource,
                                                 int, const std::string& capability, int channel) {
  if (channel >= 1) return nullptr;
  return new KorvanModuleEventDev(listKey, log, resource, capability, channel);
}

// An unknown capability gives null, as does a channel from 1 up.
KORVAN_EXPORT BaseEventDevice* BuildOutInstrument(const char* listKey, LogStruct* log, const std::string& resource,
                                                  const std::string& capability, int channel) {
  if (channel >= 1) return nullptr;
  if (capability == "X-ray Source") return new KorvanGeneratorEventDev(listKey, log, resource, capability, channel);
  if (capability == "XRF Enclosure") return new KorvanEnclosureEventDev(listKey, log, resource, capability, channel);
  if (capability == "Sample Changer") return new KorvanChangerEventDev(listKey, log, resource, capability, channel);
  return nullptr;
}
