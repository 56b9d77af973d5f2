/*
 * Holds one spectrum as a document and moves it between files, a database, the clipboard and the
 * views. Readers fill a separate spectrum and move it in only on success; the views then learn of
 * it through an initial update or a hint. Menu events go through RunCommand, which asks
 * IsCommandEnabled first, so the menu state and the action follow the same rules. Whatever depends
 * on the surrounding application, such as dialogs, the operator and the modules, is reached
 * through a replaceable context. Failure reasons collect in lastError_, which must be set before a
 * report is shown.
 */
#include "velrixeds/ui/edsdoc.h"

#include "kolmmfc/ui/panelframe.h"
#include "velrixeds/ui/qualcommands.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/text.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/exchange.h"

namespace velrixeds {

namespace {

std::string Str(const wxString& s) { return s.utf8_string(); }
wxString WxStr(const std::string& s) { return wxString::FromUTF8(s); }
std::filesystem::path PathOf(const wxString& s) { return std::filesystem::path(Str(s)); }

// The slot is made at first use and holds a default context from the start. SetEDSDocContext never
// stores null in it, so it can be dereferenced without a test.
std::shared_ptr<EDSDocContext>& ContextSlot() {
  static std::shared_ptr<EDSDocContext> context = std::make_shared<EDSDocContext>();
  return context;
}

// Null without an application object or when it is of another class; callers then fall back to a
// default or do nothing.
velrix::VelrixApp* TheVelrixApp() { return wxTheApp ? dynamic_cast<velrix::VelrixApp*>(wxTheApp) : nullptr; }

constexpr int kSpectraHeader = 0;  // the main table of the spectrum record

}  // namespace

// --- Strings -------------------------------------------------------------

const platform::ResourceTable& EDSDocResources() {
  // Built once, at the first call. The entries 3102 and 3103 have no named constant and are asked
  // for by number in EDSOpenTypes.
  static const platform::ResourceTable table(
      "velrixeds.edsdoc",
      {
          {kIdsDatabasePattern, "Database Pattern"},
          {kIdsSaveCopyAs, "Save Copy &As..."},
          {kIdsSaveAs, "Save &As..."},
          {kIdsEDSFilter, "EDS Spectrum Files (*.eds)|*.eds|All Files (*.*)|*.*||"},
          {kIdsOverlayOpenFailed, "Unable to open overlay file"},
          {kIdsExportFiles, "Spectrum Export Files (*.txt)"},
          {kIdsXMLFiles, "Spectrum XML Files (*.dat)"},
          {kIdsOpenOverlays, "Open Overlays"},
          {3102, "Kepler Spectrum Files (*.spc)"},
          {3103, "Artax Spectrum Text Files (*.txt)"},
      });
  return table;
}

std::string EDSDocString(int id) { return platform::ResourceChain::LoadModString(&EDSDocResources(), id); }

// The order agrees with the kinds in SaveOther: 1 is the text export, 2 the XML.
std::vector<FileTypeFilter> EDSSaveTypes() {
  return {{EDSDocString(kIdsExportFiles), "*.txt", kEDSDocTypeName},
          {EDSDocString(kIdsXMLFiles), "*.dat", kEDSDocTypeName}};
}

namespace {
// The first line of a file (at most its first 4 KiB); empty when it cannot
// be read.
std::string FirstLineOfFile(const std::string& path) {
  // Binary mode keeps the line ends as they are in the file, so the cut below has to look for both
  // CR and LF.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file that could not be opened has a count of 0, which leaves an empty string. A short file
  // loses the unused zero bytes.
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  // A UTF-8 byte order mark would stand before the title and spoil the comparison with it.
  if (head.size() >= 3 && head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.erase(0, 3);
  // Without a line end in the block, the search gives npos and the whole block is returned.
  return head.substr(0, head.find_first_of("\r\n"));
}
}  // namespace

// The order agrees with the kinds in OpenOther: 1 text, 2 Kepler, 3 Artax, 4 XML. Keep the two in
// step when adding a type.
std::vector<FileTypeFilter> EDSOpenTypes() {
  // The spectrum text and the Artax text share "*.txt": a file given
  // without a chosen type is told by its first line.
  return {{EDSDocString(kIdsExportFiles), "*.txt", kEDSDocTypeName,
           [](const std::string& path) { return IsSpectrumText(FirstLineOfFile(path)); }},
          {EDSDocString(3102), "*.spc", kEDSDocTypeName, {}},
          {EDSDocString(3103), "*.txt", kEDSDocTypeName,
           [](const std::string& path) { return IsArtaxLine(FirstLineOfFile(path)); }},
          {EDSDocString(kIdsXMLFiles), "*.dat", kEDSDocTypeName, {}}};
}

// --- Hint records --------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(EDSViewKey, wxObject);

// Accepts a key given directly as well as one wrapped in a ViewHint, which is how UpdateEDSViews
// sends it. A hint of another kind gives null.
const EDSViewKey* EDSViewKey::From(const wxObject* hint) {
  if (!hint) return nullptr;
  if (const ViewHint* wrapped = ViewHint::From(hint)) return wxDynamicCast(wrapped->Object(), EDSViewKey);
  return wxDynamicCast(const_cast<wxObject*>(hint), EDSViewKey);
}

// --- Context ---------------------------------------------------------------

velrix::OperatorRecord EDSDocContext::CurrentOperator() const {
  // Without the application a default record stands in, so callers always get an operator to read
  // settings from.
  if (velrix::VelrixApp* app = TheVelrixApp()) return app->GetOperator();
  return velrix::OperatorRecord();
}

wxWindow* EDSDocContext::MainWindow() const { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Without a derived context there is no dialog; false counts as cancelled, and OnProperties leaves
// the spectrum alone.
bool EDSDocContext::EditSpectrumProperties(wxWindow*, Spectrum&, int) { return false; }

void EDSDocContext::OnModuleCommand(unsigned id, EDSDoc& doc) {
  if (velrix::VelrixApp* app = TheVelrixApp()) app->Modules().OnModuleCommands(id, &doc);
}

bool EDSDocContext::ChooseOverlayFiles(wxWindow* parent, std::vector<wxString>& paths) {
  return OpenFiles(paths, ".eds", WxStr(EDSDocString(kIdsEDSFilter)), WxStr(EDSDocString(kIdsOpenOverlays)), parent);
}

void EDSDocContext::ShowError(const wxString& text, const wxString& caption) {
  wxMessageBox(text, caption, wxOK | wxICON_ERROR, MainWindow());
}

bool EDSDocContext::Confirm(wxWindow* parent, const wxString& question, const wxString& caption) {
  // No is the default button, so pressing Enter at once does not confirm. Only an explicit yes
  // returns true.
  return wxMessageBox(question, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, parent ? parent : MainWindow()) ==
         wxYES;
}

// Null brings back the default context. A reference from GetEDSDocContext can dangle after this
// call, because the slot may have been the last owner of the old one.
void SetEDSDocContext(std::shared_ptr<EDSDocContext> context) {
  ContextSlot() = context ? std::move(context) : std::make_shared<EDSDocContext>();
}

EDSDocContext& GetEDSDocContext() { return *ContextSlot(); }

// --- Document ------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(EDSDoc, MyDoc);

// Clicks and updates have separate entries. Open Overlay and Properties have no update entry of
// their own here; IsCommandEnabled answers true for both.
wxBEGIN_EVENT_TABLE(EDSDoc, MyDoc)
  EVT_MENU_RANGE(velrix::ToWxId(ID_EDS_PROPERTIES), velrix::ToWxId(ID_EDS_PROPERTIES), EDSDoc::OnMenu)
  EVT_MENU_RANGE(velrix::ToWxId(ID_DBASE_ADD), velrix::ToWxId(ID_DBASE_END), EDSDoc::OnMenu)
  EVT_MENU_RANGE(velrix::ToWxId(ID_OPEN_OVERLAY), velrix::ToWxId(ID_CLOSE_ALL_OVERLAYS), EDSDoc::OnMenu)
  EVT_MENU_RANGE(velrix::ToWxId(ID_CLOSE_OVERLAY_FIRST), velrix::ToWxId(ID_CLOSE_OVERLAY_LAST), EDSDoc::OnMenu)
  EVT_MENU_RANGE(velrix::kWxFirstModuleId, velrix::kWxLastModuleId, EDSDoc::OnMenu)
  EVT_UPDATE_UI_RANGE(velrix::ToWxId(ID_DBASE_ADD), velrix::ToWxId(ID_DBASE_END), EDSDoc::OnMenuUpdate)
  EVT_UPDATE_UI_RANGE(velrix::ToWxId(ID_CLOSE_ALL_OVERLAYS), velrix::ToWxId(ID_CLOSE_ALL_OVERLAYS),
                      EDSDoc::OnMenuUpdate)
  EVT_UPDATE_UI_RANGE(velrix::ToWxId(ID_CLOSE_OVERLAY_FIRST), velrix::ToWxId(ID_CLOSE_OVERLAY_LAST),
                      EDSDoc::OnMenuUpdate)
  EVT_UPDATE_UI_RANGE(velrix::kWxFirstModuleId, velrix::kWxLastModuleId, EDSDoc::OnMenuUpdate)
  EVT_UPDATE_UI(wxID_SAVEAS, EDSDoc::OnMenuUpdate)
wxEND_EVENT_TABLE()

EDSDoc::EDSDoc() : spectrum_(NewSpectrum()) {
  SaveTypes() = EDSSaveTypes();
  BindQualitativeCommands(*this);
}

EDSDoc::~EDSDoc() {
  // The list deletes its objects head first, each through its own class.
}

// New and freshly read spectra start here, so that they carry the shared spectrum context when
// there is one.
Spectrum EDSDoc::NewSpectrum() const {
  std::shared_ptr<const SpectrumContext> context = GetEDSDocContext().GetSpectrumContext();
  return context ? Spectrum(std::move(context)) : Spectrum();
}

void EDSDoc::ResetSpectrum() {
  spectrum_ = NewSpectrum();
  // The overlap energy belongs to the spectrum just dropped and must not be applied to the next
  // one.
  overlapEnergy_ = kNoOverlapEnergy;
}

// The graph view is recognised by its EDSKeyedView interface, and the first such view wins. The
// static cast relies on the list holding nothing but views.
wxView* EDSDoc::GetGraphView() const {
  for (wxObject* v : GetViews())
    if (dynamic_cast<EDSKeyedView*>(v)) return static_cast<wxView*>(v);
  return nullptr;
}

// -1 stands for no graph view, the same value GetKey gives for a view without a key.
int EDSDoc::GetGraphViewKey() const {
  wxView* view = GetGraphView();
  return view ? GetKey(*view) : -1;
}

int EDSDoc::GetKey(const wxView& view) const {
  const auto* keyed = dynamic_cast<const EDSKeyedView*>(&view);
  return keyed ? keyed->GetKey() : -1;
}

// A view that carries no key is passed over silently.
void EDSDoc::SetKey(wxView& view, int key) const {
  if (auto* keyed = dynamic_cast<EDSKeyedView*>(&view)) keyed->SetKey(key);
}

// Both hint objects live on the stack and are valid only during this call, so a view must not keep
// a pointer to them. The null sender means that no view is left out, not even the one that caused
// the change.
void EDSDoc::UpdateEDSViews(long hint, int key) {
  EDSViewKey record(key);
  ViewHint wrapped(hint, &record);
  UpdateAllViews(nullptr, &wrapped);
}

DBaseDataStruct* EDSDoc::GetBaseData() {
  // The database layer resets the record before it reads one, so the
  // leading display items a read skips (GetDBaseReadStart) would come back
  // as defaults: they are kept here, just before every read, and put back
  // when the read has finished (NotifyNewData).
  keptDisplay_.logY = spectrum_.logY;
  std::copy(std::begin(spectrum_.displayRange), std::end(spectrum_.displayRange), keptDisplay_.range);
  return &spectrum_;
}

void EDSDoc::NotifyNewData() {
  // A start above 0 means that the leading display items were skipped by the read, so the values
  // kept by GetBaseData go back. With 0 they came from the record and stay. This has to precede
  // the update, or the views would draw with the defaults.
  if (GetDBaseReadStart() > 0) {
    spectrum_.logY = keptDisplay_.logY;
    std::copy(std::begin(keptDisplay_.range), std::end(keptDisplay_.range), spectrum_.displayRange);
  }
  UpdateEDSViews(kEDSHintData, -1);
}

// --- Files -----------------------------------------------------------------

bool EDSDoc::IsModified() const { return wxDocument::IsModified(); }

bool EDSDoc::OnNewDocument() {
  if (!MyDoc::OnNewDocument()) return false;
  // The spectrum is replaced only after the base class has agreed, so a refusal keeps the present
  // data.
  ResetSpectrum();
  return true;
}

// Null means that no sorting is recorded for this view class. Otherwise the pointer leads into the
// map and is valid only while that entry exists.
const EDSDoc::ListSort* EDSDoc::GetListSort(const std::string& viewClass) const {
  const auto it = listSorts_.find(viewClass);
  return it == listSorts_.end() ? nullptr : &it->second;
}

void EDSDoc::InitialUpdateViews() {
  // The template makes the views before the file is read; like a frame's
  // initial update, each view now takes the spectrum that was read (its
  // ranges, data and panes), which a plain redraw would not.
  for (wxView* view : GetViewsVector())
    if (auto* pane = dynamic_cast<MyPaneView*>(view)) pane->OnInitialUpdate();
}

bool EDSDoc::OnOpenDocument(const wxString& path) {
  if (!MyDoc::OnOpenDocument(path)) return false;
  InitialUpdateViews();
  return true;
}

bool EDSDoc::DoOpenDocument(const wxString& file) {
  // The file is read into a separate spectrum, so a failure halfway cannot leave a partly filled
  // document.
  Spectrum read = NewSpectrum();
  std::string error;
  if (!ReadEDSFile(PathOf(file), read, &error)) {
    // The document manager drops the document; the reason goes to the user.
    lastError_ = error;
    FrameworkMessage(wxString::Format("The file %s could not be opened.\n%s", file, WxStr(error)),
                     wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Open"));
    return false;
  }
  lastError_.clear();
  spectrum_ = std::move(read);
  overlapEnergy_ = kNoOverlapEnergy;
  return true;
}

// Failure is reported by an exception and never by returning false, so a caller has to be ready to
// catch it.
bool EDSDoc::DoSaveDocument(const wxString& file) {
  std::string error;
  if (!WriteEDSFile(PathOf(file), spectrum_, &error)) {
    // The reason goes up to the save, which shows it with the file the user
    // named (the file here is the hidden temporary one).
    lastError_ = error;
    throw std::runtime_error(error);
  }
  lastError_.clear();
  return true;
}

// An unknown kind is refused before anything changes. After that the old spectrum is gone, even if
// the import then fails.
bool EDSDoc::OpenOther(const wxString& path, int kind) {
  if (kind < 1 || kind > 4) return false;
  ResetSpectrum();
  bool read = false;
  switch (kind) {
    case 1: read = OnOpenImport(path); break;
    case 2: read = OnOpenKepler(path); break;
    case 3: read = OnOpenArtax(path); break;
    default: read = OnOpenXML(path); break;
  }
  if (!read) return false;
  // What was read stays a new document until it is saved, named after its
  // file (the window, the tab, Save As and a result made from it take the
  // name) rather than "unnamedN".
  SetTitle(wxFileName(path).GetName());
  // The views are told of the new title so that their windows can show it.
  for (wxView* view : GetViewsVector()) view->OnChangeFilename();
  // An imported spectrum reaches the views as a file read does.
  InitialUpdateViews();
  return true;
}

bool EDSDoc::SaveOther(const wxString& path, int kind) {
  if (kind == 1) return Export(path);
  if (kind == 2) return OnSaveXML(path);
  return false;
}

// The text comes from lastError_, so that must be filled in before this is called. The flag only
// chooses between the wording for saving and for opening.
void EDSDoc::ReportLoadFailure(const wxString& path, bool saving) {
  FrameworkMessage(wxString::Format(saving ? "Unable to save the file %s.\n%s" : "Unable to open the file %s.\n%s",
                                    path, WxStr(lastError_)),
                   GetUserReadableName());
}

bool EDSDoc::ReadTextInto(const wxString& path, std::string& text) {
  std::string error;
  if (!platform::ReadTextFile(PathOf(path), text, &error)) {
    // A reader that gives no reason still leads to a usable message, built from the path. Nothing
    // is shown here; that is up to the caller.
    lastError_ = error.empty() ? Str(path) + ": the file cannot be read" : error;
    return false;
  }
  return true;
}

bool EDSDoc::OnOpenImport(const wxString& path) {
  wxBusyCursor wait;
  ResetSpectrum();
  std::string text;
  if (!ReadTextInto(path, text)) {
    ReportLoadFailure(path, false);
    return false;
  }
  // The first line must be the spectrum text's title.
  std::string_view first(text);
  // The view shares the characters of text without copying them. With no line end, npos makes it
  // cover the whole text.
  first = first.substr(0, first.find_first_of("\r\n"));
  if (!IsSpectrumText(first)) {
    lastError_ = Str(path) + ": not a spectrum text file";
    return false;
  }
  Spectrum read = NewSpectrum();
  // On failure the importer's reason stays in lastError_, and the document keeps the empty
  // spectrum set at the start.
  if (!ImportText(text, read, &lastError_)) return false;
  spectrum_ = std::move(read);
  lastError_.clear();
  return true;
}

bool EDSDoc::OnOpenKepler(const wxString& path) {
  ResetSpectrum();
  std::string text;
  if (!ReadTextInto(path, text)) return false;
  Spectrum read = NewSpectrum();
  std::string warning;
  if (!ImportKepler(text, read, &lastError_, &warning)) return false;
  spectrum_ = std::move(read);
  // An import can succeed with a warning, which is kept here. After this reader, a text in
  // lastError_ therefore does not mean failure; the return value decides.
  lastError_ = warning;
  return true;
}

bool EDSDoc::OnOpenArtax(const wxString& path) {
  ResetSpectrum();
  std::string text;
  if (!ReadTextInto(path, text)) return false;
  // As in the other importers, the text goes into a separate spectrum that is moved in only when
  // all of it was accepted.
  Spectrum read = NewSpectrum();
  if (!ImportArtax(text, read, &lastError_)) return false;
  spectrum_ = std::move(read);
  lastError_.clear();
  return true;
}

bool EDSDoc::OnOpenXML(const wxString& path) {
  ResetSpectrum();
  std::string text;
  if (!ReadTextInto(path, text)) return false;
  Spectrum read = NewSpectrum();
  // Failure leaves the reason in lastError_ and returns before the move, so the document stays
  // empty.
  if (!ImportXML(text, read, &lastError_)) return false;
  spectrum_ = std::move(read);
  lastError_.clear();
  return true;
}

namespace {

// The exported texts are CR LF UTF-8 inside; on disk Windows-1252.
bool WriteExport(const wxString& path, const std::string& text, std::string& error) {
  // Splits at CR LF and passes the lines on without their ends. "A", CR LF, CR LF, "B" gives three
  // lines, the middle one empty. An end after the last line adds no further empty line, because
  // the loop stops at the end of the text.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return platform::WriteTextFileCRLF(PathOf(path), lines, &error);
}

}  // namespace

bool EDSDoc::Export(const wxString& path) {
  lastError_.clear();
  if (!WriteExport(path, ExportText(spectrum_), lastError_)) {
    // The reason was put into lastError_ by WriteExport just above, which is what the report
    // shows.
    ReportLoadFailure(path, true);
    return false;
  }
  return true;
}

bool EDSDoc::OnSaveXML(const wxString& path) {
  lastError_.clear();
  // Failure is told only through the result and lastError_; no message is shown here.
  return WriteExport(path, ExportXML(spectrum_), lastError_);
}

// --- Saving and closing ------------------------------------------------------

wxWindow* EDSDoc::FirstViewFrame() const {
  // Used as the parent for dialogs: the first view's frame if there is one, otherwise the main
  // window, which may be null.
  wxView* view = GetFirstView();
  if (view && view->GetFrame()) return view->GetFrame();
  return GetEDSDocContext().MainWindow();
}

// A document without a binding counts as empty too. The cast is needed because Binding is not
// const.
bool EDSDoc::IsRecordSetEmpty() const {
  auto* self = const_cast<EDSDoc*>(this);
  DatabaseStruct* binding = self->Binding();
  return !binding || binding->HasNoRecords();
}

bool EDSDoc::Save() {
  // A document bound to a database saves into its record; the file path of the base class is not
  // used.
  if (IsDBase()) return UpdateDBaseEntry(FirstViewFrame());
  return MyDoc::Save();
}

bool EDSDoc::SaveAs() {
  // A bound document saves a copy under a new name and keeps its title and
  // binding.
  if (IsDBase() && !IsRecordSetEmpty()) return DoSave(wxString(), false);
  // Bound but without records, there is nothing to copy. IsCommandEnabled disables Save As by the
  // same rule.
  if (IsDBase()) return false;
  return MyDoc::SaveAs();
}

bool EDSDoc::OnCloseDocument() {
  // The record is updated first, while the document and its binding are still in place.
  if (IsDBase()) UpdateDBaseEntry(GetEDSDocContext().MainWindow());
  return MyDoc::OnCloseDocument();
}

// --- Database ----------------------------------------------------------------

DatabaseStruct* EDSDoc::BuildDBase() const {
  // The caller owns the returned object; RunCommand puts it into a unique_ptr at once.
  return new DatabaseStruct(spectrum_.GetTableName(kSpectraHeader), spectrum_.GetIndexName(kSpectraHeader),
                            spectrum_.GetIndexFieldName(kSpectraHeader));
}

// The document keeps ownership. Each call replaces the previous spectrum, so a pointer from an
// earlier call becomes invalid.
DBaseDataStruct* EDSDoc::GetTempData() {
  tempData_ = std::make_unique<Spectrum>(NewSpectrum());
  return tempData_.get();
}

// When the operator keeps display ranges, reading starts at item 5 and so skips items 0 to 4;
// otherwise it starts at 0. NotifyNewData tests this value to decide whether to restore the kept
// ones.
int EDSDoc::GetDBaseReadStart() const {
  return GetEDSDocContext().CurrentOperator().preserveDisplayRanges ? 5 : 0;
}

bool EDSDoc::OpenDatabase(wxWindow* parent, const wxString& path) {
  return OpenDBase(parent, WxStr(EDSDocString(kIdsDatabasePattern)), path);
}

void EDSDoc::NewData(wxWindow* parent, const Spectrum& spectrum) {
  // The entry now shown has to be updated before its spectrum is overwritten, or its changes would
  // be lost.
  UpdateDBaseEntry(parent);
  spectrum_ = spectrum;
  WriteNewData(parent);
}

bool AddDataToDBase(wxWindow*, const wxString& dbPath, DatabaseStruct& binding, const DBaseDataStruct& data) {
  try {
    // The order matters: the table must be open before a record can be added, and the new record
    // must exist before the data is written into it.
    binding.Open(Str(dbPath));
    binding.AddNew();
    data.WriteDB(binding);
    return true;
  } catch (const DatabaseError& e) {
    FrameworkMessage(wxString::Format("(%d) %s", e.Code(), WxStr(e.what())), "Database Error");
  } catch (const std::exception& e) {
    FrameworkMessage(WxStr(e.what()), "Database Error");
  }
  return false;
}

// --- Overlays ----------------------------------------------------------------

size_t EDSDoc::OpenOverlays(const std::vector<wxString>& paths) {
  // Files are taken in order up to the first that cannot be read. Those already added stay: if the
  // second of three fails, the result is 1 and RunCommand reports false.
  size_t added = 0;
  EDSDocContext& context = GetEDSDocContext();
  for (const wxString& path : paths) {
    Spectrum read = NewSpectrum();
    std::string error;
    if (!ReadEDSFile(PathOf(path), read, &error)) {
      lastError_ = error;
      context.ShowError(WxStr(EDSDocString(kIdsOverlayOpenFailed)), GetTitle());
      break;
    }
    SimpleSpectrum overlay;
    overlay.AssignSpectrum(Str(wxFileName(path).GetFullName()), read);
    spectrum_.overlays.push_back(std::move(overlay));
    ++added;
    // Views and menu are brought up to date after each file, so they are right even if the next
    // one fails.
    UpdateEDSViews(kEDSHintData);
    context.RebuildCloseOverlayMenu(*this);
  }
  return added;
}

void EDSDoc::CloseAllOverlays() {
  spectrum_.overlays.clear();
  UpdateEDSViews(kEDSHintData);
  // The Close Overlay submenu goes with the last overlay.
  GetEDSDocContext().RebuildCloseOverlayMenu(*this);
}

bool EDSDoc::CloseOverlay(size_t i) {
  // Refuses without a graph view, or for an index past the last overlay.
  if (!GetGraphView() || i >= spectrum_.overlays.size()) return false;
  // Later overlays move down by one: with number 0 gone, the old 1 becomes 0. The menu must be
  // rebuilt, because its commands select by position.
  spectrum_.overlays.erase(spectrum_.overlays.begin() + static_cast<std::ptrdiff_t>(i));
  UpdateEDSViews(kEDSHintData);
  GetEDSDocContext().RebuildCloseOverlayMenu(*this);
  return true;
}

// --- Properties --------------------------------------------------------------

void EDSDoc::OnProperties() {
  // The dialog works on a copy, so cancelling leaves the document untouched.
  Spectrum copy(spectrum_);
  wxView* view = GetGraphView();
  wxWindow* parent = view && view->GetFrame() ? view->GetFrame() : GetEDSDocContext().MainWindow();
  if (!GetEDSDocContext().EditSpectrumProperties(parent, copy, kPropertyParts)) return;
  // Confirming without a change does not mark the document as modified and causes no redraw.
  if (!(copy != spectrum_)) return;
  spectrum_ = std::move(copy);
  Modify(true);
  UpdateEDSViews(kEDSHintData);
}

// --- Commands ------------------------------------------------------------------

bool EDSDoc::IsCommandEnabled(int command) const {
  // Qualitative commands have their own rules and are sorted out first, here as in RunCommand.
  if (IsQualitativeCommand(command)) return IsQualitativeEnabled(*this, command);
  auto* self = const_cast<EDSDoc*>(this);
  DatabaseStruct* binding = self->Binding();
  const bool bound = binding != nullptr;
  const bool locked = HasLocked();
  const size_t overlays = spectrum_.overlays.size();
  // Asking the record set can throw. A command whose state cannot be found out counts as disabled,
  // so no exception reaches the menu update.
  try {
    switch (command) {
      case ID_DBASE_HOME:
      case ID_DBASE_END:
        return !locked && bound && !binding->HasNoRecords();
      case ID_DBASE_PREVIOUS:
        // Stepping back is also barred on the first record, and stepping forward on the last,
        // while Home and End need just one record.
        return !locked && bound && !binding->HasNoRecords() && !binding->CheckIsFirst();
      case ID_DBASE_NEXT:
        return !locked && bound && !binding->HasNoRecords() && !binding->CheckIsLast();
      case ID_DBASE_ADD:
        // Adding is offered only for a document that is not bound yet, and only if the operator
        // may use the database.
        return !bound && GetEDSDocContext().CurrentOperator().enableDatabase;
      case ID_DBASE_REMOVE:
        return !locked && bound && binding->IsValid();
      case ID_CLOSE_ALL_OVERLAYS:
        return overlays > 0;
      case ID_FILE_SAVE_AS:
        // An unbound document can always be saved under a new name; a bound one needs at least one
        // record.
        return !(bound && binding->HasNoRecords());
      case ID_OPEN_OVERLAY:
      case ID_EDS_PROPERTIES:
        return true;
      default:
        // Command number k of the range is enabled for k below the overlay count. With two
        // overlays, just the first two are.
        if (command >= ID_CLOSE_OVERLAY_FIRST && command <= ID_CLOSE_OVERLAY_LAST)
          return static_cast<size_t>(command - ID_CLOSE_OVERLAY_FIRST) < overlays;
        return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

wxString EDSDoc::CommandText(int command) const {
  // A bound document saves a copy and keeps its own name, so the item is labelled differently.
  // Other commands get an empty text.
  if (command == ID_FILE_SAVE_AS) return WxStr(EDSDocString(IsDBase() ? kIdsSaveCopyAs : kIdsSaveAs));
  return wxString();
}

bool EDSDoc::RunCommand(int command) {
  if (IsQualitativeCommand(command)) return RunQualitativeCommand(*this, command);
  // The state is tested again because a command can arrive without the menu having been updated.
  // The cases below rely on it, for instance for a binding with records.
  if (!IsCommandEnabled(command)) return false;
  EDSDocContext& context = GetEDSDocContext();
  wxWindow* main = context.MainWindow();
  switch (command) {
    case ID_DBASE_HOME: return SeekDBase(main, DBaseFirst);
    case ID_DBASE_END: return SeekDBase(main, DBaseLast);
    case ID_DBASE_PREVIOUS: return SeekDBase(main, DBasePrevious);
    case ID_DBASE_NEXT: return SeekDBase(main, DBaseNext);
    case ID_DBASE_ADD: {
      velrix::OperatorRecord user = context.CurrentOperator();
      // This binding serves only the one insertion and is destroyed on return, so the document
      // itself is not bound by adding its spectrum.
      std::unique_ptr<DatabaseStruct> binding(BuildDBase());
      wxWindow* frame = context.ActiveEDSChildFrame();
      return AddDataToDBase(frame ? frame : main, WxStr(user.database), *binding, spectrum_);
    }
    case ID_DBASE_REMOVE: {
      // Deleting cannot be undone: name the record (the title holds its
      // number and the database) and the sample before it goes.
      wxString question = wxString::Format("Remove the shown record from the database?\n\n%s", GetTitle());
      if (!spectrum_.sample.description.empty())
        question += wxString::Format("\nSample: %s", wxString::FromUTF8(spectrum_.sample.description));
      question += "\n\nThe record cannot be restored.";
      wxWindow* frame = context.ActiveEDSChildFrame();
      if (!context.Confirm(frame ? frame : main, question, "Remove from Database")) return false;
      return RemoveDBaseRecord(main);
    }
    case ID_OPEN_OVERLAY: {
      std::vector<wxString> paths;
      wxWindow* frame = context.ActiveEDSChildFrame();
      if (!context.ChooseOverlayFiles(frame ? frame : main, paths)) return false;
      // True only if every chosen file was added; the ones read before a failure remain.
      return OpenOverlays(paths) == paths.size();
    }
    case ID_CLOSE_ALL_OVERLAYS: CloseAllOverlays(); return true;
    case ID_EDS_PROPERTIES: OnProperties(); return true;
    default:
      if (command >= ID_CLOSE_OVERLAY_FIRST && command <= ID_CLOSE_OVERLAY_LAST)
        return CloseOverlay(static_cast<size_t>(command - ID_CLOSE_OVERLAY_FIRST));
      return false;
  }
}

// --- Clipboard -------------------------------------------------------------

bool EDSDoc::CopyToClipboard() const {
  // The spectrum goes under its private format (what Paste reads back in
  // full) and as the spectrum text, which other programs take.
  const std::vector<uint8_t> block = CopySpectrum(spectrum_);
  // The composite owns the objects added to it, so deleting it releases both formats.
  auto* both = new wxDataObjectComposite;
  auto* own = new wxCustomDataObject(wxDataFormat(Spectrum::kClipboardFormat));
  own->SetData(block.size(), block.data());
  // The flag marks the private format as the preferred one.
  both->Add(own, true);
  both->Add(new wxTextDataObject(WxStr(ExportText(spectrum_))));
  wxClipboardLocker lock;
  if (!lock) {
    // If the clipboard could not be opened, nobody has taken over the object and it must be
    // deleted here.
    delete both;
    return false;
  }
  // From here on the clipboard owns the object, so it must not be deleted even when this returns
  // false.
  return wxTheClipboard->SetData(both);
}

void EDSDoc::OnMenu(wxCommandEvent& event) {
  const int command = velrix::FromWxId(event.GetId());
  // Module commands have their own number range and go to the context, not to RunCommand, which
  // would refuse them.
  if (command >= velrix::kFirstModuleCommand && command <= velrix::kLastModuleCommand) {
    GetEDSDocContext().OnModuleCommand(static_cast<unsigned>(command), *this);
    return;
  }
  RunCommand(command);
}

void EDSDoc::OnMenuUpdate(wxUpdateUIEvent& event) {
  // Save As comes with the standard wxWidgets id, so it is recognised before the id is converted.
  // It is the one item here whose text changes too.
  if (event.GetId() == wxID_SAVEAS) {
    event.Enable(IsCommandEnabled(ID_FILE_SAVE_AS));
    event.SetText(CommandText(ID_FILE_SAVE_AS));
    return;
  }
  const int command = velrix::FromWxId(event.GetId());
  if (command >= velrix::kFirstModuleCommand && command <= velrix::kLastModuleCommand) {
    if (velrix::VelrixApp* app = TheVelrixApp()) {
      // The wrapper lets the modules set the state of this event's item. Without the application
      // there are no modules to ask, and the item is disabled.
      velrix::WxCmdUI ui(event);
      app->Modules().OnModuleCommandsEnable(ui, this);
    } else {
      event.Enable(false);
    }
    return;
  }
  event.Enable(IsCommandEnabled(command));
}

}  // namespace velrixeds
