/*
 * Shows a property sheet with one page of element data and a page for each cross section kind. The
 * pages share a single ElementSelection owned by RunElementBrowser: the element page writes it,
 * and the cross section pages read it. Nothing is pushed between pages; each one loads itself in
 * OnSetActive, which the sheet calls when the page comes to the front. A graph page computes its
 * curve there and hands the points over later, when the graph control asks for them to be drawn.
 */
#include "velrix/scienceui/elementbrowser.h"

#include <wx/bmpbuttn.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/printing.h"
#include "platform/numbers.h"
#include "velrix/scienceui/browsercommon.h"

namespace velrix {

namespace {

// The caption string with the first "%s" replaced by the name (the string
// may come from any module of the chain, so it is not used as a format).
wxString CaptionFor(const wxString& name) {
  wxString caption = BrowserString(kIdsBrowseProperties);
  // The last argument limits the replacement to the first match. A caption without "%s" is left
  // unchanged.
  caption.Replace("%s", name, false);
  return caption;
}

}  // namespace

// --- ElementTileButton -------------------------------------------------------

ElementTileButton::ElementTileButton(wxWindow* parent, wxWindowID id)
    : OwnerDrawButton(parent, id, wxEmptyString, wxDefaultPosition, wxSize(110, 110)),
      font_(wxFontInfo(33).FaceName("Arial")) {}

// Only the pointer is kept, so the element must outlive its display here. Null is allowed and
// leaves a blank tile.
void ElementTileButton::SetElement(const atomdata::Element* element) {
  element_ = element;
  Refresh();
}

std::string ElementTileButton::TileMarkup(const atomdata::Element& element) {
  return platform::FormatPrintf("\\u%d\\n%s\\u%0.6lg\\n", element.Z, element.symbol.c_str(), element.A);
}

void ElementTileButton::DrawItem(wxDC& dc, const wxRect& rect) {
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  dc.SetBrush(wxBrush(face));
  dc.SetPen(wxPen(face));
  // The background is painted before the test for an element, so an earlier tile is wiped even
  // when there is nothing to draw.
  dc.DrawRectangle(rect);
  if (!element_) return;
  dc.SetFont(font_);
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // The anchor is the middle of the bottom edge, and the alignment arguments make the text grow
  // upwards from there, centred.
  RenderMyRich(dc, wxPoint(rect.x + rect.width / 2, rect.GetBottom()), TileMarkup(*element_), 3,
               wxALIGN_CENTRE_HORIZONTAL, MyRichVAlign::Bottom);
}

// --- BrowseElementsPage ------------------------------------------------------

BrowseElementsPage::BrowseElementsPage(wxWindow* parent, ElementSelection* selection)
    : wxPanel(parent, IDD), selection_(selection) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* pick = new wxBoxSizer(wxHORIZONTAL);
  element_ = new wxChoice(this, IDC_ELEMENT);
  // The button starts without a picture; OnSetActive supplies it when the page is shown.
  table_ = new wxBitmapButton(this, IDC_PTABLE, wxBitmap());
  table_->SetToolTip("Periodic Table of the Elements");
  pick->Add(element_, 1, wxALIGN_CENTER_VERTICAL);
  pick->Add(table_, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
  top->Add(pick, 0, wxEXPAND | wxALL, 8);
  tile_ = new ElementTileButton(this, IDC_TILE);
  top->Add(tile_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
  name_ = new wxStaticText(this, IDC_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  top->Add(name_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  density_ = new wxStaticText(this, IDC_DENSITY, "Density:");
  boil_ = new wxStaticText(this, IDC_BOILPOINT, "Boil Point:");
  melt_ = new wxStaticText(this, IDC_MELTPOINT, "Melt Point:");
  for (wxStaticText* text : {density_, boil_, melt_}) top->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
  SetSizerAndFit(top);

  element_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeElement(); });
  table_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPeriodicTable(); });
}

// Rebuilds the element list each time the page is shown and then selects the shared element again
// by its symbol. With no shared element, only the button picture is set and the list is left as it
// was.
void BrowseElementsPage::OnSetActive() {
  table_->SetBitmap(BrowserIcon(kIdiPeriodicTable));
  if (!*selection_) return;
  element_->Clear();
  const auto dbase = atomdata::GetDBaseSnapshot();
  int position = 0;
  dbase->EnumElements([&](const atomdata::Element& element) {
    element_->Append(wxString::FromUTF8(element.symbol), reinterpret_cast<void*>(static_cast<intptr_t>(position++)));
    return true;
  });
  const int sel = element_->FindString(wxString::FromUTF8((*selection_)->symbol), true);
  // Selecting from code sends no event, so OnSelchangeElement is called afterwards to refresh the
  // tile, the labels and the caption.
  if (sel != wxNOT_FOUND) element_->SetSelection(sel);
  OnSelchangeElement();
}

// Makes the chosen element the shared selection, which the cross section pages read when they are
// next activated. If nothing is selected or the lookup fails, it returns before touching the
// selection or the labels.
void BrowseElementsPage::OnSelchangeElement() {
  const int sel = element_->GetSelection();
  if (sel == wxNOT_FOUND) return;
  const atomdata::Element* element =
      atomdata::GetDBase().GetElement(element_->GetString(static_cast<unsigned>(sel)).utf8_string());
  if (!element) return;
  *selection_ = element;
  tile_->SetElement(element);
  name_->SetLabel(wxString::FromUTF8(element->name));
  density_->SetLabel(wxString::FromUTF8(platform::FormatPrintf("Density: %0.6lg g/cm³", element->density)));
  boil_->SetLabel(wxString::FromUTF8(platform::FormatPrintf("Boil Point: %0.6lg K", element->boilingPoint)));
  melt_->SetLabel(wxString::FromUTF8(platform::FormatPrintf("Melt Point: %0.6lg K", element->meltingPoint)));
  if (wxWindow* sheet = wxGetTopLevelParent(this)) sheet->SetLabel(CaptionFor(wxString::FromUTF8(element->name)));
}

// The match is case-sensitive, unlike SelectElement in the overlaps dialog: "fe" does not find
// "Fe". A failed search changes nothing.
bool BrowseElementsPage::SelectSymbol(const wxString& symbol) {
  const int sel = element_->FindString(symbol, true);
  if (sel == wxNOT_FOUND) return false;
  element_->SetSelection(sel);
  OnSelchangeElement();
  return true;
}

void BrowseElementsPage::OnPeriodicTable() {
  wxString symbol;
  if (PickElementOnTable(this, symbol)) SelectSymbol(symbol);
}

void BrowseElementsPage::OnHelp() { RunHelp("Browse_Elements.htm"); }

// --- CrossSectionPage --------------------------------------------------------

CrossSectionPage::CrossSectionPage(wxWindow* parent, ElementSelection* selection, int titleId, int kind)
    : wxPanel(parent, IDD), selection_(selection), kind_(kind), title_(BrowserString(titleId)) {
  graph_.Create(wxBORDER_SUNKEN, wxRect(7, 7, 480, 360), this, IDC_GRAPH);
  auto* top = new wxBoxSizer(wxVERTICAL);
  // The graph may fail to be created. The page then stays empty, and OnSetActive returns at once.
  if (graph_) {
    graph_.GetWindow()->SetMinSize(wxSize(480, 360));
    top->Add(graph_.GetWindow(), 1, wxEXPAND | wxALL, 7);
  }
  SetSizerAndFit(top);
  // The graph control's parent is this page, so its notifications are handled here, including the
  // request to draw the plot.
  Bind(platform::ui::EVT_CONTROL_NOTIFY, &CrossSectionPage::OnGraphNotify, this);
}

void CrossSectionPage::OnSetActive() {
  if (!graph_) return;
  graph_.SetNumGraphs(1, 5);
  plotix::PlotixWindow* control = graph_.GetControl();
  // The font is set only if the control has none yet, so coming back to the page does not set it
  // again.
  if (control && !control->GetControlFont().IsOk()) {
    graphFont_ = GetFont();
    graphFont_.SetFaceName("Arial");
    control->SetControlFont(graphFont_, false);
  }
  // Computed anew at each activation, because the element may have been changed on the first page
  // since the last visit.
  curve_ = *selection_ ? BuildCrossSectionCurve(**selection_, kind_) : CrossSectionCurve{};

  std::string energyName = "Energy (keV)";
  plotix::AxisPropsStruct x;
  x.mask = plotix::PLOTIX_AXIS_RANGE | plotix::PLOTIX_AXIS_LOG | plotix::PLOTIX_AXIS_NAME;
  x.min = 1.0;
  x.max = 1000.0;
  x.isLog = true;
  // The axis record holds a bare pointer into the local string, so the string has to live until
  // SetAxisProps has been called.
  x.name = energyName.data();
  // The energy axis is set without a redraw. The second axis asks for one, so the graph is drawn
  // after both are in place.
  x.redraw = false;
  graph_.SetAxisProps(0, &x);
  if (curve_.mu.empty()) return;
  std::string muName = CrossSectionAxisName(kind_);
  // Starts as a copy of the energy axis, so the mask and the logarithmic setting carry over and
  // only the range, name and redraw flag differ.
  plotix::AxisPropsStruct y = x;
  y.min = curve_.muMin;
  y.max = curve_.muMax;
  y.name = muName.data();
  y.redraw = true;
  graph_.SetAxisProps(1, &y);
}

void CrossSectionPage::OnGraphNotify(platform::ui::ControlNotifyEvent& event) {
  // Other codes, and notifications from other windows, are passed on to whoever else handles them.
  if (event.Code() != plotix::PLOTIX_N_DRAWGRAPH || event.Sender() != graph_.GetWindow()) {
    event.Skip();
    return;
  }
  const auto* paint = event.Record<plotix::PLOTIX_PAINT>();
  plotix::DrawPlotStruct plot;
  plot.lineWidth = 1;
  plot.lineColour = platform::ui::MakeColorRef(128, 128, 128);
  plot.circleRadius = 5;
  plot.circleWidth = 1;
  plot.circleColour = platform::ui::MakeColorRef(255, 0, 0);
  plot.hdc = paint->hdc;
  plot.attribDC = paint->attribDC;
  // The points are base-10 logarithms, while the axis ranges were given in plain units with isLog
  // set. The pointers lead straight into curve_, which must not change while DrawPlot runs.
  plot.x = curve_.logEnergy.data();
  plot.y = curve_.logMu.data();
  plot.count = static_cast<std::uint32_t>(curve_.logEnergy.size());
  plot.drawLines = true;
  plot.drawCircles = false;
  graph_.DrawPlot(static_cast<unsigned>(paint->graph), &plot);
  event.SetReply(1);
}

void CrossSectionPage::OnHelp() { RunHelp("View_Cross_Section.htm"); }

// --- ElementBrowserSheet -----------------------------------------------------

ElementBrowserSheet::ElementBrowserSheet(wxWindow* parent, ElementSelection* selection) {
  Create(parent, wxID_ANY, BrowserString(kIdsBrowseProperties));
  CreateButtons(wxOK | wxHELP);
  wxBookCtrlBase* book = GetBookCtrl();
  elements_ = new BrowseElementsPage(book, selection);
  wxVector<wxBitmapBundle> images;
  images.push_back(wxBitmapBundle(BrowserIcon(kIdiBrowseElements)));
  book->SetImages(images);
  book->AddPage(elements_, BrowseElementsPage::Title(), true, 0);
  // The order here is the order of the tabs. Entry i becomes book page i + 1, because the element
  // page takes position 0; page 3, for example, is cross_[2], the incoherent curve.
  const std::pair<int, int> kinds[kCrossPages] = {{kIdsScatterMu, kScatterMu},
                                                  {kIdsCoherentMu, kCoherentMu},
                                                  {kIdsIncoherentMu, kIncoherentMu},
                                                  {kIdsPhotoMu, kPhotoMu},
                                                  {kIdsTotalMu, kTotalMu}};
  for (size_t i = 0; i < kCrossPages; ++i) {
    cross_[i] = new CrossSectionPage(book, selection, kinds[i].first, kinds[i].second);
    book->AddPage(cross_[i], cross_[i]->Title());
  }
  // Bound only after the pages are added, so page changes during construction do not reach
  // Activate; the call at the end of the constructor loads the first page. The event object is
  // compared because book events from child windows can travel up to this handler.
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
    if (e.GetEventObject() == GetBookCtrl() && e.GetSelection() != wxNOT_FOUND)
      Activate(static_cast<size_t>(e.GetSelection()));
    e.Skip();
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const int page = GetBookCtrl()->GetSelection();
    // Help goes to the visible page. With no page selected the index is -1, and neither branch
    // runs.
    if (page == 0)
      elements_->OnHelp();
    else if (page > 0)
      cross_[page - 1]->OnHelp();
  }, wxID_HELP);
  LayoutDialog();
  Activate(0);
}

void ElementBrowserSheet::ShowPage(size_t i) {
  // ChangeSelection sends no page event, so the page is loaded here.
  GetBookCtrl()->ChangeSelection(i);
  Activate(i);
}

// Translates a book position into a page object and loads it. Positions beyond the last cross
// section page are ignored.
void ElementBrowserSheet::Activate(size_t i) {
  if (i == 0)
    elements_->OnSetActive();
  else if (i <= kCrossPages)
    cross_[i - 1]->OnSetActive();
}

void RunElementBrowser(wxWindow* parent) {
  if (!LoadUserElementDatabase()) return;
  // The sheet and its pages hold a pointer to this local variable. It is declared before the
  // sheet, so it is still there when the sheet is destroyed.
  ElementSelection selection = atomdata::GetDBase().GetElement(0u);
  ElementBrowserSheet sheet(parent, &selection);
  sheet.ShowModal();
}

}  // namespace velrix
