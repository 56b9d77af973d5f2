// The element chooser: a modeless periodic table that shows and hides the
// element line patterns on the spectrum of the active EDS window. A click
// adds the element's pattern or removes it when it is shown; elements whose
// pattern is shown are drawn filled with their pattern's colour. One chooser
// exists at most, shared by every document; the "Choose Elements" command
// toggles it.
//
// The active EDS window comes from the EDS document context
// (EDSDocContext::ActiveEDSChildFrame, a document child frame whose
// document is an EDSDoc with a graph view); the pattern colours from the
// context's spectrum settings. In place of the framework's PostNcDestroy the
// destruction of the window (Destroy) lets go of the one chooser.
#pragma once

#include <string>
#include <vector>

#include "velrix/scienceui/periodictable.h"

namespace velrixeds {

class EDSDoc;

// The EDS document's command "Choose Elements".
inline constexpr int ID_CHOOSE_ELEMENTS = 3839;

class ChoosePeriodicTableDlg : public velrix::BasePeriodicTableDlg {
public:
  explicit ChoosePeriodicTableDlg(wxWindow* parent);
  ~ChoosePeriodicTableDlg() override;

  // The one chooser; null when there is none.
  static ChoosePeriodicTableDlg* Get();
  // "Choose Elements": destroys the chooser when it exists, else creates it
  // with the main window as parent and shows it. Answers whether a chooser
  // exists afterwards (the command's check mark). show false leaves a new
  // chooser hidden.
  static bool Toggle(wxWindow* mainWindow, bool show = true);

  // The document of the active EDS window, when it has a graph view; null
  // otherwise.
  static EDSDoc* GetCurrentDocument();

  // Takes the symbols of the current spectrum's patterns, in pattern order
  // (none without a current document), and redraws.
  void UpdateButtons();
  const std::vector<std::string>& Symbols() const { return symbols_; }

  // Adds the element's pattern to the current spectrum, or removes it when
  // it is shown; the document then sends hint 9 with its graph view's key.
  void ClickBox(const char* symbol) override;
  // The position of the symbol among the shown patterns; -1 when absent.
  int GetSpecial(const char* symbol) override;
  // Pattern colour i (modulo 16) of the user's element-set settings.
  ColorRef GetFill(int index) override;

  // Esc and the close box destroy the chooser.
  void OnCancel();
  bool Destroy() override;

private:
  void Redraw();
  std::vector<std::string> symbols_;
};

// What the graph view calls on update hint 9 and on activation: the chooser,
// when it exists, refreshes its buttons.
void RefreshElementChooser();

}  // namespace velrixeds
