// The texts of the material and calibration forms and of the material
// printout, by string id.
#pragma once

#include <wx/string.h>

#include "platform/resources.h"

namespace material::ui {

// Numbers the texts that the forms and the printout show, so that code names a string by id and
// FormString turns the id into text from the table of GetFormResources. The enum is unscoped over
// int, so an id passes straight to FormString or to a form's Fail, but any other int compiles
// there too and an unknown one yields an empty text. Each value is written out and the list is
// grouped by use, not sorted, so a new entry shifts no other; its number must be unused here and
// have its text in the table.
enum FormStringIds : int {
  kIdsFormStandard = 5433,
  kIdsFormEmpty = 5441,
  kIdsFormAnalyte = 5431,
  kIdsFormKnown = 5432,
  // CheckStandardName answers this id or the next as a plain int and keeps 0 for a pass, so
  // neither may become 0.
  kIdsStandardNoName = 5409,
  kIdsStandardNameUsed = 5410,
  kIdsAnalyteNoName = 5411,
  kIdsAnalyteNameUsed = 5412,
  // The last of the three CheckAnalyte refusals: an element clash gives 5413 only when the element
  // was changed, so an analyte that keeps its loaded element is not refused for it.
  kIdsElementUsed = 5413,
  kIdsMaterialNoName = 5417,
  kIdsBadKnownStoich = 5519,
  kIdsBadDifferenceStoich = 5518,
  kIdsCalibrationNameUsed = 5443,
  kIdsColumnC = 5434,
  kIdsColumnCError = 5464,
  kIdsColumnI = 5445,
  kIdsColumnIError = 5465,
  kIdsThicknessLabel = 5466,
  kIdsThicknessErrorLabel = 5467,
  kIdsStartingThicknessLabel = 5516,
  kIdsColumnCShort = 5469,
  kIdsColumnCErrorShort = 5468,
  kIdsConcentrations = 5513,
  kIdsStartingConcentrations = 5514,
  kIdsStandardCalibration = 5444,
  kIdsCalibration = 5442,
  kIdsDriftCorrections = 5460,
  kIdsColumnDrift = 5461,
  kIdsColumnCorrectionDate = 5462,
  kIdsNoCorrection = 5463,
  kIdsBadNumber = 5901,
  kIdsNumberRange = 5902,
  kIdsNameTooLong = 5903,
  // The reduction forms.
  kIdsCalcConcentrations = 5470,
  kIdsCalcThickness = 5471,
  kIdsCalcBoth = 5472,
  // The acquisition-template forms.
  kIdsTemplateSource = 5455,
  kIdsTemplateOptics = 5456,
  kIdsTemplateDetector = 5457,
  kIdsNotAssigned = 5450,
  kIdsDefaultSource = 5451,
  kIdsEnergyKeV = 5452,
  kIdsIntensity = 5453,
  kIdsIntegratedIntensity = 5454,
  kIdsEfficiency = 5459,
  kIdsBadDetectorMedium = 5458,
  // The analyte calibration views.
  kIdsCalibrationAxis = 5490,
  kIdsColumnStandard = 5493,
  kIdsAlphaAnalyteFor = 5494,
  kIdsAlphaAnalyte = 5495,
  kIdsPlotCheck = 5496,
  kIdsPlotNoCalibration = 5497,
  kIdsPlotLachance = 5498,
  kIdsPlotRasberry = 5499,
  kIdsIntensityAxis = 5500,
  kIdsConcentrationAxis = 5501,
  kIdsCOverIAxis = 5502,
  kIdsCOverOnePlusCAxis = 5503,
  kIdsExportStandardLine = 5505,
  kIdsAlphaCalibrationFor = 5506,
  kIdsAlphaCalibration = 5507,
  kIdsAlphaCoefficients = 5508,
  kIdsInstrumentCoefficients = 5509,
  kIdsBetaCoefficients = 5510,
  kIdsCoefficientsForMethod = 5511,
  kIdsNoneDefined = 5512,
  kIdsTPolyIntensityAxis = 5515,
  kIdsPlotTPoly = 5522,
  kIdsThicknessAxis = 5524,
  kIdsTPolyAnalyteFor = 5525,
  kIdsTPolyAnalyte = 5526,
  kIdsTPolyCalibration = 5527,
  kIdsTPolyCalibrationFor = 5528,
  kIdsConfirmDrift = 5529,
  // The printout.
  kIdsColumnName = 5401,
  kIdsColumnElement = 5402,
  kIdsColumnStoichiometry = 5403,
  kIdsColumnAnalytes = 5414,
  kIdsPrintMaterialHeader = 5427,
  kIdsPrintMaterialTitle = 5426,
  kIdsPrintName = 5428,
  kIdsPrintTotalWeight = 5429,
  kIdsPrintDifference = 5430,
  kIdsPrintThickness = 5447,
  kIdsPrintDensity = 5448,
  // Continues the run 5901 to 5903 used further up, so the next free number after that run is
  // 5907, not 5904.
  kIdsPrintAnalytes = 5904,
  kIdsPrintKnowns = 5905,
  kIdsPrintStandards = 5906,
};

// The forms' string table (joins the resource chain with the module).
const platform::ResourceTable& GetFormResources();
// A text of the table by id, as UTF-8 decoded; "" for an unknown id.
wxString FormString(int id);

}  // namespace material::ui
