/*
 * Pins down the byte format of Archive and the errors it raises. Most tests store into an archive
 * in memory, compare its buffer with literal bytes, then hand the buffer to a second archive and
 * read the values back in the same order. A default-constructed Archive stores, while one built
 * from bytes loads. The literal bytes describe stored data, so a change that needs them edited
 * also changes what existing files mean.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/safefile.h"
#include "temp_folder.h"

using platform::Archive;
using platform::ArchiveError;
using platform::ObjectTag;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(static_cast<uint8_t>(x));
  return v;
}

// Gives none when nothing is thrown, so a missing error shows up as a wrong cause. Exceptions of
// other types pass through and fail the test.
template <class F>
ArchiveError::Cause CauseOf(F&& f) {
  try {
    f();
  } catch (const ArchiveError& e) {
    return e.cause();
  }
  return ArchiveError::none;
}

}  // namespace

// The mixed widths stand directly one after another, which also shows that no padding is put
// between them. Each bool written with << takes four bytes, as the last eight bytes show.
TEST(Archive, ScalarsAreLittleEndianWithTheirWidths) {
  Archive ar;
  ar << int8_t(-2) << int16_t(0x1234) << int32_t(-1) << int64_t(0x0102030405060708) << uint8_t(0xAB)
     << uint16_t(0xBEEF) << uint32_t(0xDEADBEEF) << uint64_t(1) << 1.0f << 1.0 << true << false;
  const std::vector<uint8_t> expected = Bytes({0xFE, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                               0xAB, 0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE,
                                               1, 0, 0, 0, 0, 0, 0, 0,
                                               0x00, 0x00, 0x80, 0x3F,
                                               0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                               1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ar.Buffer(), expected);

  Archive in(ar.TakeBuffer());
  int8_t a; int16_t b; int32_t c; int64_t d; uint8_t e; uint16_t f; uint32_t g; uint64_t h;
  float fl; double db; bool t, u;
  in >> a >> b >> c >> d >> e >> f >> g >> h >> fl >> db >> t >> u;
  EXPECT_EQ(a, -2); EXPECT_EQ(b, 0x1234); EXPECT_EQ(c, -1); EXPECT_EQ(d, 0x0102030405060708);
  EXPECT_EQ(e, 0xAB); EXPECT_EQ(f, 0xBEEF); EXPECT_EQ(g, 0xDEADBEEFu); EXPECT_EQ(h, 1u);
  EXPECT_EQ(fl, 1.0f); EXPECT_EQ(db, 1.0); EXPECT_TRUE(t); EXPECT_FALSE(u);
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(Archive, DoublesKeepEveryBit) {
  const double values[] = {0.0, -0.0, 1e-310, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(), std::nan("")};
  Archive ar;
  for (double v : values) ar << v;
  Archive in(ar.TakeBuffer());
  for (double v : values) {
    double r;
    in >> r;
    // Compares the bits because == would not do: NaN differs from itself, and -0.0 equals 0.0.
    EXPECT_EQ(std::memcmp(&r, &v, sizeof r), 0);
  }
}

TEST(Archive, OneByteAndFourByteBools) {
  Archive ar;
  // The buffer is one byte from WriteBool8 followed by four from <<. The two forms are not
  // interchangeable, and a reader must use the one the writer used.
  ar.WriteBool8(true);
  ar << true;
  EXPECT_EQ(ar.Buffer(), Bytes({1, 1, 0, 0, 0}));
  // Any nonzero BOOL reads as true.
  Archive in(Bytes({0, 7, 0, 0, 0}));
  bool b;
  EXPECT_FALSE(in.ReadBool8());
  in >> b;
  EXPECT_TRUE(b);
}

struct LengthCase {
  size_t length;
  std::vector<uint8_t> prefix;
};

// googletest finds this by argument-dependent lookup and uses it to describe a failing case, in
// place of a dump of the struct.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class StringLength : public ::testing::TestWithParam<LengthCase> {};

// A length below 255 takes one byte. From 255 on, FF is followed by a 16-bit length, so 256 gives
// FF 00 01. From 65535 on, FF FF FF is followed by a 32-bit length, because FFFF in the 16-bit
// place is itself the escape. The cases lie on both sides of each boundary.
TEST_P(StringLength, PrefixEscapesAtTheirBoundaries) {
  const LengthCase& c = GetParam();
  std::string text(c.length, 'a');
  Archive ar;
  ar << text;
  const auto& buf = ar.Buffer();
  // Must stop the test on a mismatch, since the next line takes iterators as far as the prefix
  // length.
  ASSERT_EQ(buf.size(), c.prefix.size() + c.length);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(c.prefix.size())), c.prefix);

  Archive in(ar.TakeBuffer());
  std::string back;
  in >> back;
  EXPECT_EQ(back, text);
  EXPECT_EQ(in.Remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, StringLength,
    ::testing::Values(LengthCase{0, Bytes({0x00})}, LengthCase{1, Bytes({0x01})},
                      LengthCase{254, Bytes({0xFE})}, LengthCase{255, Bytes({0xFF, 0xFF, 0x00})},
                      LengthCase{256, Bytes({0xFF, 0x00, 0x01})},
                      LengthCase{65534, Bytes({0xFF, 0xFE, 0xFF})},
                      LengthCase{65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                      LengthCase{65536, Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})}),
    [](const auto& info) { return "len" + std::to_string(info.param.length); });

struct CountCase {
  size_t count;
  std::vector<uint8_t> bytes;
};

// Counts start at 16 bits, unlike string lengths, and FFFF announces a 32-bit count: 70000 is
// 0x11170, stored as FF FF 70 11 01 00.
TEST(Archive, CountEscapesAt65535) {
  const CountCase cases[] = {{0, Bytes({0, 0})},
                             {65534, Bytes({0xFE, 0xFF})},
                             {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                             {70000, Bytes({0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Archive ar;
    ar.WriteCount(c.count);
    EXPECT_EQ(ar.Buffer(), c.bytes);
    std::vector<uint8_t> withData = ar.TakeBuffer();
    // ReadCount checks the count against the bytes that remain, so the buffer is filled up with
    // one byte for each element claimed.
    withData.resize(withData.size() + c.count, 0);
    Archive in(std::move(withData));
    EXPECT_EQ(in.ReadCount(1), c.count);
  }
}

// The argument of ReadCount is the smallest size of one element. The first archive claims
// 0xFFFFFFFF doubles with eight bytes behind the count, and must fail before a caller could size a
// container by it.
TEST(Archive, CountLargerThanWhatRemainsFailsBeforeAllocating) {
  Archive ar;
  ar.WriteCount(0xFFFFFFFFu);
  ar << 1.0;
  Archive in(ar.TakeBuffer());
  EXPECT_EQ(CauseOf([&] { in.ReadCount(sizeof(double)); }), ArchiveError::endOfFile);

  // Exactly enough is fine; one element too many is not.
  Archive two;
  two.WriteCount(2);
  two << 1.0 << 2.0;
  // Reads a copy, because the same bytes are shortened by one further down for the failing case.
  Archive ok(two.Buffer());
  EXPECT_EQ(ok.ReadCount(8), 2u);
  std::vector<uint8_t> shortBytes = two.TakeBuffer();
  shortBytes.pop_back();
  Archive bad(std::move(shortBytes));
  EXPECT_EQ(CauseOf([&] { bad.ReadCount(8); }), ArchiveError::endOfFile);
}

// The literal is split after \xB0 and \xB1 because a hex escape would otherwise take in the C or
// the 2 that follows.
TEST(Archive, Windows1252CharactersSurviveARoundTrip) {
  // micro, degree, superscript two, plus-minus, multiplication, euro
  const std::string text = "5 \xC2\xB5m, 20 \xC2\xB0" "C, g/cm\xC2\xB2, \xC2\xB1" "2 \xC3\x97 10 \xE2\x82\xAC";
  Archive ar;
  ar << text;
  const std::vector<uint8_t> onDisk = Bytes({21, '5', ' ', 0xB5, 'm', ',', ' ', '2', '0', ' ', 0xB0, 'C', ',', ' ',
                                             'g', '/', 'c', 'm', 0xB2, ',', ' ', 0xB1, '2', ' ', 0xD7, ' ', '1',
                                             '0', ' ', 0x80});
  // Length prefix counts the Windows-1252 bytes.
  ASSERT_EQ(ar.Buffer().size(), onDisk.size());
  std::vector<uint8_t> expected = onDisk;
  // The prefix is worked out from the list itself: 29 bytes follow element 0, although the same
  // text is 36 bytes long in UTF-8.
  expected[0] = static_cast<uint8_t>(onDisk.size() - 1);
  EXPECT_EQ(ar.Buffer(), expected);
  Archive in(ar.TakeBuffer());
  std::string back;
  in >> back;
  EXPECT_EQ(back, text);
}

// One question mark stands for a whole character, not for each of its UTF-8 bytes, so the length
// is 3.
TEST(Archive, UnmappableCharactersBecomeQuestionMarks) {
  Archive ar;
  ar << std::string("\xCE\xB1-\xE2\x86\x92");  // Greek alpha, arrow
  EXPECT_EQ(ar.Buffer(), Bytes({3, '?', '-', '?'}));
}

// The 32 bits are unsigned: 0xFFFFFFFF comes back as a positive number, not as -1. Values just
// outside at either end are refused when written, not wrapped.
TEST(Archive, TimesAre32BitSecondsSince1970) {
  Archive ar;
  ar.WriteTime(0x5F5E1000);
  ar.WriteTime(0xFFFFFFFFll);
  EXPECT_EQ(ar.Buffer(), Bytes({0x00, 0x10, 0x5E, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF}));
  Archive in(ar.TakeBuffer());
  EXPECT_EQ(in.ReadTime(), 0x5F5E1000);
  EXPECT_EQ(in.ReadTime(), 0xFFFFFFFFll);

  Archive out;
  EXPECT_EQ(CauseOf([&] { out.WriteTime(-1); }), ArchiveError::generic);
  EXPECT_EQ(CauseOf([&] { out.WriteTime(0x100000000ll); }), ArchiveError::generic);
}

// Stores one of each kind of item, then reads every shorter prefix of the result. Each must end in
// an ArchiveError of an expected cause.
TEST(Archive, EveryTruncationIsAnErrorNeverACrash) {
  Archive ar;
  ar << int32_t(3) << std::string(300, 'x') << 2.5;
  ar.WriteCount(3);
  ar << int16_t(1) << int16_t(2) << int16_t(3);
  ar.WriteTime(1000);
  // Only the address matters; it identifies the object to the archive.
  int probe = 0;
  ar.WriteObjectTag(&probe, 1, "CPeak");
  ar << std::string("tail");
  const std::vector<uint8_t> full = ar.TakeBuffer();

  // Must read in exactly the order written above, including the body after a new object's tag.
  auto readAll = [](Archive& in) {
    int32_t v;
    std::string s;
    double d;
    in >> v >> s >> d;
    uint32_t n = in.ReadCount(2);
    for (uint32_t i = 0; i < n; ++i) {
      int16_t x;
      in >> x;
    }
    in.ReadTime();
    ObjectTag tag = in.ReadObjectTag();
    if (tag.kind == ObjectTag::newObject) in.SetLoadedObject(tag.index, &v);
    in >> s;
  };
  {
    // The full buffer has to read without error first; otherwise the failures below could come
    // from a reader that does not match the writer.
    Archive whole(full);
    EXPECT_NO_THROW(readAll(whole));
  }
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    Archive in(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
    ArchiveError::Cause cause = CauseOf([&] { readAll(in); });
    // A cut inside the class name shows as a bad class name.
    EXPECT_TRUE(cause == ArchiveError::endOfFile || cause == ArchiveError::badClass) << cause;
  }
}

TEST(Archive, WrongDirectionIsRefused) {
  Archive out;
  int32_t v;
  EXPECT_EQ(CauseOf([&] { out >> v; }), ArchiveError::writeOnly);
  Archive in(Bytes({1, 2, 3, 4}));
  EXPECT_EQ(CauseOf([&] { in << int32_t(1); }), ArchiveError::readOnly);
}

// FAIL runs if the call returns, so the test also shows that these helpers throw.
TEST(Archive, UnknownVersionCarriesTheRecordName) {
  try {
    Archive::ThrowBadSchema("SpectrumSerialize");
    FAIL();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.cause(), ArchiveError::badSchema);
    EXPECT_EQ(e.name(), "SpectrumSerialize");
  }
  try {
    Archive::ThrowBadIndex("LineStructSerialize");
    FAIL();
  } catch (const ArchiveError& e) {
    // Compared with the number, so the numeric value of the cause is fixed here and not just its
    // name.
    EXPECT_EQ(e.cause(), 5);
    EXPECT_EQ(e.name(), "LineStructSerialize");
  }
}

// Classes and objects draw indexes from one sequence: CPeak is 1, a is 2, b is 3, CLine is 4 and c
// is 5. A result of true means the object was written before, so the caller must not write its
// body again. The null object takes no index.
TEST(Archive, ObjectTagsWithBackReferences) {
  int a = 0, b = 0, c = 0;
  Archive ar;
  EXPECT_FALSE(ar.WriteObjectTag(&a, 2, "CPeak"));   // new class (index 1), object 2
  ar << int32_t(10);
  EXPECT_FALSE(ar.WriteObjectTag(&b, 2, "CPeak"));   // known class, object 3
  ar << int32_t(20);
  EXPECT_TRUE(ar.WriteObjectTag(&a, 2, "CPeak"));    // back-reference to object 2
  ar.WriteNullObject();
  EXPECT_FALSE(ar.WriteObjectTag(&c, 1, "CLine"));   // new class (4), object 5
  ar << int32_t(30);
  // FF FF starts a new class, followed by its schema, name length and name. 01 80 is class index 1
  // with the 0x8000 bit set, a new object of a known class. 02 00 without that bit refers back to
  // object 2.
  const std::vector<uint8_t> expected =
      Bytes({0xFF, 0xFF, 0x02, 0x00, 0x05, 0x00, 'C', 'P', 'e', 'a', 'k', 10, 0, 0, 0,
             0x01, 0x80, 20, 0, 0, 0,
             0x02, 0x00,
             0x00, 0x00,
             0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'C', 'L', 'i', 'n', 'e', 30, 0, 0, 0});
  EXPECT_EQ(ar.Buffer(), expected);

  Archive in(ar.TakeBuffer());
  int32_t va, vb, vc;
  ObjectTag t1 = in.ReadObjectTag();
  ASSERT_EQ(t1.kind, ObjectTag::newObject);
  EXPECT_EQ(t1.className, "CPeak");
  EXPECT_EQ(t1.schema, 2);
  // Ties the index to an address; without it the later back-reference to object 2 could not return
  // &va.
  in.SetLoadedObject(t1.index, &va);
  in >> va;
  ObjectTag t2 = in.ReadObjectTag();
  ASSERT_EQ(t2.kind, ObjectTag::newObject);
  EXPECT_EQ(t2.className, "CPeak");
  in.SetLoadedObject(t2.index, &vb);
  in >> vb;
  ObjectTag t3 = in.ReadObjectTag();
  ASSERT_EQ(t3.kind, ObjectTag::reference);
  EXPECT_EQ(t3.object, &va);
  EXPECT_EQ(in.ReadObjectTag().kind, ObjectTag::null);
  ObjectTag t5 = in.ReadObjectTag();
  EXPECT_EQ(t5.className, "CLine");
  in.SetLoadedObject(t5.index, &vc);
  in >> vc;
  EXPECT_EQ(va, 10);
  EXPECT_EQ(vb, 20);
  EXPECT_EQ(vc, 30);
}

TEST(Archive, BadObjectTagsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveError::Cause cause;
  };
  // The archives are fresh, so any index refers to nothing. In the last case 0x7FFF announces a
  // 32-bit index, here 0x9000. A class name that runs past the end counts as a bad class, not as
  // an end of file.
  const Case cases[] = {
      {"reference to an object never read", Bytes({0x05, 0x00}), ArchiveError::badIndex},
      {"reference to a class never read", Bytes({0x03, 0x80}), ArchiveError::badIndex},
      {"empty class name", Bytes({0xFF, 0xFF, 1, 0, 0, 0}), ArchiveError::badClass},
      {"class name with a control byte", Bytes({0xFF, 0xFF, 1, 0, 2, 0, 'A', 0x01}), ArchiveError::badClass},
      {"class name longer than the stream", Bytes({0xFF, 0xFF, 1, 0, 9, 0, 'A'}), ArchiveError::badClass},
      {"big reference never read", Bytes({0xFF, 0x7F, 0x00, 0x90, 0x00, 0x00}), ArchiveError::badIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Archive in(c.bytes);
    EXPECT_EQ(CauseOf([&] { in.ReadObjectTag(); }), c.cause);
  }
}

// With one index for the class, the last of the 32777 objects gets 32778, or 0x800A. That no
// longer fits in 16 bits beside the 0x8000 class bit, so the longer form has to be used.
TEST(Archive, ManyObjectsUseTheLargeIndexForm) {
  std::vector<int> objects(0x7FFF + 10);
  Archive ar;
  for (int& o : objects) ar.WriteObjectTag(&o, 1, "CPt");
  // Storing the last object again gives a back-reference with a large index, read as the final tag
  // below.
  ar.WriteObjectTag(&objects.back(), 1, "CPt");
  Archive in(ar.TakeBuffer());
  std::vector<int*> seen;
  for (int& o : objects) {
    ObjectTag t = in.ReadObjectTag();
    ASSERT_EQ(t.kind, ObjectTag::newObject);
    in.SetLoadedObject(t.index, &o);
  }
  ObjectTag last = in.ReadObjectTag();
  ASSERT_EQ(last.kind, ObjectTag::reference);
  EXPECT_EQ(last.object, &objects.back());
}

// Covers a normal save and load, then a save whose target cannot be replaced and a load of a file
// that does not exist.
TEST(Archive, FileRoundTripAndAFailedSaveKeepsTheOldFile) {
  TempFolder dir;
  const auto path = dir / "doc.eds";
  {
    Archive ar = Archive::OpenFile(path, Archive::store);
    ar << int32_t(42) << std::string("\xC2\xB5");
    ar.Close();
  }
  {
    Archive in = Archive::OpenFile(path, Archive::load);
    int32_t v;
    std::string s;
    in >> v >> s;
    EXPECT_EQ(v, 42);
    EXPECT_EQ(s, "\xC2\xB5");
    EXPECT_EQ(in.Name(), path.string());
  }
  // The target name is taken by a folder: the save fails with a clear error.
  const auto blocked = dir / "blocked";
  // The folder has something in it, so the check after the failed save can tell that its contents
  // survived.
  std::filesystem::create_directories(blocked / "inside");
  Archive ar = Archive::OpenFile(blocked, Archive::store);
  ar << int32_t(1);
  // Opening and writing lie outside CauseOf and must succeed, so the blocked target is reported
  // only by Close. A caller that skips Close would not learn of the failure here.
  EXPECT_EQ(CauseOf([&] { ar.Close(); }), ArchiveError::generic);
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));

  EXPECT_EQ(CauseOf([&] { Archive::OpenFile(dir / "missing.eds", Archive::load); }), ArchiveError::generic);
}
