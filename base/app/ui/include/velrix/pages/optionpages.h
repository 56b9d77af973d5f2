// The settings commands of the application and the pages around them: the
// Colours and Lines page over a GraphProps, the font items of a FontProps
// for the Fonts page, the Modules page, the standard frame of a printed
// page, and the sheets of the Velrix Settings, Print Options and Display
// Settings commands.
//
// Pages are panels in a wxPropertySheetDialog; the sheet runs each page's
// TransferDataFromWindow on OK, and a page that refuses keeps it open. The
// printed page frame draws on any wxDC: the printer's pixels per inch come
// from the context (GetPPI), and "physical offsets" are the printout's
// paper rectangle.
#pragma once

#include <wx/panel.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "kolmmfc/ui/fontchoice.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "velrix/displayprops.h"
#include "velrix/modules.h"
#include "velrix/users.h"

class wxDC;
class wxListCtrl;
class wxTextCtrl;

namespace velrix::pages {

// --- Colours and Lines page --------------------------------------------------

enum ColoursLinesIds : int {
  IDD_COLOURSLINES = 2108,
  IDC_GRADLINE_COLOUR = 2675,
  IDC_GRADLINE_EDIT = 2676,
  IDC_PLOTLINE_COLOUR = 2677,
  IDC_PLOTLINE_EDIT = 2678,
  IDC_CIRCLE_COLOUR = 2679,
  IDC_CIRCLE_EDIT = 2680,
  IDC_AXIS_COLOUR = 2681,
  IDC_AXIS_EDIT = 2682,
  IDC_AXIS_THICKNESS = 2683,
  IDC_GRAD_THICKNESS = 2684,
  IDC_PLOTLINE_THICKNESS = 2685,
  IDC_WINDOW_COLOUR = 2686,
  IDC_WINDOW_EDIT = 2687,
  IDC_BACKGROUND_COLOUR = 2688,
  IDC_BACKGROUND_EDIT = 2689,
  IDC_CIRCLE_RADIUS = 2690,
  IDC_CIRCLE_THICKNESS = 2691,
  IDC_OVERLAY_EDIT = 2693,
};

// A size in twips as the page shows it in points (twips x 0.05).
wxString TwipsAsPoints(int twips);
// A typed number of points in twips (round(points x 20), halves away from
// zero); false for text that is no number or a size beyond what a stored
// value holds.
bool ParsePointsAsTwips(const wxString& text, int& twips);

class ColoursLinesDlg : public wxPanel {
public:
  // Edits 16 colours in place (the colour dialog's custom colours); true on OK.
  using OverlayEditor = std::function<bool(wxWindow* parent, std::array<ColourRef, 16>& colours)>;

  ColoursLinesDlg(wxWindow* parent, GraphProps& props, OverlayEditor overlayEditor = {});
  static wxString Title() { return "Colours and Lines"; }

  // Runs the overlay colours' dialog on the page's copy of them.
  void OnEditOverlays();
  // Colours and thicknesses back into the record; false (record untouched,
  // focus on the edit) when a thickness is no number.
  bool TransferDataFromWindow() override;

  ColourButton* Swatch(int id) const;
  wxTextCtrl* Thickness(int id) const;
  const std::array<ColourRef, 16>& Overlays() const { return overlays_; }

private:
  GraphProps& props_;
  OverlayEditor overlayEditor_;
  std::array<ColourRef, 16> overlays_;
};

// The system colour dialog on 16 custom colours (initial colour black,
// full open); the custom colours come back edited on OK.
bool EditCustomColours(wxWindow* parent, std::array<ColourRef, 16>& colours);

// --- Font items --------------------------------------------------------------

// Appends the six items of the Fonts page: text, titles, graph graduations,
// labels, large and small captions.
void FillFontSelectors(const FontProps& fonts, std::vector<FontSelector>& items);
// Copies the fonts and colours of those six items back, by position.
void TakeFontSelectors(FontProps& fonts, const std::vector<FontSelector>& items);

// --- Modules page ------------------------------------------------------------

enum ModulesPageIds : int { IDD_MODULESPAGE = 2114, IDC_MODULES_LIST = 2705 };

// The product name and version a module record shows: the version record
// of the record's library (found from its hooks or resources), or of the
// program for a record without library. "not found" for what is missing.
struct ModuleVersionText {
  std::string name;
  std::string version;
};
ModuleVersionText ModuleVersion(const ModuleStruct& record);

class ModulesPage : public wxPanel {
public:
  ModulesPage(wxWindow* parent, const ModuleList* modules);
  static wxString Title() { return "Modules"; }
  wxListCtrl* List() const { return list_; }

private:
  const ModuleList* modules_;
  wxListCtrl* list_ = nullptr;
};

// --- Standard printed page ---------------------------------------------------

// The fonts and sizes the frame uses (the print set of the display props).
// Font heights are in points, as stored: the context turns them into its
// own units.
struct StandardPageStyle {
  LogFont titleFont;
  ColourRef titleColour = 0;
  LogFont textFont;
  int axisThickness = 1;   // device units
};
// The print set of the current user, scaled to the context.
StandardPageStyle PrintPageStyle(wxDC& dc);

// What the frame prints on a page.
struct StandardPageInfo {
  wxRect paper;         // the whole sheet, in the context's units
  int page = 1;
  int lastPage = 1;
  wxString productName;  // empty: the page text is centred instead (see ProgramProductName)
  wxDateTime date;
};

// Draws the header, footer, title and (with graph) the graph frame, calls
// drawGraph with the graph area inside the frame, and answers the body
// rectangle below.
using StandardPageGraph = std::function<void(wxDC& dc, const wxRect& graphArea)>;
wxRect PrintStandardPage(wxDC& dc, const StandardPageInfo& info, const wxString& header, const wxString& title,
                         bool graph, const StandardPageStyle& style, const StandardPageGraph& drawGraph);
// The body rectangle of a page whose drawing rectangle is rect, without
// printing anything.
wxRect GetStandardPagePrintRect(wxDC& dc, const wxRect& rect, bool graph, const StandardPageStyle& style);
// The title height in the context's units: |height + escapement| of the
// title font scaled to the context's pixels per inch.
int TitleHeight(wxDC& dc, const StandardPageStyle& style);
// The program's product name from its version record; without one, the
// application's product key ("Velrix EDS").
std::string ProgramProductName();

// --- Settings commands -------------------------------------------------------

// The Velrix Settings sheet (Users and Modules pages). OK writes the users
// with the removed names; whether or not, a current user whose record
// changed becomes the application's (title, profile, display settings,
// database of the elements, views notified with hint 2). Answers whether
// the current user changed.
bool OnVelrix(wxWindow* parent);
// The Print Options or Display Settings sheet over the print or display
// set (Colours and Lines, Fonts). Answers whether OK wrote the set.
bool OnPrintoptions(wxWindow* parent);
bool OnDisplayoptions(wxWindow* parent);
// What the sheets do after OK, for callers that edit the records without
// the windows: writes the set and, for the display set, reloads the
// display settings and notifies the views with hint 3.
void StoreGraphSet(bool print, const GraphProps& graph, const FontProps& fonts);
// After the settings sheet: when the current user's record differs from
// before, the application takes it. Answers whether it did.
bool ApplyCurrentUserChange(const OperatorRecord& before, const SystemStruct& users);

// The distributor's web page: the setting "Web Site" of the application key
// (none by default), opened in the desktop's browser. Only http and https
// addresses are opened. With none set, or one that is no web address, the
// user is told so and offered the setting (OfferWebAddress): an address
// entered there is stored and opened.
bool RunBrowser();
std::string DistributorWebAddress();
bool IsWebAddress(const std::string& address);
// Asks for the web site's address, saying why; stores and answers it
// ("" when cancelled, refused as no web address, or not stored).
std::string OfferWebAddress(wxWindow* parent);

}  // namespace velrix::pages
