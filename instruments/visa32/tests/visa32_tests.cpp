// The serial VISA library against pseudo-terminals standing in for ports.
#include "visa32/visa.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Builds the settings path of one serial resource, so n = 3 ends in "\ASRL3::INSTR". SetUp and Map
// both go through it, which is how Map overwrites the very value SetUp wrote.
std::string PortKey(int n) { return std::string(kVisaSettingsKey) + "\\ASRL" + std::to_string(n) + "::INSTR"; }

// A pseudo-terminal: the library opens the slave side, the test plays the
// instrument on the master side.
struct Pty {
  // -1 means no descriptor to close. A test that closes the master itself, to play a lost line,
  // must put -1 back here, or the destructor would close that number a second time, by then
  // perhaps another file's.
  int master = -1;
  // Kept open for the life of the object although the library opens the device by its path. Tests
  // read the line settings through it, and the master does not see a hang-up when the library
  // closes its own side.
  int slave = -1;
  std::string path;
  Pty() {
    char name[128] = {};
    // On failure path stays empty, so a test that maps this object writes an empty device path.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    path = name;
    // Keep the master raw so that bytes pass unchanged.
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // Returns void because ASSERT_EQ needs that. A failed or short write ends just this function;
  // the calling test is marked failed but runs on.
  void Send(const std::vector<unsigned char>& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Collects what the library has written so far and consumes it, so a second call returns just
  // what came after the first. The master is non-blocking for the duration and gets its old flags
  // back, since other readers of the descriptor expect the former mode.
  std::string Received() const {
    std::string out;
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    char buf[256];
    for (;;) {
      // Each pass gives bytes in flight 20 ms to arrive. The loop ends at the first pass that
      // finds nothing, so an expected empty result also costs 20 ms.
      usleep(20000);
      ssize_t n = read(master, buf, sizeof buf);
      // Covers both an empty line (-1 in non-blocking mode) and a hang-up.
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    fcntl(master, F_SETFL, flags);
    return out;
  }
};

// Every one of the 16 probed resources points at a path that does not
// exist, except those a test maps to a pseudo-terminal.
class Visa32Test : public ::testing::Test {
 protected:
  // The registry is emptied first so that no setting of an earlier test survives. Tests call Map
  // after this has opened the manager, so they rely on the settings being read when a session
  // opens or a search runs, not when the manager opens.
  void SetUp() override {
    platform::Registry::ResetForTests();
    for (int n = 1; n <= 16; ++n) {
      auto key = platform::RegKey::Create(platform::Hive::LocalMachine, PortKey(n));
      key.SetString("Device Path", "/nonexistent/velrix-port-" + std::to_string(n));
      // In milliseconds. Tests that provoke a time-out wait this long instead of the 10000 a
      // session starts with.
      key.SetDWord("Timeout", 200);
    }
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  }
  // Needs rm to be a live manager at the end of the test. The Pty objects are locals of the test
  // body, so they are already gone when this closes the sessions still open.
  void TearDown() override { viClose(rm); }

  // Replaces the device path and leaves the 200 ms time-out in place. Call it before the session
  // is opened or the search is started that should see the device.
  void Map(int n, const Pty& pty) {
    auto key = platform::RegKey::Create(platform::Hive::LocalMachine, PortKey(n));
    key.SetString("Device Path", pty.path);
  }

  // Uses EXPECT because a function that returns a value cannot use ASSERT. After a failed open the
  // test goes on with whatever handle is in s, normally 0.
  ViSession OpenSession(int n) {
    ViSession s = 0;
    std::string name = "ASRL" + std::to_string(n) + "::INSTR";
    EXPECT_EQ(viOpen(rm, name.c_str(), 0, 0, &s), VI_SUCCESS);
    return s;
  }

  ViSession rm = 0;
};

TEST_F(Visa32Test, ClosingTheLastResourceManagerClosesEverySession) {
  Pty pty;
  Map(1, pty);
  ViSession rm2 = 0;
  ASSERT_EQ(viOpenDefaultRM(&rm2), VI_SUCCESS);
  EXPECT_NE(rm, rm2);
  ViSession s = OpenSession(1);
  // The session was opened through rm, and closing rm2 must leave it alone. Sessions end with the
  // last manager, whichever that is.
  ASSERT_EQ(viClose(rm2), VI_SUCCESS);
  ViUInt32 tmo = 0;
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS) << "one manager is still open";
  ASSERT_EQ(viClose(rm), VI_SUCCESS);
  EXPECT_EQ(viGetAttribute(s, VI_ATTR_TMO_VALUE, &tmo), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(viClose(s), VI_ERROR_INV_OBJECT) << "no manager open";
  // Gives TearDown a manager to close, and lets the next two checks run with the library open: a
  // null handle is then a mere warning, while an unknown handle is an error.
  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_EQ(viClose(0), VI_WARN_NULL_OBJECT);
  EXPECT_EQ(viClose(0x7FFF0000), VI_ERROR_INV_OBJECT);
}

TEST_F(Visa32Test, SearchListsPresentPortsInOrderAndStartsOverAfterTheEnd) {
  Pty a, b;
  Map(3, a);
  Map(12, b);
  ViFindList list = 0;
  ViUInt32 count = 0;
  char name[256] = {};
  // The pattern is in lower case, so matching must ignore case. This call already delivers the
  // first name; viFindNext supplies the rest.
  ASSERT_EQ(viFindRsrc(rm, "asrl?*instr", &list, &count, name), VI_SUCCESS);
  std::vector<std::string> names{name};
  while (viFindNext(list, name) == VI_SUCCESS) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ASRL3", "ASRL12"}));
  EXPECT_EQ(count, names.size());
  // The loop above ended on one call that was not a success. That call rewinds the list, so this
  // one reports port 3 again rather than failing a second time.
  ASSERT_EQ(viFindNext(list, name), VI_SUCCESS) << "starts again after the end";
  EXPECT_STREQ(name, "ASRL3");
  EXPECT_EQ(viClose(list), VI_SUCCESS);
}

TEST_F(Visa32Test, SearchExpressionsAndEmptySystem) {
  struct Case { const char* expr; ViStatus status; } cases[] = {
      {"ASRL?*", VI_ERROR_INV_EXPR},
      {"GPIB?*INTFC", VI_ERROR_NIMPL_OPER},
      {"GPIB0?*INSTR", VI_ERROR_NIMPL_OPER},
      {"GPIB::1", VI_ERROR_INV_EXPR},
      {"TCPIP?*INSTR", VI_ERROR_INV_EXPR},
      {"ASRL?*INSTR", VI_ERROR_RSRC_NFOUND},  // nothing mapped to a device
  };
  // The table separates three refusals: a malformed expression, a well-formed one for a bus that
  // is not implemented, and a valid serial search that finds no port because SetUp points them all
  // at missing paths. The list handle must stay 0 in each case, and a null count pointer is
  // accepted.
  for (const auto& c : cases) {
    ViFindList list = 0;
    char name[256] = {};
    EXPECT_EQ(viFindRsrc(rm, c.expr, &list, nullptr, name), c.status) << c.expr;
    EXPECT_EQ(list, 0u) << c.expr;
  }
}

TEST_F(Visa32Test, ParseResourceNames) {
  struct Case { const char* name; ViStatus status; ViUInt16 type, number; } cases[] = {
      {"GPIB-VXI3", VI_SUCCESS, 3, 3},
      {"asrl2::instr", VI_SUCCESS, 4, 2},
      {"GPIB0::5::INSTR", VI_SUCCESS, 1, 0},
      {"VXI7::1::INSTR", VI_SUCCESS, 2, 7},
      {"PXI0", VI_ERROR_INV_RSRC_NAME, 0, 0},
      {"ASRL::INSTR", VI_ERROR_INTF_NUM_NCONFIG, 0, 0},
  };
  // Parsing accepts buses that viOpen refuses. "GPIB-VXI3" must give type 3 and not the 1 of plain
  // GPIB, so the longer prefix has to win. A serial name without a number is reported as an
  // unconfigured interface, not as a bad name.
  for (const auto& c : cases) {
    ViUInt16 type = 0, number = 0;
    EXPECT_EQ(viParseRsrc(rm, c.name, &type, &number), c.status) << c.name;
    if (c.status == VI_SUCCESS) {
      EXPECT_EQ(type, c.type) << c.name;
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST_F(Visa32Test, OpenRefusesOtherBusesAndMissingDevices) {
  ViSession s = 0;
  // Three different refusals: a known bus without support, a bus whose name is not recognised, and
  // a valid serial name whose device file does not exist. None of them may write a handle to s.
  EXPECT_EQ(viOpen(rm, "GPIB0::1::INSTR", 0, 0, &s), VI_ERROR_NIMPL_OPER);
  EXPECT_EQ(viOpen(rm, "TCPIP0::10.0.0.1::INSTR", 0, 0, &s), VI_ERROR_INV_RSRC_NAME);
  EXPECT_EQ(viOpen(rm, "ASRL5::INSTR", 0, 0, &s), VI_ERROR_SYSTEM_ERROR);
  EXPECT_EQ(s, 0u);
}

TEST_F(Visa32Test, StatusTexts) {
  struct Case { ViStatus status; const char* text; ViStatus result; } cases[] = {
      {VI_ERROR_TMO, "Timeout condition.", VI_SUCCESS},
      {VI_SUCCESS, "Operation Successful", VI_SUCCESS},
      {VI_ERROR_IO, "Input/Output Error", VI_SUCCESS},
      {ViStatusOf(0xBFFF1234), "Unknown status code", VI_WARN_UNKNOWN_STATUS},
  };
  // The status being described is separate from the result of viStatusDesc itself. An unknown code
  // still fills the text and answers with a warning, so callers can print the text either way.
  for (const auto& c : cases) {
    char text[256] = {};
    EXPECT_EQ(viStatusDesc(rm, c.status, text), c.result);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Visa32Test, CommonAttributesOfTheResourceManager) {
  ViUInt32 v = 0;
  ASSERT_EQ(viGetAttribute(rm, VI_ATTR_RSRC_SPEC_VERSION, &v), VI_SUCCESS);
  EXPECT_EQ(v, 0x00200200u);
  EXPECT_EQ(viSetAttribute(rm, VI_ATTR_RSRC_SPEC_VERSION, 1), VI_ERROR_ATTR_READONLY);
  char manf[256] = {};
  ASSERT_EQ(viGetAttribute(rm, VI_ATTR_RSRC_MANF_NAME, manf), VI_SUCCESS);
  EXPECT_STREQ(manf, "Halvex Inc.");
  // The baud rate belongs to sessions, so the manager answers that the attribute is unsupported.
  // On the next line handle 0 is an error, whereas viClose answers it with a warning.
  EXPECT_EQ(viGetAttribute(rm, VI_ATTR_ASRL_BAUD, &v), VI_ERROR_NSUP_ATTR);
  EXPECT_EQ(viGetAttribute(0, VI_ATTR_USER_DATA, &v), VI_ERROR_INV_OBJECT);
}

TEST_F(Visa32Test, ReadEndsByEndRuleCountOrTimeout) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  struct Case { ViUInt16 endIn; ViUInt32 count; ViStatus status; ViUInt32 returned; } cases[] = {
      {VI_ASRL_END_TERMCHAR, 9, VI_SUCCESS_TERM_CHAR, 3},
      {VI_ASRL_END_NONE, 9, VI_ERROR_TMO, 0},
      {VI_ASRL_END_NONE, 3, VI_SUCCESS_MAX_CNT, 3},
      {VI_ASRL_END_NONE, 1, VI_SUCCESS_MAX_CNT, 1},
  };
  // Every case sends the same three bytes 1, 2, 10. With the termination character rule, 10 ends
  // the read after 3 of 9 bytes. With no end rule a count of 9 runs into the time-out and reports
  // 0 bytes although three arrived, and counts of 3 and 1 end as soon as they are met.
  for (const auto& c : cases) {
    ASSERT_EQ(viSetAttribute(s, VI_ATTR_ASRL_END_IN, c.endIn), VI_SUCCESS);
    pty.Send({1, 2, 10});
    unsigned char buf[16] = {};
    ViUInt32 returned = 0;
    EXPECT_EQ(viRead(s, buf, c.count, &returned), c.status);
    EXPECT_EQ(returned, c.returned);
    // Drain what the case left behind.
    viSetAttribute(s, VI_ATTR_TMO_VALUE, 0);
    // Success codes are zero or positive, so the loop stops at the first time-out, which with
    // time-out 0 means the port is empty. Without this, the bytes left by one case would be
    // counted in the next.
    while (viRead(s, buf, 1, nullptr) >= 0) {}
    viSetAttribute(s, VI_ATTR_TMO_VALUE, 200);
  }
  // With time-out 0 a read with nothing pending returns at once.
  ASSERT_EQ(viSetAttribute(s, VI_ATTR_TMO_VALUE, 0), VI_SUCCESS);
  unsigned char b = 0;
  EXPECT_EQ(viRead(s, &b, 1, nullptr), VI_ERROR_TMO);
}

TEST_F(Visa32Test, WriteCountsTheEndByte) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  const unsigned char data[] = {'h', 'e', 'l', 'l', 'o'};
  ViUInt32 returned = 0;
  EXPECT_EQ(viWrite(s, data, 5, &returned), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(returned, 5u);
  // From here the library appends the termination character, 10 by default, and counts it: five
  // bytes given, six reported. The status is the same in both modes, so the count is what tells
  // them apart.
  ASSERT_EQ(viSetAttribute(s, VI_ATTR_ASRL_END_OUT, VI_ASRL_END_TERMCHAR), VI_SUCCESS);
  EXPECT_EQ(viWrite(s, data, 5, &returned), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(returned, 6u);
  EXPECT_EQ(pty.Received(), "hellohello\n");
}

TEST_F(Visa32Test, LineAttributes) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  struct Case { ViAttr attr; ViAttrState value; ViStatus status; } cases[] = {
      {VI_ATTR_ASRL_STOP_BITS, 15, VI_SUCCESS},
      {VI_ATTR_ASRL_STOP_BITS, 25, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_ASRL_DATA_BITS, 3, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_ASRL_PARITY, 5, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_ASRL_END_IN, 3, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_ASRL_BAUD, 38400, VI_SUCCESS},
      {VI_ATTR_ASRL_BREAK_STATE, 0, VI_SUCCESS},
      {VI_ATTR_ASRL_AVAIL_NUM, 1, VI_ERROR_ATTR_READONLY},
      {VI_ATTR_IO_PROT, 2, VI_ERROR_NSUP_ATTR_STATE},
  };
  // The cases run in order on one session and build on each other. Stop bits are set to 15 and
  // then refused at 25, and the refusal must leave the 15 in force, as the read below checks.
  for (const auto& c : cases)
    EXPECT_EQ(viSetAttribute(s, c.attr, c.value), c.status) << std::hex << c.attr << " " << c.value;
  // termios can express just one or two stop bits, so the value 15 has to come back from the
  // library's own record, not from the line.
  ViUInt16 stop = 0;
  ASSERT_EQ(viGetAttribute(s, VI_ATTR_ASRL_STOP_BITS, &stop), VI_SUCCESS);
  EXPECT_EQ(stop, 15) << "one and a half stop bits kept";
  // Line settings are fully raw: no CR/LF translation in either direction.
  termios t{};
  // The test's slave descriptor names the same terminal the library opened, so it shows the
  // settings in effect there.
  ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  ViUInt16 stb = 0;
  EXPECT_EQ(viReadSTB(s, &stb), VI_ERROR_INV_SETUP);
  EXPECT_EQ(pty.Received(), "") << "nothing written with the normal protocol";
}

TEST_F(Visa32Test, OverridesFromTheSettingsKey) {
  Pty pty;
  Map(1, pty);
  {
    // The overrides must be in place before OpenSession, which is when they are applied. The inner
    // block also ends the key object before the session opens.
    auto key = platform::RegKey::Create(platform::Hive::LocalMachine, PortKey(1));
    key.SetDWord("Baud Rate", 38400);
    key.SetDWord("Flow Control", 2);
    key.SetString("Data Bits", "7");  // not a DWORD: ignored
  }
  ViSession s = OpenSession(1);
  ViUInt32 baud = 0;
  ViUInt16 flow = 0, bits = 0;
  ASSERT_EQ(viGetAttribute(s, VI_ATTR_ASRL_BAUD, &baud), VI_SUCCESS);
  ASSERT_EQ(viGetAttribute(s, VI_ATTR_ASRL_FLOW_CNTRL, &flow), VI_SUCCESS);
  ASSERT_EQ(viGetAttribute(s, VI_ATTR_ASRL_DATA_BITS, &bits), VI_SUCCESS);
  EXPECT_EQ(baud, 38400u);
  EXPECT_EQ(flow, VI_ASRL_FLOW_RTS_CTS);
  // The "7" was stored as a string, so it is skipped and the default of 8 data bits stands; a
  // wrongly typed value does not make the open fail.
  EXPECT_EQ(bits, 8);
  // With RTS/CTS flow control the handshake drives the RTS line, so setting it by hand is refused.
  EXPECT_EQ(viSetAttribute(s, VI_ATTR_ASRL_RTS_STATE, 1), VI_ERROR_NSUP_ATTR_STATE) << "RTS handshake on";
  char desc[256] = {};
  ASSERT_EQ(viGetAttribute(s, VI_ATTR_INTF_INST_NAME, desc), VI_SUCCESS);
  EXPECT_STREQ(desc, "RS-232 Port 1");
}

TEST_F(Visa32Test, SessionsOnOneResourceShareThePort) {
  Pty pty;
  Map(1, pty);
  ViSession a = OpenSession(1);
  ViSession b = OpenSession(1);
  ASSERT_EQ(viSetAttribute(a, VI_ATTR_ASRL_BAUD, 19200), VI_SUCCESS);
  ViUInt32 baud = 0;
  ASSERT_EQ(viGetAttribute(b, VI_ATTR_ASRL_BAUD, &baud), VI_SUCCESS);
  EXPECT_EQ(baud, 19200u) << "line settings live in the shared port";
  // The port must stay open as long as one session uses it, so b can still write after a has
  // closed.
  ASSERT_EQ(viClose(a), VI_SUCCESS);
  const unsigned char data[] = {'x'};
  EXPECT_EQ(viWrite(b, data, 1, nullptr), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(pty.Received(), "x");
}

// An instrument on the master side that answers every CR-ended line with
// "!" and the line, a moment later and one byte at a time, as a slow
// serial instrument does.
class Responder {
 public:
  // Borrows the master descriptor without owning it, so the Pty must outlive this object; declare
  // it after the Pty. The thread starts in the constructor body, when the other members it uses
  // are already initialised.
  explicit Responder(const Pty& pty) : fd_(pty.master) {
    thread_ = std::thread([this] { Run(); });
  }
  // Sets the flag before joining, or the join would wait forever. The 10 ms poll in Run limits how
  // long the thread takes to notice.
  ~Responder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::string line;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char c = 0;
      if (::read(fd_, &c, 1) != 1) continue;
      if (c != '\r') {
        line += c;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The reply to "T0-12" is "!T0-12" and CR, 7 bytes spread over at least 1.4 ms. The slow
      // pace leaves room for another thread's command to land in the middle if the lock did not
      // hold it off.
      for (char b : "!" + line + "\r") {
        if (::write(fd_, &b, 1) != 1) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      line.clear();
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One command and its reply, read byte by byte up to CR.
std::string Transact(ViSession s, const std::string& command) {
  // The CR goes out in the same viWrite as the command, since Responder answers nothing before it
  // sees one.
  const std::string line = command + "\r";
  if (viWrite(s, reinterpret_cast<const unsigned char*>(line.data()), static_cast<ViUInt32>(line.size()), nullptr) <
      0)
    return "write failed";
  std::string reply;
  for (;;) {
    unsigned char b = 0;
    // A failure is put into the returned text with the bytes read so far, so the caller's
    // comparison fails and shows how far the reply got. Each byte has the session's full time-out
    // to arrive.
    if (viRead(s, &b, 1, nullptr) < 0) return reply + " (read failed)";
    if (b == '\r') return reply;
    reply += static_cast<char>(b);
  }
}

TEST_F(Visa32Test, LockedTransactionsOfTwoThreadsNeverInterleave) {
  // Two threads, each with its own session on the one port, as the
  // instruments of one spectrometer share its serial line.
  Pty pty;
  Map(1, pty);
  Responder instrument(pty);
  ViSession sessions[2] = {OpenSession(1), OpenSession(1)};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::string> wrong[2];
  // who picks both the session and the list of errors, so the two threads share no vector and need
  // no mutex for them. The lists are read after the join.
  auto work = [&](int who) {
    for (int i = 0; i < 40; ++i) {
      const std::string command = "T" + std::to_string(who) + "-" + std::to_string(i);
      if (viLock(sessions[who], VI_EXCLUSIVE_LOCK, 5000, nullptr, nullptr) != VI_SUCCESS) {
        wrong[who].push_back(command + ": not locked");
        continue;
      }
      // fetch_add returns the count before the addition, so anything but 0 means the other thread
      // is inside its locked section. The matching fetch_sub must come before viUnlock, or the
      // next holder could be counted as an overlap.
      if (inside.fetch_add(1) != 0) ++overlaps;
      const std::string reply = Transact(sessions[who], command);
      if (reply != "!" + command) wrong[who].push_back(command + " answered " + reply);
      inside.fetch_sub(1);
      EXPECT_EQ(viUnlock(sessions[who]), VI_SUCCESS);
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  EXPECT_EQ(overlaps.load(), 0);
  // The message after EXPECT_TRUE is evaluated just when the check fails, so front() is not called
  // on an empty list.
  for (const auto& list : wrong) EXPECT_TRUE(list.empty()) << list.front();
}

TEST_F(Visa32Test, AnExclusiveLockKeepsOtherSessionsOffTheResource) {
  Pty pty;
  Map(1, pty);
  ViSession a = OpenSession(1);
  ViSession b = OpenSession(1);
  // 7 matches neither lock state the test compares with, so a call that succeeds without writing
  // is noticed.
  ViUInt32 state = 7;
  ASSERT_EQ(viGetAttribute(b, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
  EXPECT_EQ(state, VI_NO_LOCK);

  // The holder takes it again (nested, each take undone by one unlock).
  ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
  ASSERT_EQ(viGetAttribute(b, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
  EXPECT_EQ(state, VI_EXCLUSIVE_LOCK) << "the state is the resource's, seen from every session";

  // The other session: its lock times out, its traffic and settings are
  // refused once its own time-out (200 ms) has passed; reading attributes
  // stays allowed.
  EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_ERROR_TMO);
  EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 50, nullptr, nullptr), VI_ERROR_TMO);
  const unsigned char data[] = {'x'};
  EXPECT_EQ(viWrite(b, data, 1, nullptr), VI_ERROR_RSRC_LOCKED);
  unsigned char byte = 0;
  EXPECT_EQ(viRead(b, &byte, 1, nullptr), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(viSetAttribute(b, VI_ATTR_ASRL_BAUD, 19200), VI_ERROR_RSRC_LOCKED);
  ViUInt32 baud = 0;
  EXPECT_EQ(viGetAttribute(b, VI_ATTR_ASRL_BAUD, &baud), VI_SUCCESS);
  EXPECT_EQ(viUnlock(b), VI_ERROR_SESN_NLOCKED) << "only the holder unlocks";
  char text[256] = {};
  viStatusDesc(b, VI_ERROR_RSRC_LOCKED, text);
  EXPECT_EQ(std::string(text).rfind("The specified type of lock cannot be attained", 0), 0u) << text;
  EXPECT_EQ(pty.Received(), "") << "nothing of the refused write reached the line";

  // The holder itself works on.
  EXPECT_EQ(viWrite(a, data, 1, nullptr), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(pty.Received(), "x");

  // A waiting session gets the lock once the last nested take is undone.
  ViStatus waited = 0;
  // The outcome is the same whether the thread asks before or after the unlocks below. waited is
  // read after the join, which makes the access free of a race.
  std::thread waiter([&] { waited = viLock(b, VI_EXCLUSIVE_LOCK, VI_TMO_INFINITE, nullptr, nullptr); });
  // a took the lock twice, so the first unlock still leaves it held; the status says so, and b has
  // to go on waiting until the second.
  EXPECT_EQ(viUnlock(a), VI_SUCCESS_NESTED_EXCLUSIVE);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS);
  waiter.join();
  EXPECT_EQ(waited, VI_SUCCESS);
  EXPECT_EQ(viUnlock(a), VI_ERROR_SESN_NLOCKED);
  EXPECT_EQ(viWrite(a, data, 1, nullptr), VI_ERROR_RSRC_LOCKED) << "the roles have changed";

  // Closing the holder gives the lock up.
  ASSERT_EQ(viClose(b), VI_SUCCESS);
  // Succeeds without waiting, which shows that closing b released the lock it held.
  EXPECT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_SUCCESS);
  EXPECT_EQ(viUnlock(a), VI_SUCCESS);

  EXPECT_EQ(viLock(a, 5, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_ERROR_INV_LOCK_TYPE);
  EXPECT_EQ(viLock(12345, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_ERROR_INV_OBJECT);
}

// Shared and exclusive locks of three sessions on one resource, step by
// step: who may lock and with which key, what nested takes and unlocks
// answer, who may write meanwhile, and the lock state every session sees.
TEST_F(Visa32Test, SharedAndExclusiveLocksStepByStep) {
  Pty pty;
  Map(1, pty);
  ViSession sessions[3] = {OpenSession(1), OpenSession(1), OpenSession(1)};
  // Refused writes wait for the session's own time-out, so 20 ms instead of 200 keeps the table
  // quick.
  for (ViSession s : sessions) ASSERT_EQ(viSetAttribute(s, VI_ATTR_TMO_VALUE, 20), VI_SUCCESS);
  enum Op { LockShared, LockExclusive, Unlock, Write };
  // 256 characters plus the terminator do not fit a 256-byte key buffer such as the one used
  // below.
  const std::string longKey(256, 'k');
  // The steps are one sequence, each starting from the locks the previous ones left. Session a
  // stacks two shared and two exclusive takes. Its unlocks undo the exclusive ones first, and the
  // status names what it still holds: exclusive, shared, shared, then plain success. The resource
  // stays shared after that because b still has its lock.
  const struct {
    int who;  // 0, 1, 2: sessions a, b, c
    Op op;
    const char* key;
    ViStatus expected;
    ViAccessMode state;  // the resource's lock state afterwards
  } steps[] = {
      {0, LockShared, "bench", VI_SUCCESS, VI_SHARED_LOCK},
      {1, LockShared, "bench", VI_SUCCESS, VI_SHARED_LOCK},
      {2, LockShared, "other", VI_ERROR_TMO, VI_SHARED_LOCK},
      {2, LockShared, nullptr, VI_ERROR_TMO, VI_SHARED_LOCK},
      {2, LockExclusive, nullptr, VI_ERROR_TMO, VI_SHARED_LOCK},
      {2, Write, nullptr, VI_ERROR_RSRC_LOCKED, VI_SHARED_LOCK},
      {1, Write, nullptr, VI_SUCCESS_MAX_CNT, VI_SHARED_LOCK},
      {0, LockShared, "bench", VI_SUCCESS_NESTED_SHARED, VI_SHARED_LOCK},
      {0, LockExclusive, nullptr, VI_SUCCESS, VI_EXCLUSIVE_LOCK},
      {1, Write, nullptr, VI_ERROR_RSRC_LOCKED, VI_EXCLUSIVE_LOCK},
      {1, LockExclusive, nullptr, VI_ERROR_TMO, VI_EXCLUSIVE_LOCK},
      {0, LockExclusive, nullptr, VI_SUCCESS_NESTED_EXCLUSIVE, VI_EXCLUSIVE_LOCK},
      {0, Unlock, nullptr, VI_SUCCESS_NESTED_EXCLUSIVE, VI_EXCLUSIVE_LOCK},
      {0, Unlock, nullptr, VI_SUCCESS_NESTED_SHARED, VI_SHARED_LOCK},
      {1, Write, nullptr, VI_SUCCESS_MAX_CNT, VI_SHARED_LOCK},
      {0, Unlock, nullptr, VI_SUCCESS_NESTED_SHARED, VI_SHARED_LOCK},
      {0, Unlock, nullptr, VI_SUCCESS, VI_SHARED_LOCK},
      {0, Unlock, nullptr, VI_ERROR_SESN_NLOCKED, VI_SHARED_LOCK},
      {0, Write, nullptr, VI_ERROR_RSRC_LOCKED, VI_SHARED_LOCK},
      {2, Unlock, nullptr, VI_ERROR_SESN_NLOCKED, VI_SHARED_LOCK},
      {1, Unlock, nullptr, VI_SUCCESS, VI_NO_LOCK},
      {2, Write, nullptr, VI_SUCCESS_MAX_CNT, VI_NO_LOCK},
      {2, LockShared, "other", VI_SUCCESS, VI_SHARED_LOCK},
      {2, Unlock, nullptr, VI_SUCCESS, VI_NO_LOCK},
      {0, LockShared, longKey.c_str(), VI_ERROR_INV_ACCESS_KEY, VI_NO_LOCK},
  };
  int number = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << ++number);
    const ViSession s = sessions[step.who];
    // Filled afresh at each step, so a key written by a refused or an exclusive lock would show.
    char key[256] = "untouched";
    ViStatus st = 0;
    const unsigned char data[] = {'x'};
    switch (step.op) {
      case LockShared: st = viLock(s, VI_SHARED_LOCK, VI_TMO_IMMEDIATE, step.key, key); break;
      case LockExclusive: st = viLock(s, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, key); break;
      case Unlock: st = viUnlock(s); break;
      case Write: st = viWrite(s, data, 1, nullptr); break;
    }
    EXPECT_EQ(st, step.expected);
    // A shared lock hands its key back; nothing else writes one.
    if (step.op == LockShared && st >= 0) {
      // The shared locks that succeed in the table all pass a key, so step.key is not null here;
      // the one with a null key is refused.
      EXPECT_STREQ(key, step.key);
    } else if (step.op != Write && step.op != Unlock) {
      EXPECT_STREQ(key, "untouched");
    }
    // Sessions that hold nothing are asked too: the state belongs to the resource, and reading it
    // is allowed while another session has the lock.
    for (ViSession seen : sessions) {
      ViUInt32 state = 7;
      ASSERT_EQ(viGetAttribute(seen, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
      EXPECT_EQ(state, step.state);
    }
  }
  EXPECT_EQ(pty.Received(), "xxx") << "only the admitted writes reached the line";

  // Without a requested key the first sharer gets one made, and a second
  // session joins with it.
  char made[256] = {};
  ASSERT_EQ(viLock(sessions[0], VI_SHARED_LOCK, VI_TMO_IMMEDIATE, nullptr, made), VI_SUCCESS);
  EXPECT_GT(std::strlen(made), 0u);
  char joined[256] = {};
  // The generated key is passed as the requested key, which is how a second session joins a lock
  // whose key it did not choose.
  EXPECT_EQ(viLock(sessions[1], VI_SHARED_LOCK, VI_TMO_IMMEDIATE, made, joined), VI_SUCCESS);
  EXPECT_STREQ(joined, made);
  // A waiting exclusive lock gets the resource once the last sharer closes.
  ViStatus waited = 0;
  std::thread waiter([&] { waited = viLock(sessions[2], VI_EXCLUSIVE_LOCK, VI_TMO_INFINITE, nullptr, nullptr); });
  // sessions[1] still shares the resource after this unlock, so the waiter is let in by the close
  // that follows.
  EXPECT_EQ(viUnlock(sessions[0]), VI_SUCCESS);
  ASSERT_EQ(viClose(sessions[1]), VI_SUCCESS);
  waiter.join();
  EXPECT_EQ(waited, VI_SUCCESS);
}

TEST_F(Visa32Test, PortThatGoesAwayGivesAnIoError) {
  auto pty = std::make_unique<Pty>();
  Map(1, *pty);
  ViSession s = OpenSession(1);
  close(pty->master);
  // Stops the Pty destructor from closing the descriptor again. The read below must tell a hang-up
  // from mere silence, which would be VI_ERROR_TMO.
  pty->master = -1;
  unsigned char b = 0;
  EXPECT_EQ(viRead(s, &b, 1, nullptr), VI_ERROR_IO);
}

TEST_F(Visa32Test, ALostLineIsOpenedAgainByTheNextSessionOnceItIsBack) {
  auto first = std::make_unique<Pty>();
  Map(1, *first);
  ViSession held = OpenSession(1);
  ASSERT_EQ(viSetAttribute(held, VI_ATTR_ASRL_BAUD, 19200), VI_SUCCESS);
  // The instrument goes away while a session holds its port.
  close(first->master);
  first->master = -1;
  // Not back yet: the settings lead nowhere, and a new session says so.
  auto key = platform::RegKey::Create(platform::Hive::LocalMachine, PortKey(1));
  key.SetString("Device Path", "/nonexistent/velrix-port-1");
  ViSession s = 0;
  EXPECT_LT(viOpen(rm, "ASRL1::INSTR", 0, 0, &s), VI_SUCCESS);
  unsigned char b = 0;
  EXPECT_EQ(viRead(held, &b, 1, nullptr), VI_ERROR_IO) << "the held session still reports the lost line at once";
  // Back on another device file: the next session reaches it, and so does
  // the session that held the lost line.
  Pty second;
  Map(1, second);
  // Opening this session is what reopens the shared port on the new device. The write through held
  // below then works without that session being opened again.
  ViSession fresh = OpenSession(1);
  const unsigned char data[] = {'x'};
  EXPECT_EQ(viWrite(fresh, data, 1, nullptr), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(viWrite(held, data, 1, nullptr), VI_SUCCESS_MAX_CNT);
  EXPECT_EQ(second.Received(), "xx");
  // The new line has the settings the sessions gave the port.
  termios t{};
  ASSERT_EQ(tcgetattr(second.slave, &t), 0);
  // The rate was set through held on the lost line and was not set again, so it must have been
  // kept in the port and applied to the new terminal.
  EXPECT_EQ(cfgetospeed(&t), B19200);
}

// Handlers record their calls here.
struct Calls {
  std::vector<std::string> names;
  ViStatus status = 0;
  std::string operation;
};
// Handlers are plain functions, so they report through this global. Tests clear it before a read
// and look at it right after, relying on the handlers having finished by the time viRead returns.
Calls g_calls;

// Reads the status into an unsigned variable and casts it back, since error codes are negative as
// ViStatus.
ViStatus HandlerA(ViSession, ViEventType, ViEvent event, ViAddr) {
  g_calls.names.push_back("A");
  ViUInt32 st = 0;
  char op[64] = {};
  viGetAttribute(event, VI_ATTR_STATUS, &st);
  viGetAttribute(event, VI_ATTR_OPER_NAME, op);
  g_calls.status = static_cast<ViStatus>(st);
  g_calls.operation = op;
  return VI_SUCCESS;
}
ViStatus HandlerB(ViSession, ViEventType, ViEvent, ViAddr) {
  g_calls.names.push_back("B");
  return VI_SUCCESS;
}
// VI_SUCCESS_NCHAIN ends the chain, so handlers installed earlier are not called for this event.
ViStatus HandlerStop(ViSession, ViEventType, ViEvent, ViAddr) {
  g_calls.names.push_back("Stop");
  return VI_SUCCESS_NCHAIN;
}

TEST_F(Visa32Test, ExceptionHandlersRunNewestFirstUntilOneEndsTheChain) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  g_calls = {};
  // A handler has to be installed before VI_HNDLR is enabled; enabling with none is refused.
  // Handlers added later join in without another viEnableEvent.
  ASSERT_EQ(viInstallHandler(s, VI_EVENT_EXCEPTION, HandlerA, nullptr), VI_SUCCESS);
  ASSERT_EQ(viEnableEvent(s, VI_EVENT_EXCEPTION, VI_HNDLR, 0), VI_SUCCESS);
  unsigned char b = 0;
  EXPECT_EQ(viRead(s, &b, 1, nullptr), VI_ERROR_TMO);
  EXPECT_EQ(g_calls.names, std::vector<std::string>{"A"});
  EXPECT_EQ(g_calls.status, VI_ERROR_TMO);
  EXPECT_EQ(g_calls.operation, "viRead");

  g_calls = {};
  ASSERT_EQ(viInstallHandler(s, VI_EVENT_EXCEPTION, HandlerB, nullptr), VI_SUCCESS);
  EXPECT_EQ(viRead(s, &b, 1, nullptr), VI_ERROR_TMO);
  EXPECT_EQ(g_calls.names, (std::vector<std::string>{"B", "A"}));
  g_calls = {};
  ASSERT_EQ(viInstallHandler(s, VI_EVENT_EXCEPTION, HandlerStop, nullptr), VI_SUCCESS);
  EXPECT_EQ(viRead(s, &b, 1, nullptr), VI_ERROR_TMO);
  EXPECT_EQ(g_calls.names, std::vector<std::string>{"Stop"});
}

TEST_F(Visa32Test, EnableEventRefusals) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  ASSERT_EQ(viSetAttribute(s, VI_ATTR_MAX_QUEUE_LENGTH, 10), VI_SUCCESS);
  struct Case { ViEventType type; ViUInt16 mech; ViUInt32 context; ViStatus status; } cases[] = {
      {VI_EVENT_EXCEPTION, VI_QUEUE, 0, VI_ERROR_NSUP_MECH},
      {VI_EVENT_EXCEPTION, 6, 0, VI_ERROR_INV_MECH},
      {VI_EVENT_IO_COMPLETION, VI_HNDLR, 0, VI_ERROR_HNDLR_NINSTALLED},
      {VI_EVENT_SERVICE_REQ, VI_QUEUE, 0, VI_ERROR_INV_EVENT},
      {VI_EVENT_IO_COMPLETION, VI_QUEUE, 5, VI_ERROR_INV_CONTEXT},
  };
  for (const auto& c : cases) EXPECT_EQ(viEnableEvent(s, c.type, c.mech, c.context), c.status);
  // Every viEnableEvent above was refused, and still the queue length can no longer be set, not
  // even to the value it already has.
  EXPECT_EQ(viSetAttribute(s, VI_ATTR_MAX_QUEUE_LENGTH, 10), VI_ERROR_NSUP_ATTR) << "fixed after enabling";
}

TEST_F(Visa32Test, CompletionEventsAreQueuedUpToTheQueueLength) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  ASSERT_EQ(viSetAttribute(s, VI_ATTR_MAX_QUEUE_LENGTH, 2), VI_SUCCESS);
  ASSERT_EQ(viEnableEvent(s, VI_EVENT_IO_COMPLETION, VI_QUEUE, 0), VI_SUCCESS);
  const unsigned char data[] = {1, 2, 3, 4, 5};
  ViJobId job = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(viWriteAsync(s, data, 5, &job), VI_SUCCESS_MAX_CNT);
  ViEventType type = 0;
  ViEvent event = 0;
  // Asks with time-out 0, so the completions must already be queued when viWriteAsync returns.
  // Three writes met a queue of length 2: this wait takes one and reports that more remain, the
  // next takes the last, and the third finds nothing.
  ASSERT_EQ(viWaitOnEvent(s, VI_EVENT_IO_COMPLETION, 0, &type, &event), VI_SUCCESS_QUEUE_NEMPTY);
  ViUInt32 count = 0;
  ASSERT_EQ(viGetAttribute(event, VI_ATTR_RET_COUNT, &count), VI_SUCCESS);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(type, VI_EVENT_IO_COMPLETION);
  EXPECT_EQ(viClose(event), VI_SUCCESS);
  // A null event pointer takes the event off the queue without handing out a handle that would
  // need closing.
  ASSERT_EQ(viWaitOnEvent(s, VI_EVENT_IO_COMPLETION, 10000, &type, nullptr), VI_SUCCESS);
  EXPECT_EQ(viWaitOnEvent(s, VI_EVENT_IO_COMPLETION, 10000, &type, nullptr), VI_ERROR_TMO) << "two were kept";
}

TEST_F(Visa32Test, UninstallWithoutHandlerRemovesEveryHandlerOfThatUser) {
  Pty pty;
  Map(1, pty);
  ViSession s = OpenSession(1);
  // The user value is just a tag to match on; nothing here dereferences it.
  auto* seven = reinterpret_cast<ViAddr>(7);
  ASSERT_EQ(viInstallHandler(s, VI_EVENT_EXCEPTION, HandlerA, seven), VI_SUCCESS);
  ASSERT_EQ(viInstallHandler(s, VI_EVENT_IO_COMPLETION, HandlerB, seven), VI_SUCCESS);
  ASSERT_EQ(viInstallHandler(s, VI_EVENT_EXCEPTION, HandlerB, nullptr), VI_SUCCESS);
  // A null handler matches by user value across event types, so the I/O completion handler goes
  // too. The next two errors differ because that type has no handlers left, while the exception
  // type still has HandlerB with a null user, making HandlerA there a wrong reference.
  EXPECT_EQ(viUninstallHandler(s, VI_EVENT_EXCEPTION, nullptr, seven), VI_SUCCESS);
  EXPECT_EQ(viUninstallHandler(s, VI_EVENT_IO_COMPLETION, HandlerB, seven), VI_ERROR_HNDLR_NINSTALLED);
  EXPECT_EQ(viUninstallHandler(s, VI_EVENT_EXCEPTION, HandlerA, seven), VI_ERROR_INV_HNDLR_REF);
  EXPECT_EQ(viUninstallHandler(s, VI_EVENT_EXCEPTION, HandlerB, nullptr), VI_SUCCESS);
}

}  // namespace
