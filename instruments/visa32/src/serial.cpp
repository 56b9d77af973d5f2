// The serial instrument session on a POSIX terminal device, put fully raw.
// Resource ASRLn::INSTR opens the device file named by the "Device Path"
// value of its settings sub-key, by default /dev/ttyS(n-1) for n = 1..9;
// the parallel ports (n >= 10) have no default device on this system.
#include "visa_internal.h"

#include "platform/registry.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace visa32 {
namespace {

struct LineSettings {
  ViUInt32 baud = 9600;
  ViUInt16 parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  ViUInt16 dataBits = 8;
  int stopBits = 0;       // 0 one, 1 one and a half, 2 two
  bool xonXoff = false;
  bool rtsCts = false;
  bool dtrDsr = false;
  ViUInt8 xonChar = 17;
  ViUInt8 xoffChar = 19;
  ViUInt8 replaceChar = 0;
};

// What the settings key says about one resource.
struct PortConfig {
  LineSettings line;
  std::string path;
  std::optional<ViUInt32> timeoutMs;
};

std::string ResourceOf(int n) { return "ASRL" + std::to_string(n) + "::INSTR"; }

PortConfig ReadPortConfig(int n) {
  PortConfig c;
  if (n >= 1 && n <= 9) c.path = "/dev/ttyS" + std::to_string(n - 1);
  auto key = platform::RegKey::Open(platform::Hive::LocalMachine,
                                    std::string(kVisaSettingsKey) + "\\" + ResourceOf(n));
  if (!key.IsOpen()) return c;
  if (auto v = key.GetDWord("Baud Rate")) c.line.baud = *v;
  if (auto v = key.GetDWord("Parity"); v && *v <= 4) c.line.parity = static_cast<ViUInt16>(*v);
  if (auto v = key.GetDWord("Data Bits"); v && *v >= 4 && *v <= 8) c.line.dataBits = static_cast<ViUInt16>(*v);
  if (auto v = key.GetDWord("Stop Bits"); v && *v >= 10 && (*v - 10) / 5 <= 2) c.line.stopBits = (*v - 10) / 5;
  if (auto v = key.GetDWord("Flow Control")) {
    c.line.xonXoff = *v == 1;
    c.line.rtsCts = *v == 2;
    c.line.dtrDsr = *v == 4;
  }
  if (auto s = key.GetString("Device Path")) c.path = *s;
  if (auto v = key.GetDWord("Timeout")) c.timeoutMs = *v;
  return c;
}

speed_t SpeedOf(ViUInt32 baud) {
  struct { ViUInt32 baud; speed_t speed; } const table[] = {
      {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& row : table)
    if (row.baud == baud) return row.speed;
  return B9600;
}

// One opened device, shared by every session on the same resource.
class Port {
 public:
  ~Port() {
    if (fd >= 0) ::close(fd);
  }
  // Applies the line settings; false when the system refuses them.
  bool Apply() {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK | ICRNL | INLCR);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (line.dataBits) {
      case 5: t.c_cflag |= CS5; break;
      case 6: t.c_cflag |= CS6; break;
      case 7: t.c_cflag |= CS7; break;
      default: t.c_cflag |= CS8; break;
    }
    switch (line.parity) {
      case 1: t.c_cflag |= PARENB | PARODD; break;
      case 2: t.c_cflag |= PARENB; break;
      case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
      case 4: t.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
    if (line.parity != 0) t.c_iflag |= INPCK;
    // One and a half stop bits exist only for 5 data bits; termios has two.
    if (line.stopBits != 0) t.c_cflag |= CSTOPB;
    if (line.rtsCts) t.c_cflag |= CRTSCTS;
    if (line.xonXoff) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = line.xonChar;
    t.c_cc[VSTOP] = line.xoffChar;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(line.baud));
    cfsetospeed(&t, SpeedOf(line.baud));
    return tcsetattr(fd, TCSANOW, &t) == 0;
  }
  // True when the device went away under the open file: the instrument's
  // cable or USB adapter was pulled, or the program at the other end of a
  // pseudo-terminal ended. Such a file never works again.
  bool Lost() const {
    if (fd < 0) return true;
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  // Opens the device file for this port (closing the one held before) and
  // gives it the port's line settings; a parallel port takes none.
  ViStatus OpenDevice(const std::string& path, bool parallel) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (path.empty()) return VI_ERROR_SYSTEM_ERROR;
    int opened = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) return VI_ERROR_SYSTEM_ERROR;
    // The port is not shared with other programs while it is open.
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0 || (!parallel && !isatty(opened))) {
      ::close(opened);
      return VI_ERROR_SYSTEM_ERROR;
    }
    fd = opened;
    if (parallel) return VI_SUCCESS;
    ::ioctl(fd, TIOCEXCL);
    return Apply() ? VI_SUCCESS : VI_ERROR_SYSTEM_ERROR;
  }
  int fd = -1;
  LineSettings line;
};

// Waits until the device can be read (or written); false on time-out.
// An error or hang-up on the device counts as ready, so that the following
// read or write reports it.
enum class Wait { Ready, Timeout, Failed };
Wait WaitFor(int fd, short events, ViUInt32 timeoutMs) {
  // A port whose lost line could not be opened again has no file.
  if (fd < 0) return Wait::Failed;
  pollfd p{fd, events, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    int r = ::poll(&p, 1, ms);
    if (r > 0) return (p.revents & (POLLERR | POLLNVAL)) ? Wait::Failed : Wait::Ready;
    if (r == 0) return Wait::Timeout;
    if (errno != EINTR) return Wait::Failed;
  }
}

bool Absent(int err) { return err == ENOENT || err == ENXIO || err == ENODEV || err == EIO; }

class SerialSession : public Session {
 public:
  explicit SerialSession(int n) : Session(n) {
    resourceName = ResourceOf(n);
    description = "Port " + std::to_string(n);
  }
  ~SerialSession() override { Release(); }

  ViStatus Open() override;
  ViStatus CloseObject() override {
    ClearEvents();
    if (!port_) return VI_WARN_NULL_OBJECT;
    Release();
    return VI_SUCCESS;
  }
  ViStatus GetAttribute(ViAttr attribute, void* value) override;
  ViStatus SetAttribute(ViAttr attribute, ViAttrState value) override;
  ViStatus Read(ViBuf buffer, ViUInt32 count, ViUInt32* returned) override;
  ViStatus Write(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned) override;
  ViStatus ReadSTB(ViUInt16* status) override;
  ViStatus Clear() override;
  ViStatus AssertTrigger(ViUInt16 protocol) override;

  std::shared_ptr<Port> port_;
  ViUInt16 endIn = VI_ASRL_END_NONE;
  ViUInt16 endOut = VI_ASRL_END_NONE;

 private:
  void Release() { port_.reset(); }
  bool Parallel() const { return number >= 10; }
  ViStatus ApplyLine() { return port_->Apply() ? VI_SUCCESS : VI_ERROR_SYSTEM_ERROR; }
  ViStatus WriteBytes(const unsigned char* data, size_t count, size_t& written);
  ViStatus SendCommand(const char* text);
};

ViStatus SerialSession::Open() {
  if (port_) return VI_SUCCESS;
  PortConfig config = ReadPortConfig(number);
  if (config.timeoutMs) timeoutMs = *config.timeoutMs;
  const bool parallel = Parallel();
  const std::string kind = parallel ? "Parallel Port " + std::to_string(number - 9) : "RS-232 Port " + std::to_string(number);
  for (Session* other : OpenSessions()) {
    auto* s = dynamic_cast<SerialSession*>(other);
    if (s && s != this && s->port_ && s->resourceName == resourceName) {
      // A line that went away is opened again from the settings as they
      // stand now (the instrument plugged in again, perhaps on another
      // device file): the sessions that still hold the port reach the
      // instrument through the new line too.
      if (s->port_->Lost()) {
        if (ViStatus st = s->port_->OpenDevice(config.path, parallel); st < 0) return st;
        s->description = kind;
      }
      port_ = s->port_;
      description = s->description;
      return VI_SUCCESS;
    }
  }
  auto port = std::make_shared<Port>();
  port->line = config.line;
  if (ViStatus st = port->OpenDevice(config.path, parallel); st < 0) return st;
  description = kind;
  port_ = port;
  return VI_SUCCESS;
}

ViStatus SerialSession::GetAttribute(ViAttr attribute, void* value) {
  if (!port_) return VI_ERROR_INV_OBJECT;
  if (!value) return Session::GetAttribute(attribute, value);
  auto u16 = [&](ViUInt16 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  auto u32 = [&](ViUInt32 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  auto i16 = [&](ViInt16 v) { std::memcpy(value, &v, sizeof v); return VI_SUCCESS; };
  auto u8 = [&](ViUInt8 v) { std::memcpy(value, &v, 1); return VI_SUCCESS; };
  const LineSettings& l = port_->line;
  auto modem = [&](int bit) -> ViStatus {
    int bits = 0;
    // A pseudo-terminal has no modem lines: that is an I/O error here.
    if (::ioctl(port_->fd, TIOCMGET, &bits) != 0) return VI_ERROR_IO;
    return i16((bits & bit) ? 1 : 0);
  };
  switch (attribute) {
    case VI_ATTR_ASRL_BAUD: return u32(l.baud);
    case VI_ATTR_ASRL_DATA_BITS: return u16(l.dataBits);
    case VI_ATTR_ASRL_PARITY: return u16(l.parity);
    case VI_ATTR_ASRL_STOP_BITS: return u16(static_cast<ViUInt16>(10 + 5 * l.stopBits));
    case VI_ATTR_ASRL_FLOW_CNTRL:
      return u16(l.xonXoff ? VI_ASRL_FLOW_XON_XOFF : l.rtsCts ? VI_ASRL_FLOW_RTS_CTS
                                                    : l.dtrDsr ? VI_ASRL_FLOW_DTR_DSR : VI_ASRL_FLOW_NONE);
    case VI_ATTR_ASRL_BREAK_STATE: return i16(-1);
    case VI_ATTR_ASRL_AVAIL_NUM: {
      int n = 0;
      if (::ioctl(port_->fd, FIONREAD, &n) != 0) return VI_ERROR_IO;
      return u32(static_cast<ViUInt32>(n));
    }
    case VI_ATTR_ASRL_CTS_STATE: return modem(TIOCM_CTS);
    case VI_ATTR_ASRL_DCD_STATE: return modem(TIOCM_CAR);
    case VI_ATTR_ASRL_DSR_STATE: return modem(TIOCM_DSR);
    case VI_ATTR_ASRL_RI_STATE:
    case VI_ATTR_ASRL_DTR_STATE:
    case VI_ATTR_ASRL_RTS_STATE: return i16(-1);
    case VI_ATTR_ASRL_END_IN: return u16(endIn);
    case VI_ATTR_ASRL_END_OUT: return u16(endOut);
    case VI_ATTR_ASRL_REPLACE_CHAR: return u8(l.replaceChar);
    case VI_ATTR_ASRL_XON_CHAR: return u8(l.xonChar);
    case VI_ATTR_ASRL_XOFF_CHAR: return u8(l.xoffChar);
    default: return Session::GetAttribute(attribute, value);
  }
}

ViStatus SerialSession::SetAttribute(ViAttr attribute, ViAttrState value) {
  if (!port_) return VI_ERROR_INV_OBJECT;
  LineSettings& l = port_->line;
  auto setModem = [&](int bit, bool handshake) -> ViStatus {
    if (handshake) return VI_ERROR_NSUP_ATTR_STATE;
    int b = bit;
    if (::ioctl(port_->fd, value == 1 ? TIOCMBIS : TIOCMBIC, &b) != 0) return VI_ERROR_IO;
    return VI_SUCCESS;
  };
  switch (attribute) {
    case VI_ATTR_ASRL_BAUD: l.baud = static_cast<ViUInt32>(value); return ApplyLine();
    case VI_ATTR_ASRL_DATA_BITS:
      if (value < 4 || value > 8) return VI_ERROR_NSUP_ATTR_STATE;
      l.dataBits = static_cast<ViUInt16>(value);
      return ApplyLine();
    case VI_ATTR_ASRL_PARITY:
      if (value > 4) return VI_ERROR_NSUP_ATTR_STATE;
      l.parity = static_cast<ViUInt16>(value);
      return ApplyLine();
    case VI_ATTR_ASRL_STOP_BITS: {
      if (value < 10 || (value - 10) / 5 > 2) return VI_ERROR_NSUP_ATTR_STATE;
      l.stopBits = static_cast<int>((value - 10) / 5);
      return ApplyLine();
    }
    case VI_ATTR_ASRL_FLOW_CNTRL:
      l.xonXoff = value == VI_ASRL_FLOW_XON_XOFF;
      l.rtsCts = value == VI_ASRL_FLOW_RTS_CTS;
      l.dtrDsr = value == VI_ASRL_FLOW_DTR_DSR;
      return ApplyLine();
    case VI_ATTR_ASRL_BREAK_STATE:
      // A pseudo-terminal takes the break requests as no-ops.
      if (value == 1) return ::ioctl(port_->fd, TIOCSBRK) == 0 ? VI_SUCCESS : VI_ERROR_IO;
      if (value == 0) return ::ioctl(port_->fd, TIOCCBRK) == 0 ? VI_SUCCESS : VI_ERROR_IO;
      return VI_SUCCESS;
    case VI_ATTR_ASRL_AVAIL_NUM:
    case VI_ATTR_ASRL_CTS_STATE:
    case VI_ATTR_ASRL_DCD_STATE:
    case VI_ATTR_ASRL_DSR_STATE:
    case VI_ATTR_ASRL_RI_STATE: return VI_ERROR_ATTR_READONLY;
    case VI_ATTR_ASRL_DTR_STATE: return setModem(TIOCM_DTR, l.dtrDsr);
    case VI_ATTR_ASRL_RTS_STATE: return setModem(TIOCM_RTS, l.rtsCts);
    case VI_ATTR_ASRL_END_IN:
      if (value > VI_ASRL_END_TERMCHAR) return VI_ERROR_NSUP_ATTR_STATE;
      endIn = static_cast<ViUInt16>(value);
      return VI_SUCCESS;
    case VI_ATTR_ASRL_END_OUT:
      if (value > VI_ASRL_END_BREAK) return VI_ERROR_NSUP_ATTR_STATE;
      endOut = static_cast<ViUInt16>(value);
      return VI_SUCCESS;
    case VI_ATTR_ASRL_REPLACE_CHAR: l.replaceChar = static_cast<ViUInt8>(value); return ApplyLine();
    case VI_ATTR_ASRL_XON_CHAR: l.xonChar = static_cast<ViUInt8>(value); return ApplyLine();
    case VI_ATTR_ASRL_XOFF_CHAR: l.xoffChar = static_cast<ViUInt8>(value); return ApplyLine();
    default: return Session::SetAttribute(attribute, value);
  }
}

ViStatus SerialSession::Read(ViBuf buffer, ViUInt32 count, ViUInt32* returned) {
  if (!port_) return VI_ERROR_INV_OBJECT;
  const int fd = port_->fd;
  const ViUInt8 highBit = static_cast<ViUInt8>(1u << (port_->line.dataBits - 1));
  ViUInt32 pos = 0;
  while (pos < count) {
    // The time-out applies to each byte separately.
    Wait w = WaitFor(fd, POLLIN, timeoutMs);
    if (w == Wait::Timeout) return VI_ERROR_TMO;
    if (w == Wait::Failed) return VI_ERROR_IO;
    // Without an END condition every byte up to the count may be taken at
    // once; with one, byte by byte so that nothing past the end is read.
    size_t want = endIn == VI_ASRL_END_NONE ? count - pos : 1;
    ssize_t n = ::read(fd, buffer + pos, want);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // End of file or a read error: the device went away.
    if (n <= 0) return VI_ERROR_IO;
    if (endIn != VI_ASRL_END_NONE) {
      ViUInt8 b = buffer[pos];
      ++pos;
      if ((endIn == VI_ASRL_END_TERMCHAR && b == termChar) || (endIn == VI_ASRL_END_LAST_BIT && (b & highBit))) {
        if (returned) *returned = pos;
        return VI_SUCCESS_TERM_CHAR;
      }
    } else {
      pos += static_cast<ViUInt32>(n);
    }
  }
  if (returned) *returned = pos;
  return VI_SUCCESS_MAX_CNT;
}

ViStatus SerialSession::WriteBytes(const unsigned char* data, size_t count, size_t& written) {
  written = 0;
  while (written < count) {
    Wait w = WaitFor(port_->fd, POLLOUT, timeoutMs);
    if (w == Wait::Timeout) return VI_ERROR_TMO;
    if (w == Wait::Failed) return VI_ERROR_IO;
    ssize_t n = ::write(port_->fd, data + written, count - written);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return VI_ERROR_IO;
    written += static_cast<size_t>(n);
  }
  return VI_SUCCESS;
}

ViStatus SerialSession::Write(const unsigned char* buffer, ViUInt32 count, ViUInt32* returned) {
  if (!port_) return VI_ERROR_INV_OBJECT;
  size_t total = 0;
  size_t body = count;
  if (endOut == VI_ASRL_END_LAST_BIT && count > 0) body = count - 1;
  size_t written = 0;
  ViStatus st = WriteBytes(buffer, body, written);
  total += written;
  size_t expected = count;
  if (st == VI_SUCCESS) {
    if (endOut == VI_ASRL_END_TERMCHAR) {
      ++expected;
      st = WriteBytes(&termChar, 1, written);
      total += written;
    } else if (endOut == VI_ASRL_END_LAST_BIT && count > 0) {
      unsigned char last = buffer[count - 1] | static_cast<unsigned char>(1u << (port_->line.dataBits - 1));
      st = WriteBytes(&last, 1, written);
      total += written;
    } else if (endOut == VI_ASRL_END_BREAK) {
      tcsendbreak(port_->fd, 0);
    }
  }
  if (returned) *returned = static_cast<ViUInt32>(total);
  if (st < 0) return st;
  // A short write is an error, never a success with a short count.
  return total == expected ? VI_SUCCESS_MAX_CNT : VI_ERROR_IO;
}

// The 488.2 string commands end with the termination character.
ViStatus SerialSession::SendCommand(const char* text) {
  std::string line = std::string(text) + static_cast<char>(termChar);
  size_t written = 0;
  return WriteBytes(reinterpret_cast<const unsigned char*>(line.data()), line.size(), written);
}

ViStatus SerialSession::ReadSTB(ViUInt16* status) {
  if (!port_) return VI_ERROR_INV_OBJECT;
  if (ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_INV_SETUP;
  ViStatus st = SendCommand("*STB?");
  if (st < 0) return st;
  unsigned char reply[10] = {};
  ViUInt32 got = 0;
  ViUInt16 saved = endIn;
  endIn = VI_ASRL_END_TERMCHAR;
  st = Read(reply, 9, &got);
  endIn = saved;
  if (st >= 0 && status) *status = static_cast<ViUInt16>(std::atoi(reinterpret_cast<char*>(reply)));
  return st;
}

ViStatus SerialSession::Clear() {
  if (!port_) return VI_ERROR_INV_OBJECT;
  if (ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_INV_SETUP;
  return SendCommand("*CLS");
}

ViStatus SerialSession::AssertTrigger(ViUInt16 protocol) {
  if (!port_) return VI_ERROR_INV_OBJECT;
  if (protocol != 0) return VI_ERROR_INV_PROT;
  if (ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_INV_SETUP;
  return SendCommand("*TRG");
}

}  // namespace

std::unique_ptr<Session> MakeSerialSession(int n) { return std::make_unique<SerialSession>(n); }

bool ProbePort(int index) {
  int n = index + 1;
  // A port held by one of our own sessions is present.
  for (Session* s : OpenSessions())
    if (s->number == n) return true;
  PortConfig config = ReadPortConfig(n);
  if (config.path.empty()) return false;
  int fd = ::open(config.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // A port in use by another program still counts as present.
  return !Absent(errno);
}

}  // namespace visa32
