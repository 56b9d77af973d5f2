/*
 * Runs the settings, display and print sheets and opens the configured web site. Each sheet loads
 * its data into locals, lets the pages edit them, and stores the result after OK. Stored changes
 * are then passed to the running application, if there is one, so that its views follow. The web
 * site path checks the stored address and asks for a new one before the browser is started.
 */
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/propdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "kolmmfc/reghelpers.h"
#include "kolmmfc/ui/fontsdlg.h"
#include "velrix/context.h"
#include "velrix/pages/optionpages.h"
#include "velrix/pages/userpages.h"
#include "velrix/pages/userpagesresources.h"
#include "velrix/ui/velrixapp.h"
#include "pagehelpers.h"

namespace velrix::pages {

using namespace detail;

namespace {

wxWindow* Owner(wxWindow* parent) {
  // Falls back to the application's top window, and to null when there is no application.
  if (parent) return parent;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

// A modal sheet without Apply: OK runs every page's save direction in
// order and stays open on the first page that refuses; Help goes to the
// page shown.
class SettingsSheet : public wxPropertySheetDialog {
public:
  SettingsSheet(wxWindow* parent, const wxString& title) {
    Create(parent, wxID_ANY, title);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    Bind(wxEVT_BUTTON, &SettingsSheet::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &SettingsSheet::OnHelp, this, wxID_HELP);
  }
  wxWindow* Book() { return GetBookCtrl(); }
  // The page must have been created with Book() as its parent. Pages and help_ grow together, so a
  // page's index also finds its help action; an empty action is allowed.
  void Add(wxWindow* page, const wxString& title, std::function<void()> help) {
    GetBookCtrl()->AddPage(page, title);
    help_.push_back(std::move(help));
  }

private:
  void OnOK(wxCommandEvent&) {
    wxBookCtrlBase* book = GetBookCtrl();
    // Pages before the refusing one have already saved into their data. If page 1 refuses, page 0
    // has run, and the next OK runs it again.
    for (size_t i = 0; i < book->GetPageCount(); ++i)
      if (!book->GetPage(i)->TransferDataFromWindow()) {
        book->SetSelection(i);
        return;
      }
    EndModal(wxID_OK);
  }
  void OnHelp(wxCommandEvent&) {
    // The selection is negative when no page is shown.
    const int page = GetBookCtrl()->GetSelection();
    if (page >= 0 && static_cast<size_t>(page) < help_.size() && help_[page]) help_[page]();
  }
  std::vector<std::function<void()>> help_;
};

bool RunGraphSheet(wxWindow* parent, bool print) {
  GraphProps graph;
  FontProps fonts;
  platform::RegKey user = GetOperatorKey();
  // The print flag picks the set to read, and StoreGraphSet gets the same flag so that the edits
  // return to that set.
  graph.ReadINI(user, print);
  fonts.ReadINI(user, print);
  std::vector<FontSelector> items;
  FillFontSelectors(fonts, items);

  SettingsSheet sheet(Owner(parent), PageString(print ? kIdsPrintOptionsTitle : kIdsDisplaySettingsTitle));
  sheet.Add(new ColoursLinesDlg(sheet.Book(), graph), ColoursLinesDlg::Title(),
            [] { RunHelp("ColoursLinesDlg.htm"); });
  // The help action keeps a raw pointer to the page, which is valid because the book owns the page
  // for as long as the sheet lives.
  auto* fontsPage = new FontsDlg(sheet.Book(), items, "FontsDlg.htm");
  sheet.Add(fontsPage, FontsDlg::Title(), [fontsPage] { fontsPage->OnHelp(); });
  sheet.LayoutDialog();
  if (sheet.ShowModal() != wxID_OK) return false;
  // Brings the selectors' fonts back into fonts, so it must run before the set is stored.
  TakeFontSelectors(fonts, items);
  StoreGraphSet(print, graph, fonts);
  return true;
}

}  // namespace

void StoreGraphSet(bool print, const GraphProps& graph, const FontProps& fonts) {
  platform::RegKey user = GetOperatorKey();
  graph.WriteINI(user, print);
  fonts.WriteINI(user, print);
  // Closed before the application is told to refresh, so this key is not held open during that
  // work.
  user.Close();
  // The print set is read at each printing; the screen follows at once.
  if (print) return;
  if (VelrixApp* app = TheVelrixApp()) {
    app->SetDefaultProps();
    app->NotifyAllViews(3, nullptr);
  }
}

bool ApplyCurrentUserChange(const OperatorRecord& before, const SystemStruct& users) {
  // Compares the current operator's record, not just the name, so an edit to the same user can
  // count as a change as well as a switch to another.
  if (!(users.GetCurrentOperator() != before)) return false;
  if (VelrixApp* app = TheVelrixApp()) {
    // The new users are assigned first; the title, defaults and element database are refreshed
    // after that, and the views are told last, when all of it is in place.
    app->AssignSystem(false, users);
    app->SetFrameTitle();
    app->SetDefaultProps();
    EnsureUserElementDatabase();
    app->NotifyAllViews(2, nullptr);
  } else {
    // Without the application only the user name and the element database path are set.
    const OperatorRecord now = users.GetCurrentOperator();
    SetCurrentUserName(now.name);
    SetElementDatabasePath(now.elementDatabase);
  }
  return true;
}

bool OnVelrix(wxWindow* parent) {
  SystemStruct users;
  users.ReadINI();
  // Taken before the sheet opens, because Properties can change users while it is shown. The
  // result of this function tells whether the current operator changed, not whether OK was
  // pressed.
  const OperatorRecord before = users.GetCurrentOperator();
  std::vector<std::string> removed;
  VelrixApp* app = TheVelrixApp();

  bool ok = false;
  {
    // The block destroys the sheet before the users are written. The operators page points at
    // users and removed, so both are declared outside it.
    SettingsSheet sheet(Owner(parent), PageString(kIdsSettingsTitle));
    sheet.Add(new OperatorsPage(sheet.Book(), &users, &removed), OperatorsPage::Title(),
              [] { RunHelp("operators.htm"); });
    sheet.Add(new ModulesPage(sheet.Book(), app ? &app->Modules() : nullptr), ModulesPage::Title(),
              [] { RunHelp("Modules_Dialogue.htm"); });
    sheet.LayoutDialog();
    ok = sheet.ShowModal() == wxID_OK;
  }
  // Additions, removals and a new choice of current user are written only after OK.
  if (ok) users.WriteINI(removed);
  // Properties may have renamed the current user even after Cancel.
  return ApplyCurrentUserChange(before, users);
}

bool OnPrintoptions(wxWindow* parent) { return RunGraphSheet(parent, true); }
bool OnDisplayoptions(wxWindow* parent) { return RunGraphSheet(parent, false); }

// An unset key gives an empty string, which IsWebAddress rejects.
std::string DistributorWebAddress() { return GetKeyString(GetAppKey(), "Web Site", ""); }

bool IsWebAddress(const std::string& address) {
  const std::string::size_type scheme = address.rfind("https://", 0) == 0  ? 8
                                        : address.rfind("http://", 0) == 0 ? 7
                                                                           : 0;
  return scheme != 0 && address.size() > scheme && address.find_first_of(" \t\r\n") == std::string::npos;
}

std::string OfferWebAddress(wxWindow* parent) {
  // An empty result covers a cancelled dialog, a rejected address and a failed store, so the
  // caller needs just one test.
  const std::string current = DistributorWebAddress();
  const wxString why = current.empty()
                           ? wxString("No web site is set for Go To Website.")
                           : wxString::Format("The web site set for Go To Website, \"%s\", is not a web address.",
                                              wxString::FromUTF8(current));
  wxTextEntryDialog ask(Owner(parent),
                        why + "\n\nEnter the address to open (http:// or https://); it is kept as the setting "
                              "\"Web Site\" of the program:",
                        "Go To Website", wxString::FromUTF8(current));
  if (ask.ShowModal() != wxID_OK) return {};
  // Blanks around a pasted address are removed first, since the check refuses any that remain.
  const std::string typed = ask.GetValue().Strip(wxString::both).utf8_string();
  if (!IsWebAddress(typed)) {
    wxMessageBox(wxString::Format("\"%s\" is not a web address: it must begin with http:// or https://.",
                                  wxString::FromUTF8(typed)),
                 "Go To Website", wxOK | wxICON_EXCLAMATION, Owner(parent));
    return {};
  }
  platform::RegKey key = GetAppKey();
  if (!WriteKeyString(key, "Web Site", typed)) {
    wxMessageBox("The web site could not be stored in the program's settings.", "Go To Website",
                 wxOK | wxICON_EXCLAMATION, Owner(parent));
    return {};
  }
  return typed;
}

bool RunBrowser() {
  std::string address = DistributorWebAddress();
  // Only a web address is handed to the desktop: the setting must not open
  // files or run programs.
  if (!IsWebAddress(address)) address = OfferWebAddress(nullptr);
  // Reached with an empty address only when the prompt gave none; the browser is then not started.
  if (address.empty()) return false;
  return wxLaunchDefaultBrowser(wxString::FromUTF8(address));
}

}  // namespace velrix::pages
