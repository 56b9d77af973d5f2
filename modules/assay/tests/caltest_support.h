// Fixtures of the calibration record tests: a private application key and
// user per test (so that the user's acquisition-template store starts
// empty), a small database of the elements, archive bytes written by hand,
// and small spectra and calibrations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assay/calrecords.h"
#include "assay/materialcal.h"
#include "atomdata/atomdata.h"
#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "velrix/context.h"

namespace assaytest {

// Little-endian bytes in the layout the records must write.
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
  // A fixed text field of size bytes, zero-filled.
  Bytes& Field(const std::string& s, size_t size) {
    std::vector<uint8_t> f(size, 0);
    std::memcpy(f.data(), s.data(), std::min(s.size(), size));
    bytes.insert(bytes.end(), f.begin(), f.end());
    return *this;
  }
  Bytes& Add(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// The bytes a record writes.
template <class Record>
std::vector<uint8_t> Store(const Record& record) {
  Record copy(record);
  platform::Archive ar;
  copy.Serialize(ar);
  return ar.TakeBuffer();
}

inline std::vector<uint8_t> StoreTemplate(const assay::TemplateStruct& t, const assay::MaterialCal& owner) {
  assay::TemplateStruct copy(t);
  platform::Archive ar;
  copy.Serialize(ar, owner);
  return ar.TakeBuffer();
}

template <class Record>
void Load(const std::vector<uint8_t>& bytes, Record& record) {
  platform::Archive ar(bytes, "test");
  record.Serialize(ar);
}

// An analyte of a template, with its peak.
inline material::BaseAnalyteCal MakeAnalyte(const std::string& element, const std::string& templ,
                                            double peakKeV, double widthKeV = 0.3) {
  material::BaseAnalyteCal a;
  a.name = element;
  a.element = element;
  a.stoichiometry = element + "1";
  a.instrumentName = templ;
  a.peakEnergy = peakKeV;
  a.peakWidth = widthKeV;
  return a;
}

// A 200-channel spectrum of 10 eV channels with a peak at 6.4 keV.
inline velrixeds::Spectrum MakeSpectrum(uint32_t level = 50) {
  velrixeds::Spectrum s;
  std::vector<uint32_t> counts(200, level);
  for (int i = -3; i <= 3; ++i) counts[static_cast<size_t>(64 + i)] += static_cast<uint32_t>(400 - 100 * std::abs(i));
  s.SetData(static_cast<unsigned>(counts.size()), counts.data(), 100.0, 95.0);
  s.gain = 100.0;
  s.offset = 0.0;
  return s;
}

// Each test has an application key and user of its own, an empty template
// store and a database of a few elements.
class CalTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : id)
      if (c == '/' || c == '\\') c = '_';
    appKey_ = "Software\\Halvex\\AssayTests\\" + id;
    velrix::SetAppKeyPath(appKey_);
    velrix::SetCurrentUserName("tester");
    auto db = std::make_shared<atomdata::DBaseV500>();
    int z = 20;
    for (const char* symbol : {"Ca", "Ti", "Cr", "Fe", "Ni", "Cu", "Zn"}) {
      atomdata::ElementV500 e;
      e.symbol = symbol;
      e.name = symbol;
      e.Z = z++;
      db->AddElement(e);
    }
    atomdata::SetDBase(db);
  }
  void TearDown() override {
    platform::RegKey root = platform::RegKey::Root(platform::Hive::CurrentUser);
    root.DeleteTree(appKey_);
  }
  // A writable key of the test's own.
  platform::RegKey TestKey(const std::string& name) {
    platform::RegKey key = platform::RegKey::Create(platform::Hive::CurrentUser, appKey_ + "\\Data");
    key.DeleteTree(name);
    return key.CreateSub(name);
  }

  std::string appKey_;
};

}  // namespace assaytest
