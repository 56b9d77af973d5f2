/*
 * Builds what the dialog tests run on: one element database kept for the whole process, synthetic
 * spectra whose peaks follow one calibration while their marks are read with another, and a
 * document manager whose views log their updates. SetUp installs the message handler and the
 * document context before it makes the manager, and TearDown removes them after the documents and
 * windows are gone. NewDoc depends on both the manager and the host frame, and FrameOf finds just
 * the documents NewDoc has listed.
 */
#include "dialogs_fixture.h"

#include <cmath>

#include <wx/app.h>

#include <cstdlib>

namespace dialogs_test {

using velrixeds::EDSDoc;
using velrixeds::Spectrum;

wxIMPLEMENT_DYNAMIC_CLASS(HintView, wxView);

void HintView::OnUpdate(wxView*, wxObject* hint) {
  const ViewHint* h = ViewHint::From(hint);
  const velrixeds::EDSViewKey* k = velrixeds::EDSViewKey::From(hint);
  // Both vectors grow by one entry per update, so hints[i] and keys[i] describe the same call;
  // -100 marks a hint object that lacks that part.
  hints.push_back(h ? h->Hint() : -100);
  keys.push_back(k ? k->key : -100);
}

const atomdata::ElementDBase& Database() {
  // The load runs on the first call only. A failed load is reported in the test that asked first,
  // and later callers get the same object without a new report.
  static const auto db = [] {
    auto d = std::make_shared<atomdata::DBaseV500>();
    const char* dir = std::getenv("VELRIX_PROGRAM_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/atomdatav6.edb";
    EXPECT_TRUE(d->Load(path)) << path << ": " << d->GetLastError();
    return d;
  }();
  return *db;
}

std::shared_ptr<velrixeds::SpectrumContext> DatabaseContext() {
  auto context = std::make_shared<velrixeds::SpectrumContext>();
  context->elementDatabase = [] { return &Database(); };
  return context;
}

// Returns the first match, or 0.0 when the element or the line is not found, so a caller should
// check for zero before using the energy.
double LineEnergy(const std::string& symbol, atomdata::ShellTypes shell, atomdata::BandTypes band, int index) {
  const atomdata::Element* element = Database().GetElement(symbol);
  if (!element) return 0.0;
  for (unsigned e = 0; e < element->GetNumEdges(); ++e) {
    const atomdata::Edge& edge = element->GetEdge(e);
    if (edge.shell != shell) continue;
    for (const atomdata::Line& line : edge.Lines())
      if (line.band == band && line.bandIndex == index) return line.energy;
  }
  return 0.0;
}

Spectrum MiscalibratedSpectrum(double gain, double offset, double trueGain, double trueOffset,
                               const std::vector<double>& trueEnergiesKeV, double markShift) {
  Spectrum s(DatabaseContext());
  std::vector<double> level(2048, 100.0);
  // With a true gain of 10 eV per channel, the 60 eV width becomes 6 channels.
  const double sigma = 60.0 / trueGain;  // channels
  for (double e : trueEnergiesKeV) {
    const double x = (1000.0 * e - trueOffset) / trueGain;
    for (size_t i = 0; i < level.size(); ++i) {
      // Counts are sampled at channel centres: for x = 640, channels 639 and 640 both lie half a
      // channel from the top and get equal counts.
      const double u = (static_cast<double>(i) + 0.5 - x) / sigma;
      level[i] += 1000.0 * std::exp(-0.5 * u * u);
    }
  }
  std::vector<uint32_t> counts(level.size());
  for (size_t i = 0; i < level.size(); ++i) counts[i] = static_cast<uint32_t>(std::lround(level[i]));
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 100.0);
  s.gain = gain;
  s.offset = offset;
  for (double e : trueEnergiesKeV) {
    // The position in channels (channel i covers i ... i + 1) at which the
    // true calibration puts the line, read with the spectrum's calibration.
    const double x = (1000.0 * e - trueOffset) / trueGain + markShift;
    velrixeds::MarkedPk pk;
    // With gain 10.2, offset 0 and x = 640, the mark lands at 6.528 keV although the true line is
    // at 6.4 keV.
    pk.energy = (offset + gain * x) / 1000.0;
    pk.height = 1000.0;
    s.markedPks.AddPk(pk);
  }
  s.ResetDisplayRange();
  return s;
}

void DialogTest::SetUp() {
  // The handler captures this, so TearDown must put the previous one back before the fixture is
  // destroyed.
  previous = SetMessageHandler(
      [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
  context = std::make_shared<Context>();
  velrixeds::SetEDSDocContext(context);
  manager = new MyDocManager(velrixeds::EDSOpenTypes());
  new wxDocTemplate(manager, "EDS Spectrum", "*.eds", "", "eds", velrixeds::kEDSDocTypeName, "EDS View",
                    CLASSINFO(EDSDoc), CLASSINFO(HintView));
  host = new wxFrame(nullptr, wxID_ANY, "host");
}

void DialogTest::TearDown() {
  context->activeFrame = nullptr;
  // Clearing the modified flag keeps the close from asking whether to save.
  for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
  manager->CloseDocuments(true);
  delete manager;
  host->Destroy();
  // Destroy only schedules a top-level window for deletion; idle processing carries it out.
  wxTheApp->ProcessIdle();
  wxTheApp->ProcessPendingEvents();
  velrixeds::SetEDSDocContext(nullptr);
  SetMessageHandler(previous);
}

EDSDoc* DialogTest::NewDoc(const Spectrum& spectrum) {
  auto* doc = dynamic_cast<EDSDoc*>(manager->CreateDocument(wxString(), wxDOC_NEW));
  EXPECT_NE(doc, nullptr);
  if (!doc) return nullptr;
  doc->GetSpectrum() = spectrum;
  auto* frame = new wxDocChildFrame(doc, doc->GetFirstView(), host, wxID_ANY, "spectrum");
  frames.emplace_back(doc, frame);
  return doc;
}

HintView* DialogTest::ViewOf(EDSDoc* doc) { return dynamic_cast<HintView*>(doc->GetFirstView()); }

wxWindow* DialogTest::FrameOf(EDSDoc* doc) const {
  for (const auto& [d, f] : frames)
    if (d == doc) return f;
  return nullptr;
}

}  // namespace dialogs_test
