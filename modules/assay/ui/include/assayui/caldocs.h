// The quantification module's documents.
//
// CalDoc holds one EDS calibration: a ".cal" file. CalsDoc is the single
// "Calibrations" window that edits the current user's stored calibrations
// in place: it holds one of them at a time, reads another when the tree
// selects it, and writes every change straight back into the store.
// QntDoc is the result document (".qnt"): a list of quantified samples, one
// of which is current.
#pragma once

#include <string>
#include <vector>

#include "assay/commands.h"
#include "assay/materialcal.h"
#include "assay/qntsample.h"
#include "kolmmfc/ui/docframework.h"

namespace material::ui {
class MatlForm;
class MatlFrame;
}  // namespace material::ui

namespace assayui {

class CalTreeView;
class QntTreeView;

// The document's tree view: the first view of the document when it is one.
CalTreeView* FindCalTreeView(wxDocument* doc);

class CalDoc : public MyDoc {
public:
  CalDoc() = default;

  int GetKey(const wxView&) const override { return -1; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }

  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& file) override;
  // Kind 1: a version-3 legacy calibration file.
  bool OpenOther(const wxString& path, int format) override;
  // The calibration's text export at path; false (reported) when it could
  // not be written.
  bool Export(const wxString& path);

  material::ui::MatlFrame* GetMatlFrame() const;
  CalTreeView* GetTreeView() const;

  // The frame's form stores its entries first: a refusal keeps the
  // document open.
  bool OnSaveModified() override;

  // The calibration was edited: renamed to newName when one is given,
  // marked modified, the views updated.
  virtual void MatlChanged(const char* newName, wxView* sender);
  // The names the tree shows: the document's own calibration.
  virtual void GetCalList1(std::vector<std::string>& list) const;
  // A copy of the calibration of that name; the document's own here.
  virtual bool ReadMaterial(const char* name, assay::MaterialCal& cal) const;

  // Command 6432: a copy of the calibration stored under a name no stored
  // calibration has, then shown in the calibrations window. False (reported)
  // when it could not be stored.
  bool AddToRegistry();

  assay::MaterialCal cal;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;
  void UpdateViews(wxView* sender);

private:
  wxDECLARE_DYNAMIC_CLASS(CalDoc);
};

class CalsDoc : public CalDoc {
public:
  CalsDoc();

  bool OnNewDocument() override;
  // Every stored name, appended.
  void GetCalList1(std::vector<std::string>& list) const override;
  // The stored calibration of that name.
  bool ReadMaterial(const char* name, assay::MaterialCal& cal) const override;
  // Stores the calibration under name (its own when empty); a changed name
  // removes the old entry once the new one is stored. False (reported) when
  // it could not be stored.
  bool CommitCal(const char* name);
  // Every change goes to the store at once; the document is never modified.
  void MatlChanged(const char* newName, wxView* sender) override;
  // Save opens a copy as a new, untitled calibration document.
  bool Save() override;
  bool SaveAs() override { return Save(); }
  bool IsModified() const override { return false; }
  // Command 6463: a new empty calibration stored under a free name.
  bool AddCalibration();

private:
  wxDECLARE_DYNAMIC_CLASS(CalsDoc);
};

// A new untitled ".cal" document holding a copy of cal, marked modified;
// null without the template.
CalDoc* OpenCalAsDocument(const assay::MaterialCal& cal);
// The calibrations window (opened when it is not); null when it cannot be
// made.
CalsDoc* OpenCalsMatlDoc();
// The open calibrations window, or null.
CalsDoc* FindCalsMatlDoc();
// Stores a copy of cal under a name no stored calibration has and shows it
// selected in the calibrations window; false (reported) when it cannot be
// written. storedName, when given, gets the copy's name.
bool StoreCalCopy(const assay::MaterialCal& cal, std::string* storedName = nullptr);
// A calibration of that name was written or removed by another writer:
// the calibrations window showing it reads it again.
void ReloadStoredCalibration(const std::string& name);
// Closes the calibrations window (asking to store a form's entries first);
// false when it stays open.
bool CloseCalsMatlDoc(bool force);

class QntDoc : public MyDoc, public assay::QntResultDocument {
public:
  QntDoc();

  int GetKey(const wxView&) const override { return -1; }
  void SetKey(wxView&, int) const override {}
  DBaseDataStruct* GetBaseData() override { return nullptr; }

  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& file) override;
  using wxDocument::UpdateAllViews;
  // Kind 1: the current sample's results INI; false (reported) when there
  // is no current sample or the file could not be written.
  bool SaveOther(const wxString& path, int format) override;

  assay::QntSamples& Samples() override { return samples; }
  void UpdateAllViews(long hint, int key) override;
  void SetModified() override { Modify(true); }

  assay::QntSampleStruct* GetCurrentSample();
  QntTreeView* GetTreeView() const;
  // Renames the current sample when newName is given, marks the document
  // modified and updates the views.
  void SampleChanged(const char* newName, wxView* sender);

  // The analysis requests of the current sample on the tree view's queue.
  void DetermineIntensities(bool showMessages);
  void ComputeResults(bool exitWhenDone, bool closeFrame, bool save, bool writeIni, bool showMessages);
  void QueueDriftCorrection(bool showMessages, bool exitWhenDone, bool closeFrame, bool save);
  // The lines "Determine Unknown Line Intensities" would measure now.
  unsigned CountLinesToMeasure();
  // Command 6467: the sample's calibration into the store; the message says
  // what happened.
  void AddCalToRegistry();

  assay::QntSamples samples;
  std::string currentSample;

protected:
  DBaseDataStruct* GetTempData() override { return nullptr; }
  bool DoSaveDocument(const wxString& file) override;
  bool DoOpenDocument(const wxString& file) override;

private:
  wxDECLARE_DYNAMIC_CLASS(QntDoc);
};

}  // namespace assayui
