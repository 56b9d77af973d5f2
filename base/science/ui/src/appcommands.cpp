/*
 * Carries out the application's menu commands for source spectra, element tools, the graph grid
 * and closing documents. AppCommandHandler receives wxWidgets menu events, maps their ids back to
 * command numbers and calls the free functions above it, which do the work and do not depend on
 * the handler. A source spectrum, pasted or computed, is completed in a local record first and
 * only then opened as a document. The application and the document manager are looked up at the
 * time of the call, and the code has a path for their absence.
 */
#include "velrix/scienceui/appcommands.h"

#include <wx/frame.h>

#include "platform/resources.h"
#include "velrix/displayprops.h"
#include "velrix/scienceui/browseoverlapsdlg.h"
#include "velrix/scienceui/browsercommon.h"
#include "velrix/scienceui/elementbrowser.h"
#include "velrix/scienceui/genlinesource.h"
#include "velrix/scienceui/gentubedlg.h"
#include "velrix/scienceui/sourcedoc.h"
#include "velrix/scienceui/sourceresources.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"

namespace velrix {

wxIMPLEMENT_DYNAMIC_CLASS(GraphHintObject, wxObject);

namespace {

// Null when the running application is not a VelrixApp, or when there is none, so a caller must
// test the result before using it.
VelrixApp* SuiteApp() { return dynamic_cast<VelrixApp*>(wxTheApp); }

const platform::ResourceTable& CommandResources() {
  static const platform::ResourceTable table("velrix", {{kIdsPasteSource, "&Paste Source"}});
  return table;
}

}  // namespace

// --- Source spectrum document type and paste ----------------------------------

wxDocTemplate* LoadSourceDoc(wxDocManager* manager) {
  if (!manager) return nullptr;
  wxDocTemplate* docTemplate = CreateSourceDocTemplate(manager);
  // Registers "Velrix Source Spectrum" with the desktop's clipboard.
  (void)SourceClipboardFormat();
  return docTemplate;
}

// Works as a plain query when ui is null. The menu text is set only when the clipboard holds a
// source, so a false result leaves the label as it was.
bool CanPasteSource(CmdUI* ui) {
  if (!ClipboardHasSource()) return false;
  if (ui) ui->SetText(platform::ResourceChain::LoadModString(&CommandResources(), kIdsPasteSource));
  return true;
}

bool PasteSource() {
  // The spectrum is read before a document is made: a clipboard that does
  // not read leaves no half-made document behind.
  SourceDistribution source;
  if (!ReadSourceFromClipboard(source)) return false;
  return OpenGeneratedSource(source) != nullptr;
}

// --- Tools commands --------------------------------------------------------------

void OnToolsViewelements(wxWindow* parent) { RunElementBrowser(parent); }

// The load result is ignored, so the dialog opens even if the user's database did not load;
// RunElementBrowser stops in that case.
void OnBrowseoverlaps(wxWindow* parent) {
  (void)LoadUserElementDatabase();
  RunBrowseOverlaps(parent);
}

void OnToolsGenlinesource(wxWindow* parent) { GenerateLineSource(parent); }

bool OpenTubeSpectrum(const TubeGenSettings& settings) {
  // Written before any step that can fail, so the settings are kept even when no spectrum comes
  // out.
  settings.WriteINI();
  // Without a source document template the result could not be opened, so the computation is not
  // started.
  if (!FindDocTemplate(kSourceDocType)) return false;
  // Computed into a scratch record first: a spectrum that does not compute
  // opens no document.
  SourceDistribution source;
  if (!settings.Generate(source)) return false;
  return OpenGeneratedSource(source) != nullptr;
}

bool OnToolsGenxraytube(wxWindow* parent) {
  TubeGenSettings settings;
  settings.ReadINI();
  (void)LoadUserElementDatabase();
  GenTubeDlg dialog(parent, settings);
  // Anything but OK ends here, before OpenTubeSpectrum, so a cancelled dialog computes nothing and
  // opens no document.
  if (dialog.ShowModal() != wxID_OK) return false;
  return OpenTubeSpectrum(settings);
}

// --- Graph grid and Close All ---------------------------------------------------

void ToggleGraphGrid(DisplayProps& props) {
  // The flag changes before the notification, so a view that redraws during NotifyAllViews reads
  // the new value.
  props.grid = !props.grid;
  int allGraphs = -1;
  // The hint is given the address of a local variable, so a view may use it only during the
  // notification and must not keep it.
  GraphHintObject object(&allGraphs);
  if (VelrixApp* app = SuiteApp())
    app->NotifyAllViews(kHintDisplaySettings, &object);
  else if (auto* app = dynamic_cast<MyApp*>(wxTheApp))
    app->NotifyAllViews(kHintDisplaySettings, &object);
}

void OnViewGraphgrid() {
  if (VelrixApp* app = SuiteApp()) ToggleGraphGrid(app->GetSysProps(true));
}

// The item stays enabled even without a VelrixApp; it then shows unchecked, and choosing it does
// nothing.
void OnUpdateViewGraphgrid(CmdUI& ui) {
  VelrixApp* app = SuiteApp();
  ui.SetCheck(app && app->GetSysProps(true).grid ? 1 : 0);
  ui.Enable(true);
}

// Works in two passes, so that one refusal leaves every document open. In the loop over three
// documents, if the second refuses, the third is not asked and the first stays open even if it was
// just saved. The modified flags may be cleared only after all have agreed, because that drops the
// record of unsaved changes.
bool OnCloseAll() {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (!manager) return false;
  if (VelrixApp* app = SuiteApp()) {
    if (!app->SaveAllModified()) return false;
  } else {
    for (wxDocument* doc : manager->GetDocumentsVector())
      if (!doc->OnSaveModified()) return false;
  }
  // Everyone agreed: the documents close without being asked again.
  for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
  return manager->CloseDocuments(true);
}

// --- Printer and templates ------------------------------------------------------

wxPrintData& AppPrintData() {
  // One record is shared through the returned reference, so later callers see what
  // SetPrintOrientation changed. It is built on the first call, not at program load.
  static wxPrintData data;
  return data;
}

// Returns the old orientation so that the caller can put it back: on portrait data, passing
// wxLANDSCAPE returns wxPORTRAIT, and passing that value in again restores it. If the print data
// is not valid, nothing changes and wxPORTRAIT is returned.
int SetPrintOrientation(int orientation) {
  wxPrintData& data = AppPrintData();
  if (!data.IsOk()) return wxPORTRAIT;
  const int previous = static_cast<int>(data.GetOrientation());
  data.SetOrientation(static_cast<wxPrintOrientation>(orientation));
  return previous;
}

// The extension must include the dot and match in case: a default extension of "abc" is found by
// ".abc" but not by "abc" or ".ABC". Templates with an empty extension are passed over, and the
// first match wins.
wxDocTemplate* GetTemplateExt(const wxString& extension) {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (!manager) return nullptr;
  for (wxObject* object : manager->GetTemplates()) {
    auto* docTemplate = static_cast<wxDocTemplate*>(object);
    const wxString ext = docTemplate->GetDefaultExtension();
    if (!ext.empty() && "." + ext == extension) return docTemplate;
  }
  return nullptr;
}

// --- Command routing ------------------------------------------------------------

AppCommandHandler::AppCommandHandler(wxWindow* frame) : frame_(frame) {
  // An id bound here also needs a case in OnCommand. FromWxId there has to undo the ToWxId mapping
  // used here, or the switch will not recognise the event.
  for (int command : {kCmdToolsViewElements, kCmdBrowseOverlaps, kCmdToolsGenLineSource, kCmdToolsGenXrayTube,
                      kCmdViewGraphGrid, kCmdCloseAll})
    Bind(wxEVT_MENU, &AppCommandHandler::OnCommand, this, ToWxId(command));
  Bind(wxEVT_UPDATE_UI, &AppCommandHandler::OnUpdate, this, ToWxId(kCmdViewGraphGrid));
}

void AppCommandHandler::OnCommand(wxCommandEvent& event) {
  switch (FromWxId(event.GetId())) {
    case kCmdToolsViewElements: OnToolsViewelements(frame_); break;
    case kCmdBrowseOverlaps: OnBrowseoverlaps(frame_); break;
    case kCmdToolsGenLineSource: OnToolsGenlinesource(frame_); break;
    case kCmdToolsGenXrayTube: OnToolsGenxraytube(frame_); break;
    case kCmdViewGraphGrid: OnViewGraphgrid(); break;
    case kCmdCloseAll: OnCloseAll(); break;
    // Skip passes the event on to other handlers instead of ending it here.
    default: event.Skip(); break;
  }
}

void AppCommandHandler::OnUpdate(wxUpdateUIEvent& event) {
  WxCmdUI ui(event);
  OnUpdateViewGraphgrid(ui);
}

}  // namespace velrix
