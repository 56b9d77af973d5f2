// Helpers of the reduction tests: a little-endian byte builder for
// hand-made archive blocks, a registry key of each test's own and a
// material with named analytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "material/materials.h"
#include "platform/archive.h"
#include "platform/registry.h"

namespace reduction_fixtures {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& i(int32_t v) { return raw(&v, 4); }
  Bytes& d(double v) { return raw(&v, 8); }
  Bytes& ds(std::initializer_list<double> vs) {
    for (double v : vs) d(v);
    return *this;
  }
  // A short archive string: one length byte, then the characters.
  Bytes& s(const std::string& t) {
    b.push_back(static_cast<uint8_t>(t.size()));
    return raw(t.data(), t.size());
  }
  Bytes& raw(const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
  platform::Archive Loading() const { return platform::Archive(b); }
};

// A version 3 standard block of two analytes, as old reductions carried.
inline Bytes& OldStandard(Bytes& bytes) {
  return bytes.i(3).s("Old").i(2).ds({0.1, 0.01, 2.7}).ds({10, 1, 20, 2});
}

// The archive error of running f, or a failure when none is thrown.
template <class F>
platform::ArchiveError ArchiveFailure(F&& f) {
  try {
    f();
  } catch (const platform::ArchiveError& e) {
    return e;
  }
  ADD_FAILURE() << "no archive error";
  return platform::ArchiveError(platform::ArchiveError::none, "");
}

// A material whose analytes are named as given (element = name).
inline material::Material NamedMaterial(std::initializer_list<const char*> names) {
  material::Material m;
  unsigned i = 0;
  for (const char* n : names) m.InsertAnalyte(i++, material::Analyte(n, n, std::string(n) + "1"));
  return m;
}

// An empty key named after the running test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry::ResetForTests();
    key = platform::RegKey::Create(platform::Hive::CurrentUser,
                                   std::string("Software\\Halvex\\Reductions\\") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(key.IsOpen());
  }
  platform::RegKey key;
};

}  // namespace reduction_fixtures
