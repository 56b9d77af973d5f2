// The spectrum graph view in its EDS child frame, on a real graph control:
// what the display commands and hints change in the control and in the
// picture, the result panes, the Close Overlay menu, the marking with
// synthetic mouse notifications (the real pointer is never moved), and the
// threaded commands the view runs and polls.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/docmdi.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kolmmfc/ui/docframework.h"
#include "platform/ui/notify.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"

using namespace velrixeds;
using platform::ui::MK_CONTROL;
using platform::ui::MK_LBUTTON;
using platform::ui::MK_RBUTTON;
using platform::ui::MK_SHIFT;
using velrix::ColourRef;
using velrix::Rgb;

namespace {

// The picture checks count pixels of exactly these colours. The test's view context hands them to
// the view, so the results do not depend on a user's display settings.
constexpr ColourRef kWhite = Rgb(255, 255, 255);
constexpr ColourRef kCurve = Rgb(0, 0, 200);
constexpr ColourRef kCircle = Rgb(0, 160, 0);
constexpr ColourRef kFillShown = Rgb(255, 0, 0);  // an inverted fill on the background

// One round is not enough, since handling an event can queue further ones. The idle calls also
// carry out pending window deletions and idle updates.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

// 1000 channels of 10 eV: 100 counts of continuum and a peak of 1000 counts
// at 6.4 keV.
Spectrum MakeSpectrum() {
  // Channel i is evaluated at its centre, (i + 0.5) * 10 eV. Channels 639 and 640, at 6.395 and
  // 6.405 keV, lie equally far from 6.4 and both round to 1097 counts; the marking test expects
  // the upper one.
  Spectrum s;
  std::vector<uint32_t> c(1000);
  for (unsigned i = 0; i < c.size(); ++i) {
    const double e = (i + 0.5) * 0.01;
    c[i] = static_cast<uint32_t>(std::lround(100.0 + 1000.0 * std::exp(-0.5 * std::pow((e - 6.4) / 0.07, 2))));
  }
  s.gain = 10.0;
  s.offset = 0.0;
  s.SetData(static_cast<unsigned>(c.size()), c.data(), 10.0, 10.0);
  s.sample.description = "Brass";
  // The display range is reset after gain, offset and data are set, and the first view test
  // expects it to span 0.5 to 10 keV.
  s.ResetDisplayRange();
  return s;
}

// One recorded call of SetComplete. A null text means success and is different from an empty one,
// so its presence is kept in a flag of its own.
struct Completion {
  bool exitApp = false;
  bool closeFrame = false;
  bool hasStatus = false;
  wxString status;
};

// Takes the place of the application around the view: it supplies fixed display settings and
// records status texts, messages, help topics and completions, so that tests can examine what the
// user would have seen.
class TestViewContext : public EDSViewContext {
public:
  velrix::DisplayProps GetDisplayProps(bool, int) const override {
    velrix::DisplayProps d;
    d.windowBackground = d.graphBackground = kWhite;
    d.plotLineColour = kCurve;
    d.plotLineThickness = 1;
    d.circleColour = kCircle;
    d.circleRadius = 3;
    d.circleThickness = 1;
    // Axes in the background's colour and no grid leave only the data to be found when pixels are
    // counted.
    d.axisColour = kWhite;
    d.grid = false;
    return d;
  }
  void StatusText(const wxString& text) override { status = text; }
  // Answers at once in place of a modal dialog, which would block the test.
  int ShowMessage(const wxString& text, const wxString& caption, long, wxWindow*) override {
    messages.push_back(text);
    captions.push_back(caption);
    return wxOK;
  }
  void SetComplete(bool exitApp, bool closeFrame, const wxString* text, BaseEDSView*) override {
    completions.push_back({exitApp, closeFrame, text != nullptr, text ? *text : wxString()});
  }
  void ShowHelp(const wxString& topic) override { help.push_back(topic); }

  wxString status;
  std::vector<wxString> messages, captions, help;
  std::vector<Completion> completions;
};

// Tells the document code which window is the main one. The fixture fills in the pointer after the
// MDI parent has been created, so it is null until then.
class TestDocContext : public EDSDocContext {
public:
  wxWindow* main = nullptr;
  wxWindow* MainWindow() const override { return main; }
};

// A view of the document that records the hints it receives.
class HintRecorder : public wxView {
public:
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView*, wxObject* hint) override {
    const ViewHint* h = ViewHint::From(hint);
    // An update without a ViewHint is recorded as -100, so it stays visible in the list and cannot
    // be taken for one of the hints.
    hints.push_back(h ? h->Hint() : -100);
  }
  std::vector<long> hints;
};

// A result pane of the test's own.
class ResultPane : public MyPaneView {
protected:
  // A bare panel is all the frame's pane handling needs; the class carries wx class information
  // because TogglePane creates the pane from it.
  wxWindow* CreatePaneWindow(wxWindow* parent, wxWindowID id) override { return new wxPanel(parent, id); }
  wxDECLARE_DYNAMIC_CLASS(ResultPane);
};
wxIMPLEMENT_DYNAMIC_CLASS(ResultPane, MyPaneView);

// Sets up a whole document window for each test: contexts, manager, template, MDI parent,
// document, graph view and child frame, with a recorder as a further view of the same document.
// The helpers below drive the view through the control's notifications and read back its picture.
class EDSViewTest : public testing::Test {
protected:
  void SetUp() override {
    viewContext = std::make_shared<TestViewContext>();
    // The contexts are installed before the document is created, so that the view and the document
    // find them from the start.
    SetEDSViewContext(viewContext);
    docContext = std::make_shared<TestDocContext>();
    SetEDSDocContext(docContext);
    manager = new MyDocManager(EDSOpenTypes());
    // The template registers itself with the manager, which also deletes it, so the pointer is not
    // kept.
    new wxDocTemplate(manager, "EDS Spectrum", "*.eds", "", "eds", kEDSDocTypeName, "EDS View", CLASSINFO(EDSDoc),
                      CLASSINFO(EDSView));
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Velrix EDS", wxDefaultPosition, wxSize(900, 700));
    docContext->main = parent;
    // The application's former top window is remembered, so that the tests which follow find it
    // unchanged.
    previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    doc = dynamic_cast<EDSDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    // The document and its view already exist when the spectrum is put in, so the view is brought
    // up to date by the explicit OnInitialUpdate below. The frame gets its size and is settled
    // before that, which gives the graph its final extent.
    doc->GetSpectrum() = MakeSpectrum();
    view = dynamic_cast<EDSView*>(GetEDSView(*doc));
    ASSERT_NE(view, nullptr);
    frame = dynamic_cast<EDSChildFrame*>(view->GetFrame());
    ASSERT_NE(frame, nullptr);
    frame->SetSize(800, 600);
    Settle();
    view->OnInitialUpdate();
    // The recorder joins last, so its list starts without the hints of the set-up. As a view of
    // the document it is deleted when the document closes.
    recorder = new HintRecorder;
    recorder->SetDocument(doc);
  }
  void TearDown() override {
    // A modified document would ask about saving when it is closed. The pointer is null if the
    // set-up stopped early.
    if (doc) doc->Modify(false);
    manager->CloseDocuments(true);
    Settle();
    wxTheApp->SetTopWindow(previousTop);
    parent->Destroy();
    Settle();
    delete manager;
    // The contexts go last, since the closing views and documents may still use them.
    SetEDSDocContext(nullptr);
    SetEDSViewContext(nullptr);
  }

  // The graph view now shown (pane changes make it anew).
  BaseEDSView* Graph() const { return GetEDSView(*doc); }
  plotix::PlotixWindow* Control() const { return Graph()->GetControl(); }
  platform::ui::Rect Plot() const { return Graph()->GetGraph().GetGraphR(0); }
  Spectrum& S() { return doc->GetSpectrum(); }

  // Renders the graph into a bitmap the size of the control's client area, so pixel positions in
  // the image match those of the mouse helpers. The memory DC ends before the bitmap is converted.
  wxImage Picture() {
    const wxSize size = Control()->GetClientSize();
    wxBitmap bitmap(size);
    {
      wxMemoryDC mem(bitmap);
      Graph()->Render(mem);
    }
    return bitmap.ConvertToImage();
  }
  // Counts exact matches in the columns from x0 up to but not including x1; the defaults cover the
  // whole width.
  static int CountColour(const wxImage& image, ColourRef c, int x0 = 0, int x1 = 1 << 30) {
    int n = 0;
    for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x1); ++x)
      for (int y = 0; y < image.GetHeight(); ++y)
        if (Rgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == c) ++n;
    return n;
  }

  // The number a status text starts with; the energy one pixel spans.
  static double LeadingNumber(const wxString& text) {
    double v = -1.0;
    // The text is cut at its first blank and read with a decimal point whatever the locale, so a
    // status that starts \"5.003 keV\" yields 5.003.
    text.BeforeFirst(' ').ToCDouble(&v);
    return v;
  }
  // A mouse position can express an energy only to the nearest pixel, so this is the tolerance for
  // comparing hover texts. The small addition absorbs rounding in the difference.
  double OnePixelKeV() {
    return std::fabs(plotix::GetXData(Control(), 0, 1) - plotix::GetXData(Control(), 0, 0)) + 1e-9;
  }
  // Client x of an energy (keV) on the shown axis.
  int XOf(double keV) { return Plot().left + plotix::GetX(Control(), 0, S().GetX(keV)); }
  int YMid() { return (Plot().top + Plot().bottom) / 2; }
  // A mouse notification from the control to the view's window, as the
  // control sends it.
  std::intptr_t Mouse(unsigned code, int x, int y, unsigned keys, int graph = 0) {
    // The position is packed into one integer with x in the low 16 bits and y in the high ones: x
    // = 300 and y = 200 give 200 * 65536 + 300 = 13107500. The casts to 16 bits keep a negative x
    // from spilling into y. The returned value is the view's answer, non-zero when it takes the
    // press.
    plotix::PLOTIX_MOUSE m;
    m.point = static_cast<std::intptr_t>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
    m.keys = keys;
    m.graph = graph;
    return platform::ui::SendNotify(Control(), Graph()->GetPaneWindow(), m.hdr, code);
  }
  // Plays a full gesture: press, two moves and release. The button is part of the key state while
  // it is held and is missing at the release. With x1 equal to x2 the gesture is a click.
  void Drag(unsigned button, unsigned keys, int x1, int x2) {
    const bool left = button == MK_LBUTTON;
    Mouse(left ? plotix::PLOTIX_N_LBUTTONDOWN : plotix::PLOTIX_N_RBUTTONDOWN, x1, YMid(), button | keys);
    Mouse(plotix::PLOTIX_N_TRACK, (x1 + x2) / 2, YMid(), button | keys);
    Mouse(plotix::PLOTIX_N_TRACK, x2, YMid(), button | keys);
    Mouse(left ? plotix::PLOTIX_N_LBUTTONUP : plotix::PLOTIX_N_RBUTTONUP, x2, YMid(), keys);
  }
  // Sets the range on the control and then sends the range notification itself, because it is
  // through this notification that the view learns of a zoom and stores it in the spectrum.
  void Zoom(double loKeV, double hiKeV) {
    plotix::AxisDisplayRangeStruct r{loKeV, hiKeV, false};
    Control()->SetAxisDisplayRange(0, &r);
    platform::ui::NotifyHeader h;
    platform::ui::SendNotify(Control(), Graph()->GetPaneWindow(), h, plotix::PLOTIX_N_RANGE);
  }
  bool Dirty() { return Control()->IsDirty(); }
  // Painting is what clears the control's dirty flag, so it paints once into a bitmap that is
  // thrown away.
  void Clean() {
    wxBitmap bitmap(Control()->GetClientSize());
    wxMemoryDC mem(bitmap);
    Control()->PrintClient(&mem);
  }

  std::shared_ptr<TestViewContext> viewContext;
  std::shared_ptr<TestDocContext> docContext;
  MyDocManager* manager = nullptr;
  wxDocMDIParentFrame* parent = nullptr;
  wxWindow* previousTop = nullptr;
  EDSDoc* doc = nullptr;
  // The view created with the document. Opening or closing a pane replaces the graph view, so
  // tests that do this must go through Graph() afterwards and not use this pointer.
  EDSView* view = nullptr;
  EDSChildFrame* frame = nullptr;
  HintRecorder* recorder = nullptr;
};

// --- The view in its frame ------------------------------------------------------

TEST_F(EDSViewTest, TheTemplateShowsTheDocumentInAGraphViewInsideAnEDSChildFrame) {
  for (const char* name : {"EDSView", "EDSChildFrame"}) {
    // A class must be dynamic to be created from its class information, as the frame and the
    // template do.
    wxClassInfo* info = wxClassInfo::FindClass(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_TRUE(info->IsDynamic()) << name;
  }
  EXPECT_EQ(frame->GetGraphView(), view);
  // The addresses are compared, not the values: view and frame share one set of graph properties,
  // so a change made by a frame command shows in the view.
  EXPECT_EQ(&view->GetGraphProps(), &frame->GetGraphProps());
  EXPECT_EQ(view->GetEDS(), &S());
  EXPECT_EQ(view->AxisTitle(0), "Energy (keV)");
  EXPECT_EQ(view->AxisTitle(1), "Counts");
  EXPECT_EQ(view->GraphTitle().empty(), false);
  // The curve is drawn through the layers.
  EXPECT_GT(CountColour(Picture(), kCurve), 100);
  // The full energy range: max(offset, 500 eV) to n x gain.
  EXPECT_NEAR(plotix::GetXMin(Control(), 0), 0.5, 1e-9);
  EXPECT_NEAR(plotix::GetXMax(Control(), 0), 10.0, 1e-9);
}

// The zoom lives in the spectrum, not only in the control. That is how it can be applied again
// after new data has rebuilt the axes.
TEST_F(EDSViewTest, AZoomIsKeptInTheSpectrumAndSurvivesNewDataOfTheSameCalibration) {
  Zoom(5.0, 8.0);
  // The axis works in keV and the spectrum stores eV, hence the factor of 1000.
  EXPECT_DOUBLE_EQ(S().displayRange[0], 5000.0);
  EXPECT_DOUBLE_EQ(S().displayRange[1], 8000.0);

  // A copy, because SetData replaces the very vector it would otherwise be reading from.
  std::vector<uint32_t> counts(S().counts.begin(), S().counts.end());
  for (uint32_t& c : counts) c += 5;
  view->SetData(static_cast<unsigned>(counts.size()), counts.data(), 10.0, 10.0, S().energy, S().gain, S().offset);
  EXPECT_NEAR(plotix::GetXMin(Control(), 0), 5.0, 1e-6);
  EXPECT_NEAR(plotix::GetXMax(Control(), 0), 8.0, 1e-6);
  EXPECT_EQ(S().counts[0], counts[0]);
  // The other views hear hint 4.
  ASSERT_FALSE(recorder->hints.empty());
  EXPECT_EQ(recorder->hints.back(), kEDSHintData);

  // A new calibration rebuilds the axes' full ranges; the zoom stays.
  view->SetData(static_cast<unsigned>(counts.size()), counts.data(), 10.0, 10.0, S().energy, 20.0, S().offset);
  plotix::AxisPropsStruct x;
  x.mask = plotix::PLOTIX_AXIS_RANGE;
  Control()->GetAxisProps(0, &x);
  // 1000 channels of 20 eV reach 20 keV, twice the former full range, while the displayed maximum
  // below is still the zoom's 8 keV.
  EXPECT_NEAR(x.max, 20.0, 1e-6);
  EXPECT_NEAR(plotix::GetXMax(Control(), 0), 8.0, 1e-6);
}

// One row per display command: the flag it flips, and the titles, the x maximum and the y scale
// that follow from it.
struct ToggleCase {
  const char* name;
  int command;
  // A pointer to member lets the same test body read a different flag of the spectrum in each row.
  bool Spectrum::*flag;
  const char* axis0;
  const char* axis1;
  // In the unit the axis shows, so 10 means keV and 1000 means channels.
  double xMax;
  bool log;
};

class DisplayToggleTest : public EDSViewTest, public testing::WithParamInterface<ToggleCase> {};

TEST_P(DisplayToggleTest, TheFrameCommandFlipsTheSpectrumsFlagAndTheControlFollows) {
  const ToggleCase& c = GetParam();
  // Both start with the opposite of what is expected, so the checks pass only if GetCommandState
  // has written them.
  bool enabled = false, checked = true;
  ASSERT_TRUE(frame->GetCommandState(c.command, enabled, checked));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(checked);

  ASSERT_TRUE(frame->RunCommand(c.command));
  EXPECT_TRUE(S().*c.flag);
  ASSERT_TRUE(frame->GetCommandState(c.command, enabled, checked));
  EXPECT_TRUE(checked);
  EXPECT_EQ(view->AxisTitle(0), c.axis0);
  EXPECT_EQ(view->AxisTitle(1), c.axis1);
  // The tolerance is 0.2 percent of the maximum, 0.02 keV or 2 channels.
  EXPECT_NEAR(plotix::GetXMax(Control(), 0), c.xMax, c.xMax * 0.002);
  plotix::AxisPropsStruct y;
  y.mask = plotix::PLOTIX_AXIS_LOG;
  Control()->GetAxisProps(1, &y);
  EXPECT_EQ(y.isLog, c.log);
  EXPECT_GT(CountColour(Picture(), kCurve), 100);

  // The second run must restore the initial state, which shows that the command toggles and does
  // not just set.
  ASSERT_TRUE(frame->RunCommand(c.command));
  EXPECT_FALSE(S().*c.flag);
  EXPECT_EQ(view->AxisTitle(0), "Energy (keV)");
  EXPECT_EQ(view->AxisTitle(1), "Counts");
}

INSTANTIATE_TEST_SUITE_P(
    Toggles, DisplayToggleTest,
    testing::Values(ToggleCase{"LogY", ID_LOG_Y, &Spectrum::logY, "Energy (keV)", "Counts", 10.0, true},
                    ToggleCase{"Cps", ID_CPS_Y, &Spectrum::showCPS, "Energy (keV)", "Count Rate (cps)", 10.0, false},
                    ToggleCase{"Channels", ID_CHANNELS_X, &Spectrum::xChannels, "Channels", "Counts", 1000.0, false}),
    [](const testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

TEST_F(EDSViewTest, CpsModeWithoutLiveTimeKeepsCountsAndLogCpsStartsAtOneOverTheLiveTime) {
  // Without a live time a count rate would mean dividing by zero, so the axis keeps showing counts
  // although the flag is set.
  S().liveTime = 0.0;
  view->ToggleCPS();
  EXPECT_EQ(view->AxisTitle(1), "Counts");
  S().liveTime = 100.0;
  // The flag is still on from the first toggle. This second command rebuilds the axes, and only
  // then does the new live time take effect.
  view->ToggleLogY();
  EXPECT_EQ(view->AxisTitle(1), "Count Rate (cps)");
  // A log axis reports the exponent of its limits. One count in 100 s is 0.01 cps, so the minimum
  // is -2 and 10 to that power gives 0.01.
  EXPECT_NEAR(std::pow(10.0, plotix::GetYMin(Control(), 0)), 0.01, 1e-9);
}

TEST_F(EDSViewTest, JoinAndPlotPointsChangeThePicture) {
  // No circles are drawn at first, so the green pixels counted later come from the command alone.
  EXPECT_EQ(CountColour(Picture(), kCircle), 0);
  ASSERT_TRUE(frame->RunCommand(ID_PLOT_POINTS));
  EXPECT_TRUE(frame->GetGraphProps().plotPoints);
  EXPECT_GT(CountColour(Picture(), kCircle), 100);
  const int joined = CountColour(Picture(), kCurve);
  // Points start out joined, so this run switches the line off. Some curve colour may remain,
  // which is why the test asks for less of it and not for none.
  ASSERT_TRUE(frame->RunCommand(ID_JOIN_POINTS));
  EXPECT_FALSE(frame->GetGraphProps().joinPoints);
  EXPECT_LT(CountColour(Picture(), kCurve), joined);
  // Both settings belong to the frame, so the change is announced to the document's other views as
  // a plain redraw.
  EXPECT_EQ(recorder->hints.back(), kEDSHintRedraw);
}

TEST_F(EDSViewTest, HintsRedrawOnlyTheViewTheyName) {
  const int key = view->GetKey();
  const std::vector<double> before = view->Layers().Plotted().y;
  // The count is changed behind the view's back, from 100 to 500. The plotted values keep the old
  // number until the view rebuilds them, which lets the test tell a rebuild from a mere redraw.
  S().counts[500] += 400;

  struct Case {
    long hint;
    int key;
    bool redraws;
    bool rebuilds;
  };
  // Hints about data, marked peaks and overlap are ignored when they carry another view's key; a
  // plain redraw applies whatever the key, and the unknown hint 10 does nothing. The rebuilding
  // case has to come last, because after it the plotted values differ from the saved ones for
  // good.
  const Case cases[] = {
      {kEDSHintData, key + 1, false, false},  {kEDSHintMarkedPeaks, key + 1, false, false},
      {kEDSHintOverlap, key + 1, false, false}, {kEDSHintRedraw, key + 1, true, false},
      {kEDSHintMarkedPeaks, key, true, false}, {kEDSHintProfiles, -1, true, false},
      {10, key, false, false},                 {kEDSHintData, key, true, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a freshly painted control, otherwise the dirty flag could stem from
    // the case before.
    Clean();
    ASSERT_FALSE(Dirty());
    EDSViewKey record(c.key);
    ViewHint wrapped(c.hint, &record);
    view->OnUpdate(nullptr, &wrapped);
    EXPECT_EQ(Dirty(), c.redraws) << "hint " << c.hint << " key " << c.key;
    EXPECT_EQ(view->Layers().Plotted().y[500] != before[500], c.rebuilds) << "hint " << c.hint << " key " << c.key;
  }
}

// --- Panes --------------------------------------------------------------------------

TEST_F(EDSViewTest, APaneCommandOpensAndClosesItsPaneAndTheGraphViewKeepsItsKey) {
  // These names are checked as text only, so the pane classes themselves need not be linked into
  // the test.
  EXPECT_STREQ(EDSChildFrame::PaneViewClassName(ID_PANE_FITTED_PEAKS), "FittedPkView");
  EXPECT_STREQ(EDSChildFrame::PaneViewClassName(ID_PANE_OVERLAP), "OverlapView");
  EXPECT_STREQ(EDSChildFrame::PaneViewClassName(ID_PANE_SEARCH), "SearchView");
  EXPECT_STREQ(EDSChildFrame::PaneViewClassName(ID_PANE_DIRECT_SEARCH), "DirectSearchView");
  // A command that opens no pane has no class name.
  EXPECT_EQ(EDSChildFrame::PaneViewClassName(ID_LOG_Y), nullptr);

  // The key is set to a recognisable value before the pane opens. Opening it makes a new graph
  // view, and the hints are addressed by key, so the new view has to take over the number of the
  // old one.
  view->SetKey(42);
  ASSERT_TRUE(frame->TogglePane(CLASSINFO(ResultPane)));
  ASSERT_NE(frame->GetSplitter(), nullptr);
  EXPECT_NE(frame->FindView(frame->GetSplitter(), CLASSINFO(ResultPane)), nullptr);
  ASSERT_NE(Graph(), nullptr);
  EXPECT_EQ(Graph()->GetKey(), 42);
  EXPECT_EQ(frame->GetGraphView(), Graph());
  EXPECT_EQ(&Graph()->GetGraphProps(), &frame->GetGraphProps());

  // The same call closes the pane again. The graph view is then looked up anew and must still have
  // its key.
  ASSERT_TRUE(frame->TogglePane(CLASSINFO(ResultPane)));
  EXPECT_EQ(frame->FindView(frame->GetSplitter(), CLASSINFO(ResultPane)), nullptr);
  EXPECT_EQ(Graph()->GetKey(), 42);
}

TEST_F(EDSViewTest, PanesStayEnabledThroughTheirOwnIdleUpdates) {
  // A pane whose id read as a module command had its own idle update
  // answered by the document's handlers of that range, which disabled it,
  // and a disabled graph takes no mouse input.
  ASSERT_TRUE(frame->TogglePane(CLASSINFO(ResultPane)));
  MyPaneView* pane = frame->FindView(frame->GetSplitter(), CLASSINFO(ResultPane));
  ASSERT_NE(pane, nullptr);
  // Both the graph's window and the added pane's are checked, since each sends its own idle
  // updates.
  for (wxWindow* w : {Graph()->GetPaneWindow(), pane->GetPaneWindow()}) {
    ASSERT_NE(w, nullptr);
    const int command = velrix::FromWxId(w->GetId());
    // Window ids outside the module command range cannot be mistaken for commands by the
    // document's handlers.
    EXPECT_FALSE(command >= velrix::kFirstModuleCommand && command <= velrix::kLastModuleCommand) << command;
    w->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    EXPECT_TRUE(w->IsEnabled()) << command;
  }
  // A window's own update is stopped at the frame whatever its id; the
  // update of a command's menu item (no window as its object) still goes
  // to the document.
  wxUpdateUIEvent own(Graph()->GetPaneWindow()->GetId());
  // The event object is what marks an update as the window's own; the menu item's event further
  // down has none.
  own.SetEventObject(Graph()->GetPaneWindow());
  EXPECT_TRUE(IsPaneWindowUpdate(own, *frame));
  wxUpdateUIEvent item(velrix::ToWxId(6880));
  EXPECT_FALSE(IsPaneWindowUpdate(item, *frame));
  EXPECT_TRUE(frame->ProcessWindowEvent(item));
  EXPECT_TRUE(item.GetSetEnabled());
}

TEST_F(EDSViewTest, NewPanesTakeTheirShareOfTheClient) {
  struct Case {
    int extent, count, expected;
  };
  // The expected sizes fit a third of the extent shared among count - 1 panes, rounded down: 600 /
  // 3 = 200, 600 / 6 = 100, 601 / 9 = 66, and 10 / 12 leaves 0.
  for (const Case& c : {Case{600, 2, 200}, Case{600, 3, 100}, Case{601, 4, 66}, Case{10, 5, 0}})
    EXPECT_EQ(PreferredPaneSize(c.extent, c.count), c.expected) << c.extent << "/" << c.count;
}

// --- Close Overlay menu ---------------------------------------------------------------

TEST_F(EDSViewTest, TheCloseOverlayMenuFollowsTheOverlays) {
  // The bar is never attached to a frame, so the test owns it; the bar in turn owns the menu
  // appended to it.
  auto owned = std::make_unique<wxMenuBar>();
  wxMenuBar& bar = *owned;
  auto* file = new wxMenu;
  file->Append(wxID_SAVE, "Save");
  file->Append(velrix::ToWxId(ID_OPEN_OVERLAY), "Open Overlay...");
  file->Append(velrix::ToWxId(ID_CLOSE_ALL_OVERLAYS), "Close All Overlays");
  bar.Append(file, "&File");
  // Reads the entry at position 2, straight after Open Overlay. This is the Close Overlay submenu
  // when there are overlays, and otherwise the plain Close All item, for which the list is empty.
  auto overlayItems = [&]() -> std::vector<std::pair<int, std::string>> {
    wxMenuItem* item = file->FindItemByPosition(2);
    if (!item->IsSubMenu()) return {};
    EXPECT_EQ(item->GetItemLabelText(), kCloseOverlayTitle);
    std::vector<std::pair<int, std::string>> out;
    for (wxMenuItem* i : item->GetSubMenu()->GetMenuItems())
      out.emplace_back(velrix::FromWxId(i->GetId()), i->GetItemLabelText().utf8_string());
    return out;
  };
  for (const char* name : {"a.eds", "b.eds", "c.eds"}) {
    S().overlays.emplace_back();
    S().overlays.back().name = name;
  }
  frame->RebuildCloseOverlayMenu(&bar);
  using Items = std::vector<std::pair<int, std::string>>;
  // The ids count up from 3846 in the order of the overlays, so a command's offset from 3846 is
  // the index of the overlay to close.
  EXPECT_EQ(overlayItems(), (Items{{3846, "a.eds"}, {3847, "b.eds"}, {3848, "c.eds"}}));

  S().overlays.erase(S().overlays.begin());
  frame->RebuildCloseOverlayMenu(&bar);
  // After the first overlay is gone, b.eds moves down to 3846. The ids follow the position and not
  // the name, so the menu must be rebuilt after every change to the list.
  EXPECT_EQ(overlayItems(), (Items{{3846, "b.eds"}, {3847, "c.eds"}}));
  // Save, Open Overlay, the submenu and Close All. A rebuild must replace the old submenu,
  // otherwise there would be five.
  EXPECT_EQ(file->GetMenuItemCount(), 4u);

  S().overlays.clear();
  frame->RebuildCloseOverlayMenu(&bar);
  EXPECT_EQ(file->GetMenuItemCount(), 3u);
  EXPECT_FALSE(file->FindItemByPosition(2)->IsSubMenu());

  // Without "Open Overlay..." in the first menu nothing is inserted.
  file->Destroy(velrix::ToWxId(ID_OPEN_OVERLAY));
  S().overlays.emplace_back();
  frame->RebuildCloseOverlayMenu(&bar);
  // Only Save and Close All are left: Open Overlay is the anchor for the insertion, and without it
  // the new overlay gets no entry.
  EXPECT_EQ(file->GetMenuItemCount(), 2u);
}

TEST_F(EDSViewTest, ShowLineGridEmptiesAFilledGridAndRedraws) {
  // One grid line is enough for the command to count as checked, since its state follows from the
  // list not being empty.
  frame->GetGraphProps().grid.push_back(GridLineStruct{});
  bool enabled = false, checked = false;
  frame->GetCommandState(ID_LINE_GRID, enabled, checked);
  EXPECT_TRUE(checked);
  ASSERT_TRUE(frame->RunCommand(ID_LINE_GRID));
  EXPECT_TRUE(frame->GetGraphProps().grid.empty());
  EXPECT_EQ(recorder->hints.back(), kEDSHintRedraw);
}

// --- View commands ------------------------------------------------------------------

TEST_F(EDSViewTest, RemoveBackgroundLeavesAtLeastOneCountAndIsOffWithoutBackground) {
  EXPECT_FALSE(view->IsCommandEnabled(ID_REMOVE_BACKGROUND));
  // A background of the same length as the counts makes the spectrum count as having one. Its
  // zeros leave every channel unchanged except the three set below.
  S().bck.assign(S().counts.size(), 0);
  S().counts[10] = 50, S().bck[10] = 50;   // equal: 1 is left
  S().counts[11] = 50, S().bck[11] = 80;   // below: 1
  S().counts[12] = 50, S().bck[12] = 20;   // 30
  ASSERT_TRUE(view->RunCommand(ID_REMOVE_BACKGROUND));
  EXPECT_EQ(S().counts[10], 1u);
  EXPECT_EQ(S().counts[11], 1u);
  EXPECT_EQ(S().counts[12], 30u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(recorder->hints.back(), kEDSHintData);
  // The background is in the counts now: a second removal would take it
  // away again, so it is gone and the command is off.
  EXPECT_FALSE(S().HasBck());
  EXPECT_FALSE(view->IsCommandEnabled(ID_REMOVE_BACKGROUND));
  EXPECT_FALSE(view->RunCommand(ID_REMOVE_BACKGROUND));
  // The refused command must not have subtracted anything; a second removal would have brought the
  // 30 down again.
  EXPECT_EQ(S().counts[12], 30u);
}

TEST_F(EDSViewTest, DeconvolutionAddsAnOverlayAndLeavesTheCounts) {
  // The counts are copied first, so that the comparison at the end can show that only the overlay
  // received the result.
  const std::vector<uint32_t> counts = S().counts;
  EXPECT_EQ(view->BayesDeconvolution(), 0);
  ASSERT_EQ(S().overlays.size(), 1u);
  EXPECT_EQ(S().overlays[0].name, "Bayes Iteration 0");
  EXPECT_EQ(S().overlays[0].counts.size(), counts.size());
  EXPECT_EQ(S().counts, counts);
}

TEST_F(EDSViewTest, ShiftKeyModesAndHelp) {
  ASSERT_TRUE(view->RunCommand(ID_MARK_AREA));
  // The mode decides what a shift drag means: 1 marks an area and 0 marks the overlap energy. The
  // two menu checks exclude each other because both are read from this one value.
  EXPECT_EQ(view->GetShiftKeyMode(), 1);
  EXPECT_TRUE(view->IsCommandChecked(ID_MARK_AREA));
  EXPECT_FALSE(view->IsCommandChecked(ID_MARK_OVERLAP));
  ASSERT_TRUE(view->RunCommand(ID_MARK_OVERLAP));
  EXPECT_EQ(view->GetShiftKeyMode(), 0);
  ASSERT_TRUE(view->RunCommand(ID_VIEW_HELP));
  ASSERT_EQ(viewContext->help.size(), 1u);
  EXPECT_EQ(viewContext->help[0], "Spectrum_Graph.htm");
}

// --- Mouse marking ------------------------------------------------------------------------

TEST_F(EDSViewTest, ControlClickMarksThePeakMaximumOnceAndControlRightUnmarksIt) {
  // 6.36 keV lies about four channels below the peak, so a mark at 6.405 shows that the click was
  // moved to the maximum and not kept where the mouse was.
  const int x = XOf(6.36);
  Drag(MK_LBUTTON, MK_CONTROL, x, x);
  ASSERT_EQ(S().markedPks.GetNumPks(), 1u);
  EXPECT_NEAR(S().markedPks.GetPk(0).energy, 6.405, 1e-9);  // moved to the maximum
  EXPECT_FALSE(view->IsDragging());
  // Press, moves and release together produce a single hint, so the other views are updated once
  // per gesture.
  ASSERT_EQ(recorder->hints.size(), 1u);
  EXPECT_EQ(recorder->hints[0], kEDSHintMarkedPeaks);

  // The same energy again: nothing added, no hint.
  Drag(MK_LBUTTON, MK_CONTROL, x, x);
  EXPECT_EQ(S().markedPks.GetNumPks(), 1u);
  EXPECT_EQ(recorder->hints.size(), 1u);

  // The release at 6.0 keV is well away from the mark at 6.405 and still removes it, so the
  // pointer need not hit the peak exactly.
  Drag(MK_RBUTTON, MK_CONTROL, XOf(3.0), XOf(6.0));
  EXPECT_EQ(S().markedPks.GetNumPks(), 0u);
  EXPECT_EQ(recorder->hints.size(), 2u);
  // Nothing left to unmark: no hint.
  Drag(MK_RBUTTON, MK_CONTROL, XOf(3.0), XOf(3.0));
  EXPECT_EQ(recorder->hints.size(), 2u);
}

TEST_F(EDSViewTest, PressesThatAreNotMarkingAreLeftToTheControl) {
  struct Case {
    const char* name;
    unsigned code;
    unsigned keys;
    int graph;
  };
  // Each row breaks one condition of a marking gesture: no modifier, a position outside the graph,
  // no pattern to grab, the wrong button for shift, or both buttons at once.
  const Case cases[] = {
      {"plain left", plotix::PLOTIX_N_LBUTTONDOWN, MK_LBUTTON, 0},
      {"control left outside the graph", plotix::PLOTIX_N_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, -1},
      {"control shift left without a pattern", plotix::PLOTIX_N_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 0},
      {"shift right", plotix::PLOTIX_N_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 0},
      {"left and right", plotix::PLOTIX_N_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_CONTROL, 0},
  };
  for (const Case& c : cases) {
    // An answer of 0 leaves the press to the control, which may then use it for its own purposes.
    EXPECT_EQ(Mouse(c.code, XOf(5.0), YMid(), c.keys, c.graph), 0) << c.name;
    EXPECT_FALSE(view->IsDragging()) << c.name;
  }
  // A press while a drag runs is refused.
  EXPECT_NE(Mouse(plotix::PLOTIX_N_LBUTTONDOWN, XOf(5.0), YMid(), MK_LBUTTON | MK_CONTROL), 0);
  // The running drag belongs to the first press. A second one, with either button, is answered
  // with 0 and must not restart it.
  EXPECT_EQ(Mouse(plotix::PLOTIX_N_RBUTTONDOWN, XOf(5.0), YMid(), MK_RBUTTON | MK_CONTROL), 0);
  EXPECT_EQ(Mouse(plotix::PLOTIX_N_LBUTTONDOWN, XOf(5.0), YMid(), MK_LBUTTON | MK_CONTROL), 0);
  EXPECT_NE(Mouse(plotix::PLOTIX_N_LBUTTONUP, XOf(5.0), YMid(), MK_CONTROL), 0);
  EXPECT_FALSE(view->IsDragging());
}

TEST_F(EDSViewTest, ShiftDragMarksTheOverlapEnergyInsideTheShownRangeOnly) {
  // The point of release counts, not that of the press: dragging from 2 to 4 keV marks 4. The
  // tolerance allows for the width of a pixel.
  Drag(MK_LBUTTON, MK_SHIFT, XOf(2.0), XOf(4.0));
  ASSERT_TRUE(doc->HasOverlapEnergy());
  EXPECT_NEAR(doc->GetOverlapEnergy(), 4.0, 0.05);
  EXPECT_EQ(recorder->hints.back(), kEDSHintOverlap);

  // Zoomed to 5 ... 8 keV, a release beyond the plot's right edge lies
  // outside the shown range.
  Zoom(5.0, 8.0);
  // A release outside the shown range also drops the energy marked before; it does not just leave
  // it alone.
  Drag(MK_LBUTTON, MK_SHIFT, XOf(6.0), Plot().right + 5);
  EXPECT_FALSE(doc->HasOverlapEnergy());

  Drag(MK_LBUTTON, MK_SHIFT, XOf(6.0), XOf(7.0));
  ASSERT_TRUE(doc->HasOverlapEnergy());
  recorder->hints.clear();
  // This press clears the energy and tells the other views, yet it is answered with 0, so clearing
  // does not start a drag and the control still gets the press.
  EXPECT_EQ(Mouse(plotix::PLOTIX_N_RBUTTONDOWN, XOf(6.0), YMid(), MK_RBUTTON | MK_SHIFT), 0);
  EXPECT_FALSE(doc->HasOverlapEnergy());
  ASSERT_FALSE(recorder->hints.empty());
  EXPECT_EQ(recorder->hints.back(), kEDSHintOverlap);
}

TEST_F(EDSViewTest, AnAreaDragFillsTheSameColumnsEitherWayAndReportsItsArea) {
  view->RunCommand(ID_MARK_AREA);
  // The ends are pixel columns, fixed once, so that both directions cover exactly the same stretch
  // of the plot.
  const int a = XOf(6.1), b = XOf(6.7);
  auto fillDuringDrag = [&](int from, int to) {
    Mouse(plotix::PLOTIX_N_LBUTTONDOWN, from, YMid(), MK_LBUTTON | MK_SHIFT);
    // The picture is taken after this move and before the release, so it shows the fill in the
    // middle of the drag.
    Mouse(plotix::PLOTIX_N_TRACK, to, YMid(), MK_LBUTTON | MK_SHIFT);
    // The columns between the ends (the tracking line stands on one end).
    const int filled = CountColour(Picture(), kFillShown, std::min(a, b) + 2, std::max(a, b) - 1);
    Mouse(plotix::PLOTIX_N_LBUTTONUP, to, YMid(), MK_SHIFT);
    return filled;
  };
  const int forward = fillDuringDrag(a, b);
  EXPECT_GT(forward, 1000);
  // A copy, because the drag the other way overwrites the spectrum's fill.
  const FillFitStruct forwardFill = S().fillFit;
  EXPECT_NE(forwardFill.area, FillFitStruct().area);
  const int backward = fillDuringDrag(b, a);
  EXPECT_EQ(backward, forward);
  // The first and last channel may come in the direction of the drag, so they are put in order
  // before they are compared. The areas are compared without their sign for the same reason, to
  // one part in a million.
  EXPECT_EQ(std::min(S().fillFit.firstChannel, S().fillFit.lastChannel), forwardFill.firstChannel);
  EXPECT_EQ(std::max(S().fillFit.firstChannel, S().fillFit.lastChannel), forwardFill.lastChannel);
  EXPECT_NEAR(std::fabs(S().fillFit.area), std::fabs(forwardFill.area), 1e-6 * std::fabs(forwardFill.area));

  // The hover shows the area after the release.
  Mouse(plotix::PLOTIX_N_MOUSEMOVE, XOf(3.0), YMid(), 0);
  // The hover text normally describes the position; once a fill exists it also reports the area,
  // while still starting with the energy under the mouse.
  EXPECT_TRUE(viewContext->status.Contains("keV-cnts")) << viewContext->status;
  EXPECT_NEAR(LeadingNumber(viewContext->status), 3.0, OnePixelKeV()) << viewContext->status;

  // Releasing where the press was clears the fill.
  Drag(MK_LBUTTON, MK_SHIFT, a, a);
  EXPECT_EQ(S().fillFit, FillFitStruct());
  Mouse(plotix::PLOTIX_N_MOUSEMOVE, XOf(3.0), YMid(), 0);
  // The shorter search text finds an area in any unit that begins this way, not just in counts.
  EXPECT_FALSE(viewContext->status.Contains("keV-"));
}

TEST_F(EDSViewTest, ControlShiftDragScalesTheGrabbedPattern) {
  velrix::ElementStruct pattern;
  pattern.name = "Fe";
  velrix::LineStruct line;
  line.energy = 6.4;
  line.intensity = 0.5;
  pattern.lines.push_back(line);
  pattern.referenceIntensity = 1.0;
  // The line's height is scale * intensity / reference intensity, here 800 * 0.5 / 1.0 = 400
  // counts, which is where the press has to land to grab it.
  pattern.patternScale = 800.0;
  S().patterns.push_back(pattern);

  const int x = XOf(6.4);
  // GetY measures upwards from the bottom of the plot, while client coordinates grow downwards,
  // hence the subtraction.
  const int y0 = Plot().bottom - plotix::GetY(Control(), 0, 400.0);
  ASSERT_NE(Mouse(plotix::PLOTIX_N_LBUTTONDOWN, x, y0, MK_LBUTTON | MK_CONTROL | MK_SHIFT), 0);
  EXPECT_TRUE(view->IsDragging());
  // Scaling draws no vertical tracking line, and -1 says that there is none.
  EXPECT_EQ(view->TrackingLineX(), -1);
  Mouse(plotix::PLOTIX_N_TRACK, x, y0 - 50, MK_LBUTTON | MK_CONTROL | MK_SHIFT);
  // The grabbed line (400 counts) follows the mouse 50 pixels up.
  const double expected = plotix::GetYData(Control(), 0, plotix::GetY(Control(), 0, 400.0) + 50) * 2.0;
  // The height under the mouse is turned back into a scale by dividing by the relative intensity
  // of 0.5, which is the factor of 2 in the expected value.
  EXPECT_NEAR(S().patterns[0].patternScale, expected, 1e-6);
  EXPECT_GT(S().patterns[0].patternScale, 800.0);
  Mouse(plotix::PLOTIX_N_LBUTTONUP, x, y0 - 50, MK_CONTROL | MK_SHIFT);
  EXPECT_FALSE(view->IsDragging());
}

TEST_F(EDSViewTest, HoverTextsFollowTheAxisModes) {
  // With graph index -1 the mouse is outside the plot but still level with the axis, so only the
  // energy is shown.
  Mouse(plotix::PLOTIX_N_MOUSEMOVE, XOf(5.0), YMid(), 0, -1);
  EXPECT_NEAR(LeadingNumber(viewContext->status), 5.0, OnePixelKeV()) << viewContext->status;
  EXPECT_TRUE(viewContext->status.EndsWith(" keV")) << viewContext->status;
  Mouse(plotix::PLOTIX_N_MOUSEMOVE, Plot().right + 40, YMid(), 0, -1);
  // Beyond the right end of the axis there is no energy to report; the text becomes a single
  // blank, which also wipes the former one.
  EXPECT_EQ(viewContext->status, " ");
  // Inside the graph the value under the mouse is added, and its unit follows the y axis: counts
  // at first, cps after the toggle.
  Mouse(plotix::PLOTIX_N_MOUSEMOVE, XOf(5.0), YMid(), 0, 0);
  EXPECT_TRUE(viewContext->status.Contains(" keV, ")) << viewContext->status;
  EXPECT_TRUE(viewContext->status.EndsWith(" counts")) << viewContext->status;
  view->ToggleCPS();
  Mouse(plotix::PLOTIX_N_MOUSEMOVE, XOf(5.0), YMid(), 0, 0);
  EXPECT_TRUE(viewContext->status.EndsWith(" cps")) << viewContext->status;
}

// --- Threaded commands ------------------------------------------------------------------------

// A command whose worker waits until the test releases it (or it is
// aborted), then answers as told.
class GateCommand : public velrix::BaseThreadedCommand {
public:
  // The optional counter goes up in the destructor, which lets a test see that the view has
  // deleted the command and that it did so exactly once.
  explicit GateCommand(bool succeed, std::atomic<int>* deleted = nullptr) : succeed_(succeed), deleted_(deleted) {}
  ~GateCommand() override {
    // The worker runs this class's ExecuteRoutine and reads its members, so it must be stopped
    // here. By the time the base destructor runs, this part of the object is already gone.
    AbortAndJoin();
    if (deleted_) ++*deleted_;
  }
  // Set by the test's thread and read by the worker, hence atomic.
  std::atomic<bool> release{false};

protected:
  void UserRoutine() override {}
  bool CompleteExecution() override { return true; }
  bool ExecuteRoutine() override {
    while (!release.load() && ShouldContinue()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return succeed_;
  }

private:
  bool succeed_;
  std::atomic<int>* deleted_;
};

// Polls as the timer does until the command is gone (at most ~5 s).
void PollToEnd(BaseEDSView& view) {
  // The loop is bounded, 2500 rounds of 2 ms, so a command that never ends fails the test and does
  // not hang it.
  for (int i = 0; i < 2500 && view.IsThreadRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The timer handler is called directly, so the polling does not depend on timer events being
    // delivered while the test sleeps.
    view.OnTimer(kThreadTimerId);
  }
}

TEST_F(EDSViewTest, RunThreadPollsTheCommandToItsEnd) {
  struct Case {
    const char* name;
    bool succeed;
    bool abort;
    bool showMessages;
    bool failureShown;
    const char* status;  // null: success
  };
  // A message appears only if the run failed, messages were asked for and the user did not stop
  // it. A stopped run is also completed without a status text, like a success.
  const Case cases[] = {
      {"success", true, false, true, false, nullptr},
      {"failure", false, false, true, true, "Analysis failed"},
      {"quiet failure", false, false, false, false, "Analysis failed"},
      {"stopped", false, true, true, false, nullptr},
  };
  for (const Case& c : cases) {
    viewContext->messages.clear();
    viewContext->completions.clear();
    std::atomic<int> deleted{0};
    // The view takes the command over in RunThread and deletes it when the run is done. The test
    // may touch it only as long as it is known to be waiting at its gate.
    auto* command = new GateCommand(c.succeed, &deleted);
    // The wish to close is carried by the command and must reach SetComplete as closeFrame,
    // whatever the outcome of the run.
    command->closeWhenComplete = true;
    ASSERT_TRUE(view->RunThread(command, c.showMessages)) << c.name;
    EXPECT_TRUE(view->IsThreadRunning());
    EXPECT_TRUE(view->IsPolling());
    // The lock on the view's class lasts as long as the run and is released again at its end, also
    // after a failure or a stop.
    EXPECT_TRUE(doc->IsViewLocked(view->GetClassInfo())) << c.name;
    // A poll while the worker is still waiting must change nothing.
    view->OnTimer(kThreadTimerId);
    EXPECT_TRUE(view->IsThreadRunning()) << c.name;
    if (c.abort) {
      // The gate stays closed in this case. The worker leaves its loop because ShouldContinue
      // turns false.
      view->OnStopanalysis();
      EXPECT_TRUE(view->IsThreadAbort());
    } else {
      command->release = true;
    }
    PollToEnd(*view);
    EXPECT_FALSE(view->IsThreadRunning()) << c.name;
    EXPECT_EQ(deleted.load(), 1) << c.name;
    EXPECT_FALSE(doc->IsViewLocked(view->GetClassInfo())) << c.name;
    EXPECT_EQ(viewContext->messages.size(), c.failureShown ? 1u : 0u) << c.name;
    // Each run reports its completion exactly once, no matter how often it was polled.
    ASSERT_EQ(viewContext->completions.size(), 1u) << c.name;
    const Completion& done = viewContext->completions[0];
    EXPECT_TRUE(done.closeFrame);
    EXPECT_FALSE(done.exitApp);
    EXPECT_EQ(done.hasStatus, c.status != nullptr) << c.name;
    if (c.status) {
      EXPECT_EQ(done.status, c.status) << c.name;
    }
  }
}

TEST_F(EDSViewTest, RunThreadRefusesANullCommandAndASecondOne) {
  // A null command is refused silently, unlike the second command below, which brings up a
  // message.
  EXPECT_FALSE(view->RunThread(nullptr, true));
  EXPECT_TRUE(viewContext->messages.empty());
  EXPECT_TRUE(viewContext->completions.empty());

  auto* first = new GateCommand(true);
  ASSERT_TRUE(view->RunThread(first, true));
  std::atomic<int> deleted{0};
  // The refused command is deleted on the spot, so the caller never has to clean up, whether
  // RunThread accepts it or not.
  EXPECT_FALSE(view->RunThread(new GateCommand(true, &deleted), true));
  EXPECT_EQ(deleted.load(), 1);
  ASSERT_EQ(viewContext->messages.size(), 1u);
  EXPECT_EQ(viewContext->messages[0], "Unable to begin fitting thread");
  EXPECT_EQ(viewContext->captions[0], frame->GetTitle());
  // The first run goes on and is still polled; no run was completed.
  EXPECT_TRUE(view->IsThreadRunning());
  EXPECT_TRUE(view->IsPolling());
  EXPECT_TRUE(viewContext->completions.empty());
  // Panes cannot change while it runs.
  EXPECT_FALSE(frame->TogglePane(CLASSINFO(ResultPane)));
  // The pointer is still good here because the first command has been waiting at its gate all
  // along; after the polling it must not be used again.
  first->release = true;
  PollToEnd(*view);
  EXPECT_FALSE(view->IsThreadRunning());
  EXPECT_EQ(viewContext->completions.size(), 1u);
}

TEST_F(EDSViewTest, LocatePeaksMarksThePeakAndStopFitIsOnOnlyWhileAFitRuns) {
  // A mark far from any peak. It has to be gone afterwards, which shows that locating replaces the
  // marks and does not add to them.
  MarkedPk stale;
  stale.energy = 1.0;
  ASSERT_TRUE(S().markedPks.AddPk(stale));
  ASSERT_TRUE(view->RunCommand(ID_LOCATE_PEAKS));
  ASSERT_EQ(S().markedPks.GetNumPks(), 1u);
  EXPECT_NEAR(S().markedPks.GetPk(0).energy, 6.4, 0.01);
  EXPECT_EQ(recorder->hints.back(), kEDSHintMarkedPeaks);
  EXPECT_TRUE(doc->IsModified());

  EXPECT_FALSE(view->IsCommandEnabled(ID_STOP_ANALYSIS));
  auto* command = new GateCommand(true);
  ASSERT_TRUE(view->RunThread(command, true));
  EXPECT_TRUE(view->IsCommandEnabled(ID_STOP_ANALYSIS));
  EXPECT_FALSE(view->IsCommandEnabled(ID_LOCATE_PEAKS));  // the fit works on the marked peaks
  ASSERT_TRUE(view->RunCommand(ID_STOP_ANALYSIS));
  EXPECT_TRUE(view->IsThreadAbort());
  // The gate was never released, so the run can end only through the stop command.
  PollToEnd(*view);
  EXPECT_FALSE(view->IsCommandEnabled(ID_STOP_ANALYSIS));
}

// --- A graph view outside the EDS document ----------------------------------------------------

class LooseView : public BaseEDSView {
public:
  // The view owns its spectrum and properties instead of reaching them through a document and a
  // frame, which is what makes it usable in a plain window.
  Spectrum spectrum = MakeSpectrum();
  EDSGraphProps props;
  Spectrum* GetEDS() override { return &spectrum; }
  EDSGraphProps& GetGraphProps() override { return props; }
};

// Marking peaks needs only the spectrum, so it works here. The overlap energy is kept in the
// document, and without one a shift press is answered with 0.
TEST(BaseEDSViewTest, WithoutAnEDSDocumentShiftPressesAreNotTakenButControlMarks) {
  auto context = std::make_shared<TestViewContext>();
  SetEDSViewContext(context);
  auto* top = new wxFrame(nullptr, wxID_ANY, "loose", wxDefaultPosition, wxSize(700, 500));
  {
    // The inner scope ends the view before its parent frame is destroyed and before the context is
    // withdrawn.
    LooseView view;
    ASSERT_TRUE(view.CreatePane(top, wxID_ANY));
    view.GetPaneWindow()->SetSize(top->GetClientSize());
    top->Show();
    Settle();
    view.OnInitialUpdate();
    plotix::PlotixWindow* control = view.GetControl();
    const platform::ui::Rect plot = view.GetGraph().GetGraphR(0);
    auto send = [&](unsigned code, double keV, unsigned keys) {
      plotix::PLOTIX_MOUSE m;
      // The axis shows keV, so the energy is passed on directly; the fixture's XOf has to convert
      // first because its axis may show channels.
      const int x = plot.left + plotix::GetX(control, 0, keV);
      const int y = (plot.top + plot.bottom) / 2;
      m.point = static_cast<std::intptr_t>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(y) << 16));
      m.keys = keys;
      m.graph = 0;
      return platform::ui::SendNotify(control, view.GetPaneWindow(), m.hdr, code);
    };
    EXPECT_EQ(send(plotix::PLOTIX_N_LBUTTONDOWN, 6.4, MK_LBUTTON | MK_SHIFT), 0);
    EXPECT_FALSE(view.IsDragging());
    EXPECT_NE(send(plotix::PLOTIX_N_LBUTTONDOWN, 6.4, MK_LBUTTON | MK_CONTROL), 0);
    // The press and the release at the same place complete the click, and the mark is set without
    // any frame or document.
    EXPECT_NE(send(plotix::PLOTIX_N_LBUTTONUP, 6.4, MK_CONTROL), 0);
    EXPECT_EQ(view.spectrum.markedPks.GetNumPks(), 1u);
    // Outside any frame the view answers null for a module view.
    EXPECT_EQ(view.ShowModuleView(CLASSINFO(ResultPane), false), nullptr);
  }
  top->Destroy();
  Settle();
  SetEDSViewContext(nullptr);
}

}  // namespace
