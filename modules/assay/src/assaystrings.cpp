/*
 * Builds one table with the module's texts, command prompts and two menus, and answers text
 * lookups from it. Small helpers make the menu entries, MakeResources fills the table with them,
 * and GetAssayResources keeps the single instance that LoadAssayString searches by id. The table
 * is built on the first request and handed out as const, so its content is settled in
 * MakeResources and nowhere else.
 */
#include "assay/assaystrings.h"

namespace assay {

namespace {

// A menu entry that stands for a command: it carries an id and no children, which sets it apart
// from a popup.
platform::MenuItemData Item(int id, const char* text) {
  platform::MenuItemData item;
  item.id = id;
  item.text = text;
  return item;
}

// A submenu: its id keeps the default of MenuItemData, since the commands are its children. They
// come by value and are moved in, so nested calls build a menu from the inside out.
platform::MenuItemData Popup(const char* text, std::vector<platform::MenuItemData> children) {
  platform::MenuItemData item;
  item.text = text;
  item.children = std::move(children);
  return item;
}

// The last four texts are keyed by command ids and hold two parts divided by a newline, a full
// sentence and then a short title; both parts must stay in that order.
platform::ResourceTable MakeResources() {
  platform::ResourceTable table("assay", {
      {kIdsQualitativeTitle, "&Qualitative"},
      {kIdsViewTitle, "&View"},
      {kIdsCalibrationsTitle, "Calibrations"},
      {kIdsCalibration, "Calibration"},
      {kIdsNoSource, "Unable to allocate source"},
      {kIdsNoCalculation, "Unable to allocate calculation"},
      {kIdsNoThicknessAnalyte, "Invalid analyte assigned for thickness measurement"},
      {kIdsNoWarnings, "No warnings"},
      {kIdsNoSourceSpectrum, "No source spectrum is assigned"},
      {kIdsUnnamed, "Unnamed"},
      {kIdsNewSample, "New Sample"},
      {kIdsCreateQntResult, "Create Quantitative Result..."},
      {kIdsNoTemplateSpectrum, "Invalid acquisition template assigned to analyte."},
      {kIdsNewCalibration, "New Calibration"},
      {kIdsZeroTotalConcentration, "The total concentration for a thickness measurement cannot be 0 wt%"},
      {kIdsIniExportFilter, "Universal Velrix Quantitative Export File (*.ini)"},
      {kIdsCalAlreadyStored, "The calibration already exists in the registry"},
      {kIdsCalAdded, "Calibration was added to the registry!"},
      {kIdsMarkedPeaksRequired, "Standard spectrum marked peaks are required"},
      {kIdsMissingSpectrum, "The results are missing an EDS spectrum"},
      {kIdsSpectrumMismatch,
       "The results spectrum does not match its associated acquisition template stored in the calibration.\n\n"
       "You may need to re-run the unknown or update the acquisition templates in the calibration"},
      {kIdsSuccess, "Success"},
      {kIdsCalNotStored, "The calibration could not be stored"},
      {kIdsStandardFactorFailed, "The standard factor could not be computed"},
      {kIdsNoThicknessPolynomial, "The calibration has no thickness polynomial"},
      {kIdsNoCalculationType, "The calibration computes neither thickness nor concentrations"},
      {kIdsWithWarnings, ", with warnings on the analytes' intensities"},
      {kIdViewCalibrations, "View and edit the stored calibrations\nView Calibrations"},
      {kIdCreateCalibration, "Create a calibration from the elements of the spectrum\nCreate Calibration"},
      {kIdRunStandards, "Acquire the standards of stored calibrations\nRun Standards"},
      {kIdCreateQntResult, "Quantify the spectrum with a stored calibration\nCreate Quantitative Result"},
  });
  // Each menu resource is a menu bar whose first popup is what the host
  // inserts into the window's menus.
  table.AddMenu(kIdrQuantitativeMenu,
                Popup("", {Popup("Quantitative", {Item(kIdCreateCalibration, "Create Calibration")})}));
  table.AddMenu(kIdrCalibrationsMenu,
                Popup("", {Popup("Calibrations", {Item(kIdViewCalibrations, "View Calibrations"),
                                                  Item(kIdRunStandards, "Run Standards...")})}));
  return table;
}

}  // namespace

// The function's static is built once, on the first call, even when threads race for it. The
// reference stays valid until the program ends, so callers may keep it.
const platform::ResourceTable& GetAssayResources() {
  static const platform::ResourceTable table = MakeResources();
  return table;
}

std::string LoadAssayString(int id) { return platform::ResourceChain::LoadModString(&GetAssayResources(), id); }

}  // namespace assay
