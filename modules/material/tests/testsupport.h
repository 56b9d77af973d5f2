// Helpers for the material record tests: expected archive bytes, registry
// keys of one's own and a small database of the elements.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "atomdata/atomdata.h"
#include "platform/archive.h"
#include "platform/registry.h"

namespace materialtest {

// Archive bytes built by hand, in the layout the records must write.
class Bytes {
public:
  Bytes& I32(int32_t v) { return Put(&v, 4); }
  Bytes& F64(double v) { return Put(&v, 8); }
  // A short string (below 255 bytes): one length byte, then the bytes.
  Bytes& Str(const std::string& s) {
    bytes.push_back(static_cast<uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Writes a record into a fresh storing archive and answers the bytes.
template <class Record>
std::vector<uint8_t> Store(Record record) {
  platform::Archive ar;
  record.Serialize(ar);
  return ar.TakeBuffer();
}

// Reads a record from bytes.
template <class Record>
void Load(const std::vector<uint8_t>& bytes, Record& record) {
  platform::Archive ar(bytes, "test");
  record.Serialize(ar);
}

// A writable key of its own below the test configuration's user hive.
inline platform::RegKey TestKey(const std::string& name) {
  platform::RegKey root = platform::RegKey::Create(platform::Hive::CurrentUser, "Software\\Halvex\\MaterialTests");
  root.DeleteTree(name);
  return root.CreateSub(name);
}

// Installs a database of the given elements (symbol, Z), in that order.
inline void UseElements(std::initializer_list<std::pair<const char*, int>> elements) {
  auto db = std::make_shared<atomdata::DBaseV500>();
  for (const auto& [symbol, z] : elements) {
    atomdata::ElementV500 e;
    e.symbol = symbol;
    e.name = symbol;
    e.Z = z;
    db->AddElement(e);
  }
  atomdata::SetDBase(db);
}

// A database in atomic-number order from hydrogen to zinc.
inline void UseFirstElements() {
  UseElements({{"H", 1},  {"He", 2}, {"Li", 3}, {"Be", 4}, {"B", 5},   {"C", 6},   {"N", 7},
               {"O", 8},  {"F", 9},  {"Ne", 10}, {"Na", 11}, {"Mg", 12}, {"Al", 13}, {"Si", 14},
               {"P", 15}, {"S", 16}, {"Cl", 17}, {"Ar", 18}, {"K", 19},  {"Ca", 20}, {"Sc", 21},
               {"Ti", 22}, {"V", 23}, {"Cr", 24}, {"Mn", 25}, {"Fe", 26}, {"Co", 27}, {"Ni", 28},
               {"Cu", 29}, {"Zn", 30}, {"I", 53}});
}

}  // namespace materialtest
