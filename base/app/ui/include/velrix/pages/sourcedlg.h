// The Source page: the source spectrum is picked from the user's folder of
// source spectra (files of the type chosen in the type list), kept as the
// record has it, or cleared so that the energy and current are typed in.
// The continuum and the lines of the spectrum are listed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "velrix/pages/descpage.h"
#include "velrix/source.h"

class wxChoice;
class wxListCtrl;

namespace velrix {

// The files of the folder that read as source spectra of the type ("*.ssp",
// the extension in any case), by file name in name order.
std::vector<std::string> ListSourceSpectra(const std::filesystem::path& folder, int sourceType);

class SourceDlg : public DescriptionPage {
public:
  enum {
    IDD = 2101,
    IDI_TAB = 2510,
    IDC_TYPE = 2624,
    IDC_FILE = 2626,
    IDC_ENERGY = 2631,
    IDC_CURRENT = 2632,
    IDC_CONTINUUM = 2628,
    IDC_LINES = 2630,
  };
  // The two fixed entries of the file list.
  static constexpr int kNotAssigned = 0, kRecordSpectrum = 1;

  // folder: the user's folder of source spectra.
  SourceDlg(wxWindow* parent, SourceStruct* record, std::filesystem::path folder);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  // The user chose a type or a file entry.
  void OnSelchangeType();
  void OnSelchangeFile();

  const SourceStruct& Working() const { return working_; }
  wxChoice* TypeList() const { return typeList_; }
  wxChoice* FileList() const { return fileList_; }
  wxTextCtrl* EnergyEdit() const { return energy_; }
  wxTextCtrl* CurrentEdit() const { return current_; }
  wxListCtrl* ContinuumList() const { return continuumList_; }
  wxListCtrl* LineList() const { return lineList_; }

private:
  void RebuildFileList(int sourceType);
  void RefreshDisplay();
  void UpdateEditStates();

  SourceStruct* record_;
  SourceStruct working_;
  std::filesystem::path folder_;
  std::vector<std::string> files_;  // the file entries, from entry 2 on
  wxChoice* typeList_ = nullptr;
  wxChoice* fileList_ = nullptr;
  wxTextCtrl* energy_ = nullptr;
  wxTextCtrl* current_ = nullptr;
  wxListCtrl* continuumList_ = nullptr;
  wxListCtrl* lineList_ = nullptr;
};

// A Source page on the current user's folder of source spectra.
DescriptionPage* GetEditPage(SourceStruct& record, wxWindow* parent);

}  // namespace velrix
