// The acquisition panel of an EDS document window: the run's status rows,
// its positions and templates, the blinking light and Stop; its timer is
// the run's heartbeat on the user-interface thread.
#include <wx/dcbuffer.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/mdi.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "harvest/devblocks.h"
#include "harvest/module.h"
#include "harvest/runcontrol.h"
#include "harvest/runrequest.h"
#include "harvest/ui/acqwindows.h"
#include "platform/numbers.h"
#include "platform/ui/clipboard_mirror.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/velrixedsapp.h"

using velrixeds::EDSDoc;

namespace {

// Period of the run's heartbeat. Each start is one-shot and OnRunTimer arms the next tick itself,
// so ticks do not overlap: a tick that takes 400 ms to service its events simply moves the next
// one back.
constexpr int kRunTimerMs = 250;

// Row labels, in order; row 4's label follows the time type.
constexpr int kIdsStatusRow = 4335;
constexpr int kIdsStartTime = 4325;
constexpr int kIdsElapsedTime = 4326;
// The requested-time row is filed under this id for both time types. The live id below only
// selects the other label, and FindRow maps a search for it back to this row.
constexpr int kIdsRequestedRun = 4327;
constexpr int kIdsRequestedLive = 4328;
constexpr int kIdsRunTime = 4309;
constexpr int kIdsLiveTime = 4310;
constexpr int kIdsStopText = 4329;
constexpr int kIdsSamplesColumn = 4319;
constexpr int kIdsStandardsColumn = 4348;
constexpr int kIdsTemplateColumn = 4324;
constexpr int kIdsAcquireUnknowns = 4350;
constexpr int kIdsAcquireStandards = 4351;
constexpr int kIdsAborted = 4365;
constexpr int kIdsComplete = 4366;

wxString Str(int id) { return wxString::FromUTF8(LoadHarvestString(id)); }

// "%H:%M:%S, %B %d, %Y" with English month names.
std::string FormatStartTime(std::time_t t) {
  // The month names are spelled out because the %B of strftime follows the process locale, while
  // this text must not.
  static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_mon counts from 0 and tm_year from 1900, so tm_mon 2, tm_mday 5 and tm_year 100 give "March
  // 05, 2000".
  return platform::FormatPrintf("%02d:%02d:%02d, %s %02d, %d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                                months[tm.tm_mon % 12], tm.tm_mday, tm.tm_year + 1900);
}

// Draws one 16 by 16 state mark: a filled disc, or nothing at all for an invalid colour. The blank
// one still takes up an image slot, so list rows without a mark keep their text in line with the
// others.
wxBitmap StateBitmap(const wxColour& colour) {
  wxBitmap bitmap(16, 16);
  {
    // The inner scope ends the memory DC before the mask is made: a bitmap still selected into a
    // DC must not be used for other things.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (colour.IsOk()) {
      dc.SetPen(*wxBLACK_PEN);
      dc.SetBrush(wxBrush(colour));
      dc.DrawEllipse(3, 3, 10, 10);
    }
  }
  // White becomes transparent, so the disc sits directly on the list's own background, also on a
  // selected row.
  bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
  return bitmap;
}

}  // namespace

// --- The light ---------------------------------------------------------------

BlinkLight::BlinkLight(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(24, 24), wxBORDER_NONE), timer_(this) {
  // wxAutoBufferedPaintDC in OnPaint requires this style. It also keeps the toolkit from erasing
  // the background first, which would flicker at every blink.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &BlinkLight::OnPaint, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    on_ = !on_;
    Refresh();
  });
}

// The rate counts switches of the colour, not full cycles: 3.0 gives a timer period of 333 ms, so
// red comes back every 666 ms. The sign is ignored. Zero, NaN and infinity stop the timer and
// leave the light in its off colour, and doing so again when it is already stopped changes
// nothing.
void BlinkLight::SetRate(double hertz) {
  if (hertz != 0.0 && std::isfinite(hertz)) {
    timer_.Start(static_cast<int>(std::lround(1000.0 / std::fabs(hertz))));
    return;
  }
  timer_.Stop();
  on_ = false;
  Refresh();
}

void BlinkLight::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect r(GetClientSize());
  dc.SetPen(*wxBLACK_PEN);
  // Red is the lit phase and green the unlit one, so a stopped light stays green.
  dc.SetBrush(wxBrush(on_ ? wxColour(255, 0, 0) : wxColour(0, 128, 0)));
  dc.DrawRectangle(r);
}

// --- Rows --------------------------------------------------------------------

void StatusRowStruct::SetText(const std::string& v) {
  // A value of the wrong kind for the row is dropped, and an equal one does not mark the row.
  // OnRunTimer can therefore set the same texts at every tick, and only rows that really differ
  // are repainted by InvalidateChangedRows. SetDouble and SetInt keep the same rule.
  if (type != text || textValue == v) return;
  textValue = v;
  changed = true;
}
void StatusRowStruct::SetDouble(double v) {
  if (type != real || doubleValue == v) return;
  doubleValue = v;
  changed = true;
}
void StatusRowStruct::SetInt(int v) {
  if (type != integer || intValue == v) return;
  intValue = v;
  changed = true;
}
std::string StatusRowStruct::Format() const {
  switch (type) {
    case real: return label + ": " + platform::FormatG(doubleValue, 6);
    case integer: return label + ": " + std::to_string(intValue);
    default: return label + ": " + textValue;
  }
}

// --- The panel's window ------------------------------------------------------

class AcqPanel : public wxPanel {
public:
  // The window holds no run data: it draws the heading and rows that the view owns and places the
  // light, the button and the list around them. The view reaches its controls through the public
  // pointers below.
  AcqPanel(wxWindow* parent, wxWindowID id, AcqView& view)
      : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxCLIP_CHILDREN), view_(view) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    light = new BlinkLight(this, kIdAcqLight);
    stop = new wxButton(this, kIdAcqStop, Str(kIdsStopText));
    list = new wxListCtrl(this, kIdAcqList, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    images_ = new wxImageList(16, 16, true, 3);
    // The order fixes the image numbers that BuildStatusList and TemplateStateChanged use: 0 is
    // blank, 1 green for a template that is done, 2 orange for one that is running.
    images_->Add(StateBitmap(wxColour()));
    images_->Add(StateBitmap(wxColour(0, 160, 0)));
    images_->Add(StateBitmap(wxColour(230, 160, 0)));
    // SetImageList leaves ownership with the caller, unlike AssignImageList, so the destructor has
    // to delete the images.
    list->SetImageList(images_, wxIMAGE_LIST_SMALL);
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { view_.Stop(); });
    // Stop is enabled while the controller holds an acquisition thread; the
    // button answers its own enabling, so that no frame's rule for other
    // commands reaches it.
    stop->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(GetAcqControl().acquisition.IsAcqRunning()); });
    Bind(wxEVT_PAINT, &AcqPanel::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      Layout();
      e.Skip();
    });
  }
  ~AcqPanel() override {
    // The list is a child window and is destroyed only after this destructor body, by the base
    // class. It is detached first so that it never points at deleted images.
    list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    delete images_;
  }

  int LineHeight() const { return GetCharHeight() + 2; }
  int HeadingHeight() const { return LineHeight() + 6; }

  // Stacks the parts from top to bottom. With a character height of 16 a line is 18, the controls
  // are 18 * 7 / 4 + 4 = 35 high, the heading takes 24, so rowsTop is 67; eleven rows then put the
  // list at 67 + 198 + 6 = 271. It must run again when the number of rows changes, not only on a
  // resize, since the list's top depends on it.
  bool Layout() override {
    const wxSize client = GetClientSize();
    const int line = LineHeight();
    const int controlHeight = line * 7 / 4 + 4;
    light->SetSize(4, 4, controlHeight, controlHeight);
    stop->SetSize(8 + controlHeight, 4, stop->GetBestSize().x, controlHeight);
    rowsTop = 8 + controlHeight + HeadingHeight();
    const int listTop = rowsTop + static_cast<int>(view_.Rows().size()) * line + 6;
    // In a short panel the list keeps eight lines of height and runs past the bottom edge rather
    // than shrinking to nothing.
    const int listHeight = std::max(client.y - listTop - 4, line * 8);
    list->SetSize(4, listTop, std::max(client.x - 8, 40), listHeight);
    // The columns exist only once BuildStatusList has inserted them; a size event can come
    // earlier.
    if (list->GetColumnCount() == 3) {
      const int width = std::max(client.x - 8 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) - 4, 60);
      list->SetColumnWidth(0, width / 3);
      list->SetColumnWidth(1, width / 3);
      // The last column takes what the integer division leaves over: a width of 200 becomes 66, 66
      // and 68.
      list->SetColumnWidth(2, width - 2 * (width / 3));
    }
    return true;
  }

  // OnPaint and InvalidateChangedRows both take a row's place from here, so that the area marked
  // for repainting is the one the row is drawn in.
  wxRect RowRect(size_t row) const {
    return wxRect(0, rowsTop + static_cast<int>(row) * LineHeight(), GetClientSize().x, LineHeight());
  }

  // Draws the whole content every time, whichever row was marked; the toolkit clips it to the
  // marked area. The heading hangs above rowsTop, so Layout must have run before the positions
  // mean anything.
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    wxFont heading = GetFont();
    heading.SetWeight(wxFONTWEIGHT_BOLD);
    heading.SetPointSize(heading.GetPointSize() + 1);
    dc.SetFont(heading);
    dc.SetTextForeground(wxColour(0, 0, 128));
    dc.DrawText(wxString::FromUTF8(view_.Heading()), 6, rowsTop - HeadingHeight());
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    for (size_t i = 0; i < view_.Rows().size(); ++i)
      dc.DrawText(wxString::FromUTF8(view_.Rows()[i].Format()), 10, RowRect(i).y);
  }

  BlinkLight* light = nullptr;
  wxButton* stop = nullptr;
  wxListCtrl* list = nullptr;
  int rowsTop = 0;

private:
  AcqView& view_;
  wxImageList* images_ = nullptr;
};

// --- The view ----------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(AcqView, MyPaneView);

// The handler is bound on the timer itself, which belongs to the view and not to the panel, so the
// heartbeat does not depend on a window that can be made anew during a run.
AcqView::AcqView() : timer_() {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnRunTimer(); });
}

AcqView::~AcqView() { timer_.Stop(); }

// Gives null while there is no pane window or when it is of another class. Light, StopButton and
// List pass that null on, and each of their callers tests for it, so the run's calls work without
// a panel.
AcqPanel* AcqView::Panel() const { return dynamic_cast<AcqPanel*>(GetPaneWindow()); }
BlinkLight* AcqView::Light() const { return Panel() ? Panel()->light : nullptr; }
wxButton* AcqView::StopButton() const { return Panel() ? Panel()->stop : nullptr; }
wxListCtrl* AcqView::List() const { return Panel() ? Panel()->list : nullptr; }

wxWindow* AcqView::CreatePaneWindow(wxWindow* parent, wxWindowID id) {
  auto* doc = dynamic_cast<EDSDoc*>(wxView::GetDocument());
  if (!doc) return nullptr;
  // The run's status lives in the document as a module, not in the view. It is added before the
  // panel is made because GetAcqStatus, and through it every row, reads it from there.
  doc->AddModule<AcqStatusStruct>();
  auto* panel = new AcqPanel(parent, id, *this);
  return panel;
}

AcqStatusStruct* AcqView::GetAcqStatus() {
  auto* doc = dynamic_cast<EDSDoc*>(wxView::GetDocument());
  return doc ? doc->GetModule<AcqStatusStruct>() : nullptr;
}

velrixeds::Spectrum& AcqView::GetSpectrum() {
  // One default spectrum shared by all views keeps the returned reference valid when there is no
  // EDS document.
  static velrixeds::Spectrum none;
  auto* doc = dynamic_cast<EDSDoc*>(wxView::GetDocument());
  return doc ? doc->GetSpectrum() : none;
}

// Searches rowIds_, which runs parallel to rows_: entry i of one belongs to entry i of the other.
// The pointer is good only until BuildStatusList clears the rows, and it is null while no rows
// have been built.
StatusRowStruct* AcqView::FindRow(int labelId) {
  for (size_t i = 0; i < rowIds_.size(); ++i)
    if (rowIds_[i] == labelId || (labelId == kIdsRequestedLive && rowIds_[i] == kIdsRequestedRun)) return &rows_[i];
  return nullptr;
}

// The const_cast only shares the search with FindRow, which changes nothing; the result is handed
// out as const again.
const StatusRowStruct* AcqView::Row(int labelId) const { return const_cast<AcqView*>(this)->FindRow(labelId); }

// Makes the rows and the position list anew from the document's status and spectrum. Without a
// status the rows stay empty, and UpdateTimes and the row setters then do nothing. The values are
// written straight into the fields, without the setters, because the whole panel is refreshed at
// the end.
void AcqView::BuildStatusList() {
  rows_.clear();
  rowIds_.clear();
  AcqStatusStruct* status = GetAcqStatus();
  if (!status) return;
  const velrixeds::Spectrum& s = GetSpectrum();
  auto add = [this](int id, StatusRowStruct::Type type, int labelId = 0) {
    StatusRowStruct row;
    row.label = LoadHarvestString(labelId ? labelId : id);
    row.type = type;
    rows_.push_back(row);
    rowIds_.push_back(id);
    // The pointer is used only within the statement that calls add: the next push_back may move
    // the rows in memory.
    return &rows_.back();
  };
  add(kIdsStatusRow, StatusRowStruct::text)->textValue = status->statusText;
  add(kIdsStartTime, StatusRowStruct::text)->textValue = FormatStartTime(status->startTime);
  add(kIdsElapsedTime, StatusRowStruct::text)->textValue = FormatElapsed(status->elapsed);
  add(kIdsRequestedRun, StatusRowStruct::text, status->timeType == 1 ? kIdsRequestedLive : kIdsRequestedRun)
      ->textValue = FormatElapsed(static_cast<int>(std::lround(status->requestedTime)));
  add(kIdsRunTime, StatusRowStruct::text)->textValue = FormatElapsed(static_cast<int>(std::lround(s.countTime)));
  add(kIdsLiveTime, StatusRowStruct::text)->textValue = FormatElapsed(static_cast<int>(std::lround(s.liveTime)));
  add(kIdsSamplePosition, StatusRowStruct::integer)->intValue = s.test.samplePosition;
  add(kIdsSourceVoltage, StatusRowStruct::real)->doubleValue = s.source.voltage;
  add(kIdsSourceCurrent, StatusRowStruct::real)->doubleValue = s.source.current;
  add(kIdsSampleTemperature, StatusRowStruct::real)->doubleValue = s.test.temperature;
  add(kIdsAtmospherePressure, StatusRowStruct::real)->doubleValue = s.test.pressure;

  if (wxListCtrl* list = List()) {
    list->ClearAll();
    list->InsertColumn(0, Str(standards_ ? kIdsStandardsColumn : kIdsSamplesColumn));
    list->InsertColumn(1, Str(kIdsTemplateColumn));
    list->InsertColumn(2, Str(kIdsAcqTemplateKind));
    // Rows are counted across all positions, one for each template: a position with two templates
    // and then one with a single template fill rows 0 and 1, then row 2. TemplateStateChanged
    // relies on this when it uses a run template's number as the list row. A position without
    // templates gets no row.
    long row = 0;
    for (const SamplePosStruct& p : status->positions) {
      for (size_t t = 0; t < p.templates.size(); ++t, ++row) {
        list->InsertItem(row, t == 0 ? wxString::FromUTF8(p.sampleName) : wxString());
        // The item is shown only on a position's first row, and only when it is of another
        // module's kind; for plain acquisition templates the template name in the third column
        // says it all.
        if (t == 0 && p.kind != kAcqTemplateKind) list->SetItem(row, 1, wxString::FromUTF8(p.item));
        const int state = p.templates[t].state;
        list->SetItem(row, 2, wxString::FromUTF8(p.templates[t].name),
                      state == AcqTemplatePosStruct::running ? 2 : state == AcqTemplatePosStruct::done ? 1 : 0);
      }
    }
  }
  if (AcqPanel* panel = Panel()) {
    panel->Layout();
    panel->Refresh();
  }
}

// Stores the positions in the document and prepares the controller from that stored copy, not from
// the caller's list. What was stored is not undone when PrepareRun refuses; StartAcqRun then drops
// the whole document. Without a status the answer is false and the error text stays untouched. The
// rows are built last, once the requested time is known.
bool AcqView::ConfigureRun(const std::vector<DeviceDriverInfoStruct>& drivers, const SpectrometerStruct& spectrometer,
                           const std::vector<SamplePosStruct>& positions, bool standards, bool sourceOffAtEnd,
                           bool keepGasOn, bool automated, std::string* error) {
  AcqStatusStruct* status = GetAcqStatus();
  if (!status) return false;
  status->positions = positions;
  status->startTime = std::time(nullptr);
  status->elapsed = 0;
  standards_ = standards;
  if (!GetAcqControl().PrepareRun(drivers, spectrometer, status->positions, standards, sourceOffAtEnd, keepGasOn,
                                  automated, error))
    return false;
  // The first template's time is the one asked for while the tube ramps
  // up; each template shown later gives its own.
  if (!GetAcqControl().runTemplates.empty()) status->SetRequestedTime(GetAcqControl().runTemplates.front().mcaSettings);
  BuildStatusList();
  return true;
}

// Must follow a successful BeginAcqThread: the first tick takes a run without a thread for one
// that has ended. The outcome is set to -1, meaning none yet, until EndRun stores the thread's
// result.
bool AcqView::StartPolling() {
  outcome_ = -1;
  SetStopEnabling();
  timer_.Start(kRunTimerMs, wxTIMER_ONE_SHOT);
  if (!timer_.IsRunning()) {
    // Without ticks nobody would service the thread's events, so it is told to abort and the
    // caller gives the window up.
    GetAcqControl().acquisition.SetAbort();
    return false;
  }
  // The lock marks this document as showing a run. OnInitialUpdate looks for it when the panel is
  // made again, and EndRun takes it off.
  if (auto* doc = dynamic_cast<MyDoc*>(wxView::GetDocument())) doc->SetLockView(CLASSINFO(AcqView), true);
  if (BlinkLight* light = Light()) light->SetRate(3.0);
  SetStatusText(kIdsInitializing);
  return true;
}

void AcqView::SetStopEnabling() {
  if (wxButton* stop = StopButton()) stop->Enable(GetAcqControl().acquisition.IsRunning());
}

// Only asks for the end. The thread winds down by itself while OnRunTimer keeps ticking, and
// EndRun does the closing work once it is over. A second press after the acquisition has stopped
// does nothing.
void AcqView::Stop() {
  RunAcqStruct& run = GetAcqControl().acquisition;
  if (!run.IsAcqRunning()) return;
  run.SetAbort();
  SetStatusText(kIdsAborting);
}

void AcqView::OnRunTimer() {
  // The end of a run shows a modal box: not from inside a wait of the
  // toolkit's, where the box could take no input; the next tick goes on.
  if (platform::ui::ToolkitIsWaiting()) {
    timer_.Start(kRunTimerMs, wxTIMER_ONE_SHOT);
    return;
  }
  AcqStatusStruct* status = GetAcqStatus();
  RunAcqStruct& run = GetAcqControl().acquisition;
  // Taken from the clock, not from a count of ticks, so delayed or skipped ticks do not make the
  // elapsed time lag.
  if (status) status->elapsed = static_cast<int>(std::time(nullptr) - status->startTime);
  if (!run.IsAcqRunning())
    if (BlinkLight* light = Light()) light->SetRate(0);
  // The times are brought up to date before the controller is called and again after it, because
  // OnTimer may deliver new spectrum data.
  UpdateTimes();
  InvalidateChangedRows();
  // The thread object is ended only once its thread has finished, also
  // when the last event has been serviced before its shut-down ended.
  if (run.IsRunning() && (GetAcqControl().OnTimer(*this) || run.IsAcqRunning())) {
    // Armed only on this path and only after the controller's work. EndRun is therefore reached
    // with no tick outstanding, and its message box, which runs an event loop of its own, cannot
    // be entered again from this timer.
    timer_.Start(kRunTimerMs, wxTIMER_ONE_SHOT);
    UpdateTimes();
    InvalidateChangedRows();
    return;
  }
  // The controller answers false only once the thread has ended.
  EndRun();
}

// Closes a run in a fixed order: end the thread, tell the user, put the outcome into the status
// and the failed position, unlock the view, then hand over to the application and perhaps close
// the window. The calls that can take the window away come last.
void AcqView::EndRun() {
  RunAcqStruct& run = GetAcqControl().acquisition;
  if (BlinkLight* light = Light()) light->SetRate(0);
  // Guards against a second pass: when no thread is held there is no result to fetch.
  if (!run.IsRunning()) return;
  const AcqStatusType result = run.EndThread();
  // 0 is a failure and 1 an abort; any other value counts as complete.
  outcome_ = static_cast<int>(result);
  AcqStatusStruct* status = GetAcqStatus();
  const bool automated = GetAcqControl().automated;
  wxWindow* frame = GetFrame();
  const wxString frameTitle = frame ? frame->GetLabel() : wxString();
  velrixeds::EDSViewContext& context = velrixeds::GetEDSViewContext();
  if (outcome_ == 0) {
    lastMessage_ = run.errorText;
    // An automated run shows no box, since nobody may be there to close it. The text is kept in
    // lastMessage_ either way.
    if (!automated)
      context.ShowMessage(wxString::FromUTF8(run.errorText), wxString::FromUTF8(run.GetDevErrorTitleStr()),
                          wxOK | wxICON_ERROR, frame);
  } else {
    lastMessage_ = LoadHarvestString(outcome_ == 1 ? kIdsAborted : kIdsComplete);
    if (!automated) context.ShowMessage(wxString::FromUTF8(lastMessage_), frameTitle, wxOK | wxICON_INFORMATION, frame);
  }
  // The run's outcome: its own failure, else a result it could not keep.
  const std::string error = run.errorText.empty() ? GetAcqControl().resultError : run.errorText;
  if (!error.empty()) {
    if (status) status->statusText = error;
    if (StatusRowStruct* row = FindRow(kIdsStatusRow)) row->SetText(error);
    // The failed position: the run template of the current event.
    if (status && GetAcqControl().Modules()) {
      int position = 0, templ = 0;
      // Apart from event 0, each run template takes three events: events 1 to 3 belong to template
      // 0, 4 to 6 to template 1, so b = 5 gives (5 - 1) / 3 = 1. Event 0 is counted to template 0.
      // FindTemplate then turns the run-wide number into a position and a template within it.
      const int b = run.GetCurrentEvent();
      if (status->FindTemplate(b >= 1 ? (b - 1) / 3 : 0, position, templ) && position >= 0 &&
          position < static_cast<int>(status->positions.size())) {
        SamplePosStruct& p = status->positions[static_cast<size_t>(position)];
        // The module of the position's kind records the failure with its own result; a kind
        // without a module, or a module without this hook, is passed over.
        if (const velrix::ModuleStruct* module = FindModuleByKind(*GetAcqControl().Modules(), p.kind.c_str()))
          if (module->hooks.WriteErrorResult) module->hooks.WriteErrorResult(error.c_str(), &p);
      }
    }
  } else {
    SetStatusText(kIdsAcquisitionComplete);
  }
  UpdateTimes();
  InvalidateChangedRows();
  auto* doc = dynamic_cast<MyDoc*>(wxView::GetDocument());
  if (doc) doc->SetLockView(CLASSINFO(AcqView), false);
  SetStopEnabling();

  if (!status || status->positions.empty()) return;
  // A copy, so the flags and the kind stay readable whatever the calls below do to the document.
  const SamplePosStruct last = status->positions.back();
  // Asked to close, or a run of another module's kind whose spectra went to
  // their calibration or result: the window's copy is no document of its
  // own to save, and closing it asks nothing.
  const bool closes = !last.exitWhenComplete && !last.closeWhenComplete && last.kind != kAcqTemplateKind;
  // With the modified mark gone, closing the document does not ask whether to save.
  if ((last.exitWhenComplete || last.closeWhenComplete || closes) && doc) doc->Modify(false);
  auto* edsDoc = dynamic_cast<EDSDoc*>(doc);
  auto* graph = edsDoc ? dynamic_cast<velrixeds::BaseEDSView*>(edsDoc->GetGraphView()) : nullptr;
  const wxString text = wxString::FromUTF8(error);
  RunOutcome& outcome = GetAcqControl().outcome;
  // The mark is raised just for the length of SetComplete; the two calls must stay paired around
  // it.
  outcome.SetRunEnding(true);
  context.SetComplete(last.exitWhenComplete, last.closeWhenComplete, error.empty() ? nullptr : &text, graph);
  outcome.SetRunEnding(false);
  // Comes last because the view may go with its window. The forced close cannot be vetoed.
  if (closes)
    if (auto* child = dynamic_cast<wxMDIChildFrame*>(frame)) child->Close(true);
}

std::string AcqView::Heading() {
  if (standards_) return LoadHarvestString(kIdsAcquireStandards);
  const AcqStatusStruct* status = GetAcqStatus();
  // The test for an empty list is needed because all_of is true for no elements; a run without
  // positions gets the heading for unknowns.
  const bool templatesOnly = status && !status->positions.empty() &&
                             std::all_of(status->positions.begin(), status->positions.end(),
                                         [](const SamplePosStruct& p) { return p.kind == kAcqTemplateKind; });
  return LoadHarvestString(templatesOnly ? kIdsAcquireSpectrumTitle : kIdsAcquireUnknowns);
}

// The text goes to the document's status as well as to the row: BuildStatusList fills the row from
// the status, so a panel made again during the run shows the current text.
void AcqView::SetStatusText(int stringId) {
  const std::string text = LoadHarvestString(stringId);
  if (AcqStatusStruct* status = GetAcqStatus()) status->statusText = text;
  if (StatusRowStruct* row = FindRow(kIdsStatusRow)) row->SetText(text);
  InvalidateChangedRows();
}

void AcqView::ShowSettingParameters(const EventStruct& event) {
  const std::string text = FormatSettingParameters(event);
  if (AcqStatusStruct* status = GetAcqStatus()) status->statusText = text;
  if (StatusRowStruct* row = FindRow(kIdsStatusRow)) row->SetText(text);
  InvalidateChangedRows();
}

// Marks the row but does not repaint it; the change appears with the next InvalidateChangedRows,
// at the latest in the next timer tick. SetRowDouble works the same way.
void AcqView::SetRowInt(int labelId, int value) {
  if (StatusRowStruct* row = FindRow(labelId)) row->SetInt(value);
}

void AcqView::SetRowDouble(int labelId, double value) {
  if (StatusRowStruct* row = FindRow(labelId)) row->SetDouble(value);
}

// Called when the run moves on to another template. Its requested time, and even its time type,
// may differ from the last one, so the label as well as the value of that row can change here.
void AcqView::TemplateShown() {
  auto* doc = dynamic_cast<EDSDoc*>(wxView::GetDocument());
  if (!doc) return;
  doc->GetSpectrum().SetContext(velrixeds::GetEDSApp().GetSpectrumContext());
  doc->UpdateEDSViews(4);
  AcqStatusStruct* status = GetAcqStatus();
  for (size_t i = 0; i < rowIds_.size() && status; ++i) {
    if (rowIds_[i] != kIdsRequestedRun) continue;
    const std::string label = LoadHarvestString(status->timeType == 1 ? kIdsRequestedLive : kIdsRequestedRun);
    if (rows_[i].label != label) {
      rows_[i].label = label;
      // The label has no setter, so the row is marked by hand; otherwise a new label with an equal
      // time would stay unpainted.
      rows_[i].changed = true;
    }
    rows_[i].SetText(FormatElapsed(static_cast<int>(std::lround(status->requestedTime))));
  }
  InvalidateChangedRows();
}

void AcqView::TemplateStateChanged(int runTemplate, int state) {
  AcqStatusStruct* status = GetAcqStatus();
  wxListCtrl* list = List();
  if (!status || !list || runTemplate < 0 || runTemplate >= list->GetItemCount()) return;
  // SetItem writes text and image together, so the present text is read back and passed again to
  // change the image alone.
  list->SetItem(runTemplate, 2, list->GetItemText(runTemplate, 2),
                state == AcqTemplatePosStruct::running ? 2 : state == AcqTemplatePosStruct::done ? 1 : 0);
}

// The data goes through the graph when there is one, and otherwise straight into the document's
// spectrum, so none is lost while no graph is open. Spectrum::SetData takes no energy scale, which
// is why those three fields are set separately there.
void AcqView::SetData(unsigned channels, const uint32_t* counts, double countTimeS, double liveTimeS,
                      double energyKeV, double gainEV, double offsetEV) {
  auto* doc = dynamic_cast<EDSDoc*>(wxView::GetDocument());
  if (!doc) return;
  if (auto* graph = dynamic_cast<velrixeds::BaseEDSView*>(doc->GetGraphView())) {
    graph->SetData(channels, counts, countTimeS, liveTimeS, energyKeV, gainEV, offsetEV);
  } else {
    velrixeds::Spectrum& s = doc->GetSpectrum();
    s.SetData(channels, counts, countTimeS, liveTimeS);
    s.energy = energyKeV;
    s.gain = gainEV;
    s.offset = offsetEV;
  }
  doc->Modify(true);
}

void AcqView::RaiseFrame() {
  if (wxWindow* frame = GetFrame()) frame->Raise();
}

// Elapsed time comes from the status, run and live time from the spectrum, rounded to whole
// seconds: 59.6 is passed on as 60. The rows are only marked here; the caller repaints them.
void AcqView::UpdateTimes() {
  if (rows_.empty()) return;
  AcqStatusStruct* status = GetAcqStatus();
  const velrixeds::Spectrum& s = GetSpectrum();
  if (StatusRowStruct* row = FindRow(kIdsElapsedTime); row && status) row->SetText(FormatElapsed(status->elapsed));
  if (StatusRowStruct* row = FindRow(kIdsRunTime))
    row->SetText(FormatElapsed(static_cast<int>(std::lround(s.countTime))));
  if (StatusRowStruct* row = FindRow(kIdsLiveTime))
    row->SetText(FormatElapsed(static_cast<int>(std::lround(s.liveTime))));
}

void AcqView::InvalidateChangedRows() {
  AcqPanel* panel = Panel();
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!rows_[i].changed) continue;
    // The mark is cleared even without a panel: one made later paints all its rows anyway.
    rows_[i].changed = false;
    if (panel) panel->RefreshRect(panel->RowRect(i), false);
  }
}

void AcqView::OnInitialUpdate() {
  auto* doc = dynamic_cast<MyDoc*>(wxView::GetDocument());
  // A panel made again during a run (the window's panes were rebuilt).
  if (doc && doc->IsViewLocked(CLASSINFO(AcqView)) && GetAcqControl().acquisition.IsRunning()) {
    BuildStatusList();
    // The light belongs to the panel, so one made again starts unlit and needs its rate set again.
    if (BlinkLight* light = Light()) light->SetRate(2.0);
    timer_.Start(kRunTimerMs, wxTIMER_ONE_SHOT);
  }
  SetStopEnabling();
  UpdateTimes();
}

// Document updates change nothing here; the rows follow the timer and the calls made by the run.
void AcqView::OnUpdate(wxView*, wxObject*) {}

// Refuses only while both the thread and the timer are live. When StartPolling could not arm the
// timer, the thread may still be running, yet the window must go; the test of the timer lets the
// discard step of StartAcqRun close it.
bool AcqView::OnClose(bool deleteWindow) {
  // The window stays while the run it shows goes on.
  if (GetAcqControl().acquisition.IsRunning() && timer_.IsRunning()) return false;
  return MyPaneView::OnClose(deleteWindow);
}

// --- Opening the window and starting the run ---------------------------------

AcqView* CreateAcqView(const velrixeds::Spectrum& spectrum, const char* title) {
  wxView* view = velrixeds::GetEDSApp().CreateDataView(spectrum, title);
  auto* graph = dynamic_cast<velrixeds::BaseEDSView*>(view);
  if (!graph) return nullptr;
  auto* acq = dynamic_cast<AcqView*>(graph->ShowModuleView(CLASSINFO(AcqView), true));
  // A window made a moment ago has no size yet: the panel takes a third of
  // the main window's width (at least what its rows need), the graph the
  // rest.
  auto* frame = acq ? dynamic_cast<MyPanelChildFrame*>(acq->GetFrame()) : nullptr;
  PaneSplitter* splitter = frame ? frame->GetSplitter() : nullptr;
  if (splitter) {
    wxWindow* top = wxTheApp->GetTopWindow();
    // With a main window 1200 wide the panel gets 400, or 320 device-independent pixels if that is
    // more, and the graph 1200 - 400 = 800.
    const int width = std::max(top ? top->GetClientSize().x / 3 : 0, acq->GetPaneWindow()->FromDIP(320));
    for (int c = 0; c + 1 < splitter->GetColumnCount(); ++c) {
      wxWindow* pane = splitter->GetPane(0, c);
      // The splitter's pane may be the panel itself or a window that contains it.
      const bool isPanel = pane && (pane == acq->GetPaneWindow() || pane->IsDescendant(acq->GetPaneWindow()));
      const int graphWidth = std::max((top ? top->GetClientSize().x : 3 * width) - width, width);
      splitter->SetColumnInfo(c, isPanel ? width : graphWidth, 10);
    }
    splitter->RecalcLayout();
  }
  return acq;
}

// Opens the window, prepares the run, starts the thread and then the timer, in that order, since
// each step uses what the one before it set up. A failed step leaves its reason in error, takes
// the window down and returns null. An empty position list returns null without a reason.
AcqView* StartAcqRun(SpectrometerStruct& spectrometer, std::vector<SamplePosStruct>& positions, bool standards,
                     bool sourceOffAtEnd, bool keepGasOn, std::string& error, bool automated,
                     const std::string& startText) {
  if (positions.empty()) return nullptr;
  AcqView* view = CreateAcqView(positions.front().spectrum, nullptr);
  if (!view) {
    error = LoadHarvestString(kIdsUnableToCreateView);
    return nullptr;
  }
  // The modified mark and the lock go first, so that deleting the views neither asks to save nor
  // meets a view still held by a run.
  auto discard = [&] {
    if (wxDocument* doc = view->wxView::GetDocument()) {
      doc->Modify(false);
      if (auto* my = dynamic_cast<MyDoc*>(doc)) my->SetLockView(CLASSINFO(AcqView), false);
      doc->DeleteAllViews();
    }
    return static_cast<AcqView*>(nullptr);
  };
  std::vector<DeviceDriverInfoStruct> drivers;
  ReadDevices(kInstrumentList, drivers);
  std::string reason;
  if (!view->ConfigureRun(drivers, spectrometer, positions, standards, sourceOffAtEnd, keepGasOn, automated, &reason)) {
    error = LoadHarvestString(kIdsUnableToConfigure);
    if (!reason.empty()) error += ": " + reason;
    return discard();
  }
  // Stays in scope beyond the start of the thread, because the returned log pointer may refer to
  // this text.
  std::string logPath;
  const char* log = GetCommLogPath(logPath, spectrometer.logComm);
  if (!GetAcqControl().acquisition.BeginAcqThread(log, true, kInstrumentList, startText.c_str())) {
    error = LoadHarvestString(kIdsUnableToLaunch);
    if (!GetAcqControl().acquisition.errorText.empty()) error += ": " + GetAcqControl().acquisition.errorText;
    return discard();
  }
  if (!view->StartPolling()) {
    error = LoadHarvestString(kIdsUnableToBegin);
    return discard();
  }
  return view;
}
