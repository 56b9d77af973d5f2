/*
 * Checks a block of gain factors and offsets kept by energy, from lookup to storage. Entries are
 * looked up by nearest energy and changed through SetEntry, which keeps them in ascending order.
 * The registry tests write a block under a key made of instrument name and channel and read it
 * back, and check which stored values leave the block in memory as it was. The last test derives
 * an entry from a spectrum and stores it for the assigned instrument.
 */
#include "harvest/calblock.h"

#include <gtest/gtest.h>

#include "harvest/runrecords.h"
#include "harvest_test_support.h"
#include "velrixeds/spectrum.h"

namespace {

// Fills the entries directly, without the sorting and merging of SetEntry, so callers must list
// them by ascending energy.
CalBlockArray Block(std::initializer_list<CalBlockStruct> entries) {
  CalBlockArray b;
  b.entries = entries;
  return b;
}

// 31 keV is 11 from the first entry and 9 from the second, so the second wins. Energies beyond
// either end take the end entry.
TEST(CalBlock, NearestEntry) {
  const CalBlockArray block = Block({{20.0, 1.01, 5.0}, {40.0, 0.99, -3.0}});
  struct Case {
    double energy;
    double factor;
    double offset;
  } cases[] = {
      {30.0, 1.01, 5.0},  // equal distance: the first
      {31.0, 0.99, -3.0},
      {0.0, 1.01, 5.0},
      {100.0, 0.99, -3.0},
      {20.0, 1.01, 5.0},
  };
  for (const Case& c : cases) {
    double factor = 0, offset = 0;
    block.GetNearest(c.energy, factor, offset);
    EXPECT_EQ(factor, c.factor) << c.energy;
    EXPECT_EQ(offset, c.offset) << c.energy;
  }
  // The preset 0 and 7 show that an empty block overwrites both outputs, with the neutral factor 1
  // and offset 0.
  double factor = 0, offset = 7;
  CalBlockArray().GetNearest(30.0, factor, offset);
  EXPECT_EQ(factor, 1.0);
  EXPECT_EQ(offset, 0.0);
}

TEST(CalBlock, SetEntryUpdatesEqualEnergiesAndInsertsInOrder) {
  CalBlockArray block = Block({{20.0, 1.0, 0.0}, {40.0, 1.0, 0.0}});
  // Cleared so that the update below can be seen to stamp a new date.
  block.entries[1].date = 0;
  // The result is the index of the entry. An update keeps the stored energy of 40.0 and replaces
  // factor and offset.
  EXPECT_EQ(block.SetEntry(40.0000001, 1.02, 12.0), 1);  // equal to six decimals
  ASSERT_EQ(block.entries.size(), 2u);
  EXPECT_EQ(block.entries[1].energy, 40.0);
  EXPECT_EQ(block.entries[1].factor, 1.02);
  EXPECT_EQ(block.entries[1].offset, 12.0);
  EXPECT_NE(block.entries[1].date, 0);

  // Differs from 40 in the fifth decimal, so it becomes an entry of its own behind it.
  EXPECT_EQ(block.SetEntry(40.00001, 1.03, 0.0), 2);
  EXPECT_EQ(block.SetEntry(30.0, 1.04, 0.0), 1);
  EXPECT_EQ(block.SetEntry(10.0, 1.05, 0.0), 0);
  std::vector<double> energies;
  for (const CalBlockStruct& e : block.entries) energies.push_back(e.energy);
  EXPECT_EQ(energies, (std::vector<double>{10.0, 20.0, 30.0, 40.0, 40.00001}));
}

TEST(CalBlock, StoredEntryLayout) {
  CalBlockStruct e(20.0, 1.5, -7.25);
  e.date = 1709640000;
  e.padding = 0x7777;  // never stored
  // One entry takes 32 bytes: three doubles, a 4-byte date and 4 bytes of padding written as zero.
  const std::vector<uint8_t> expected = Bytes().f64(20.0).f64(1.5).f64(-7.25).i32(1709640000).i32(0).bytes;
  EXPECT_EQ(Block({e}).ToBytes(), expected);
}

using CalBlockRegistry = HarvestTest;

TEST_F(CalBlockRegistry, RoundTripUnderTheInstrumentChannelKey) {
  CalBlockArray block = Block({{20.0, 1.01, 5.0}, {40.0, 0.99, -3.0}});
  ASSERT_TRUE(block.WriteRegistry("ASRL1::INSTR", 2));
  platform::RegKey key = platform::RegKey::Open(
      platform::Hive::CurrentUser, appKey_ + "\\EDS Spectrum Acquisition\\ASRL1::INSTR Channel 2");
  ASSERT_TRUE(key.IsOpen());
  auto value = key.GetBinary("Calibration Block");
  ASSERT_TRUE(value);
  // Two entries of 32 bytes each, with no count or header in front.
  EXPECT_EQ(value->size(), 64u);

  CalBlockArray back;
  back.ReadRegistry("ASRL1::INSTR", 2);
  EXPECT_EQ(back, block);

  CalBlockArray other = Block({{10.0, 1.0, 0.0}});
  other.ReadRegistry("ASRL1::INSTR", 3);  // no such channel
  EXPECT_EQ(other.entries.size(), 1u);
}

TEST_F(CalBlockRegistry, ValuesOfAWrongSizeAreIgnoredAndEmptyOnesEmpty) {
  platform::RegKey key = platform::RegKey::Create(platform::Hive::CurrentUser,
                                                  appKey_ + "\\EDS Spectrum Acquisition\\MCA Channel 0");
  const CalBlockArray before = Block({{20.0, 1.01, 5.0}});
  // 50 bytes is not a whole number of 32-byte entries, so the block in memory is kept.
  key.SetBinary("Calibration Block", std::vector<uint8_t>(50, 0xAB));
  CalBlockArray block = before;
  block.ReadRegistry("MCA", 0);
  EXPECT_EQ(block, before);

  key.SetString("Calibration Block", "not binary");
  block.ReadRegistry("MCA", 0);
  EXPECT_EQ(block, before);

  // Zero bytes is a valid length, unlike the two values before, and replaces the block with an
  // empty one.
  key.SetBinary("Calibration Block", std::vector<uint8_t>{});
  block.ReadRegistry("MCA", 0);
  EXPECT_TRUE(block.entries.empty());
}

TEST_F(CalBlockRegistry, AssignInstrumentCalFromACalibratedSpectrum) {
  SpectrometerStruct spectrometer;
  spectrometer.mcaName = "MCA";
  spectrometer.mcaChannel = 1;
  // AssignInstrumentCal receives only the spectrum, so the instrument and channel must be stored
  // beforehand.
  ASSERT_TRUE(spectrometer.WriteINI());
  ASSERT_TRUE(Block({{40.0, 1.0, 0.0}}).WriteRegistry("MCA", 1));

  velrixeds::Spectrum s;
  s.SetNPts(2048);
  s.gain = 10.1;
  s.offset = 15.0;
  s.energy = 20.0;
  ASSERT_TRUE(AssignInstrumentCal(s));
  CalBlockArray block;
  block.ReadRegistry("MCA", 1);
  ASSERT_EQ(block.entries.size(), 2u);
  EXPECT_EQ(block.entries[0].energy, 20.0);
  // The full range in keV over the nominal energy: 2048 channels of 10.1 eV give 20.6848 keV, and
  // divided by 20 that is 1.03424.
  EXPECT_NEAR(block.entries[0].factor, 2048 * 10.1 * 0.001 / 20.0, 1e-12);
  EXPECT_EQ(block.entries[0].offset, 15.0);

  // Without an energy range there is no factor: nothing is stored.
  s.energy = 0.0;
  EXPECT_FALSE(AssignInstrumentCal(s));
  block.ReadRegistry("MCA", 1);
  EXPECT_EQ(block.entries.size(), 2u);
}

}  // namespace
