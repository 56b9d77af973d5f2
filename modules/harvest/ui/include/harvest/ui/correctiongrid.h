// The grid editors of the two correction tables: the Quick-Drift page of
// the template sheets and the Energy Calibration dialog of the MCA
// channel. Both draw their cells and edit a working copy; the caller's
// record changes when the page is saved or the dialog ends with OK.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "cellix/ui/cmn_cellix.h"
#include "harvest/correctiontables.h"
#include "velrix/pages/descpage.h"

class wxButton;
class wxStaticText;
namespace platform::ui {
class ControlNotifyEvent;
}
namespace velrixeds {
class EDSDoc;
}

enum CorrectionGridIds {
  kIdCorrGrid = 2725,
  kIdCorrAdd = 2726,
  kIdCorrRemove = 2727,
  kIdCorrAssign = 4441,
  kIdCorrUpdate = 4442,
  kIdCorrDate = 4443,
  kIdCorrMark = 4444,
};

// The grid of one table inside a page or dialog: drawing, editing, Add and
// Remove.
class CorrectionGrid {
public:
  CorrectionGrid(wxWindow& owner, CorrectionTable& table);
  bool Create(const wxRect& rect);
  wxWindow* Window() const { return grid_.GetWindow(); }
  cellix::CmnCellix& Grid() { return grid_; }
  // Rows, widths and a repaint after the table changed.
  void Refresh();
  void Add();
  bool Remove();
  bool HasSelection() const { return grid_.HasSelect(); }
  // An open edit ends and keeps what was typed.
  void EndEdit();
  // The grid's notifications; false for another sender.
  bool OnNotify(platform::ui::ControlNotifyEvent& event);
  // Called after every change of the selection or the table.
  std::function<void()> onChange;

private:
  void SetUp();
  void DrawCell(wxDC& dc, const wxRect& rect, int row, int col, unsigned state);

  wxWindow& owner_;
  CorrectionTable& table_;
  cellix::CmnCellix grid_;
};

// "Quick-Drift": the corrections of a template, with the fitted peaks of
// the active EDS spectrum as their source.
class QuickDriftTab : public velrix::DescriptionPage {
public:
  QuickDriftTab(wxWindow* parent, velrixeds::EDSDoc* document, QuickDriftStruct& drift);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  void Add() { grid_->Add(); }
  void Remove();
  void AssignEDS();
  void Update();
  void MarkPeaks();
  void UpdateButtons();
  const QuickDriftStruct& Working() const { return working_; }
  CorrectionGrid& Grid() { return *grid_; }
  wxStaticText* DateText() const { return date_; }
  wxButton* Button(int id) const;

private:
  void ShowDate();
  bool Ask(int textId);
  velrixeds::EDSDoc* document_;
  QuickDriftStruct& drift_;
  QuickDriftStruct working_;
  QuickDriftTable table_{working_};
  std::unique_ptr<CorrectionGrid> grid_;
  wxStaticText* date_ = nullptr;
};

// "Energy Calibration": the calibration block of the MCA channel.
class EnergyCalDlg : public wxDialog {
public:
  EnergyCalDlg(velrixeds::EDSDoc* document, CalBlockArray& block, wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  void AssignEDS();
  void UpdateButtons();
  const CalBlockArray& Working() const { return working_; }
  CorrectionGrid& Grid() { return *grid_; }
  wxButton* Button(int id) const;

private:
  velrixeds::EDSDoc* document_;
  CalBlockArray& block_;
  CalBlockArray working_;
  CalBlockTable table_{working_};
  std::unique_ptr<CorrectionGrid> grid_;
};

// Setup Energy Calibration: the dialog on the assigned MCA channel's block,
// written back on OK.
void SetupEnergyCal(velrixeds::EDSDoc* document, wxWindow* parent);
// Asks a Yes/No question; tests answer for the user.
using CorrectionQuestion = std::function<bool(const wxString& text, const wxString& caption)>;
CorrectionQuestion SetCorrectionQuestion(CorrectionQuestion ask);
