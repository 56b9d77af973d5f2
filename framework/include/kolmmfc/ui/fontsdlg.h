// The Fonts page: the user chooses face, size, style, script, effects and
// colour for each of a list of named items. The page edits the caller's
// items in place while the user works; undoing them on Cancel is the
// caller's business.
#pragma once

#include <wx/panel.h>

#include <memory>
#include <vector>

#include "kolmmfc/ui/fontchoice.h"
#include "kolmmfc/ui/ownerdrawn.h"

class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListBox;
class wxStaticText;

class FontsDlg : public wxPanel {
public:
  // Dialog and control ids, as the system numbers them.
  enum {
    IDD = 1300,
    IDC_ITEMLIST = 1502,
    IDC_FONTLIST = 1503,
    IDC_FONTSIZE = 1504,
    IDC_COLOUR = 1505,
    IDC_SAMPLE = 1506,
    IDC_STYLELIST = 1507,
    IDC_SCRIPTLIST = 1508,
    IDC_STRIKEOUT = 1509,
    IDC_UNDERLINE = 1510,
    IDC_DESCRIPTION = 1511,
    ID_HELP = 57670,
    IDI_FONTS = 1200,  // the tab icon, from the bitmap resources
  };

  // catalogue lists the faces; null: the installed fonts. The page starts
  // with the first item selected.
  FontsDlg(wxWindow* parent, std::vector<FontSelector>& items, const wxString& helpTopic,
           std::shared_ptr<const FontCatalogue> catalogue = nullptr);

  // The page's title and tab icon (invalid when no module has it).
  static wxString Title() { return "Fonts"; }
  static wxBitmap TabIcon();

  // What the handlers of the controls do; public so that a sheet or a test
  // can drive the page. A sheet hands its own Help button to OnHelp, which
  // opens the help topic given to the page (nothing without one).
  void SetItemSelection();
  void OnSelchangeFontlist();
  void OnSelchangeScriptlist();
  void OnEditchangeFontsize();
  void OnSelendokFontsize();
  void UpdateSample();
  void OnHelp();

  wxListBox* ItemList() const { return itemList_; }
  wxChoice* FaceList() const { return faceList_; }
  wxComboBox* SizeBox() const { return sizeBox_; }
  wxChoice* StyleList() const { return styleList_; }
  wxChoice* ScriptList() const { return scriptList_; }
  wxCheckBox* StrikeOutBox() const { return strikeOut_; }
  wxCheckBox* UnderlineBox() const { return underline_; }
  ChooseColourComboBox* ColourList() const { return colourList_; }
  FontButton* Sample() const { return sample_; }
  wxStaticText* Description() const { return description_; }
  const wxString& CurrentSizeText() const { return sizeText_; }
  // The item data of the style and script lists, in list order.
  const std::vector<int>& StyleData() const { return styleData_; }
  const std::vector<int>& ScriptData() const { return scriptData_; }

private:
  void CreateControls();
  FontSelector* SelectedItem();
  void FillFontList();
  void FillStyleList();
  void FillScriptList();

  std::vector<FontSelector>& items_;
  wxString helpTopic_;
  std::shared_ptr<const FontCatalogue> catalogue_;
  wxString sizeText_;
  std::vector<int> styleData_;
  std::vector<int> scriptData_;
  bool filling_ = false;  // the page itself is changing its controls

  wxListBox* itemList_ = nullptr;
  wxChoice* faceList_ = nullptr;
  wxComboBox* sizeBox_ = nullptr;
  wxChoice* styleList_ = nullptr;
  wxChoice* scriptList_ = nullptr;
  wxCheckBox* strikeOut_ = nullptr;
  wxCheckBox* underline_ = nullptr;
  ChooseColourComboBox* colourList_ = nullptr;
  FontButton* sample_ = nullptr;
  wxStaticText* description_ = nullptr;
};
