// What the user describes before a run of samples or standards: the
// template kinds, items and standard names the loaded modules offer, which
// drift check boxes a position's choice allows, and the checks a position
// passes before it is kept. The dialogs that show them are in the module's
// window library; these rules need no windows.
#pragma once

#include <string>
#include <vector>

#include "harvest/runrecords.h"

namespace velrix {
class ModuleList;
}

// Texts of the position dialogs and of the runs they start.
enum RunSetupStringIds {
  kIdsSampleConfiguration = 4315,    // "Sample Configuration"
  kIdsSampleTab = 4316,              // "Sample %u"
  kIdsStandardTab = 4318,            // "Standard %d"
  kIdsSamplesLabel = 4319,           // "Samples"
  kIdsPositionColumn = 4322,         // "Position"
  kIdsTypeColumn = 4323,             // "Type"
  kIdsTemplateColumn = 4324,         // "Template"
  kIdsSampleColumn = 4343,           // "Sample"
  kIdsSampleNameMissing = 4346,      // "A sample name must be specified"
  kIdsSampleNameUsed = 4347,         // "The specified sample name is already used"
  kIdsStandardsLabel = 4348,         // "Standards"
  kIdsStandardColumn = 4352,         // "Standard"
  kIdsDriftSuffix = 4353,            // " (Drift)"
  kIdsStandardConfiguration = 4354,  // "Standard Configuration"
  kIdsAbsolute = 4386,               // "Absolute"
  kIdsMultiplicative = 4387,         // "Multiplicative"
  kIdsTimeLabel = 4388,              // "Time (sec.):"
  kIdsTimeFactorLabel = 4389,        // "Time Factor:"
  kIdsTimeFactorZero = 4390,         // "The time factor or time cannot be zero"
  kIdsTimeFactorNegative = 4480,     // "The time factor or time must be a number above zero"
  kIdsSamplePosInvalid = 4481,       // "The sample position must be a whole number of 1 or more"
  kIdsStandardNameMissing = 4482,    // "A standard must be chosen"
};

// The kinds of every loaded module in load order, each with the items its
// list hook names and their standards (from the template hook; an item the
// hook refuses is left out). With onlyKind, only kinds of exactly that
// name; withStandardsOnly drops items without standards. A kind is listed
// even when none of its items remains.
std::vector<TemplateKindStruct> BuildKindList(const velrix::ModuleList& modules, const char* onlyKind = nullptr,
                                              bool withStandardsOnly = false);

// What the sample page shows for a chosen kind (index into kinds, -1 for
// none), item (index into that kind's items, -1 for none) and typed sample
// name.
struct DriftEnabling {
  bool utilize = false;  // "Utilize drift corrections"
  bool update = false;   // "Update drift corrections"
};
DriftEnabling GetDriftEnabling(const std::vector<TemplateKindStruct>& kinds, int kind, int item,
                               const std::string& sampleName);

// A position of a samples run whose sample is one of its item's standards:
// it measures the drift standard.
bool IsDriftSample(const std::vector<TemplateKindStruct>& kinds, const SamplePosStruct& position);
// The Type column of the changer list: the kind, with " (Drift)" for a
// drift sample in samples mode.
std::string PositionTypeText(const std::vector<TemplateKindStruct>& kinds, const SamplePosStruct& position,
                             bool standardsMode);

// Where a refused entry of a position page puts the focus.
enum class PositionField { none, samplePosition, sampleName, timeFactor };

// The values of the sample page as typed and chosen.
struct SamplePageValues {
  std::string samplePosition;  // the field's text
  int kind = -1;
  int item = -1;
  std::string sampleName;
  std::string timeFactor;  // the field's text, C locale
  bool absolute = false;
  bool utilizeDrift = false;
  bool updateDrift = false;
};

// Checks the sample page's values against the other positions (the one
// being edited had openedName when the page opened) and, when they pass,
// stores them into position. A check box the choice disables is stored
// cleared, so that only explicit drift standards update the corrections.
// 0 when stored, else the id of the refusal's text with the field in focus.
int StoreSamplePage(const SamplePageValues& values, const std::vector<TemplateKindStruct>& kinds,
                    const std::vector<SamplePosStruct>& positions, const std::string& openedName,
                    SamplePosStruct& position, PositionField* focus);

// The same for the standard page: position, kind, item and the chosen
// standard (index into the item's standards, -1 for none). The drift flags
// keep their values: the owning module decides from the standard flag.
int StoreStandardPage(const std::string& samplePosition, int kind, int item, int standard,
                      const std::vector<TemplateKindStruct>& kinds, SamplePosStruct& position, PositionField* focus);

// The sample position a field's text gives when the field loses the focus:
// the page's own when the text is not a number of 1 or more.
int SamplePositionOnFocusLoss(const std::string& text, int current);

// The positions of the last run that the kinds still offer, in their
// order, for the changer dialog of the next run of the same mode: a
// position whose kind or item is gone is left out, and in standards mode
// one whose standard its item no longer lists.
std::vector<SamplePosStruct> StillListedPositions(const std::vector<SamplePosStruct>& remembered,
                                                  const std::vector<TemplateKindStruct>& kinds, bool standards);
