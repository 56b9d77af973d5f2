/*
 * Holds the documents behind three kinds of window: one calibration from a file, the calibrations
 * of the store, and the samples of a result file. File documents read and write whole archives and
 * are marked modified by an edit, while the store's window commits each edit at once. After a
 * change the views are told through a hint object. The store's window is a single one, found
 * through its private template, and it reloads when another writer changes the calibration it
 * shows. Result documents only prepare analysis requests; the tree view runs them.
 */
#include "assayui/caldocs.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/docmdi.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <filesystem>
#include <stdexcept>

#include "assay/assaystrings.h"
#include "assay/calstore.h"
#include "assay/storenames.h"
#include "assayui/assayresources.h"
#include "assayui/calframes.h"
#include "assayui/caltree.h"
#include "assayui/qnttree.h"
#include "material/ui/materialframe.h"
#include "platform/archive.h"
#include "velrix/ui/velrixapp.h"
#include "velrixeds/ui/edstemplate.h"

namespace assayui {

wxIMPLEMENT_DYNAMIC_CLASS(CalDoc, MyDoc);
wxIMPLEMENT_DYNAMIC_CLASS(CalsDoc, CalDoc);
wxIMPLEMENT_DYNAMIC_CLASS(QntDoc, MyDoc);

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }
std::filesystem::path PathOf(const wxString& file) { return std::filesystem::path(file.utf8_string()); }

void ReportError(const wxString& text, const wxString& caption) {
  CalTreeView::Ask(text, caption, wxOK | wxICON_ERROR, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

// The views take what was read or made, as a frame's initial update.
void InitialUpdateViews(wxDocument& doc) {
  for (wxView* view : doc.GetViewsVector())
    if (auto* tree = dynamic_cast<material::ui::BaseTreeView*>(view)) tree->OnInitialUpdate();
}

// Reads a whole archive file into the record; false with the reason.
template <class Record>
bool ReadArchive(const wxString& file, Record& record, std::string& error) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(PathOf(file), platform::Archive::load);
    // Read into a separate record, so that a file that fails halfway leaves the caller's record as
    // it was.
    Record read;
    read.Serialize(ar);
    record = std::move(read);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

template <class Record>
bool WriteArchive(const wxString& file, Record& record, std::string& error) {
  try {
    platform::Archive ar = platform::Archive::OpenFile(PathOf(file), platform::Archive::store);
    record.Serialize(ar);
    // Closed inside the try block, so that an exception from closing is reported as a failed write
    // too.
    ar.Close();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

void UpdateWithHint(wxDocument& doc, wxView* sender, long hint) {
  // The hint lives on the stack for the length of the update, so a view must not keep a pointer to
  // it.
  ViewHint object(hint, nullptr);
  doc.UpdateAllViews(sender, &object);
}

// Set while the calibrations window writes the store itself: its own
// writes need no reload.
bool committing = false;

}  // namespace

// Accepts null and returns the first matching view, or null when the document has none.
CalTreeView* FindCalTreeView(wxDocument* doc) {
  if (doc == nullptr) return nullptr;
  for (wxView* view : doc->GetViewsVector())
    if (auto* tree = dynamic_cast<CalTreeView*>(view)) return tree;
  return nullptr;
}

// --- CalDoc -------------------------------------------------------------------------------

bool CalDoc::OnNewDocument() {
  if (!MyDoc::OnNewDocument()) return false;
  InitialUpdateViews(*this);
  return true;
}

bool CalDoc::OnOpenDocument(const wxString& file) {
  if (!MyDoc::OnOpenDocument(file)) return false;
  InitialUpdateViews(*this);
  return true;
}

bool CalDoc::DoOpenDocument(const wxString& file) {
  std::string error;
  // On failure cal still holds its former contents, since ReadArchive replaces it only after a
  // complete read.
  if (!ReadArchive(file, cal, error)) {
    ReportError(wxString::Format("The calibration %s could not be opened.\n%s", file, Wx(error)), "Open");
    return false;
  }
  return true;
}

bool CalDoc::DoSaveDocument(const wxString& file) {
  std::string error;
  // The reason goes up to the save, which shows it once with the file the
  // user named (the file here is the hidden temporary one).
  if (!WriteArchive(file, cal, error)) throw std::runtime_error(error);
  return true;
}

// Handles format 1 only. The calibration is read into a local first, so a failed read changes
// neither cal nor the views, and the caller gets just false without a message from here.
bool CalDoc::OpenOther(const wxString& path, int format) {
  if (format != 1) return false;
  assay::MaterialCal read;
  if (!read.OpenV3Material(path.utf8_string().c_str())) return false;
  cal = std::move(read);
  InitialUpdateViews(*this);
  return true;
}

bool CalDoc::Export(const wxString& path) {
  wxBusyCursor wait;
  try {
    platform::Archive ar = platform::Archive::OpenFile(PathOf(path), platform::Archive::store);
    // A false result is turned into an exception, so that both kinds of failure end in the one
    // message below.
    if (!cal.ExportText(ar)) throw std::runtime_error("the calibration could not be written as text");
    ar.Close();
    return true;
  } catch (const std::exception& e) {
    ReportError(wxString::Format("The file %s was not saved.\n%s", path, Wx(e.what())), "Export");
    return false;
  }
}

material::ui::MatlFrame* CalDoc::GetMatlFrame() const {
  wxView* view = GetFirstView();
  return view ? dynamic_cast<material::ui::MatlFrame*>(view->GetFrame()) : nullptr;
}

// The splitter is checked before the tree is asked for, so a frame without one gives null.
CalTreeView* CalDoc::GetTreeView() const {
  material::ui::MatlFrame* frame = GetMatlFrame();
  return frame && frame->GetSplitter() ? dynamic_cast<CalTreeView*>(frame->GetTreeView()) : nullptr;
}

bool CalDoc::OnSaveModified() {
  // Pending entries in the form are taken into the calibration before the base class decides
  // whether there is anything to save. Input the form rejects stops the close.
  if (material::ui::MatlFrame* frame = GetMatlFrame())
    if (material::ui::MatlForm* form = frame->GetForm(); form && !form->UpdateData(true)) return false;
  return MyDoc::OnSaveModified();
}

void CalDoc::UpdateViews(wxView* sender) { UpdateWithHint(*this, sender, assay::kHintCalChanged); }

// A null newName means that the contents changed but the name did not. The sender is passed on
// because wxWidgets leaves that view out of the update.
void CalDoc::MatlChanged(const char* newName, wxView* sender) {
  if (newName) cal.name = newName;
  Modify(true);
  UpdateViews(sender);
}

void CalDoc::GetCalList1(std::vector<std::string>& list) const {
  list.clear();
  list.push_back(cal.name);
}

// The name is ignored, since the document holds a single calibration. The address test spares
// copying cal onto itself when a caller passes the document's own record.
bool CalDoc::ReadMaterial(const char*, assay::MaterialCal& out) const {
  if (&out != &cal) out = cal;
  return true;
}

bool CalDoc::AddToRegistry() {
  std::string stored;
  if (!StoreCalCopy(cal, &stored)) return false;
  // A copy stored under another name than the calibration's own says so:
  // the user looks for it by that name.
  if (stored != cal.name)
    CalTreeView::Ask(wxString::Format(AssayUiString(kIdsCalStoredAs), Wx(cal.name), Wx(stored)), Wx(stored),
                     wxOK | wxICON_INFORMATION, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  return true;
}

// Stores a copy under a name not yet used in the store, then shows it in the calibrations window,
// opening that window if needed. The caller's calibration keeps its own name, and storedName is
// set only after a successful write. The result tells about the write alone: it is true even if
// the window could not be opened.
bool StoreCalCopy(const assay::MaterialCal& cal, std::string* storedName) {
  assay::MaterialCal copy = cal;
  std::vector<std::string> names;
  assay::GetCalList(names);
  assay::GetUniqueCalName(names, copy.name);
  std::string error;
  if (!assay::WriteCal(copy, &error)) {
    ReportError(Wx(assay::LoadAssayString(assay::kIdsCalNotStored) + "\n" + error), Wx(copy.name));
    return false;
  }
  if (storedName != nullptr) *storedName = copy.name;
  if (CalsDoc* cals = OpenCalsMatlDoc())
    if (CalTreeView* tree = FindCalTreeView(cals)) {
      // The tree must list the new calibration before it can be selected by name.
      tree->Refresh();
      tree->Select(Wx(copy.name), tree->GetTreeCtrl()->GetRootItem());
    }
  return true;
}

// --- CalsDoc ------------------------------------------------------------------------------

CalsDoc::CalsDoc() = default;

bool CalsDoc::OnNewDocument() {
  // Titled before the document is made new, so that it takes no untitled
  // number (the next untitled document has the next one).
  SetTitle(Wx(assay::LoadAssayString(assay::kIdsCalibrationsTitle)));
  if (!MyDoc::OnNewDocument()) return false;
  for (wxView* view : GetViewsVector())
    if (wxWindow* frame = view->GetFrame()) frame->SetLabel(GetTitle());
  std::vector<std::string> names;
  GetCalList1(names);
  // The window starts with the first stored calibration; with an empty store cal stays as it was
  // constructed.
  if (!names.empty()) ReadMaterial(names.front().c_str(), cal);
  InitialUpdateViews(*this);
  return true;
}

void CalsDoc::GetCalList1(std::vector<std::string>& list) const { assay::GetCalList(list); }

// Here the name counts: the calibration is read from the store, whereas CalDoc hands out the one
// it holds.
bool CalsDoc::ReadMaterial(const char* name, assay::MaterialCal& out) const { return assay::ReadCal(name, out); }

// Writes the shown calibration to the store. The flag is up just for the call, so
// ReloadStoredCalibration ignores this write, and it is down again before an error is shown, so
// that changes by others during the message are not taken for the window's own. A null name is
// passed on as an empty string.
bool CalsDoc::CommitCal(const char* name) {
  std::string error;
  committing = true;
  const bool stored = assay::CommitCal(cal, name ? name : std::string(), &error);
  committing = false;
  if (!stored) ReportError(Wx(assay::LoadAssayString(assay::kIdsCalNotStored) + "\n" + error), Wx(cal.name));
  return stored;
}

// Replaces the base version: the change goes to the store instead of marking the document
// modified. The views are updated even if the commit failed.
void CalsDoc::MatlChanged(const char* newName, wxView* sender) {
  CommitCal(newName ? newName : cal.name.c_str());
  UpdateViews(sender);
}

bool CalsDoc::Save() {
  // Edits are committed as they are made, so saving here means opening the shown calibration as a
  // document of its own, which can then be saved to a file.
  OpenCalAsDocument(cal);
  return true;
}

bool CalsDoc::AddCalibration() {
  // A store that cannot be listed yet (no calibration was ever stored in
  // the registry) holds none: the first write makes it.
  std::vector<std::string> names;
  assay::GetCalList(names);
  assay::MaterialCal fresh;
  fresh.name = assay::LoadAssayString(assay::kIdsNewCalibration);
  // The default name may be taken by an earlier new calibration, so it is made unique before the
  // write.
  assay::GetUniqueCalName(names, fresh.name);
  std::string error;
  committing = true;
  const bool stored = assay::WriteCal(fresh, &error);
  committing = false;
  if (!stored) {
    ReportError(Wx(assay::LoadAssayString(assay::kIdsCalNotStored) + "\n" + error), Wx(fresh.name));
    return false;
  }
  if (CalTreeView* tree = FindCalTreeView(this)) {
    tree->Refresh();
    tree->Select(Wx(fresh.name), tree->GetTreeCtrl()->GetRootItem());
  }
  return true;
}

// --- the calibrations window -----------------------------------------------------------------

namespace {

// Not an owning pointer: the template can be deleted elsewhere while this still holds its address,
// so it is to be read through CalsTemplate.
wxDocTemplate* calsTemplate = nullptr;

// The calibrations window's template, made on first use and kept while its
// document manager (or the application's private list) holds it.
wxDocTemplate*& CalsTemplate() {
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  // Until the address is found in one of the two lists it is only compared, since the template
  // behind it may be gone.
  bool alive = false;
  if (calsTemplate != nullptr && manager != nullptr) {
    for (wxDocTemplate* t : manager->GetTemplatesVector()) alive = alive || t == calsTemplate;
    if (auto* app = dynamic_cast<velrix::VelrixApp*>(wxTheApp))
      for (wxDocTemplate* t : app->PrivateTemplates()) alive = alive || t == calsTemplate;
  }
  // The order matters: the template is dereferenced only when it is alive. The class test rejects
  // a different template that was given the same address.
  if (!alive || calsTemplate->GetDocClassInfo() != wxCLASSINFO(CalsDoc)) calsTemplate = nullptr;
  return calsTemplate;
}

}  // namespace

// Looks for an open window without making one. Ordinary calibration documents are passed over
// because they come from another template.
CalsDoc* FindCalsMatlDoc() {
  wxDocTemplate* t = CalsTemplate();
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (t == nullptr || manager == nullptr) return nullptr;
  for (wxDocument* doc : manager->GetDocumentsVector())
    if (doc->GetDocumentTemplate() == t)
      if (auto* cals = dynamic_cast<CalsDoc*>(doc)) return cals;
  return nullptr;
}

// Keeps the window single: an open one is brought to the front and returned, and only otherwise is
// a new document made. Returns null when any step fails, so callers must check.
CalsDoc* OpenCalsMatlDoc() {
  if (CalsDoc* open = FindCalsMatlDoc()) {
    wxView* view = open->GetFirstView();
    if (view == nullptr) return nullptr;
    if (auto* frame = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) frame->Activate();
    return open;
  }
  wxDocManager* manager = wxDocManager::GetDocumentManager();
  if (manager == nullptr) return nullptr;
  if (CalsTemplate() == nullptr) {
    const std::optional<std::string> text = platform::ResourceChain::Instance().FindString(kIdrCalsWindow);
    if (!text) return nullptr;
    // A private template: it appears in no Open or New dialog.
    CalsTemplate() = new velrixeds::VelrixEDSTemplate(manager, kIdrCalsWindow, velrixeds::ParseDocString(*text),
                                                      wxCLASSINFO(CalsDoc), wxCLASSINFO(CalFrame),
                                                      wxCLASSINFO(CalTreeView));
    CalsTemplate()->SetFlags(wxTEMPLATE_INVISIBLE);
    if (auto* app = dynamic_cast<velrix::VelrixApp*>(wxTheApp)) app->AppendPrivateTemplate(CalsTemplate());
  }
  // The template is used directly, without the document manager's own creation routine, so
  // OnNewDocument has to be called here.
  wxDocument* doc = CalsTemplate()->CreateDocument(wxString(), wxDOC_NEW);
  auto* cals = dynamic_cast<CalsDoc*>(doc);
  if (cals == nullptr) return nullptr;
  if (!cals->OnNewDocument()) {
    // Deleting the last view also deletes the document in wxWidgets, so cals must not be used
    // after this.
    cals->DeleteAllViews();
    return nullptr;
  }
  return cals;
}

// Returns true when no such window is open. With force the question about unsaved changes is
// skipped.
bool CloseCalsMatlDoc(bool force) {
  CalsDoc* doc = FindCalsMatlDoc();
  if (doc == nullptr) return true;
  if (!force && !doc->OnSaveModified()) return false;
  // Deleting the last view would ask about unsaved changes again, so the document is marked
  // unmodified first.
  doc->Modify(false);
  return doc->DeleteAllViews();
}

void ReloadStoredCalibration(const std::string& name) {
  if (committing) return;
  CalsDoc* doc = FindCalsMatlDoc();
  // The list holds just the shown name, so index 0 means that the changed calibration is the one
  // on display; any other result means there is nothing to reload.
  if (doc == nullptr || assay::FindStoreName({doc->cal.name}, name) != 0) return;
  // Another writer changed the calibration shown: show the stored one, so
  // that the next edit does not write the old copy back over it.
  assay::MaterialCal read;
  if (assay::ReadCal(name.c_str(), read)) {
    doc->cal = std::move(read);
    UpdateWithHint(*doc, nullptr, assay::kHintCalChanged);
  }
}

CalDoc* OpenCalAsDocument(const assay::MaterialCal& cal) {
  wxDocTemplate* t = FindDocTemplate("VelrixEDS.cal.4");
  if (t == nullptr) return nullptr;
  auto* doc = dynamic_cast<CalDoc*>(t->CreateDocument(wxString(), wxDOC_NEW));
  if (doc == nullptr) return nullptr;
  doc->OnNewDocument();
  // Set after OnNewDocument, which has already filled the views once from the new document; the
  // second initial update below shows the copy.
  doc->cal = cal;
  if (auto* eds = dynamic_cast<MyMultiDocTemplate*>(t)) eds->IncNewDocTitle();
  InitialUpdateViews(*doc);
  // Without a new name this just marks the document modified and updates the views, so that
  // closing it asks whether to save.
  doc->MatlChanged(nullptr, nullptr);
  return doc;
}

// --- QntDoc ---------------------------------------------------------------------------------

QntDoc::QntDoc() {
  FileTypeFilter ini;
  ini.description = assay::LoadAssayString(assay::kIdsIniExportFilter);
  ini.pattern = "*.ini";
  SaveTypes().push_back(ini);
}

bool QntDoc::OnNewDocument() {
  if (!MyDoc::OnNewDocument()) return false;
  InitialUpdateViews(*this);
  return true;
}

bool QntDoc::OnOpenDocument(const wxString& file) {
  if (!MyDoc::OnOpenDocument(file)) return false;
  InitialUpdateViews(*this);
  return true;
}

bool QntDoc::DoOpenDocument(const wxString& file) {
  std::string error;
  if (!ReadArchive(file, samples, error)) {
    ReportError(wxString::Format("The result %s could not be opened.\n%s", file, Wx(error)), "Open");
    return false;
  }
  // The first sample becomes the current one. The current sample is kept by name, and an empty
  // result file leaves that name empty.
  currentSample = samples.empty() ? std::string() : samples.at(0).name;
  return true;
}

bool QntDoc::DoSaveDocument(const wxString& file) {
  std::string error;
  if (!WriteArchive(file, samples, error)) throw std::runtime_error(error);
  return true;
}

bool QntDoc::SaveOther(const wxString& path, int format) {
  if (format != 1) return false;
  const assay::QntSampleStruct* sample = GetCurrentSample();
  // This text remains only when there is no sample, because the null test comes first and WriteINI
  // is then not called.
  std::string error = "There is no current sample.";
  if (sample == nullptr || !sample->WriteINI(path.utf8_string(), &error)) {
    ReportError(wxString::Format(AssayUiString(kIdsIniFailed), Wx(error)), GetUserReadableName());
    return false;
  }
  return true;
}

// The second argument is not used. No sender is named, so every view gets the hint.
void QntDoc::UpdateAllViews(long hint, int) { UpdateWithHint(*this, nullptr, hint); }

// Looked up by name on each call, so callers must be ready for null and should not count on the
// pointer after the samples change.
assay::QntSampleStruct* QntDoc::GetCurrentSample() { return samples.Find(currentSample); }

QntTreeView* QntDoc::GetTreeView() const {
  for (wxView* view : GetViewsVector())
    if (auto* tree = dynamic_cast<QntTreeView*>(view)) return tree;
  return nullptr;
}

void QntDoc::SampleChanged(const char* newName, wxView* sender) {
  if (newName)
    if (assay::QntSampleStruct* sample = GetCurrentSample()) {
      sample->name = newName;
      // Must follow the rename, or GetCurrentSample would go on looking for the old name.
      currentSample = newName;
    }
  Modify(true);
  UpdateWithHint(*this, sender, assay::kHintCalChanged);
}

// Marks the peaks of the selected spectrum, or of all spectra when none is selected, and then
// requests a fit for each one marked. With spectra A, B and C and templates for A and C only, a
// run without a selection queues A and C. The sample's former analysis is cleared first, even if
// nothing gets queued.
void QntDoc::DetermineIntensities(bool showMessages) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  QntTreeView* tree = GetTreeView();
  if (sample == nullptr || tree == nullptr) return;
  sample->ClearAnalysis();
  const int selected = tree->GetSelectedSpectrumNum();
  std::vector<std::string> queue;
  for (unsigned i = 0; i < sample->data.GetNSpectra(); ++i) {
    if (selected >= 0 && static_cast<int>(i) != selected) continue;
    assay::SpectrumStruct& entry = sample->data.GetSpecStruct(i);
    const int t = sample->cal.FindTemplate(entry.name);
    if (t < 0) {
      // A selected spectrum without a template ends the whole run; in a run over all spectra it is
      // merely skipped.
      if (selected >= 0) return;
      continue;
    }
    // Old marks go first, so that the spectrum carries only the lines of its template.
    entry.spectrum.markedPks.ClearPks();
    sample->cal.GetTemplate(static_cast<unsigned>(t)).lines.MarkPeaks(entry.spectrum);
    queue.push_back(entry.name);
  }
  material::ui::AnalysisQueueItem item;
  item.ownerName = sample->name;
  item.type = kRequestFitSample;
  // Requests start only after the loop above has marked every spectrum, so no fit begins while
  // others are still being prepared.
  for (const std::string& name : queue) {
    item.itemName = name;
    tree->StartAnalysis(item, showMessages);
  }
}

// Puts one request for the whole sample in the queue. The flags travel with it and apply once the
// analysis is done; writeIni goes in as the save option.
void QntDoc::ComputeResults(bool exitWhenDone, bool closeFrame, bool save, bool writeIni, bool showMessages) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  QntTreeView* tree = GetTreeView();
  if (sample == nullptr || tree == nullptr) return;
  material::ui::AnalysisQueueItem item;
  item.ownerName = sample->name;
  item.type = kRequestResults;
  item.exitWhenDone = exitWhenDone;
  item.closeFrame = closeFrame;
  item.saveOnComplete = save;
  item.saveOption = writeIni;
  tree->StartAnalysis(item, showMessages);
}

void QntDoc::QueueDriftCorrection(bool showMessages, bool exitWhenDone, bool closeFrame, bool save) {
  assay::QntSampleStruct* sample = GetCurrentSample();
  QntTreeView* tree = GetTreeView();
  if (sample == nullptr || tree == nullptr) return;
  material::ui::AnalysisQueueItem item;
  item.ownerName = sample->name;
  item.type = kRequestDrift;
  item.exitWhenDone = exitWhenDone;
  item.closeFrame = closeFrame;
  item.saveOnComplete = save;
  tree->StartAnalysis(item, showMessages);
}

// With a spectrum selected, counts the lines of its template; otherwise it adds up all templates
// of the calibration, whether or not a spectrum uses them. Templates with 3 and 5 lines give 8, a
// selected spectrum of the second gives 5, and one without a template gives 0. A missing tree
// counts as no selection.
unsigned QntDoc::CountLinesToMeasure() {
  assay::QntSampleStruct* sample = GetCurrentSample();
  QntTreeView* tree = GetTreeView();
  if (sample == nullptr) return 0;
  const int selected = tree ? tree->GetSelectedSpectrumNum() : -1;
  if (selected >= 0) {
    const int t = sample->cal.FindTemplate(sample->data.GetSpecStruct(static_cast<unsigned>(selected)).name);
    return t < 0 ? 0 : sample->cal.GetTemplate(static_cast<unsigned>(t)).lines.GetNLines();
  }
  unsigned n = 0;
  for (unsigned i = 0; i < sample->cal.GetNTemplates(); ++i) n += sample->cal.GetTemplate(i).lines.GetNLines();
  return n;
}

void QntDoc::AddCalToRegistry() {
  assay::QntSampleStruct* sample = GetCurrentSample();
  if (sample == nullptr) return;
  const wxString caption = Wx(sample->cal.name);
  // A name in use is refused here, unlike in StoreCalCopy, which picks a free one.
  if (assay::CalNameUsed(sample->cal.name.c_str())) {
    ReportError(Wx(assay::LoadAssayString(assay::kIdsCalAlreadyStored)), caption);
    return;
  }
  std::string error;
  if (!assay::WriteCal(sample->cal, &error)) {
    ReportError(Wx(assay::LoadAssayString(assay::kIdsCalNotStored) + "\n" + error), caption);
    return;
  }
  CalTreeView::Ask(Wx(assay::LoadAssayString(assay::kIdsCalAdded)), caption, wxOK | wxICON_INFORMATION);
}

}  // namespace assayui
