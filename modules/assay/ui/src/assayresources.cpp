/*
 * Builds the module's whole table of user-interface resources in code: display strings, the three
 * frame menu bars and the context menus of the trees, each filed under a numeric id. Small helpers
 * make menu entries as plain values, and these lists are copied and joined into larger menus, so a
 * shared fragment can appear in several. The table is filled once, on the first request, and is
 * read-only afterwards. Text lookups go through that one table, and InstallWindowResources passes
 * its address on to the program's resource chain.
 */
#include "assayui/assayresources.h"

#include <wx/defs.h>

#include "material/ui/materialframe.h"
#include "velrix/coreresources.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/appcommands.h"

namespace assayui {

namespace {

using material::ui::kIdCmdAbort;
using material::ui::kIdCmdAddAnalyte;
using material::ui::kIdCmdAddKnown;
using material::ui::kIdCmdAddStandard;
using material::ui::kIdCmdEditCopy;
using material::ui::kIdCmdEditCut;
using material::ui::kIdCmdEditDelete;
using material::ui::kIdCmdEditPaste;
using material::ui::kIdCmdMoveDown;
using material::ui::kIdCmdMoveUp;
using material::ui::kIdCmdPenetration;
using material::ui::kIdCmdRefresh;
using velrix::FromWxId;

// The four fields are id, text, child entries and separator flag. A command has an id and no
// children.
platform::MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
// A separator is told by the last flag; its id of 0 and its empty text carry nothing.
platform::MenuItemData Separator() { return {0, "", {}, true}; }
// A popup has id 0 because it opens its children and sends no command. The list is taken by value
// and moved in, so a caller that passes a named vector keeps its own copy.
platform::MenuItemData Popup(const char* title, std::vector<platform::MenuItemData> items) {
  return {0, title, std::move(items), false};
}
// A context menu resource: a bar with one popup.
platform::MenuItemData Context(const char* title, std::vector<platform::MenuItemData> items) {
  // Two levels are needed: the outer entry stands for the bar, without id or text, and its single
  // child is the titled popup that holds the items. FrameMenu returns the same shape with several
  // popups.
  return {0, "", {Popup(title, std::move(items))}, false};
}

// The edit block of a context menu on one item. EditItems("Analyte") gives Copy Analyte, Cut
// Analyte, Delete Analyte and a plain Paste, which names no kind.
std::vector<platform::MenuItemData> EditItems(const char* kind, bool withPaste = true) {
  // The prefix literals can only be concatenated with a std::string; adding two char pointers
  // would not compile.
  const std::string k(kind);
  std::vector<platform::MenuItemData> items = {{kIdCmdEditCopy, "Copy " + k, {}, false},
                                               {kIdCmdEditCut, "Cut " + k, {}, false},
                                               {kIdCmdEditDelete, "Delete " + k, {}, false}};
  if (withPaste) items.push_back(Item(kIdCmdEditPaste, "Paste"));
  return items;
}

// Appends b to a and returns the result. Because a is a copy, the shared lists in MakeTable stay
// unchanged however often they are joined, and a list may be joined with itself. No separator is
// put between the two parts; callers add one where they want it.
std::vector<platform::MenuItemData> Join(std::vector<platform::MenuItemData> a,
                                         const std::vector<platform::MenuItemData>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The frame menus: what the calibrations window, a calibration document and
// a result document show (calsWindow, calDocument, result).
platform::MenuItemData FrameMenu(int kind) {
  // Kind 0 is the calibrations window, 1 a calibration document and 2 a result. With both flags
  // false the kind is 1, so a test of !result covers 0 and 1, and a test of !cals covers 1 and 2.
  const bool cals = kind == 0;
  const bool result = kind == 2;
  // Stock toolkit ids pass through FromWxId before they enter the table; the module's own command
  // ids go in as they are. In the texts, & marks the mnemonic letter and the part after the tab is
  // the shortcut.
  std::vector<platform::MenuItemData> file = {Item(FromWxId(wxID_NEW), "&New\tCtrl+N"),
                                              Item(FromWxId(wxID_OPEN), "&Open...\tCtrl+O"),
                                              Item(FromWxId(wxID_CLOSE), "&Close"),
                                              Item(FromWxId(wxID_SAVE), "&Save\tCtrl+S")};
  if (!cals) file.push_back(Item(FromWxId(wxID_SAVEAS), "Save &As..."));
  file.push_back(Separator());
  file.push_back(Item(velrixeds::kCmdSaveBackup, "Save Velrix Backup..."));
  // Neither flag singles out the calibration document, hence the direct comparison.
  if (kind == 1) file.push_back(Item(kIdCmdAddToRegistry, "Add to Re&gistry"));
  // A result offers its calibration for storing; the two calibration kinds offer their acquisition
  // templates in the same place.
  if (result)
    file.push_back(Item(kIdCmdAddCalToRegistry, "Add Calibration to Registry"));
  else
    file.push_back(Item(kIdCmdSaveAcqTemplates, "Add Acquisition &Templates to Registry"));
  // The closing part is common to all kinds. With it, and counting separators, File has 7 + 8 = 15
  // entries for kind 0, 9 + 8 = 17 for kind 1 and 8 + 8 = 16 for kind 2.
  file = Join(file, {Separator(), Item(velrixeds::kCmdVelrixSettings, "&Velrix Settings..."), Separator(),
                     Item(FromWxId(wxID_PRINT), "&Print...\tCtrl+P"), Item(FromWxId(wxID_PREVIEW), "Print Pre&view"),
                     Item(velrixeds::kCmdPrintOptions, "Print &Options..."), Separator(),
                     Item(FromWxId(wxID_EXIT), "E&xit")});
  std::vector<platform::MenuItemData> edit;
  // The separator is added inside this block, so a result's Edit menu, which has no Add commands,
  // starts with Copy and not with a stray line.
  if (!result) {
    edit = {Item(kIdCmdAddAnalyte, "Add Analyte"), Item(kIdCmdAddKnown, "Add Known Constituent"),
            Item(kIdCmdAddStandard, "Add Standard")};
    if (cals) edit.push_back(Item(kIdCmdAddCalibration, "Add Calibration"));
    edit.push_back(Separator());
  }
  // The frame's Edit menu uses the toolkit's stock ids, while the context menus name their edit
  // commands by the kIdCmdEdit constants. A change to edit handling has to consider both sets.
  edit = Join(edit, {Item(FromWxId(wxID_COPY), "&Copy\tCtrl+C"), Item(FromWxId(wxID_CUT), "Cu&t\tCtrl+X"),
                     Item(FromWxId(wxID_DELETE), "&Delete\tDel"), Item(FromWxId(wxID_PASTE), "&Paste\tCtrl+V")});
  std::vector<platform::MenuItemData> calibration = {Item(kIdCmdVerifyCal, "Verify Calibration")};
  // Goes in before the join below, so that it stays in the first group beside Verify Calibration.
  if (!result) calibration.push_back(Item(kIdCmdUpdateAcq, "Update Acquisition Templates in Calibration"));
  calibration = Join(calibration, {Separator(), Item(kIdCmdMarkStndPeaks, "Mark Standard Peaks from Analytes"),
                                   Item(kIdCmdClearStndMarks, "Clear Standard Marked Peaks"),
                                   Item(kIdCmdFitStndPeaks, "Set Standard Line Intensities"),
                                   Item(kIdCmdClearStndFits, "Clear Standard Fitted Peaks"), Separator(),
                                   Item(kIdCmdPenetration, "Determine Penetration Depth..."),
                                   Item(kIdCmdAbort, "Abort Analysis")});
  // The order of the pushes is the order on the bar: Quantitative has to be added before View and
  // Help to stand between Calibration and View.
  std::vector<platform::MenuItemData> bar = {Popup("&File", file), Popup("&Edit", edit),
                                             Popup("Calibration", calibration)};
  // Abort Analysis appears here under the same id as in the Calibration popup, so in a result
  // window both entries are one command.
  if (result)
    bar.push_back(Popup("Quantitative", {Item(kIdCmdDetermineIntensities, "Determine Unknown Line Intensities"),
                                         Item(kIdCmdComputeResults, "Compute Results"),
                                         Item(kIdCmdAbort, "Abort Analysis")}));
  std::vector<platform::MenuItemData> view = {Item(kIdCmdPlotCPS, "Plot Y-Axis as cps"),
                                              Item(kIdCmdPlotLogY, "Plot Y-Axis as Log"), Separator(),
                                              Item(velrixeds::kCmdDisplayOptions, "&Display Options..."),
                                              Item(kIdCmdProperties, "&Properties...")};
  // Added before the separator, so that Refresh joins the group above and Customize Toolbar keeps
  // a group of its own.
  if (cals) view.push_back(Item(kIdCmdRefresh, "&Refresh"));
  view.push_back(Separator());
  view.push_back(Item(velrix::kCmdViewCustomize, "&Customize Toolbar..."));
  bar.push_back(Popup("&View", view));
  bar.push_back(Popup("&Help", {Item(FromWxId(wxID_HELP_CONTENTS), "&Help Topics"), Separator(),
                                Item(velrixeds::kCmdCheckForUpdates, "Check for &Updates..."),
                                Item(velrixeds::kCmdGoToWebsite, "&Go To Website..."), Separator(),
                                Item(FromWxId(wxID_ABOUT), "&About Velrix EDS...")}));
  return {0, "", std::move(bar), false};
}

// Fills the table in three steps: the fixed strings, the strings of the numbered paste commands,
// then the menus. It is called once, from GetAssayUiResources.
platform::ResourceTable MakeTable() {
  // The document entries are fields split by line breaks, and an empty field still holds its
  // place: the result's third is empty, and dropping it would shift the rest. The sixth is the
  // type id; CreateQntDocFromRunPos asks for "VelrixEDS.qnt.4", so the two must agree. In command
  // entries a line break divides the long description from the short name. Texts with %s or %d are
  // formats whose arguments must match in number, order and type; "%%" becomes one percent sign
  // once formatted.
  platform::ResourceTable table("assayui", {
      {kIdrCalsWindow,
       "\nVelrix EDS Calibration\nNew Velrix EDS Calibration\nCalibration Files (*.cal)\n.cal\nVelrixEDS.cal.4\n"
       "Velrix EDS Calibration"},
      {kIdrCalDocument,
       "\nVelrix EDS Calibration\nNew Velrix EDS Calibration\nCalibration Files (*.cal)\n.cal\nVelrixEDS.cal.4\n"
       "Velrix EDS Calibration"},
      {kIdrQntDocument,
       "\nVelrix Quantitative Result\n\nQuantitative Result Files (*.qnt)\n.qnt\nVelrixEDS.qnt.4\n"
       "Velrix Quantitative Result"},
      {kIdsReductionItem, "Reduction"},
      {kIdsTemplatesItem, "Acquisition Templates"},
      {kIdsSourceItem, "Source"},
      {kIdsOpticsItem, "Optics"},
      {kIdsDetectorItem, "Detector"},
      {kIdsPasteSpectrumInto, "Paste Spectrum into '%s'"},
      {kIdsPasteCalibration, "&Paste Calibration\tCtrl-V"},
      {kIdsPasteAnalyte, "&Paste Analyte\tCtrl-V"},
      {kIdsPasteKnown, "&Paste Known Constituent\tCtrl-V"},
      {kIdsPasteStandard, "&Paste Standard\tCtrl-V"},
      {kIdsPasteIntoSpectrum, "&Paste Into Current Spectrum\tCtrl-V"},
      {kIdsPasteImportCalibration, "&Paste Import Calibration\tCtrl-V"},
      {kIdsPasteSample, "&Paste Sample\tCtrl-V"},
      {kIdsPasteDetector, "&Paste Detector"},
      {kIdsNoProblems, "No problems detected with this quantitative result"},
      {kIdsNoCalProblems, "No problems detected with this calibration"},
      {kIdsVerifyCalibration, "Verify Calibration"},
      {kIdsVerifyError, "Error!\n\n%s: %s\n\n%s"},
      {kIdsVerifyWarning, "Warning!\n\n%s: %s\n\n%s"},
      {kIdsLabelKnown, "Known Constituent"},
      {kIdsLabelStandard, "Standard"},
      {kIdsLabelAnalyte, "Analyte"},
      {kIdsLabelTemplate, "Acquisition Template"},
      {kIdsConfirmDeleteCal, "Delete the stored calibration \"%s\"?\n\nThe deletion cannot be undone."},
      {kIdsConfirmDeleteSample, "Delete the sample \"%s\" with its spectra and results?"},
      {kIdsSampleNameEmpty, "A sample needs a name."},
      {kIdsSampleNameUsed, "Another sample is already named \"%s\"."},
      {kIdsSampleNameIsStandard, "\"%s\" is the name of a standard of the calibration."},
      {kIdsSaveFailed, "The result document could not be saved as %s."},
      {kIdsDeleteCaption, "Delete"},
      {kIdsCalNameUsed, "Another stored calibration is named \"%s\"."},
      {kIdsCalStoredAs,
       "A stored calibration is already named \"%s\": this copy was stored under the name \"%s\"."},
      {kIdsCalReportTitle, "Velrix EDS Calibration"},
      {kIdsReportName, "Name"},
      {kIdsReportHeading, "Velrix EDS Quantitative Results"},
      {kIdsReportTitle, "Quantitative Results"},
      {kIdsReportSample, "Sample Name: %s"},
      {kIdsReportCalibration, "Calibration: %s"},
      {kIdsReportIntensity, "Intensity (cps)"},
      {kIdsReportConcentration, "Concentration"},
      {kIdsReportThickness, "Thickness (%s): %s"},
      {kIdsReportThicknessIntensity, "Thickness Analyte Intensity (cps): %s"},
      {kIdsReportThicknessAnalyte, "Thickness Analyte: %s"},
      {kIdsReportBulk, "Thickness: Bulk"},
      {kIdsReportTotal, "Total Concentration (wt%%): %s"},
      {kIdsReportIterations, "Iterations: %d"},
      {kIdsReportStatus, "Status: %s"},
      {kIdsReportWarnings, "Warnings:"},
      {kIdsReportNoWarnings, "Warnings: None"},
      {kIdsIniFailed, "The results INI file could not be written: %s"},
      {kIdCmdPlotLogY, "Plot the y-axis logarithmically\nPlot Y-Axis as Log"},
      {kIdCmdPlotCPS, "Plot the y-axis in counts per second\nPlot Y-Axis as cps"},
      {kIdCmdProperties, "Edit the description of the selected spectrum\nProperties"},
      {kIdCmdAddToRegistry, "Store a copy of this calibration with the stored calibrations\nAdd to Registry"},
      {kIdCmdAddCalibration, "Store a new empty calibration\nAdd Calibration"},
      {kIdCmdAddCalToRegistry, "Store the calibration of this sample\nAdd Calibration to Registry"},
      {kIdCmdComputeResults, "Compute the results of the sample\nCompute Results"},
      {kIdCmdDetermineIntensities, "Fit the sample's marked peaks\nDetermine Unknown Line Intensities"},
      {kIdCmdUpdateAcq,
       "Update acquisition template assigned to analytes with templates defined in the registry"},
      {kIdCmdSaveAcqTemplates,
       "Add the acquisition templates of the calibration to the registry if they don't already exist."},
      {kIdCmdMarkStndPeaks, "Mark peaks in the acquisition template from analyte elements"},
      {kIdCmdFitStndPeaks, "Fit peaks marked in the standard spectrum to yield areas and assign to standard"},
      {kIdCmdClearStndMarks, "Clear peaks marked for the acquisition template"},
      {kIdCmdClearStndFits, "Clear fitted peaks from the standard spectrum"},
      {kIdCmdVerifyCal, "Verify the consistency of calibration settings"},
      {kIdCmdCreateSourceFile, "Create an SSP from the source of this acquisition template"},
  });
  // Each paste command takes a run of consecutive ids, one for each template position: i = 2 gives
  // kIdCmdFirstStndPaste + 2. Both runs need kMaxPasteTemplates ids free of other commands, so
  // raising that limit means checking the id ranges too.
  for (int i = 0; i < kMaxPasteTemplates; ++i) {
    table.AddString(kIdCmdFirstStndPaste + i, "Paste spectrum into standard spectrum");
    table.AddString(kIdCmdFirstSamplePaste + i, "Paste spectrum into the sample");
  }
  // The frame menus share their ids with the document strings above; strings and menus are added
  // separately, so one id can have both. They skip addMenu because FrameMenu already returns a
  // complete bar.
  table.AddMenu(kIdrCalsWindow, FrameMenu(0));
  table.AddMenu(kIdrCalDocument, FrameMenu(1));
  table.AddMenu(kIdrQntDocument, FrameMenu(2));

  // Wraps the items with Context, so every menu added this way has the bar-with-one-popup shape.
  // It holds the table by reference and is used only within this function.
  const auto addMenu = [&table](int id, const char* title, std::vector<platform::MenuItemData> items) {
    table.AddMenu(id, Context(title, std::move(items)));
  };
  const std::vector<platform::MenuItemData> adds = {Item(kIdCmdAddAnalyte, "Add Analyte"),
                                                    Item(kIdCmdAddKnown, "Add Known Constituent"),
                                                    Item(kIdCmdAddStandard, "Add Standard")};
  // For places where the edit commands act on the calibration as a whole: copy and paste, without
  // Cut or Delete.
  const std::vector<platform::MenuItemData> calEdit = {Item(kIdCmdEditCopy, "Copy Calibration"),
                                                       Item(kIdCmdEditPaste, "Paste")};
  // The fuller set with Cut and Delete, used only by the calibrations window's material menu
  // below.
  const std::vector<platform::MenuItemData> calsEdit = {
      Item(kIdCmdEditCopy, "Copy Calibration"), Item(kIdCmdEditCut, "Cut Calibration"),
      Item(kIdCmdEditDelete, "Delete Calibration"), Item(kIdCmdEditPaste, "Paste")};
  const std::vector<platform::MenuItemData> checks = {Item(kIdCmdVerifyCal, "Verify Calibration")};
  // Reads from the inside out: 3 adds, a separator, 2 edit items, a separator and 1 check make 8
  // entries.
  addMenu(kIdrMaterialContext, "Material Context", Join(Join(Join(adds, {Separator()}), calEdit), Join({Separator()}, checks)));
  // The calibrations window's counterpart has one more add and the fuller edit set: 3 + 2 + 4 + 1
  // + 1 = 11 entries.
  addMenu(kIdrCalsMaterialContext, "Material Context",
          Join(Join(Join(adds, {Item(kIdCmdAddCalibration, "Add Calibration"), Separator()}), calsEdit),
               Join({Separator()}, checks)));
  // On a folder, Copy means the whole calibration, since the edit items come from calEdit and not
  // from EditItems.
  addMenu(kIdrAnalytesFolderContext, "Analyte Context", Join({Item(kIdCmdAddAnalyte, "Add Analyte"), Separator()}, calEdit));
  // Same entries as the menu above under a second id. The known and standard folders are paired in
  // the same way, so a change to one of a pair usually belongs in the other.
  addMenu(kIdrCalsAnalytesFolderContext, "Analyte Context",
          Join({Item(kIdCmdAddAnalyte, "Add Analyte"), Separator()}, calEdit));
  addMenu(kIdrKnownsFolderContext, "Known Context", Join({Item(kIdCmdAddKnown, "Add Known Constituent"), Separator()}, calEdit));
  addMenu(kIdrCalsKnownsFolderContext, "Known Context",
          Join({Item(kIdCmdAddKnown, "Add Known Constituent"), Separator()}, calEdit));
  // Unlike the other two folders, this one also offers to set the line intensities.
  addMenu(kIdrStandardsFolderContext, "Standard Context",
          Join({Item(kIdCmdAddStandard, "Add Standard"), Item(kIdCmdFitStndPeaks, "Set Standard Line Intensities"),
                Separator()},
               calEdit));
  addMenu(kIdrCalsStandardsFolderContext, "Standard Context",
          Join({Item(kIdCmdAddStandard, "Add Standard"), Item(kIdCmdFitStndPeaks, "Set Standard Line Intensities"),
                Separator()},
               calEdit));
  // The only context menu with Move Up and Move Down.
  addMenu(kIdrAnalyteContext, "Analyte Context",
          Join({Item(kIdCmdAddAnalyte, "Add Analyte"), Item(kIdCmdMoveUp, "Move Up"), Item(kIdCmdMoveDown, "Move Down"),
                Separator()},
               EditItems("Analyte")));
  addMenu(kIdrKnownContext, "Known Context",
          Join({Item(kIdCmdAddKnown, "Add Known Constituent"), Separator()}, EditItems("Known Constituent")));
  addMenu(kIdrStandardContext, "Standard Context",
          Join({Item(kIdCmdAddStandard, "Add Standard"), Separator()}, EditItems("Standard")));
  // The edit items name the spectrum here, not the standard that it belongs to.
  addMenu(kIdrStandardSpectrumContext, "Standard Spectrum Context",
          Join({Item(kIdCmdFitStndPeaks, "Set Standard Line Intensities"),
                Item(kIdCmdClearStndFits, "Clear Standard Fitted Peaks"), Separator()},
               EditItems("Spectrum")));
  addMenu(kIdrReductionContext, "Reduction Context", {Item(kIdCmdVerifyCal, "Verify Calibration")});
  // Sends the same id as the File menu's entry for adding templates; only the label is in the
  // singular.
  addMenu(kIdrTemplateContext, "Acquisition Template Context",
          {Item(kIdCmdSaveAcqTemplates, "Add Acquisition &Template to Registry"),
           Item(kIdCmdCreateSourceFile, "Create Source Spectrum File...")});
  // Written out because EditItems would also add Cut and Delete for the detector.
  addMenu(kIdrDetectorContext, "Detector Context", {Item(kIdCmdEditCopy, "Copy Detector"), Item(kIdCmdEditPaste, "Paste")});
  addMenu(kIdrCalContext, "Cal Context", Join(calEdit, Join({Separator()}, checks)));
  // Uses calEdit, so this menu has no Cut or Delete although calsEdit has them: 2 + 2 + 1 + 1 = 6
  // entries.
  addMenu(kIdrCalsContext, "Cals Context",
          Join({Item(kIdCmdAddCalibration, "Add Calibration"), Separator()}, Join(calEdit, Join({Separator()}, checks))));
  // Written out because its paste entry names the sample, where EditItems gives a plain Paste.
  addMenu(kIdrSampleContext, "Sample Context",
          {Item(kIdCmdEditCopy, "Copy Sample"), Item(kIdCmdEditCut, "Cut Sample"), Item(kIdCmdEditDelete, "Delete Sample"),
           Item(kIdCmdEditPaste, "Paste Sample"), Separator(),
           Item(kIdCmdDetermineIntensities, "Determine Unknown Line Intensities"),
           Item(kIdCmdComputeResults, "Compute Results")});
  addMenu(kIdrUnknownSpectrumContext, "Unknown Spectrum Context",
          Join({Item(kIdCmdDetermineIntensities, "Determine Unknown Line Intensities"), Separator()},
               EditItems("Spectrum")));
  return table;
}

}  // namespace

// The table is built on the first call, not at program start, and C++ makes that first
// construction safe between threads. The reference stays valid until the program's static objects
// are destroyed, which matters because InstallWindowResources stores its address in the resource
// chain.
const platform::ResourceTable& GetAssayUiResources() {
  static const platform::ResourceTable table = MakeTable();
  return table;
}

// Returns a copy of the text. An id without a string gives an empty result and no error, so a
// caller cannot tell it from an entry whose text is empty.
std::string AssayUiText(int id) {
  const std::string* text = GetAssayUiResources().FindString(id);
  return text ? *text : std::string();
}

// The table's texts are decoded as UTF-8; wxString::FromUTF8 gives an empty string for bytes that
// are not valid UTF-8, so new texts must be saved in that encoding.
wxString AssayUiString(int id) { return wxString::FromUTF8(AssayUiText(id)); }

}  // namespace assayui
