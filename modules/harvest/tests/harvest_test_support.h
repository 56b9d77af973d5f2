// Shared fixtures of the acquisition module's tests: a private registry
// subtree and a temporary folder per test, the current user's template
// form, captured messages, and a small event device with settings.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/device.h"
#include "kolmmfc/modutil.h"
#include "kolmmfc/reghelpers.h"
#include "platform/archive.h"
#include "platform/registry.h"
#include "velrix/context.h"
#include "velrix/users.h"

// An event device with two settings, kept in its block and in the registry.
class SettingsDevice : public BaseEventDevice {
public:
  explicit SettingsDevice(uint8_t classByte, double v = 0.0, int32_t c = 0)
      : BaseEventDevice(nullptr, "TEST::INSTR", "Test", 0), classByte_(classByte), value(v), count(c) {}

  void SerializeSettings(platform::Archive& ar) override {
    if (ar.IsStoring())
      ar << value << count;
    else
      ar >> value >> count;
  }
  uint32_t GetSize() const override { return 20 + 12; }
  std::array<uint8_t, 16> GetClassID() const override {
    return {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0, 1, 2, 3, 4, 5, 6, classByte_};
  }
  void ReadINI(const platform::RegKey& key) override {
    value = GetKeyDouble(key, "Value", value);
    count = GetKeyInt(key, "Count", count);
  }
  void WriteINI(platform::RegKey& key) const override {
    WriteKeyDouble(key, "Value", value);
    WriteKeyInt(key, "Count", count);
  }

  uint8_t classByte_;
  double value;
  int32_t count;
};

class HarvestTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : id)
      if (c == '/' || c == '\\') c = '_';
    appKey_ = "Software\\Halvex\\HarvestTests\\" + id;
    velrix::SetAppKeyPath(appKey_);
    velrix::SetCurrentUserName("tester");
    std::string tmpl = (std::filesystem::temp_directory_path() / "harvest-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = tmpl;
    previousHandler_ = SetMessageHandler(
        [this](MessageKind, const std::string& text, const std::string&) { messages.push_back(text); });
  }
  void TearDown() override {
    SetMessageHandler(previousHandler_);
    platform::RegKey root = platform::RegKey::Root(platform::Hive::CurrentUser);
    root.DeleteTree(appKey_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // The current user keeps templates in the registry or in the folder.
  void UseTemplateForm(bool registry) {
    velrix::OperatorRecord record;
    record.name = "tester";
    record.useRegistry = registry;
    record.acqTemplatesFolder = folder_.string();
    ASSERT_TRUE(record.WriteINI());
  }

  std::string appKey_;
  std::filesystem::path folder_;
  std::vector<std::string> messages;
  MessageHandler previousHandler_;
};

// The bytes a record stores.
std::vector<uint8_t> StoreBytes(auto& record) {
  platform::Archive ar;
  record.Serialize(ar);
  return ar.TakeBuffer();
}

// A template as it comes back from its archive: a role without instrument
// is stored as the 20-byte empty block and loads as that block.
template <class Settings>
Settings AsLoaded(Settings t) {
  for (auto* block : {&t.mcaBlock, &t.sourceBlock, &t.enclosureBlock, &t.changerBlock}) {
    if (block->size() < 20) {
      block->assign(20, 0);
      (*block)[16] = 20;
    }
  }
  return t;
}

// Little-endian bytes written by hand, to build stored records from their
// layout rather than from the code under test.
class Bytes {
public:
  Bytes& i32(int32_t v) { return raw(&v, 4); }
  Bytes& u32(uint32_t v) { return raw(&v, 4); }
  Bytes& f64(double v) { return raw(&v, 8); }
  // A short CString: one length byte, then the bytes.
  Bytes& str(const std::string& s) {
    bytes.push_back(static_cast<uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& emptyBlock() {
    bytes.insert(bytes.end(), 16, 0);
    return u32(20);
  }
  Bytes& add(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes;
};
