// The multi-layer module's calibration documents.
//
// LayersCalDoc holds one multi-layer calibration: a ".mal" file.
// LayersCalsDoc is the single "Multi-Layer Calibrations" window that edits
// the current user's stored multi-layer calibrations in place: it holds one
// of them at a time, reads another when the tree selects it, and writes
// every change straight back into the store. They work as the quantification
// module's CalDoc and CalsDoc do, with a multi-layer calibration in place of
// an EDS one.
#pragma once

#include <string>
#include <vector>

#include "kolmmfc/ui/docframework.h"
#include "layers/qntlayercal.h"

namespace material::ui {
class MatlFrame;
}  // namespace material::ui

namespace layersui {

class LayersCalTreeView;

// The window's title.
inline constexpr const char* kLayersCalsTitle = "Multi-Layer Calibrations";
// The name a calibration added in the window starts from.
inline constexpr const char* kNewLayersCalName = "New Multi-Layer Calibration";

// Why a calibration could not be stored, and its caption: shown to the user
// (through the calibration tree's message box).
void ReportLayersError(const std::string& text, const std::string& caption);

class LayersCalDoc : public MyDoc {
public:
  LayersCalDoc() = default;

  int GetKey(const wxView&) const override { return -1; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }
  // No other format to open.
  bool OpenOther(const wxString&, int) override { return false; }
  // A new document shows its (empty) calibration at once.
  bool OnNewDocument() override;

  // The calibration's ".mal" archive.
  void Serialize(platform::Archive& ar) { cal.Serialize(ar); }

  // The frame of the first view when it is a calibration frame, else null.
  material::ui::MatlFrame* GetMatlFrame() const;
  // The first of the document's views that is a multi-layer calibration
  // tree, else null.
  LayersCalTreeView* GetTreeView() const;

  // The frame's form stores its entries first: a refusal keeps the
  // document open.
  bool OnSaveModified() override;

  // The calibration was edited: renamed to newName when one is given,
  // marked modified, the views updated.
  virtual void MatlChanged(const char* newName, wxView* sender);
  // The names the tree shows: the document's own calibration.
  virtual bool GetCalList1(std::vector<std::string>& list) const;
  // The names of the layers of the calibration of that name, top first, and
  // of each layer's EDS calibration; the number of layers. Here the
  // document's own calibration, whatever the name.
  virtual int GetLayerLists(const char* name, std::vector<std::string>& layerNames,
                            std::vector<std::string>& calNames) const;
  // A copy of the calibration of that name; the document's own here.
  virtual bool ReadMaterial(const char* name, layers::QntLayerCal& out) const;

  // Every layer takes its EDS calibration again from the EDS calibration
  // store, by the name it has; layers whose calibration is not stored keep
  // theirs. The number of layers updated; a change goes through MatlChanged.
  int UpdateLayerCals();
  // After UpdateLayerCals: the samples of the open result windows that
  // were quantified with this calibration (by its name) take the layers'
  // EDS calibrations too, each marked "Not Analyzed" until it is computed
  // again; their windows are marked modified. The number of samples.
  int UpdateOpenResults() const;
  // "Update Calibrations in Multi-Layer Calibrations": both updates, and a
  // box that says what they did.
  void UpdateLayerCalsAndResults();

  layers::QntLayerCal cal;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;
  void UpdateViews(wxView* sender);
  // Fills both lists from the layers of c.
  static int FillLayerLists(const layers::QntLayerCal& c, std::vector<std::string>& layerNames,
                            std::vector<std::string>& calNames);

private:
  wxDECLARE_DYNAMIC_CLASS(LayersCalDoc);
};

class LayersCalsDoc : public LayersCalDoc {
public:
  // The window's title; the first stored calibration, when there is one.
  LayersCalsDoc();

  bool OnNewDocument() override;
  // Every stored name, appended; false when the store cannot be listed.
  bool GetCalList1(std::vector<std::string>& list) const override;
  // The layers of the stored calibration of that name (none when it cannot
  // be read).
  int GetLayerLists(const char* name, std::vector<std::string>& layerNames,
                    std::vector<std::string>& calNames) const override;
  // The stored calibration of that name; out is left as it was when it
  // cannot be read.
  bool ReadMaterial(const char* name, layers::QntLayerCal& out) const override;
  // Stores the calibration under name (its own when null or empty); a
  // changed name removes the old entry once the new one is stored, and the
  // calibration takes the new name only then. False (reported) when it
  // could not be stored: the store keeps what it had.
  bool CommitCal(const char* name);
  // Every change goes to the store at once; the document is never modified.
  void MatlChanged(const char* newName, wxView* sender) override;
  // Save writes no file: a copy opens as a new, untitled ".mal" document.
  bool Save() override;
  bool SaveAs() override { return Save(); }
  bool IsModified() const override { return false; }
  // A new empty calibration stored under a free name; false when the store
  // cannot be listed or the calibration could not be stored.
  bool AddCalibration(std::string* storedName = nullptr);

private:
  wxDECLARE_DYNAMIC_CLASS(LayersCalsDoc);
};

// A new untitled ".mal" document holding a copy of cal, marked modified;
// null while the module has no ".mal" document template.
LayersCalDoc* OpenCalWindow(const layers::QntLayerCal& cal);

}  // namespace layersui
