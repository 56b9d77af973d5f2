/*
 * Runs the commands of the main window and ties them to its menu, toolbar and shortcut keys.
 * InstallAppCommands binds the command ids to RunAppCommand, which picks the handler for a dialog,
 * the user's database, a backup or the About box. The science window and option page commands are
 * compiled in when their headers are found. Paste works as a pair: CanPasteEDS names the menu
 * item, and PasteEDS tries the same sources in the same order. Pasted spectra and the user's
 * database open in documents from NewEDSDocument, and texts come through AppCommandString.
 */
#include "velrixeds/ui/appcommands.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/cshelp.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/mdi.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <filesystem>
#include <functional>

#include "kolmmfc/reghelpers.h"
#include "kolmmfc/ui/docframework.h"
#include "platform/ui/clipboard_mirror.h"
#include "velrix/context.h"
#include "velrix/coreresources.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/exchange.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/searchpage.h"
#include "velrixeds/ui/settingspages.h"

#if __has_include("velrix/scienceui/appcommands.h")
#include "velrix/scienceui/appcommands.h"
#include "velrix/scienceui/elementlines.h"
#define VELRIXEDS_HAS_SCIENCE_WINDOWS 1
#endif
#if __has_include("velrix/pages/optionpages.h")
#include "velrix/pages/optionpages.h"
#include "velrixeds/ui/spectrumsheet.h"
#define VELRIXEDS_HAS_OPTION_PAGES 1
#endif

namespace velrixeds {

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

platform::ResourceTable MakeResources() {
  return platform::ResourceTable(
      "velrixeds.appcommands",
      {
          {kIdsToolSettingsTitle, "Tool Settings"},
          {kIdsBackupFilter, "Velrix Backup Files (*.vbk)|*.vbk|All Files (*.*)|*.*||"},
          {kIdsPasteSpectrum, "&Paste Spectrum as EDS"},
          {kIdsAboutTitle, "About Velrix EDS"},
          {kIdsNoUpdater,
           "Velrix EDS does not look for updates itself on this system.\n"
           "Updates come with the system's software updates."},
          {kIdsBackupFailed, "The backup was not saved."},
      });
}

// Gives dialogs a window to stay in front of when the caller has none. The result is still null
// before the application object or its top window exists.
wxWindow* Owner(wxWindow* parent) {
  if (parent) return parent;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// The clipboard's text, once its owner has sent it. The clipboard is read
// through its mirror, which never waits on the owner: the Paste command's
// update asks at every idle time.
bool ClipboardText(std::string& text) { return platform::ui::ClipboardMirror::Get().GetText(text); }

wxDataFormat SpectrumFormat() { return wxDataFormat(Spectrum::kClipboardFormat); }

// A new document of the EDS template with its frame and views; null when
// the template is missing or the document does not open.
EDSDoc* NewEDSDocument() {
  // The template is looked up by its type name. The silent flag suppresses the file prompt, as
  // there is no path to ask for, and the cast gives null when the template makes some other kind
  // of document.
  wxDocTemplate* edsTemplate = FindDocTemplate(kEDSDocTypeName);
  if (edsTemplate == nullptr) return nullptr;
  return dynamic_cast<EDSDoc*>(edsTemplate->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT));
}

// Closes a document that could not be filled. The modified mark is cleared first, because closing
// the views of a modified document asks whether to save it. Deleting the last view also deletes
// the document, so callers must not use doc afterwards.
void Discard(wxDocument* doc) {
  doc->Modify(false);
  doc->DeleteAllViews();
}

// The pasted spectrum shown as a new, modified document with the next
// default title.
wxDocument* ShowPasted(EDSDoc* doc) {
  // A document outside a document manager keeps the title it has, since the manager hands out the
  // default names.
  if (doc->GetDocumentManager()) doc->SetTitle(doc->GetDocumentManager()->MakeNewDocumentName());
  doc->Modify(true);
  // The views were made before the spectrum was read in: they take it as
  // after a file is opened (a plain redraw leaves the graph empty).
  doc->InitialUpdateViews();
  if (wxView* view = doc->GetFirstView())
    if (wxWindow* frame = view->GetFrame()) frame->Show(true);
  return doc;
}

}  // namespace

const platform::ResourceTable& AppCommandResources() {
  // Built at the first call and kept until the program ends, so the reference stays valid for
  // callers.
  static const platform::ResourceTable table = MakeResources();
  return table;
}

// The resource chain is asked first, so a text found there wins over the built-in one with the
// same id. An id known to neither gives an empty string, not an error.
std::string AppCommandString(int id) {
  if (std::optional<std::string> text = platform::ResourceChain::Instance().FindString(id)) return *text;
  if (const std::string* own = AppCommandResources().FindString(id)) return *own;
  return {};
}

// --- Tool Settings -------------------------------------------------------------

ToolSettingsSheet::ToolSettingsSheet(wxWindow* parent, EDSUserSettings& working) {
  // The base class is created here and not in the initializer list. The buttons and pages need the
  // existing dialog and its book control, so this call has to stay first.
  Create(Owner(parent), wxID_ANY, Wx(AppCommandString(kIdsToolSettingsTitle)));
  CreateButtons(wxOK | wxCANCEL | wxHELP);
  wxBookCtrlBase* book = GetBookCtrl();
#ifdef VELRIXEDS_HAS_SCIENCE_WINDOWS
  // The element page is a plain window and not a DescriptionPage. That is why it is added apart
  // from the others, takes its tab title from its label with a fixed text as fallback, and gets
  // its own branch in OnHelp.
  wxWindow* lines = velrix::BuildElementSettingsDlg(book, working.elementSet);
  book->AddPage(lines, lines->GetLabel().empty() ? wxString("Element Lines") : lines->GetLabel());
#endif
  auto add = [book](velrix::DescriptionPage* page) { book->AddPage(page, page->Title()); };
  add(new MarkedPkSettingsPage(book, working.markedPeaks));
  add(new SearchSettingsPage(book, working.search));
  add(new FittedPksSettingsPage(book, working.fittedPeaks));
  add(new OverlapSettingsPage(book, working.overlap));
  // These handlers run before the dialog's standard button handling and do not skip the event. OK
  // therefore closes the sheet through OnOK alone, after the pages have been stored.
  Bind(wxEVT_BUTTON, &ToolSettingsSheet::OnOK, this, wxID_OK);
  Bind(wxEVT_BUTTON, &ToolSettingsSheet::OnHelp, this, wxID_HELP);
  LayoutDialog();
}

size_t ToolSettingsSheet::PageCount() const { return GetBookCtrl()->GetPageCount(); }
// An index past the last page gives null, so a caller can probe without checking PageCount first.
wxWindow* ToolSettingsSheet::Page(size_t i) const { return i < PageCount() ? GetBookCtrl()->GetPage(i) : nullptr; }

// Asks the pages in tab order to store their controls and stops at the first that refuses. Pages
// before it have stored their data by then, which does no harm while they write to the working
// copy made in OnToolSettings.
bool ToolSettingsSheet::StorePages() {
  wxBookCtrlBase* book = GetBookCtrl();
  for (size_t i = 0; i < book->GetPageCount(); ++i)
    if (!book->GetPage(i)->TransferDataFromWindow()) {
      // Brings the refusing page to the front, since the user may have pressed OK while looking at
      // another tab.
      book->SetSelection(i);
      return false;
    }
  return true;
}

void ToolSettingsSheet::OnOK(wxCommandEvent&) {
  // When a page refuses, the dialog stays open with the user's input still in its controls.
  if (StorePages()) EndModal(wxID_OK);
}

void ToolSettingsSheet::OnHelp(wxCommandEvent&) {
  wxWindow* page = GetBookCtrl()->GetCurrentPage();
  // A DescriptionPage knows its own help topic. Another page, here the element lines, gets the
  // fixed topic below.
  if (auto* described = dynamic_cast<velrix::DescriptionPage*>(page)) described->OnHelp();
  else if (page) RunHelp("ElementLinesDlg.htm");
}

// The settings are replaced before they are written and before the views are told, so a view that
// reads them during the notification sees the new values. If writing fails, the edited settings
// still apply to the running program and the result is false.
bool ApplyToolSettings(CVelrixedsApp& app, const EDSUserSettings& edited) {
  app.Settings() = edited;
  const bool written = app.WriteUserSettings();
  app.NotifyAllViews(3, nullptr);
  return written;
}

bool OnToolSettings(wxWindow* parent) {
  CVelrixedsApp& app = GetEDSApp();
  // The sheet edits this copy. Cancel simply drops it and leaves the program's settings untouched,
  // and it is declared before the sheet so that it outlives the pages working on it.
  EDSUserSettings working = app.Settings();
  ToolSettingsSheet sheet(parent, working);
  if (sheet.ShowModal() != wxID_OK) return false;
  ApplyToolSettings(app, working);
  return true;
}

// --- Database, backup, updater ---------------------------------------------------

bool CanOpenDatabase(const velrix::OperatorRecord& user) { return user.enableDatabase && !user.database.empty(); }

// Opens the operator's database in a new EDS document placed on the first record. It returns null
// when the operator may not open one, when no document can be made, or when opening or seeking
// fails.
wxDocument* OpenUserDatabase(CVelrixedsApp& app) {
  const velrix::OperatorRecord user = app.GetOperator();
  if (!CanOpenDatabase(user)) return nullptr;
  EDSDoc* doc = NewEDSDocument();
  if (doc == nullptr) return nullptr;
  wxWindow* parent = app.GetTopWindow();
  // The order matters: SeekDBase runs only after OpenDatabase has succeeded. If either fails, the
  // document made above is discarded, so no empty window is left behind.
  if (!doc->OpenDatabase(parent, Wx(user.database)) || !doc->SeekDBase(parent, DBaseFirst)) {
    Discard(doc);
    return nullptr;
  }
  // The views existed before the first record was read, so they are told to redraw before the
  // frame is shown.
  doc->UpdateAllViews();
  if (wxView* view = doc->GetFirstView())
    if (wxWindow* frame = view->GetFrame()) frame->Show(true);
  return doc;
}

// Strips the closing bars from the resource text. The built-in filter ends in "*.*||", so two bars
// are removed and "*.*" is left as the last pattern. The loop also copes with a text from the
// resource chain that has one bar, none or nothing at all.
wxString BackupFileFilter() {
  // The toolkit takes no empty pair at the end.
  wxString filter = Wx(AppCommandString(kIdsBackupFilter));
  while (filter.EndsWith("|")) filter.RemoveLast();
  return filter;
}

velrix::BackupResult SaveBackup(CVelrixedsApp& app, const std::string& path) {
  return velrix::BackupSystem(std::filesystem::path(path), app.Modules().Records());
}

velrix::BackupResult RestoreBackup(CVelrixedsApp& app, const std::string& path) {
  return velrix::RestoreSystem(std::filesystem::path(path), app.Modules().Records());
}

// Returns false both when the user cancels and when the backup fails, but shows a message only for
// a failure. A caller cannot tell the two apart from the result.
bool OnSaveBackup(wxWindow* parent) {
  wxFileDialog dialog(Owner(parent), wxFileSelectorPromptStr, wxString(), wxString(), BackupFileFilter(),
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return false;
  wxString path = dialog.GetPath();
  if (!path.Lower().EndsWith(".vbk") && wxFileName(path).GetExt().empty()) path += ".vbk";
  const velrix::BackupResult result = SaveBackup(GetEDSApp(), path.utf8_string());
  if (!result.ok) {
    wxMessageBox(Wx(AppCommandString(kIdsBackupFailed) + "\n" + result.message), GetEDSApp().GetAppName(),
                 wxOK | wxICON_ERROR, Owner(parent));
  }
  return result.ok;
}

wxString UpdaterMessage() { return Wx(AppCommandString(kIdsNoUpdater)); }

void OnCheckForUpdates(wxWindow* parent) {
  wxMessageBox(UpdaterMessage(), GetEDSApp().GetAppName(), wxOK | wxICON_INFORMATION, Owner(parent));
}

// --- About box ---------------------------------------------------------------------

std::vector<LibraryVersion> ProgramVersions() {
  // Modules looked up by name to head the version list. The order here is the order shown in the
  // About box.
  static const char* const libraries[] = {
      "platform", "platform_ui", "kolmmath", "atomdata", "strata",        "physcore",
      "plotix",   "cellix",      "kolmmfc",  "kolmmfc_ui", "velrix",      "velrixcore",
      "velrixui", "velrixpages", "velrixscienceui", "velrixeds_core", "velrixeds_fit", "velrixedsui"};
  std::vector<LibraryVersion> versions;
  auto add = [&versions](const ProjectRCVersion& record) {
    LibraryVersion v;
    // A module is listed only if its record is found and gives both a name and a version. A
    // library missing from the running program is left out without an error.
    if (record && record.GetProductName(v.name) && record.GetProductVersion(v.version)) versions.push_back(v);
  };
  for (const char* name : libraries) add(ProjectRCVersion::ForModule(name));
#ifdef VELRIXEDS_HAS_OPTION_PAGES
  // The cast gives null when there is no application object or it is of another class, and the
  // list then ends with the libraries above.
  if (auto* app = dynamic_cast<CVelrixedsApp*>(wxTheApp)) {
    const auto& records = app->Modules().Records();
    // The base module's own record is the program's, listed above.
    for (size_t i = 1; i < records.size(); ++i) {
      const velrix::pages::ModuleVersionText text = velrix::pages::ModuleVersion(records[i]);
      versions.push_back({text.name, text.version});
    }
  }
#endif
  return versions;
}

// Builds the About box from a picture, the program's name and the version list. The dialog owns
// the controls, and its sizer arranges them.
AboutDlg::AboutDlg(wxWindow* parent)
    : wxDialog(Owner(parent), IDD_ABOUTBOX, Wx(AppCommandString(kIdsAboutTitle))) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxBitmap picture;
  if (auto* app = dynamic_cast<velrix::VelrixApp*>(wxTheApp)) picture = app->GetSplashBitmap();
  // The stock information picture stands in when the application has no usable splash bitmap, so
  // the button is given an image either way.
  if (!picture.IsOk()) picture = wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX);
  row->Add(new wxBitmapButton(this, IDC_ABOUT_PICTURE, picture), 0, wxALL, 8);
  row->Add(new wxStaticText(this, wxID_ANY, GetEDSApp().GetAppName()), 1, wxALL | wxALIGN_CENTER_VERTICAL, 8);
  top->Add(row, 0, wxEXPAND);
  versions_ = new wxListCtrl(this, IDC_ABOUT_VERSIONS, wxDefaultPosition, wxSize(360, 220),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
  versions_->AppendColumn("Library", wxLIST_FORMAT_LEFT, 200);
  versions_->AppendColumn("Version", wxLIST_FORMAT_LEFT, 120);
  for (const LibraryVersion& v : ProgramVersions()) {
    // Inserting at the current count appends the row. The index it returns is needed to fill the
    // second column of that same row.
    const long item = versions_->InsertItem(versions_->GetItemCount(), Wx(v.name));
    versions_->SetItem(item, 1, Wx(v.version));
  }
  top->Add(versions_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(top);
}

void OnAppAbout(wxWindow* parent) {
  AboutDlg dialog(parent);
  dialog.ShowModal();
}

// --- Paste -----------------------------------------------------------------------

std::string FirstLine(const std::string& text) {
  // Cuts at the first CR or LF, so "a\r\nb" gives "a". Text without a line end is returned whole,
  // and text that begins with one gives an empty line.
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

// Tells whether PasteEDS has something to paste, and renames the menu item when that is a
// spectrum. ui may be null for a plain query. The order of the tests must match PasteEDS, or the
// item's text would name something other than what gets pasted.
bool CanPasteEDS(velrix::CmdUI* ui) {
#ifdef VELRIXEDS_HAS_SCIENCE_WINDOWS
  if (velrix::CanPasteSource(ui)) return true;
#endif
  bool spectrum = platform::ui::ClipboardMirror::Get().Has(SpectrumFormat());
  if (!spectrum) {
    std::string text;
    // Text is considered only once a top window exists, and only its first line is examined. This
    // test runs at idle time, so it does not import the text. Text with a good first line can
    // therefore still fail in PasteSpectrumText.
    spectrum = wxTheApp && wxTheApp->GetTopWindow() && ClipboardText(text) && IsSpectrumText(FirstLine(text));
  }
  // Reached for a spectrum only: when the science windows accept the clipboard, the function has
  // returned above and left the text to CanPasteSource.
  if (spectrum && ui) ui->SetText(AppCommandString(kIdsPasteSpectrum));
  return spectrum;
}

wxDocument* PasteSpectrumBlock(CVelrixedsApp& app, const std::vector<uint8_t>& block) {
  Spectrum pasted(app.GetSpectrumContext());
  // The block is decoded into a local spectrum before a document is made, so unreadable data
  // leaves no document to close.
  if (!PasteSpectrum(block, pasted)) return nullptr;
  EDSDoc* doc = NewEDSDocument();
  if (doc == nullptr) return nullptr;
  doc->GetSpectrum() = std::move(pasted);
  // The context is set again after the move, so the document's spectrum uses the application's
  // context whatever the move carried over.
  doc->GetSpectrum().SetContext(app.GetSpectrumContext());
  return ShowPasted(doc);
}

wxDocument* PasteSpectrumText(CVelrixedsApp& app, const std::string& text) {
  // Checks the first line before creating a document, so that ordinary text on the clipboard does
  // not open and close a window.
  if (!IsSpectrumText(FirstLine(text))) return nullptr;
  EDSDoc* doc = NewEDSDocument();
  if (doc == nullptr) return nullptr;
  Spectrum& spectrum = doc->GetSpectrum();
  spectrum.SetContext(app.GetSpectrumContext());
  spectrum.ReadImport();
  // Unlike PasteSpectrumBlock, this reads straight into the document's own spectrum. The document
  // therefore exists already when the import fails and has to be discarded.
  if (!ImportText(text, spectrum)) {
    Discard(doc);
    return nullptr;
  }
  return ShowPasted(doc);
}

// Tries the science windows' source first, then the program's own clipboard format, then plain
// text. The first that yields a document ends the search.
bool PasteEDS(CVelrixedsApp& app) {
#ifdef VELRIXEDS_HAS_SCIENCE_WINDOWS
  if (velrix::PasteSource()) return true;
#endif
  std::vector<uint8_t> block;
  // A block that is present but cannot be pasted does not end the command. The text form of the
  // same clipboard is tried next.
  if (platform::ui::ClipboardMirror::Get().GetData(SpectrumFormat(), block) && PasteSpectrumBlock(app, block) != nullptr)
    return true;
  std::string text;
  return ClipboardText(text) && PasteSpectrumText(app, text) != nullptr;
}

// --- Routing -------------------------------------------------------------------------

bool IsAppCommandEnabled(CVelrixedsApp& app, int command) {
  switch (command) {
    case kCmdOpenDatabase: return CanOpenDatabase(app.GetOperator());
    default: return true;
  }
}

// The result says whether the command is known here, not whether it worked. A cancelled dialog or
// a database that did not open still gives true.
bool RunAppCommand(CVelrixedsApp& app, int command, wxWindow* parent) {
  switch (command) {
    case kCmdAppAbout: OnAppAbout(parent); return true;
    case kCmdToolSettings: OnToolSettings(parent); return true;
    case kCmdOpenDatabase:
      // The check is repeated because the command can be run without the menu's update having gone
      // before it.
      if (IsAppCommandEnabled(app, command)) OpenUserDatabase(app);
      return true;
    case kCmdSaveBackup: OnSaveBackup(parent); return true;
    case kCmdCheckForUpdates: OnCheckForUpdates(parent); return true;
#ifdef VELRIXEDS_HAS_OPTION_PAGES
    case kCmdGoToWebsite: velrix::pages::RunBrowser(); return true;
    case kCmdVelrixSettings: velrix::pages::OnVelrix(parent); return true;
    case kCmdPrintOptions: velrix::pages::OnPrintoptions(parent); return true;
    case kCmdDisplayOptions: velrix::pages::OnDisplayoptions(parent); return true;
    case kCmdImportSettings: OnImportSettings(parent); return true;
#endif
#ifdef VELRIXEDS_HAS_SCIENCE_WINDOWS
    case velrix::kCmdToolsViewElements: velrix::OnToolsViewelements(parent); return true;
    case velrix::kCmdToolsGenLineSource: velrix::OnToolsGenlinesource(parent); return true;
    case velrix::kCmdToolsGenXrayTube: velrix::OnToolsGenxraytube(parent); return true;
    case velrix::kCmdBrowseOverlaps: velrix::OnBrowseoverlaps(parent); return true;
    case velrix::kCmdCloseAll: velrix::OnCloseAll(); return true;
    case velrix::kCmdViewGraphGrid: velrix::OnViewGraphgrid(); return true;
#endif
    default: return false;
  }
}

namespace {

// The spectrum window's commands on the toolbar (Cut, Copy, the database
// moves, Properties, the result panes and Identify Patterns): the window
// takes and enables them itself.
const int kSpectrumWindowToolbarCommands[] = {velrix::FromWxId(wxID_CUT), velrix::FromWxId(wxID_COPY), 3804, 3805,
                                              3806, 3807, 1904, 3820, 3839, 3812, 3835, 3819};

}  // namespace

void InstallAppCommands(CVelrixedsApp& app, wxWindow& mainFrame) {
  // With no window open they cannot run: their buttons are disabled, never
  // enabled buttons that do nothing. (An open window is asked first and
  // answers for itself; the frame's handler leaves its commands as they
  // are.)
  auto* mdi = dynamic_cast<wxMDIParentFrame*>(&mainFrame);
  // The list holds command numbers, with the toolkit's Cut and Copy converted by FromWxId, so
  // ToWxId below turns every entry into the id to bind.
  for (int command : kSpectrumWindowToolbarCommands)
    mainFrame.Bind(wxEVT_UPDATE_UI, [mdi](wxUpdateUIEvent& event) {
      // Skipping passes the event on to the handlers that know the window. A main frame that is no
      // MDI parent leaves mdi null, and the commands then stay disabled.
      if (mdi && mdi->GetActiveChild()) event.Skip();
      else event.Enable(false);
    }, velrix::ToWxId(command));
  // This list and the cases of RunAppCommand must be changed together, under the same conditions.
  // A command missing here gets no menu handler, and one missing there does nothing when chosen,
  // as the result is not looked at.
  std::vector<int> commands = {kCmdAppAbout,   kCmdToolSettings,    kCmdOpenDatabase,
                               kCmdSaveBackup, kCmdCheckForUpdates};
#ifdef VELRIXEDS_HAS_OPTION_PAGES
  commands.insert(commands.end(),
                  {kCmdGoToWebsite, kCmdVelrixSettings, kCmdPrintOptions, kCmdDisplayOptions, kCmdImportSettings});
#endif
#ifdef VELRIXEDS_HAS_SCIENCE_WINDOWS
  commands.insert(commands.end(), {velrix::kCmdToolsViewElements, velrix::kCmdToolsGenLineSource,
                                   velrix::kCmdToolsGenXrayTube, velrix::kCmdBrowseOverlaps, velrix::kCmdCloseAll,
                                   velrix::kCmdViewGraphGrid});
#endif
  wxWindow* frame = &mainFrame;
  for (int command : commands) {
    const int id = velrix::ToWxId(command);
    // command and frame are captured by value because the loop variable is gone when the handler
    // runs. app is captured by reference and must outlive the frame.
    mainFrame.Bind(wxEVT_MENU, [&app, frame, command](wxCommandEvent&) { RunAppCommand(app, command, frame); }, id);
  }
  mainFrame.Bind(wxEVT_UPDATE_UI, [&app](wxUpdateUIEvent& event) {
    event.Enable(IsAppCommandEnabled(app, kCmdOpenDatabase));
  }, velrix::ToWxId(kCmdOpenDatabase));
#ifdef VELRIXEDS_HAS_SCIENCE_WINDOWS
  mainFrame.Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) {
    velrix::WxCmdUI ui(event);
    velrix::OnUpdateViewGraphgrid(ui);
  }, velrix::ToWxId(velrix::kCmdViewGraphGrid));
#endif
  // Edit Paste: the item's text follows what the clipboard holds; the
  // frame's own handler enables it and pastes through the application.
  mainFrame.Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) {
    velrix::WxCmdUI ui(event);
    // The result is dropped on purpose, as only the change of the item's text is wanted here.
    // Without the Skip after it, the event would end here and the frame's own handler could not
    // enable the item.
    CanPasteEDS(&ui);
    event.Skip();
  }, wxID_PASTE);
  InstallHelpCommands(mainFrame);
}

void InstallHelpCommands(wxWindow& mainFrame) {
  // Help Topics opens the help's contents page. Help (F1) goes to the
  // active window first, whose view opens the page on itself; when no
  // window takes it, the contents page opens here.
  auto contents = [](wxCommandEvent&) { RunHelp(kHelpContentsPage); };
  mainFrame.Bind(wxEVT_MENU, contents, wxID_HELP_CONTENTS);
  mainFrame.Bind(wxEVT_MENU, contents, wxID_HELP);
  // Shift+F1: the pointer becomes a question mark and the window the user
  // clicks next is asked for its help; its view answers as for F1.
  wxWindow* frame = &mainFrame;
  // The constructor itself runs the whole question-mark mode and returns after the click, so the
  // local object needs no further call.
  mainFrame.Bind(wxEVT_MENU, [frame](wxCommandEvent&) { wxContextHelp ask(frame); }, wxID_HELP_CONTEXT);
  // The help event travels up from the clicked window to the frame when nothing below handles it.
  // It is then turned into the F1 command.
  mainFrame.Bind(wxEVT_HELP, [frame](wxHelpEvent& event) {
    auto* clicked = dynamic_cast<wxWindow*>(event.GetEventObject());
    // The clicked pane becomes the active view of its window, so that the
    // help command reaches that view.
    if (clicked && clicked != frame && clicked->IsFocusable()) clicked->SetFocus();
    wxCommandEvent help(wxEVT_MENU, wxID_HELP);
    help.SetEventObject(frame);
    // Sent through the frame's whole handler chain and not directly to the contents handler, so
    // the active view gets its chance first.
    frame->GetEventHandler()->ProcessEvent(help);
  });
  wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_F1, wxID_HELP}, {wxACCEL_SHIFT, WXK_F1, wxID_HELP_CONTEXT}};
  // This replaces the frame's entire accelerator table. Further shortcuts for that table belong in
  // keys, as a second call elsewhere would remove F1 and Shift+F1.
  mainFrame.SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}

}  // namespace velrixeds
