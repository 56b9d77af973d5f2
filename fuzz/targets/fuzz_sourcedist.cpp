// Source spectra: the ".ssp" archive, the ".tsp" text and the older tube
// and source texts. A source spectrum that reads is interpolated as the
// program plots it and written again: its archive reads back to the same
// bytes, and its ".tsp" text reads back to a record that writes the same
// text (a record from an archive may hold longer texts than the ".tsp"
// fields keep: its text is compared after one reading).
#include "harness.h"
#include "velrix/sourcedist.h"

namespace {

std::string Tsp(const velrix::SourceDistribution& s) { return s.ExportText(true); }

bool ReadTsp(const std::string& text, velrix::SourceDistribution& s) {
  velrix::SourceDistribution r;
  if (!r.ReadAllText(text)) return false;
  s = std::move(r);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  fuzz::Choice c;
  if (!fuzz::Choose(data, size, 2, c)) return 0;
  velrix::SourceDistribution s;
  const bool fromText = c.which == 1;
  if (fromText) {
    if (!ReadTsp(fuzz::Text(c.data, c.size), s)) return 0;
  } else if (!fuzz::LoadSerialize(c.data, c.size, s)) {
    return 0;
  }
  for (double e : {0.0, 1.0, 8.0, 20.0, 60.0}) {
    (void)s.GetI(e);
    (void)s.GetWaveCont(e);
  }
  (void)s.GetMaxI();
  for (unsigned i = 0; i < s.lines.size(); ++i) (void)s.GetLineI(i);

  fuzz::CheckSerializeRoundTrip(s, "the .ssp archive");

  const std::string text = Tsp(s);
  velrix::SourceDistribution back;
  fuzz::Check(ReadTsp(text, back), "the .tsp text written is refused");
  if (fromText) {
    fuzz::Check(Tsp(back) == text, "the .tsp text read back writes other text");
  } else {
    fuzz::CheckTextRoundTrip(back, ReadTsp, Tsp, "the .tsp text");
  }
  return 0;
}
