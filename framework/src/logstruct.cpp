/*
 * Writes a numbered, time-stamped text log of calls with their arguments and results. A record is
 * built by SetBeginNewCall, one SetArg for each argument, SetAfterNewCall, the arguments again,
 * SetEndNewCall and finally one SetArg or SetVoid for the return value. The SetArg overloads turn
 * a value into text and pass it to Result, which goes by returnMode_ to write it into the argument
 * list or as the return line. returnMode_ and firstArg_ carry the position within the record from
 * call to call, so this order matters. Put does the writing to fd_.
 */
#include "kolmmfc/logstruct.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/numbers.h"

namespace {

std::string OpenErrorText(const std::string& path, int error) {
  return "Cannot open the log file \"" + path + "\": " + std::strerror(error);
}

// Windows' "%X": upper-case hexadecimal.
std::string Hex(unsigned value) {
  // Eight digits hold a 32-bit value, so to_chars cannot run out of room. It gives lower-case
  // letters, hence the loop: 48879 becomes beef, then BEEF.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string s(buf, r.ptr);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <typename T>
std::string Decimal(T value) {
  // A 64-bit integer needs at most 20 characters, sign included. to_chars ignores the locale, so
  // no digit grouping can appear.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// strftime in the C locale, whatever locale the toolkit set.
std::string FormatTime(const std::tm& tm, const char* format) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::put_time(&tm, format);
  return out.str();
}

// A text argument: quoted, line feed, carriage return and form feed as
// backslash escapes.
std::string QuoteText(const char* text, int count) {
  // Without quotes, so that a null pointer differs from the text "NULL".
  if (!text) return "NULL";
  // A positive count is an upper bound, and the text then needs no terminator within it: "abc"
  // with 2 logs "ab". Zero or a negative count reads up to the terminator.
  size_t n = count > 0 ? strnlen(text, static_cast<size_t>(count)) : std::strlen(text);
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\f': out += "\\f"; break;
      default: out += text[i];
    }
  }
  out += '"';
  return out;
}

// The values 1, 2 and 3 give "ptr 1,2,3"; a count of zero or less leaves just "ptr ".
template <typename T>
std::string ArrayText(const T* values, int count) {
  if (!values) return "NULL";
  std::string out = "ptr ";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    out += Decimal(values[i]);
  }
  return out;
}

}  // namespace

LogFileError::LogFileError(const std::string& path, int error)
    : std::runtime_error(OpenErrorText(path, error)), error_(error) {}

LogStruct::LogStruct(const std::string& path, bool append) {
  // O_TRUNC is left out on purpose of the flags: the file is emptied only once the lock is held,
  // so a failed attempt does not wipe a log another process is writing.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw LogFileError(path, errno);
  // Exclusive use, as the Windows version opened the file without sharing.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || (!append && ::ftruncate(fd_, 0) != 0)) {
    // Saved first, because close can change errno.
    int error = errno;
    ::close(fd_);
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    fd_ = -1;
    throw LogFileError(path, error);
  }
  ::lseek(fd_, 0, SEEK_END);
  // The leading line feed sets a new session apart from earlier ones in an appended file.
  std::string header(1, '\n');
  header += FormatTime(LocalTime(), "Halvex Instrumentation Log File, %A, %B %d, %Y, %H:%M:%S");
  header += '\n';
  Put(header);
}

LogStruct::~LogStruct() {
  if (fd_ >= 0) ::close(fd_);
}

// Expands each line feed to carriage return and line feed, so callers pass a bare line feed. The
// loop is needed because write may accept only part of the data.
void LogStruct::Put(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      // A signal came before anything was written; the same bytes are tried again.
      if (errno == EINTR) continue;
      return;  // a log that cannot be written must not stop the acquisition
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

unsigned LogStruct::ThreadId() const { return static_cast<unsigned>(::gettid()); }

std::tm LogStruct::LocalTime() const {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

std::string LogStruct::TimeText() const { return FormatTime(LocalTime(), "%H:%M:%S"); }

// Uses the same counter as WriteString, so numbers run on through both kinds of entry. Setting
// firstArg_ keeps the comma away from the first argument.
void LogStruct::SetBeginNewCall(const char* function) {
  ++count_;
  returnMode_ = false;
  firstArg_ = true;
  Put(Decimal(count_) + " " + TimeText() + ")\tBefore Call:" + (function ? function : "") + "(");
}

// The leading parenthesis closes the list opened by SetBeginNewCall. returnMode_ stays false, so
// the values that follow are again written as arguments.
void LogStruct::SetAfterNewCall(const char* function) {
  firstArg_ = true;
  Put(std::string(")\n\tAfter Call: ") + (function ? function : "") + "(");
}

void LogStruct::SetEndNewCall() {
  Put(")\n");
  returnMode_ = true;
  firstArg_ = false;
}

// In return mode no comma is written, nor before the first argument after an opening parenthesis.
void LogStruct::Write(const std::string& text) {
  if (!returnMode_ && !firstArg_) Put(",");
  Put(text);
  firstArg_ = false;
}

void LogStruct::Result(const std::string& text) {
  if (returnMode_)
    Put("\tIn Thread: 0x" + Hex(ThreadId()) + ", returns " + text + "\n");
  else
    Write(text);
}

void LogStruct::SetArg(int value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(unsigned int value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(long value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(unsigned long value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(long long value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(unsigned long long value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(short value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(unsigned short value, int) { Result(Decimal(value)); }
void LogStruct::SetArg(char value, int) { Result(std::string("\"") + value + "\""); }
// Logged as a number, unlike char: 65 here, "A" in quotes there.
void LogStruct::SetArg(unsigned char value, int) { Result(Decimal(static_cast<unsigned>(value))); }
void LogStruct::SetArg(double value, int) { Result(platform::FormatG(value, 6)); }
void LogStruct::SetArg(float value, int) { Result(platform::FormatG(static_cast<double>(value), 6)); }
void LogStruct::SetArg(const void* block, int) { Result(block ? "<Block>" : "NULL"); }
void LogStruct::SetArg(const char* text, int count) { Result(QuoteText(text, count)); }
void LogStruct::SetArg(const unsigned char* text, int count) {
  Result(QuoteText(reinterpret_cast<const char*>(text), count));
}
void LogStruct::SetArg(const uint32_t* values, int count) { Result(ArrayText(values, count)); }
void LogStruct::SetArg(const int32_t* values, int count) { Result(ArrayText(values, count)); }
void LogStruct::SetArg(const uint16_t* values, int count) { Result(ArrayText(values, count)); }
void LogStruct::SetArg(const int16_t* values, int count) { Result(ArrayText(values, count)); }

// An empty argument still takes its place in the list, comma included.
void LogStruct::SetArg() {
  if (returnMode_)
    SetVoid();
  else
    Write("");
}

// The mask has a fixed length, so neither the text nor its length reaches the log; only null can
// be told apart.
void LogStruct::SetSecretArg(const char* text) { Result(text ? "\"********\"" : "NULL"); }

void LogStruct::SetVoid() { Put("\tIn Thread: 0x" + Hex(ThreadId()) + ", returns void\n"); }

void LogStruct::WriteString(const char* text) {
  ++count_;
  Put(Decimal(count_) + " " + TimeText() + ")\t" + (text ? text : "") + "\n");
}
