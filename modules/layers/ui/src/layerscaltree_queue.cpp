// The multi-layer calibration tree's standard-spectrum commands, its
// analysis queue, verification, the acquisition templates the layers share
// and the printed report.
#include <wx/msgdlg.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "assayui/markedlines.h"
#include "harvest/acqkeys.h"
#include "harvest/acqsettings.h"
#include "layersui/layerscaltree.h"
#include "layersui/layersresources.h"
#include "material/constituents.h"
#include "material/ui/materialframe.h"
#include "material/ui/matlprintout.h"
#include "material/ui/wxclipboard.h"
#include "velrixeds/spectrum.h"

namespace layersui {

namespace {

using material::ui::AnalysisQueueItem;
using material::ui::MatlForm;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// Update hints of the spectrum views: marked peaks changed, fitted peaks
// and intensities changed.
constexpr long kHintMarkedPeaks = 8;
constexpr long kHintFittedPeaks = 11;

// The search stops at the first spectrum that passes the test, and a calibration with no standards
// or no spectra gives false. HasMarked and HasFitted use it when no single spectrum is selected.
template <class Test>
bool AnyStandardSpectrum(const layers::QntLayerCal& cal, Test test) {
  for (const layers::LayerStandardCal& standard : cal.standards)
    for (const assay::SpectrumStruct& spectrum : standard.spectra)
      if (test(spectrum.spectrum)) return true;
  return false;
}

bool SpectrumMarked(const velrixeds::Spectrum& spectrum) { return spectrum.markedPks.GetNumPks() > 0; }
bool SpectrumFitted(const velrixeds::Spectrum& spectrum) {
  // The count is tested first, so a spectrum with an empty peak list does not count as fitted,
  // whatever IsFitted reports for it.
  return spectrum.markedPks.GetNumPks() > 0 && spectrum.markedPks.IsFitted();
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  // The sizes must be compared first, because this form of std::equal reads as many characters
  // from b as a has. The casts to unsigned char are needed since tolower is undefined for negative
  // char values, which bytes of UTF-8 text can be. "Rh" equals "RH", but "Rh" and "Rh1" differ by
  // size alone.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Texts of the printed report.
constexpr int kIdsFixed = 7053;
constexpr int kIdsPrintSubtitle = 7089;
constexpr int kIdsPrintTitle = 7090;
constexpr int kIdsPrintName = 7091;
constexpr int kIdsPrintLayers = 7102;
constexpr int kIdsColumnLayer = 7103;
constexpr int kIdsColumnType = 7104;
constexpr int kIdsColumnThicknessAnalyte = 7105;
constexpr int kIdsColumnCalibration = 7106;
constexpr int kIdsPrintStandards = 7107;
constexpr int kIdsColumnName = 7108;
constexpr int kIdsColumnDensities = 7110;
constexpr int kIdsThicknessByAttenuation = 7118;
constexpr int kIdsThicknessByVolume = 7119;
constexpr int kIdsConcentration = 7120;
constexpr int kIdsConcentrationAnd = 7131;

}  // namespace

// --- standard spectra ------------------------------------------------------------------------

void LayersCalTreeView::PasteStndSpectrum(unsigned n) {
  if (GetCalMatl() != nullptr) {
    CalTreeView::PasteStndSpectrum(n);
    return;
  }
  layers::QntLayerCal* cal = GetLayersCal();
  layers::LayerStandardCal* standard = GetSelectedStandard();
  if (cal == nullptr || standard == nullptr || !currentRoot_.IsOk()) return;
  // The index n counts into the list GetTemplateNames builds for the whole calibration, not into
  // the spectra of the selected standard. The list is built afresh here, so an n from a longer,
  // older list is turned away by the range check.
  std::vector<std::string> names;
  cal->GetTemplateNames(names);
  if (n >= names.size()) return;
  // A form that refuses the update ends the command before the clipboard is opened, so the
  // calibration stays as it was.
  if (MatlForm* form = GetForm(); form != nullptr && !form->UpdateData(false)) return;
  // Declared at function scope so that whatever OpenClipboard stores in it outlives the reads
  // through the returned pointer.
  std::unique_ptr<material::Clipboard> system;
  material::Clipboard* clipboard = OpenClipboard(system);
  if (clipboard == nullptr) return;
  std::vector<uint8_t> block;
  velrixeds::Spectrum spectrum;
  const unsigned format = material::RegisterClipboardFormat(velrixeds::Spectrum::kClipboardFormat);
  if (!clipboard->GetData(format, block) || !velrixeds::PasteSpectrum(block, spectrum)) return;
  // The name is copied because the tree is rebuilt below, and the new item is then looked up by
  // text: first the standard under the standards' item, then the template under that. After this
  // point the lookup needs neither the old selection nor the standard pointer.
  const std::string standardName = standard->name;
  cal->SetStandardSpectrum(*standard, names[n], spectrum);
  LayersChanged(nullptr, nullptr);
  LoadCurrentLayersTree();
  const wxTreeItemId item = FindSubItem(FindSubItem(layerStandardsItem_, Wx(standardName)), Wx(names[n]));
  if (item.IsOk()) tree_->SelectItem(item);
}

bool LayersCalTreeView::CanMarkStndPeaks() const {
  if (GetCalMatl() != nullptr) return CalTreeView::CanMarkStndPeaks();
  // A selected standard is not enough: one of its spectra must be selected, and a negative index
  // means that none is.
  return GetSelectedStandardSpectrum() >= 0;
}

bool LayersCalTreeView::MarkStndPeaks() {
  if (GetCalMatl() != nullptr) return CalTreeView::MarkStndPeaks();
  layers::QntLayerCal* cal = GetLayersCal();
  assay::SpectrumStruct* entry = GetSelectedSpectrum();
  if (cal == nullptr || entry == nullptr || !currentRoot_.IsOk()) return false;
  double overlap = 1.0;
  // Cancelling the overlap dialog returns false before anything has been changed; true is returned
  // only once the new lines have reached the calibration.
  if (!assay::ui::RunOverlapDlg(overlap, GetFrame())) return false;
  // The lines of every layer's analytes, marked in the one spectrum, become
  // the template's line set, which marks every standard's spectrum of the
  // template again.
  velrixeds::Spectrum marked = entry->spectrum;
  // Old marks are cleared from the copy, so the new line set holds only what the layers' analytes
  // mark now. The selected entry itself is changed only through UpdateTemplatePks.
  marked.markedPks.ClearPks();
  for (const layers::LayerCal& layer : cal->layers) layer.cal.MarkPksFromAnalytes1(entry->name, overlap, marked);
  assay::TemplateLinesStruct lines;
  lines.SetMarkedLines(marked);
  cal->UpdateTemplatePks(entry->name, lines.Lines());
  LayersChanged(nullptr, nullptr);
  return true;
}

bool LayersCalTreeView::HasMarked() const {
  if (CalTreeView::HasMarked()) return true;
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || GetCalMatl() != nullptr) return false;
  // A selected spectrum decides the answer alone, even if other standards have marks; only without
  // one are all the spectra searched. The const_cast is there because GetSelectedSpectrum is not
  // const, and the entry is only read.
  if (const assay::SpectrumStruct* entry = const_cast<LayersCalTreeView*>(this)->GetSelectedSpectrum())
    return SpectrumMarked(entry->spectrum);
  return AnyStandardSpectrum(*cal, SpectrumMarked);
}

bool LayersCalTreeView::HasFitted() const {
  if (CalTreeView::HasFitted()) return true;
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || GetCalMatl() != nullptr) return false;
  if (const assay::SpectrumStruct* entry = const_cast<LayersCalTreeView*>(this)->GetSelectedSpectrum())
    return SpectrumFitted(entry->spectrum);
  return AnyStandardSpectrum(*cal, SpectrumFitted);
}

void LayersCalTreeView::ClearStndMarks(bool) {
  if (GetCalMatl() != nullptr) {
    // The argument of this override is unused: the material branch passes false whatever the
    // caller gave, and then reports the change for the multi-layer calibration too.
    CalTreeView::ClearStndMarks(false);
    LayersChanged(nullptr, nullptr);
    return;
  }
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !currentRoot_.IsOk()) return;
  if (assay::SpectrumStruct* entry = GetSelectedSpectrum()) {
    // The selected spectrum alone.
    entry->spectrum.markedPks.ClearPks();
    // The peaks were cleared directly in the entry, so the open views are told here which part of
    // the spectrum to refresh.
    if (wxDocument* doc = GetDocument()) {
      ViewHint object(kHintMarkedPeaks, nullptr);
      doc->UpdateAllViews(nullptr, &object);
    }
    LayersChanged(nullptr, nullptr);
    return;
  }
  // With no spectrum selected the marks are cleared template by template, by giving each line set
  // an empty list. The names are copied first, so the loop does not walk lineSets while
  // UpdateTemplatePks is working on the same calibration.
  std::vector<std::string> names;
  for (const layers::LayerStandardLines& set : cal->lineSets) names.push_back(set.name);
  for (const std::string& name : names) cal->UpdateTemplatePks(name, {});
  LayersChanged(nullptr, nullptr);
}

void LayersCalTreeView::ClearStndFits() {
  if (GetCalMatl() != nullptr) {
    CalTreeView::ClearStndFits();
    return;
  }
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !currentRoot_.IsOk()) return;
  if (layers::LayerStandardCal* standard = GetSelectedStandard(); standard && GetSelectedStandardSpectrum() >= 0) {
    // Fits are removed by marking the spectrum again from its template, not by clearing its peaks.
    // The template name is copied because MarkStandard receives the standard as changeable, and
    // the name is stored inside that standard.
    const std::string templ = standard->spectra[static_cast<size_t>(GetSelectedStandardSpectrum())].name;
    cal->MarkStandard(*standard, templ);
    if (wxDocument* doc = GetDocument()) {
      ViewHint object(kHintFittedPeaks, nullptr);
      doc->UpdateAllViews(nullptr, &object);
    }
    LayersChanged(nullptr, nullptr);
    return;
  }
  for (layers::LayerStandardCal& standard : cal->standards) {
    // All of a standard's template names are gathered before the first MarkStandard call, so the
    // loop over its spectra has ended by the time the standard may change.
    std::vector<std::string> templates;
    for (const assay::SpectrumStruct& spectrum : standard.spectra) templates.push_back(spectrum.name);
    for (const std::string& templ : templates) cal->MarkStandard(standard, templ);
  }
  LayersChanged(nullptr, nullptr);
}

void LayersCalTreeView::FitStndPks() {
  // Earlier fits are dropped first, for a material calibration as well, since ClearStndFits makes
  // the same choice between the two kinds. For the layers this means that the fit requests start
  // from freshly marked spectra.
  ClearStndFits();
  if (GetCalMatl() != nullptr) {
    CalTreeView::FitStndPks();
    return;
  }
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !currentRoot_.IsOk()) return;
  // Names first: a request that starts at once may change the lists.
  std::vector<std::pair<std::string, std::string>> requests;
  // One selected spectrum gives one request; otherwise there is one for each spectrum of each
  // standard. Two standards with three spectra each queue six requests.
  if (const layers::LayerStandardCal* standard = GetSelectedStandard(); standard && GetSelectedStandardSpectrum() >= 0) {
    requests.emplace_back(standard->name, standard->spectra[static_cast<size_t>(GetSelectedStandardSpectrum())].name);
  } else {
    for (const layers::LayerStandardCal& s : cal->standards)
      for (const assay::SpectrumStruct& spectrum : s.spectra) requests.emplace_back(s.name, spectrum.name);
  }
  // One item serves all the requests: the type stays, and both names are set again before each
  // start. The request carries names and not pointers, so it does not depend on where the
  // standards are stored.
  AnalysisQueueItem item;
  item.type = kRequestLayerFitStandard;
  for (const auto& [owner, templ] : requests) {
    item.ownerName = owner;
    item.itemName = templ;
    StartAnalysis(item, true);
  }
}

void LayersCalTreeView::UpdateTemplatePks(const char* templateName,
                                          const std::vector<assay::TemplateLineStruct>& lines) {
  if (GetCalMatl() != nullptr) {
    CalTreeView::UpdateTemplatePks(templateName, lines);
    return;
  }
  // A null template name is ignored here. Unlike the menu commands, this method does not call
  // LayersChanged, so that is left to the caller.
  if (layers::QntLayerCal* cal = GetLayersCal(); cal && templateName) cal->UpdateTemplatePks(templateName, lines);
}

// --- the analysis queue -------------------------------------------------------------------------

velrix::BaseThreadedCommand* LayersCalTreeView::CreateThread(const AnalysisQueueItem& item) {
  if (item.type == kRequestLayerFitStandard)
    if (velrix::BaseThreadedCommand* command = MakeLayerFitCommand(item)) return command;
  // The response plot's own requests; any other type-8 request is the
  // material tree's.
  if (item.type == material::ui::kRequestFit)
    if (const auto& plot = FormClasses().standardsPlotThread)
      if (velrix::BaseThreadedCommand* command = plot(*this, item)) return command;
  // This is also reached when one of the makers above returns null, so an item they decline still
  // gets its chance with the base class.
  return CalTreeView::CreateThread(item);
}

// --- verification -------------------------------------------------------------------------------

bool LayersCalTreeView::CanVerify(wxString& text) const {
  if (GetCalMatl() != nullptr) return CalTreeView::CanVerify(text);
  // The text is set before the calibration is checked, so the caller receives the multi-layer
  // wording even when the answer is false. Verification needs a calibration with a name and at
  // least one layer.
  text = LayersString(kIdsVerifyMultiLayerCal);
  const layers::QntLayerCal* cal = GetLayersCal();
  return cal != nullptr && !cal->name.empty() && cal->GetNLayers() > 0;
}

void LayersCalTreeView::Verify(bool) {
  // A selected layer is verified as an ordinary material calibration by the base class; otherwise
  // the whole stack is checked by VerifyCal. The method's own argument is unused, since the
  // layer's standard type decides what is passed on.
  if (const layers::LayerCal* layer = GetSelectedLayer()) {
    // The layer calibration's own standards are checked only when the
    // layer takes its standard factors from them.
    CalTreeView::Verify(layer->standardType == layers::CalibrationStandards);
    return;
  }
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr) return;
  std::vector<layers::LayerCheckStruct> findings;
  cal->VerifyCal(findings);
  if (findings.empty()) {
    Ask(LayersString(kIdsLayersNoProblems), Wx(cal->name), wxOK | wxICON_EXCLAMATION,
        tree_ ? wxGetTopLevelParent(tree_) : nullptr);
    return;
  }
  ReportLayerMessages(Wx(cal->name), findings);
}

void LayersCalTreeView::ReportLayerMessages(const wxString& caption,
                                            const std::vector<layers::LayerCheckStruct>& findings) {
  // Two passes over the same list put errors before warnings and keep the order within each kind.
  // Findings W1, E1, W2, E2 are shown as E1, E2, W1, W2. A cancelled message ends both passes.
  for (bool errors : {true, false})
    for (const layers::LayerCheckStruct& finding : findings)
      if (finding.error == errors && !DisplayLayerVerifyMessage(caption, finding)) return;
}

// The result tells the caller whether to go on, not whether a message was shown. A finding whose
// layer index is out of range is passed over silently with true, so the ones after it still
// appear.
bool LayersCalTreeView::DisplayLayerVerifyMessage(const wxString& caption, const layers::LayerCheckStruct& finding) {
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || finding.layer < 0 || static_cast<unsigned>(finding.layer) >= cal->GetNLayers()) return true;
  const layers::LayerCal& layer = cal->layers[static_cast<size_t>(finding.layer)];
  const assay::MaterialCal& lc = layer.cal;
  wxString label, object;
  const auto in = [](int i, unsigned n) { return i >= 0 && static_cast<unsigned>(i) < n; };
  // An index of -1 means that the finding does not concern that kind of object. The first index in
  // this order that is not -1 picks the label. If it is outside the layer's list, the label stays
  // and the object's name is left empty.
  if (finding.analyte != -1) {
    label = LayersString(kIdsLayerLabelAnalyte);
    if (in(finding.analyte, lc.GetNAnalytes())) object = Wx(lc.GetAnalyte(static_cast<unsigned>(finding.analyte)).name);
  } else if (finding.known != -1) {
    label = LayersString(kIdsLayerLabelKnown);
    if (in(finding.known, lc.GetNKnowns())) object = Wx(lc.GetKnown(static_cast<unsigned>(finding.known)).stoichiometry);
  } else if (finding.standard != -1) {
    label = LayersString(kIdsLayerLabelStandard);
    if (in(finding.standard, lc.GetNStandards()))
      object = Wx(lc.GetStandard(static_cast<unsigned>(finding.standard)).name);
  } else if (finding.templ != -1) {
    label = LayersString(kIdsLayerLabelTemplate);
    if (in(finding.templ, lc.GetNTemplates())) object = Wx(lc.GetTemplate(static_cast<unsigned>(finding.templ)).GetName());
  }
  // The label chooses between two sets of format strings, whose placeholders must match the
  // arguments: layer name and finding text without an object, or layer name, label, object name
  // and finding text with one.
  wxString text;
  if (label.empty())
    text.Printf(LayersString(finding.error ? kIdsLayerVerifyError : kIdsLayerVerifyWarning), Wx(layer.name),
                Wx(finding.text));
  else
    text.Printf(LayersString(finding.error ? kIdsLayerVerifyObjectError : kIdsLayerVerifyObjectWarning),
                Wx(layer.name), label, object, Wx(finding.text));
  const long icon = finding.error ? wxICON_ERROR : wxICON_EXCLAMATION;
  return Ask(text, caption, wxOK | wxCANCEL | icon, tree_ ? wxGetTopLevelParent(tree_) : nullptr) == wxOK;
}

// --- acquisition templates ------------------------------------------------------------------------

assay::TemplateStruct* LayersCalTreeView::GetAcqTemplate() {
  layers::QntLayerCal* cal = GetLayersCal();
  const wxTreeItemId item = tree_ ? TemplateItemOf(tree_->GetSelection()) : wxTreeItemId();
  if (cal != nullptr && item.IsOk()) {
    // The item's text is the search key, so template items must show exactly the template's name.
    // The first layer that has it supplies the result, which points into the calibration. Changing
    // it directly alters that one layer's copy; SetAcqTemplate spreads a change to the others.
    const std::string name = tree_->GetItemText(item).utf8_string();
    for (layers::LayerCal& layer : cal->layers)
      if (const int t = layer.cal.FindTemplate(name); t >= 0) return &layer.cal.GetTemplate(static_cast<unsigned>(t));
  }
  return CalTreeView::GetAcqTemplate();
}

void LayersCalTreeView::SetAcqTemplate(const assay::TemplateStruct& t) {
  if (GetCalMatl() != nullptr) {
    CalTreeView::SetAcqTemplate(t);
    return;
  }
  // Every layer's copy of a shared template takes the change.
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr) return;
  // The argument may be a reference to one of the very templates assigned below, as GetAcqTemplate
  // returns such an element. The copy keeps the name and settings steady through the loop. Layers
  // without a template of that name are left alone and gain none.
  const assay::TemplateStruct copy = t;
  for (layers::LayerCal& layer : cal->layers)
    if (const int i = layer.cal.FindTemplate(copy.GetName()); i >= 0) layer.cal.GetTemplate(static_cast<unsigned>(i)) = copy;
}

bool LayersCalTreeView::HasTemplates() const {
  if (GetCalMatl() != nullptr) return CalTreeView::HasTemplates();
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || !currentRoot_.IsOk()) return false;
  std::vector<std::string> names;
  cal->GetTemplateNames(names);
  return !names.empty();
}

namespace {

// Whether the user's template store holds a template of that name (the
// store's names compare without case).
bool TemplateStored(const std::vector<std::string>& stored, const std::string& name) {
  return std::any_of(stored.begin(), stored.end(), [&](const std::string& s) { return SameNameNoCase(s, name); });
}

// The first layer's copy of every template name, in the layers' order.
std::vector<const assay::TemplateStruct*> SharedTemplates(const layers::QntLayerCal& cal) {
  // The returned pointers lead into the layers' own templates and hold only while those lists are
  // not rebuilt. If layers 1 and 3 both have template "A", the result has one entry for it, taken
  // from layer 1.
  std::vector<std::string> names;
  cal.GetTemplateNames(names);
  std::vector<const assay::TemplateStruct*> out;
  for (const std::string& name : names)
    for (const layers::LayerCal& layer : cal.layers)
      if (const int t = layer.cal.FindTemplate(name); t >= 0) {
        out.push_back(&layer.cal.GetTemplate(static_cast<unsigned>(t)));
        // Leaves only the loop over the layers, so the search goes on with the next template name.
        break;
      }
  return out;
}

// The stored settings of the template's name over a copy of it; false when
// the store has none of that name.
bool ReadStoredTemplate(assay::TemplateStruct& t) {
  // The settings are read into a local object first, so a failed read leaves the caller's template
  // untouched.
  AcqSettings settings;
  if (!settings.ReadINITemplate(t.GetName().c_str(), nullptr, nullptr, nullptr, nullptr)) return false;
  t.settings = settings;
  return true;
}

}  // namespace

void LayersCalTreeView::SaveAcqTmplToReg() {
  const assay::TemplateStruct* t = GetLayersCal() ? GetAcqTemplate() : nullptr;
  if (t == nullptr) return;
  std::vector<std::string> stored;
  GetTemplateList(stored);
  // A stored template of the same name is never overwritten.
  if (!TemplateStored(stored, t->GetName())) t->settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
}

void LayersCalTreeView::UpdateAcqTmpl() {
  const assay::TemplateStruct* t = GetLayersCal() ? GetAcqTemplate() : nullptr;
  if (t == nullptr) return;
  assay::TemplateStruct copy = *t;
  // With no stored template of that name nothing is changed, and the calibration is not reported
  // as changed.
  if (!ReadStoredTemplate(copy)) return;
  // Every layer holding the template takes the stored version, so that
  // the layers agree.
  SetAcqTemplate(copy);
  LayersChanged(nullptr, nullptr);
}

void LayersCalTreeView::SaveAcqTmplsToReg() {
  if (GetCalMatl() != nullptr) {
    CalTreeView::SaveAcqTmplsToReg();
    return;
  }
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr) return;
  std::vector<std::string> stored;
  GetTemplateList(stored);
  for (const assay::TemplateStruct* t : SharedTemplates(*cal))
    if (!TemplateStored(stored, t->GetName())) {
      t->settings.WriteINITemplate(nullptr, nullptr, nullptr, nullptr);
      // The written name joins the list so that a later template differing only in case is not
      // written over it. With "Air" and "AIR" in the calibration, the first is stored and the
      // second is skipped.
      stored.push_back(t->GetName());
    }
}

void LayersCalTreeView::UpdateAcqTmpls() {
  if (GetCalMatl() != nullptr) {
    CalTreeView::UpdateAcqTmpls();
    return;
  }
  layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr) return;
  // Reading and applying are separate steps because SharedTemplates points into the layers, whose
  // templates SetAcqTemplate overwrites. Names missing from the store are left out, and if none
  // was found no change is reported.
  std::vector<assay::TemplateStruct> reloaded;
  for (const assay::TemplateStruct* t : SharedTemplates(*cal)) {
    assay::TemplateStruct copy = *t;
    if (ReadStoredTemplate(copy)) reloaded.push_back(copy);
  }
  for (const assay::TemplateStruct& t : reloaded) SetAcqTemplate(t);
  if (!reloaded.empty()) LayersChanged(nullptr, nullptr);
}

// --- printing ---------------------------------------------------------------------------------

std::vector<wxString> LayersCalTreeView::PrintLayerRow(unsigned index) const {
  const layers::QntLayerCal* cal = GetLayersCal();
  // A blank row still has four texts, one for each column of the layers table;
  // PrintLayerThicknessRow does the same with three.
  if (cal == nullptr || index >= cal->GetNLayers()) return {"", "", "", ""};
  const layers::LayerCal& layer = cal->layers[index];
  const wxString thickness = LayersString(layer.byAttenuation ? kIdsThicknessByAttenuation : kIdsThicknessByVolume);
  const material::CalcTypes calc = layer.cal.GetCalcType();
  wxString type, analyte;
  // A fixed layer shows only that, whatever its calculation type, and its analyte column stays
  // empty. Otherwise type 0 prints concentration, 1 the thickness method, and 2 both texts joined;
  // another value leaves the column blank.
  if (layer.fixed) {
    type = LayersString(kIdsFixed);
  } else {
    switch (static_cast<int>(calc)) {
      case 0: type = LayersString(kIdsConcentration); break;
      case 1: type = thickness; break;
      case 2: type = LayersString(kIdsConcentrationAnd) + thickness; break;
      default: break;
    }
    if (static_cast<int>(calc) == 1 || static_cast<int>(calc) == 2)
      analyte = Wx(layer.byAttenuation ? layer.thicknessAnalyte : layer.cal.thicknessAnalyte);
  }
  return {Wx(layer.name), Wx(layer.cal.name), type, analyte};
}

namespace {

// A layer of no thickness that its calibration takes as infinitely thick
// (the base): the standards' table prints "Bulk" for it, not a thickness 0.
bool PrintsBulk(const assay::MaterialCal& layerCal, const material::Standard& entry) {
  return entry.thickness == 0.0 && !layerCal.IsThinFilm();
}

// The unit text of every thickness the standards' table prints, in order
// (standard by standard, layer by layer), each in its layer calibration's
// unit for the entry's density; a bulk layer prints no thickness.
std::vector<std::string> PrintedThicknessUnits(const layers::QntLayerCal& cal) {
  std::vector<std::string> units;
  for (const layers::LayerStandardCal& standard : cal.standards)
    for (size_t i = 0; i < cal.layers.size() && i < standard.layers.size(); ++i)
      if (!PrintsBulk(cal.layers[i].cal, standard.layers[i]))
        units.emplace_back(material::GetThickUnitsStr(standard.layers[i].density, cal.layers[i].cal.thicknessUnits));
  return units;
}

bool OneUnit(const std::vector<std::string>& units) {
  // All the texts are equal exactly when no two neighbours differ: A, A, B fails at the second
  // pair. An empty list also counts as one unit, which is why the heading tests for that
  // separately.
  return std::adjacent_find(units.begin(), units.end(), std::not_equal_to<>()) == units.end();
}

}  // namespace

// The heading and PrintLayerThicknessRow share one test, so the unit is printed either once in the
// heading or beside each thickness. When every layer is bulk there are no units, and neither place
// shows one.
wxString LayersCalTreeView::PrintThicknessesHeading() const {
  const layers::QntLayerCal* cal = GetLayersCal();
  const std::vector<std::string> units = cal ? PrintedThicknessUnits(*cal) : std::vector<std::string>();
  if (units.empty() || !OneUnit(units)) return LayersString(7109);
  return LayersString(7109) + " (" + Wx(units.front()) + ")";
}

std::vector<wxString> LayersCalTreeView::PrintLayerThicknessRow(unsigned index) const {
  const layers::QntLayerCal* cal = GetLayersCal();
  if (cal == nullptr || index >= cal->standards.size()) return {"", "", ""};
  const layers::LayerStandardCal& standard = cal->standards[index];
  // Taken over all the standards and not just this row, so that every row follows the same choice
  // as the heading.
  const bool eachWithUnit = !OneUnit(PrintedThicknessUnits(*cal));
  wxString thicknesses, densities;
  for (size_t i = 0; i < cal->layers.size(); ++i) {
    const assay::MaterialCal& lc = cal->layers[i].cal;
    const material::Standard* entry = i < standard.layers.size() ? &standard.layers[i] : nullptr;
    // The separators are added before a missing entry is skipped, so each value keeps its layer's
    // position. With three layers and a standard that has entries for two, both texts end in an
    // empty third place.
    if (i > 0) {
      thicknesses += " | ";
      densities += " | ";
    }
    if (entry == nullptr) continue;
    // Six significant digits are kept and trailing zeros dropped: 12.3456789 prints as 12.3457 and
    // 2.70 as 2.7.
    densities += wxString::Format("%0.6g", entry->density);
    if (PrintsBulk(lc, *entry)) {
      thicknesses += LayersString(7051);
      continue;
    }
    // The entry's own density decides between a length and a mass thickness.
    thicknesses += wxString::Format("%0.6g", entry->thickness * material::GetThickUnitsMul(entry->density, lc.thicknessUnits));
    if (eachWithUnit) thicknesses += " " + Wx(material::GetThickUnitsStr(entry->density, lc.thicknessUnits));
  }
  return {Wx(standard.name), thicknesses, densities};
}

namespace {

// The report of a multi-layer calibration: its name, the table of its
// layers and the table of its multi-layer standards, on the material
// printout's grid of lines.
struct ReportName {
  assay::MaterialCal named;
};

// ReportName has to stay the first base. Bases are constructed in the order listed, and
// MaterialPrintout's constructor is given the calibration held in it. The report keeps a reference
// to the tree view and asks it for the texts while painting, so the view must outlive the
// printout.
class LayersCalPrintout : private ReportName, public material::ui::MaterialPrintout {
public:
  LayersCalPrintout(const LayersCalTreeView& tree, const layers::QntLayerCal& cal)
      : MaterialPrintout(named, LayersString(kIdsPrintTitle)), tree_(tree), layers_(cal.GetNLayers()),
        standards_(static_cast<unsigned>(cal.standards.size())) {
    // The base needs a material calibration, so this stand-alone one carries just the multi-layer
    // calibration's name, which PrintContents prints on the first page.
    named.name = cal.name;
  }

protected:
  wxString PageHeading() const override { return LayersString(kIdsPrintTitle); }
  wxString PageTitle() const override { return LayersString(kIdsPrintSubtitle); }

  void PrintContents(Page& page) override {
    if (page.dc && page.page == 1) {
      page.dc->SetFont(page.normal);
      DrawText(*page.dc, LayersString(kIdsPrintName, Wx(named.name)), wxPoint(page.body.x, page.body.y));
    }
    page.lastLine = std::max(page.lastLine, 1u);
    PlotTableStruct table;
    material::ui::TableDrawStruct draw;
    unsigned line = 1;
    if (layers_ > 0) {
      PrintTitle(page, LayersString(kIdsPrintLayers), line, true);
      // Widths in average character widths, in about the proportions 40 : 40 :
      // 45 : 20 of the layers table, within the page.
      table.widths = {24, 24, 26, 16};
      line = PrintMatlTable(page, table, draw, {LayersString(kIdsColumnLayer), LayersString(kIdsColumnCalibration),
                             LayersString(kIdsColumnType), LayersString(kIdsColumnThicknessAnalyte)},
                            layers_, line + 2, Painter(false)) +
             2;
    }
    if (standards_ > 0) {
      PrintTitle(page, LayersString(kIdsPrintStandards), line, true);
      // Three columns of 30 give the same total of 90 as the four columns of the layers table, so
      // both tables come out equally wide.
      table.widths = {30, 30, 30};
      PrintMatlTable(page, table, draw, {LayersString(kIdsColumnName), tree_.PrintThicknessesHeading(), LayersString(kIdsColumnDensities)}, standards_,
                     line + 2, Painter(true));
    }
  }

private:
  std::function<void(wxDC&, const wxRect&, int, int, void*)> Painter(bool standards) {
    return [this, standards](wxDC& dc, const wxRect& cell, int row, int column, void* data) {
      auto* d = static_cast<material::ui::TableDrawStruct*>(data);
      // The row passed in counts from the first row of the part being drawn, so firstRow is added
      // to get the index in the calibration: firstRow 10 and row 2 give entry 12. The whole row's
      // texts are built again for each cell, and only the one for this column is drawn.
      const unsigned i = d->firstRow + static_cast<unsigned>(row);
      const std::vector<wxString> texts = standards ? tree_.PrintLayerThicknessRow(i) : tree_.PrintLayerRow(i);
      if (column >= 0 && static_cast<size_t>(column) < texts.size())
        DrawText(dc, texts[static_cast<size_t>(column)], wxPoint(cell.x + d->leftMargin, cell.y + cell.height / 4));
    };
  }

  const LayersCalTreeView& tree_;
  unsigned layers_, standards_;
};

}  // namespace

wxPrintout* LayersCalTreeView::OnCreatePrintout() {
  // A form that supplies its own printout comes first, then the base class for a material
  // calibration, and last the multi-layer report. Without any calibration the result is null. The
  // caller takes ownership of the new printout.
  if (MatlForm* form = GetForm())
    if (wxPrintout* own = form->CreateFormPrintout()) return own;
  if (GetCalMatl() != nullptr) return CalTreeView::OnCreatePrintout();
  const layers::QntLayerCal* cal = GetLayersCal();
  return cal ? new LayersCalPrintout(*this, *cal) : nullptr;
}

}  // namespace layersui
