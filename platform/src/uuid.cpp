/*
 * Creates random UUIDs, converts them to and from text, and reorders them to and from the GUID
 * byte layout. The bytes are held in the order in which the text shows them; only the GUID
 * conversions use another order.
 */
#include "platform/uuid.h"

#include <stdexcept>
#include <sys/random.h>
#include <cerrno>

namespace platform {

Uuid Uuid::Create() {
  Uuid u;
  size_t got = 0;
  // getrandom may be interrupted or deliver fewer bytes than asked, so the loop continues from
  // what it has.
  while (got < u.bytes.size()) {
    ssize_t n = ::getrandom(u.bytes.data() + got, u.bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random numbers for a UUID");
    }
    got += static_cast<size_t>(n);
  }
  // Only the marked bits change: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
  u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

std::string Uuid::ToString() const {
  static const char hex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[bytes[i] >> 4];
    s += hex[bytes[i] & 0x0F];
  }
  return s;
}

std::optional<Uuid> Uuid::Parse(std::string_view text) {
  // Braces are accepted only as a pair around the 36 characters.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  Uuid u;
  size_t b = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int v = 0;
    // The groups between hyphens have even lengths, so a pair of digits never straddles a hyphen,
    // and the 32 digits fill exactly 16 bytes.
    for (int k = 0; k < 2; ++k, ++i) {
      char c = text[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt;
      v = v * 16 + d;
    }
    u.bytes[b++] = static_cast<uint8_t>(v);
  }
  return u;
}

bool Uuid::IsNil() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

// A GUID stores its first three fields little-endian: 00112233-4455-6677 becomes 33 22 11 00 55 44
// 77 66. The last eight bytes stay as they are.
std::array<uint8_t, 16> Uuid::ToGuidBytes() const {
  std::array<uint8_t, 16> g = bytes;
  std::swap(g[0], g[3]);
  std::swap(g[1], g[2]);
  std::swap(g[4], g[5]);
  std::swap(g[6], g[7]);
  return g;
}

// The same swaps undo themselves, so this reverses ToGuidBytes.
Uuid Uuid::FromGuidBytes(const std::array<uint8_t, 16>& guid) {
  Uuid u;
  u.bytes = guid;
  std::swap(u.bytes[0], u.bytes[3]);
  std::swap(u.bytes[1], u.bytes[2]);
  std::swap(u.bytes[4], u.bytes[5]);
  std::swap(u.bytes[6], u.bytes[7]);
  return u;
}

}  // namespace platform
