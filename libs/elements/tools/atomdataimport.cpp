// atomdataimport <ELAM text> <database file>
// Imports an ELAM X-ray database text and writes it as a version 600
// element database file.
#include <cstdio>

#include "atomdata/atomdata.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <ElamDB12.txt> <atomdatav6.edb>\n", argv[0]);
    return 2;
  }
  atomdata::DBaseV500 db;
  if (!db.Load(argv[1])) {
    std::fprintf(stderr, "%s\n", db.GetLastError().c_str());
    return 1;
  }
  if (db.GetVersion() != atomdata::kVersionElam) {
    std::fprintf(stderr, "%s: not an ELAM text (version %d)\n", argv[1], db.GetVersion());
    return 1;
  }
  if (!db.Commit(argv[2])) {
    std::fprintf(stderr, "%s\n", db.GetLastError().c_str());
    return 1;
  }
  std::printf("%s: %u elements\n", argv[2], db.GetNumElements());
  return 0;
}
