/*
 * Writes small files with OFileControl and checks them both as raw bytes and through IFileControl.
 * The header takes 33 bytes: a 30-byte type name, a checksum byte and a two-byte version, low byte
 * first; the payload follows. The writer fills in the checksum when it is destroyed, so the tests
 * end its scope before they read the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kolmmfc/filecontrol.h"
#include "test_support.h"

namespace {

constexpr const char* kGroupType = "TXRF Group Data File";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The writer is destroyed on return, which completes the header, so callers can read the file at
// once. A failed assertion leaves only this helper, not the calling test.
void WriteFile(const std::string& path, std::string_view type, uint16_t version, const std::string& payload) {
  OFileControl out(path, type, version);
  ASSERT_TRUE(static_cast<int>(out));
  ASSERT_TRUE(out.Write(payload.data(), static_cast<unsigned>(payload.size())));
}

class FileControlTest : public ::testing::Test {
protected:
  TempFolder temp_;
  // Must stay below temp_, because members are initialised in declaration order and the path comes
  // from that folder.
  std::string path_ = temp_.File("group.dat");
};

TEST_F(FileControlTest, HeaderLayoutIsByteExact) {
  // The length is given explicitly to take exactly two payload bytes; with the header they make
  // 35.
  WriteFile(path_, kGroupType, 306, std::string("\xFF\x02", 2));
  std::string bytes = ReadAll(path_);
  ASSERT_EQ(bytes.size(), 35u);
  EXPECT_EQ(bytes.substr(0, 20), kGroupType);
  // The type name has 20 characters, and zeros fill its field up to 30.
  EXPECT_EQ(bytes.substr(20, 10), std::string(10, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(bytes[30]), 0x01);  // (0xFF + 0x02) mod 256
  EXPECT_EQ(static_cast<uint8_t>(bytes[31]), 306 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[32]), 306 >> 8);
}

TEST_F(FileControlTest, ReaderChecksTypeAndVersion) {
  WriteFile(path_, kGroupType, 306, "payload");
  // The second argument asks for the checksum to be verified.
  IFileControl in(path_, true, kGroupType);
  ASSERT_TRUE(static_cast<int>(in));
  EXPECT_EQ(in.GetVersion(), 306);
  char buf[7];
  ASSERT_TRUE(in.Read(buf, 7));
  EXPECT_EQ(std::string(buf, 7), "payload");
  EXPECT_TRUE(in.End());
  EXPECT_FALSE(in.Read(buf, 1));
  // Positions count from the start of the payload, so 3 is the "l" of "payload". Seeking also
  // works after a read that failed at the end.
  ASSERT_TRUE(in.Seek(3));
  ASSERT_TRUE(in.Read(buf, 4));
  EXPECT_EQ(std::string(buf, 4), "load");

  EXPECT_FALSE(static_cast<int>(IFileControl(path_, false, "Another Type")));
  EXPECT_FALSE(static_cast<int>(IFileControl(temp_.File("missing"), false, kGroupType)));
}

TEST_F(FileControlTest, LongTypeNamesKeepTwentyNineCharacters) {
  const std::string forty = "0123456789012345678901234567890123456789";
  WriteFile(path_, forty, 1, "x");
  // The thirtieth byte of the field is kept for the terminating zero.
  EXPECT_EQ(ReadAll(path_).substr(0, 30), forty.substr(0, 29) + '\0');
  EXPECT_FALSE(static_cast<int>(IFileControl(path_, false, forty)));
  EXPECT_TRUE(static_cast<int>(IFileControl(path_, false, forty.substr(0, 29))));
}

TEST_F(FileControlTest, VerifyingReaderRefusesChangedPayload) {
  WriteFile(path_, kGroupType, 306, "calibration data");
  std::string bytes = ReadAll(path_);
  // Byte 40 is payload byte 7, the "t" of "calibration". Flipping this bit turns 0x74 into 0x64
  // and changes the sum by 16.
  bytes[40] ^= 0x10;
  std::ofstream(path_, std::ios::binary) << bytes;
  EXPECT_FALSE(static_cast<int>(IFileControl(path_, true, kGroupType)));
  IFileControl lenient(path_, false, kGroupType);
  EXPECT_TRUE(static_cast<int>(lenient));
  EXPECT_EQ(lenient.GetVersion(), 306);
}

TEST_F(FileControlTest, ClosedWriterKeepsChecksumZero) {
  // An explicit Close leaves the checksum byte at zero. "abc" sums to 0x126, which leaves 0x26, so
  // verification fails; the second payload passes because its sum really is zero modulo 256.
  struct Case {
    std::string payload;
    bool verifies;
  } cases[] = {{"abc", false}, {std::string("\x80\x80", 2), true}};  // 0x100 sums to 0
  for (const auto& c : cases) {
    {
      OFileControl out(path_, kGroupType, 2);
      out.Write(c.payload.data(), static_cast<unsigned>(c.payload.size()));
      out.Close();
      EXPECT_FALSE(out.Write("x", 1));
    }
    EXPECT_EQ(ReadAll(path_)[30], '\0');
    EXPECT_EQ(static_cast<int>(IFileControl(path_, true, kGroupType)) != 0, c.verifies) << c.payload;
  }
}

TEST_F(FileControlTest, EmptyPayloadAndShortFiles) {
  { OFileControl out(path_, kGroupType, 5); }
  EXPECT_EQ(ReadAll(path_).size(), 33u);
  IFileControl in(path_, true, kGroupType);
  ASSERT_TRUE(static_cast<int>(in));
  EXPECT_TRUE(in.End());

  // These 25 bytes hold the right name but end inside the header, so the file is refused even
  // without verification.
  std::ofstream(path_, std::ios::binary) << std::string(kGroupType) + std::string(5, '\0');
  EXPECT_FALSE(static_cast<int>(IFileControl(path_, false, kGroupType)));
}

TEST_F(FileControlTest, MovedWriterCompletesTheHeaderOnce) {
  {
    OFileControl first(path_, kGroupType, 7);
    first.Write("\x05", 1);
    // The running sum moves along with the file: 5 + 6 gives 0x0B. The moved-from writer is
    // destroyed last and must not touch the header again.
    OFileControl second(std::move(first));
    EXPECT_FALSE(static_cast<int>(first));  // NOLINT: the moved-from object owns nothing
    second.Write("\x06", 1);
  }
  EXPECT_EQ(ReadAll(path_)[30], '\x0B');
  EXPECT_TRUE(static_cast<int>(IFileControl(path_, true, kGroupType)));
}

}  // namespace
