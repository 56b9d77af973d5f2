/*
 * Pins the exact text that LogStruct writes, using a temporary file, a fixed clock and a fixed
 * thread number. Log objects live in inner blocks, so they are destroyed before the file is read
 * back through Entries or ReadAll. A logged call follows one order: SetBeginNewCall, its
 * arguments, optionally SetAfterNewCall with the arguments again, SetEndNewCall, then the result
 * through SetArg or SetVoid. The tests compare whole entries, so a change in a tab, comma or
 * counter shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "kolmmfc/logstruct.h"
#include "test_support.h"

namespace {

// A log whose clock and thread are fixed: 14:02:07 on thread 500.
class FixedLog : public LogStruct {
public:
  using LogStruct::LogStruct;

protected:
  // The entries show this number as 0x1F4 (256 + 240 + 4), which proves that the thread is written
  // in hexadecimal.
  unsigned ThreadId() const override { return 500; }
  // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2024. Filling a std::tm
  // computes nothing, so the weekday has to be set by hand to agree with the date (2 is Tuesday).
  std::tm LocalTime() const override {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_wday = 2;
    tm.tm_hour = 14;
    tm.tm_min = 2;
    tm.tm_sec = 7;
    return tm;
  }
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's text after its header line, with CR LF shown as "\n".
std::string Entries(const std::string& path) {
  std::string text = ReadAll(path);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows, so a stray CR stays in the text and makes the comparison
    // fail.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  // The title is searched first because a line break precedes it in the file. If it is missing,
  // both searches give npos, npos + 1 wraps to 0, and the whole text is returned.
  size_t header = out.find("Halvex Instrumentation Log File");
  return out.substr(out.find('\n', header) + 1);
}

class LogTest : public ::testing::Test {
protected:
  // Must stay declared before path_, whose initializer uses it.
  TempFolder temp_;
  std::string path_ = temp_.File("calls.log");
};

TEST_F(LogTest, OneCallGivesThreeExactLines) {
  {
    FixedLog log(path_, false);
    log.SetBeginNewCall("F");
    log.SetArg(7);
    log.SetArg(9);
    log.SetAfterNewCall("F");  // starts its list without a comma
    log.SetArg(7);
    log.SetArg(9);
    log.SetEndNewCall();
    // After SetEndNewCall the same SetArg supplies the return value instead of another argument.
    log.SetArg(0);
  }
  EXPECT_EQ(Entries(path_),
            "1 14:02:07)\tBefore Call:F(7,9)\n"
            "\tAfter Call: F(7,9)\n"
            "\tIn Thread: 0x1F4, returns 0\n");
  // Entries hides the CR of each pair, so the line ends are checked on the raw bytes.
  EXPECT_NE(ReadAll(path_).find("\r\n"), std::string::npos);
}

TEST_F(LogTest, EndWithoutAfterCallGivesTwoLines) {
  {
    FixedLog log(path_, false);
    log.SetBeginNewCall("viClose");
    log.SetArg(uint32_t{3});
    log.SetArg(uint32_t{4});
    // With no SetAfterNewCall before it, this call has to close the argument list of the "Before
    // Call" line itself.
    log.SetEndNewCall();
    log.SetArg(int32_t{0});
  }
  EXPECT_EQ(Entries(path_), "1 14:02:07)\tBefore Call:viClose(3,4)\n\tIn Thread: 0x1F4, returns 0\n");
}

TEST_F(LogTest, ArgumentForms) {
  const uint32_t u32[] = {1, 4294967295u};
  const int16_t i16[] = {-2, 3};
  const char crlf[] = {'A', '\r', '\n', 'B', '\0'};
  struct Case {
    std::function<void(LogStruct&)> write;
    const char* expected;
  } cases[] = {
      {[&](LogStruct& l) { l.SetArg(crlf); }, "\"A\\r\\nB\""},
      {[&](LogStruct& l) { l.SetArg("ABCDEF", 3); }, "\"ABC\""},
      {[&](LogStruct& l) { l.SetArg("x\fy"); }, "\"x\\fy\""},
      {[](LogStruct& l) { l.SetArg(static_cast<const char*>(nullptr)); }, "NULL"},
      {[](LogStruct& l) { l.SetArg(static_cast<const uint32_t*>(nullptr), 2); }, "NULL"},
      {[&](LogStruct& l) { l.SetArg(u32, 2); }, "ptr 1,4294967295"},
      {[&](LogStruct& l) { l.SetArg(i16, 2); }, "ptr -2,3"},
      {[&](LogStruct& l) { l.SetArg(u32, 0); }, "ptr "},
      {[](LogStruct& l) { int x = 0; l.SetArg(static_cast<const void*>(&x)); }, "<Block>"},
      {[](LogStruct& l) { l.SetArg(static_cast<const void*>(nullptr)); }, "NULL"},
      {[](LogStruct& l) { l.SetArg(int64_t{1} << 32); }, "4294967296"},
      {[](LogStruct& l) { l.SetArg(~uint64_t{0}); }, "18446744073709551615"},
      {[](LogStruct& l) { l.SetArg(0.1); }, "0.1"},
      {[](LogStruct& l) { l.SetArg(123456789.0); }, "1.23457e+08"},
      {[](LogStruct& l) { l.SetArg(2.5f); }, "2.5"},
      {[](LogStruct& l) { l.SetArg('q'); }, "\"q\""},
      {[](LogStruct& l) { l.SetArg(static_cast<unsigned char>(200)); }, "200"},
      {[](LogStruct& l) { l.SetArg(static_cast<short>(-5)); }, "-5"},
      {[](LogStruct& l) { l.SetSecretArg("ASRL1::INSTR;password=x"); }, "\"********\""},
  };
  // Each value is written once as an argument and once as the result, so both places must give the
  // same form. Opening with false truncates the file, which is why the entry number is 1 in every
  // round.
  for (const auto& c : cases) {
    {
      FixedLog log(path_, false);
      log.SetBeginNewCall("G");
      c.write(log);
      log.SetEndNewCall();
      c.write(log);
    }
    EXPECT_EQ(Entries(path_), std::string("1 14:02:07)\tBefore Call:G(") + c.expected +
                                  ")\n\tIn Thread: 0x1F4, returns " + c.expected + "\n");
  }
}

TEST_F(LogTest, EmptyArgumentsAndVoidResults) {
  {
    FixedLog log(path_, false);
    log.SetBeginNewCall("H");
    // An empty SetArg still takes a place in the list, so two of them leave just the comma. As a
    // result it reads "void", the same as SetVoid.
    log.SetArg();
    log.SetArg();
    log.SetEndNewCall();
    log.SetArg();
    log.SetBeginNewCall("K");
    log.SetEndNewCall();
    log.SetVoid();
  }
  EXPECT_EQ(Entries(path_),
            "1 14:02:07)\tBefore Call:H(,)\n\tIn Thread: 0x1F4, returns void\n"
            "2 14:02:07)\tBefore Call:K()\n\tIn Thread: 0x1F4, returns void\n");
}

TEST_F(LogTest, FreeEntriesShareTheCounter) {
  {
    FixedLog log(path_, false);
    log.SetBeginNewCall("A");
    log.SetEndNewCall();
    log.SetArg(1);
    // A free entry uses up number 2, so the next call is logged as 3.
    log.WriteString("between");
    log.SetBeginNewCall("B");
    log.SetEndNewCall();
    log.SetArg(2);
  }
  EXPECT_EQ(Entries(path_),
            "1 14:02:07)\tBefore Call:A()\n\tIn Thread: 0x1F4, returns 1\n"
            "2 14:02:07)\tbetween\n"
            "3 14:02:07)\tBefore Call:B()\n\tIn Thread: 0x1F4, returns 2\n");
}

TEST_F(LogTest, HeaderAppendAndTruncate) {
  { FixedLog log(path_, false); log.WriteString("first"); }
  { FixedLog log(path_, true); log.WriteString("second"); }
  std::string text = ReadAll(path_);
  std::regex header("\r\nHalvex Instrumentation Log File, [A-Z][a-z]+day, [A-Z][a-z]+ \\d\\d, \\d{4}, \\d\\d:\\d\\d:\\d\\d\r\n");
  // Two matches show that appending writes a second header and keeps the first session's text.
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), header), std::sregex_iterator()), 2);
  EXPECT_NE(text.find("1 14:02:07)\tfirst"), std::string::npos);
  EXPECT_NE(text.find("1 14:02:07)\tsecond"), std::string::npos);  // numbering restarts

  { FixedLog log(path_, false); }
  EXPECT_EQ(ReadAll(path_).find("first"), std::string::npos);
}

TEST_F(LogTest, OpeningFailsLoudly) {
  EXPECT_THROW(FixedLog(temp_.File("no/such/folder/x.log"), false), LogFileError);
  // Has to stay alive while the next line runs, because its open file is what makes the second log
  // throw.
  FixedLog first(path_, true);
  EXPECT_THROW(FixedLog(path_, true), LogFileError);  // exclusive use
}

}  // namespace
