/*
 * Supplies the menus, command handling, help and document templates of the windows that edit
 * multi-layer calibrations. One frame class serves both a ".mal" document and the window of stored
 * calibrations, and the class of the document decides which commands apply. A menu event is turned
 * from its wx id into a suite number, tested by the same check that enables the menu items, and
 * passed on to the tree view or the document. The templates have to be registered before the
 * stored calibrations' window can be opened, since opening it starts by looking its template up.
 */
#include "layersui/layersframes.h"

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <filesystem>

#include "assayui/caldocs.h"
#include "assayui/caltree.h"
#include "assay/calstore.h"
#include "kolmmfc/ui/docframework.h"
#include "assayui/assayresources.h"
#include "assayui/formfactory.h"
#include "layers/layerstore.h"
#include "layersui/layerscaldocs.h"
#include "layersui/layerscaltree.h"
#include "layersui/layersresources.h"
#include "layersui/qntlayersdoc.h"
#include "layersui/qntlayersframe.h"
#include "material/ui/materialframe.h"
#include "velrix/coreresources.h"
#include "velrix/sourcedist.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/appcommands.h"
#include "velrixeds/ui/edstemplate.h"

namespace layersui {

// The templates name this class through wxCLASSINFO, so it needs run-time class information and a
// default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(LayersCalFrame, assayui::EDSMatlFrame);

namespace {

using namespace material::ui;
using velrix::FromWxId;

// For names kept as UTF-8 in std::string; text that is not valid UTF-8 becomes an empty wxString.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// Holds the replaceable file chooser. It is empty until SetLayersSaveFileChooser fills it, and
// empty means the wx dialog is used.
SaveFileChooser& Chooser() {
  static SaveFileChooser chooser;
  return chooser;
}

// An installed chooser replaces the dialog completely, including its overwrite prompt. When the
// dialog is cancelled the result is false and path keeps its old value.
bool ChooseSaveFile(wxWindow* parent, const wxString& folder, const wxString& file, const wxString& filter,
                    wxString& path) {
  if (Chooser()) return Chooser()(parent, folder, file, filter, path);
  wxFileDialog dialog(parent, wxFileSelectorPromptStr, folder, file, filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return false;
  path = dialog.GetPath();
  return true;
}

// The commands the frame handles itself (suite numbers).
const std::vector<int>& LayersFrameCommands() {
  // The constructor binds its handlers from this list and IsLayersCommand searches it. A new
  // command therefore needs an entry here as well as a case in both IsLayersCommandEnabled and
  // DoLayersCommand; with the cases alone it would stay unbound and count as disabled.
  static const std::vector<int> commands = {kIdCmdAddStandard,        kIdCmdSaveLayerAcqTmpl,  kIdCmdUpdateLayerAcqTmpl,
                                            kIdCmdCreateLayerSrc,     kIdCmdAddLayer,          kIdCmdMoveLayerUp,
                                            kIdCmdMoveLayerDown,      kIdCmdUpdateLayerCals,   kIdCmdLayersAddToRegistry,
                                            kIdCmdLayersAddCalToRegistry, kIdCmdAddLayersCal,      kIdCmdProperties};
  return commands;
}

// --- menus --------------------------------------------------------------------------------------

platform::MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
// The four fields are id, text, child items and the separator flag. Popups and separators carry id
// 0, as neither sends a command.
platform::MenuItemData Separator() { return {0, "", {}, true}; }
platform::MenuItemData Popup(const char* title, std::vector<platform::MenuItemData> items) {
  return {0, title, std::move(items), false};
}
// A context menu is an unnamed root around one titled popup, so its items sit two levels down:
// root, then "Standard Context", then "Add Standard".
platform::MenuItemData Context(const char* title, std::vector<platform::MenuItemData> items) {
  return {0, "", {Popup(title, std::move(items))}, false};
}

// The menu bar of a ".mal" document (cals false) or of the stored
// calibrations' window (cals true).
platform::MenuItemData FrameMenu(bool cals) {
  // Standard wx ids go through FromWxId so that they use the same numbering as the suite's own ids
  // beside them.
  std::vector<platform::MenuItemData> file = {Item(FromWxId(wxID_NEW), "&New\tCtrl+N"),
                                              Item(FromWxId(wxID_OPEN), "&Open...\tCtrl+O"),
                                              Item(FromWxId(wxID_CLOSE), "&Close"),
                                              Item(FromWxId(wxID_SAVE), "&Save\tCtrl+S")};
  if (!cals) file.push_back(Item(FromWxId(wxID_SAVEAS), "Save &As..."));
  file.push_back(Item(velrixeds::kCmdSaveBackup, "Save Velrix Backup..."));
  // Offered for a document only. IsLayersCommandEnabled refuses the command in the stored
  // calibrations' window too, so the two conditions have to change together.
  if (!cals) file.push_back(Item(kIdCmdLayersAddToRegistry, "Add to Re&gistry"));
  file.push_back(Item(kIdCmdLayersAddCalToRegistry, "Add Calibration to Registry"));
  file.push_back(Item(assayui::kIdCmdSaveAcqTemplates, "Add Acquisition &Templates to Registry"));
  for (const platform::MenuItemData& item :
       {Separator(), Item(velrixeds::kCmdVelrixSettings, "Velrix Settings..."), Separator(),
        Item(FromWxId(wxID_PRINT), "&Print...\tCtrl+P"), Item(FromWxId(wxID_PREVIEW), "Print Pre&view"),
        Item(velrixeds::kCmdPrintOptions, "Print &Options..."), Separator(), Item(FromWxId(wxID_EXIT), "E&xit")})
    file.push_back(item);
  std::vector<platform::MenuItemData> edit = {Item(kIdCmdAddAnalyte, "Add Analyte"),
                                              Item(kIdCmdAddKnown, "Add Known Constituent"),
                                              Item(kIdCmdAddStandard, "Add Standard"), Item(kIdCmdAddLayer, "Add Layer")};
  // Matches the rule in IsLayersCommandEnabled, which allows this command only where the document
  // is a LayersCalsDoc.
  if (cals) edit.push_back(Item(kIdCmdAddLayersCal, "Add Multi-Layer Calibration"));
  for (const platform::MenuItemData& item :
       {Separator(), Item(FromWxId(wxID_COPY), "&Copy\tCtrl+C"), Item(FromWxId(wxID_CUT), "Cu&t\tCtrl+X"),
        Item(FromWxId(wxID_DELETE), "&Delete\tDel"), Item(FromWxId(wxID_PASTE), "&Paste\tCtrl+V")})
    edit.push_back(item);
  const std::vector<platform::MenuItemData> calibration = {
      Item(assayui::kIdCmdVerifyCal, "Verify Calibration"),
      Item(assayui::kIdCmdUpdateAcq, "Update Acquisition Templates in Calibration"),
      Item(kIdCmdUpdateLayerCals, "Update Calibrations in Multi-Layer Calibrations"),
      Separator(),
      Item(assayui::kIdCmdMarkStndPeaks, "Mark Standard Peaks from Analytes"),
      Item(assayui::kIdCmdClearStndMarks, "Clear Standard Marked Peaks"),
      Item(assayui::kIdCmdFitStndPeaks, "Set Standard Line Intensities"),
      Item(assayui::kIdCmdClearStndFits, "Clear Standard Fitted Peaks"),
      Separator(),
      Item(kIdCmdPenetration, "Determine Penetration Depth..."),
      Item(kIdCmdAbort, "Abort Analysis")};
  std::vector<platform::MenuItemData> view = {Item(assayui::kIdCmdPlotCPS, "Plot Y-Axis as cps"),
                                              Item(assayui::kIdCmdPlotLogY, "Plot Y-Axis as Log"), Separator(),
                                              Item(velrix::kCmdViewCustomize, "Customize Toolbar..."),
                                              Item(velrixeds::kCmdDisplayOptions, "&Display Options..."),
                                              Item(kIdCmdProperties, "&Properties...")};
  if (cals) {
    view.push_back(Separator());
    view.push_back(Item(kIdCmdRefresh, "&Refresh"));
  }
  // The menu bar has the same shape as a context menu, an unnamed root, but with one popup for
  // each title on the bar.
  return {0,
          "",
          {Popup("&File", file), Popup("&Edit", edit), Popup("Calibration", calibration), Popup("&View", view),
           Popup("&Help", {Item(FromWxId(wxID_HELP_CONTENTS), "&Help Topics"),
                           Item(velrixeds::kCmdCheckForUpdates, "Check for &Updates..."),
                           Item(velrixeds::kCmdGoToWebsite, "&Go To Website..."), Separator(),
                           Item(FromWxId(wxID_ABOUT), "&About Velrix EDS...")})},
          false};
}

platform::ResourceTable MakeTable() {
  // The two document strings are newline-separated fields told apart by position, so an empty
  // field must keep its newline: the first string begins with an empty field, and the second has
  // an empty third one. In a command's string the long description comes first and the short one,
  // if there is one, follows the newline.
  platform::ResourceTable table(
      "layersframes",
      {
          {kIdrLayersCalDocument,
           "\nVelrix EDS Multi-Layer Calibration\nNew Velrix EDS Multi-Layer Calibration\nMulti-Layer Calibration Files "
           "(*.mal)\n.mal\nVelrixEDS.mal.4\nVelrix EDS Multi-Layer Calibration"},
          {kIdrLayersCalsWindow,
           "Multi-Layer Calibrations\nMulti-Layer Calibrations\n\nMulti-Layer Calibration Files (*.mal)\n.mal\n"
           "VelrixEDS.mals.4\nVelrix EDS Multi-Layer Calibrations"},
          {kIdCmdAddLayer, "Add a layer to the multi-layer calibration\nAdd Layer"},
          {kIdCmdMoveLayerUp, "Move the layer one place up\nMove Up"},
          {kIdCmdMoveLayerDown, "Move the layer one place down\nMove Down"},
          {kIdCmdUpdateLayerCals, "Take every layer's calibration again from the stored calibrations"},
          {kIdCmdLayersAddToRegistry, "Store a copy of this multi-layer calibration\nAdd to Registry"},
          {kIdCmdLayersAddCalToRegistry, "Store the calibration of the selected layer\nAdd Calibration to Registry"},
          {kIdCmdAddLayersCal, "Store a new empty multi-layer calibration\nAdd Multi-Layer Calibration"},
          {kIdCmdSaveLayerAcqTmpl, "Add the acquisition template to the registry if it does not already exist"},
          {kIdCmdUpdateLayerAcqTmpl, "Update the acquisition template of every layer from the registry"},
          {kIdCmdCreateLayerSrc, "Create an SSP from the source of this acquisition template"},
          {kIdCmdProperties, "Edit the properties of the selected standard's spectrum\nProperties"},
      });
  // Each menu bar is filed under the same id as the document string above, and that single id is
  // what the template is later built with.
  table.AddMenu(kIdrLayersCalsWindow, FrameMenu(true));
  table.AddMenu(kIdrLayersCalDocument, FrameMenu(false));
  const std::vector<platform::MenuItemData> adds = {Item(kIdCmdAddStandard, "Add Standard"),
                                                    Item(kIdCmdAddLayer, "Add Layer")};
  table.AddMenu(kIdrLayersCalContext, Context("Multi-Layer Calibration Context", adds));
  // Repeats the two add commands and puts a delete command after them, because here the
  // calibration is one entry among the stored ones.
  table.AddMenu(kIdrLayersCalsContext,
                Context("Multi-Layer Calibration Context",
                        {adds[0], adds[1], Separator(), Item(kIdCmdEditDelete, "Delete Multi-Layer Calibration")}));
  table.AddMenu(kIdrLayerContext,
                Context("Material Context",
                        {Item(kIdCmdAddAnalyte, "Add Analyte"), Item(kIdCmdAddKnown, "Add Known Constituent"),
                         Item(kIdCmdAddStandard, "Add Standard"), Item(kIdCmdAddLayer, "Add Layer"), Separator(),
                         Item(kIdCmdMoveLayerUp, "Move Up"), Item(kIdCmdMoveLayerDown, "Move Down"), Separator(),
                         Item(kIdCmdEditCopy, "Copy Calibration"), Item(kIdCmdEditDelete, "Delete Layer"),
                         Item(kIdCmdEditPaste, "Paste Calibration")}));
  table.AddMenu(kIdrLayerStandardContext,
                Context("Standard Context",
                        {Item(kIdCmdAddStandard, "Add Standard"), Item(kIdCmdEditDelete, "Delete Standard")}));
  table.AddMenu(kIdrLayerStdSpectrumContext,
                Context("Standard Spectrum Context",
                        {Item(kIdCmdEditCopy, "Copy Spectrum"), Item(kIdCmdEditCut, "Cut Spectrum"),
                         Item(kIdCmdEditDelete, "Delete Spectrum"), Item(kIdCmdEditPaste, "Paste Spectrum"),
                         Separator(), Item(assayui::kIdCmdMarkStndPeaks, "Mark Standard Peaks from Analytes"),
                         Item(assayui::kIdCmdFitStndPeaks, "Set Standard Line Intensities")}));
  table.AddMenu(kIdrLayerTemplateContext,
                Context("Layer Acquisition Template Context",
                        {Item(kIdCmdSaveLayerAcqTmpl, "Add Acquisition &Template to Registry"),
                         Item(kIdCmdUpdateLayerAcqTmpl, "Update Acquisition Templates in Multi-Layer Calibration"),
                         Item(kIdCmdCreateLayerSrc, "Create Source Spectrum File...")}));
  return table;
}

// The stored calibrations' window's template: the application keeps it
// among its private templates, which the manager no longer lists (without
// the application's list, the manager still has it).
wxDocTemplate* CalsTemplate(wxDocManager& manager) {
  // Class information is compared for identity, so a template for a class derived from
  // LayersCalsDoc would not match. A null result tells RegisterLayersCalTemplates to build the
  // template, and makes OpenLayersCalsWindow give up.
  for (wxDocTemplate* t : manager.GetTemplatesVector())
    if (t->GetDocClassInfo() == wxCLASSINFO(LayersCalsDoc)) return t;
  if (auto* app = dynamic_cast<velrix::VelrixApp*>(wxTheApp))
    for (wxDocTemplate* t : app->PrivateTemplates())
      if (t != nullptr && t->GetDocClassInfo() == wxCLASSINFO(LayersCalsDoc)) return t;
  return nullptr;
}

}  // namespace

// Returns the chooser it replaces, so a caller can put that one back later with a second call. The
// old value is moved out before the new one goes in, as it would otherwise be lost. An empty
// chooser brings back the wx dialog.
SaveFileChooser SetLayersSaveFileChooser(SaveFileChooser chooser) {
  SaveFileChooser previous = std::move(Chooser());
  Chooser() = std::move(chooser);
  return previous;
}

// Built on the first call. The table is static because InstallLayersCalResources hands its address
// to the resource chain, and that address has to stay valid after this function returns.
const platform::ResourceTable& GetLayersMenus() {
  static const platform::ResourceTable table = MakeTable();
  return table;
}

void InstallLayersCalResources() {
  // The initializer of a local static runs once, so calling this again does not add the two tables
  // to the chain a second time.
  static const bool installed = [] {
    platform::ResourceChain::Instance().Add(&GetLayersResources());
    platform::ResourceChain::Instance().Add(&GetLayersMenus());
    return true;
  }();
  (void)installed;
}

// --- help --------------------------------------------------------------------------------------

namespace {

LayersHelpRunner& HelpRunner() {
  static LayersHelpRunner runner;
  return runner;
}

}  // namespace

// Works like SetLayersSaveFileChooser: the previous runner comes back for a later restore, and an
// empty one returns help to RunHelp.
LayersHelpRunner SetLayersHelpRunner(LayersHelpRunner runner) {
  LayersHelpRunner previous = std::move(HelpRunner());
  HelpRunner() = std::move(runner);
  return previous;
}

// Looks a page up by the wx class name of the form's window; "LayerCalPane", for instance, gives
// "Multi_Layer_Layer.htm". The match is exact and ignores base classes, so a renamed or derived
// pane needs its own entry. An unknown class gives an empty string, which ShowLayersHelp reads as
// no page of this module.
wxString LayersHelpPage(const wxString& formClass) {
  static const std::pair<const char*, const char*> pages[] = {
      {"LayersCalPane", "Multi_Layer_Calibration.htm"},
      {"LayerStdsCalPane", "Multi_Layer_Calibration.htm"},
      {"LayerCalPane", "Multi_Layer_Layer.htm"},
      {"LayerStdCalPane", "Multi_Layer_Standard.htm"},
      {"LayerStdLayerCalPane", "Multi_Layer_Standard_Layer.htm"},
      {"LayerStandardEDSPane", "Multi_Layer_Standard_Spectrum.htm"},
      {"QntLayerEDSPane", "Multi_Layer_Standard_Spectrum.htm"},
      {"LayerStdsPlotPane", "Multi_Layer_Standards_Plot.htm"},
      {"NoQntLayerPane", "Multi_Layer_Result.htm"},
      {"QntLayerPane", "Multi_Layer_Result.htm"},
      {"QntLayerResultPane", "Multi_Layer_Layer_Result.htm"},
  };
  for (const auto& [name, page] : pages)
    if (formClass == name) return page;
  return {};
}

// Returns true when a page was shown. The form's window is looked up first. If there is no window,
// or just the empty form, the page depends on whether this frame is a QntLayersFrame. A form of
// any other unlisted class gives false, and the caller then lets the help event travel on.
bool LayersCalFrame::ShowLayersHelp() {
  material::ui::MatlForm* form = GetForm();
  const wxWindow* window = form ? form->GetFormWindow() : nullptr;
  wxString page = window ? LayersHelpPage(window->GetClassInfo()->GetClassName()) : wxString();
  // With nothing chosen (the empty form) the window's own page answers.
  if (page.empty() && (window == nullptr || window->GetClassInfo() == assayui::EmptyFormClass()))
    page = dynamic_cast<const QntLayersFrame*>(this) ? "Multi_Layer_Result.htm" : "Multi_Layer_Calibration.htm";
  // The forms of the layers' own calibrations answer for themselves.
  if (page.empty()) return false;
  if (HelpRunner())
    HelpRunner()(page);
  else
    RunHelp(page);
  return true;
}

// --- the frame ---------------------------------------------------------------------------------

LayersCalFrame::LayersCalFrame() {
  // Bound after the calibration frame's handlers, so these run first.
  for (int command : LayersFrameCommands()) {
    // MatlWxId turns the suite number into the wx id the menus send, and OnCommand and OnUpdate
    // reverse that with MatlCommandOf. Both events are bound for each command, so its enabled
    // state and its action come from this class together.
    Bind(wxEVT_MENU, &LayersCalFrame::OnCommand, this, MatlWxId(command));
    Bind(wxEVT_UPDATE_UI, &LayersCalFrame::OnUpdate, this, MatlWxId(command));
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    // Skip lets wx go on to the next handler. Without it, help for forms this module has no page
    // for would end here with nothing shown.
    if (!ShowLayersHelp()) event.Skip();
  }, wxID_HELP);
}

// Null when the frame has no tree view or one of another class, so the result has to be tested
// before use.
LayersCalTreeView* LayersCalFrame::GetLayersTreeView() const { return dynamic_cast<LayersCalTreeView*>(GetTreeView()); }

bool LayersCalFrame::IsLayersCommand(int command) const {
  const std::vector<int>& commands = LayersFrameCommands();
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

void LayersCalFrame::OnCommand(wxCommandEvent& event) { DoLayersCommand(MatlCommandOf(event.GetId())); }

void LayersCalFrame::OnUpdate(wxUpdateUIEvent& event) { event.Enable(IsLayersCommandEnabled(MatlCommandOf(event.GetId()))); }

// Decides for menu items and for execution alike. It must not change anything, since wx sends
// update events repeatedly, on idle and when menus open. A command outside LayersFrameCommands is
// refused before the switch.
bool LayersCalFrame::IsLayersCommandEnabled(int command) const {
  LayersCalTreeView* tree = GetLayersTreeView();
  if (tree == nullptr || !IsLayersCommand(command)) return false;
  wxDocument* doc = GetDocument();
  // Requires both a current root item in the tree and a calibration behind it. The cases below
  // test this flag first, and the short-circuit is what lets them dereference GetLayersCal().
  const bool current = tree->GetCurrentLayersRoot().IsOk() && tree->GetLayersCal() != nullptr;
  switch (command) {
    case kIdCmdAddStandard:
    case kIdCmdAddLayer: return current;
    case kIdCmdSaveLayerAcqTmpl:
    // Zero is a valid line set number, so only a negative one disables these two commands.
    case kIdCmdUpdateLayerAcqTmpl: return tree->GetSelectedLineSetNum() >= 0;
    // Enabled only where it has a source to write: a template the layers
    // share, or one inside a layer's calibration.
    case kIdCmdCreateLayerSrc: return tree->GetAcqTemplate() != nullptr;
    case kIdCmdMoveLayerUp: return tree->CanMoveLayerUp();
    case kIdCmdMoveLayerDown: return tree->CanMoveLayerDown();
    case kIdCmdUpdateLayerCals: return current && tree->GetLayersCal()->GetNLayers() > 0;
    case kIdCmdLayersAddToRegistry:
      // Storing needs a calibration outside the stored window, with a name and at least one layer:
      // a named calibration with 0 layers stays disabled.
      return current && dynamic_cast<LayersCalsDoc*>(doc) == nullptr && !tree->GetLayersCal()->name.empty() &&
             tree->GetLayersCal()->GetNLayers() > 0;
    case kIdCmdLayersAddCalToRegistry: {
      const layers::LayerCal* layer = tree->GetSelectedLayer();
      // This test also protects DoLayersCommand, which dereferences the selected layer without a
      // check of its own.
      return layer != nullptr && layer->cal.GetNAnalytes() > 0;
    }
    case kIdCmdProperties: return CanEditLayersProperties();
    case kIdCmdAddLayersCal: return dynamic_cast<LayersCalsDoc*>(doc) != nullptr;
    default: return false;
  }
}

// Checks the enabled state again, because a command can arrive without a fresh update event. The
// cases rely on that check: they use GetLayersCal() and GetSelectedLayer() without testing for
// null.
void LayersCalFrame::DoLayersCommand(int command) {
  LayersCalTreeView* tree = GetLayersTreeView();
  if (tree == nullptr || !IsLayersCommandEnabled(command)) return;
  wxDocument* doc = GetDocument();
  switch (command) {
    case kIdCmdAddStandard: tree->AddStandard(); break;
    case kIdCmdAddLayer: tree->AddNewLayer(); break;
    case kIdCmdSaveLayerAcqTmpl: tree->SaveAcqTmplToReg(); break;
    case kIdCmdUpdateLayerAcqTmpl: tree->UpdateAcqTmpl(); break;
    case kIdCmdCreateLayerSrc: OnCreateLayerSrc(); break;
    case kIdCmdMoveLayerUp:
    case kIdCmdMoveLayerDown: {
      const int n = tree->GetSelectedLayerNum();
      // Takes the old and the new position: with layer 2 selected, up moves it from 2 to 1 and
      // down from 2 to 3. The ends need no test here, since CanMoveLayerUp and CanMoveLayerDown
      // have already been asked.
      tree->MoveLayerItem(n, command == kIdCmdMoveLayerUp ? n - 1 : n + 1);
      break;
    }
    case kIdCmdUpdateLayerCals:
      if (auto* cal = dynamic_cast<LayersCalDoc*>(doc)) cal->UpdateLayerCalsAndResults();
      break;
    case kIdCmdLayersAddToRegistry: AddLayersCopyToRegistry(*tree->GetLayersCal()); break;
    // A copy, the same way, into the stored EDS calibrations and their
    // window; the layer keeps its calibration.
    case kIdCmdLayersAddCalToRegistry: assayui::StoreCalCopy(tree->GetSelectedLayer()->cal); break;
    case kIdCmdProperties: EditLayersProperties(); break;
    case kIdCmdAddLayersCal:
      if (auto* cals = dynamic_cast<LayersCalsDoc*>(doc)) {
        std::string name;
        // AddCalibration reports the name of the new entry through its argument. The tree is
        // refreshed before Select so that the entry is there to be found by that name.
        if (cals->AddCalibration(&name)) {
          tree->Refresh();
          tree->Select(Wx(name), tree->GetTreeCtrl()->GetRootItem());
        }
      }
      break;
    default: break;
  }
}

// The copy is stored under a name no stored multi-layer calibration has,
// and shown selected in the stored calibrations' window: the user sees
// where it went.
bool LayersCalFrame::AddLayersCopyToRegistry(const layers::QntLayerCal& cal) {
  // The unique name is written into the calibration passed on for storing, so a copy is used;
  // renaming the caller's object would change the open document.
  layers::QntLayerCal copy = cal;
  std::vector<std::string> names;
  layers::GetQntLayerCalList(names);
  // The list of names is read just before this call, as uniqueness is judged against that list
  // alone.
  layers::GetUniqueQntLayerCalName(names, copy.name);
  std::string error;
  // A failed write is reported with the name that was tried and ends the method before any window
  // is opened.
  if (!layers::WriteQntLayerCal(copy, &error)) {
    ReportLayersError("The multi-layer calibration was not stored.\n" + error, copy.name);
    return false;
  }
  // Showing the copy is optional: if the window or its tree is unavailable the result is still
  // true, because the copy has been stored by now. An already open window has to be refreshed
  // before it can select the new entry.
  if (LayersCalsDoc* window = OpenLayersCalsWindow())
    if (LayersCalTreeView* cals = window->GetTreeView()) {
      cals->Refresh();
      cals->Select(Wx(copy.name), cals->GetTreeCtrl()->GetRootItem());
    }
  return true;
}

// "Properties...": a standard of the selected layer's calibration goes to
// the calibration frame's editing; a multi-layer standard is edited here,
// on its selected spectrum (with the quick-drift page) or its first.
bool LayersCalFrame::CanEditLayersProperties() const {
  LayersCalTreeView* tree = GetLayersTreeView();
  if (tree == nullptr) return false;
  // A calibration material in the tree's selection means the item lies inside a layer's own
  // calibration, so the base frame's rule decides. EditLayersProperties branches on the same test
  // and has to stay in step with this one.
  if (tree->GetCalMatl() != nullptr) return CanEditProperties();
  const layers::LayerStandardCal* standard = tree->GetSelectedStandard();
  // At least one spectrum is required because editing falls back to index 0 when no spectrum is
  // selected.
  return standard != nullptr && !standard->spectra.empty();
}

void LayersCalFrame::EditLayersProperties() {
  LayersCalTreeView* tree = GetLayersTreeView();
  if (tree == nullptr || !CanEditLayersProperties()) return;
  if (tree->GetCalMatl() != nullptr) {
    EditProperties();
    return;
  }
  // Not null here: CanEditLayersProperties has returned true and the material branch has been
  // left, so a standard with a spectrum is selected.
  layers::LayerStandardCal* standard = tree->GetSelectedStandard();
  const int k = tree->GetSelectedStandardSpectrum();
  // Tells a selected spectrum from a selected standard. With three spectra, k = 2 edits spectrum 2
  // with the spectrum and drift pages, while k = -1 edits spectrum 0 with the description pages
  // only.
  const bool spectrum = k >= 0 && static_cast<size_t>(k) < standard->spectra.size();
  if (standard->EditProperties(PropertiesEditor(this), spectrum ? k : 0,
                               spectrum ? kPagesSpectrumAndDrift : kPagesDescriptions))
    tree->LayersChanged(nullptr, nullptr);
}

void LayersCalFrame::OnCreateLayerSrc() {
  LayersCalTreeView* tree = GetLayersTreeView();
  const assay::TemplateStruct* t = tree ? tree->GetAcqTemplate() : nullptr;
  if (t == nullptr) return;
  // The lambda gives WriteSourceFile a way to ask for the path, adding this frame as the dialog's
  // parent and the source spectrum filter. It returns false when the user cancels.
  WriteSourceFile(*t, [this](const wxString& folder, const wxString& file, wxString& path) {
    return ChooseSaveFile(this, folder, file, LayersString(kIdsSourceSpectrumFilter), path);
  });
}

// --- the document templates ----------------------------------------------------------------------

wxDocTemplate* RegisterLayersCalTemplates(wxDocManager& manager) {
  // Comes first because the ids given to BuildEDSTemplate below refer to strings and menus in
  // these tables.
  InstallLayersCalResources();
  wxDocTemplate* mal = velrixeds::BuildEDSTemplate(&manager, kIdrLayersCalDocument, wxCLASSINFO(LayersCalDoc),
                                                   wxCLASSINFO(LayersCalFrame), wxCLASSINFO(LayersCalTreeView));
  // Tested so that registering again does not create a second template for the stored
  // calibrations.
  if (CalsTemplate(manager) == nullptr) {
    // A private template: it appears in no Open or New dialog.
    wxDocTemplate* cals = velrixeds::BuildEDSTemplate(&manager, kIdrLayersCalsWindow, wxCLASSINFO(LayersCalsDoc),
                                                      wxCLASSINFO(LayersCalFrame), wxCLASSINFO(LayersCalTreeView));
    if (cals != nullptr) {
      cals->SetFlags(wxTEMPLATE_INVISIBLE);
      // Under a VelrixApp the template goes into the private list; under another application it
      // stays with the manager. CalsTemplate searches both places for that reason.
      if (auto* app = dynamic_cast<velrix::VelrixApp*>(wxTheApp)) app->AppendPrivateTemplate(cals);
    }
  }
  // Only the ".mal" template is returned; the private one is reached through CalsTemplate.
  return mal;
}

// Returns the first open document of this class without activating it, or null if there is none or
// no document manager exists.
LayersCalsDoc* FindLayersCalsWindow() {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (manager == nullptr) return nullptr;
  for (wxDocument* doc : manager->GetDocumentsVector())
    if (auto* cals = dynamic_cast<LayersCalsDoc*>(doc)) return cals;
  return nullptr;
}

// Keeps to one window: an open one is brought to the front and returned, and a new one is made
// only if none is found. Null means there is no manager or template, or that the document could
// not be set up.
LayersCalsDoc* OpenLayersCalsWindow() {
  if (LayersCalsDoc* open = FindLayersCalsWindow()) {
    // Activation needs a view in an MDI child frame; without one the open document is still
    // returned, just not raised.
    if (wxView* view = open->GetFirstView())
      if (auto* frame = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) frame->Activate();
    return open;
  }
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  wxDocTemplate* t = manager ? CalsTemplate(*manager) : nullptr;
  if (t == nullptr) return nullptr;
  // The empty path with wxDOC_NEW makes a document without asking for a file. Creating it directly
  // from the template skips the manager's own new-document step, which is why OnNewDocument is
  // called here.
  auto* cals = dynamic_cast<LayersCalsDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
  if (cals == nullptr) return nullptr;
  if (!cals->OnNewDocument()) {
    // Closing the last view also deletes the document in wx, so cals must not be touched after
    // this call.
    cals->DeleteAllViews();
    return nullptr;
  }
  return cals;
}

}  // namespace layersui
