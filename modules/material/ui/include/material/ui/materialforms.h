// The forms shown beside a material tree: the empty form with its title
// banner (NoMatlView, the base of every form of the module), the base that
// reaches the tree and its material (BaseMaterialFormView), and the editors
// of an analyte, a known constituent and a standard.
//
// Forms are wxPanels built in code (they stand in for dialog-template form
// views); their controls keep the system's ids, so FindWindow(id) finds
// them. UpdateData(false) loads the controls from the record, and
// UpdateData(true) validates them and stores the record only when the
// form's working copy differs from it, then announces the change through the
// host's MatlChanged. A refused exchange shows its message and answers
// false, which the tree takes as "keep the selection".
//
// The tree reaches the forms through MaterialFormHost: the tree view
// implements it (or adapts itself to it) and hands it to the form it shows.
// Over BaseMatlTreeView the adapter answers GetMatl/GetBaseCalMatl and
// CanUseMaterialName from the tree, the selected folder from
// GetSelectedType against GetAnalytesItem/GetKnownsItem/GetStandardsItem,
// relabels the selection and GetRootItem, and forwards MatlChanged.
#pragma once

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <string>

#include "cellix/ui/cmn_cellix.h"
#include "kolmmfc/ui/ownerdrawn.h"
#include "material/calibration.h"
#include "material/materials.h"

class wxPrintout;
class wxUpdateUIEvent;

namespace platform::ui {
class ControlNotifyEvent;
}

namespace velrix {
class SourceStruct;
class OpticsStruct;
class DetectorStruct;
}  // namespace velrix

namespace material::ui {

// Control and dialog ids of the forms.
enum MaterialFormIds : int {
  IDD_NOMATL = 5109,
  IDD_ANALYTE = 5103,
  IDD_KNOWN = 5104,
  IDD_STANDARD = 5105,
  IDC_TITLE_BANNER = 5618,
  IDC_ANALYTE_NAME = 5615,
  IDC_ANALYTE_ELEMENT = 5613,
  IDC_ANALYTE_PERIODIC = 5622,
  IDC_STOICHIOMETRY = 5606,
  IDC_KNOWN_CONC = 5608,
  IDC_STANDARD_GRID = 5619,
  IDC_STANDARD_NAME = 5620,
  IDC_THICKNESS = 5621,
  IDC_THICKNESS_ERROR = 5622,
  IDC_DENSITY = 5624,
  IDC_TOTAL_CONC = 5627,
  IDC_THICKNESS_LABEL = 5628,
  IDC_THICKNESS_ERROR_LABEL = 5629,
  IDI_PERIODIC_TABLE = 5304,
};

class BaseMatlTreeView;

// Which folder of the tree the selected item lies in.
enum class MaterialFolder { None, Material, Analytes, Knowns, Standards };

// What a form needs of the tree view beside it.
class MaterialFormHost {
public:
  virtual ~MaterialFormHost() = default;
  // The material the tree shows; null when there is none.
  virtual BaseMaterial* GetMatl() = 0;
  // The same material as a calibration; null when it is not one.
  virtual BaseMaterialCal* GetBaseCalMatl() { return dynamic_cast<BaseMaterialCal*>(GetMatl()); }
  // The folder of the selected item and the item's position in it (-1 for
  // the folder itself).
  virtual MaterialFolder GetSelectedFolder() const = 0;
  virtual int GetSelectedPosition() const = 0;
  // New labels of the selected item and of the root item.
  virtual void SetSelectedLabel(const std::string& label) = 0;
  virtual void SetRootLabel(const std::string& label) = 0;
  // Whether the material may be renamed to name (no other open material
  // has it).
  virtual bool CanUseMaterialName(const std::string& name) = 0;
  // The material changed through form; newName renames the material.
  virtual void MatlChanged(const std::string* newName, wxWindow* form) = 0;
  // The description records of the acquisition template whose item is
  // selected (calibration trees only); null when there is none.
  virtual velrix::SourceStruct* GetSource() { return nullptr; }
  virtual velrix::OpticsStruct* GetOptics() { return nullptr; }
  virtual velrix::DetectorStruct* GetDetector() { return nullptr; }
  // The edited record back into that template.
  virtual void SetSource(const velrix::SourceStruct&) {}
  virtual void SetOptics(const velrix::OpticsStruct&) {}
  virtual void SetDetector(const velrix::DetectorStruct&) {}
  // The tree view behind the host, for the forms that queue background
  // work; null when the host is no tree.
  virtual BaseMatlTreeView* GetTreeView() const { return nullptr; }
  // A label of intensities ("I (cps)") in the unit the calibration's
  // intensities are in.
  virtual wxString IntensityLabel(const wxString& label) { return label; }
};

// The messages of refused exchanges. By default an error message box; tests
// and hosts without a display install their own sink. Answers the previous
// sink (empty: the message box).
using FormMessageSink = std::function<void(const wxString& text, const wxString& caption)>;
FormMessageSink SetFormMessageSink(FormMessageSink sink);
void ShowFormError(const wxString& text, const wxString& caption);
// The questions of the forms (true: yes). By default a question box; tests
// install their own. Answers the previous one (empty: the box).
using FormQuestionSink = std::function<bool(const wxString& text, const wxString& caption)>;
FormQuestionSink SetFormQuestionSink(FormQuestionSink sink);
bool AskFormQuestion(const wxString& text, const wxString& caption);

// Numbers in the forms: "%0.6lg" in the C locale.
wxString FormatNumber(double value);
// A number box's text: blank reads as 0; otherwise the whole text must be a
// finite number. Nothing for anything else.
std::optional<double> ParseNumberBox(const wxString& text);
// A grid entry: a finite number not below 0; nothing otherwise.
std::optional<double> ParseGridValue(const wxString& text);

// The Help command (suite number) of the forms, which F1 (the toolkit's
// wxID_HELP) issues; each form opens its own page.
inline constexpr int kIdCmdFormHelp = 57670;

// The empty form: a title banner and nothing else; the base of every form.
class NoMatlView : public wxPanel {
public:
  NoMatlView(wxWindow* parent, MaterialFormHost* host);
  ~NoMatlView() override;

  // Loads (save false) or validates and stores (save true) the controls;
  // false when a value was refused.
  bool UpdateData(bool save);
  // A document update: the form reloads.
  virtual void OnUpdate() { UpdateData(false); }
  // A command (suite number) offered to the form first: true when handled.
  // The base answers Help by opening the form's page; a form that handles
  // commands of its own hands the others on to its base.
  virtual bool OnCommand(int command);
  // The form's page of the help (a page of the program's help folder);
  // null: the form has none, and Help goes on to the window.
  virtual const char* GetHelpTopic() const { return nullptr; }
  // Its update: true when the form enabled or disabled the event itself.
  virtual bool OnUpdateCommand(int /*command*/, wxUpdateUIEvent& /*event*/) { return false; }
  // The printout of the form's own page; null: the tree prints.
  virtual wxPrintout* CreatePrintout() { return nullptr; }

  MaterialFormHost* GetHost() const { return host_; }
  void SetHost(MaterialFormHost* host) { host_ = host; }
  StaticButton* GetTitleButton() const { return titleButton_; }
  wxString GetTitle() const;
  // The dialog id the form stands for.
  int GetDialogId() const { return dialogId_; }

protected:
  // For derived forms: the id of the dialog they stand for. The derived
  // constructor adds its controls to BodySizer() and calls FinishLayout().
  NoMatlView(wxWindow* parent, MaterialFormHost* host, int dialogId);
  virtual bool DoDataExchange(bool save);
  void SetTitle(const wxString& text);
  wxSizer* BodySizer() const { return body_; }
  void FinishLayout();
  // A labelled edit box in a two-column sizer.
  wxTextCtrl* AddEdit(wxSizer* sizer, int id, const wxString& label, wxStaticText** labelOut = nullptr);
  // Shows a refusal with the caption, returns to control and answers false.
  bool Fail(int messageId, const wxString& caption, wxWindow* control);
  bool FailText(const wxString& text, const wxString& caption, wxWindow* control);
  // A number box read for storing; on a bad text the refusal is shown.
  std::optional<double> ReadNumber(wxTextCtrl* box, const wxString& caption);

private:
  void Build();
  MaterialFormHost* host_ = nullptr;
  int dialogId_ = IDD_NOMATL;
  wxFont titleFont_;
  StaticButton* titleButton_ = nullptr;
  wxSizer* body_ = nullptr;
};

// The base that reaches the tree and its material.
class BaseMaterialFormView : public NoMatlView {
public:
  BaseMaterialFormView(wxWindow* parent, MaterialFormHost* host, int dialogId)
      : NoMatlView(parent, host, dialogId) {}
  BaseMaterial* GetMatl() const { return GetHost() ? GetHost()->GetMatl() : nullptr; }

protected:
  // The selected item's position when it lies in folder, else -1.
  int SelectedIn(MaterialFolder folder, unsigned count) const;
};

// --- validation over the records --------------------------------------------

// The string id of the refusal of an edited analyte (0 when it passes):
// 5411 no name, 5412 a new name another analyte has, 5413 a changed element
// that another analyte has.
int CheckAnalyte(const BaseMaterial& material, const Analyte& edited, const std::string& loadedName,
                 const std::string& loadedElement);
// 5409 no name, 5410 a new name that another standard has; 0 when it passes.
int CheckStandardName(const BaseMaterial& material, const std::string& name, const std::string& loadedName);

// --- the editors -------------------------------------------------------------

class AnalyteView : public BaseMaterialFormView {
public:
  AnalyteView(wxWindow* parent, MaterialFormHost* host);

  Analyte* GetAnalyte() const;
  // The element box's text became stoichElement + "1" in the stoichiometry
  // box when it differs from the element last used.
  void UpdateStoichiometry();
  // The periodic-table button: the picked symbol selects its entry.
  void OnSelanel();

  wxTextCtrl* NameBox() const { return name_; }
  wxTextCtrl* StoichiometryBox() const { return stoich_; }
  wxChoice* ElementBox() const { return element_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  std::string element_loaded_, stoichElement_, loadedName_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* stoich_ = nullptr;
  wxChoice* element_ = nullptr;
};

class KnownView : public BaseMaterialFormView {
public:
  const char* GetHelpTopic() const override { return "Known_Constituent_View.htm"; }
  KnownView(wxWindow* parent, MaterialFormHost* host);

  KnownConstituent* GetKnown() const;
  wxTextCtrl* StoichiometryBox() const { return stoich_; }
  wxTextCtrl* ConcentrationBox() const { return conc_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  wxTextCtrl* stoich_ = nullptr;
  wxTextCtrl* conc_ = nullptr;
};

// The grid of a form: the editing and painting scheme that the standard and
// calibration forms share. Row 0 is the header, row r >= 1 shows analyte
// r - 1; column 0 names the analyte and the others hold values.
class FormGrid {
public:
  struct Columns {
    std::function<wxString(int column)> title;
    std::function<wxString(int row, int column)> text;        // the cell's text, rows >= 1
    std::function<bool(int row, int column)> editable;        // rows >= 1
    std::function<double(int row, int column)> editValue;     // what the editor starts with
    // An accepted entry (a ParseGridValue value) into the working record.
    std::function<void(int row, int column, double value)> store;
    std::function<void(int width, std::vector<int>& widths)> widths;
    // Cells edited as text (coefficients, where blank has a meaning): what
    // the editor starts with, and the entry as typed, false when refused.
    // When set they take the place of editValue and store.
    std::function<wxString(int row, int column)> editText;
    std::function<bool(int row, int column, const wxString& text)> storeText;
    // Value cells drawn as not in use (a button-shadow fill).
    std::function<bool(int row, int column)> shaded;
  };

  FormGrid() = default;
  // selectMode: 0 whole rows, 2 cells.
  bool Create(wxWindow* parent, int id, const wxSize& size, unsigned columns, int selectMode, Columns cells);
  cellix::CmnCellix& Grid() { return grid_; }
  wxWindow* GetWindow() const { return grid_.GetWindow(); }
  // Rows = analytes + 1, sized to the window.
  void LoadTable(unsigned analytes);
  // A new column count (the grid is sized again by LoadTable).
  void SetColumns(unsigned columns);
  void SetDimensions();
  void RedrawCell(int row, int column);
  // The text a cell shows (the column title for row 0).
  wxString CellText(int row, int column) const;
  // Handles a notification of the grid; false for another sender.
  bool OnNotify(platform::ui::ControlNotifyEvent& event);
  // The edit of one cell as the editor would end it: text is what was
  // typed; false when it was refused.
  bool ApplyEdit(int row, int column, const wxString& text);

private:
  void DrawCell(wxDC& dc, const wxRect& rect, int row, int column, unsigned state);
  cellix::CmnCellix grid_;
  Columns cells_;
  unsigned columns_ = 0;
};

// The name, thickness, density and composition controls that the standard
// form and the calibration's standard and calibration forms share.
class StandardFields {
public:
  wxTextCtrl* NameBox() const { return name_; }
  wxTextCtrl* ThicknessBox() const { return thickness_; }
  wxTextCtrl* ThicknessErrorBox() const { return thicknessError_; }
  wxTextCtrl* DensityBox() const { return density_; }
  // The total concentration; null on a form without one.
  wxStaticText* TotalText() const { return total_; }
  wxStaticText* ThicknessLabel() const { return thicknessLabel_; }
  wxStaticText* ThicknessErrorLabel() const { return thicknessErrorLabel_; }
  FormGrid& Grid() { return grid_; }

protected:
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* thickness_ = nullptr;
  wxTextCtrl* thicknessError_ = nullptr;
  wxTextCtrl* density_ = nullptr;
  wxStaticText* total_ = nullptr;
  wxStaticText* thicknessLabel_ = nullptr;
  wxStaticText* thicknessErrorLabel_ = nullptr;
  FormGrid grid_;
};

class StandardView : public BaseMaterialFormView, public StandardFields {
public:
  StandardView(wxWindow* parent, MaterialFormHost* host);

  Standard* GetStandard() const;
  // The working copy the form edits.
  Standard& WorkingStandard() { return standard_; }
  void SetTotalC(const Standard& standard);

protected:
  bool DoDataExchange(bool save) override;

private:
  std::string loadedName_;
  Standard standard_;
};

}  // namespace material::ui
