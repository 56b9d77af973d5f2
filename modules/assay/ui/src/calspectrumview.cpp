/*
 * Draws the host's selected spectrum with a coloured label for each analyte measured on its
 * acquisition template, and edits the marked peaks through a context menu. The view holds no
 * spectrum of its own: it asks its CalSpectrumHost for the entry at each use and keeps a snapshot
 * to detect changes. An edit changes the marked peaks, then sends a kHintMarkedPeaks hint;
 * CalEDSView answers it by having the host update the template before the base class handles the
 * hint. A CalSpectrumPane owns the view, and must set its host, document and key before creating
 * its window.
 */
#include "assayui/calspectrumview.h"

#include <wx/menu.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "material/ui/materialtree.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graph_dc.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edsdoc.h"

namespace assay::ui {

namespace {

// Holds the dialog function that SetEditLineDialog installs. It is empty until then, and while it
// is empty Edit Line stays disabled and OnCalEDSEdit returns early.
EditLineDialog& LineDialog() {
  static EditLineDialog dialog;
  return dialog;
}

// Bounds pixel positions computed from energies and intensities: a point far outside a zoomed
// plot, say 1,000,000, is drawn at 32000 instead of being passed on as it is.
constexpr int kClampPixels = 32000;
int ClampPixel(int v) { return std::clamp(v, -kClampPixels, kClampPixels); }

}  // namespace

void SetEditLineDialog(EditLineDialog dialog) { LineDialog() = std::move(dialog); }

// Takes the analytes whose instrumentName equals the template and inserts them in rising energy.
// The order is a rule for the callers: DrawGraph stops at the first label beyond the plot, and a
// label's position also picks its colour and its "Set to" command.
std::vector<AnalyteLabel> BuildAnalyteLabels(const MaterialCal& cal, const std::string& templateName) {
  std::vector<AnalyteLabel> labels;
  for (unsigned i = 0; i < cal.GetNAnalytes(); ++i) {
    const material::BaseAnalyteCal& a = cal.GetBaseCalAnalyte(i);
    if (a.instrumentName != templateName) continue;
    const AnalyteLabel label{a.element, a.peakEnergy, a.peakWidth};
    // Before the first label of higher energy: equal energies keep the
    // calibration's order.
    auto at = std::find_if(labels.begin(), labels.end(),
                           [&label](const AnalyteLabel& l) { return l.energyKeV > label.energyKeV; });
    labels.insert(at, label);
  }
  return labels;
}

// Converts twips (1440 to the inch) to device units, where a metafile counts 2540 units to the
// inch. For 30 twips at 96 ppi: (2880 + 720) / 1440 = 2 pixels; in a metafile (76200 + 720) / 1440
// = 53. The result is at least 1, so a thin line still shows.
int LabelBarThickness(int twips, int ppiY, plotix::RenderTypes type) {
  const long long per = type == plotix::renderMetafile ? 2540 : ppiY;
  // MulDiv: rounded to the nearest.
  const long long d = (static_cast<long long>(twips) * per + 720) / 1440;
  return d <= 1 ? 1 : static_cast<int>(d);
}

// --- BaseCalEDSView -------------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(BaseCalEDSView, velrixeds::BaseEDSView);

velrixeds::EDSGraphProps& BaseCalEDSView::GetGraphProps() {
  // One record for every spectrum view of the module, for as long as the
  // module is loaded.
  static velrixeds::EDSGraphProps props;
  return props;
}

// Returns the position of the first label with this symbol, or -1 for null or no match. An element
// with several labels is found at its lowest energy.
int BaseCalEDSView::FindEl(const char* symbol) {
  if (!symbol) return -1;
  for (size_t i = 0; i < labels_.size(); ++i)
    if (labels_[i].symbol == symbol) return static_cast<int>(i);
  return -1;
}

// Rebuilds the labels from the host's calibration. With a template selected but no calibration the
// list ends up empty, and DrawGraph then adds nothing to the base graph.
void BaseCalEDSView::LoadList() {
  if (!host_ || !GetAcqTmpl()) return;
  labels_.clear();
  const MaterialCal* cal = host_->GetSpectrumCal();
  if (!cal) return;
  labels_ = BuildAnalyteLabels(*cal, GetAcqTmpl());
}

// Saving compares the spectrum with the snapshot and tells the host if they differ; loading takes
// a new snapshot and redraws. The labels are loaded before the redraw because DrawGraph reads
// them. Having no host or spectrum counts as success, so an empty view does not hold up a form.
bool BaseCalEDSView::UpdateData(bool save) {
  velrixeds::Spectrum* s = GetEDS();
  if (!host_ || !s) return true;
  if (save) {
    if (snapshot_ != *s) host_->SpectrumChanged();
    return true;
  }
  snapshot_ = *s;
  LoadList();
  OnInitialUpdate();
  RedrawGraph(nullptr, false);
  return true;
}

void BaseCalEDSView::DrawGraph(platform::ui::GraphDC& dc, const platform::ui::Rect& plotArea,
                               const plotix::AxisProps& axis, plotix::RenderTypes type) {
  BaseEDSView::DrawGraph(dc, plotArea, axis, type);
  velrixeds::Spectrum* s = GetEDS();
  plotix::PlotixHandle graph = GetControl();
  if (!s || !graph || labels_.empty()) return;
  const velrixeds::EDSViewContext& context = velrixeds::GetEDSViewContext();
  // Intensities are divided by the live time when the graph shows counts per second. A live time
  // of 0 leaves them as counts and avoids a division by zero.
  const double divisor = s->showCPS && s->liveTime != 0.0 ? s->liveTime : 1.0;
  const int ppiY = std::max(1, dc.DC().GetPPI().y);
  const int d = LabelBarThickness(context.GetMarkedPkSettings().lineThickness, ppiY, type);
  const int h = d / 2;

  const platform::ui::GraphDC::State kept = dc.Save();
  const velrix::DisplayProps display = context.GetDisplayProps(type != plotix::renderScreen, ppiY);
  dc.SetFont(MakeFontFromLogFont(display.smallCaptionFont));
  const platform::ui::TextMetrics m = dc.Metrics();
  const int textHeight = m.height;

  // The window of energies drawn, a little wider than the plot so that
  // labels at its edges are not cut off.
  const int width = plotArea.Width();
  const int wide = std::max(2 * m.ascent, h);
  // The axis may run in channels or in keV, while labels are kept in keV. These two helpers
  // convert in opposite directions, so the window test works in keV and the drawing in pixels.
  // GetBinNum and GetI are given the energy times 1000.
  auto toKeV = [s](double x) { return s->xChannels ? ChannelToKeV(x, s->gain, s->offset) : x; };
  const double lo = toKeV(plotix::GetXData(graph, 0, -std::max(m.descent, h + 1)));
  const double hi = toKeV(plotix::GetXData(graph, 0, width + wide));
  auto xOf = [s, graph](double keV) {
    const double x = s->xChannels ? s->GetBinNum(keV * 1000.0) : keV;
    return ClampPixel(plotix::GetX(graph, 0, x));
  };
  const velrix::ElementSetSettings colours = context.GetElementSetSettings();
  for (size_t i = 0; i < labels_.size(); ++i) {
    const AnalyteLabel& label = labels_[i];
    // Labels are sorted by energy, so one below the window is skipped and the first one above it
    // ends the loop. The colour depends on the position in the whole list, so it does not change
    // when zooming hides other labels.
    if (label.energyKeV < lo) continue;
    if (label.energyKeV > hi) break;
    const wxColour colour = platform::ui::ToWxColour(colours.colours[static_cast<size_t>(LabelColourIndex(static_cast<int>(i)))]);
    dc.SetTextColour(colour);
    double y = s->GetI(label.energyKeV * 1000.0) / divisor;
    // On a logarithmic axis the height is the power of ten: 100 gives 2. Zero or less has no
    // logarithm and is placed at -5.
    if (s->logY) y = y > 0.0 ? std::log10(y) : -5.0;
    const int a = ClampPixel(plotix::GetY(graph, 0, y));
    const int b = xOf(label.energyKeV);
    // The upright bar is centred two pixels right of the energy: with d = 5 and h = 2 it runs from
    // b to b + 5. The level bar below spans the energy plus and minus the width.
    dc.FillRect(b + 2 - h, a, b + 2 - h + d, a + textHeight, colour);
    dc.TextOut(b + 2, a + textHeight, wxString::FromUTF8(label.symbol), platform::ui::TA_BOTTOM | platform::ui::TA_CENTER);
    const int x1 = xOf(label.energyKeV - label.widthKeV) + 2;
    const int x2 = xOf(label.energyKeV + label.widthKeV) + 2;
    dc.FillRect(x1, a + textHeight / 2, x1 + (x2 - x1 + 1), a + textHeight / 2 + d, colour);
  }
  dc.Restore(kept);
}

// Remembers the marked peak nearest the click in selectedPk_, which the menu and the commands then
// use. A chooser_, when set, picks the command in place of the popup menu. Each path returns
// false, also after a command has run.
bool BaseCalEDSView::RShiftDown(const platform::ui::Rect& plot, const wxPoint& point) {
  velrixeds::Spectrum* s = GetEDS();
  plotix::PlotixHandle graph = GetControl();
  if (!host_ || !s || !graph || !plot.Contains(point.x, point.y)) return false;
  double e = plotix::GetXData(graph, 0, point.x - plot.left);
  if (s->xChannels) e = ChannelToKeV(e, s->gain, s->offset);
  selectedPk_ = s->markedPks.FindNearestPk(e);
  if (selectedPk_ < 0) return false;
  std::unique_ptr<wxMenu> menu = BuildPeakMenu();
  int id = wxID_NONE;
  if (chooser_) {
    id = chooser_(*menu, point);
  } else if (wxWindow* window = GetGraph().GetWindow()) {
    id = window->GetPopupMenuSelectionFromUser(*menu, point);
  }
  if (id != wxID_NONE) RunPeakCommand(id - velrix::ToWxId(0));
  return false;
}

std::unique_ptr<wxMenu> BaseCalEDSView::BuildPeakMenu() {
  auto menu = std::make_unique<wxMenu>();
  velrixeds::Spectrum* s = GetEDS();
  // The element is read only while selectedPk_ is inside the list; otherwise it stays empty and
  // "Set to None" is ticked. Both an empty symbol and a single space mean no analyte here.
  const bool valid = s && selectedPk_ >= 0 && static_cast<unsigned>(selectedPk_) < s->markedPks.GetNumPks();
  const std::string element = valid ? s->markedPks.GetPk(static_cast<unsigned>(selectedPk_)).elementSymbol : "";
  menu->Append(velrix::ToWxId(ID_CALEDS_EDIT), "Edit Line", "Edit nearest marked line");
  menu->Append(velrix::ToWxId(ID_CALEDS_REMOVE), "Remove Line", "Remove nearest marked line");
  menu->AppendSeparator();
  menu->AppendCheckItem(velrix::ToWxId(ID_CALEDS_SET_NONE), "Set to None", "Clear assignment of line to no analyte");
  menu->Check(velrix::ToWxId(ID_CALEDS_SET_NONE), element.empty() || element == " ");
  // One item per label, as many as the command range holds.
  const size_t shown = std::min(labels_.size(), static_cast<size_t>(kMaxMenuAnalytes));
  for (size_t i = 0; i < shown; ++i) {
    const int id = velrix::ToWxId(ID_CALEDS_SET_FIRST + static_cast<int>(i));
    menu->AppendCheckItem(id, wxString::Format("Set to %s", wxString::FromUTF8(labels_[i].symbol)),
                          "Assign marked line to analyte");
    menu->Check(id, element == labels_[i].symbol);
  }
  for (wxMenuItem* item : menu->GetMenuItems())
    if (!item->IsSeparator()) item->Enable(IsPeakCommandEnabled(item->GetId() - velrix::ToWxId(0)));
  return menu;
}

bool BaseCalEDSView::IsPeakCommandEnabled(int command) const {
  if (selectedPk_ < 0) return false;
  if (command == ID_CALEDS_EDIT) {
    // Editing needs the line dialog and a marked line of the template.
    auto* self = const_cast<BaseCalEDSView*>(this);
    const TemplateLinesStruct* lines = self->GetLines();
    return LineDialog() != nullptr && lines && lines->GetNLines() > 0;
  }
  return true;
}

void BaseCalEDSView::RunPeakCommand(int command) {
  // The enabled state is tested again here, so a command that arrives without the menu obeys the
  // same rule.
  if (!IsPeakCommandEnabled(command)) return;
  if (command == ID_CALEDS_EDIT)
    OnCalEDSEdit();
  else if (command == ID_CALEDS_REMOVE)
    OnCalEDSRemove();
  else if (command == ID_CALEDS_SET_NONE)
    OnCalEDSSetAnalyteNone();
  else if (command >= ID_CALEDS_SET_FIRST && command <= ID_CALEDS_SET_LAST)
    OnCalEDSSetAnalyte(command);
}

bool BaseCalEDSView::ClearMarkedPeaks() {
  velrixeds::Spectrum* s = GetEDS();
  if (!s) return false;
  s->markedPks.ClearPks();
  SendPeaksChanged();
  return true;
}

void BaseCalEDSView::SendPeaksChanged() {
  // The key and hint live on this stack frame, so receivers must be done with them when the update
  // call returns.
  velrixeds::EDSViewKey key(GetKey());
  ViewHint hint(kHintMarkedPeaks, &key);
  // Through the document the tree hears it, and hands it on to this view
  // as the form beside it; without a document the view hears it at once.
  if (hintDocument_)
    hintDocument_->UpdateAllViews(nullptr, &hint);
  else
    OnUpdate(nullptr, &hint);
}

void BaseCalEDSView::OnCalEDSEdit() {
  velrixeds::Spectrum* s = GetEDS();
  TemplateLinesStruct* lines = GetLines();
  const char* templ = GetAcqTmpl();
  if (!s || !lines || !templ || selectedPk_ < 0 || static_cast<unsigned>(selectedPk_) >= s->markedPks.GetNumPks() ||
      !LineDialog())
    return;
  velrixeds::MarkedPk& pk = s->markedPks.GetPk(static_cast<unsigned>(selectedPk_));
  const int b = lines->FindNearestLine(pk.energy);
  if (b < 0) return;
  // The dialog edits a copy, so cancelling changes nothing. The line offered is the template line
  // nearest the peak's energy. The third test below lets a peak take the line's element even when
  // the dialog changed nothing, as for a peak whose element differs from that line's.
  EditedLine edited{lines->GetLine(static_cast<unsigned>(b)), templ};
  const EditedLine before = edited;
  std::vector<std::string> elements;
  for (const AnalyteLabel& l : labels_) elements.push_back(l.symbol);
  if (!LineDialog()({templ}, elements, edited, GetGraph().GetWindow())) return;
  if (edited.line != before.line || edited.templateName != before.templateName ||
      pk.elementSymbol != edited.line.GetElement()) {
    pk.elementSymbol = edited.line.GetElement();
    pk.energy = edited.line.energy;
    pk.lineName = edited.line.GetLine();
    SendPeaksChanged();
  }
}

void BaseCalEDSView::OnCalEDSRemove() {
  velrixeds::Spectrum* s = GetEDS();
  if (!s || selectedPk_ < 0 || static_cast<unsigned>(selectedPk_) >= s->markedPks.GetNumPks()) return;
  s->markedPks.RemovePk(static_cast<unsigned>(selectedPk_));
  SendPeaksChanged();
}

void BaseCalEDSView::OnCalEDSSetAnalyteNone() {
  velrixeds::Spectrum* s = GetEDS();
  if (!s || selectedPk_ < 0 || static_cast<unsigned>(selectedPk_) >= s->markedPks.GetNumPks()) return;
  // A single space records a deliberate "no analyte". CalTreeView::UpdateTemplatePksWithSpectrum
  // fills in empty symbols by energy, so an empty string here would be assigned an analyte again.
  s->markedPks.GetPk(static_cast<unsigned>(selectedPk_)).elementSymbol.assign(1, ' ');
  SendPeaksChanged();
}

void BaseCalEDSView::OnCalEDSSetAnalyte(int command) {
  velrixeds::Spectrum* s = GetEDS();
  // The command's distance from ID_CALEDS_SET_FIRST is the label's position: first + 2 assigns
  // labels_[2]. BuildPeakMenu numbers its items the same way, so the two must change together.
  const int i = command - ID_CALEDS_SET_FIRST;
  if (!host_ || !s || selectedPk_ < 0 || static_cast<unsigned>(selectedPk_) >= s->markedPks.GetNumPks() || i < 0 ||
      static_cast<size_t>(i) >= labels_.size())
    return;
  s->markedPks.GetPk(static_cast<unsigned>(selectedPk_)).elementSymbol = labels_[static_cast<size_t>(i)].symbol;
  SendPeaksChanged();
}

// --- CalEDSView and AssayView ---------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CalEDSView, BaseCalEDSView);
wxIMPLEMENT_DYNAMIC_CLASS(AssayView, CalEDSView);

velrixeds::Spectrum* CalEDSView::GetEDS() {
  SpectrumStruct* entry = host_ ? host_->GetSelectedSpectrum() : nullptr;
  return entry ? &entry->spectrum : nullptr;
}

const char* CalEDSView::GetAcqTmpl() {
  SpectrumStruct* entry = host_ ? host_->GetSelectedSpectrum() : nullptr;
  return entry ? entry->name.c_str() : nullptr;
}

TemplateLinesStruct* CalEDSView::GetLines() {
  MaterialCal* cal = host_ ? host_->GetSpectrumCal() : nullptr;
  const char* templ = GetAcqTmpl();
  if (!cal || !templ) return nullptr;
  const int t = cal->FindTemplate(templ);
  return t >= 0 ? &cal->GetTemplate(static_cast<unsigned>(t)).lines : nullptr;
}

void CalEDSView::OnUpdate(wxView* sender, wxObject* hint) {
  // The host updates the template's lines first, so that the base class handles the hint with the
  // template already in step with the peaks.
  const ViewHint* wrapped = ViewHint::From(hint);
  if (wrapped && wrapped->Hint() == kHintMarkedPeaks && host_ && host_->GetSpectrumCal()) {
    if (SpectrumStruct* entry = host_->GetSelectedSpectrum())
      host_->UpdateTemplatePksWithSpectrum(entry->spectrum, entry->name);
  }
  BaseCalEDSView::OnUpdate(sender, hint);
}

// --- the panes ---------------------------------------------------------------------

wxIMPLEMENT_ABSTRACT_CLASS(CalSpectrumPane, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CalEDSPane, CalSpectrumPane);
wxIMPLEMENT_DYNAMIC_CLASS(AssayPane, CalSpectrumPane);

CalSpectrumPane::~CalSpectrumPane() { delete view_; }

void CalSpectrumPane::OnFormUpdate(wxObject* hint) {
  if (!view_) return;
  view_->OnUpdate(nullptr, hint);
  // A change of the calibration without a hint of the graph's own (marks
  // set from the analytes, line intensities fitted, a standard edited) may
  // have changed what the shown spectrum draws: its labels and graph are
  // drawn again.
  if (!ViewHint::From(hint)) {
    view_->LoadList();
    view_->RedrawGraph(nullptr, false);
  }
}

bool CalSpectrumPane::CreateForm(wxWindow* parent, wxWindowID id, material::ui::BaseMatlTreeView* tree) {
  if (!Create(parent, id)) return false;
  // A null tree gives a null document and host. A tree that does not implement CalSpectrumHost
  // also gives a null host, and the view then shows no spectrum.
  return Attach(tree ? tree->GetDocument() : nullptr, dynamic_cast<CalSpectrumHost*>(tree));
}

bool CalSpectrumPane::Attach(wxDocument* document, CalSpectrumHost* host) {
  // The pane stores the view only once its window exists; on failure the view is deleted here and
  // view_ is left alone, so the destructor does not delete it again. Loading comes last, when
  // there is a window to draw in.
  BaseCalEDSView* view = MakeView();
  view->SetHost(host);
  view->SetHintDocument(document);
  // A key of its own, so that the view's hints reach only itself.
  static int nextKey = 1000;
  view->SetKey(nextKey++);
  if (!view->CreatePane(this, wxID_ANY)) {
    delete view;
    return false;
  }
  view_ = view;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view->GetPaneWindow(), 1, wxEXPAND);
  SetSizer(sizer);
  Layout();
  view->UpdateData(false);
  return true;
}

bool CalSpectrumPane::UpdateData(bool saveAndValidate) {
  return !view_ || view_->UpdateData(saveAndValidate);
}

wxClassInfo* GetCalEDSView() { return CLASSINFO(CalEDSPane); }
wxClassInfo* GetAssayViewClass() { return CLASSINFO(AssayPane); }

}  // namespace assay::ui
