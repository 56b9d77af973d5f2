// LogStruct: the instrumentation log of calls into outside libraries.
//
// One numbered, time-stamped entry per logged call: the arguments before the
// call, optionally the arguments after it, and the calling thread with the
// return value. The calling sequence for one call is
//   SetBeginNewCall(name); SetArg(a1); SetArg(a2); ...   // before the call
//   <the call>
//   SetAfterNewCall(name); SetArg(a1); ...                // optional
//   SetEndNewCall(); SetArg(result) or SetVoid();
// which writes, for F(7, 9) returning 0 on thread 0x1F4:
//   1 14:02:07)\tBefore Call:F(7,9)
//   \tAfter Call: F(7,9)
//   \tIn Thread: 0x1F4, returns 0
//
// Lines end with CR LF, as the log files of the Windows version did. Texts
// are written as the bytes they hold. Numbers are written in full in the C
// locale. Not thread-safe: one log serves one acquisition thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised when the log file cannot be opened or created.
class LogFileError : public std::runtime_error {
public:
  LogFileError(const std::string& path, int error);
  int Error() const noexcept { return error_; }

private:
  int error_;
};

class LogStruct {
public:
  // Opens (creating when missing) the file for writing, exclusively: a second
  // LogStruct on the same file fails. append keeps the old content, otherwise
  // the file is emptied. Writes the header line. Throws LogFileError.
  LogStruct(const std::string& path, bool append);
  virtual ~LogStruct();
  LogStruct(const LogStruct&) = delete;
  LogStruct& operator=(const LogStruct&) = delete;

  void SetBeginNewCall(const char* function);
  void SetAfterNewCall(const char* function);
  void SetEndNewCall();

  // Argument mode: the value, preceded by "," unless it is the first of its
  // list. Return mode (after SetEndNewCall): the "\tIn Thread: ..." line.
  // count is the length of the text overloads (0: up to the NUL) and the
  // element count of the array overloads; the others ignore it.
  //
  // The Windows "long" and "unsigned long" are 32 bits: pass int32_t and
  // uint32_t for them; 64-bit values have their own overloads.
  void SetArg(int value, int count = 0);                 // long
  void SetArg(unsigned int value, int count = 0);        // unsigned long
  void SetArg(long value, int count = 0);                // __int64
  void SetArg(unsigned long value, int count = 0);       // unsigned __int64
  void SetArg(long long value, int count = 0);           // __int64
  void SetArg(unsigned long long value, int count = 0);  // unsigned __int64
  void SetArg(short value, int count = 0);
  void SetArg(unsigned short value, int count = 0);
  void SetArg(char value, int count = 0);
  void SetArg(unsigned char value, int count = 0);
  void SetArg(double value, int count = 0);
  void SetArg(float value, int count = 0);
  void SetArg(const void* block, int count = 0);  // "<Block>" or "NULL"
  void SetArg(const char* text, int count = 0);   // quoted, or "NULL"
  void SetArg(const unsigned char* text, int count = 0);
  void SetArg(const uint32_t* values, int count = 0);  // "ptr v1,v2,..." or "NULL"
  void SetArg(const int32_t* values, int count = 0);
  void SetArg(const uint16_t* values, int count = 0);
  void SetArg(const int16_t* values, int count = 0);
  // No value: an empty argument, or the "returns void" line in return mode.
  void SetArg();
  // A text that must not reach the file (a password in a resource string):
  // written as "********" in quotes, or "NULL".
  void SetSecretArg(const char* text);

  void SetVoid();
  // A free entry with the next entry number: "%d %s)\t%s\n".
  void WriteString(const char* text);

  int Count() const noexcept { return count_; }

protected:
  // The common writer of SetArg: "," first unless returnMode or firstArg.
  void Write(const std::string& text);
  // Seams for tests: the calling thread's id and the local time.
  virtual unsigned ThreadId() const;
  virtual std::tm LocalTime() const;

private:
  void Put(std::string_view text);  // "\n" becomes CR LF
  void Result(const std::string& text);
  std::string TimeText() const;

  int fd_ = -1;
  int count_ = 0;
  bool returnMode_ = false;
  bool firstArg_ = true;
};
