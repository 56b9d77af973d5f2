// The RCL command protocol.
#include "korvandev.h"

#include "platform/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace korvan {

long Round(double v) {
  // Saturates at the ends of long (NaN gives 0): a value beyond them has no
  // integer form, and the instrument refuses the saturated one.
  constexpr double kLimit = 9223372036854775807.0;  // 2^63, as a double
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return std::numeric_limits<long>::max();
  if (v <= -kLimit) return std::numeric_limits<long>::min();
  return static_cast<long>(v < 0 ? v - 0.5 : v + 0.5);
}

IMPLEMENT_DEVICE_CLASS(KorvanDev, VISADev)

KorvanDev::Transaction::Transaction(KorvanDev& dev)
    : dev_(dev),
      locked_(dev.IsOpen() && dev.Lock(VI_EXCLUSIVE_LOCK, kTransactionLockMs, nullptr, nullptr)),
      refused_(dev.IsOpen() && !locked_) {}

KorvanDev::Transaction::~Transaction() {
  if (locked_) dev_.Unlock();
}

void KorvanDev::Fail(const char* format, const std::string& reply) {
  char text[512];
  std::snprintf(text, sizeof text, format, reply.c_str());
  error_ = text;
  stale_ = true;
}

bool KorvanDev::WriteString(const std::string& text) {
  if (stale_ && !IsLastError()) {
    Flush();
    stale_ = false;
  }
  ViUInt32 written = 0;
  bool ok = Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<ViUInt32>(text.size()), &written);
  Log(ok ? "WriteString(" + text + ") returns true" : "WriteString returns false");
  if (!ok) stale_ = true;
  return ok;
}

bool KorvanDev::ReadString(char* buffer, size_t size) {
  buffer[0] = 0;
  size_t count = 0;
  if (IsError()) return false;
  while (!abort_) {
    unsigned char byte = 0;
    ViUInt32 got = 0;
    ViStatus st = viRead(GetSession(), &byte, 1, &got);
    if (st < 0) {
      CheckStatus(st);
      break;
    }
    if (count + 1 >= size) {
      error_ = kStrOverrun;
      break;
    }
    if (byte == '\r') break;
    buffer[count++] = static_cast<char>(byte);
    if (IsError()) break;
  }
  buffer[count] = 0;
  bool ok = !IsError() && !abort_;
  Log(std::string("ReadString(") + buffer + ") returns " + (ok ? "1" : "0"));
  if (!ok) stale_ = true;
  return ok;
}

bool KorvanDev::Exchange(const std::string& command, std::string& reply) {
  Transaction hold(*this);
  if (!hold.Held() || !WriteString(command)) return false;
  char buffer[kBufferSize];
  bool ok = ReadString(buffer, sizeof buffer);
  reply = buffer;
  return ok;
}

bool KorvanDev::SetCommand1(const char* name, const std::string& args) {
  std::string reply;
  if (!Exchange(std::string("$") + name + " " + args + "\r", reply)) return false;
  if (reply == std::string("!") + name + " " + args) return true;
  Fail(kStrSet1, reply);
  return false;
}

bool KorvanDev::SetCommand2(const char* name, const std::string& args) {
  std::string reply;
  std::string line = args.empty() ? std::string("$") + name + "\r" : std::string("$") + name + " " + args + "\r";
  if (!Exchange(line, reply)) return false;
  if (reply == std::string("!") + name) return true;
  Fail(kStrSet2, reply);
  return false;
}

namespace {
// The reply pattern with the command name in place; a blank in it matches
// any run of white space, none included.
bool Scan(const std::string& reply, const std::string& pattern, char* token) {
  return std::sscanf(reply.c_str(), pattern.c_str(), token) == 1;
}
}  // namespace

bool KorvanDev::GetCommand1(const char* name, std::string& token) {
  std::string reply;
  if (!Exchange(std::string("$") + name + "?\r", reply)) return false;
  char t[256] = {};
  if (!Scan(reply, std::string("!") + name + "? %255s", t)) {
    Fail(kStrGet1, reply);
    return false;
  }
  token = t;
  Log("GetCommand1 Response: " + token);
  return true;
}

bool KorvanDev::GetCommand1Int(const char* name, long& value) {
  std::string token;
  if (!GetCommand1(name, token)) return false;
  value = platform::Atoi(token);
  return true;
}

bool KorvanDev::GetCommand1Flag(const char* name, bool& flag) {
  std::string token;
  if (!GetCommand1(name, token)) return false;
  flag = token == "+";
  return true;
}

bool KorvanDev::GetCommand3(const char* name, std::string& token) {
  std::string reply;
  if (!Exchange(std::string("$") + name + "\r", reply)) return false;
  char t[256] = {};
  if (!Scan(reply, std::string("!") + name + " %255s", t)) {
    Fail(kStrGet3, reply);
    return false;
  }
  token = t;
  Log("GetCommand3 Response: " + token);
  return true;
}

bool KorvanDev::GetCommand3Int(const char* name, long& value) {
  std::string token;
  if (!GetCommand3(name, token)) return false;
  value = platform::Atoi(token);
  return true;
}

bool KorvanDev::GetCommand3Flag(const char* name, bool& flag) {
  std::string token;
  if (!GetCommand3(name, token)) return false;
  flag = token == "+";
  return true;
}

bool KorvanDev::GetRangeCommand(const char* name, int index, long& value) {
  std::string reply;
  if (!Exchange(std::string("$") + name + " " + std::to_string(index) + "\r", reply)) return false;
  // A range's value (a full-scale energy in eV) is a non-negative int: a
  // reply beyond that encodes no range.
  long long v = 0;
  if (std::sscanf(reply.c_str(), (std::string("!") + name + " %lld").c_str(), &v) != 1 || v < 0 ||
      v > std::numeric_limits<int>::max()) {
    Fail(kStrRange, reply);
    return false;
  }
  value = static_cast<long>(v);
  Log("GetRangeCommand Response: " + std::to_string(v));
  return true;
}

bool KorvanDev::MoveSampleChanger(long position) {
  const std::string where = std::to_string(position);
  std::string reply;
  if (!Exchange("$SC " + where + "\r", reply)) {
    if (IsLastError()) error_ = "The sample changer did not answer the move to position " + where + ": " + error_;
    return false;
  }
  if (reply == "!SC") return true;
  const std::string text = reply.rfind("!ER", 0) == 0
                               ? "The sample changer refused position " + where + " (reply %s)"
                               : "Bad response when moving the sample changer to position " + where + ": %s";
  Fail(text.c_str(), reply);
  return false;
}

bool KorvanDev::GetStatus(long& status) {
  std::string reply;
  if (!Exchange("$HV??\r", reply)) return false;
  long v = 0;
  char c = 0;
  if (std::sscanf(reply.c_str(), "!HV ?? %ld", &v) == 1) {
    status = v;
  } else if (std::sscanf(reply.c_str(), "!HV ?? %c", &c) == 1) {
    status = c == '+' ? 1 : 0;
  } else {
    Fail(kStrStatus, reply);
    return false;
  }
  Log("GetStatus Response: " + std::to_string(status));
  return true;
}

bool KorvanDev::QueryXM(long& n, long& a, long& b) {
  std::string reply;
  if (!Exchange("$XM\r", reply)) return false;
  if (std::sscanf(reply.c_str(), "!XM %ld %ld %ld", &n, &a, &b) != 3) {
    Fail(kStrXM, reply);
    return false;
  }
  return true;
}

bool KorvanDev::SetFI(long count, long first, long last) {
  return SetCommand2("FI", std::to_string(count) + " " + std::to_string(first) + " " + std::to_string(last));
}

bool KorvanDev::SetCG(int range, int second, long gain) {
  return SetCommand2("CG", std::to_string(gain) + " " + std::to_string(range) + " " + std::to_string(second));
}

bool KorvanDev::SetBR(int rate) {
  std::string reply;
  if (!Exchange("$BR " + std::to_string(rate) + "\r", reply)) return false;
  if (reply == "!BR" || reply == "BR") return true;
  Fail(kStrBaud, reply);
  return false;
}

bool KorvanDev::ReadSpectrumBlock(uint32_t* counts) {
  Transaction hold(*this);
  if (!hold.Held()) return false;
  ViUInt32 got = 0;
  ViStatus st = viRead(GetSession(), reinterpret_cast<ViBuf>(counts), kChannels * 4, &got);
  if (st < 0 || got != kChannels * 4) {
    error_ = kStrBlock;
    stale_ = true;
    return false;
  }
  for (int i = 0; i < kChannels; ++i) {
    const auto* b = reinterpret_cast<const uint8_t*>(&counts[i]);
    counts[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
  return true;
}

// A command of the fail-safe at the end of a run, which must reach the
// instrument whatever the run left behind: an aborted run leaves its abort
// set, an error from the interrupted exchange, and answers unread or still on
// their way (a status reply, part of a spectrum block). So the abort and the
// error are cleared, the input flushed, and replies read until this
// command's own answer comes; a read that fails otherwise (a timeout) ends
// it.
bool KorvanDev::SafeCommand(const std::string& line, const std::string& answer) {
  abort_ = false;
  Transaction hold(*this);
  if (!hold.Held()) return false;
  Flush();
  stale_ = false;
  if (!WriteString(line)) return false;
  char buffer[kBufferSize];
  constexpr int kMaxReplies = 512;  // a whole spectrum block in overrun-sized pieces
  for (int i = 0; i < kMaxReplies; ++i) {
    ClearError();
    const bool ok = ReadString(buffer, sizeof buffer);
    if (ok && answer == buffer) return true;
    // Binary spectrum data overruns the line buffer: read on through it.
    if (!ok && GetErrorStr() != kStrOverrun) break;
  }
  stale_ = true;
  return false;
}

bool KorvanDev::Flush() {
  // Only this session's own leftovers: another session's reply on its way
  // stays for its reader.
  Transaction hold(*this);
  if (!hold.Held()) return false;
  Log("Flushing buffer");
  unsigned saved = 0;
  if (!GetTimeout(saved) || !SetTimeout(0)) {
    Log("fail flushing buffer");
    return false;
  }
  for (;;) {
    unsigned char byte = 0;
    ViUInt32 got = 0;
    ViStatus st = viRead(GetSession(), &byte, 1, &got);
    if (st < 0 || got != 1) break;
  }
  SetTimeout(saved);
  ClearError();
  Log("Done flushing buffer");
  return true;
}

bool KorvanDev::SetLineSpeed() {
  Transaction hold(*this);
  return hold.Held() && SetCOMBaud(38400) && Flush() && SetBR(38400);
}

bool KorvanDev::StartUp() {
  // The line settings and the start-up exchange in one piece: another
  // session's command between the flush and BR would be answered into this
  // one's reply.
  Transaction hold(*this);
  if (!hold.Held()) return false;
  const ViSession s = GetSession();
  if (!CheckStatus(viSetAttribute(s, VI_ATTR_ASRL_BREAK_STATE, 0))) return false;
  if (!CheckStatus(viSetAttribute(s, VI_ATTR_ASRL_DATA_BITS, 8))) return false;
  if (!CheckStatus(viSetAttribute(s, VI_ATTR_ASRL_PARITY, VI_ASRL_PAR_NONE))) return false;
  if (!CheckStatus(viSetAttribute(s, VI_ATTR_ASRL_STOP_BITS, VI_ASRL_STOP_ONE))) return false;
  if (!CheckStatus(viSetAttribute(s, VI_ATTR_ASRL_FLOW_CNTRL, VI_ASRL_FLOW_RTS_CTS))) return false;
  if (!SetLineSpeed()) return false;
  long ok = 0;
  if (!GetCommand3Int("OK", ok)) return false;
  stale_ = false;
  return SetCommand2("RT", "-");
}

}  // namespace korvan
