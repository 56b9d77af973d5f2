// The records with which the acquisition module describes a spectrometer and
// a run: which instrument plays which role, the positions of a run with the
// acquisition templates derived for them, and the template kinds, items and
// standards that the run set-up offers.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "velrixeds/spectrum.h"

class wxDocument;
namespace velrix {
class ModuleList;
struct ModuleStruct;
}  // namespace velrix

// The subkey of the application key that holds the role assignment and the
// instrument calibration blocks.
inline constexpr const char* kSpectrometerKey = "EDS Spectrum Acquisition";
// The item kind of the acquisition module's own templates.
inline constexpr const char* kAcqTemplateKind = "Acquisition Template";
// The capability names of the four roles, as drivers publish them.
inline constexpr const char* kMCACapability = "MCA Counts";
inline constexpr const char* kSourceCapability = "X-ray Source";
inline constexpr const char* kEnclosureCapability = "XRF Enclosure";
inline constexpr const char* kChangerCapability = "Sample Changer";

// Which instrument (driver assignment name) and channel plays each role of
// the spectrometer; an empty name means no instrument. Every user builds a
// fresh record and reads it: nothing caches the assignment.
class SpectrometerStruct {
public:
  // With no stored settings, new templates start from a tube setting that
  // a small X-ray tube takes (30 kV, 0.5 mA) rather than from the generic
  // spectrum description's 10 kV and 20 mA, which exceed such a tube's
  // current and take a quarter of an hour to ramp at the generator's rise
  // rate.
  SpectrometerStruct() {
    spectrum.source.voltage = kNewTemplateVoltage;
    spectrum.source.current = kNewTemplateCurrent;
  }
  static constexpr double kNewTemplateVoltage = 30.0;  // kV
  static constexpr double kNewTemplateCurrent = 0.5;   // mA
  SpectrometerStruct(const SpectrometerStruct&) = delete;
  SpectrometerStruct& operator=(const SpectrometerStruct&) = delete;

  int sourceChannel = -1;
  std::string sourceName;
  int mcaChannel = -1;
  std::string mcaName;
  int enclosureChannel = -1;
  std::string enclosureName;
  int changerChannel = -1;
  std::string changerName;
  bool logComm = true;  // write the instruments' communication log during runs
  // The spectrometer's default source, detector and optics settings.
  velrixeds::Spectrum spectrum;

  // Under the application key's "EDS Spectrum Acquisition". A missing key
  // leaves every field, a missing value its field.
  void ReadINI();
  void ReadINI(const platform::RegKey& key);
  // False when the key cannot be created.
  bool WriteINI() const;
  void WriteINI(platform::RegKey& key) const;
};

// The path of the day's communication log: null (path untouched) when
// logging is off; else the documents folder, "xrfinstruments", the date as
// "_<Month>_<dd>_<yyyy>" (English month name, local time) and ".log".
const char* GetCommLogPath(std::string& path, bool logOn, std::time_t now = std::time(nullptr));

// One acquisition template of a run position.
struct AcqTemplatePosStruct {
  enum State { waiting = 0, running = 1, done = 2 };
  std::string name;
  int state = waiting;
  bool operator==(const AcqTemplatePosStruct&) const = default;
};

// One position of a run.
struct SamplePosStruct {
  int samplePos = -1;  // sample-changer position (1 and up)
  // The settings the run starts from; before each hand-over of a result
  // the acquired spectrum is copied here.
  velrixeds::Spectrum spectrum;
  std::string kind;  // template kind as a module names it
  std::string item;  // the template (own kind) or the owning module's item
  std::string sampleName;
  // Where the owning module keeps the result; for the own kind the file of
  // the acquired spectrum (".eds" added without extension). Empty: not saved.
  std::string resultName;
  double timeFactor = 1.0;  // seconds (absolute) or multiplier of the template's time
  bool absoluteTime = false;
  bool utilizeDrift = true;
  bool updateDrift = true;
  bool exitWhenComplete = false;
  bool closeWhenComplete = false;
  // The owning module writes its results INI (or the error INI of a failed
  // run) beside the result only when this is set.
  bool writeResults = false;
  bool deleteResultFirst = false;
  bool energyCalRun = false;
  double calEnergy1 = -1.0;  // keV
  double calEnergy2 = -1.0;  // keV; used only when greater than 0
  std::vector<AcqTemplatePosStruct> templates;
  wxDocument* resultDoc = nullptr;  // returned by the owning module; not owned
};

struct TemplateItemStruct {
  std::string name;
  std::vector<std::string> standards;
  // Index of the first standard of exactly that name, -1 when none.
  int FindStandard(const char* standard) const;
};

struct TemplateKindStruct {
  std::string name;
  std::vector<TemplateItemStruct> items;
  // Index of the first item of exactly that name, -1 when none.
  int FindItem(const char* item) const;
};

// The first kind of that name, null when none.
const TemplateKindStruct* FindTemplateKind(const std::vector<TemplateKindStruct>& kinds, const char* kind);
TemplateKindStruct* FindTemplateKind(std::vector<TemplateKindStruct>& kinds, const char* kind);

// The first loaded module (in load order) whose list hook answers true and
// names exactly that kind; null when none.
const velrix::ModuleStruct* FindModuleByKind(const velrix::ModuleList& modules, const char* kind);

// The smallest position number from 1 up that no position uses.
int GetNextSamplePos(const std::vector<SamplePosStruct>& positions);
// Index of the first position of exactly that sample name, -1 when none.
int FindSampleName(const std::vector<SamplePosStruct>& positions, const char* name);
