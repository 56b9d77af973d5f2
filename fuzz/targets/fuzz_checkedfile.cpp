// Checked binary files: the 33-byte header with type, checksum and version,
// then the payload. The input is a whole file; a file that opens (with and
// without verifying its checksum) is read to its end in the blocks readers
// use and written again with its type and version: the copy opens verified
// and holds the same payload.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "kolmmfc/filecontrol.h"

namespace {

std::filesystem::path TempFile(const char* name) { return fuzz::ScratchFile(name); }

std::vector<uint8_t> Payload(IFileControl& in) {
  std::vector<uint8_t> payload;
  uint8_t block[97];
  for (;;) {
    if (in.Read(block, sizeof block)) {
      payload.insert(payload.end(), block, block + sizeof block);
      continue;
    }
    break;
  }
  return payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitEnvironment();
  if (size < FileHeader::kSize) return 0;
  const FileHeader header = FileHeader::Deserialize(data);
  const std::string type = header.Type();
  const std::filesystem::path file = TempFile("velrix-fuzz-checked");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (bool verify : {false, true}) {
    IFileControl in(file.string(), verify, type);
    if (!static_cast<int>(in)) continue;
    fuzz::Check(in.GetVersion() == header.version, "the version read is not the header's");
    (void)Payload(in);
    (void)in.Seek(0);
    (void)in.End();
  }

  // The payload written again under the same type, when the type is one a
  // writer can name (a header may hold bytes no type name has).
  FileHeader named;
  named.SetType(type);
  if (named.Type() != type) return 0;
  std::vector<uint8_t> payload(data + FileHeader::kSize, data + size);
  const std::filesystem::path copy = TempFile("velrix-fuzz-checked-copy");
  {
    OFileControl out(copy.string(), type, header.version);
    fuzz::Check(static_cast<int>(out) != 0, "a checked file cannot be created");
    if (!payload.empty()) fuzz::Check(out.Write(payload.data(), static_cast<unsigned>(payload.size())), "a checked file cannot be written");
  }
  IFileControl back(copy.string(), true, type);
  fuzz::Check(static_cast<int>(back) != 0, "the checked file written does not open verified");
  std::vector<uint8_t> read(payload.size());
  if (!read.empty()) fuzz::Check(back.Read(read.data(), static_cast<unsigned>(read.size())), "the checked file written is short");
  fuzz::Check(read == payload && back.End(), "the checked file written holds another payload");
  std::filesystem::remove(file);
  std::filesystem::remove(copy);
  return 0;
}
