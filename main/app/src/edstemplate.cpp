/*
 * Makes EDS spectra a document type of the program and builds the windows in which each document
 * opens. RegisterEDSTemplate checks the view and frame classes, then BuildEDSTemplate splits a
 * string resource into the names and file filter of a new template. When a document needs a view,
 * CreateView makes the view, then its frame and menu bar, and takes them apart again if a step
 * fails. One resource number serves both the document string and the menu.
 */
#include "velrixeds/ui/edstemplate.h"

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/menu.h>

#include <optional>

#include "kolmmfc/ui/panelframe.h"
#include "platform/resources.h"
#include "velrix/ui/velrixapp.h"
#include "velrix/ui/wxbridge.h"
#include "velrixeds/ui/edschildframe.h"
#include "velrixeds/ui/edsdoc.h"
#include "velrixeds/ui/edsview.h"
#include "velrixeds/ui/elementchooser.h"

namespace velrixeds {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s); }

// Null when no application object exists or it is of another class, so callers have to test the
// result.
velrix::VelrixApp* TheVelrixApp() { return wxTheApp ? dynamic_cast<velrix::VelrixApp*>(wxTheApp) : nullptr; }

// "*.eds" for ".eds"; empty without an extension.
std::string FilterPattern(const std::string& ext) {
  // Accepts the extension with or without its dot: ".eds" and "eds" both give "*.eds".
  if (ext.empty()) return {};
  return "*" + (ext[0] == '.' ? ext : "." + ext);
}

std::string WithoutDot(const std::string& ext) { return !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext; }

}  // namespace

// Splits at newlines into at most seven fields. "A\nB" fills the first two and leaves the other
// five empty; an empty line gives an empty field, and text after a seventh newline is dropped.
DocString ParseDocString(const std::string& text) {
  std::string fields[7];
  size_t field = 0, start = 0;
  while (field < 7) {
    const size_t end = text.find('\n', start);
    fields[field++] = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

// The frame class stays in this class and is not handed to the base, because CreateView makes the
// frame itself.
VelrixEDSTemplate::VelrixEDSTemplate(wxDocManager* manager, unsigned id, const DocString& strings, wxClassInfo* doc,
                                     wxClassInfo* frame, wxClassInfo* view)
    : MyMultiDocTemplate(nullptr, 0, nullptr, manager, Wx(strings.filterName), Wx(FilterPattern(strings.filterExt)),
                         wxString(), Wx(WithoutDot(strings.filterExt)), Wx(strings.typeId), Wx(strings.typeName), doc,
                         view),
      id_(id),
      strings_(strings),
      frameClass_(frame) {}

VelrixEDSTemplate::~VelrixEDSTemplate() = default;

namespace {
// The spectrum window's switches (the graph's display, the result panes,
// the marking modes, the element chooser) show their state by a check
// mark, which the toolkit draws only on check items; the menu resources
// name no kind of item, so their items become check items here.
void MakeCheckItems(wxMenuBar& bar) {
  static const int kSwitches[] = {ID_JOIN_POINTS,       ID_PLOT_POINTS,  ID_LOG_Y,       ID_CPS_Y,
                                  ID_CHANNELS_X,        ID_LINE_GRID,    ID_PANE_FITTED_PEAKS,
                                  ID_PANE_OVERLAP,      ID_PANE_SEARCH,  ID_PANE_DIRECT_SEARCH,
                                  ID_MARK_OVERLAP,      ID_MARK_AREA,    ID_MARK_PEAKS,
                                  ID_CHOOSE_ELEMENTS};
  for (int command : kSwitches) {
    const int id = velrix::ToWxId(command);
    wxMenu* menu = nullptr;
    wxMenuItem* item = bar.FindItem(id, &menu);
    size_t position = 0;
    // Items that are absent or already checkable are left alone, so a second pass over the same
    // bar changes nothing.
    if (!item || !menu || item->IsCheckable() || !menu->FindChildItem(id, &position)) continue;
    // Label and help are copied first because Destroy deletes the item; inserting at the old
    // position then keeps the order of the menu.
    const wxString label = item->GetItemLabel();
    const wxString help = item->GetHelp();
    menu->Destroy(item);
    menu->Insert(position, id, label, help, wxITEM_CHECK);
  }
}
}  // namespace

// Gives a new bar on each call, which the caller has to attach to a frame or delete; null if the
// template's number has no menu.
wxMenuBar* VelrixEDSTemplate::NewSharedMenu() const {
  const platform::MenuItemData* menu = platform::ResourceChain::Instance().FindMenu(static_cast<int>(id_));
  if (menu == nullptr) return nullptr;
  // The modules add their menus to this copy, so the menu resource itself does not grow with every
  // frame.
  velrix::MenuBarData data = menu->children;
  velrix::VelrixApp* app = TheVelrixApp();
  if (app) app->Modules().AppendMenus(GetDocClassInfo(), data);
  wxMenuBar* bar = velrix::BuildMenuBar(data);
  MakeCheckItems(*bar);
  // Images come after MakeCheckItems, whose new items carry over only label and help and would
  // lose an image set earlier.
  if (app) app->ApplyMenuImages(*bar);
  return bar;
}

namespace {
// A panelled frame makes its main view's pane window in its own Create; the
// toolkit's Create would leave the frame without the view's window.
bool CreateChildFrame(wxDocMDIChildFrame& frame, wxDocument& doc, wxView& view, wxMDIParentFrame& parent) {
  auto* panelled = dynamic_cast<MyPanelChildFrame*>(&frame);
  auto* myDoc = dynamic_cast<MyDoc*>(&doc);
  auto* pane = dynamic_cast<MyPaneView*>(&view);
  if (panelled && myDoc && pane) return panelled->Create(myDoc, pane, &parent, wxID_ANY, doc.GetUserReadableName());
  return frame.Create(&doc, &view, &parent, wxID_ANY, doc.GetUserReadableName());
}
}  // namespace

wxView* VelrixEDSTemplate::CreateView(wxDocument* doc, long flags) {
  if (doc == nullptr || frameClass_ == nullptr || !frameClass_->IsKindOf(wxCLASSINFO(wxDocMDIChildFrame)))
    return nullptr;
  auto* parent = wxTheApp ? dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow()) : nullptr;
  if (parent == nullptr) return nullptr;
  wxView* view = DoCreateView();
  if (view == nullptr) return nullptr;
  // Setting the document also enters the view in the document's list, which is why both failure
  // paths remove it there.
  view->SetDocument(doc);
  auto* frame = dynamic_cast<wxDocMDIChildFrame*>(frameClass_->CreateObject());
  if (frame == nullptr || !CreateChildFrame(*frame, *doc, *view, *parent)) {
    delete frame;
    doc->RemoveView(view);
    view->SetDocument(nullptr);
    delete view;
    return nullptr;
  }
  // The frame must be known before OnCreate runs: EDSView::OnCreate makes a frame of its own when
  // it finds none.
  view->SetFrame(frame);
  if (frame->GetMenuBar() == nullptr)
    if (wxMenuBar* menu = NewSharedMenu()) frame->SetMenuBar(menu);
  if (!view->OnCreate(doc, flags)) {
    // The frame owns nothing of the view yet: take the view out first so
    // that destroying the frame does not close the document.
    frame->SetView(nullptr);
    frame->SetDocument(nullptr);
    frame->Destroy();
    doc->RemoveView(view);
    view->SetDocument(nullptr);
    view->SetFrame(nullptr);
    delete view;
    return nullptr;
  }
  frame->Show(true);
  return view;
}

VelrixEDSTemplate* BuildEDSTemplate(wxDocManager* manager, unsigned id, wxClassInfo* doc, wxClassInfo* frame,
                                    wxClassInfo* view) {
  if (doc == nullptr || frame == nullptr || view == nullptr) return nullptr;
  const std::optional<std::string> text = platform::ResourceChain::Instance().FindString(static_cast<int>(id));
  if (!text) return nullptr;
  return new VelrixEDSTemplate(manager, id, ParseDocString(*text), doc, frame, view);
}

// Takes the view class before the frame class, while BuildEDSTemplate takes the frame first; both
// have the same type, so the compiler would not notice a swap. On failure the result is null and
// the reason goes to the log, if there is one.
VelrixEDSTemplate* RegisterEDSTemplate(wxDocManager* manager, wxClassInfo* view, wxClassInfo* frame,
                                       std::string* log) {
  auto note = [&](const std::string& text) {
    if (log) *log += (log->empty() ? "" : "\n") + text;
  };
  if (view == nullptr || frame == nullptr) {
    note(std::string("EDS spectrum documents are not available: the ") +
         (view == nullptr ? "graph view (EDSView)" : "child frame (EDSChildFrame)") + " is not part of this program");
    return nullptr;
  }
  // Tested here so that a wrong frame class is reported once at registration; CreateView would
  // merely return null for each document.
  if (!frame->IsKindOf(wxCLASSINFO(wxDocMDIChildFrame)) || !view->IsKindOf(wxCLASSINFO(wxView))) {
    note("EDS spectrum documents are not available: the graph view or child frame is of the wrong kind");
    return nullptr;
  }
  VelrixEDSTemplate* edsTemplate = BuildEDSTemplate(manager, kEDSDocResource, wxCLASSINFO(EDSDoc), frame, view);
  // The three classes are known to be present by now, so a null result can only mean the missing
  // string.
  if (edsTemplate == nullptr) note("EDS spectrum documents are not available: their document string is missing");
  return edsTemplate;
}

}  // namespace velrixeds
