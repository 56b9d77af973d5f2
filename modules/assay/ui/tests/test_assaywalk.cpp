// A user's whole path through the quantification windows, in real windows:
// an FP calibration made in the calibrations window, everything the user
// enters typed or chosen in its forms (analytes, acquisition template,
// marked lines, standards' compositions), from three stainless standards
// whose spectra come from the suite's physics, their peaks fitted, the FP
// standard factors computed and plotted in the FP analyte view; then an
// unknown's spectrum with that calibration assigned to it, analysed, its
// composition read from the result view, printed and its results INI
// written.
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "assaytreetest.h"
#include "assayui/analyteform.h"
#include "assayui/assigncal.h"
#include "assayui/fpanalyteview.h"
#include "assayui/markedlines.h"
#include "assayui/templateview.h"
#include "material/reduction.h"
#include "material/ui/calforms.h"
#include "material/ui/formpanes.h"
#include "material/ui/templateforms.h"
#include "velrix/context.h"
#include "velrix/sourcedist.h"
#include "velrix/users.h"
#include "assayui/resultforms.h"
#include "kolmmfc/ui/printing.h"
#include "material/ui/matlprintout.h"
#include "plots_support.h"
#include "velrix/helpers.h"
#include "velrixeds/ui/edsdoc.h"

using namespace assayui;
using assaytreetest::Settle;
using assaytreetest::TreeFixture;

namespace {

constexpr const char* kSourceFile = "Rh 40kV.ssp";

// A spectrum document's window, as far as the result command needs one.
class SpectrumWindowView : public wxView {
public:
  void OnDraw(wxDC*) override {}
};

class UserWalkTest : public TreeFixture {
protected:
  void SetUp() override {
    TreeFixture::SetUp();
    setenv("VELRIX_PROGRAM_DIR", VELRIX_TEST_PROGRAM_DIR, 1);
    std::string why;
    db = synth::LoadProgramDatabase(why);
    if (!db) GTEST_SKIP() << why;
    previousSink = material::ui::SetFormMessageSink(
        [this](const wxString& text, const wxString&) { refusals.push_back(text.utf8_string()); });
    // The user's folder of source spectra, the test's own; templates and
    // calibrations in the store.
    sourceFolder = std::filesystem::temp_directory_path() /
                   ("velrix-walk-sources-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::remove_all(sourceFolder);
    std::filesystem::create_directories(sourceFolder);
    velrix::OperatorRecord user;
    user.name = velrix::GetCurrentUserName();
    user.useRegistry = true;
    user.sourceFolder = sourceFolder.string();
    ASSERT_TRUE(user.WriteINI());
  }
  void TearDown() override {
    assay::ui::SetDialogRunner({});
    material::ui::SetFormMessageSink(previousSink);
    TreeFixture::TearDown();
    std::error_code ec;
    if (!sourceFolder.empty()) std::filesystem::remove_all(sourceFolder, ec);
  }
  static void Type(wxTextCtrl* box, const wxString& text) {
    box->SetFocus();
    box->ChangeValue(text);
  }
  static EDSMatlFrame& Frame(CalTreeView& tree) { return *dynamic_cast<EDSMatlFrame*>(tree.GetMatlFrame()); }

  // "Add Analyte" on the analytes folder, then the analyte form: the name,
  // the element from its list, the element's strongest line from the line
  // list and the peak width; taken when the user goes on to another item.
  void AddAnalyte(CalTreeView& tree, const std::string& element, double peakWidth) {
    wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
    Select(ctrl, tree.GetAnalytesItem());
    ASSERT_TRUE(Frame(tree).IsEDSCommandEnabled(material::ui::kIdCmdAddAnalyte));
    Frame(tree).DoEDSCommand(material::ui::kIdCmdAddAnalyte);
    Settle();
    assay::ui::CalAnalyteView* form = Form<assay::ui::CalAnalytePane>(tree);
    ASSERT_NE(form, nullptr) << element;
    Type(form->NameBox(), wxString::FromUTF8(element));
    Choose(form->ElementBox(), wxString::FromUTF8(element));
    EXPECT_EQ(form->StoichiometryBox()->GetValue(), wxString::FromUTF8(element + "1"));
    // The line the peak is measured on: the shell's strongest below the
    // tube's voltage.
    const double peak = e2e::LinesOf(*db, element, 40.0).peakKeV;
    const atomdata::Element* el = db->GetElement(element);
    ASSERT_NE(el, nullptr) << element;
    assay::ui::RichLineCombo* line = form->LineBox();
    int entry = wxNOT_FOUND;
    for (unsigned i = 0; i < line->GetCount() && entry == wxNOT_FOUND; ++i)
      if (assay::ui::LineEnergyOf(*el, line->GetData(static_cast<int>(i))) == peak) entry = static_cast<int>(i);
    ASSERT_NE(entry, wxNOT_FOUND) << element;
    SelectAsUser(line, wxEVT_COMBOBOX, entry);
    Type(form->PeakWidthBox(), wxString::Format("%g", peakWidth));
  }

  // The template's forms: the template itself (channels, energy range,
  // live time), its source (the tube's spectrum file), optics (the angles
  // at the sample) and detector (its name). Each form's entries are taken
  // when the user goes on to the next item; the last one's on request.
  void EnterTemplate(CalTreeView& tree, const wxTreeItemId& templ) {
    wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
    ctrl.Expand(templ);
    Select(ctrl, templ);
    assay::ui::CalAcqTemplateView* settings = Form<assay::ui::CalAcqTemplatePane>(tree);
    ASSERT_NE(settings, nullptr);
    Type(settings->ChannelsBox(), "4096");
    Type(settings->EnergyBox(), "40.96");
    Choose(settings->TimeTypeBox(), "Live Time");
    Type(settings->TimeBox(), wxString::Format("%g", e2e::kLiveTimeS));

    Select(ctrl, Child(ctrl, templ, 0));
    material::ui::CalSourceView* source = Form<material::ui::CalSourcePane>(tree);
    ASSERT_NE(source, nullptr);
    Choose(source->TypeBox(), wxString::FromUTF8(velrix::GetSourceTypeStr(0)));
    Choose(source->SpectrumBox(), kSourceFile);
    EXPECT_FALSE(source->EnergyBox()->IsEnabled()) << "the file gives the tube's voltage";
    EXPECT_EQ(source->EnergyBox()->GetValue(), "40.000");

    Select(ctrl, Child(ctrl, templ, 1));
    material::ui::CalOpticsView* optics = Form<material::ui::CalOpticsPane>(tree);
    ASSERT_NE(optics, nullptr);
    Type(optics->Box(material::ui::IDC_OPTICS_INCIDENT), "30");
    Type(optics->Box(material::ui::IDC_OPTICS_TAKEOFF), "30");

    Select(ctrl, Child(ctrl, templ, 2));
    material::ui::CalDetectorView* detector = Form<material::ui::CalDetectorPane>(tree);
    ASSERT_NE(detector, nullptr);
    Type(detector->NameBox(), "SDD 30");
    ASSERT_TRUE(detector->UpdateData(true));
    Settle();
  }

  // The marked lines typed into the templates' line form, each through the
  // line dialog: template, element and peak energy.
  void MarkLines(CalTreeView& tree, const std::vector<assay::TemplateLineStruct>& lines) {
    Select(*tree.GetTreeCtrl(), tree.GetTemplatesItem());
    assay::ui::CalMarkedPksView* form = Form<assay::ui::CalMarkedPksPane>(tree);
    ASSERT_NE(form, nullptr);
    for (const assay::TemplateLineStruct& line : lines) {
      assay::ui::SetDialogRunner(EnterLine(assay::kDefaultTemplateName, line));
      Click(form->AddButton());
    }
    assay::ui::SetDialogRunner({});
    ASSERT_TRUE(form->UpdateData(true));
    Settle();
  }

  // "Add Standard" on the standards folder, then the standard form: its
  // name and its concentrations typed into the composition grid; taken
  // when the user goes on to another item.
  template <class Standard>
  void AddStandard(CalTreeView& tree, const Standard& standard) {
    wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
    Select(ctrl, tree.GetStandardsItem());
    ASSERT_TRUE(Frame(tree).IsEDSCommandEnabled(material::ui::kIdCmdAddStandard));
    Frame(tree).DoEDSCommand(material::ui::kIdCmdAddStandard);
    Settle();
    material::ui::CalStandardView* form = Form<material::ui::CalStandardPane>(tree);
    ASSERT_NE(form, nullptr) << standard.name;
    Type(form->NameBox(), standard.name);
    for (size_t i = 0; i < standard.C.size(); ++i)
      ASSERT_TRUE(form->Grid().ApplyEdit(static_cast<int>(i) + 1, 1, wxString::Format("%g", standard.C[i])));
  }
  // Polls the tree until its queue has run out; false on time-out.
  static bool RunQueue(CalTreeView& tree) {
    for (int i = 0; i < 240000; ++i) {
      Settle();
      if (!tree.IsAnalysing()) return true;
      tree.HandleThread();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static wxTreeItemId Find(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& label) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie))
      if (tree.GetItemText(c).utf8_string() == label) return c;
    return {};
  }
  // The main window as the screen shows it, that frame on top.
  static bool SaveScreen(wxWindow& frame, const std::string& file) {
    return plotstest::SaveMainWindow(frame, file, false);
  }

  const atomdata::ElementDBase* db = nullptr;
  std::filesystem::path sourceFolder;
  material::ui::FormMessageSink previousSink;
  std::vector<std::string> refusals;
};

struct Composition {
  const char* name;
  std::vector<double> C;  // Fe, Cr, Ni (wt%)
};

TEST_F(UserWalkTest, AnFPCalibrationMadeInTheWindowsQuantifiesAnUnknown) {
  const e2e::Family& family = plotstest::SteelFamily();
  std::string why;
  const velrix::SourceStruct source = e2e::TubeSource(family, why);
  ASSERT_TRUE(source.IsDefined()) << why;
  // The tube's source spectrum in the user's folder of source spectra, as
  // the tube program writes it. The user has no stored acquisition
  // template: the calibration's template is its own, entered in its forms
  // (a calibration read from the store takes a stored template's settings
  // over its own).
  {
    velrix::SourceDistribution distribution;
    source.SetSourceDistribution(distribution);
    distribution.description = "Rh tube 40 kV";
    ASSERT_TRUE(distribution.Write(sourceFolder / kSourceFile, &why)) << why;
  }

  // The calibrations window: "Add Calibration", then its root selected.
  CalsDoc* cals = OpenCalsMatlDoc();
  ASSERT_NE(cals, nullptr);
  Settle();
  ASSERT_TRUE(cals->AddCalibration());
  Settle();
  CalTreeView& tree = *FindCalTreeView(cals);
  wxTreeCtrl& ctrl = *tree.GetTreeCtrl();
  const wxTreeItemId root = Find(ctrl, ctrl.GetRootItem(), "New Calibration");
  ASSERT_TRUE(root.IsOk());
  Select(ctrl, root);
  ASSERT_EQ(tree.GetRootItem(), root);

  // The calibration's own form: the FP reduction.
  {
    auto* form = Form<material::ui::CalMaterialPane>(tree);
    ASSERT_NE(form, nullptr);
    Choose(form->ReductionBox(), wxString::FromUTF8(material::GetReductionStr(material::FundamentalParameters)));
    ASSERT_TRUE(form->UpdateData(true));
    Settle();
    EXPECT_EQ(cals->cal.GetReductionType(), material::FundamentalParameters);
  }

  // The analytes, each through "Add Analyte" and its form: name, element,
  // the element's line and the peak window; all of the calibration's one
  // template.
  for (const std::string& element : family.elements) AddAnalyte(tree, element, 0.2);
  ASSERT_FALSE(HasFatalFailure());
  Select(ctrl, tree.GetAnalytesItem());
  EXPECT_EQ(Labels(ctrl, tree.GetAnalytesItem()), (std::vector<std::string>{"Fe", "Cr", "Ni"}));
  ASSERT_EQ(cals->cal.GetNTemplates(), 1u);
  EXPECT_EQ(cals->cal.GetTemplate(0).GetName(), assay::kDefaultTemplateName);
  for (unsigned i = 0; i < 3; ++i) {
    const material::BaseAnalyteCal& a = cals->cal.GetBaseCalAnalyte(i);
    const std::string& element = family.elements[i];
    EXPECT_EQ(a.name, element);
    EXPECT_EQ(a.element, element);
    EXPECT_EQ(a.stoichiometry, element + "1");
    EXPECT_EQ(a.instrumentName, assay::kDefaultTemplateName);
    EXPECT_DOUBLE_EQ(a.peakEnergy, e2e::LinesOf(*db, element, family.tubeKV).peakKeV) << element;
    EXPECT_DOUBLE_EQ(a.peakWidth, 0.2);
  }
  // Each analyte's form shows that analyte, found by the item's tag.
  for (int i = 0; i < 3; ++i) {
    Select(ctrl, Child(ctrl, tree.GetAnalytesItem(), i));
    auto* pane = FormAs<assay::ui::CalAnalytePane>(tree);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetForm()->GetAnalytePos(), i);
    EXPECT_EQ(pane->GetForm()->NameBox()->GetValue(), family.elements[static_cast<size_t>(i)]);
  }

  // The template's forms: its spectra's channels, energy range and live
  // time; the tube's source spectrum file; the geometry of the measurement;
  // the detector's name.
  const wxTreeItemId templ = Child(ctrl, tree.GetTemplatesItem(), 0);
  ASSERT_EQ(ctrl.GetItemText(templ), assay::kDefaultTemplateName);
  EnterTemplate(tree, templ);
  ASSERT_FALSE(HasFatalFailure());
  {
    const AcqSettings& settings = cals->cal.GetTemplate(0).settings;
    EXPECT_EQ(settings.mcaSettings.bins, 4096u);
    EXPECT_DOUBLE_EQ(settings.mcaSettings.energy, 40.96);
    EXPECT_DOUBLE_EQ(settings.mcaSettings.time, e2e::kLiveTimeS);
    EXPECT_EQ(settings.mcaSettings.timeType, 1);
    const velrix::SourceStruct& stored = settings.spectrum.source;
    EXPECT_EQ(stored.spectrumName, kSourceFile);
    EXPECT_DOUBLE_EQ(stored.voltage, family.tubeKV);
    EXPECT_EQ(stored.continuum.size(), source.continuum.size());
    EXPECT_EQ(stored.lines.size(), source.lines.size());
    EXPECT_DOUBLE_EQ(settings.spectrum.optics.sampleIncident, 30.0);
    EXPECT_DOUBLE_EQ(settings.spectrum.optics.sampleTakeoff, 30.0);
    EXPECT_EQ(settings.spectrum.detector.name, "SDD 30");
  }

  // The marked lines typed into the templates' line form, each through the
  // line dialog: the peaks of each element's shell the fit can take apart,
  // and the escape peak of iron.
  const assay::MaterialCal reference = e2e::MakeCalibration(family, *db, source);
  const std::vector<assay::TemplateLineStruct>& marked = reference.GetTemplate(0).lines.Lines();
  MarkLines(tree, marked);
  ASSERT_FALSE(HasFatalFailure());
  {
    const assay::TemplateLinesStruct& lines = cals->cal.GetTemplate(0).lines;
    ASSERT_EQ(lines.GetNLines(), marked.size());
    for (unsigned i = 0; i < lines.GetNLines(); ++i) {
      EXPECT_EQ(lines.GetLine(i).GetElement(), marked[i].GetElement()) << i;
      EXPECT_NEAR(lines.GetLine(i).energy, marked[i].energy, 1e-4) << i;
    }
  }

  // Three standards, each through "Add Standard" and its form: the name and
  // the concentrations typed into the composition grid.
  const std::vector<Composition> standards = {
      {"SS304", {72.1, 18.6, 9.3}}, {"SS316", {69.2, 17.2, 13.6}}, {"SS2205", {72.0, 22.5, 5.5}}};
  for (const Composition& s : standards) AddStandard(tree, s);
  ASSERT_FALSE(HasFatalFailure());
  Select(ctrl, tree.GetStandardsItem());
  ASSERT_EQ(Labels(ctrl, tree.GetStandardsItem()), (std::vector<std::string>{"SS304", "SS316", "SS2205"}));
  for (const Composition& s : standards) {
    const int k = cals->cal.GetStandardNum(s.name);
    ASSERT_GE(k, 0) << s.name;
    for (unsigned i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(cals->cal.GetCalStandard(static_cast<unsigned>(k)).GetC(i), s.C[i]) << s.name << " " << i;
  }
  // What the forms stored is in the store.
  {
    assay::MaterialCal stored;
    ASSERT_TRUE(assay::ReadCal("New Calibration", stored));
    EXPECT_EQ(stored.GetNAnalytes(), 3u);
    EXPECT_EQ(stored.GetNStandards(), 3u);
    EXPECT_EQ(stored.GetTemplate(0).lines.GetNLines(), marked.size());
    EXPECT_EQ(stored.GetTemplate(0).settings.spectrum.source.spectrumName, kSourceFile);
  }

  // The spectra: the physics' intensities times the instrument's factor
  // (the first standard's Fe line gets 5e5 counts), pasted into each
  // standard from the clipboard.
  // The spectra carry the template's settings, its source among them.
  const velrix::SourceStruct measuredSource = cals->cal.GetTemplate(0).settings.spectrum.source;
  const std::vector<double> ref = e2e::TheoreticalI(cals->cal, measuredSource, standards[0].C, why);
  ASSERT_EQ(ref.size(), 3u) << why;
  const double factor = 5e5 / e2e::kLiveTimeS / ref[0];
  unsigned seed = 11;
  const auto measured = [&](const std::vector<double>& C) {
    std::vector<double> I = e2e::TheoreticalI(cals->cal, measuredSource, C, why);
    for (double& x : I) x *= factor;
    return e2e::MakeSpectrum(cals->cal, *db, measuredSource, I, seed++, family.tubeKV);
  };
  material::MemoryClipboard clipboard;
  tree.UseClipboard(&clipboard);
  const unsigned spectrumFormat = material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat);
  auto* frame = dynamic_cast<EDSMatlFrame*>(tree.GetMatlFrame());
  ASSERT_NE(frame, nullptr);
  for (const Composition& s : standards) {
    clipboard.SetData(spectrumFormat, velrixeds::CopySpectrum(measured(s.C)));
    Select(ctrl, Find(ctrl, tree.GetStandardsItem(), s.name));
    ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdFirstStndPaste));
    frame->DoEDSCommand(kIdCmdFirstStndPaste);
    Settle();
    EXPECT_EQ(tree.SelectedKind(), ItemKind::StandardSpectrum) << s.name;
    // The pasted spectrum is shown in the calibration spectrum view.
    auto* spectrumPane = FormAs<assay::ui::CalEDSPane>(tree);
    ASSERT_NE(spectrumPane, nullptr) << s.name;
    EXPECT_EQ(spectrumPane->GetView()->GetHost()->GetSelectedSpectrum(),
              &cals->cal.GetCalStandard(cals->cal.GetStandardNum(s.name)).GetSpecStruct(0));
    EXPECT_EQ(spectrumPane->GetView()->Labels().size(), 3u);
  }
  tree.UseClipboard(nullptr);

  // "Fit Standard Peaks" on the standards folder: every standard's
  // spectrum fitted into its analytes' intensities.
  Select(ctrl, tree.GetStandardsItem());
  ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdFitStndPeaks));
  frame->DoEDSCommand(kIdCmdFitStndPeaks);
  ASSERT_TRUE(RunQueue(tree));
  for (const auto& box : boxes) ADD_FAILURE() << box.text;
  for (const Composition& s : standards) {
    const assay::StandardCal& standard = cals->cal.GetCalStandard(cals->cal.GetStandardNum(s.name));
    for (unsigned i = 0; i < 3; ++i) EXPECT_GT(standard.GetI(i), 0.0) << s.name << " " << i;
  }

  // The FP analyte view of iron: its standard factors computed through the
  // tree's queue and plotted, one response per standard.
  ctrl.Expand(tree.GetReductionItem());
  Select(ctrl, Child(ctrl, tree.GetReductionItem(), 0));
  auto* fpPane = FormAs<assay::ui::CalAnalyteFPPane>(tree);
  ASSERT_NE(fpPane, nullptr);
  assay::ui::CalAnalyteFPView& fp = *fpPane->GetForm();
  EXPECT_EQ(fp.GetAnalyteNum(), 0);
  fp.UpdatePlot();
  ASSERT_TRUE(RunQueue(tree));
  Settle();
  fp.UpdatePlot();
  EXPECT_TRUE(fp.FailedFactors().empty());
  ASSERT_EQ(fp.Plot().y.size(), 3u);
  for (double y : fp.Plot().y) EXPECT_GT(y, 0.0);
  EXPECT_EQ(fp.Statistics().n, 3u);
  EXPECT_GT(fp.Statistics().average, 0.0);
  // The responses of one instrument agree within a few per cent.
  EXPECT_LT(fp.Statistics().deviation, 0.05 * fp.Statistics().average);
  for (const wxTreeItemId& folder : {tree.GetAnalytesItem(), tree.GetStandardsItem(), tree.GetTemplatesItem()})
    ctrl.Expand(folder);
  ASSERT_TRUE(SaveScreen(*frame, "assay_walk_fp_analyte.png"));

  // The calibration is in the store, standards, spectra and intensities.
  {
    assay::MaterialCal stored;
    ASSERT_TRUE(assay::ReadCal("New Calibration", stored));
    ASSERT_EQ(stored.GetNStandards(), 3u);
    EXPECT_EQ(stored.GetCalStandard(2).GetNSpectra(), 1u);
    EXPECT_GT(stored.GetCalStandard(2).GetI(2), 0.0);
  }

  // An unknown's spectrum; "Create Quantitative Result" asks which stored
  // calibration to assign: the user selects ours.
  const Composition unknown{"SS321", {71.6, 17.8, 10.6}};
  const velrixeds::Spectrum unknownSpectrum = measured(unknown.C);
  int dialogs = 0;
  assay::ui::SetDialogRunner([&](wxDialog& dialog) {
    ++dialogs;
    auto* assign = dynamic_cast<assay::ui::AssignCalDlg*>(&dialog);
    if (!assign) return assay::ui::EndDialogAs(dialog, wxID_CANCEL);
    wxListCtrl* list = assign->List();
    assign->TransferDataToWindow();
    const long row = list->FindItem(-1, "New Calibration");
    EXPECT_GE(row, 0);
    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    assign->EnableSelect();
    return assay::ui::EndDialogAs(dialog, wxID_OK);
  });
  // The unknown's spectrum as the user has it: a window opened from its
  // file, which names the result's sample.
  auto* unknownDoc = new velrixeds::EDSDoc;
  unknownDoc->GetSpectrum() = unknownSpectrum;
  unknownDoc->SetFilename(std::string(unknown.name) + ".eds");
  auto* unknownView = new SpectrumWindowView;
  unknownView->SetDocument(unknownDoc);
  QntDoc* result = CreateResultFromEDSDoc(*unknownDoc, parent);
  delete unknownView;  // its document goes with its last view
  ASSERT_EQ(dialogs, 1);
  ASSERT_NE(result, nullptr);
  Settle();
  QntTreeView* results = result->GetTreeView();
  ASSERT_NE(results, nullptr);
  assay::QntSampleStruct* sample = result->GetCurrentSample();
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->name, std::string(unknown.name) + ".eds");
  EXPECT_EQ(sample->cal.name, "New Calibration");

  // "Determine Unknown Line Intensities", then "Compute Results".
  auto* resultFrame = dynamic_cast<EDSMatlFrame*>(results->GetMatlFrame());
  ASSERT_NE(resultFrame, nullptr);
  wxTreeCtrl& rctrl = *results->GetTreeCtrl();
  Select(rctrl, results->GetCurrentSampleItem());
  ASSERT_TRUE(resultFrame->IsEDSCommandEnabled(kIdCmdDetermineIntensities));
  resultFrame->DoEDSCommand(kIdCmdDetermineIntensities);
  ASSERT_TRUE(RunQueue(*results));
  ASSERT_TRUE(resultFrame->IsEDSCommandEnabled(kIdCmdComputeResults));
  resultFrame->DoEDSCommand(kIdCmdComputeResults);
  ASSERT_TRUE(RunQueue(*results));
  sample = result->GetCurrentSample();
  ASSERT_NE(sample, nullptr);

  // The result view of the sample reads the composition that made the
  // spectrum, within the end-to-end test's tolerances.
  Select(rctrl, results->GetCurrentSampleItem());
  auto* qntPane = FormAs<assay::ui::QntPane>(*results);
  ASSERT_NE(qntPane, nullptr);
  qntPane->UpdateData(false);
  wxListCtrl* list = qntPane->GetForm()->ResultList();
  ASSERT_GE(list->GetItemCount(), 3);
  for (unsigned i = 0; i < 3; ++i) {
    const std::string element = family.elements[i];
    const long row = static_cast<long>(i);
    ASSERT_TRUE(list->GetItemText(row, 0).StartsWith(wxString::FromUTF8(element + " ("))) << list->GetItemText(row, 0);
    const double shown = std::atof(list->GetItemText(row, 1).utf8_string().c_str());
    const double c = sample->data.GetC(i), err = sample->data.GetCError(i);
    EXPECT_NEAR(shown, c, 0.01 * c + 0.01) << element;
    if (unknown.C[i] >= 10.0)
      EXPECT_NEAR(c, unknown.C[i], 0.01 * unknown.C[i]) << element;
    else
      EXPECT_NEAR(c, unknown.C[i], std::max(2.0 * err, 0.05 * unknown.C[i])) << element;
  }
  // The calibrations window gives the main window to the result's frame
  // meanwhile.
  frame->Hide();
  parent->SendSizeEvent();
  ASSERT_TRUE(SaveScreen(*resultFrame, "assay_walk_result.png"));
  frame->Show();

  // The result printed to PDF: the sample's report with every analyte's
  // concentration as the result view shows it.
  Select(rctrl, results->GetCurrentSampleItem());
  std::unique_ptr<wxPrintout> printout(results->OnCreatePrintout());
  ASSERT_NE(printout, nullptr);
  std::vector<std::string> printed;
  std::string printError;
  ASSERT_TRUE(plotstest::PrintReportToPDF(*printout, "assay_walk_result.pdf", printed, &printError)) << printError;
  const std::filesystem::path pdf = plotstest::ArtifactsDir() / "assay_walk_result.pdf";
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
  const auto wasPrinted = [&printed](const std::string& text) {
    return std::find(printed.begin(), printed.end(), text) != printed.end();
  };
  EXPECT_TRUE(wasPrinted("Sample Name: " + sample->name));
  for (unsigned i = 0; i < 3; ++i) {
    const std::string c = velrix::GetErrorNumStr(sample->data.GetC(i), sample->data.GetCError(i)) + " wt%";
    EXPECT_TRUE(wasPrinted(c)) << family.elements[i] << ": " << c;
  }

  // The results INI.
  const std::filesystem::path ini = plotstest::ArtifactsDir() / "assay_walk_results.ini";
  std::filesystem::remove(ini);
  ASSERT_TRUE(result->SaveOther(wxString::FromUTF8(ini.string()), 1));
  std::ifstream in(ini);
  std::stringstream text;
  text << in.rdbuf();
  const std::string written = text.str();
  EXPECT_NE(written.find("Template Name=New Calibration"), std::string::npos) << written;
  for (unsigned i = 0; i < 3; ++i) {
    const std::string section = "[Layer 0 Analyte " + std::to_string(i) + "]";
    const size_t at = written.find(section);
    ASSERT_NE(at, std::string::npos) << section;
    EXPECT_NE(written.find("Analyte Name=" + family.elements[i], at), std::string::npos) << section;
    const std::string key = "Analyte C (wt%)=";
    const size_t c = written.find(key, at);
    ASSERT_NE(c, std::string::npos) << section;
    EXPECT_NEAR(std::atof(written.c_str() + c + key.size()), sample->data.GetC(i), 1e-3 * sample->data.GetC(i))
        << section;
  }

  // Back in the calibrations window: "Clear Standard Marked Peaks" on a
  // standard's spectrum leaves the template without lines; "Mark Standard
  // Peaks from Analytes" (overlap dialog: 1 keV) marks the analytes' lines
  // again, in the spectrum and the template.
  Select(ctrl, Child(ctrl, Find(ctrl, tree.GetStandardsItem(), "SS316"), 0));
  ASSERT_EQ(tree.SelectedKind(), ItemKind::StandardSpectrum);
  ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdClearStndMarks));
  frame->DoEDSCommand(kIdCmdClearStndMarks);
  Settle();
  EXPECT_EQ(cals->cal.GetTemplate(0).lines.GetNLines(), 0u);
  EXPECT_FALSE(frame->IsEDSCommandEnabled(kIdCmdClearStndMarks));
  assay::ui::SetDialogRunner([](wxDialog& dialog) { return assay::ui::EndDialogAs(dialog, wxID_OK); });
  ASSERT_TRUE(frame->IsEDSCommandEnabled(kIdCmdMarkStndPeaks));
  frame->DoEDSCommand(kIdCmdMarkStndPeaks);
  Settle();
  const assay::TemplateLinesStruct& lines = cals->cal.GetTemplate(0).lines;
  ASSERT_GT(lines.GetNLines(), 0u);
  for (const std::string& element : family.elements) {
    bool found = false;
    for (unsigned i = 0; i < lines.GetNLines(); ++i) found |= lines.GetLine(i).GetElement() == element;
    EXPECT_TRUE(found) << element;
  }
  EXPECT_EQ(cals->cal.GetCalStandard(cals->cal.GetStandardNum("SS316")).GetSpecStruct(0).spectrum.markedPks.GetNumPks(),
            lines.GetNLines());
  EXPECT_TRUE(frame->IsEDSCommandEnabled(kIdCmdClearStndMarks));
  EXPECT_TRUE(refusals.empty()) << refusals.front();
}

}  // namespace
