// What the tests of the calibration, chooser and source spectrum dialogs
// share: the shipped database of the elements, a spectrum whose channels
// follow a known calibration, EDS documents with a graph view that records
// its hints, and an EDS document context whose active window the test sets.
#pragma once

#include <gtest/gtest.h>

#include <wx/docview.h>
#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/ui/docframework.h"
#include "velrixeds/spectrum.h"
#include "velrixeds/ui/edsdoc.h"

namespace dialogs_test {

// The shipped database (atomdatav6.edb in the program folder), loaded once.
const atomdata::ElementDBase& Database();
// A spectrum context reading that database, with default element settings.
std::shared_ptr<velrixeds::SpectrumContext> DatabaseContext();

// The energy (keV) of a line of an element, by its shell, band and index.
double LineEnergy(const std::string& symbol, atomdata::ShellTypes shell, atomdata::BandTypes band, int index);

// 2048 channels read with gain and offset (eV): a flat background with a
// Gaussian peak (1000 counts high, 60 eV wide at the true gain) at each true
// energy (keV) where a detector of the true gain and offset puts it, and a
// marked peak on each, markShift channels off its top (a user's click), so
// that fitting the marked peaks and calibrating with the true energies
// recovers the true calibration.
velrixeds::Spectrum MiscalibratedSpectrum(double gain, double offset, double trueGain, double trueOffset,
                                          const std::vector<double>& trueEnergiesKeV, double markShift = 0.0);

// The graph view stand-in: keyed, recording the hints it receives.
class HintView : public wxView, public velrixeds::EDSKeyedView {
public:
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView*, wxObject* hint) override;
  int GetKey() const override { return key_; }
  void SetKey(int key) override { key_ = key; }

  std::vector<long> hints;
  std::vector<int> keys;

private:
  int key_ = 5;
  wxDECLARE_DYNAMIC_CLASS(HintView);
};

class Context : public velrixeds::EDSDocContext {
public:
  std::shared_ptr<velrixeds::SpectrumContext> spectrumContext = DatabaseContext();
  wxWindow* activeFrame = nullptr;
  std::shared_ptr<const velrixeds::SpectrumContext> GetSpectrumContext() const override { return spectrumContext; }
  wxWindow* MainWindow() const override { return nullptr; }
  wxWindow* ActiveEDSChildFrame() const override { return activeFrame; }
};

// A document manager with the EDS template on HintView, the context and a
// message catcher; documents made by NewDoc get a hidden child frame on a
// hidden host frame.
class DialogTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  velrixeds::EDSDoc* NewDoc(const velrixeds::Spectrum& spectrum);
  static HintView* ViewOf(velrixeds::EDSDoc* doc);
  // The hidden child frame of a document made by NewDoc.
  wxWindow* FrameOf(velrixeds::EDSDoc* doc) const;

  MyDocManager* manager = nullptr;
  wxFrame* host = nullptr;
  std::shared_ptr<Context> context;
  std::vector<std::string> messages;
  MessageHandler previous;
  std::vector<std::pair<velrixeds::EDSDoc*, wxWindow*>> frames;
};

}  // namespace dialogs_test
