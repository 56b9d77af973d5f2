/*
 * Keeps two trees of named keys and typed values in memory, each loaded from its own text file on
 * first use. A RegKey holds a hive and a path, not a node, and looks its key up again on each
 * access under one mutex. A change is applied to the tree and appended to a journal. Saving locks
 * the file, rereads it if another process replaced it, replays the journal on top, writes the
 * whole tree and then clears the journal. Closing a changed key starts such a save unless
 * automatic saving is off.
 */
#include "platform/registry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/safefile.h"
#include "platform/text.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// ---- names -----------------------------------------------------------------

// Folds one character for comparison: ASCII and Latin-1 letters compare
// without regard to case, as the Windows registry compares names.
char32_t Fold(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // U+00E9 folds to U+00C9. The division sign 0xF7 sits among the small letters but has no
  // capital, and 0xFF is left out because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

// Reads one character at i and moves i past it. The caller must make sure that i is inside s.
char32_t NextChar(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  // Two-byte sequences cover Latin-1; anything else compares by its bytes.
  if ((b & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
    // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    i += 2;
    return c;
  }
  ++i;
  // The offset lies above the last Unicode code point, 0x10FFFF, so a raw byte can never equal a
  // decoded character.
  return 0x110000 + b;
}

// Orders two names by their folded characters and returns -1, 0 or 1. This order also decides
// which names are the same key or value, so a change to it changes what the maps treat as
// duplicates.
int CompareNames(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ba = static_cast<unsigned char>(a[i]), bb = static_cast<unsigned char>(b[j]);
    // A shortcut for two ASCII bytes that gives the same result as Fold and NextChar below. As
    // soon as one side is not ASCII, both sides take the slow path, which moves i and j by
    // different amounts if need be.
    if (ba < 0x80 && bb < 0x80) {
      const int fa = ba >= 'a' && ba <= 'z' ? ba - 32 : ba;
      const int fb = bb >= 'a' && bb <= 'z' ? bb - 32 : bb;
      if (fa != fb) return fa < fb ? -1 : 1;
      ++i, ++j;
      continue;
    }
    char32_t ca = Fold(NextChar(a, i));
    char32_t cb = Fold(NextChar(b, j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // All compared characters were equal, so the shorter name sorts first: "Font" comes before
  // "FontSize".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// The transparent tag lets the maps be searched with a string_view, without building a string for
// each lookup.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNames(a, b) < 0; }
};

// Cuts a path at backslashes and drops empty parts, so "\A\\B\" gives A and B, and an empty path
// gives no parts, which stands for the root of the hive.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t bs = path.find('\\', start);
    if (bs == std::string_view::npos) bs = path.size();
    if (bs > start) parts.emplace_back(path.substr(start, bs - start));
    start = bs + 1;
  }
  return parts;
}

// ---- the tree --------------------------------------------------------------

struct Value {
  ValueType type = ValueType::Binary;
  std::vector<uint8_t> data;
};

// A key with its values and subkeys. Both maps compare names without regard to case and keep the
// spelling under which a name was first inserted. Nodes live on the heap, so a pointer to one
// stays good while siblings are added or removed.
struct Node {
  std::map<std::string, Value, NameLess> values;
  std::map<std::string, std::unique_ptr<Node>, NameLess> subkeys;

  // Copies the whole subtree, so the result shares no node with the source.
  std::unique_ptr<Node> Clone() const {
    auto n = std::make_unique<Node>();
    n->values = values;
    for (const auto& [name, sub] : subkeys) n->subkeys.emplace(name, sub->Clone());
    return n;
  }
};

// Walks down from root and returns null as soon as a part is missing. storedNames receives the
// spelling kept in the tree, not the caller's; after a failed search it holds the parts matched so
// far.
Node* Find(Node& root, const std::vector<std::string>& path, std::vector<std::string>* storedNames = nullptr) {
  Node* n = &root;
  for (const auto& part : path) {
    auto it = n->subkeys.find(std::string_view(part));
    if (it == n->subkeys.end()) return nullptr;
    if (storedNames) storedNames->push_back(it->first);
    n = it->second.get();
  }
  return n;
}

// Works like Find but adds each missing level on the way. created is only ever set to true, so the
// caller must start it at false.
Node& FindOrCreate(Node& root, const std::vector<std::string>& path, bool* created = nullptr) {
  Node* n = &root;
  for (const auto& part : path) {
    auto it = n->subkeys.find(std::string_view(part));
    if (it == n->subkeys.end()) {
      it = n->subkeys.emplace(part, std::make_unique<Node>()).first;
      if (created) *created = true;
    }
    n = it->second.get();
  }
  return *n;
}

void SetValueIn(Node& n, std::string_view name, ValueType type, std::vector<uint8_t> data) {
  auto it = n.values.find(name);
  if (it == n.values.end()) {
    n.values.emplace(std::string(name), Value{type, std::move(data)});
  } else {
    // An existing entry is changed in place, so the name keeps its first spelling: writing "SIZE"
    // over "Size" leaves "Size".
    it->second.type = type;
    it->second.data = std::move(data);
  }
}

// One change made by this process, kept until it is saved, so that it can be
// laid again on top of what another process saved meanwhile.
struct Op {
  enum Kind { CreateKey, SetValue, DeleteValue, DeleteKey, DeleteTree, ClearKey } kind;
  std::vector<std::string> path;
  std::string name;
  ValueType type = ValueType::Binary;
  std::vector<uint8_t> data;
};

// Applies a change to a tree; false when it does not apply (a key to delete
// has subkeys, a value is missing, ...).
bool Apply(Node& root, const Op& op) {
  switch (op.kind) {
    case Op::CreateKey:
      FindOrCreate(root, op.path);
      return true;
    case Op::SetValue:
      // Missing keys on the path are created. During a replay this brings back a key that another
      // process deleted while this one was writing to it.
      SetValueIn(FindOrCreate(root, op.path), op.name, op.type, op.data);
      return true;
    case Op::DeleteValue: {
      Node* n = Find(root, op.path);
      if (!n) return false;
      auto it = n->values.find(std::string_view(op.name));
      if (it == n->values.end()) return false;
      n->values.erase(it);
      return true;
    }
    case Op::DeleteKey:
    case Op::DeleteTree: {
      // The root has no parent to be erased from. It can be emptied with ClearKey but not deleted.
      if (op.path.empty()) return false;
      std::vector<std::string> parentPath(op.path.begin(), op.path.end() - 1);
      Node* parent = Find(root, parentPath);
      if (!parent) return false;
      auto it = parent->subkeys.find(std::string_view(op.path.back()));
      if (it == parent->subkeys.end()) return false;
      // This test is the whole difference between the two kinds: DeleteKey refuses a key with
      // subkeys, while DeleteTree drops everything below it. Values alone do not stop DeleteKey.
      if (op.kind == Op::DeleteKey && !it->second->subkeys.empty()) return false;
      parent->subkeys.erase(it);
      return true;
    }
    // Empties the key but leaves the key itself in place, so handles that hold its path still find
    // it.
    case Op::ClearKey: {
      Node* n = Find(root, op.path);
      if (!n) return false;
      n->values.clear();
      n->subkeys.clear();
      return true;
    }
  }
  return false;
}

// ---- the file --------------------------------------------------------------

constexpr const char* kHeader = "Velrix Registry 1";
// Written last and demanded by the parser, so a file that was cut off is noticed even when the cut
// falls between two lines.
constexpr const char* kTrailer = "; end";

const char kHex[] = "0123456789abcdef";

// Writes text in quotes so that it stays on one line and ParseQuoted gets the same bytes back.
// Control characters without a short form become two hex digits, for example byte 1B as \x1b, and
// bytes from 0x80 up pass unchanged.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Writes one key name for a section line. The percent sign itself must be escaped too, or a name
// such as "a%41" would be read back as "aA"; it is written as "a%2541". The backslash is not
// escaped, because it separates the parts and SplitPath leaves none inside a name.
void AppendPathPart(std::string& out, std::string_view s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

// The strings of a multi-string value when it has the plain form (each
// string non-empty and NUL-terminated, then one more NUL).
bool SplitMulti(const std::vector<uint8_t>& d, std::vector<std::string>& out) {
  if (d.empty() || d.back() != 0) return false;
  size_t i = 0;
  while (i + 1 < d.size()) {
    size_t start = i;
    while (i < d.size() && d[i] != 0) ++i;
    if (i == start || i >= d.size()) return false;
    out.emplace_back(reinterpret_cast<const char*>(d.data() + start), i - start);
    ++i;
  }
  return i + 1 == d.size();
}

// Writes one line per value. The readable form is used only when ParseData can rebuild exactly the
// same bytes from it; anything else is written as hex, so that odd data survives a save unchanged.
void AppendValue(std::string& out, const std::string& name, const Value& v) {
  AppendQuoted(out, name);
  out += '=';
  const auto& d = v.data;
  bool done = false;
  if (v.type == ValueType::String && !d.empty() && d.back() == 0) {
    // The last NUL is left out, as ParseData adds it again. A NUL further inside or invalid UTF-8
    // sends the value to the hex form.
    std::string_view text(reinterpret_cast<const char*>(d.data()), d.size() - 1);
    if (text.find('\0') == std::string_view::npos && IsValidUtf8(text)) {
      AppendQuoted(out, text);
      done = true;
    }
  } else if (v.type == ValueType::DWord && d.size() == 4) {
    // The bytes 78 56 34 12 are written as dword:12345678.
    uint32_t x = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", x);
    out += buf;
    done = true;
  } else if (v.type == ValueType::MultiString) {
    std::vector<std::string> parts;
    bool plain = SplitMulti(d, parts);
    // The parts are checked for UTF-8 even though the split succeeded; one bad part turns the
    // whole list into hex.
    for (const auto& p : parts) plain = plain && IsValidUtf8(p);
    if (plain) {
      out += "multi:";
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ',';
        AppendQuoted(out, parts[i]);
      }
      done = true;
    }
  }
  if (!done) {
    if (v.type == ValueType::Binary) {
      out += "hex:";
    } else {
      // The type number goes into the brackets, so a string or number with unusual data, or a type
      // without a readable form, keeps its type.
      out += "hex(" + std::to_string(static_cast<uint32_t>(v.type)) + "):";
    }
    for (size_t i = 0; i < d.size(); ++i) {
      if (i) out += ',';
      out += kHex[d[i] >> 4];
      out += kHex[d[i] & 15];
    }
  }
  out += '\n';
}

// Writes a key, then its subkeys, each under its full path. Keys without values get a section line
// too, or they would be lost on the next load.
void AppendNode(std::string& out, const Node& n, std::string& path) {
  out += '[';
  out += path;
  out += "]\n";
  for (const auto& [name, v] : n.values) AppendValue(out, name, v);
  out += '\n';
  for (const auto& [name, sub] : n.subkeys) {
    size_t keep = path.size();
    if (!path.empty()) path += '\\';
    AppendPathPart(path, name);
    AppendNode(out, *sub, path);
    // path is one buffer shared by the whole recursion; cutting it back to its old length removes
    // this subkey before the next one is added.
    path.resize(keep);
  }
}

std::string Serialize(const Node& root) {
  std::string out;
  out += kHeader;
  out += "\n; Settings of the Velrix programs. Keys are [sections], one value a line.\n"
         "; Edit only while no program of the suite runs; keep the last line.\n\n";
  std::string path;
  // The root is written with an empty path, so its line is "[]".
  AppendNode(out, root, path);
  out += kTrailer;
  out += '\n';
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads back what Serialize writes. It is strict on purpose of the whole result: one bad line
// fails the entire text, and the caller throws the partly filled tree away.
class Parser {
public:
  explicit Parser(const std::string& text) : reader_(text) {}

  // Fills root; false with error set when the text is not a whole store.
  bool Run(Node& root, std::string& error) {
    std::string line;
    // The first line must match in full, so a file of another kind is refused before anything is
    // taken from it.
    if (!reader_.Next(line) || line != kHeader) return Fail(error, "it does not start with \"" + std::string(kHeader) + "\"");
    Node* current = nullptr;
    bool ended = false;
    while (reader_.Next(line)) {
      if (ended) {
        // Empty lines may follow the last line, but nothing else.
        if (!line.empty()) return Fail(error, "text after the last line");
        continue;
      }
      if (line == kTrailer) {
        ended = true;
        continue;
      }
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        // A line holding just "[" fails here as well, so the substr below always has at least two
        // characters to work on.
        if (line.back() != ']') return Fail(error, "a key line without \"]\"");
        std::vector<std::string> path;
        if (!ParsePath(std::string_view(line).substr(1, line.size() - 2), path))
          return Fail(error, "a bad key name");
        // A section that occurs twice is merged into one key, and a value that occurs twice keeps
        // the later data.
        current = &FindOrCreate(root, path);
        continue;
      }
      if (!current) return Fail(error, "a value before the first key");
      size_t pos = 0;
      std::string name;
      // ParseQuoted leaves pos just behind the closing quote, where the equals sign must follow
      // without a space.
      if (!ParseQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=')
        return Fail(error, "a bad value name");
      ++pos;
      Value v;
      if (!ParseData(std::string_view(line).substr(pos), v)) return Fail(error, "a bad value");
      SetValueIn(*current, name, v.type, std::move(v.data));
    }
    if (!ended) return Fail(error, "it is cut short (the last line \"; end\" is missing)");
    return true;
  }

private:
  bool Fail(std::string& error, const std::string& what) {
    error = "line " + std::to_string(reader_.LineNumber()) + ": " + what;
    return false;
  }

  // Splits a section name at backslashes and decodes %XX within the parts. Unlike SplitPath it
  // refuses empty parts, so "A\\B" and a trailing backslash are errors.
  static bool ParsePath(std::string_view s, std::vector<std::string>& path) {
    std::string part;
    for (size_t i = 0; i <= s.size(); ++i) {
      // The loop runs one step past the end so that the last part is stored by the same branch as
      // the others.
      if (i == s.size() || s[i] == '\\') {
        if (part.empty()) {
          // Only a wholly empty text is allowed to have no parts; it is the root.
          if (i == s.size() && path.empty() && s.empty()) return true;
          return false;
        }
        path.push_back(std::move(part));
        // After the move the string is in an unspecified state, so it must be cleared before it is
        // filled again.
        part.clear();
        continue;
      }
      if (s[i] == '%') {
        if (i + 2 >= s.size()) return false;
        int h = HexDigit(s[i + 1]), l = HexDigit(s[i + 2]);
        if (h < 0 || l < 0) return false;
        // "%5b" gives 5 * 16 + 11 = 91, the character "[".
        part += static_cast<char>(h * 16 + l);
        i += 2;
      } else {
        part += s[i];
      }
    }
    return true;
  }

  // Appends the decoded text to out and moves pos past the closing quote, so that the caller can
  // check what follows. It fails on an unknown escape or when the text ends before the quote; pos
  // and out are then partly advanced.
  static bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    while (pos < s.size()) {
      char c = s[pos++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos >= s.size()) return false;
      char e = s[pos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
          // Exactly two hex digits belong to the escape; a third is ordinary text.
          if (pos + 2 > s.size()) return false;
          int h = HexDigit(s[pos]), l = HexDigit(s[pos + 1]);
          if (h < 0 || l < 0) return false;
          out += static_cast<char>(h * 16 + l);
          pos += 2;
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // Picks the form by its prefix and rebuilds the raw bytes. On failure v may be partly filled, so
  // the caller must not use it.
  static bool ParseData(std::string_view s, Value& v) {
    if (!s.empty() && s[0] == '"') {
      size_t pos = 0;
      std::string text;
      // Nothing may follow the closing quote.
      if (!ParseQuoted(s, pos, text) || pos != s.size()) return false;
      v.type = ValueType::String;
      v.data.assign(text.begin(), text.end());
      v.data.push_back(0);
      return true;
    }
    if (s.rfind("dword:", 0) == 0) {
      std::string_view h = s.substr(6);
      // All eight digits are required, leading zeros included, which also keeps x within 32 bits.
      if (h.size() != 8) return false;
      uint32_t x = 0;
      for (char c : h) {
        int d = HexDigit(c);
        if (d < 0) return false;
        x = x * 16 + static_cast<uint32_t>(d);
      }
      v.type = ValueType::DWord;
      v.data = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
                static_cast<uint8_t>(x >> 24)};
      return true;
    }
    if (s.rfind("multi:", 0) == 0) {
      size_t pos = 6;
      v.type = ValueType::MultiString;
      v.data.clear();
      while (pos < s.size()) {
        std::string part;
        if (!ParseQuoted(s, pos, part) || part.empty()) return false;
        v.data.insert(v.data.end(), part.begin(), part.end());
        v.data.push_back(0);
        if (pos == s.size()) break;
        if (s[pos] != ',') return false;
        ++pos;
        // A comma must be followed by another string.
        if (pos == s.size()) return false;
      }
      // Adds the NUL that ends the list. "multi:" with nothing behind it gives just this one byte,
      // the empty list that SplitMulti accepts.
      v.data.push_back(0);
      return true;
    }
    size_t colon;
    if (s.rfind("hex:", 0) == 0) {
      v.type = ValueType::Binary;
      colon = 3;
    } else if (s.rfind("hex(", 0) == 0) {
      size_t close = s.find("):");
      // close == 4 means there are no digits, and close > 14 means more than ten. Ten digits
      // always fit in 64 bits, so t cannot overflow before it is compared with the 32-bit limit.
      if (close == std::string_view::npos || close == 4 || close > 14) return false;
      uint64_t t = 0;
      for (size_t i = 4; i < close; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        t = t * 10 + static_cast<uint64_t>(s[i] - '0');
      }
      if (t > 0xFFFFFFFFu) return false;
      v.type = static_cast<ValueType>(t);
      // In "hex(7):00" close is 5 and the colon is at 6, so the bytes start at 7.
      colon = close + 1;
    } else {
      return false;
    }
    std::string_view bytes = s.substr(colon + 1);
    v.data.clear();
    // Each byte takes two digits and a comma except the last: "0a,ff" has 5 characters, and 5 / 3
    // + 1 reserves 2.
    v.data.reserve(bytes.size() / 3 + 1);
    for (size_t i = 0; i < bytes.size();) {
      if (i + 2 > bytes.size()) return false;
      int h = HexDigit(bytes[i]), l = HexDigit(bytes[i + 1]);
      if (h < 0 || l < 0) return false;
      v.data.push_back(static_cast<uint8_t>(h * 16 + l));
      i += 2;
      if (i == bytes.size()) break;
      // The separator must be a comma with another byte after it; a trailing comma is refused. An
      // empty list of bytes is accepted and gives empty data.
      if (bytes[i] != ',' || i + 1 == bytes.size()) return false;
      ++i;
    }
    return true;
  }

  LineReader reader_;
};

// ---- hives -----------------------------------------------------------------

struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const fs::path& file) {
  Stamp s;
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  // Seconds and nanoseconds are joined into one number, so that two saves within the same second
  // can still differ.
  s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return s;
}

// An exclusive lock on "<file>.lock", held while the file is read or
// replaced, so that processes take turns.
class FileLock {
public:
  explicit FileLock(const fs::path& file) {
    // The lock sits on a file of its own, which stays in place while the settings file is
    // replaced; a lock on the settings file would stay with the old one.
    fs::path lock = file;
    lock += ".lock";
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise go
    // on holding the lock.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = "Cannot open the lock file \"" + lock.string() + "\": " + std::strerror(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal can interrupt the wait for the lock; that is no failure, and the wait starts
      // again.
      if (errno != EINTR) {
        // The message is built before the close, which may change errno.
        error_ = "Cannot lock \"" + lock.string() + "\": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

private:
  int fd_ = -1;
  std::string error_;
};

// What is known about one hive. root is never null, and it already contains everything in journal.
// stamp describes the file as it was last read or written, and an empty blocked means that saving
// is allowed.
struct HiveState {
  bool loaded = false;
  fs::path file;
  std::unique_ptr<Node> root = std::make_unique<Node>();
  std::vector<Op> journal;
  Stamp stamp;
  std::string blocked;  // why the file must not be replaced, when it must not
};

}  // namespace

class RegistryImpl {
public:
  // Never destroyed, so that handles closed during static destruction still
  // find the store; what is pending is saved when the process ends normally.
  static RegistryImpl& Get() {
    static RegistryImpl* impl = [] {
      auto* p = new RegistryImpl;
      // Registered together with the creation, so a process that never touches the store does no
      // work at exit.
      std::atexit(&RegistryImpl::FlushAtExit);
      return p;
    }();
    return *impl;
  }

  static void FlushAtExit() {
    // An exception must not leave a function called by exit, as that would end the process with
    // terminate.
    try {
      RegistryImpl& impl = Get();
      std::lock_guard lock(impl.mutex_);
      std::string ignored;
      for (auto& h : impl.hives_) impl.FlushHive(h, ignored);
    } catch (...) {
    }
  }

  // Guards all members below and both trees. It is not recursive: State, Load, Merge, FlushHive,
  // Do and Report expect the caller to hold it already, while the key operations SetValue, OpenKey
  // and CreateKey take it themselves.
  std::mutex mutex_;
  HiveState hives_[2];
  bool autoFlush_ = true;
  std::function<void(const std::string&)> problemHandler_;
  std::vector<std::string> problems_;
  std::string lastSaveError_;

  static const char* FileName(Hive h) { return h == Hive::CurrentUser ? "user.reg" : "machine.reg"; }

  // Gives the hive and loads it on first access. The reference stays good, as the two states sit
  // in a fixed array.
  HiveState& State(Hive h) {
    HiveState& s = hives_[h == Hive::CurrentUser ? 0 : 1];
    if (!s.loaded) Load(h, s);
    return s;
  }

  // Keeps the problem for TakeProblems and also passes it on at once. The handler runs with mutex_
  // held, so it must not call back into the registry.
  void Report(const std::string& problem) {
    problems_.push_back(problem);
    if (problemHandler_)
      problemHandler_(problem);
    else
      std::fprintf(stderr, "%s\n", problem.c_str());
  }

  // Refuses saving for a reason, reported once.
  void Block(HiveState& s, std::string reason) {
    // Each attempt to save meets the same obstacle again; comparing with the stored reason keeps
    // it from being reported every time.
    if (reason != s.blocked) Report(reason);
    s.blocked = std::move(reason);
  }

  // Reads the file into a tree. A file that cannot be parsed is moved aside
  // and reported; a file that cannot be read at all (or moved aside) is
  // reported and blocks saving, so that it is never overwritten. The answer
  // is false in both cases, and tree is then left as it was.
  bool ReadFile(HiveState& s, std::unique_ptr<Node>& tree, Stamp& stamp) {
    // Taken before the reading, so that a change made during it leads to a different stamp and is
    // noticed at the next comparison.
    stamp = StampOf(s.file);
    // No file yet is the normal first start and gives an empty tree.
    if (!stamp.exists) {
      tree = std::make_unique<Node>();
      return true;
    }
    std::string text, error;
    if (!ReadWholeFile(s.file, text, &error)) {
      Block(s, "The settings file \"" + s.file.string() + "\" cannot be read (" + error +
                   "); settings are not saved until it can");
      return false;
    }
    // Parsed into a separate tree, so that a failure halfway leaves the caller's tree untouched.
    auto parsed = std::make_unique<Node>();
    Parser parser(text);
    if (parser.Run(*parsed, error)) {
      tree = std::move(parsed);
      // The file is whole and readable, so an earlier reason to refuse saving is gone.
      s.blocked.clear();
      return true;
    }
    char when[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &tm);
    fs::path aside = s.file;
    // The time and the process id keep copies from different processes or moments apart.
    aside += std::string(".damaged-") + when + "-" + std::to_string(::getpid());
    std::error_code ec;
    fs::rename(s.file, aside, ec);
    if (ec) {
      Block(s, "The settings file \"" + s.file.string() + "\" is damaged (" + error +
                   ") and could not be moved aside (" + ec.message() +
                   "); settings are not saved until it is repaired or removed");
    } else {
      Report("The settings file \"" + s.file.string() + "\" is damaged (" + error +
             "); it was kept as \"" + aside.string() + "\"");
    }
    // The file has normally left its place by now, so the stamp is taken again; the old one would
    // make the next Merge believe that another process had changed it.
    stamp = StampOf(s.file);
    return false;
  }

  void Load(Hive h, HiveState& s) {
    s = HiveState{};
    // Set before the reading, so that a failed load is not repeated at each access; the hive then
    // starts out empty.
    s.loaded = true;
    s.file = ConfigFolder() / FileName(h);
    // What a save killed in an earlier run left beside the file goes at
    // this start, whether or not the settings change in it.
    RemoveStaleTemporaries(s.file);
    std::error_code ec;
    // Checked before locking, because FileLock creates its lock file and needs the folder to
    // exist. Merely reading settings thus creates nothing on a fresh system.
    if (!fs::exists(s.file, ec)) return;
    FileLock lock(s.file);
    std::unique_ptr<Node> tree;
    Stamp stamp;
    if (ReadFile(s, tree, stamp)) s.root = std::move(tree);
    s.stamp = stamp;
  }

  // Brings the tree up to date with the file when another process replaced
  // it, laying this process's pending changes on top. Call under the lock.
  void Merge(HiveState& s) {
    // While saving is blocked the file is read again even with an equal stamp, since the obstacle
    // may have gone without a change to the file.
    if (StampOf(s.file) == s.stamp && s.blocked.empty()) return;
    std::unique_ptr<Node> tree;
    Stamp stamp;
    if (ReadFile(s, tree, stamp)) {
      // If the other process saved B while this one set A, the new tree holds both. If both set A,
      // the pending change wins. A change that no longer applies, such as deleting a value already
      // gone, is skipped.
      for (const Op& op : s.journal) Apply(*tree, op);
      s.root = std::move(tree);
    }
    s.stamp = stamp;
  }

  // Saves one hive. The order matters: the folder must exist before the lock file can be created
  // in it, and the merge must happen under the lock, or a save by another process in between would
  // be overwritten.
  bool FlushHive(HiveState& s, std::string& error) {
    // Without pending changes nothing is written, so closing unchanged keys leaves the file alone.
    if (!s.loaded || s.journal.empty()) return true;
    if (!EnsureFolder(s.file.parent_path(), &error)) return false;
    FileLock lock(s.file);
    if (!lock.ok()) {
      error = lock.error();
      return false;
    }
    Merge(s);
    if (!s.blocked.empty()) {
      error = s.blocked;
      return false;
    }
    if (!ReplaceFileSafely(s.file, std::string_view(Serialize(*s.root)), &error)) return false;
    // Still under the lock, so the stamp describes this process's own save and the next Merge does
    // not read it back.
    s.stamp = StampOf(s.file);
    // Cleared only after the file was replaced. After any failure above the changes stay pending
    // and the next save tries them again.
    s.journal.clear();
    return true;
  }

  // Records and applies a change.
  bool Do(HiveState& s, Op op) {
    // A change that does not apply is not recorded, so the journal holds only changes that had a
    // place in the tree.
    if (!Apply(*s.root, op)) return false;
    s.journal.push_back(std::move(op));
    return true;
  }

  bool SetValue(const RegKey& key, std::string_view name, ValueType type, std::vector<uint8_t> data) {
    if (!key.IsWritable()) return false;
    std::lock_guard lock(mutex_);
    HiveState& s = State(key.hive_);
    // Apply would create a missing key, so a write through a handle whose key has been deleted
    // must be stopped here.
    if (!Find(*s.root, key.path_)) return false;
    // This flag makes Close save the changes.
    key.changed_ = true;
    return Do(s, Op{Op::SetValue, key.path_, std::string(name), type, std::move(data)});
  }

  // The pointer leads into the tree, so it may be used only while mutex_ is held and before the
  // next change.
  const Value* FindValue(HiveState& s, const RegKey& key, std::string_view name) {
    Node* n = Find(*s.root, key.path_);
    if (!n) return nullptr;
    auto it = n->values.find(name);
    return it == n->values.end() ? nullptr : &it->second;
  }

  // An empty rel gives a itself, which DeleteTree uses to recognise the key it was called on.
  static std::vector<std::string> Join(const std::vector<std::string>& a, std::string_view rel) {
    std::vector<std::string> path = a;
    for (auto& p : SplitPath(rel)) path.push_back(std::move(p));
    return path;
  }

  RegKey OpenKey(Hive hive, std::vector<std::string> path) {
    std::lock_guard lock(mutex_);
    HiveState& s = State(hive);
    std::vector<std::string> stored;
    if (!Find(*s.root, path, &stored)) return RegKey();
    // The handle takes the stored spelling, so Path shows the names as they were created. The last
    // argument makes it read-only.
    return RegKey(hive, std::move(stored), false);
  }

  RegKey CreateKey(Hive hive, std::vector<std::string> path) {
    std::lock_guard lock(mutex_);
    HiveState& s = State(hive);
    bool created = false;
    FindOrCreate(*s.root, path, &created);
    std::vector<std::string> stored;
    // A second walk fetches the stored spelling, since levels that already existed may be written
    // differently from the request.
    Find(*s.root, path, &stored);
    RegKey key(hive, std::move(stored), true);
    if (created) {
      // One entry is enough even when several levels were created, because replaying it creates
      // every missing level. Opening an existing key records nothing.
      s.journal.push_back(Op{Op::CreateKey, key.path_, {}, {}, {}});
      key.changed_ = true;
    }
    return key;
  }

  // Copies a tree's contents into dest's key, recording each change.
  void CopyInto(HiveState& s, const Node& from, const std::vector<std::string>& destPath) {
    for (const auto& [name, v] : from.values) Do(s, Op{Op::SetValue, destPath, name, v.type, v.data});
    for (const auto& [name, sub] : from.subkeys) {
      std::vector<std::string> p = destPath;
      p.push_back(name);
      // Recorded for each subkey, so that one without values is copied too.
      Do(s, Op{Op::CreateKey, p, {}, {}, {}});
      CopyInto(s, *sub, p);
    }
  }
};

// ---- Registry --------------------------------------------------------------

bool Registry::FlushBeforeExit(const std::function<bool(const std::string& reason)>& retry) {
  std::string error;
  while (!Flush(&error))
    if (!retry || !retry(error)) return false;
  return true;
}

bool Registry::Flush(std::string* error) {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  bool ok = true;
  std::string all;
  // A failure in one hive does not keep the other from being saved; the reasons are joined with ";
  // ".
  for (auto& h : impl.hives_) {
    std::string e;
    if (!impl.FlushHive(h, e)) {
      ok = false;
      if (!all.empty()) all += "; ";
      all += e;
    }
  }
  if (!ok && error) *error = all;
  return ok;
}

bool Registry::Reload(std::string* error) {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  for (auto& h : impl.hives_) {
    // A hive that was never used will be read from the file on first access anyway.
    if (!h.loaded) continue;
    FileLock fl(h.file);
    if (!fl.ok()) {
      if (error) *error = fl.error();
      return false;
    }
    // Pending changes are laid on top of the new contents and stay pending; nothing is written
    // here.
    impl.Merge(h);
  }
  return true;
}

void Registry::ResetForTests() {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  // Unsaved changes are dropped without being written. The next access loads again and asks
  // ConfigFolder anew, so a test can switch folders in between. The handler and the automatic
  // saving setting are kept.
  for (auto& h : impl.hives_) h = HiveState{};
  impl.problems_.clear();
  impl.lastSaveError_.clear();
}

// While this is off, changes gather in the journal until Flush is called or the process ends
// normally.
void Registry::SetAutoFlush(bool on) {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  impl.autoFlush_ = on;
}

void Registry::SetProblemHandler(std::function<void(const std::string&)> handler) {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  impl.problemHandler_ = std::move(handler);
}

std::vector<std::string> Registry::TakeProblems() {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  // Hands out the list and leaves an empty one, so each problem is delivered once.
  return std::exchange(impl.problems_, {});
}

fs::path Registry::HiveFile(Hive hive) {
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  // Going through State loads the hive, which is what sets the file name.
  return impl.State(hive).file;
}

// ---- RegKey ----------------------------------------------------------------

RegKey::RegKey(Hive hive, std::vector<std::string> path, bool writable)
    : hive_(hive), path_(std::move(path)), open_(true), writable_(writable) {}

RegKey::RegKey(RegKey&& o) noexcept
    : hive_(o.hive_), path_(std::move(o.path_)), open_(o.open_), writable_(o.writable_), changed_(o.changed_) {
  // The source counts as closed and unchanged from here on, so its destructor does not save a
  // second time.
  o.open_ = false;
  o.changed_ = false;
}

RegKey& RegKey::operator=(RegKey&& o) noexcept {
  if (this != &o) {
    // The key held so far is closed first, which may save its changes.
    Close();
    hive_ = o.hive_;
    path_ = std::move(o.path_);
    open_ = o.open_;
    writable_ = o.writable_;
    changed_ = o.changed_;
    o.open_ = false;
    o.changed_ = false;
  }
  return *this;
}

RegKey::~RegKey() { Close(); }

// Closing twice does nothing. A changed key saves everything pending in both hives, not just its
// own changes.
void RegKey::Close() {
  if (!open_) return;
  open_ = false;
  if (changed_) {
    changed_ = false;
    auto& impl = RegistryImpl::Get();
    bool autoFlush;
    {
      // The mutex is held only to read the setting. It must be free again before Registry::Flush,
      // which locks it itself.
      std::lock_guard lock(impl.mutex_);
      autoFlush = impl.autoFlush_;
    }
    if (autoFlush) {
      std::string error;
      if (!Registry::Flush(&error)) {
        std::lock_guard lock(impl.mutex_);
        // While the disk stays full, say, each closed key fails in the same way; only the first
        // failure is reported, until the text changes or a save succeeds.
        if (error != impl.lastSaveError_) impl.Report("The settings could not be saved: " + error);
        impl.lastSaveError_ = error;
      } else {
        std::lock_guard lock(impl.mutex_);
        impl.lastSaveError_.clear();
      }
    }
  }
}

// The root always exists, so nothing is created; CreateKey is used because its handle is writable.
RegKey RegKey::Root(Hive hive) { return RegistryImpl::Get().CreateKey(hive, {}); }

RegKey RegKey::Open(Hive hive, std::string_view path) {
  return RegistryImpl::Get().OpenKey(hive, SplitPath(path));
}

RegKey RegKey::Create(Hive hive, std::string_view path) {
  return RegistryImpl::Get().CreateKey(hive, SplitPath(path));
}

// The result is read-only even when this key is writable.
RegKey RegKey::OpenSub(std::string_view name) const {
  if (!open_) return RegKey();
  RegKey k = RegistryImpl::Get().OpenKey(hive_, RegistryImpl::Join(path_, name));
  return k;
}

RegKey RegKey::CreateSub(std::string_view name) const {
  // CreateKey would bring back a deleted parent on its way down, so the parent must still exist.
  if (!IsWritable() || !Exists()) return RegKey();
  return RegistryImpl::Get().CreateKey(hive_, RegistryImpl::Join(path_, name));
}

// The copy refers to the same path but does not take over changed_; this handle still saves its
// own changes when it closes.
RegKey RegKey::Duplicate() const {
  if (!open_) return RegKey();
  return RegKey(hive_, path_, writable_);
}

// An open handle does not keep its key alive: the key may be deleted through another handle, so
// the path is looked up again.
bool RegKey::Exists() const {
  if (!open_) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  return Find(*impl.State(hive_).root, path_) != nullptr;
}

// The hive is not part of the text, and the root gives an empty string.
std::string RegKey::Path() const {
  std::string p;
  for (const auto& part : path_) {
    if (!p.empty()) p += '\\';
    p += part;
  }
  return p;
}

bool RegKey::SetValue(std::string_view name, ValueType type, std::span<const uint8_t> data) {
  return RegistryImpl::Get().SetValue(*this, name, type, std::vector<uint8_t>(data.begin(), data.end()));
}

// Stores the text with the closing NUL that the string form in the file expects.
bool RegKey::SetString(std::string_view name, std::string_view text) {
  std::vector<uint8_t> d(text.begin(), text.end());
  d.push_back(0);
  return RegistryImpl::Get().SetValue(*this, name, ValueType::String, std::move(d));
}

// "a" and "b" become a, NUL, b, NUL, NUL; an empty list becomes a single NUL.
bool RegKey::SetMultiString(std::string_view name, const std::vector<std::string>& texts) {
  std::vector<uint8_t> d;
  for (const auto& t : texts) {
    d.insert(d.end(), t.begin(), t.end());
    d.push_back(0);
  }
  d.push_back(0);
  return RegistryImpl::Get().SetValue(*this, name, ValueType::MultiString, std::move(d));
}

bool RegKey::SetDWord(std::string_view name, uint32_t value) {
  // Low byte first: 0x12345678 is stored as 78 56 34 12, whatever the byte order of the machine.
  std::vector<uint8_t> d = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return RegistryImpl::Get().SetValue(*this, name, ValueType::DWord, std::move(d));
}

bool RegKey::SetBinary(std::string_view name, std::span<const uint8_t> data) {
  return SetValue(name, ValueType::Binary, data);
}

// Copies type and data out under the lock, so the caller's copy is unaffected by later changes.
// Both are left alone when the answer is false.
bool RegKey::QueryValue(std::string_view name, ValueType& type, std::vector<uint8_t>& data) const {
  if (!open_) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  const Value* v = impl.FindValue(impl.State(hive_), *this, name);
  if (!v) return false;
  type = v->type;
  data = v->data;
  return true;
}

bool RegKey::HasValue(std::string_view name) const {
  if (!open_) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  return impl.FindValue(impl.State(hive_), *this, name) != nullptr;
}

std::optional<std::string> RegKey::GetString(std::string_view name) const {
  ValueType t;
  std::vector<uint8_t> d;
  if (!QueryValue(name, t, d) || t != ValueType::String) return std::nullopt;
  std::string s(d.begin(), d.end());
  // Cuts at the first NUL. Data without one, which SetValue can store, is returned whole.
  if (size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

std::optional<std::vector<std::string>> RegKey::GetMultiString(std::string_view name) const {
  ValueType t;
  std::vector<uint8_t> d;
  if (!QueryValue(name, t, d) || t != ValueType::MultiString) return std::nullopt;
  std::vector<std::string> out;
  size_t i = 0;
  // The list ends at the first empty string or at the end of the data, so bytes stored without the
  // closing NULs can still be read.
  while (i < d.size()) {
    size_t start = i;
    while (i < d.size() && d[i] != 0) ++i;
    if (i == start) break;  // the empty string that ends the list
    out.emplace_back(reinterpret_cast<const char*>(d.data() + start), i - start);
    ++i;
  }
  return out;
}

std::optional<uint32_t> RegKey::GetDWord(std::string_view name) const {
  ValueType t;
  std::vector<uint8_t> d;
  // A number value of any other length has no defined result and counts as missing.
  if (!QueryValue(name, t, d) || t != ValueType::DWord || d.size() != 4) return std::nullopt;
  return d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
}

std::optional<std::vector<uint8_t>> RegKey::GetBinary(std::string_view name) const {
  ValueType t;
  std::vector<uint8_t> d;
  if (!QueryValue(name, t, d) || t != ValueType::Binary) return std::nullopt;
  return d;
}

// The names are copies in the order of NameLess, so the caller may delete keys while going through
// them.
std::vector<std::string> RegKey::EnumSubKeys() const {
  std::vector<std::string> out;
  if (!open_) return out;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  if (Node* n = Find(*impl.State(hive_).root, path_))
    for (const auto& kv : n->subkeys) out.push_back(kv.first);
  return out;
}

std::vector<std::string> RegKey::EnumValues() const {
  std::vector<std::string> out;
  if (!open_) return out;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  if (Node* n = Find(*impl.State(hive_).root, path_))
    for (const auto& kv : n->values) out.push_back(kv.first);
  return out;
}

bool RegKey::DeleteValue(std::string_view name) {
  if (!IsWritable()) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  bool ok = impl.Do(impl.State(hive_), Op{Op::DeleteValue, path_, std::string(name), {}, {}});
  // A failed deletion must not wipe out the mark left by an earlier change.
  changed_ = changed_ || ok;
  return ok;
}

bool RegKey::DeleteSubKey(std::string_view name) {
  // A name without parts would make this key itself the target.
  if (!IsWritable() || SplitPath(name).empty()) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  bool ok = impl.Do(impl.State(hive_), Op{Op::DeleteKey, RegistryImpl::Join(path_, name), {}, {}, {}});
  changed_ = changed_ || ok;
  return ok;
}

bool RegKey::DeleteTree(std::string_view name) {
  if (!IsWritable()) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  std::vector<std::string> target = RegistryImpl::Join(path_, name);
  // Braces evaluate from left to right, so the size is read before target is moved away. Equal
  // lengths mean that name had no parts; then this key is emptied but kept.
  Op op{target.size() == path_.size() ? Op::ClearKey : Op::DeleteTree, std::move(target), {}, {}, {}};
  bool ok = impl.Do(impl.State(hive_), std::move(op));
  changed_ = changed_ || ok;
  return ok;
}

bool RegKey::CopyTree(const RegKey& dest) const {
  if (!open_ || !dest.IsWritable()) return false;
  auto& impl = RegistryImpl::Get();
  std::lock_guard lock(impl.mutex_);
  Node* from = Find(*impl.State(hive_).root, path_);
  // This may load the other hive; from stays good, since the source hive is already loaded and its
  // tree is not replaced.
  HiveState& ds = impl.State(dest.hive_);
  if (!from || !Find(*ds.root, dest.path_)) return false;
  // Copy first, so that a destination inside the source is not copied into
  // itself without end.
  std::unique_ptr<Node> copy = from->Clone();
  impl.CopyInto(ds, *copy, dest.path_);
  dest.changed_ = true;
  return true;
}

// Gives other code the same order that the maps use, with 0 for names that count as one.
int CompareRegistryNames(std::string_view a, std::string_view b) { return CompareNames(a, b); }

}  // namespace platform
