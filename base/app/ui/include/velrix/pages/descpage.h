// What the property pages of the description records (detector, optics,
// sample, source, test conditions) share: the page's identity (template id,
// caption, tab icon, help topic), the Help command, the base module's
// strings the pages show, and the numeric exchange between edits and
// numbers that refuses an entry with a message and the offending control
// focused.
//
// In place of the property pages of the Windows version: each page is a
// wxPanel that a property sheet (wxPropertySheetDialog, with
// wxWS_EX_VALIDATE_RECURSIVELY so that OK reaches the pages) adds to its
// book. TransferDataToWindow loads the controls from the record (the page
// also loads once when it is built); TransferDataFromWindow saves them into
// the record and answers false, changing nothing, when an entry is refused.
// A sheet calls OnKillActive when the user leaves a page, and hands its own
// Help button (command 57670, wxID_HELP in the toolkit) to OnHelp.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/resources.h"

class MyRichEdit;
class wxSizer;
class wxToolBar;
class wxStaticText;
class wxTextCtrl;

namespace velrix {

// Strings of the description pages, with the ids the system gives them.
inline constexpr int kIdsUserParamNameUsed = 2307;   // "User parameter name already used."
inline constexpr int kIdsUserParamNameEmpty = 2308;  // "A user parameter name must be specified."
inline constexpr int kIdsUserParamCaption = 2309;    // "User Parameter"
inline constexpr int kIdsEnergyKeV = 2327;           // "Energy (keV)"
inline constexpr int kIdsIntensity = 2328;           // "Intensity"
inline constexpr int kIdsNotAssigned = 2329;         // "-- Not Assigned --"
inline constexpr int kIdsDefault = 2330;             // "Default"
inline constexpr int kIdsIntegratedIntensity = 2331; // "Integrated Intensity"
inline constexpr int kIdsInvalidMedium = 2360;       // the detector medium does not parse

const platform::ResourceTable& DescPageResources();
// A string of the table above ("" for an id it lacks).
wxString PageString(int id);

// How a page or dialog tells the user of a refused entry. The default shows
// a message box; a test installs its own sink to read the messages.
enum class PageMessageIcon { Error, Warning };
using PageMessageSink = std::function<void(PageMessageIcon icon, const wxString& text, const wxString& caption)>;
// Installs sink (null: the message box); answers the previous one.
PageMessageSink SetPageMessageSink(PageMessageSink sink);
void ShowPageMessage(PageMessageIcon icon, const wxString& text, const wxString& caption);

// The texts of the numeric exchange.
wxString EnterNumberText();                                // "Please enter a number."
wxString EnterNumberRangeText(double low, double high);    // "Please enter a number between low and high."
wxString EnterPositiveIntegerText();                       // "Please enter a positive integer."

// The number an edit shows for a double of the exchange ("%.15g").
wxString ExchangeText(double value);
// Text to number as the exchange reads it: the whole text (blanks around
// it allowed) is one finite number; false, value unchanged, otherwise.
bool ParseExchangeDouble(const wxString& text, double& value);
// A non-negative integer that fits 32 signed bits; false otherwise.
bool ParseExchangeUnsigned(const wxString& text, int32_t& value);

// Gives a page of a book (a property sheet's tab) the picture of its tab:
// the bitmap resource iconId of the modules (BitmapResources), added to the
// book's image list (made at the size of the first picture when the book
// has none). False, the tab as it was, when the page is in no book or no
// module has the picture.
bool ShowTabIcon(wxWindow& page, int iconId);

class DescriptionPage : public wxPanel {
public:
  // The suite's Help command. wx takes no ids above 32767, so its buttons
  // and menu items carry the toolkit's wxID_HELP instead.
  static constexpr int ID_HELP = 57670;

  DescriptionPage(wxWindow* parent, int templateId, const wxString& title, int tabIconId,
                  const wxString& helpTopic);

  int TemplateId() const { return templateId_; }
  const wxString& Title() const { return title_; }
  // The picture of the page's tab; the page shows it on its tab once it
  // stands in a book (the first time the toolkit's events run).
  int TabIconId() const { return tabIconId_; }
  const wxString& HelpTopic() const { return helpTopic_; }

  // Opens the page's topic in the help.
  void OnHelp();
  // The user leaves the page: it saves, and stays when an entry is refused.
  virtual bool OnKillActive() { return TransferDataFromWindow(); }

protected:
  // The exchange from an edit: false after telling the user and focusing
  // the edit; value changes only on success.
  bool ExchangeDouble(wxTextCtrl* edit, double& value);
  bool ExchangeDoubleRange(wxTextCtrl* edit, double low, double high, double& value);
  bool ExchangeUnsigned(wxTextCtrl* edit, int32_t& value);
  // Tells the user (the page's caption as title) and focuses the control.
  bool Refuse(wxWindow* control, const wxString& text, PageMessageIcon icon = PageMessageIcon::Error);

  // Layout: a label and an edit of the given id as one row of a two-column
  // sizer; answers the edit.
  wxTextCtrl* AddLabelledEdit(wxSizer* sizer, int id, const wxString& label, int labelId = wxID_ANY);
  // Layout: a label, the formatting toolbar and the rich-text editor below
  // it in a vertical sizer; answers the editor and sets toolBar.
  MyRichEdit* AddRichTextField(wxSizer* sizer, const wxString& label, int toolBarId, int editId, int minHeight,
                               wxToolBar*& toolBar);
  // Gives the formatting toolbar its buttons and attaches it to the editor
  // (once the editor is loaded).
  static void AttachRichToolBar(wxToolBar& toolBar, MyRichEdit& edit);
  // Shows stored RTF in the editor on its base format.
  static void LoadRichText(MyRichEdit& edit, const std::string& rtf);

private:
  void OnHelpCommand(wxCommandEvent&) { OnHelp(); }

  int templateId_;
  wxString title_;
  int tabIconId_;
  wxString helpTopic_;
};

}  // namespace velrix
