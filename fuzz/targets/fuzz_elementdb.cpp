// The element database files of version 600 and 500 (and, through the same
// reader, the ELAM text). A database that reads is enumerated and looked up
// as the physics does, written as version 600 and must read back to a
// database that writes the same bytes.
#include "atomdata/atomdata.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  atomdata::DBaseV500 db;
  if (!db.LoadFromBytes(fuzz::Bytes(data, size), "fuzz.edb")) return 0;
  unsigned n = 0;
  db.EnumElements([&](const atomdata::Element& e) {
    ++n;
    fuzz::Check(db.GetElement(e.symbol) != nullptr, "an element of the database is not found by its symbol");
    for (double keV : {1.0, 8.0, 30.0}) {
      (void)e.ComputeMu(keV);
      (void)e.FindEdge(keV);
      unsigned edge = 0, line = 0;
      (void)e.GetNearestLine(edge, line, keV);
    }
    return true;
  });
  fuzz::Check(n == db.GetNumElements(), "the enumeration and the count of elements differ");
  (void)db.GetElement(n);

  const std::vector<uint8_t> written = db.ToBytesV600();
  atomdata::DBaseV500 back;
  fuzz::Check(back.LoadFromBytes(written, "back.edb"), "the version 600 file written is refused", back.GetLastError());
  fuzz::Check(back.ToBytesV600() == written, "the version 600 file read back writes other bytes");
  return 0;
}
