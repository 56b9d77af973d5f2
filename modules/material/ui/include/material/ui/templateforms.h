// The forms of a calibration's acquisition template: the excitation source
// (CalSourceView), the optics (CalOpticsView) and the detector
// (CalDetectorView) under which its standards were measured. Each edits a
// working copy of the record the host hands out (GetSource, GetOptics,
// GetDetector); on save a copy that differs goes back through SetSource,
// SetOptics or SetDetector, followed by MatlChanged. Without a record from
// the host a form loads and stores nothing.
#pragma once

#include <wx/button.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "material/ui/materialforms.h"
#include "velrix/detector.h"
#include "velrix/source.h"

namespace material::ui {

enum TemplateFormIds : int {
  IDD_CALSOURCE = 5113,
  IDD_CALDETECTOR = 5115,
  IDD_CALOPTICS = 5116,
  IDC_SOURCE_TYPE = 5643,
  IDC_SOURCE_SPECTRUM = 5646,
  IDC_SOURCE_ENERGY = 5653,
  IDC_SOURCE_CURRENT = 5654,
  IDC_SOURCE_CONTINUUM = 5649,
  IDC_SOURCE_LINES = 5651,
  IDC_OPTICS_SOURCE_FILTER = 5655,
  IDC_OPTICS_SOURCE_MONO = 5656,
  IDC_OPTICS_INCIDENT = 5659,
  IDC_OPTICS_TAKEOFF = 5660,
  IDC_OPTICS_ROTATION = 5662,
  IDC_OPTICS_SLIT = 5658,
  IDC_OPTICS_DETECTOR_FILTER = 5657,
  IDC_OPTICS_SPOT_SIZE = 5661,
  IDC_DETECTOR_NAME = 5666,
  IDC_DETECTOR_GAIN = 5663,
  IDC_DETECTOR_BIAS = 5665,
  IDC_DETECTOR_MEDIUM = 5664,
  IDC_DETECTOR_GRID = 5667,
  IDC_DETECTOR_ADD = 5668,
  IDC_DETECTOR_REMOVE = 5669,
};

// A form of the template with its help page.
class TemplateFormView : public BaseMaterialFormView {
public:
  TemplateFormView(wxWindow* parent, MaterialFormHost* host, int dialogId, const char* helpTopic)
      : BaseMaterialFormView(parent, host, dialogId), helpTopic_(helpTopic) {}
  const char* GetHelpTopic() const override { return helpTopic_; }

private:
  const char* helpTopic_;
};

class CalSourceView : public TemplateFormView {
public:
  // The two fixed entries of the spectrum list.
  static constexpr int kNotAssigned = 0, kTemplateSource = 1;

  CalSourceView(wxWindow* parent, MaterialFormHost* host);
  ~CalSourceView() override;

  // The folder whose "*.ssp" files the spectrum list offers; by default the
  // current user's folder of source spectra.
  void SetSourceFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
  const std::filesystem::path& GetSourceFolder() const { return folder_; }

  void OnSelchangeType();
  // Fills the spectrum list for source type t.
  void FillSpectrumList(int type);
  // Lists the folder's files again, the shown entry kept: a source
  // spectrum file was written (into the folder or elsewhere).
  void RefreshSpectrumFiles();
  // The user chose an entry of the spectrum list. A file that cannot be
  // read is reported, and the source keeps what it had.
  void OnSelchangeSpectrum();
  void ShowSource();
  void EnableSourceEdits();

  const velrix::SourceStruct& Working() const { return source_; }
  wxChoice* TypeBox() const { return type_; }
  wxChoice* SpectrumBox() const { return spectrum_; }
  wxTextCtrl* EnergyBox() const { return energy_; }
  wxTextCtrl* CurrentBox() const { return current_; }
  wxListCtrl* ContinuumList() const { return continuum_; }
  wxListCtrl* LineList() const { return lines_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  velrix::SourceStruct source_;
  std::filesystem::path folder_;
  int shownEntry_ = kNotAssigned;  // the entry the source shows
  int sourceFilesListener_ = 0;
  wxChoice* type_ = nullptr;
  wxChoice* spectrum_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* current_ = nullptr;
  wxListCtrl* continuum_ = nullptr;
  wxListCtrl* lines_ = nullptr;
};

class CalOpticsView : public TemplateFormView {
public:
  CalOpticsView(wxWindow* parent, MaterialFormHost* host);

  wxTextCtrl* Box(int id) const;

protected:
  bool DoDataExchange(bool save) override;
};

class CalDetectorView : public TemplateFormView {
public:
  CalDetectorView(wxWindow* parent, MaterialFormHost* host);

  void LoadEffGrid();
  // "Remove" while the grid has a selection.
  void EnableRemove();
  void OnAdd();
  void OnRemove();

  const velrix::DetectorStruct& Working() const { return detector_; }
  FormGrid& Grid() { return grid_; }
  wxTextCtrl* NameBox() const { return name_; }
  wxTextCtrl* GainBox() const { return gain_; }
  wxTextCtrl* BiasBox() const { return bias_; }
  wxTextCtrl* MediumBox() const { return medium_; }
  wxButton* RemoveButton() const { return remove_; }

protected:
  bool DoDataExchange(bool save) override;

private:
  velrix::DetectorStruct detector_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* gain_ = nullptr;
  wxTextCtrl* bias_ = nullptr;
  wxTextCtrl* medium_ = nullptr;
  wxButton* add_ = nullptr;
  wxButton* remove_ = nullptr;
  FormGrid grid_;
};

}  // namespace material::ui
