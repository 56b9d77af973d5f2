/*
 * Holds the English texts of the material forms and their printout in one table and looks them up
 * by id. FormString is the way the forms reach a text, and it converts the table's UTF-8 into a
 * wxString.
 */
#include "material/ui/formstrings.h"

namespace material::ui {

// Some entries are patterns rather than finished texts: "Thickness (%s):" needs a unit put in, and
// the printed total weight doubles its percent sign so that one remains after formatting. A change
// to such a text must keep its placeholders in number, order and type.
const platform::ResourceTable& GetFormResources() {
  // Built on the first call and kept until the program ends, so references and pointers into the
  // table stay usable between calls. Initialisation of a local static is thread-safe in C++.
  static const platform::ResourceTable table(
      "materialforms",
      {
          {kIdsFormStandard, "Standard"},
          {kIdsFormEmpty, "Empty"},
          {kIdsFormAnalyte, "Analyte"},
          {kIdsFormKnown, "Known Constituent"},
          {kIdsStandardNoName, "The standard must have a name"},
          {kIdsStandardNameUsed, "The entered standard name is already used"},
          {kIdsAnalyteNoName, "The analyte must have a name"},
          {kIdsAnalyteNameUsed, "The entered analyte name is already used"},
          {kIdsElementUsed, "The selected element is already used by another analyte"},
          {kIdsMaterialNoName, "A material name must be specified"},
          {kIdsBadKnownStoich, "Bad stoichimetry for known constituent"},
          {kIdsBadDifferenceStoich, "Bad stoichiometry for difference analyte"},
          {kIdsCalibrationNameUsed, "The specified calibration name is already used"},
          {kIdsColumnC, "C (wt%)"},
          {kIdsColumnCError, "C Error (wt%)"},
          {kIdsColumnI, "I (cps)"},
          {kIdsColumnIError, "I Error (cps)"},
          {kIdsThicknessLabel, "Thickness (%s):"},
          {kIdsThicknessErrorLabel, "Thickness Error (%s):"},
          {kIdsStartingThicknessLabel, "Starting Thickness (%s):"},
          {kIdsColumnCShort, "C"},
          {kIdsColumnCErrorShort, "C Error"},
          {kIdsConcentrations, "Concentrations"},
          {kIdsStartingConcentrations, "Starting Concentrations"},
          {kIdsStandardCalibration, "Standard Calibration"},
          {kIdsCalibration, "Calibration"},
          {kIdsDriftCorrections, "Drift Corrections"},
          {kIdsColumnDrift, "Drift"},
          {kIdsColumnCorrectionDate, "Correction Date"},
          {kIdsNoCorrection, "None"},
          {kIdsBadNumber, "Please enter a number."},
          {kIdsNumberRange, "Please enter a number between %s and %s."},
          {kIdsNameTooLong, "Please enter no more than %d characters."},
          {kIdsColumnName, "Name"},
          {kIdsColumnElement, "Element"},
          {kIdsColumnStoichiometry, "Stoichiometry"},
          {kIdsColumnAnalytes, "Analytes"},
          {kIdsPrintMaterialHeader, "Velrix Material"},
          {kIdsPrintMaterialTitle, "Material"},
          {kIdsPrintName, "Name: %s"},
          {kIdsPrintTotalWeight, "Total Weight (wt%%): %0.6lg"},
          {kIdsPrintDifference, "Difference Analyte: %s"},
          {kIdsPrintThickness, "Thickness (%s): %0.6lg"},
          {kIdsPrintDensity, "Density (kg/m\xC2\xB3): %0.6lg"},
          {kIdsPrintAnalytes, "Analytes"},
          {kIdsPrintKnowns, "Known Constituents"},
          {kIdsPrintStandards, "Standards"},
      });
  return table;
}

// An id that is not in the table gives an empty string rather than an error, so a forgotten entry
// shows up only as a blank label or message.
wxString FormString(int id) {
  const std::string* text = GetFormResources().FindString(id);
  // The conversion has to be from UTF-8 because the density text carries a superscript three as
  // two bytes.
  return text ? wxString::FromUTF8(*text) : wxString();
}

}  // namespace material::ui
