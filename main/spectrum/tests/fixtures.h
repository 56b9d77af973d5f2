// Helpers shared by the record tests: a little-endian byte builder for
// hand-made archive fixtures and a registry key of each test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace fixtures {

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
};

// An empty key named after the running test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Registry::ResetForTests();
    key = platform::RegKey::Create(platform::Hive::CurrentUser,
                                   std::string("Software\\Halvex\\Velrix EDS\\") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(key.IsOpen());
  }
  platform::RegKey key;
};

}  // namespace fixtures
