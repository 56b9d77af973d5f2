/*
 * Supplies the fundamental parameters variant of ResponsePlotView: its texts, the analyte record
 * behind the selection, the standards to plot and the exchange between that record and the working
 * copy. DoDataExchange finds analyte and record anew on each call, stops running factor commands,
 * then writes the working copy back or loads it. The end of the file hosts the view in a pane and
 * turns a queued request into a threaded command, provided the request still fits what the view
 * shows.
 */
#include "assayui/fpanalyteview.h"

#include "assayui/caltree.h"

namespace assay::ui {

namespace {

// Texts of the view by their ids.
struct IdText {
  int id;
  const char* text;
};
constexpr IdText kStrings[] = {
    {6512, "Intensity (cps)"},
    {6525, "Calibration"},
    {6548, "Conc. (wt%)"},
    {6550, "Energy (keV)"},
    {6552, "I/C (counts/s wt%)"},
    {6553, "I/Thickness (counts/s m)"},
    {6554, "Corrected Response"},
    {6555, "Standard"},
    {6556, "Coefficient"},
    {6557, "FP Analyte for %s"},
    {6558, "FP Analyte"},
    {6755, "Thickness (%s)"},
    {6773, "Instrument Response"},
    {6774, "I/C"},
    {6775, "I/t"},
    {6776, "Intensity"},
    {6777, "Thickness"},
    {6778, "Concentration"},
    {6779, "Energy"},
    {6780, "FP Calibration for %s"},
    {6781, "Standard\t%s\t%s\n"},
    {6782, "None Defined"},
    {6783, "Calibration Polynomial"},
    {6784, "Instrument Response"},
    {6785, "Average: %0.6lg"},
    {6786, "Standard Deviation: %0.6lg"},
    {6787, "Average\t%0.6lg\n"},
    {6788, "Standard Deviation\t%0.6lg\n"},
    {6789, "The standard factors could not be computed for: %s"},
};

// Searches the table from the top; an id that is not in it gives an empty string, so a wrong id
// shows as a blank text and raises no error.
std::string Text(int id) {
  for (const IdText& s : kStrings)
    if (s.id == id) return s.text;
  return {};
}

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

ResponsePlotTexts FPTexts() {
  ResponsePlotTexts t;
  SetAxisTexts(t, Text, {6512, 6755, 6548, 6550}, {6554, 6552, 6553}, 6776, 6773);
  // The initial titles are copied from the arrays SetAxisTexts has just filled, so that call has
  // to come first.
  t.initialXTitle = t.xTitles[FPXIntensity];
  t.initialYTitle = t.yTitles[FPYResponse];
  t.columnStandard = Text(6555);
  t.columnCalibration = Text(6525);
  t.coefficient = Text(6556);
  t.heading = Text(6557);
  t.printHeader = "FP Calibration";
  t.printTitle = Text(6780);
  t.response = Text(6784);
  t.average = Text(6785);
  t.deviation = Text(6786);
  t.averageLine = Text(6787);
  t.deviationLine = Text(6788);
  t.polynomial = Text(6783);
  t.standardLine = Text(6781);
  t.noneDefined = Text(6782);
  t.factorsFailed = Text(6789);
  t.responseFromStandards =
      "Compute Results does not use this average: for each unknown it takes the %s response of the standard whose "
      "intensity is nearest the unknown's.";
  t.responseFromPolynomial =
      "Compute Results takes the %s response from the calibration polynomial at the unknown's intensity, not from "
      "this average.";
  return t;
}

}  // namespace

wxString FPViewString(int id) { return Wx(Text(id)); }

// A null engine selects DefaultFPEngine(), so the base gets an engine by reference either way.
CalAnalyteFPView::CalAnalyteFPView(wxWindow* parent, material::ui::MaterialFormHost* host, FPEngine* engine)
    : ResponsePlotView(parent, host, IDD_CALANALYTE_FP, kRequestStndFacts, engine ? *engine : DefaultFPEngine(),
                       FPTexts()) {}

// Shutdown is called here because virtual calls made from the base destructor would no longer
// reach this class. For a hosted view the pane's destructor calls it as well, so it has to bear a
// second call.
CalAnalyteFPView::~CalAnalyteFPView() { Shutdown(); }

MaterialCal* CalAnalyteFPView::GetCalMatl() const { return dynamic_cast<MaterialCal*>(GetMatlCal()); }

// Gives the analyte's index in the calibration, or -1 for none. Where there is a tree, its
// selection alone decides and the folder selection is not consulted. The index is checked against
// the current count: with 3 analytes a tag index of 2 is returned, while 3 gives -1.
int CalAnalyteFPView::GetAnalyteNum() const {
  const MaterialCal* cal = GetCalMatl();
  if (!cal) return -1;
  if (const material::ui::BaseMatlTreeView* tree = Tree()) {
    // The selected analyte item's tag names the analyte, whatever its label.
    const wxTreeCtrl* ctrl = tree->GetTreeCtrl();
    if (!ctrl || !ctrl->GetSelection().IsOk()) return -1;
    const auto* tag = dynamic_cast<const assayui::CalItemData*>(ctrl->GetItemData(ctrl->GetSelection()));
    if (!tag || (tag->kind != assayui::ItemKind::ReductionAnalyte && tag->kind != assayui::ItemKind::Analyte)) return -1;
    return tag->index >= 0 && static_cast<unsigned>(tag->index) < cal->GetNAnalytes() ? tag->index : -1;
  }
  return SelectedIn(material::ui::MaterialFolder::Analytes, cal->GetNAnalytes());
}

// Null unless the calibration uses the FundamentalParameters reduction and that reduction holds a
// record at the analyte's index. Its count is tested separately from the calibration's. The
// pointer leads into the reduction, which keeps ownership, so writing through it changes the
// calibration.
material::FPAnalyte* CalAnalyteFPView::GetCalFPAnalyte() const {
  MaterialCal* cal = GetCalMatl();
  const int a = GetAnalyteNum();
  if (!cal || a < 0 || cal->GetReductionType() != material::FundamentalParameters) return nullptr;
  auto* fp = dynamic_cast<material::FPReduction*>(cal->GetReduction());
  if (!fp || static_cast<unsigned>(a) >= fp->GetNAnalytes()) return nullptr;
  return &fp->GetAnalyte(static_cast<unsigned>(a));
}

std::vector<ResponsePlotView::PlotStandard> CalAnalyteFPView::PlotStandards() const {
  std::vector<PlotStandard> out;
  if (const MaterialCal* cal = GetCalMatl())
    for (unsigned s = 0; s < cal->GetNStandards(); ++s) {
      const material::BaseStandardCal& standard = cal->GetBaseCalStandard(s);
      // The entry points at the standard instead of copying it, so it must not be used after the
      // calibration's standards change.
      out.push_back({standard.name, &standard, standard.thickness});
    }
  return out;
}

bool CalAnalyteFPView::DoDataExchange(bool save) {
  const material::BaseAnalyteCal* analyte = GetAnalyte();
  material::FPAnalyte* record = GetCalFPAnalyte();
  SetTitle(analyte ? Wx(PlotFormat(Text(6557), analyte->name.c_str())) : FPViewString(6558));
  // Points and handles change below: a command working on them ends first.
  StopFactors();
  if (save) {
    ReleaseHandles();
    // Comparing first keeps an untouched form from reporting a change to the host.
    if (record && analyte && Working() != *record) {
      *record = Working();
      if (GetHost()) GetHost()->MatlChanged(nullptr, this);
    }
    return true;
  }
  if (!analyte || !record) {
    ReleaseHandles();
    LoadEmpty();
    return true;
  }
  // GetCalMatl() needs no null test here, since a non-null record was itself reached through it.
  const auto* fp = dynamic_cast<const material::FPReduction*>(GetCalMatl()->GetReduction());
  LoadAnalyte(record->coeffs, fp && fp->GetSecondary(), true);
  return true;
}

// --- hosting ----------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CalAnalyteFPPane, material::ui::FormPane);

CalAnalyteFPPane::~CalAnalyteFPPane() {
  // While the pane's host (and so the tree) can still be reached.
  if (CalAnalyteFPView* view = GetForm()) view->Shutdown();
}

// Names the pane, not the view. CreateStndFactsThread asks the tree for its form by this same
// class and gets to the view through the pane.
wxClassInfo* GetCalAnalyteFPViewClass() { return CLASSINFO(CalAnalyteFPPane); }

velrix::BaseThreadedCommand* CreateStndFactsThread(material::ui::BaseMatlTreeView& tree,
                                                   const material::ui::AnalysisQueueItem& item, FPEngine* engine) {
  if (item.type != kRequestStndFacts) return nullptr;
  auto* pane = dynamic_cast<CalAnalyteFPPane*>(tree.GetForm(GetCalAnalyteFPViewClass()));
  CalAnalyteFPView* view = pane ? pane->GetForm() : nullptr;
  const material::BaseAnalyteCal* analyte = view ? view->GetAnalyte() : nullptr;
  // The selection can move on while a request waits: one queued for Fe yields no command once the
  // view shows Ni, so its factors are not computed against the wrong analyte.
  if (!analyte || analyte->name != item.itemName) return nullptr;
  const int set = RequestedPointSet(item);
  if (set < 0) return nullptr;
  // A null engine means the view's own. The command is made with new and not kept here, so it is
  // the caller's to deal with.
  return new StndFactsCommand(0, view->GetStndFactsForm(set), engine ? engine : &view->GetEngine());
}

}  // namespace assay::ui
