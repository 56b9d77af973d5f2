// The EDS spectrum document: one Spectrum (with its overlays, marked peaks,
// patterns, background and search results), stored as ".eds" (exactly the
// spectrum's archive), read from and written to the side formats, bound to
// the user's spectrum database on demand, and carrying the status objects
// that run-time modules attach.
//
// Side formats (the framework's extra types):
//  - open (OpenOther): 1 spectrum text, 2 Kepler ".spc", 3 Artax text,
//    4 XML ".dat"; any other number is refused without touching the file;
//  - save (SaveOther, the document's save types): 1 spectrum text "*.txt",
//    2 XML "*.dat".
//
// Changes are announced with UpdateAllViews(nullptr, ViewHint(hint, key))
// where key is an EDSViewKey record holding the key of the document's graph
// view (-1: every view); see UpdateEDSViews.
//
// There is no OLE on Linux: the embedded item, in-place editing and the
// server menus are left out; what the document needs of the application
// (the current user, the spectrum context, the main window, the active
// child frame and the spectrum property sheet) comes through an
// EDSDocContext, so that the document also works under any host.
#pragma once

#include <wx/docview.h>
#include <wx/event.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kolmmfc/ui/docframework.h"
#include "platform/resources.h"
#include "velrix/users.h"
#include "velrixeds/modulestatus.h"
#include "velrixeds/spectrum.h"

class wxWindow;

namespace velrixeds {

class EDSDoc;

// --- Update hints --------------------------------------------------------

inline constexpr long kEDSHintRedraw = 0;
inline constexpr long kEDSHintData = 4;           // data, calibration, properties, overlays
inline constexpr long kEDSHintBackground = 7;     // background fitted or cleared, search results cleared
inline constexpr long kEDSHintMarkedPeaks = 8;    // marked peaks cleared or identified
inline constexpr long kEDSHintPatterns = 9;       // displayed element patterns cleared
inline constexpr long kEDSHintPatternSearch = 10; // direct search run or cleared
inline constexpr long kEDSHintProfiles = 11;      // fitted profiles cleared
inline constexpr long kEDSHintOverlap = 12;       // overlap energy changed

// The object of an EDS update hint: the key of the graph view that caused
// the change, -1 for every view.
class EDSViewKey : public wxObject {
public:
  explicit EDSViewKey(int viewKey = -1) : key(viewKey) {}
  int key;
  // The key record a view's OnUpdate received (through a ViewHint or
  // directly); null when the hint carries none.
  static const EDSViewKey* From(const wxObject* hint);

private:
  wxDECLARE_DYNAMIC_CLASS(EDSViewKey);
};

// The graph view of an EDS document carries an integer key; a view class
// that implements this is the document's graph view.
class EDSKeyedView {
public:
  virtual ~EDSKeyedView() = default;
  virtual int GetKey() const = 0;
  virtual void SetKey(int key) = 0;
};

// --- Commands ------------------------------------------------------------

enum EDSDocCommand : int {
  ID_EDS_PROPERTIES = 1904,
  ID_EDS_ESC_INPLACE = 1908,
  ID_DBASE_ADD = 3802,
  ID_DBASE_REMOVE = 3803,
  ID_DBASE_HOME = 3804,
  ID_DBASE_PREVIOUS = 3805,  // menu text "Last"
  ID_DBASE_NEXT = 3806,
  ID_DBASE_END = 3807,
  ID_OPEN_OVERLAY = 3828,
  ID_CLOSE_ALL_OVERLAYS = 3829,
  ID_CLOSE_OVERLAY_FIRST = 3846,  // 3846 + i closes overlay i
  ID_CLOSE_OVERLAY_LAST = 3861,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_SEND = 57612,
  ID_EDIT_COPY = 57634,
};

// --- Strings -------------------------------------------------------------

inline constexpr int kIdsDatabasePattern = 3208;  // "Database Pattern"
inline constexpr int kIdsSaveCopyAs = 3209;       // "Save Copy &As..."
inline constexpr int kIdsSaveAs = 3210;           // "Save &As..."
inline constexpr int kIdsEDSFilter = 3246;        // "EDS Spectrum Files (*.eds)|*.eds|All Files (*.*)|*.*||"
inline constexpr int kIdsOverlayOpenFailed = 3247;  // "Unable to open overlay file"
inline constexpr int kIdsExportFiles = 3248;      // "Spectrum Export Files (*.txt)"
inline constexpr int kIdsXMLFiles = 3104;         // "Spectrum XML Files (*.dat)"
inline constexpr int kIdsOpenOverlays = 3311;     // "Open Overlays"
// The document's strings.
const platform::ResourceTable& EDSDocResources();
std::string EDSDocString(int id);

// The document type name of EDS spectrum documents.
inline constexpr const char* kEDSDocTypeName = "VelrixEDS.eds.4";

// --- What the document takes from its application -------------------------

class EDSDocContext {
public:
  virtual ~EDSDocContext() = default;
  // The current user (database path, "Enable Database", "Preserve Display
  // Ranges"). Default: the VelrixApp's current user, else a default record.
  virtual velrix::OperatorRecord CurrentOperator() const;
  // The context of every spectrum the document makes (element settings,
  // element database). Default: null (the spectrum's defaults).
  virtual std::shared_ptr<const SpectrumContext> GetSpectrumContext() const { return nullptr; }
  // The main window (parent of database operations). Default: the
  // application's top window.
  virtual wxWindow* MainWindow() const;
  // The active EDS child frame, when the active MDI child is one. Default:
  // null.
  virtual wxWindow* ActiveEDSChildFrame() const { return nullptr; }
  // After overlays were opened or closed: the active child frame rebuilds
  // its Close Overlay menu. Default: nothing.
  virtual void RebuildCloseOverlayMenu(EDSDoc&) {}
  // The spectrum's property sheet on a copy, parts as the part flags; true
  // when it ended with OK. Default: no sheet, false.
  virtual bool EditSpectrumProperties(wxWindow* parent, Spectrum& spectrum, int parts);
  // Module commands (4000-8000) with this document. Default: the
  // VelrixApp's module list.
  virtual void OnModuleCommand(unsigned id, EDSDoc& doc);
  // Chooses the overlay files (multiple selection). Default: the
  // framework's OpenFiles dialog; false on Cancel.
  virtual bool ChooseOverlayFiles(wxWindow* parent, std::vector<wxString>& paths);
  // Shows a message (the overlay failure). Default: a message box.
  virtual void ShowError(const wxString& text, const wxString& caption);
  // Asks a question; true for Yes. Default: a Yes/No message box with No as
  // the default answer.
  virtual bool Confirm(wxWindow* parent, const wxString& question, const wxString& caption);
};

// The context every EDS document uses (the default one until set).
void SetEDSDocContext(std::shared_ptr<EDSDocContext> context);
EDSDocContext& GetEDSDocContext();

// --- The document ----------------------------------------------------------

class EDSDoc : public MyDoc {
public:
  // The overlap energy while no overlap point is marked.
  static constexpr double kNoOverlapEnergy = std::numeric_limits<double>::max();
  // Part flags of the property sheet: every description record and the data.
  static constexpr int kPropertyParts = 127;

  EDSDoc();
  ~EDSDoc() override;

  Spectrum& GetSpectrum() { return spectrum_; }
  const Spectrum& GetSpectrum() const { return spectrum_; }
  // The overlap energy (keV); kNoOverlapEnergy when none is marked.
  double GetOverlapEnergy() const { return overlapEnergy_; }
  void SetOverlapEnergy(double energyKeV) { overlapEnergy_ = energyKeV; }
  bool HasOverlapEnergy() const { return overlapEnergy_ != kNoOverlapEnergy; }

  // The first view that is an EDSKeyedView; null when none.
  wxView* GetGraphView() const;
  // Its key, -1 without a graph view.
  int GetGraphViewKey() const;
  // UpdateAllViews with hint and an EDSViewKey of key.
  void UpdateEDSViews(long hint, int key);

  // The sort a result list of the view class last had: a frame remakes its
  // panes when one opens or closes, and the remade list keeps its order.
  struct ListSort {
    int column = 0;
    bool direction = true;
  };
  const ListSort* GetListSort(const std::string& viewClass) const;
  void SetListSort(const std::string& viewClass, ListSort sort) { listSorts_[viewClass] = sort; }
  // The same with the graph view's key.
  void UpdateEDSViews(long hint) { UpdateEDSViews(hint, GetGraphViewKey()); }

  // --- Files ---------------------------------------------------------
  bool OpenOther(const wxString& path, int kind) override;
  bool SaveOther(const wxString& path, int kind) override;
  // The reason of the last failed open or save (empty after success).
  const std::string& LastError() const { return lastError_; }
  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& path) override;
  bool OnCloseDocument() override;
  bool IsModified() const override;
  bool Save() override;
  bool SaveAs() override;

  // --- Database ------------------------------------------------------
  // Binds the document to the spectrum database at path.
  bool OpenDatabase(wxWindow* parent, const wxString& path);
  // Writes the current record back, takes the spectrum and writes it as a
  // new record.
  void NewData(wxWindow* parent, const Spectrum& spectrum);
  int GetKey(const wxView& view) const override;
  void SetKey(wxView& view, int key) const override;
  // The spectrum as the database record.
  DBaseDataStruct* GetBaseData() override;
  Spectrum& GetData() { return spectrum_; }

  // --- Overlays --------------------------------------------------------
  // Reads each file as a spectrum archive and appends it as an overlay,
  // in order; stops at the first file that cannot be read (message shown,
  // earlier overlays stay). Answers the number added.
  size_t OpenOverlays(const std::vector<wxString>& paths);
  void CloseAllOverlays();
  // Closes overlay i; false when there is no graph view or no such overlay.
  bool CloseOverlay(size_t i);

  // --- Module status objects ---------------------------------------------
  template <class T>
  T* AddModule() { return modules_.AddModule<T>(); }
  template <class T>
  T* GetModule() const { return modules_.GetModule<T>(); }
  template <class T>
  void RemoveModule() { modules_.RemoveModule<T>(); }
  ModuleStatusStruct* GetModuleHead() const { return modules_.Head(); }

  // --- Commands --------------------------------------------------------
  // Runs a command of the document (the numbers above); false when it is
  // not one of them or is disabled.
  bool RunCommand(int command);
  // Whether the command is enabled now; its check and text where it has
  // them (Save As: "Save Copy &As..." while bound).
  bool IsCommandEnabled(int command) const;
  wxString CommandText(int command) const;
  // Properties: the sheet on a copy; on OK with a change the spectrum takes
  // it, the document is modified and the views get hint 4.
  void OnProperties();
  // Edit Copy of the graph view: the spectrum on the clipboard under its
  // private format and as spectrum text; false when the clipboard cannot
  // be opened.
  bool CopyToClipboard() const;

  // Every pane view takes the spectrum now held, as after a file is read
  // (and after a spectrum is pasted into a new document).
  void InitialUpdateViews();

protected:
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;
  void NotifyNewData() override;
  DatabaseStruct* BuildDBase() const override;
  DBaseDataStruct* GetTempData() override;
  int GetDBaseReadStart() const override;

  bool OnOpenImport(const wxString& path);
  bool OnOpenKepler(const wxString& path);
  bool OnOpenArtax(const wxString& path);
  bool OnOpenXML(const wxString& path);
  bool Export(const wxString& path);
  bool OnSaveXML(const wxString& path);

private:
  std::map<std::string, ListSort> listSorts_;
  Spectrum NewSpectrum() const;
  void ResetSpectrum();
  bool ReadTextInto(const wxString& path, std::string& text);
  void ReportLoadFailure(const wxString& path, bool saving);
  bool IsRecordSetEmpty() const;
  wxWindow* FirstViewFrame() const;
  void OnMenu(wxCommandEvent& event);
  void OnMenuUpdate(wxUpdateUIEvent& event);

  Spectrum spectrum_;
  ModuleStatusList modules_;
  double overlapEnergy_ = kNoOverlapEnergy;
  std::unique_ptr<Spectrum> tempData_;
  // The display state before the latest database read (see GetBaseData).
  struct DisplayState {
    bool logY = false;
    double range[4] = {};
  } keptDisplay_;
  std::string lastError_;
  wxDECLARE_DYNAMIC_CLASS(EDSDoc);
  wxDECLARE_EVENT_TABLE();
};

// The document's save types: 1 the spectrum text, 2 the XML file.
std::vector<FileTypeFilter> EDSSaveTypes();
// The extra open types of the EDS document, numbered 1 to 4 as OpenOther
// takes them (the application lists them among its others).
std::vector<FileTypeFilter> EDSOpenTypes();

// Opens a new binding on the database file, adds a new record and writes
// data into it; false (the error shown) on failure.
bool AddDataToDBase(wxWindow* parent, const wxString& dbPath, DatabaseStruct& binding,
                    const DBaseDataStruct& data);

}  // namespace velrixeds
