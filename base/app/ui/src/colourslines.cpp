/*
 * Builds the page that edits the colours and line thicknesses of a graph, saves it, and converts
 * between stored twips and the points shown to the user. Two tables pair controls with the
 * GraphProps member they edit: the constructor fills the controls from them and
 * TransferDataFromWindow walks them again to write back. Overlay colours are edited in overlays_
 * and reach props_ in that same save. The functions at the end turn the font properties into a
 * list of selectors and back, matching entries by position.
 */
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <climits>
#include <cmath>

#include "kolmmfc/ui/docframework.h"
#include "platform/numbers.h"
#include "velrix/pages/optionpages.h"
#include "pagehelpers.h"

namespace velrix::pages {

using detail::TheVelrixApp;
using detail::ToColour;
using detail::FromColour;

namespace {

struct SwatchRow {
  const char* label;
  int swatch;
  int edit;
  ColourRef GraphProps::*member;
};

// Construction and saving both run over this table, so a row added here is shown, bound to its
// editor and saved without further code.
const SwatchRow kSwatches[] = {
    {"Graduation Line Colour:", IDC_GRADLINE_COLOUR, IDC_GRADLINE_EDIT, &GraphProps::gradLineColour},
    {"Plotted Line Colour:", IDC_PLOTLINE_COLOUR, IDC_PLOTLINE_EDIT, &GraphProps::plotLineColour},
    {"Plotted Circle Colour:", IDC_CIRCLE_COLOUR, IDC_CIRCLE_EDIT, &GraphProps::circleColour},
    {"Axis Colour:", IDC_AXIS_COLOUR, IDC_AXIS_EDIT, &GraphProps::axisColour},
    {"Graph Window Colour:", IDC_WINDOW_COLOUR, IDC_WINDOW_EDIT, &GraphProps::windowBackground},
    {"Graph Background Colour:", IDC_BACKGROUND_COLOUR, IDC_BACKGROUND_EDIT, &GraphProps::graphBackground},
};

struct ThicknessRow {
  const char* label;
  int edit;
  int GraphProps::*member;
};

// The position of a row is also the index of its parsed value while TransferDataFromWindow holds
// the numbers back.
const ThicknessRow kThicknesses[] = {
    {"Axis Thickness (pt):", IDC_AXIS_THICKNESS, &GraphProps::axisThickness},
    {"Plotted Line Thickness (pt):", IDC_PLOTLINE_THICKNESS, &GraphProps::plotLineThickness},
    {"Graduation Line Thickness (pt):", IDC_GRAD_THICKNESS, &GraphProps::gradThickness},
    {"Data Point Circle Radius (pt):", IDC_CIRCLE_RADIUS, &GraphProps::circleRadius},
    {"Data Point Circle Thickness (pt):", IDC_CIRCLE_THICKNESS, &GraphProps::circleThickness},
};


}  // namespace

// A twip is a twentieth of a point, so 15 twips show as 0.75.
wxString TwipsAsPoints(int twips) { return wxString::FromUTF8(platform::FormatG(twips * 0.05, 6)); }

// On false, twips keeps its old value. Blanks around the number are allowed; text that does not
// parse, infinities and NaN are refused.
bool ParsePointsAsTwips(const wxString& text, int& twips) {
  double points = 0;
  if (!platform::ParseDouble(text.Strip(wxString::both).utf8_string(), points) || !std::isfinite(points))
    return false;
  // The range is tested on the double, because converting a double that an int cannot hold is
  // undefined. For 1.5 points the tested value is 30.
  const double t = std::round(points * 20.0);
  if (t > INT_MAX || t < INT_MIN) return false;
  twips = PointsToTwips(points);
  return true;
}

// Borrows the sixteen custom colour slots of the toolkit's colour dialog as the list to edit; the
// main colour chosen there is not used. On Cancel the array is untouched and the answer is false.
bool EditCustomColours(wxWindow* parent, std::array<ColourRef, 16>& colours) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(*wxBLACK);
  for (int i = 0; i < 16; ++i) data.SetCustomColour(i, ToColour(colours[i]));
  wxColourDialog dialog(parent, &data);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxColourData& result = dialog.GetColourData();
  for (int i = 0; i < 16; ++i) {
    const wxColour c = result.GetCustomColour(i);
    // A slot that comes back without a valid colour keeps the one it had.
    if (c.IsOk()) colours[i] = FromColour(c);
  }
  return true;
}

ColoursLinesDlg::ColoursLinesDlg(wxWindow* parent, GraphProps& props, OverlayEditor overlayEditor)
    : wxPanel(parent, IDD_COLOURSLINES),
      props_(props),
      overlayEditor_(std::move(overlayEditor)),
      overlays_(props.overlayColours) {
  // With this default in place OnEditOverlays can call the editor without testing it first.
  if (!overlayEditor_) overlayEditor_ = EditCustomColours;
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(3, 4, 8);
  for (const SwatchRow& r : kSwatches) {
    grid->Add(new wxStaticText(this, wxID_ANY, r.label), 0, wxALIGN_CENTER_VERTICAL);
    auto* swatch = new ColourButton(this, r.swatch, wxDefaultPosition, wxSize(48, 22));
    swatch->SetColour(props_.*r.member);
    grid->Add(swatch, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxButton(this, r.edit, "Edit..."), 0);
    // The swatch and its button share one handler. It holds a copy of the id and looks the swatch
    // up when it runs.
    auto edit = [this, id = r.swatch](wxCommandEvent&) { Swatch(id)->Edit(this); };
    Bind(wxEVT_BUTTON, edit, r.swatch);
    Bind(wxEVT_BUTTON, edit, r.edit);
  }
  grid->Add(new wxStaticText(this, wxID_ANY, "Plotted Overlay Colour:"), 0, wxALIGN_CENTER_VERTICAL);
  // The overlays have no single swatch, so an empty cell keeps the button in the third column.
  grid->AddSpacer(0);
  grid->Add(new wxButton(this, IDC_OVERLAY_EDIT, "Edit..."), 0);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditOverlays(); }, IDC_OVERLAY_EDIT);
  top->Add(grid, 0, wxALL, 8);

  auto* sizes = new wxFlexGridSizer(2, 4, 8);
  for (const ThicknessRow& r : kThicknesses) {
    sizes->Add(new wxStaticText(this, wxID_ANY, r.label), 0, wxALIGN_CENTER_VERTICAL);
    sizes->Add(new wxTextCtrl(this, r.edit, TwipsAsPoints(props_.*r.member)), 0);
  }
  top->Add(sizes, 0, wxALL, 8);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) { RunHelp("ColoursLinesDlg.htm"); }, wxID_HELP);
}

// Null if no swatch has the id. The callers here take their ids from kSwatches, whose controls the
// constructor made.
ColourButton* ColoursLinesDlg::Swatch(int id) const { return wxDynamicCast(FindWindow(id), ColourButton); }
wxTextCtrl* ColoursLinesDlg::Thickness(int id) const { return wxDynamicCast(FindWindow(id), wxTextCtrl); }

// The editor changes overlays_ in place, so its answer needs no handling.
void ColoursLinesDlg::OnEditOverlays() { overlayEditor_(this, overlays_); }

// All thicknesses are parsed into a local array before anything is written, so one bad entry
// leaves every member of props_ as it was. The first bad field gets the focus and the save is
// refused with false.
bool ColoursLinesDlg::TransferDataFromWindow() {
  int twips[std::size(kThicknesses)];
  for (size_t i = 0; i < std::size(kThicknesses); ++i) {
    wxTextCtrl* edit = Thickness(kThicknesses[i].edit);
    if (!ParsePointsAsTwips(edit->GetValue(), twips[i])) {
      wxMessageBox("Please enter a number.", wxGetTopLevelParent(this)->GetLabel(), wxOK | wxICON_ERROR, this);
      edit->SetFocus();
      return false;
    }
  }
  for (const SwatchRow& r : kSwatches) props_.*r.member = Swatch(r.swatch)->GetColour();
  for (size_t i = 0; i < std::size(kThicknesses); ++i) props_.*kThicknesses[i].member = twips[i];
  props_.overlayColours = overlays_;
  return wxPanel::TransferDataFromWindow();
}

// --- Font items ---------------------------------------------------------------

namespace {

struct FontItem {
  const char* name;
  const char* description;
  LogFont FontProps::*font;
  ColourRef FontProps::*colour;
};

// FillFontSelectors and TakeFontSelectors both rely on this order: index 1 means the title font
// and colour in either direction.
const FontItem kFontItems[] = {
    {"Text", "Text displayed in plug-in tool view windows", &FontProps::textFont, &FontProps::textColour},
    {"Titles", "Titles displayed in plug-in tool view windows.", &FontProps::titleFont, &FontProps::titleColour},
    {"Graph Graduations", "Graph numbers indicating axis graduations.", &FontProps::gradFont,
     &FontProps::gradColour},
    {"Graph Labels", "Graph axis labels and graph title.", &FontProps::labelFont, &FontProps::labelColour},
    {"Graph Large Captions", "Large captions displayed in the graph.", &FontProps::largeCaptionFont,
     &FontProps::largeCaptionColour},
    {"Graph Small Captions", "Small captions indicating features of the graph data.", &FontProps::smallCaptionFont,
     &FontProps::smallCaptionColour},
};

}  // namespace

// Appends without clearing, while TakeFontSelectors reads from index 0, so the two match only if
// items was empty before.
void FillFontSelectors(const FontProps& fonts, std::vector<FontSelector>& items) {
  for (const FontItem& f : kFontItems) items.push_back({fonts.*f.font, f.name, f.description, fonts.*f.colour});
}

// A shorter list changes just the leading fonts, and surplus entries are ignored: two selectors
// set the text and title fonts and leave the others alone.
void TakeFontSelectors(FontProps& fonts, const std::vector<FontSelector>& items) {
  for (size_t i = 0; i < std::size(kFontItems) && i < items.size(); ++i) {
    fonts.*kFontItems[i].font = items[i].font;
    fonts.*kFontItems[i].colour = items[i].colour;
  }
}

}  // namespace velrix::pages
