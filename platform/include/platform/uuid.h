// UUIDs: random version 4 creation and the text form
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Uuid {
  // In text order (RFC 4122 byte order).
  std::array<uint8_t, 16> bytes{};

  static Uuid Create();
  // Lower-case hex with hyphens, no braces.
  std::string ToString() const;
  // Accepts either case, with or without braces; nullopt otherwise.
  static std::optional<Uuid> Parse(std::string_view text);
  bool IsNil() const;

  // The 16 bytes of a Windows GUID structure as files hold them: the first
  // three fields little-endian, the last eight bytes as they stand.
  std::array<uint8_t, 16> ToGuidBytes() const;
  static Uuid FromGuidBytes(const std::array<uint8_t, 16>& guid);

  auto operator<=>(const Uuid&) const = default;
};

}  // namespace platform
