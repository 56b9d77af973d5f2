/*
 * Supplies the menus and texts of the result window and carries its commands to the document. The
 * resource table is built once and put into the program's resource chain before the document
 * template that names it is created. Each frame binds the document's commands twice, once to run
 * them and once to ask whether they are enabled. Both handlers turn the window id back into the
 * command number and leave every decision to QntLayersDoc.
 */
#include "layersui/qntlayersframe.h"

#include <wx/defs.h>
#include <wx/docview.h>

#include "assayui/assayresources.h"
#include "layersui/qntlayersdoc.h"
#include "layersui/qntlayerstree.h"
#include "material/ui/materialframe.h"
#include "velrix/coreresources.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/appcommands.h"
#include "velrixeds/ui/edstemplate.h"

namespace layersui {

// The template creates the frame by its class information when a result document is opened.
wxIMPLEMENT_DYNAMIC_CLASS(QntLayersFrame, LayersCalFrame);

namespace {

using platform::MenuItemData;
using velrix::FromWxId;

// The last two members of an entry are its subentries and whether it is a separator. A popup has
// entries but no command, so its id is 0.
MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
MenuItemData Separator() { return {0, "", {}, true}; }
MenuItemData Popup(const char* title, std::vector<MenuItemData> items) { return {0, title, std::move(items), false}; }

// The commands QntLayersDoc handles.
std::vector<int> DocumentCommands() {
  // This list must match what QntLayersDoc::IsDocumentCommand accepts. A command missing here is
  // not bound by this frame, so its menu item would not reach the document through it.
  std::vector<int> commands = {kIdCmdProperties,           kIdCmdAddLayer,          kIdCmdMoveLayerUp,
                               kIdCmdMoveLayerDown,        kIdCmdDetermineIntensities, kIdCmdComputeResults,
                               kIdCmdAddLayersCalToRegistry, kIdCmdAddCalToRegistry};
  // The paste commands are consecutive ids, one for each template position up to the maximum.
  for (int i = 0; i < kMaxSamplePasteTemplates; ++i) commands.push_back(kIdCmdFirstSamplePaste + i);
  return commands;
}

// Builds the whole menu bar. Ids of wx are converted with FromWxId so that they can stand beside
// the program's own command numbers, and the text after a tab names the shortcut key. Only the
// items that are also in DocumentCommands are bound to the document by this frame; the others are
// left to the base class or the application.
MenuItemData ResultMenu() {
  const std::vector<MenuItemData> file = {
      Item(FromWxId(wxID_NEW), "&New\tCtrl+N"),
      Item(FromWxId(wxID_OPEN), "&Open...\tCtrl+O"),
      Item(FromWxId(wxID_CLOSE), "&Close"),
      Item(FromWxId(wxID_SAVE), "&Save\tCtrl+S"),
      Item(FromWxId(wxID_SAVEAS), "Save &As..."),
      Item(velrixeds::kCmdSaveBackup, "Save Velrix Backup..."),
      Item(kIdCmdAddLayersCalToRegistry, "Add Multi-Layer Calibration to Registry"),
      Item(kIdCmdAddCalToRegistry, "Add Calibration to Registry"),
      Separator(),
      Item(velrixeds::kCmdVelrixSettings, "Velrix Settings..."),
      Separator(),
      Item(FromWxId(wxID_PRINT), "&Print...\tCtrl+P"),
      Item(FromWxId(wxID_PREVIEW), "Print Pre&view"),
      Item(velrixeds::kCmdPrintOptions, "Print &Options..."),
      Separator(),
      Item(FromWxId(wxID_EXIT), "E&xit")};
  const std::vector<MenuItemData> edit = {
      Item(FromWxId(wxID_COPY), "&Copy\tCtrl+C"), Item(FromWxId(wxID_CUT), "Cu&t\tCtrl+X"),
      Item(FromWxId(wxID_DELETE), "&Delete\tDel"), Item(FromWxId(wxID_PASTE), "&Paste\tCtrl+V")};
  // These items act on a standard of a calibration, while the next popup acts on the sample. The
  // abort command is in both, under one id.
  const std::vector<MenuItemData> calibration = {
      Item(assayui::kIdCmdVerifyCal, "Verify Calibration"),
      Separator(),
      Item(assayui::kIdCmdMarkStndPeaks, "Mark Standard Peaks from Analytes"),
      Item(assayui::kIdCmdClearStndMarks, "Clear Standard Marked Peaks"),
      Item(assayui::kIdCmdFitStndPeaks, "Set Standard Line Intensities"),
      Item(assayui::kIdCmdClearStndFits, "Clear Standard Fitted Peaks"),
      Separator(),
      Item(material::ui::kIdCmdPenetration, "Determine Penetration Depth..."),
      Item(material::ui::kIdCmdAbort, "Abort Analysis")};
  const std::vector<MenuItemData> quantitative = {
      Item(kIdCmdDetermineIntensities, "Determine Unknown Line Intensities"),
      Item(kIdCmdComputeResults, "Compute Results"), Item(material::ui::kIdCmdAbort, "Abort Analysis")};
  const std::vector<MenuItemData> view = {Item(assayui::kIdCmdPlotCPS, "Plot Y-Axis as cps"),
                                          Item(assayui::kIdCmdPlotLogY, "Plot Y-Axis as Log"), Separator(),
                                          Item(velrix::kCmdViewCustomize, "Customize Toolbar..."),
                                          Item(velrixeds::kCmdDisplayOptions, "&Display Options..."),
                                          Item(kIdCmdProperties, "&Properties...")};
  const std::vector<MenuItemData> help = {Item(FromWxId(wxID_HELP_CONTENTS), "&Help Topics"),
                                          Item(velrixeds::kCmdCheckForUpdates, "Check for &Updates..."),
                                          Item(velrixeds::kCmdGoToWebsite, "&Go To Website..."), Separator(),
                                          Item(FromWxId(wxID_ABOUT), "&About Velrix EDS...")};
  // The bar itself is an untitled entry with no command whose subentries are the popups, in the
  // order shown.
  return {0, "", {Popup("&File", file), Popup("&Edit", edit), Popup("Calibration", calibration),
                  Popup("Quantitative", quantitative), Popup("&View", view), Popup("&Help", help)},
          false};
}

// A context menu resource: a bar with one popup.
MenuItemData Context(const char* title, std::vector<MenuItemData> items) {
  return {0, "", {Popup(title, std::move(items))}, false};
}

platform::ResourceTable MakeTable() {
  // The document's string is a list of fields separated by line breaks, and its first field is
  // empty. The type name in it, "VelrixEDS.mlq.4", is what NewResultDoc searches for, and ".mlq"
  // is the extension that a run adds to a result name. A command's string holds the longer
  // description first and the short title after the line break.
  platform::ResourceTable table(
      "layersresults",
      {
          {kIdrQntLayersDocument,
           "\nVelrix EDS Multi-Layer Quantitative Result\n\nMulti-Layer Quantitative Result Files (*.mlq)\n.mlq\n"
           "VelrixEDS.mlq.4\nVelrix EDS Multi-Layer Quantitative Result"},
          {kIdCmdDetermineIntensities,
           "Fit the marked peaks of the sample's spectra\nDetermine Unknown Line Intensities"},
          {kIdCmdComputeResults, "Compute the thicknesses and compositions of the sample's layers\nCompute Results"},
          {kIdCmdAddLayersCalToRegistry,
           "Store the sample's multi-layer calibration unless one of its name is stored\n"
           "Add Multi-Layer Calibration to Registry"},
          {kIdCmdAddCalToRegistry,
           "Store the selected layer's calibration unless one of its name is stored\nAdd Calibration to Registry"},
          {kIdCmdProperties, "Edit the properties of the selected spectrum\nProperties"},
      });
  // Each paste command needs an entry of its own, although the text is the same for all.
  for (int i = 0; i < kMaxSamplePasteTemplates; ++i)
    table.AddString(kIdCmdFirstSamplePaste + i, "Paste spectrum into the sample");
  // The menu bar has the same id as the document's string, so one id gives the template both.
  table.AddMenu(kIdrQntLayersDocument, ResultMenu());
  table.AddMenu(kIdrSampleContext,
                Context("Sample Context", {Item(kIdCmdDetermineIntensities, "Determine Unknown Line Intensities"),
                                           Separator(), Item(kIdCmdComputeResults, "Compute Results")}));
  table.AddMenu(kIdrUnknownSpectrumContext,
                Context("Unknown Spectrum Context",
                        {Item(material::ui::kIdCmdEditCopy, "Copy Spectrum"),
                         Item(material::ui::kIdCmdEditCut, "Cut Spectrum"),
                         Item(material::ui::kIdCmdEditDelete, "Delete Spectrum"),
                         Item(material::ui::kIdCmdEditPaste, "Paste Spectrum"), Separator(),
                         Item(kIdCmdDetermineIntensities, "Determine Unknown Line Intensities")}));
  return table;
}

}  // namespace

const platform::ResourceTable& GetLayersResultResources() {
  // The table is built at first use and then lives until the program ends. The resource chain is
  // given its address, so it must not be a temporary.
  static const platform::ResourceTable table = MakeTable();
  return table;
}

QntLayersFrame::QntLayersFrame() {
  // The same converted id is used for both events. Without the second binding the items would not
  // follow the selection.
  for (int command : DocumentCommands()) {
    Bind(wxEVT_MENU, &QntLayersFrame::OnDocumentCommand, this, material::ui::MatlWxId(command));
    Bind(wxEVT_UPDATE_UI, &QntLayersFrame::OnDocumentUpdate, this, material::ui::MatlWxId(command));
  }
}

void QntLayersFrame::OnDocumentCommand(wxCommandEvent& event) {
  // The id from the event is a wx id and has to be turned back into the command number that the
  // document knows. With no result document the event has no effect.
  if (auto* doc = dynamic_cast<QntLayersDoc*>(GetDocument())) doc->DoCommand(material::ui::MatlCommandOf(event.GetId()));
}

void QntLayersFrame::OnDocumentUpdate(wxUpdateUIEvent& event) {
  auto* doc = dynamic_cast<QntLayersDoc*>(GetDocument());
  // Without a result document the item is disabled. The state is asked anew at each update event,
  // so nothing has to be told when the selection changes.
  event.Enable(doc != nullptr && doc->IsCommandEnabled(material::ui::MatlCommandOf(event.GetId())));
}

void RegisterLayersResultTemplate(wxDocManager& manager) {
  // The flag keeps a second call from adding the table to the chain again. The template is still
  // built on each call, for the manager that was passed.
  static bool added = false;
  if (!added) {
    platform::ResourceChain::Instance().Add(&GetLayersResultResources());
    added = true;
  }
  // Ties together the document, its frame and its tree view under one resource id. The table has
  // to be in the chain by now, as the id refers to its strings and menu.
  velrixeds::BuildEDSTemplate(&manager, kIdrQntLayersDocument, wxCLASSINFO(QntLayersDoc), wxCLASSINFO(QntLayersFrame),
                              wxCLASSINFO(QntLayersTreeView));
}

}  // namespace layersui
