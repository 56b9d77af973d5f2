// The acquisition template ".acq": the template record with its spectrum,
// MCA settings, device blocks and quick drift. A template that reads makes
// its spectrum as an acquisition does, and writes again to bytes that read
// back to the same bytes.
#include "harness.h"
#include "harvest/acqsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  auto t = std::make_unique<AcqSettings>();
  if (!fuzz::LoadSerialize(data, size, *t)) return 0;
  fuzz::CheckSerializeRoundTrip(*t, "the acquisition template");
  t->InitSpec();
  velrixeds::Spectrum& s = t->spectrum;
  s.ResetDisplayRange();
  (void)s.GetMaxCounts();
  (void)s.GetArea(s.GetMinEnergy(), s.GetMaxEnergy());
  (void)velrixeds::CopySpectrum(s);
  return 0;
}
