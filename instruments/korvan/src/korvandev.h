// The RCL command protocol of the Korvan spectrometer over one VISA session.
#pragma once

#include "devices/visadev.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace korvan {

// Texts of the driver (its string table).
inline constexpr const char* kStrOverrun = "Buffer overrun on Korvan ReadString";
inline constexpr const char* kStrSet1 = "Bad response when setting command type 1: %s";
inline constexpr const char* kStrSet2 = "Bad response when setting command type 2: %s";
inline constexpr const char* kStrGet1 = "Bad response when getting command type 1: %s";
inline constexpr const char* kStrGet3 = "Bad response when getting command type 3: %s";
inline constexpr const char* kStrXM = "Bad response when getting NParams";
inline constexpr const char* kStrBlock = "Invalid spectrum block";
inline constexpr const char* kStrRange = "Bad response when receiving range setting";
inline constexpr const char* kStrBaud = "Bad response when setting baud rate: %s";
inline constexpr const char* kStrStatus = "Bad response when receiving instrument status: %s";

inline constexpr int kChannels = 4096;
inline constexpr size_t kBufferSize = 200;
// How long a command waits for the line while another session's command
// and reply are on it (ms). A transaction ends within a few of the
// session's read time-outs even when the instrument has stopped answering.
inline constexpr unsigned kTransactionLockMs = 10000;

// Rounds half away from zero, as every value sent from a double is.
long Round(double v);

class KorvanDev : public VISADev {
 public:
  explicit KorvanDev(LogStruct* log) : VISADev(log) {}
  static const DeviceClass& Class();
  const DeviceClass* GetRuntimeClass() const override { return &Class(); }

  // Holds the exclusive lock of the session's resource while it lives, so
  // that a command and its reply (or a longer exchange such as the spectrum
  // read-out) are never split by another session on the same port: the
  // instruments of one spectrometer share one serial line, and sessions of
  // other threads (the Port Holder, an instrument action) use it too.
  // Holds nest on one session. When the lock cannot be had in time, Held()
  // is false and the error text says why; without an open session there is
  // nothing to hold and the operation goes on to fail as it would.
  class Transaction {
   public:
    explicit Transaction(KorvanDev& dev);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Held() const { return !refused_; }

   private:
    KorvanDev& dev_;
    bool locked_;
    bool refused_;
  };

  bool WriteString(const std::string& text);
  bool ReadString(char* buffer, size_t size);
  bool SetCommand1(const char* name, const std::string& args);
  bool SetCommand2(const char* name, const std::string& args);
  bool SetCommand1Int(const char* name, long value) { return SetCommand1(name, std::to_string(value)); }
  bool SetCommand2Int(const char* name, long value) { return SetCommand2(name, std::to_string(value)); }
  bool GetCommand1(const char* name, std::string& token);
  bool GetCommand1Int(const char* name, long& value);
  bool GetCommand1Flag(const char* name, bool& flag);
  bool GetCommand3(const char* name, std::string& token);
  bool GetCommand3Int(const char* name, long& value);
  bool GetCommand3Flag(const char* name, bool& flag);
  bool GetRangeCommand(const char* name, int index, long& value);
  bool GetStatus(long& status);
  bool QueryXM(long& n, long& a, long& b);
  bool SetFI(long count, long first, long last);
  bool SetCG(int range, int second, long gain);
  bool SetBR(int rate);
  // Moves the sample changer to a position ("$SC <n>", answered "!SC"); a
  // refused position, another reply or none at all fails with a text that
  // names the position.
  bool MoveSampleChanger(long position);
  // One read of the 16384-byte block, converted to host order.
  bool ReadSpectrumBlock(uint32_t* counts);
  bool Flush();
  // One command of the fail-safe at the end of a run, answered with
  // `answer`; see the definition.
  bool SafeCommand(const std::string& line, const std::string& answer);
  bool SetLineSpeed();
  // Line settings and the start-up exchange after the session opened.
  bool StartUp();

  // Set from any thread (the user interface's abort); never cleared.
  void SetAbort() { abort_ = true; }
  bool IsAborted() const { return abort_; }

 private:
  bool Exchange(const std::string& command, std::string& reply);
  void Fail(const char* format, const std::string& reply);
  void Log(const std::string& text) { WriteLog(text.c_str()); }

  std::atomic<bool> abort_{false};
  // An exchange failed: replies may still be on their way, so the input is
  // flushed before the next command once the error has been cleared.
  bool stale_ = false;
};

}  // namespace korvan
