// Readers and writers of the database files (version 600 and 500 binary
// files, the ELAM text).  Each reader fills a fresh database and reports why
// it refused the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atomdata/atomdata.h"

namespace atomdata::detail {

// Keeps the reason and reports failure.
inline bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

struct DBaseFiles {
  static bool ReadV600(const std::vector<uint8_t>& bytes, DBaseV500& db, std::string& error);
  static bool ReadV500(const std::vector<uint8_t>& bytes, DBaseV500& db, std::string& error);
  static std::vector<uint8_t> WriteV600(const DBaseV500& db);
  static bool ImportElam(const std::vector<uint8_t>& bytes, DBaseV500& db, std::string& error);
};

}  // namespace atomdata::detail
