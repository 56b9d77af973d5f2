// Strings and menus of the quantification module's windows: the document
// strings and frame menus of the calibration, calibrations-window and
// result templates, the tree labels, the context menus of the trees and the
// status texts of the frames' commands. The table joins the application's
// resource chain when the windows are installed.
#pragma once

#include <string>

#include <wx/string.h>

#include "platform/resources.h"

namespace assayui {

// Document strings and frame menus (same ids).
inline constexpr int kIdrCalsWindow = 6005;
inline constexpr int kIdrCalDocument = 6007;
inline constexpr int kIdrQntDocument = 6008;

// Tree labels.
inline constexpr int kIdsReductionItem = 6515;
inline constexpr int kIdsTemplatesItem = 6712;
inline constexpr int kIdsSourceItem = 6713;
inline constexpr int kIdsOpticsItem = 6714;
inline constexpr int kIdsDetectorItem = 6715;
inline constexpr int kIdsPasteSpectrumInto = 6516;  // "Paste Spectrum into '%s'"
// Paste texts of the edit menu.
inline constexpr int kIdsPasteCalibration = 6565;
inline constexpr int kIdsPasteAnalyte = 6566;
inline constexpr int kIdsPasteKnown = 6567;
inline constexpr int kIdsPasteStandard = 6568;
inline constexpr int kIdsPasteIntoSpectrum = 6569;
inline constexpr int kIdsPasteImportCalibration = 6571;
inline constexpr int kIdsPasteSample = 6683;
inline constexpr int kIdsPasteDetector = 6799;
inline constexpr int kIdsVerifyCalibration = 6797;
inline constexpr int kIdsNoProblems = 6796;
inline constexpr int kIdsNoCalProblems = 6685;
// Verification boxes: "Error!..." / "Warning!..." and the object labels.
inline constexpr int kIdsVerifyError = 6724;
inline constexpr int kIdsVerifyWarning = 6725;
inline constexpr int kIdsLabelKnown = 6726;
inline constexpr int kIdsLabelStandard = 6727;
inline constexpr int kIdsLabelAnalyte = 6728;
inline constexpr int kIdsLabelTemplate = 6729;
// Texts of this program.
inline constexpr int kIdsConfirmDeleteCal = 6910;
inline constexpr int kIdsConfirmDeleteSample = 6911;
inline constexpr int kIdsSampleNameEmpty = 6912;
inline constexpr int kIdsSampleNameUsed = 6913;
inline constexpr int kIdsSampleNameIsStandard = 6914;
inline constexpr int kIdsSaveFailed = 6915;
inline constexpr int kIdsDeleteCaption = 6916;
inline constexpr int kIdsIniFailed = 6917;
inline constexpr int kIdsCalNameUsed = 6918;
inline constexpr int kIdsCalStoredAs = 6919;
inline constexpr int kIdsCalReportTitle = 6573;
// The sample's result report.
inline constexpr int kIdsReportName = 6502;
inline constexpr int kIdsReportHeading = 6740;
inline constexpr int kIdsReportTitle = 6741;
inline constexpr int kIdsReportSample = 6742;
inline constexpr int kIdsReportCalibration = 6743;
inline constexpr int kIdsReportIntensity = 6745;
inline constexpr int kIdsReportConcentration = 6746;
inline constexpr int kIdsReportThickness = 6748;
inline constexpr int kIdsReportThicknessIntensity = 6749;
inline constexpr int kIdsReportThicknessAnalyte = 6753;
inline constexpr int kIdsReportBulk = 6757;
inline constexpr int kIdsReportTotal = 6744;
inline constexpr int kIdsReportIterations = 6747;
inline constexpr int kIdsReportStatus = 6750;
inline constexpr int kIdsReportWarnings = 6751;
inline constexpr int kIdsReportNoWarnings = 6752;

// Context menus of the calibration tree (calibrations window / document).
inline constexpr int kIdrAnalyteContext = 6001;
inline constexpr int kIdrKnownContext = 6002;
inline constexpr int kIdrStandardContext = 6003;
inline constexpr int kIdrMaterialContext = 6004;
inline constexpr int kIdrStandardSpectrumContext = 6009;
inline constexpr int kIdrAnalytesFolderContext = 6010;
inline constexpr int kIdrKnownsFolderContext = 6011;
inline constexpr int kIdrStandardsFolderContext = 6012;
inline constexpr int kIdrCalsMaterialContext = 6013;
inline constexpr int kIdrCalsAnalytesFolderContext = 6014;
inline constexpr int kIdrCalsKnownsFolderContext = 6015;
inline constexpr int kIdrCalsStandardsFolderContext = 6016;
inline constexpr int kIdrCalContext = 6017;
inline constexpr int kIdrCalsContext = 6018;
inline constexpr int kIdrSampleContext = 6019;
inline constexpr int kIdrUnknownSpectrumContext = 6020;
inline constexpr int kIdrTemplateContext = 6021;
inline constexpr int kIdrReductionContext = 6530;
inline constexpr int kIdrDetectorContext = 6532;

// Commands of the documents and frames (suite numbers).
inline constexpr int kIdCmdProperties = 1904;
inline constexpr int kIdCmdPlotLogY = 1928;
inline constexpr int kIdCmdPlotCPS = 1930;
inline constexpr int kIdCmdAddToRegistry = 6432;
inline constexpr int kIdCmdComputeResults = 6435;
inline constexpr int kIdCmdDetermineIntensities = 6436;
inline constexpr int kIdCmdFirstSamplePaste = 6439;
inline constexpr int kIdCmdAddCalibration = 6463;
inline constexpr int kIdCmdAddCalToRegistry = 6467;
inline constexpr int kIdCmdCreateSourceFile = 6492;
inline constexpr int kIdCmdFirstStndPaste = 6804;
inline constexpr int kIdCmdUpdateAcq = 6825;
inline constexpr int kIdCmdSaveAcqTemplates = 6826;
inline constexpr int kIdCmdMarkStndPeaks = 6827;
inline constexpr int kIdCmdFitStndPeaks = 6828;
inline constexpr int kIdCmdClearStndMarks = 6829;
inline constexpr int kIdCmdClearStndFits = 6830;
inline constexpr int kIdCmdVerifyCal = 6831;
// At most this many templates get a paste command of their own: the ids
// after each range belong to other commands.
inline constexpr int kMaxPasteTemplates = 20;

const platform::ResourceTable& GetAssayUiResources();
// A text of the table (UTF-8 inside, as wx text); "" when it has none.
wxString AssayUiString(int id);
std::string AssayUiText(int id);

}  // namespace assayui
