// The spectrometer driver's replies: the driver talks to a stand-in VISA
// library whose serial session answers with the input bytes. The commands
// of a measurement's set-up and read-out are sent in turn; each reply must
// be taken or refused with an error, and a refused reply leaves the driver
// able to go on with the next command.
#include <dlfcn.h>

#include <array>
#include <filesystem>

#include "harness.h"
#include "korvandev.h"
#include "platform/registry.h"
#include "visa32/visa.h"

namespace {

using SetReplies = void (*)(const unsigned char*, size_t);

SetReplies StandIn() {
  static SetReplies set = [] {
    const std::string path = std::string(VELRIX_FUZZ_DIR) + "/libvelrix_fuzz_visa.so";
    auto key = platform::RegKey::Create(platform::Hive::LocalMachine, kVisaSettingsKey);
    key.SetString("Library Path", path);
    void* lib = dlopen(path.c_str(), RTLD_NOW);
    if (!lib) fuzz::Fail("the stand-in VISA library does not load", dlerror());
    return reinterpret_cast<SetReplies>(dlsym(lib, "velrix_fuzz_visa_set_replies"));
  }();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  SetReplies set = StandIn();
  set(data, size);
  korvan::KorvanDev dev(nullptr);
  fuzz::Check(dev.Open("ASRL1::INSTR"), "the stand-in session does not open");
  long v = 0, n = 0, a = 0, b = 0;
  bool flag = false;
  std::string token;
  (void)dev.SetCommand2("SM", "4 0");
  if (dev.QueryXM(n, a, b)) {
    for (int i = 0; i < n && i < 8; ++i) (void)dev.GetRangeCommand("ME", i, v);
  }
  (void)dev.SetCG(1, 0, korvan::Round(static_cast<double>(a) * 0.5));
  (void)dev.GetCommand1Int("HV IP", v);
  (void)dev.GetCommand1Flag("F", flag);
  (void)dev.GetCommand3Int("MS", v);
  (void)dev.GetCommand3Flag("SS", flag);
  (void)dev.GetStatus(v);
  (void)dev.GetCommand1("HV UP", token);
  std::array<uint32_t, korvan::kChannels> counts{};
  (void)dev.ReadSpectrumBlock(counts.data());
  (void)dev.SetBR(9600);
  dev.Close();
  return 0;
}
