// The ELAM text import and the formula parser. The first byte chooses: an
// ELAM text imported as a database (then used and written as the element
// database target does), or a formula parsed against the program's element
// database, whose terms written back as a formula parse to the same terms.
#include "atomdata/atomdata.h"
#include "harness.h"

namespace {

void Elam(const uint8_t* data, size_t size) {
  atomdata::DBaseV500 db;
  if (!db.LoadFromBytes(fuzz::Bytes(data, size), "fuzz.elam")) return;
  db.EnumElements([](const atomdata::Element& e) {
    for (double keV : {1.0, 8.0, 30.0}) (void)e.ComputeMu(keV);
    return true;
  });
  const std::vector<uint8_t> written = db.ToBytesV600();
  atomdata::DBaseV500 back;
  fuzz::Check(back.LoadFromBytes(written, "back.edb"), "the imported database written is refused", back.GetLastError());
  fuzz::Check(back.ToBytesV600() == written, "the imported database read back writes other bytes");
}

void Formula(const uint8_t* data, size_t size) {
  const atomdata::ElementDBase& db = atomdata::GetDBase();
  std::vector<std::pair<std::string, int>> terms;
  const bool ok = atomdata::FetchStoichiometry(db, fuzz::Text(data, size), [&](const atomdata::Element& e, int count) {
    terms.emplace_back(e.symbol, count);
    return true;
  });
  if (!ok) return;
  std::string written;
  for (const auto& [symbol, count] : terms) written += symbol + std::to_string(count);
  std::vector<std::pair<std::string, int>> back;
  fuzz::Check(atomdata::FetchStoichiometry(db, written, [&](const atomdata::Element& e, int count) {
                back.emplace_back(e.symbol, count);
                return true;
              }),
              "a formula written from its terms does not parse", written);
  fuzz::Check(back == terms, "a formula written from its terms parses to other terms", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  fuzz::Choice c;
  if (!fuzz::Choose(data, size, 2, c)) return 0;
  if (c.which == 0)
    Elam(c.data, c.size);
  else
    Formula(c.data, c.size);
  return 0;
}
