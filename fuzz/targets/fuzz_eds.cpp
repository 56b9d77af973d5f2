// Spectra: the ".eds" archive of every version (a file whole, or after a
// first byte 0), the spectrum text, the XML
// ".dat" file, the Kepler ".spc" files and the Artax text. A spectrum that
// reads is used as the program shows it (display range, largest count,
// areas) and written again: its archive, its text and its XML read back to
// the same bytes.
#include "harness.h"
#include "velrixeds/spectrum.h"

namespace {

void Use(const velrixeds::Spectrum& read) {
  velrixeds::Spectrum s = read;
  s.ResetDisplayRange();
  (void)s.GetMaxCounts();
  (void)s.GetBinMin();
  const double lo = s.GetMinEnergy(), hi = s.GetMaxEnergy();
  (void)s.GetArea(lo, hi);
  (void)s.GetBckArea(lo, hi);
  (void)s.GetI(0.5 * (lo + hi));
  (void)s.GetMaxIE(0.5 * (lo + hi));
  for (unsigned i = 0; i < s.GetNPts() && i < 64; ++i) (void)s.GetSpecY(i);
  (void)s.GetIndx(s.GetX(hi * 0.001));

  const std::vector<uint8_t> block = velrixeds::CopySpectrum(s);
  velrixeds::Spectrum back;
  std::string error;
  fuzz::Check(velrixeds::PasteSpectrum(block, back, &error), "the .eds archive written is refused", error);
  fuzz::Check(velrixeds::CopySpectrum(back) == block, "the .eds archive read back writes other bytes");

  const std::string text = velrixeds::ExportText(s);
  velrixeds::Spectrum fromText;
  fuzz::Check(velrixeds::ImportText(text, fromText, &error), "the spectrum text written is refused", error);
  fuzz::Check(velrixeds::ExportText(fromText) == text, "the spectrum text read back writes other text");

  const std::string xml = velrixeds::ExportXML(s);
  velrixeds::Spectrum fromXml;
  fuzz::Check(velrixeds::ImportXML(xml, fromXml, &error), "the XML written is refused", error);
  const std::string xmlAgain = velrixeds::ExportXML(fromXml);
  velrixeds::Spectrum fromXmlAgain;
  fuzz::Check(velrixeds::ImportXML(xmlAgain, fromXmlAgain, &error), "the XML read back is refused", error);
  fuzz::Check(velrixeds::ExportXML(fromXmlAgain) == xmlAgain, "the XML read back writes other text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  // A ".eds" file as the program saves and opens it, whole; any other input
  // chooses a reader by its first byte.
  {
    velrixeds::Spectrum document;
    if (velrixeds::PasteSpectrum(fuzz::Bytes(data, size), document)) {
      Use(document);
      return 0;
    }
  }
  fuzz::Choice c;
  if (!fuzz::Choose(data, size, 5, c)) return 0;
  const std::string text = fuzz::Text(c.data, c.size);
  velrixeds::Spectrum s;
  std::string error, warning;
  bool ok = false;
  switch (c.which) {
    case 0: ok = velrixeds::PasteSpectrum(fuzz::Bytes(c.data, c.size), s, &error); break;
    case 1: ok = velrixeds::ImportText(text, s, &error); break;
    case 2: ok = velrixeds::ImportXML(text, s, &error); break;
    case 3: ok = velrixeds::ImportKepler(text, s, &error, &warning); break;
    case 4: ok = velrixeds::ImportArtax(text, s, &error); break;
  }
  if (ok) Use(s);
  return 0;
}
