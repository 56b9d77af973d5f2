// Exchange formats on a spectrum: text, XML ".dat", Kepler ".spc", Artax.
#include <gtest/gtest.h>

#include <ctime>

#include "velrixeds/spectrum.h"

using namespace velrixeds;

namespace {

// The values are chosen to strain the writers: a count above the signed 32-bit range, fractional
// calibration and times that must come back exactly, and a source name with characters that XML
// reserves.
Spectrum Measured() {
  Spectrum s;
  s.gain = 19.95;
  s.offset = -12.5;
  s.counts = {0, 5, 1200, 4000000000u, 7};
  s.countTime = 120.5;
  s.liveTime = 100.25;
  s.source.voltage = 40;
  s.source.current = 0.5;
  s.source.spectrumName = "Rh tube <50 kV> & filter";
  s.optics.sampleIncident = 45;
  s.optics.sampleTakeoff = 35;
  s.optics.detectorRotation = 80;
  return s;
}

}  // namespace

TEST(SpectrumExchange, TextRoundTripResetsTheDisplayRange) {
  const Spectrum s = Measured();
  std::string text = ExportText(s);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  text.push_back('\0');  // files of the older program end with a zero byte
  Spectrum r;
  ASSERT_TRUE(ImportText(text, r));
  EXPECT_EQ(r.counts, s.counts);
  EXPECT_EQ(r.gain, s.gain);
  EXPECT_EQ(r.offset, s.offset);
  // The upper display limit is the end of the last channel: -12.5 + 5 * 19.95 = 87.25 eV.
  EXPECT_EQ(r.displayRange[1], r.offset + 5 * r.gain);
  // The largest count from 500 eV on: here only the last channel.
  EXPECT_EQ(r.displayRange[3], 7.0);
}

TEST(SpectrumExchange, XmlExportImportsAgain) {
  const Spectrum s = Measured();
  const std::string xml = ExportXML(s);
  // A result of 0 from rfind with start 0 means that the text begins with this string. The CR LF
  // line ends are part of what is fixed here.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\r\n<Data>\r\n<Items>\r\n<qwe0>\r\n<Sources>\r\n<", 0), 0u);
  // The large count has to appear unsigned. Written as a signed 32-bit number it would come out
  // negative, and the reader turns negative counts into 0.
  EXPECT_NE(xml.find("<DetectorData>0;5;1200;4000000000;7</DetectorData>"), std::string::npos);
  EXPECT_EQ(xml.find("<Rh tube"), std::string::npos);  // the name is a valid element name
  Spectrum r;
  std::string error;
  ASSERT_TRUE(ImportXML(xml, r, &error)) << error;
  EXPECT_EQ(r.counts, s.counts);
  EXPECT_EQ(r.gain, s.gain);
  EXPECT_EQ(r.offset, s.offset);
  EXPECT_EQ(r.countTime, s.countTime);
  EXPECT_EQ(r.liveTime, s.liveTime);
  EXPECT_EQ(r.source.spectrumName, s.source.spectrumName);
  EXPECT_EQ(r.source.voltage, 40);
  EXPECT_EQ(r.optics.sampleIncident, 45);
  EXPECT_EQ(r.optics.sampleTakeoff, 35);
  EXPECT_EQ(r.optics.detectorRotation, 80);
}

TEST(SpectrumExchange, XmlNames) {
  // The names cover what an element name cannot hold: nothing at all, spaces, markup characters, a
  // leading digit and non-ASCII bytes. Names already made of permitted characters, such as _x41_,
  // must also come back as they went in and not as some decoded text.
  for (const std::string name : {"", "_", "Rh", "a b", "x<y&z", "_x41_", "9lives", "Müller"}) {
    EXPECT_EQ(DecodeXmlName(EncodeXmlName(name)), name) << name;
    // The cast is needed because isalnum is undefined for negative values, which plain char can
    // hold for bytes outside ASCII.
    for (char c : EncodeXmlName(name)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') << name;
  }
}

TEST(SpectrumExchange, XmlReaderCases) {
  // Each case supplies just the part between this opening and the closing tags below, so the
  // surrounding structure is complete and the result depends on the body.
  const std::string head = "<?xml version=\"1.0\"?>\n<Data>\n<Items>\n<qwe0>\n";
  const std::string tail = "</qwe0>\n</Items>\n</Data>\n";
  struct Case {
    const char* what;
    std::string body;
    bool ok;
    std::vector<uint32_t> counts;
    // The expected rotation is the detector's Phi less the source's Phi, 30 - 10 = 20. Without a
    // source block the detector's value is taken as it is. A negative count such as -4 becomes 0.
    double rotation;
  } cases[] = {
      {"empty data: one channel of 0", "<Detectors><D><DetectorData></DetectorData></D></Detectors>", true, {0}, 0},
      {"rotation after source phi",
       "<Sources><S><Phi>10</Phi><Extra><In>1</In></Extra></S></Sources>"
       "<Detectors><D><Phi>30</Phi><DetectorData>1;-4;2</DetectorData></D></Detectors>",
       true, {1, 0, 2}, 20},
      {"no source block", "<Detectors><D><Phi>30</Phi><DetectorData>3</DetectorData></D></Detectors>", true, {3}, 30},
      {"block after the detector skipped", "<Detectors><D><DetectorData>3</DetectorData></D></Detectors><Valves><V/></Valves>", true, {3}, 0},
      {"unclosed detector", "<Detectors><D><DetectorData>3</DetectorData></Detectors>", false, {}, 0},
      {"stray closing tag", "</Items>", false, {}, 0},
      {"bad number", "<Detectors><D><Gain>abc</Gain></D></Detectors>", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spectrum r;
    // The reader leaves the rotation alone when no Phi is given, so it starts at 0 here to make
    // the expected values hold whatever the default is.
    r.optics.detectorRotation = 0;
    const bool ok = ImportXML(head + c.body + tail, r);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(r.counts, c.counts);
      EXPECT_EQ(r.optics.detectorRotation, c.rotation);
    }
  }
  Spectrum r;
  EXPECT_FALSE(ImportXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Data>", r));
}

namespace {

// Builds the older layout, where a value is known by its line and not by a key. The 20.5 is the
// gain in eV per channel, and the last two numbers before the channels are live time and real
// time. The channel part begins with its own count.
std::string KeplerOld(const std::string& date, const std::string& channels) {
  return "6\r\n\"Spectrum\"\r\n\"Brass sample\"\r\n\"x\"\r\n\"y\"\r\n\"Jo\"\r\n\"" + date +
         "\"\r\n1.5\r\n20.5\r\n3\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7.5\r\n8.5\r\n99.5\r\n100.5\r\n" + channels;
}

// Builds the newer layout of "key = value" lines. After the last key come bare numbers: the
// channel count 3, then the counts 4, -2 and 9.
std::string KeplerNew(const std::string& date) {
  return "Spectrum = Rev 1\nTitle = Brass\nSetup = s\nSample = x\nUser Name = Jo\nData Date = " + date +
         "\nCurrent Date = now\nevPerBin = 10\nBoard Type = 2\nPeaking Time = 1\nGap Time = 1\n"
         "Trigger Threshold = 1\nEnergy Threshold = 1\nHistogramBins = 3\nEvents = 12\n"
         "Input Count Rate = 1\nOutput Count Rate = 1\nLive Time = 50.5\nReal Time = 60\n"
         "Reset Interval = 1\n3\n4\n-2\n9\n";
}

// Breaks a time down in the local zone. The importer reads the date as local time, so converting
// back the same way keeps the checks independent of the zone the test runs in.
std::tm Local(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

TEST(SpectrumExchange, KeplerOlderRevision) {
  // The date may have doubled or single slashes, and both spellings must give the same time.
  for (const char* date : {"3//14//2001 10:20:30", "3/14/2001 10:20:30"}) {
    SCOPED_TRACE(date);
    Spectrum r;
    std::string error, warning;
    ASSERT_TRUE(ImportKepler(KeplerOld(date, "3\r\n10\r\n-1\r\n30\r\n"), r, &error, &warning)) << error;
    // The count of -1 is raised to 0, since channels are unsigned and would otherwise hold a huge
    // value.
    EXPECT_EQ(r.counts, (std::vector<uint32_t>{10, 0, 30}));
    EXPECT_EQ(r.gain, 20.5);
    EXPECT_EQ(r.offset, 0.0);
    EXPECT_EQ(r.liveTime, 99.5);
    EXPECT_EQ(r.countTime, 100.5);
    EXPECT_EQ(r.oper.name, "Jo");
    EXPECT_DOUBLE_EQ(r.energy, 3 * 20.5 * 0.001);
    const std::tm tm = Local(r.test.creationDate);
    // The C library counts years from 1900 and months from 0, so 101 and 2 stand for March 2001.
    EXPECT_EQ(tm.tm_year, 101);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_sec, 30);
    EXPECT_TRUE(warning.empty());
  }
  // A date that does not read is left unset, with a warning.
  Spectrum r;
  // Set to a known value first, so that the check after the import shows whether the unreadable
  // date wrote anything. The file also announces 0 channels, which is accepted.
  r.test.creationDate = 0;
  std::string warning;
  ASSERT_TRUE(ImportKepler(KeplerOld("yesterday", "0\r\n"), r, nullptr, &warning));
  EXPECT_EQ(r.test.creationDate, 0);
  EXPECT_FALSE(warning.empty());
  // More channels announced than the file holds.
  std::string error;
  // The announced count has to be checked against the data before space is made for it: a thousand
  // million channels of 4 bytes would need about 4 GB.
  EXPECT_FALSE(ImportKepler(KeplerOld("1/1/2000 0:0:0", "1000000000\r\n1\r\n"), r, &error));
  EXPECT_NE(error.find("1000000000"), std::string::npos);
}

TEST(SpectrumExchange, KeplerRevisionOne) {
  Spectrum r;
  std::string error;
  ASSERT_TRUE(ImportKepler(KeplerNew("Wednesday, Mar 14, 2001"), r, &error)) << error;
  EXPECT_EQ(r.counts, (std::vector<uint32_t>{4, 0, 9}));
  EXPECT_EQ(r.gain, 10.0);
  EXPECT_EQ(r.liveTime, 50.5);
  EXPECT_EQ(r.countTime, 60.0);
  const std::tm tm = Local(r.test.creationDate);
  EXPECT_EQ(tm.tm_mday, 14);
  // This layout has a date without a time of day, and noon is filled in.
  EXPECT_EQ(tm.tm_hour, 12);

  std::string warning;
  // A day name of 300 characters tests the date reader with far more text than a normal name. The
  // import still succeeds and reports the date by a warning.
  const std::string longDay(300, 'x');
  ASSERT_TRUE(ImportKepler(KeplerNew(longDay + ", March 14, 2001"), r, &error, &warning)) << error;
  EXPECT_FALSE(warning.empty());
}

TEST(SpectrumExchange, KeplerRefusals) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"another revision", "Spectrum = Rev 2\nTitle = x\n"},
      {"version 5", "5\n\"Spectrum\"\n"},
      {"empty", ""},
      {"not a spectrum", "6\n\"Calibration\"\n"},
      {"missing key", "Spectrum = Rev 1\nTitle = x\nSample = y\n"},
      {"bad count", KeplerOld("1/1/2000 0:0:0", "2\r\n5\r\nfive\r\n")},
  };
  for (const Case& c : cases) {
    // The target starts filled, so a reader that stores values before it has accepted the whole
    // text would be noticed by the comparison at the end. The bad count, for example, turns up
    // after a complete and valid header.
    Spectrum r = Measured();
    const Spectrum before = r;
    std::string error;
    EXPECT_FALSE(ImportKepler(c.text, r, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(r != before, 0) << c.what;
  }
}

TEST(SpectrumExchange, ArtaxSetsCalibrationAndEnergy) {
  std::string text;
  // Each row gives an energy in keV and a count, starting at 0.1 keV in steps of 0.02.
  for (int i = 0; i < 2048; ++i) text += std::to_string(0.1 + 0.02 * i) + "," + std::to_string(i % 50) + "\r\n";
  Spectrum r;
  std::string error;
  ASSERT_TRUE(ImportArtax(text, r, &error)) << error;
  EXPECT_EQ(r.GetNPts(), 2048u);
  EXPECT_NEAR(r.gain, 20.0, 1e-9);
  // The step of 0.02 keV becomes a gain of 20 eV. The first row's energy is taken as the offset
  // itself, 100 eV. Were it taken as the centre of channel 0, the offset would be 90.
  EXPECT_NEAR(r.offset, 100.0, 1e-9);
  EXPECT_NEAR(r.energy, 2048 * 20.0 * 0.001, 1e-9);
}
