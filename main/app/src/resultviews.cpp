// The shared pieces of the result views: context, graph picture, printout.
#include "velrixeds/ui/resultviews.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/dc.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>

#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "kolmmfc/ui/printing.h"
#include "platform/ui/notify.h"
#include "plotix/ui/cmn_plotix.h"
#include "velrix/context.h"
#include "velrix/pages/optionpages.h"
#include "velrix/scienceui/sourceviews.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edsdoc.h"

namespace velrixeds::ui {

namespace {

constexpr int kFittedPkMenu = 3109;
constexpr int kOverlapMenu = 3106;

platform::MenuItemData Item(int id, const char* text) { return {id, text, {}, false}; }
platform::MenuItemData Separator() { return {0, "", {}, true}; }
// Wraps the items in a single entry called Popup, one level below the bar. ResultViewMenu relies
// on this shape when it takes the children of the bar's first child.
platform::MenuItemData Popup(std::vector<platform::MenuItemData> items) {
  return {0, "", {platform::MenuItemData{0, "Popup", std::move(items), false}}, false};
}

}  // namespace

// --- Strings -------------------------------------------------------------------

const platform::ResourceTable& ResultViewResources() {
  // The menus are added inside the lambda because the table is const once it is stored; the static
  // makes this run once.
  static const platform::ResourceTable table = [] {
    platform::ResourceTable t("velrixeds.resultviews",
                              {
                                  {3275, "Energy (keV)"},
                                  {3276, "Bckgnd (Cnts)"},
                                  {3277, "Width (keV)"},
                                  {3278, "I (cnts)"},
                                  {3279, "Area (keV-cnts)"},
                                  {3280, "FWHM (keV)"},
                                  {3282, "Min. Energy (keV)"},
                                  {3283, "Max. Energy (keV)"},
                                  {3284, "Group Chi Sq./Channel"},
                                  {3299, "Slope (cnts/keV)"},
                                  {3317, "Velrix EDS Marked and Fitted Peak Results\n"},
                                  {3322, "Name"},
                                  {3323, "Symbol"},
                                  {3324, "Line"},
                                  {3325, "Energy (keV)"},
                                  {3326, "Difference (keV)"},
                                  {3327, "Overlap with %0.6lg keV within %0.6lg keV"},
                                  {3328, "Velrix EDS List of Overlaps of %0.6lg keV within %0.6lg keV\n"},
                                  {3329, "Name\tSymbol\tLine\tEnergy (keV)\tDifference (keV)\n"},
                                  {ID_VIEW_FITTED_PEAKS, "View Fitted Peak Profiles"},
                                  {ID_VIEW_OVERLAPS, "View Overlaps"},
                              });
    t.AddMenu(kFittedPkMenu, Popup({Item(ID_EDIT_CUT, "Cu&t"), Item(ID_EDIT_COPY, "Copy"),
                                    Item(ID_EDIT_DELETE, "&Delete"), Item(ID_FILE_PRINT, "P&rint..."),
                                    Item(ID_FILE_PRINT_PREVIEW, "Print Preview..."), Separator(),
                                    Item(ID_HELP, "Help")}));
    t.AddMenu(kOverlapMenu,
              Popup({Item(ID_EDIT_COPY, "Copy"), Item(ID_FILE_PRINT, "P&rint..."),
                     Item(ID_FILE_PRINT_PREVIEW, "Print Preview..."), Separator(),
                     Item(ID_CLEAR_DISPLAYED_ELEMENTS, "Clear All Displayed Elements"),
                     Item(ID_SHOW_ELEMENT_LINES, "Show Element Lines"),
                     Item(ID_HIDE_ELEMENT_LINES, "Hide Element Lines"), Item(ID_HELP, "Help")}));
    return t;
  }();
  return table;
}

// The texts 3327 and 3328 come back as printf formats that still need two doubles.
std::string ResultViewString(int id) { return platform::ResourceChain::LoadModString(&ResultViewResources(), id); }

namespace {
// The id of "print direct" in menus: the toolkit has no stock id for it and
// takes no id above 32767, so it gets one of the toolkit's free ids.
int PrintDirectWxId() {
  // Reserved on the first call and kept for the whole run, so both id mappings agree on it.
  static const int id = wxWindow::NewControlId();
  return id;
}
}  // namespace

// Maps program commands to toolkit ids; ResultCommandOf is the reverse. A case added to one needs
// its partner in the other, or a menu choice would not come back as the command it was made from.
int ResultWxId(int command) {
  switch (command) {
    case ID_EDIT_COPY: return wxID_COPY;
    case ID_EDIT_CUT: return wxID_CUT;
    case ID_EDIT_DELETE: return wxID_DELETE;
    case ID_HELP: return wxID_HELP;
    case ID_FILE_PRINT: return wxID_PRINT;
    case ID_FILE_PRINT_PREVIEW: return wxID_PREVIEW;
    case ID_FILE_PRINT_DIRECT: return PrintDirectWxId();
    default: return velrix::ToWxId(command);
  }
}

int ResultCommandOf(int wxId) {
  switch (wxId) {
    case wxID_COPY: return ID_EDIT_COPY;
    case wxID_CUT: return ID_EDIT_CUT;
    case wxID_DELETE: return ID_EDIT_DELETE;
    case wxID_HELP: return ID_HELP;
    case wxID_PRINT: return ID_FILE_PRINT;
    case wxID_PREVIEW: return ID_FILE_PRINT_PREVIEW;
    // The print direct id is only known at run time and cannot be a case label, so it is compared
    // here before the general conversion.
    default: return wxId == PrintDirectWxId() ? ID_FILE_PRINT_DIRECT : velrix::FromWxId(wxId);
  }
}

// Returns null for an unknown or empty menu, which callers have to expect. Otherwise the new menu
// belongs to the caller.
wxMenu* ResultViewMenu(int menuId) {
  const platform::MenuItemData* bar = ResultViewResources().FindMenu(menuId);
  if (!bar || bar->children.empty()) return nullptr;
  auto* menu = new wxMenu;
  for (const platform::MenuItemData& item : bar->children.front().children) {
    if (item.separator)
      menu->AppendSeparator();
    else
      menu->Append(ResultWxId(item.id), wxString::FromUTF8(item.text));
  }
  return menu;
}

// --- Printing ------------------------------------------------------------------

void PrintResultView(wxView& view, int command, wxWindow* parent) {
  if (command == ID_FILE_PRINT_PREVIEW) {
    // The first printout is for display, the second for printing from the preview. The preview
    // takes ownership of both, so deleting it frees them too.
    auto* preview = new wxPrintPreview(view.OnCreatePrintout(), view.OnCreatePrintout());
    if (!preview->IsOk()) {
      delete preview;
      ShowMessage(MessageKind::Error, "The print preview could not be prepared.", "Print Preview");
      return;
    }
    wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr;
    // The frame owns the preview from here on and deletes it when it closes. The cast gives a null
    // parent when there is no top window or when it is not a wxFrame.
    auto* frame = new wxPreviewFrame(preview, dynamic_cast<wxFrame*>(top), "Print Preview");
    frame->Initialize();
    frame->Show();
    return;
  }
  wxPrintout* printout = view.OnCreatePrintout();
  if (!printout) return;
  wxPrinter printer;
  // Only ID_FILE_PRINT brings up the print dialog; other commands print at once. Print also
  // returns false when the user cancels, so the last error is checked and the message appears for
  // real errors only.
  if (!printer.Print(parent, printout, command == ID_FILE_PRINT) && wxPrinter::GetLastError() == wxPRINTER_ERROR)
    ShowMessage(MessageKind::Error, "The document could not be printed.", "Print");
  delete printout;
}

bool PutTextOnClipboard(const std::string& text) {
  if (text.empty()) return false;
  // Opens the clipboard and closes it again when the function returns, on either path below.
  wxClipboardLocker locker;
  if (!locker) return false;
  wxTheClipboard->Clear();
  // The clipboard takes ownership of the data object, so it is not deleted here.
  return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

// --- Hints -------------------------------------------------------------------

long ResultHintOf(const wxObject* hint) {
  const ViewHint* h = ViewHint::From(hint);
  return h ? h->Hint() : -1;
}

bool HintFromGraphView(const EDSDoc& doc, const wxObject* hint) {
  const EDSViewKey* key = EDSViewKey::From(hint);
  // A key of -1 matches whatever graph view the document has; other keys must equal that view's
  // own key.
  return key && (key->key == -1 || key->key == doc.GetGraphViewKey());
}

// --- Context -----------------------------------------------------------------

OverlapSettings ResultViewContext::GetOverlapSettings() const {
  // Starts from the defaults and reads the user's values on every call, so a changed setting is
  // picked up the next time. If the key cannot be opened, the defaults remain.
  OverlapSettings settings;
  const platform::RegKey user = velrix::GetOperatorKey();
  if (user.IsOpen()) settings.ReadINI(user);
  return settings;
}

wxFont ResultViewContext::DisplayFont() const {
  if (auto* app = dynamic_cast<velrix::VelrixApp*>(wxTheApp)) {
    // A height of 0 is taken as no font chosen and leads to the system font, as does an
    // application object of another type.
    const LogFont& font = app->GetSysProps(true).textFont;
    if (font.lfHeight != 0) return velrix::DisplayFont(font, 96);
  }
  return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

wxFont ResultViewContext::ReportFont() const {
  velrix::FontProps fonts;
  const platform::RegKey user = velrix::GetOperatorKey();
  if (user.IsOpen()) fonts.ReadINI(user, true);
  return MakeFontFromLogFont(fonts.textFont);
}

GraphLayerSettings ResultViewContext::PrintGraphSettings(int ppiY) const {
  GraphLayerSettings s;
  s.ppiY = ppiY;
  const platform::RegKey user = velrix::GetOperatorKey();
  s.display.Load(user, velrix::DeviceResolution{ppiY, ppiY}, velrix::RenderPrint);
  if (user.IsOpen()) {
    s.elementSet.ReadINI(user);
    s.markedPks.ReadINI(user);
    s.fittedPks.ReadRegistry(user);
    s.overlap.ReadINI(user);
  }
  return s;
}

void ResultViewContext::EnsureElementDatabase() const { velrix::EnsureUserElementDatabase(); }

void ResultViewContext::DrawGraphPicture(EDSDoc& doc, wxWindow* host, wxDC& dc, const wxRect& rect, int ppiY) const {
  // The cast fails when there is no graph view or when it does not implement EDSGraphPicture. The
  // spectrum is then drawn through a temporary control, with the settings read for printing.
  if (auto* picture = dynamic_cast<EDSGraphPicture*>(doc.GetGraphView())) {
    picture->RenderGraphPicture(dc, rect, ppiY);
    return;
  }
  DrawSpectrumPicture(doc, host, dc, rect, PrintGraphSettings(ppiY));
}

namespace {
std::shared_ptr<ResultViewContext>& ContextSlot() {
  static std::shared_ptr<ResultViewContext> slot = std::make_shared<ResultViewContext>();
  return slot;
}
}  // namespace

void SetResultViewContext(std::shared_ptr<ResultViewContext> context) {
  // Null restores the default context, so the slot is never empty and GetResultViewContext can
  // dereference it without a test.
  ContextSlot() = context ? std::move(context) : std::make_shared<ResultViewContext>();
}

// The reference is sure to be valid only until the next SetResultViewContext, so fetch it for each
// use and do not store it.
ResultViewContext& GetResultViewContext() { return *ContextSlot(); }

// --- Graph picture -----------------------------------------------------------

namespace {

// The parent of the graph control made for a picture: it answers the
// control's paint notifications with the graph layers.
class PicturePanel : public wxPanel {
 public:
  // The panel keeps references, so layers, scene and settings have to outlive it;
  // DrawSpectrumPicture destroys it before its locals go out of scope. It stays hidden and serves
  // only as the parent that gets the notifications.
  PicturePanel(wxWindow* parent, GraphLayers& layers, GraphScene& scene, const GraphLayerSettings& settings)
      : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), layers_(layers), scene_(scene),
        settings_(settings) {
    Hide();
    Bind(platform::ui::EVT_CONTROL_NOTIFY, &PicturePanel::OnNotify, this);
  }

 private:
  void OnNotify(platform::ui::ControlNotifyEvent& event) {
    // Every render type gets the same settings here. Notifications that the layers do not handle
    // are skipped, so other handlers can still see them.
    if (!layers_.HandlePaintNotify(event, scene_, [this](plotix::RenderTypes) -> const GraphLayerSettings& {
          return settings_;
        }))
      event.Skip();
  }
  GraphLayers& layers_;
  GraphScene& scene_;
  const GraphLayerSettings& settings_;
};

}  // namespace

void DrawSpectrumPicture(EDSDoc& doc, wxWindow* host, wxDC& dc, const wxRect& rect,
                         const GraphLayerSettings& settings) {
  if (!host || rect.IsEmpty()) return;
  // The layers draw into a working copy: drawing may set pattern scales.
  Spectrum spectrum = doc.GetSpectrum();
  GraphLayers layers;
  GraphScene scene;
  scene.spectrum = &spectrum;
  if (doc.HasOverlapEnergy()) scene.overlapKeV = doc.GetOverlapEnergy();
  // Looks in the working copy, so pattern scales set while drawing do not reach the document.
  scene.findEl = [&spectrum](const std::string& symbol) { return velrix::FindPkSetSymbol(spectrum.patterns, symbol); };
  auto* panel = new PicturePanel(host, layers, scene, settings);
  {
    // The inner block ends the life of the graph before its parent panel is destroyed.
    CmnPlotix graph;
    if (graph.Create(0, wxRect(0, 0, rect.width, rect.height), panel, 1) && graph.GetControl()) {
      plotix::PlotixWindow* control = graph.GetControl();
      control->Hide();
      graph.ShowScrollBars(platform::ui::SB_BOTH, false);
      graph.SetNumGraphs(1, 5);
      const plotix::AxisProps axes = velrix::GraphAxisProps(settings.display);
      graph.SetGradProps(&axes, false);
      layers.SetGraph(control);
      layers.SetGraphRanges(&spectrum, false);
      plotix::RenderStruct render;
      render.width = rect.width;
      render.height = rect.height;
      render.renderType = plotix::renderPrinter;
      render.fonts = velrix::GraphFontsOf(settings.display, settings.ppiY);
      // Heights in the page's dots.
      render.fonts.gradFont = PrintedFontOfHeight(dc, render.fonts.gradFont, settings.display.gradFont.lfHeight,
                                                  settings.ppiY);
      render.fonts.labelFont = PrintedFontOfHeight(dc, render.fonts.labelFont, settings.display.labelFont.lfHeight,
                                                   settings.ppiY);
      render.fonts.vertLabelFont = PrintedFontOfHeight(dc, render.fonts.vertLabelFont,
                                                       settings.display.turnedLabelFont.lfHeight, settings.ppiY);
      render.axisProps = axes;
      render.attribDC = &dc;
      // Clips before the origin moves, because rect is given in the coordinates that hold until
      // then. The clip ends with the block.
      wxDCClipper clip(dc, rect);
      const wxPoint origin = dc.GetDeviceOrigin();
      // RenderGraph is given only a width and height, so the origin is moved to the corner of rect
      // and put back afterwards.
      dc.SetDeviceOrigin(dc.LogicalToDeviceX(rect.x), dc.LogicalToDeviceY(rect.y));
      control->RenderGraph(&dc, &render);
      dc.SetDeviceOrigin(origin.x, origin.y);
    }
    graph.DestroyWindow();
  }
  panel->Destroy();
}

// --- Printout ----------------------------------------------------------------

int ResultPageCount(unsigned rows, unsigned firstPage, unsigned laterPages) {
  if (rows <= firstPage) return 1;
  // At least one row per later page keeps the division valid: 50 rows with 20 on the first page
  // and 0 given for later ones make 1 + 30 = 31 pages.
  const unsigned later = std::max(1u, laterPages);
  return 1 + static_cast<int>((rows - firstPage + later - 1) / later);
}

ResultTablePrintout::ResultTablePrintout(const wxString& name, ResultTable table)
    : wxPrintout(name), table_(std::move(table)) {
  bodyFont_ = GetResultViewContext().ReportFont();
  if (!bodyFont_.IsOk()) bodyFont_ = wxFont(wxFontInfo(10));
  headerFont_ = bodyFont_.Bold();
}

wxRect ResultTablePrintout::Paper(wxDC& dc) {
  // At the DC's resolution: a preview's DC is scaled to show the page whole.
  const wxSize page = FitPageAtDCResolution(*this);
  int w = page.x, h = page.y;
  if (w <= 0 || h <= 0) dc.GetSize(&w, &h);
  return wxRect(0, 0, w, h);
}

// The print framework calls this before it asks GetPageInfo for the page range, so the page count
// and the rows per page have to be set here.
void ResultTablePrintout::OnPreparePrinting() {
  wxDC* dc = GetDC();
  if (!dc) return;
  const velrix::pages::StandardPageStyle style = velrix::pages::PrintPageStyle(*dc);
  const wxRect paper = Paper(*dc);
  const wxRect first = velrix::pages::GetStandardPagePrintRect(*dc, paper, true, style);
  const wxRect later = velrix::pages::GetStandardPagePrintRect(*dc, paper, false, style);
  auto lines = [&](const wxRect& r) {
    return r.height > 0 ? GetNumLines(*dc, wxRect(0, 0, r.width, r.height), PrintedFont(*dc, headerFont_),
                                      PrintedFont(*dc, bodyFont_))
                        : 0u;
  };
  // No room below the graph gives 0 rows, and the table then starts on page 2. Later pages count
  // at least 1 row, so each of them moves the table on.
  firstRows_ = lines(first);
  laterRows_ = std::max(1u, lines(later));
  pages_ = ResultPageCount(table_.rows, firstRows_, laterRows_);
}

void ResultTablePrintout::GetPageInfo(int* minPage, int* maxPage, int* from, int* to) {
  *minPage = *from = 1;
  *maxPage = *to = pages_;
}

void ResultTablePrintout::PageRows(int page, unsigned& first, unsigned& count) const {
  if (page <= 1) {
    first = 0;
    count = std::min(table_.rows, firstRows_);
    return;
  }
  // With 50 rows, 20 on the first page and 25 on later ones, page 3 starts at row 45 and holds 5.
  // Clamping first to the row count keeps the unsigned subtraction from wrapping.
  first = std::min(table_.rows, firstRows_ + static_cast<unsigned>(page - 2) * laterRows_);
  count = std::min(laterRows_, table_.rows - first);
}

bool ResultTablePrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc || !HasPage(page)) return false;
  const velrix::pages::StandardPageStyle style = velrix::pages::PrintPageStyle(*dc);
  velrix::pages::StandardPageInfo info;
  info.paper = Paper(*dc);
  info.page = page;
  info.lastPage = pages_;
  info.productName = wxString::FromUTF8(velrix::pages::ProgramProductName());
  int ppiY = dc->GetPPI().y;
  if (ppiY <= 0) ppiY = 96;
  // Only page 1 has the graph. This has to agree with the flags passed to GetStandardPagePrintRect
  // in OnPreparePrinting, or the counted rows would not match the area left for them.
  const bool graph = page == 1;
  const wxRect body = velrix::pages::PrintStandardPage(
      *dc, info, table_.header, table_.title, graph, style, [this, ppiY](wxDC& d, const wxRect& area) {
        if (table_.drawGraph) table_.drawGraph(d, area, ppiY);
      });
  unsigned first = 0, count = 0;
  PageRows(page, first, count);
  PlotTableStruct part;
  part.widths = table_.widths;
  part.rows = count;
  // The rows of a part count from 0 on each page. Adding first turns them into table rows, so row
  // 0 of page 2 is row 20 in the example above.
  part.drawCell = [this, first](wxDC& d, const wxRect& cell, unsigned row, unsigned column) {
    if (table_.drawCell) table_.drawCell(d, cell, first + row, column);
  };
  // A page without room for the table still counts as printed; returning false would make the
  // framework stop the job.
  if (body.height <= 0 || body.width <= 0) return true;
  const wxPoint origin = dc->GetDeviceOrigin();
  // The table is laid out from 0,0, as it was when its lines were counted, so the origin is moved
  // to the body and restored after.
  dc->SetDeviceOrigin(origin.x + dc->LogicalToDeviceXRel(body.x), origin.y + dc->LogicalToDeviceYRel(body.y));
  PlotTable(*dc, PrintedFont(*dc, headerFont_), PrintedFont(*dc, bodyFont_), wxRect(0, 0, body.width, body.height),
            part, table_.titles);
  dc->SetDeviceOrigin(origin.x, origin.y);
  return true;
}

}  // namespace velrixeds::ui
