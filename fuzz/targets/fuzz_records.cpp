// The description records a spectrum carries and the clipboard holds: the
// operator, sample, test, source, detector and optics records of every
// archive version. What reads is written again and must read back to the
// same bytes; the curves are interpolated as the program does.
#include "harness.h"
#include "velrix/detector.h"
#include "velrix/optics.h"
#include "velrix/sample.h"
#include "velrix/source.h"
#include "velrix/test.h"
#include "velrix/users.h"

namespace {

template <class T, class Use>
void Record(const fuzz::Choice& c, const char* what, Use use) {
  T record;
  if (!fuzz::LoadSerialize(c.data, c.size, record)) return;
  use(record);
  fuzz::CheckSerializeRoundTrip(record, what);
}

void Nothing(const auto&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  fuzz::Choice c;
  if (!fuzz::Choose(data, size, 6, c)) return 0;
  switch (c.which) {
    case 0: Record<velrix::OperatorStruct>(c, "operator record", [](const auto& r) { Nothing(r); }); break;
    case 1:
      Record<velrix::SampleStruct>(c, "sample record", [](const velrix::SampleStruct& r) {
        (void)r.GetArea();
        (void)r.GetThickness();
      });
      break;
    case 2: Record<velrix::TestStruct>(c, "test record", [](const auto& r) { Nothing(r); }); break;
    case 3:
      Record<velrix::SourceStruct>(c, "source record", [](const velrix::SourceStruct& r) {
        for (double e : {0.0, 1.0, 17.5, 100.0}) (void)r.GetI(e);
        for (unsigned i = 0; i < r.lines.size(); ++i) (void)r.GetLineI(i);
      });
      break;
    case 4:
      Record<velrix::DetectorStruct>(c, "detector record", [](const velrix::DetectorStruct& r) {
        for (double e : {0.0, 1.0, 17.5, 100.0}) (void)r.GetEfficiency(e);
      });
      break;
    case 5: Record<velrix::OpticsStruct>(c, "optics record", [](const auto& r) { Nothing(r); }); break;
  }
  return 0;
}
