// The element browser: a modal property sheet over one element of the
// database of the elements. The Browse Elements page picks the element and
// shows its tile, name, density and boiling and melting points; five View
// Cross-Section pages plot one mass attenuation coefficient of the same
// element against energy on logarithmic axes. All pages share one selection,
// so choosing an element on the first page changes what the others plot
// when they are next shown.
#pragma once

#include <string>

#include <wx/font.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include "atomdata/atomdata.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "platform/ui/notify.h"
#include "plotix/ui/cmn_plotix.h"
#include "velrix/scienceui/crosssection.h"

class wxBitmapButton;
class wxChoice;
class wxStaticText;

namespace velrix {

// The selection the pages share: the element shown (null: none).
using ElementSelection = const atomdata::Element*;

// The tile of an element: superscript atomic number, the symbol and the
// superscript atomic weight; an empty tile shows only the button face.
class ElementTileButton : public OwnerDrawButton {
public:
  ElementTileButton(wxWindow* parent, wxWindowID id);
  void SetElement(const atomdata::Element* element);
  const atomdata::Element* GetElement() const { return element_; }
  void DrawItem(wxDC& dc, const wxRect& rect) override;
  // The MyRich label of the tile.
  static std::string TileMarkup(const atomdata::Element& element);

private:
  const atomdata::Element* element_ = nullptr;
  wxFont font_;
};

class BrowseElementsPage : public wxPanel {
public:
  enum {
    IDD = 2102,
    IDC_ELEMENT = 2601,
    IDC_TILE = 2602,
    IDC_NAME = 2603,
    IDC_DENSITY = 2604,
    IDC_BOILPOINT = 2605,
    IDC_MELTPOINT = 2606,
    IDC_PTABLE = 2718,
  };

  BrowseElementsPage(wxWindow* parent, ElementSelection* selection);
  static wxString Title() { return "Browse Elements"; }

  // Loading the controls, each time the page is shown: the list of every
  // element of the database with the shared element selected.
  void OnSetActive();
  void OnSelchangeElement();
  void OnPeriodicTable();
  // Selects the symbol in the list (exact) and shows it; false when the
  // list lacks it.
  bool SelectSymbol(const wxString& symbol);
  void OnHelp();

  wxChoice* ElementList() const { return element_; }
  ElementTileButton* Tile() const { return tile_; }
  wxStaticText* NameText() const { return name_; }
  wxStaticText* DensityText() const { return density_; }
  wxStaticText* BoilPointText() const { return boil_; }
  wxStaticText* MeltPointText() const { return melt_; }

private:
  ElementSelection* selection_;
  wxChoice* element_ = nullptr;
  ElementTileButton* tile_ = nullptr;
  wxStaticText* name_ = nullptr;
  wxStaticText* density_ = nullptr;
  wxStaticText* boil_ = nullptr;
  wxStaticText* melt_ = nullptr;
  wxBitmapButton* table_ = nullptr;
};

class CrossSectionPage : public wxPanel {
public:
  enum { IDD = 2115, IDC_GRAPH = 2706 };

  // titleId names the page's tab; kind is a CrossSectionKind.
  CrossSectionPage(wxWindow* parent, ElementSelection* selection, int titleId, int kind);

  wxString Title() const { return title_; }
  int Kind() const { return kind_; }
  // Loading the controls, each time the page is shown: one graph with zoom
  // depth 5, the curve of the shared element and the axes' ranges.
  void OnSetActive();
  void OnHelp();

  const CrossSectionCurve& Curve() const { return curve_; }
  const CmnPlotix& Graph() const { return graph_; }

private:
  void OnGraphNotify(platform::ui::ControlNotifyEvent& event);

  ElementSelection* selection_;
  int kind_;
  wxString title_;
  CmnPlotix graph_;
  CrossSectionCurve curve_;
  wxFont graphFont_;
};

class ElementBrowserSheet : public wxPropertySheetDialog {
public:
  // The pages in order: Browse Elements, then Scatter, Coherent,
  // Incoherent, Photo and Total coefficients.
  ElementBrowserSheet(wxWindow* parent, ElementSelection* selection);

  BrowseElementsPage* ElementsPage() const { return elements_; }
  CrossSectionPage* CrossPage(size_t i) const { return cross_[i]; }
  static constexpr size_t kCrossPages = 5;
  // Shows page i as the user's tab click does.
  void ShowPage(size_t i);

private:
  void Activate(size_t i);

  BrowseElementsPage* elements_ = nullptr;
  CrossSectionPage* cross_[kCrossPages] = {};
};

// The Tools command: loads the user's database of the elements (nothing
// happens when that fails) and runs the sheet on its first element.
void RunElementBrowser(wxWindow* parent);

}  // namespace velrix
