/*
 * Exercises the database layer by writing records to SQLite files and checking them through
 * DatabaseStruct bindings and through separate SQL queries. TestRecord describes its fields and
 * nested lists as one flat item list and hands its values over through GetProperty and
 * SetProperty. The fixture provides a path in a temporary folder and collects the messages that
 * would otherwise be shown. Its Store builds the tables and adds records, after which a test opens
 * its own binding on the same file. The last test needs no database: it copies struct members by
 * their offsets.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>

#include "kolmmfc/database.h"
#include "kolmmfc/modutil.h"
#include "test_support.h"

namespace {

// The defaulted comparison is exact for the energy and ordered for the symbols; SameContent relies
// on it to compare whole peak lists.
struct Peak {
  double energy = 0;
  std::vector<std::string> elements;
  bool operator==(const Peak&) const = default;
};

// One entry of a flat layout. A header's count is the number of entries after it that belong to
// its sub-table, nested headers included: Peaks has 3, for Energy, Elements and Symbol.
struct Item {
  std::string name;
  int type;
  unsigned count;  // > 0 for a sub-table header
};

// A spectrum-like record: fields of every type, a list of peaks and, in each
// peak, a list of element symbols. The item list is data so that a test can
// describe an older layout of the same record.
class TestRecord : public DBaseDataStruct {
public:
  // Positions matter to the tests: entries 0 to 5 are the plain fields, which one test keeps with
  // resize(6), and Energy is item 7, where another injects a failure.
  static std::vector<Item> FullLayout() {
    return {{"Name", DBaseText, 0},   {"Count", DBaseLong, 0},    {"Value", DBaseDouble, 0},
            {"Flag", DBaseBoolean, 0}, {"Notes", DBaseMemo, 0},   {"Blob", DBaseBinary, 0},
            {"Peaks", 0, 3},           {"Energy", DBaseDouble, 0}, {"Elements", 0, 1},
            {"Symbol", DBaseText, 0}};
  }
  // No notes, and peaks without elements.
  static std::vector<Item> OldLayout() {
    // Value, Flag and Blob are absent too, so the inspection test expects them among the missing
    // columns.
    return {{"Name", DBaseText, 0}, {"Count", DBaseLong, 0}, {"Peaks", 0, 1}, {"Energy", DBaseDouble, 0}};
  }

  // The main table's name is a parameter so that a test can use one full of SQL punctuation, or
  // one the database does not have.
  explicit TestRecord(std::vector<Item> layout = FullLayout(), std::string mainTable = "Spectra")
      : layout_(std::move(layout)), mainTable_(std::move(mainTable)) {}

  std::string name;
  int count = 0;
  double value = 0;
  bool flag = false;
  std::string notes;
  std::vector<uint8_t> blob;
  std::vector<Peak> peaks;
  std::function<void(unsigned item, const unsigned* indices)> onGet;  // to inject failures

  // Doubles are compared exactly, so a value such as 0.1 must come back bit for bit. lastFlagValue
  // is left out, because only reading sets it and a written record would then differ from its
  // copy.
  bool SameContent(const TestRecord& o) const {
    return name == o.name && count == o.count && value == o.value && flag == o.flag && notes == o.notes &&
           blob == o.blob && peaks == o.peaks;
  }

  unsigned GetNItems() const override { return static_cast<unsigned>(layout_.size()); }
  bool GetPropertyProps(unsigned item, unsigned& count, DBasePropertyInfo& info) const override {
    if (item >= layout_.size()) return false;
    info.name = layout_[item].name;
    info.type = layout_[item].type;
    count = layout_[item].count;
    return true;
  }
  // Fills in the name and type, then the one value member that suits the field. A header's value
  // is the length of its list. idx[0] picks the peak and idx[1] the element within it: for
  // Sample(2), Symbol at {1, 0} is "Cu".
  bool GetProperty(unsigned item, unsigned& n, const unsigned* idx, DBasePropertyInfo& info) const override {
    if (!GetPropertyProps(item, n, info)) return false;
    // Runs before the value is fetched, so an exception thrown here ends the write at exactly the
    // chosen item and index.
    if (onGet) onGet(item, idx);
    const std::string& f = info.name;
    if (f == "Name") info.strValue = name;
    else if (f == "Count") info.longValue = count;
    else if (f == "Value") info.dblValue = value;
    else if (f == "Flag") info.longValue = flag ? 1 : 0;
    else if (f == "Notes") info.strValue = notes;
    else if (f == "Blob") info.binValue = blob;
    else if (f == "Peaks") info.longValue = static_cast<int32_t>(peaks.size());
    else if (f == "Energy") info.dblValue = peaks[idx[0]].energy;
    else if (f == "Elements") info.longValue = static_cast<int32_t>(peaks[idx[0]].elements.size());
    else if (f == "Symbol") info.strValue = peaks[idx[0]].elements[idx[1]];
    return true;
  }
  // Goes by info.name and ignores the item number, so the caller must have set the name. A list's
  // length must arrive before its entries, because resize makes the slots that Energy and Symbol
  // are then stored in; it also cuts off entries left from earlier content.
  bool SetProperty(unsigned, const unsigned* idx, const DBasePropertyInfo& info) override {
    const std::string& f = info.name;
    if (f == "Name") name = info.strValue;
    else if (f == "Count") count = info.longValue;
    else if (f == "Value") value = info.dblValue;
    else if (f == "Flag") { flag = info.longValue != 0; lastFlagValue = info.longValue; }
    else if (f == "Notes") notes = info.strValue;
    else if (f == "Blob") blob = info.binValue;
    else if (f == "Peaks") peaks.resize(static_cast<size_t>(info.longValue));
    else if (f == "Energy") peaks[idx[0]].energy = info.dblValue;
    else if (f == "Elements") peaks[idx[0]].elements.resize(static_cast<size_t>(info.longValue));
    else if (f == "Symbol") peaks[idx[0]].elements[idx[1]] = info.strValue;
    return true;
  }
  // Any item that is not one of the two headers, plain fields and negative numbers included, gets
  // the main table.
  std::string GetTableName(int item) const override {
    if (IsHeader(item, "Peaks")) return "Peaks";
    if (IsHeader(item, "Elements")) return "Peak Elements";
    return mainTable_;
  }
  // The main key's name also appears as a column in Peaks, where the tests use it to pick out one
  // spectrum's peaks.
  std::string GetIndexFieldName(int item) const override {
    if (IsHeader(item, "Peaks")) return "Peak Key";
    if (IsHeader(item, "Elements")) return "Element Key";
    return "Spectrum Key";
  }
  std::string GetIndexName(int item) const override {
    if (IsHeader(item, "Peaks")) return "Peak Index";
    if (IsHeader(item, "Elements")) return "Element Index";
    return "PrimaryKey";
  }
  void Default() override {
    name.clear();
    count = 0;
    value = 0;
    flag = false;
    notes.clear();
    blob.clear();
    peaks.clear();
  }
  // The cast is unchecked, so the other record must be a TestRecord as well.
  int operator!=(const DBaseDataStruct& other) const override {
    return !SameContent(static_cast<const TestRecord&>(other));
  }

  // The raw number SetProperty received for Flag. The bool turns every nonzero value into true and
  // could not show whether 1 or -1 came back.
  int32_t lastFlagValue = 0;

private:
  // The range is tested before layout_ is indexed, so any item number may be passed. Item 0 never
  // counts as a header.
  bool IsHeader(int item, const char* name) const {
    return item > 0 && static_cast<size_t>(item) < layout_.size() && layout_[item].count > 0 &&
           layout_[item].name == name;
  }
  std::vector<Item> layout_;
  std::string mainTable_;
};

// The text holds a CR LF pair and non-ASCII letters, and the blob has zero bytes at both ends, so
// handling either as plain C strings would show up as a difference.
TestRecord Sample(int peaks) {
  TestRecord r;
  r.name = "Brass standard";
  r.count = 4096;
  r.value = 0.1;
  r.flag = true;
  r.notes = "Measured at 40 kV\r\nsecond line, Größe µm";
  r.blob = {0, 1, 2, 255, 0};
  // Deliberately not sorted: the stored order must come back.
  const double energies[] = {8.04, 1.49, 6.40, 17.48, 0.52};
  // Peaks at even positions get one element and those at odd positions two, which the row counts
  // below build on: Sample(5) has 1 + 2 + 1 + 2 + 1 = 7 element rows.
  for (int i = 0; i < peaks; ++i)
    r.peaks.push_back({energies[i % 5], i % 2 ? std::vector<std::string>{"Cu", "Zn"} : std::vector<std::string>{"Fe"}});
  return r;
}

// Uses a read-only connection of its own, so it sees what has been committed to the file, not what
// a binding holds. Returns the first column of the first row, or -1 if there is none, which keeps
// a failed query apart from a count of 0.
int64_t CountRows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  int64_t n = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

class DatabaseTest : public ::testing::Test {
protected:
  // The handler captures this fixture, so TearDown has to put the previous one back before the
  // object goes away.
  void SetUp() override {
    previous_ = SetMessageHandler([this](MessageKind, const std::string& text, const std::string& caption) {
      messages_.push_back(caption + ": " + text);
    });
    path_ = temp_.File("Database.db");
  }
  void TearDown() override { SetMessageHandler(previous_); }

  // Stores records in a new database; answers their keys.
  std::vector<int64_t> Store(const std::vector<TestRecord>& records) {
    // The tables follow the first record's layout, so the list must not be empty and the other
    // records must share that layout.
    EXPECT_TRUE(records.front().BuildTables(path_)) << (messages_.empty() ? "" : messages_.back());
    DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
    binding.Open(path_);
    std::vector<int64_t> keys;
    for (const auto& r : records) {
      // Each record needs its own AddNew before WriteDB; CurrentKey then gives the key of the row
      // just added.
      binding.AddNew();
      r.WriteDB(binding);
      keys.push_back(binding.CurrentKey());
    }
    return keys;
  }

  TempFolder temp_;
  std::string path_;
  std::vector<std::string> messages_;
  MessageHandler previous_;
};

TEST_F(DatabaseTest, NestedRecordRoundTripKeepsValuesAndOrder) {
  TestRecord written = Sample(5);
  auto keys = Store({written});

  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  // Opening puts the binding on the first record, so no seek is needed before reading.
  ASSERT_EQ(binding.CurrentKey(), keys[0]);
  TestRecord read;
  read.ReadDB(binding);
  EXPECT_TRUE(read.SameContent(written));
  EXPECT_EQ(read.lastFlagValue, -1);  // a true boolean reads back as -1
}

TEST_F(DatabaseTest, EmptyTextAndBinaryAreStoredAsNullAndReadBackEmpty) {
  TestRecord written = Sample(1);
  written.name.clear();
  written.blob.clear();
  // One element with an empty symbol is not the same as no elements: it must still produce a row,
  // with NULL in Symbol.
  written.peaks[0].elements = {""};
  Store({written});
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Spectra WHERE Name IS NULL AND Blob IS NULL"), 1);
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM \"Peak Elements\" WHERE Symbol IS NULL"), 1);

  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  // Starts out filled with other data, so reading has to clear the name and blob and shrink three
  // peaks to one rather than merely leave defaults alone.
  TestRecord read = Sample(3);
  read.ReadDB(binding);
  EXPECT_TRUE(read.SameContent(written));
}

TEST_F(DatabaseTest, RewritingAShorterListLeavesOnlyItsRows) {
  TestRecord other = Sample(3);
  TestRecord record = Sample(5);
  auto keys = Store({other, record});

  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  // The binding opens on the first record; without this seek the write would replace the wrong
  // one.
  ASSERT_TRUE(binding.SeekDBase(keys[1]));
  record.peaks.resize(2);
  record.WriteDB(binding);

  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Peaks WHERE \"Spectrum Key\" = " + std::to_string(keys[1])), 2);
  // The other spectrum's three peaks must survive, which shows that only rows with the rewritten
  // record's key were deleted.
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Peaks WHERE \"Spectrum Key\" = " + std::to_string(keys[0])), 3);
  // The elements of the three dropped peaks went with them: 1 + 2 + (other: 1 + 2 + 1).
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM \"Peak Elements\""), 3 + 4);

  TestRecord read;
  read.ReadDB(binding);
  EXPECT_TRUE(read.SameContent(record));
}

TEST_F(DatabaseTest, DeletingARecordCascadesToItsSubTableRows) {
  auto keys = Store({Sample(4), Sample(2)});
  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  // The first record has 4 peaks with 1 + 2 + 1 + 2 = 6 elements, the second 2 peaks with 3, so
  // the counts after the deletion tell which rows went.
  ASSERT_EQ(binding.CurrentKey(), keys[0]);
  binding.Delete();
  EXPECT_EQ(binding.CurrentKey(), keys[1]);  // moved on to the next record

  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Peaks"), 2);
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM \"Peak Elements\""), 3);
  binding.Delete();
  EXPECT_TRUE(binding.HasNoRecords());
  // With no record left there is no current key, which is reported as -1.
  EXPECT_EQ(binding.CurrentKey(), -1);
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM \"Peak Elements\""), 0);
}

TEST_F(DatabaseTest, FailedWriteLeavesTheStoredRecordWhole) {
  TestRecord original = Sample(5);
  Store({original});
  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);

  TestRecord changed = Sample(5);
  changed.name = "changed";
  changed.peaks.resize(4);
  // Fails half-way through the new peak rows, after the old ones were deleted.
  changed.onGet = [](unsigned item, const unsigned* idx) {
    // Item 7 is Energy in the full layout and idx[0] == 2 the third peak, so two new peaks have
    // already been handed over when this throws.
    if (item == 7 && idx[0] == 2) throw std::runtime_error("instrument stopped answering");
  };
  EXPECT_THROW(changed.WriteDB(binding), std::runtime_error);

  TestRecord read;
  read.ReadDB(binding);
  // The name and all five peaks must be the old ones: the deletion and the partial insert have to
  // be undone together.
  EXPECT_TRUE(read.SameContent(original)) << read.name << " " << read.peaks.size();
  // The binding stays usable.
  changed.onGet = nullptr;
  // Repeats the same write without the failure, which would not work if the first attempt had left
  // a transaction open.
  changed.WriteDB(binding);
  read.ReadDB(binding);
  EXPECT_TRUE(read.SameContent(changed));
}

TEST_F(DatabaseTest, VerifyTablesAddsNewColumnsAndSubTablesAndKeepsData) {
  TestRecord old(TestRecord::OldLayout());
  old.name = "old spectrum";
  old.count = 7;
  old.peaks = {{3.3, {}}, {1.1, {}}, {2.2, {}}};
  ASSERT_TRUE(old.BuildTables(path_));
  {
    // The inner scope destroys this binding before the tables are verified.
    DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
    binding.Open(path_);
    binding.AddNew();
    old.WriteDB(binding);
  }

  TestRecord current;
  ASSERT_TRUE(current.VerifyTables(path_)) << (messages_.empty() ? "" : messages_.back());
  ASSERT_TRUE(current.VerifyTables(path_));  // a second check changes nothing

  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  current.ReadDB(binding);
  EXPECT_EQ(current.name, "old spectrum");
  EXPECT_EQ(current.count, 7);
  // Rows that existed before the Notes column was added have no value in it, which reads as empty
  // text.
  EXPECT_TRUE(current.notes.empty());
  ASSERT_EQ(current.peaks.size(), 3u);
  // The old peaks keep their unsorted order and come back with no elements, since their sub-table
  // is new.
  EXPECT_EQ(current.peaks[0], (Peak{3.3, {}}));
  EXPECT_EQ(current.peaks[2], (Peak{2.2, {}}));

  // The new layout is fully usable on the verified database.
  current.notes = "added later";
  // Writes elements under a peak from the old database, which needs both the added Peak Key column
  // and the new Peak Elements table.
  current.peaks[1].elements = {"Ti", "V"};
  current.WriteDB(binding);
  TestRecord read;
  read.ReadDB(binding);
  EXPECT_TRUE(read.SameContent(current));
}

TEST_F(DatabaseTest, RecordWithoutSubTablesGivesOneTableWithKeyIndexAndColumns) {
  std::vector<Item> flat = TestRecord::FullLayout();
  // Keeps Name to Blob and drops everything from the Peaks header on, leaving no sub-table.
  flat.resize(6);
  TestRecord record(flat);
  ASSERT_TRUE(record.BuildTables(path_));
  // SQLite itself creates sqlite_sequence when a table uses AUTOINCREMENT, so it is not counted as
  // one of the record's tables.
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), 1);
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'PrimaryKey'"), 1);
  // Six fields plus the key column.
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM pragma_table_info('Spectra')"), 7);
  // Here CountRows returns a value, not a count: pk is a column's 1-based place in the primary
  // key, and 0 for a column outside it.
  EXPECT_EQ(CountRows(path_, "SELECT pk FROM pragma_table_info('Spectra') WHERE name = 'Spectrum Key'"), 1);
}

TEST_F(DatabaseTest, NavigationMovesBetweenRecordsInKeyOrder) {
  auto keys = Store({Sample(1), Sample(1), Sample(1)});
  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  EXPECT_TRUE(binding.CheckIsFirst());
  EXPECT_FALSE(binding.CheckIsLast());
  binding.PositionDBase(DBasePrevious);  // at the first: stays
  EXPECT_EQ(binding.CurrentKey(), keys[0]);
  binding.PositionDBase(DBaseNext);
  EXPECT_EQ(binding.CurrentKey(), keys[1]);
  binding.PositionDBase(DBaseLast);
  EXPECT_EQ(binding.CurrentKey(), keys[2]);
  EXPECT_TRUE(binding.CheckIsLast());
  binding.PositionDBase(DBaseNext);  // at the last: stays
  EXPECT_EQ(binding.CurrentKey(), keys[2]);
  EXPECT_TRUE(binding.IsValid());
  binding.PositionDBase(DBaseFirst);
  EXPECT_EQ(binding.CurrentKey(), keys[0]);

  EXPECT_TRUE(binding.SeekDBase(keys[1]));
  EXPECT_EQ(binding.CurrentKey(), keys[0]);  // a seek leaves the current key
  // Asks for a key beyond the largest one stored, so the seek has nothing to find.
  EXPECT_FALSE(binding.SeekDBase(keys[2] + 100));
  EXPECT_TRUE(binding.VerifyRecord() == false);  // standing on keys[1], current key keys[0]
  // Unlike a seek, this moves the position and the current key together, so VerifyRecord holds
  // again.
  binding.PositionDBase(DBaseLast);
  EXPECT_TRUE(binding.VerifyRecord());
  binding.Delete();  // the last one: moves back
  EXPECT_EQ(binding.CurrentKey(), keys[1]);
  EXPECT_FALSE(binding.HasNoRecords());
}

TEST_F(DatabaseTest, SubTableElementsThroughTheBinding) {
  auto keys = Store({Sample(2)});
  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  binding.OpenSubTable("Peaks");
  EXPECT_TRUE(binding.HasSubTableElement());
  // The new element is added, filled through SubTable() and stored by UpdateSubTable, all between
  // opening and closing the sub-table.
  binding.AddSubTableElement();
  SetDBDouble("Energy", 9.9, binding.SubTable());
  binding.UpdateSubTable();
  binding.CloseSubTable();
  // No peak from Sample has the energy 9.9, so only the added row can match. The test never set
  // its Spectrum Key; the binding has to supply it.
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Peaks WHERE Energy = 9.9 AND \"Spectrum Key\" = " +
                                 std::to_string(keys[0])),
            1);
  // Removes the two original peaks and the added one, and their element rows must go with them.
  binding.DeleteSubTable("Peaks");
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Peaks"), 0);
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM \"Peak Elements\""), 0);
}

TEST_F(DatabaseTest, NamesAndValuesNeverBecomeSql) {
  // The quote, bracket and semicolon would end a quoted name early if it were pasted into a
  // statement unescaped.
  TestRecord record(TestRecord::FullLayout(), "Spe\"ctra]; DROP TABLE x");
  record.name = "'); DROP TABLE \"Peaks\"; --";
  ASSERT_TRUE(record.BuildTables(path_));
  DatabaseStruct binding("Spe\"ctra]; DROP TABLE x", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  binding.AddNew();
  record.WriteDB(binding);
  TestRecord read(TestRecord::FullLayout(), "Spe\"ctra]; DROP TABLE x");
  read.ReadDB(binding);
  EXPECT_EQ(read.name, record.name);
  // The record has no peaks, so 0 means that the table still exists and is empty; had it been
  // dropped, the query would fail and give -1.
  EXPECT_EQ(CountRows(path_, "SELECT count(*) FROM Peaks"), 0);
}

TEST_F(DatabaseTest, FieldReadersTellMissingFieldsFromEmptyOnes) {
  Store({Sample(1)});
  DatabaseStruct binding("Spectra", "PrimaryKey", "Spectrum Key");
  binding.Open(path_);
  std::string text = "kept";
  // Reading a field that does not exist throws, while IsPropValid answers the same question with
  // false.
  EXPECT_THROW(GetDBStr("No Such Field", text, binding.MainTable()), DatabaseError);
  EXPECT_FALSE(IsPropValid("No Such Field", binding.MainTable()));
  EXPECT_TRUE(IsPropValid("Name", binding.MainTable()));
  int n = 0;
  GetDBLong("count", n, binding.MainTable());  // field names compare case-insensitively
  EXPECT_EQ(n, 4096);
}

// Reads the file's bytes, to show that an inspection changed nothing.
std::string FileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DatabaseTest, InspectionTellsForeignOlderAndCurrentDatabasesApartWithoutChangingThem) {
  using Schema = DBaseDataStruct::Schema;
  TestRecord old(TestRecord::OldLayout());
  ASSERT_TRUE(old.BuildTables(path_));
  // Another program's database, in the rollback journal mode it chose.
  const std::string other = temp_.File("other.db");
  {
    // This table shares the name Spectra and a Name column with ours but has no Spectrum Key, so
    // matching names alone must not make a database count as older.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Spectra (Name TEXT); INSERT INTO Spectra VALUES ('theirs')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Taken after the connection is closed, so the bytes are final before the inspection begins.
  const std::string otherBytes = FileBytes(other);
  const std::string text = temp_.File("notes.txt");
  // The temporary stream is destroyed at the end of this statement, which writes the text out
  // before the file is inspected.
  std::ofstream(text) << "not a database at all";
  const std::string olderBytes = FileBytes(path_);

  TestRecord current;
  // A column missing from an existing table is listed as table.column, a missing sub-table by its
  // name alone, without its columns. The order counts, because the lists are compared as vectors.
  // Peak Key is missing because the old peaks had no sub-table that needed it.
  const struct {
    std::string path;
    Schema schema;
    std::vector<std::string> missing;
  } cases[] = {
      {path_, Schema::Older,
       {"Spectra.Value", "Spectra.Flag", "Spectra.Notes", "Spectra.Blob", "Peaks.Peak Key", "Peak Elements"}},
      {other, Schema::Foreign, {}},
      {text, Schema::Foreign, {}},
      {temp_.File("missing.db"), Schema::Foreign, {}},
  };
  for (const auto& c : cases) {
    const DBaseDataStruct::SchemaReport report = current.InspectTables(c.path);
    EXPECT_EQ(report.schema, c.schema) << c.path;
    EXPECT_EQ(report.missing, c.missing) << c.path;
    // A reason must be given for a foreign database and left empty for the others.
    EXPECT_EQ(report.reason.empty(), c.schema != Schema::Foreign) << c.path << ": " << report.reason;
  }
  EXPECT_EQ(FileBytes(path_), olderBytes);
  EXPECT_EQ(FileBytes(other), otherBytes);
  // SQLite keeps a "-wal" file beside a database in write-ahead mode; finding none shows that the
  // inspection left the other program's journal mode alone.
  EXPECT_FALSE(std::filesystem::exists(other + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(temp_.File("missing.db")));
  EXPECT_EQ(FileBytes(text), "not a database at all");

  // A backup reads the database as it is; the layout is then brought up to
  // date in the original only.
  const std::string backup = temp_.File("Database.backup.db");
  std::string error;
  ASSERT_TRUE(BackupDatabase(path_, backup, &error)) << error;
  ASSERT_TRUE(current.VerifyTables(path_));
  // Only the original was verified, so it is now current while the copy made beforehand still has
  // the older layout.
  EXPECT_EQ(current.InspectTables(path_).schema, Schema::Current);
  EXPECT_EQ(current.InspectTables(backup).schema, Schema::Older);
  EXPECT_FALSE(BackupDatabase(path_, backup, &error)) << "an existing backup is never overwritten";
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(DatabaseTest, BuildAndVerifyReportDatabaseErrors) {
  TestRecord record;
  ASSERT_TRUE(record.BuildTables(path_));
  EXPECT_FALSE(record.BuildTables(path_));  // the file exists already
  // The successful build reported nothing and the failed one exactly one message.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Database Error: (", 0), 0u) << messages_[0];

  TestRecord otherMain(TestRecord::FullLayout(), "Other Table");
  EXPECT_FALSE(otherMain.VerifyTables(path_));  // no main table: not created by a check
  // Verifying must not create the file, which simply opening it for writing could do.
  EXPECT_FALSE(record.VerifyTables(temp_.File("missing.db")));
  EXPECT_FALSE(std::filesystem::exists(temp_.File("missing.db")));

  std::vector<Item> deep;
  // Six headers nested in one another: the counts run from 6 down to 1, since Level0 covers five
  // more levels and the leaf, and Level5 only the leaf.
  for (int level = 0; level < 6; ++level) deep.push_back({"Level" + std::to_string(level), 0, unsigned(6 - level)});
  deep.push_back({"Leaf", DBaseText, 0});
  TestRecord tooDeep(deep);
  EXPECT_FALSE(tooDeep.BuildTables(temp_.File("deep.db")));
  // The refused layout must not leave a half-made database behind.
  EXPECT_FALSE(std::filesystem::exists(temp_.File("deep.db")));
}

TEST(PropertyValue, CopiesRecordMembersByOffset) {
  struct Plain {
    std::string text;
    double number;
    int32_t count;
    bool flag;
  } rec{"Fe Ka", 6.4, 12, true};
  // Each entry ties a field's type to its offset within Plain, so one pair of functions can serve
  // members of different types.
  const PropertyProps props[] = {{"Text", DBaseText, static_cast<int>(offsetof(Plain, text)), 0},
                                 {"Number", DBaseDouble, static_cast<int>(offsetof(Plain, number)), 0},
                                 {"Count", DBaseLong, static_cast<int>(offsetof(Plain, count)), 0},
                                 {"Flag", DBaseBoolean, static_cast<int>(offsetof(Plain, flag)), 0}};
  // Every member starts out different from its counterpart in rec, so one that was not copied
  // would fail its check.
  Plain copy{"", 0, 0, false};
  for (const auto& p : props) {
    DBasePropertyInfo info;
    // Reads the member from rec into a fresh info, then stores it at the same offset in copy.
    GetPropertyValue(info, p, &rec);
    SetPropertyValue(info, p, &copy);
  }
  EXPECT_EQ(copy.text, rec.text);
  EXPECT_EQ(copy.number, rec.number);
  EXPECT_EQ(copy.count, rec.count);
  EXPECT_EQ(copy.flag, rec.flag);
}

}  // namespace
