// The database layer: document records kept in an SQLite database
// ("Database.db").
//
// A record class (DBaseDataStruct) describes its content as a numbered list
// of items. Each item is a field (one column) or a sub-table header that
// announces that the next n items belong to a sub-table; sub-tables nest
// (at most kDBaseMaxDepth levels). From that list the layer builds the
// tables (one main table with one row per record, and the sub-tables for the
// lists inside a record), adds what is missing to an existing database, and
// reads and writes one record with all its sub-table rows.
//
// Layout:
//  - The main table has the key GetIndexFieldName(0), an auto-increment
//    integer, and the unique index GetIndexName(0) on it.
//  - A sub-table of table P holds P's key in a column named like P's key
//    field, a foreign key with cascading update and delete (named
//    "<sub-table> Relation"), and an index on that column.
//  - A sub-table that has sub-tables of its own also has its own
//    auto-increment key GetIndexFieldName(header).
//  - Sub-table rows are read back in the order they were written.
//  - Empty texts and empty binary blocks are stored as NULL; booleans as
//    -1 (true) or 0.
//
// Every statement binds its values and quotes its identifiers. WriteDB
// writes one record in one transaction: a failure leaves the stored record
// as it was. Database failures raise DatabaseError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database engine: its result code and its message.
class DatabaseError : public std::runtime_error {
public:
  DatabaseError(int code, const std::string& message);
  int Code() const noexcept { return code_; }

private:
  int code_;
};

// Field type codes of DBasePropertyInfo and PropertyProps.
enum DBaseFieldType {
  DBaseText = 0,     // up to 255 characters in the Jet layout; not limited here
  DBaseMemo = 1,     // long text
  DBaseDouble = 2,
  DBaseLong = 3,     // 32-bit integer
  DBaseBoolean = 4,  // carried in the long value: -1 true, 0 false
  DBaseBinary = 5,   // a block of bytes
};

constexpr int kDBaseMaxDepth = 5;  // nesting levels of sub-tables
constexpr int kDBaseMainTable = -1;  // the item number that names the main table

// One stored value as the engine holds it.
using DBValue = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;

class DBConnection;

// A cursor over the rows of one table, optionally only those whose filter
// column equals a value, ordered by an order column (rowid for sub-tables).
// The rows are found when it opens; rows added through it join at the end.
class DBRecordset {
public:
  DBRecordset() = default;
  ~DBRecordset();
  DBRecordset(const DBRecordset&) = delete;
  DBRecordset& operator=(const DBRecordset&) = delete;

  // All rows of table ordered by orderColumn (empty: insertion order).
  void Open(DBConnection& db, const std::string& table, const std::string& orderColumn = {});
  // The rows whose filterColumn equals filterValue, in insertion order.
  void OpenWhere(DBConnection& db, const std::string& table, const std::string& filterColumn,
                 int64_t filterValue);
  void Close();
  bool IsOpen() const noexcept { return db_ != nullptr; }
  const std::string& Table() const noexcept { return table_; }

  // Navigation. IsEOF: past the last row (or empty); IsBOF: before the first.
  bool IsEOF() const noexcept;
  bool IsBOF() const noexcept;
  // A current row exists (not past either end, not deleted).
  bool HasCurrent() const noexcept;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrev();
  size_t RowCount() const noexcept { return rows_.size(); }
  // Moves to the row whose column equals value; false (position unchanged)
  // when there is none.
  bool Seek(const std::string& column, int64_t value);
  // Moves to the row last stored with Update.
  void MoveLastModified();
  // Re-reads the current row; false when it no longer exists.
  bool Refresh();

  // Editing: AddNew or Edit, SetValue for the fields, Update stores the row
  // (and makes it the current row). CancelUpdate drops the pending values.
  void AddNew();
  void Edit();
  void Update();
  void CancelUpdate();
  bool IsEditing() const noexcept { return mode_ != Mode::None; }
  // Deletes the current row; the position stays, with no current row.
  void Delete();
  // Deletes every row of the record set.
  void DeleteAll();

  // The current row's value of a column; throws when there is no current row
  // or no such column.
  const DBValue& GetValue(std::string_view column);
  bool HasColumn(std::string_view column);
  // Sets a column of the row being added or edited; throws when not editing
  // or when there is no such column.
  void SetValue(std::string_view column, DBValue value);
  int64_t CurrentRowId() const;

private:
  enum class Mode { None, Add, Edit };
  void Load();
  void RequireOpen() const;
  int ColumnIndex(std::string_view column);

  DBConnection* db_ = nullptr;
  std::string table_;
  std::string filterColumn_;
  int64_t filterValue_ = 0;
  std::vector<int64_t> rows_;  // rowids in order
  long pos_ = -1;              // -1 before the first, rows_.size() after the last
  bool deleted_ = false;       // the row at pos_ was deleted
  bool loaded_ = false;
  uint64_t loadedGeneration_ = 0;
  std::vector<std::string> columns_;
  std::vector<DBValue> values_;
  Mode mode_ = Mode::None;
  std::vector<std::pair<std::string, DBValue>> pending_;
  int64_t lastModified_ = -1;
};

// One open database file: the connection with foreign keys on and a cache
// of prepared statements.
class DBConnection {
public:
  // ReadOnly changes nothing in the file (not even its journal mode).
  enum class OpenMode { Existing, CreateNew, ReadOnly };
  DBConnection() = default;
  ~DBConnection();
  DBConnection(const DBConnection&) = delete;
  DBConnection& operator=(const DBConnection&) = delete;

  // CreateNew refuses a file that exists already.
  void Open(const std::string& path, OpenMode mode = OpenMode::Existing);
  void Close();
  bool IsOpen() const noexcept { return db_ != nullptr; }
  const std::string& Path() const noexcept { return path_; }
  sqlite3* Handle() const noexcept { return db_; }

  // Runs SQL text without results (schema statements, transactions).
  void Exec(const std::string& sql);
  // A prepared statement, reset and with its bindings cleared; owned by the
  // connection.
  sqlite3_stmt* Prepare(const std::string& sql);
  // Steps a statement; true for a row, false when done; throws on error.
  bool Step(sqlite3_stmt* stmt);
  [[noreturn]] void Fail(const std::string& context);

  // Counts the rollbacks, so that record sets drop rows they read before one.
  uint64_t Generation() const noexcept { return generation_; }
  void NoteRollback() noexcept { ++generation_; }

  bool TableExists(const std::string& table);
  bool ColumnExists(const std::string& table, const std::string& column);
  std::vector<std::string> Columns(const std::string& table);

private:
  sqlite3* db_ = nullptr;
  std::string path_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  uint64_t generation_ = 0;
};

// A transaction that rolls back unless committed (savepoints, so they nest).
class DBTransaction {
public:
  explicit DBTransaction(DBConnection& db);
  ~DBTransaction();
  void Commit();

private:
  DBConnection& db_;
  bool done_ = false;
};

// Quotes an SQL identifier: "name" with inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// --- Records -------------------------------------------------------------

// A field's name, type and value, as a record hands it to the layer.
struct DBasePropertyInfo {
  std::string name;
  int type = DBaseText;
  std::string strValue;
  int32_t longValue = 0;  // also booleans, and the row count of a header
  double dblValue = 0.0;
  std::vector<uint8_t> binValue;
};

// One entry of a record's static item table.
struct PropertyProps {
  const char* name;
  int type;      // DBaseFieldType
  int offset;    // byte offset of the member in the record
  int selector;  // interpreted by the deriving record
};

// A table the layer is building or checking.
struct DBTableDef {
  DBConnection* db = nullptr;
  std::string name;
};

// Field helpers on the current row of a record set (the writers in AddNew or
// Edit mode). NULL reads as empty or 0; a missing column or a failed read
// raises DatabaseError instead of giving plausible data.
void SetDBStr(const char* field, std::string_view text, DBRecordset& rs);
void SetDBDouble(const char* field, double value, DBRecordset& rs);
void SetDBLong(const char* field, int value, DBRecordset& rs);
void SetDBBin(const char* field, const std::vector<uint8_t>& bytes, DBRecordset& rs);
void GetDBStr(const char* field, std::string& text, DBRecordset& rs);
void GetDBDouble(const char* field, double& value, DBRecordset& rs);
void GetDBLong(const char* field, int& value, DBRecordset& rs);
void GetDBBin(const char* field, std::vector<uint8_t>& bytes, DBRecordset& rs);
// The field exists in the current row and is not NULL.
bool IsPropValid(const char* field, DBRecordset& rs);
// Deletes every row from the current one to the end.
void DeleteRemainingRecords(DBRecordset& rs);
// A unique index named indexName on the one field.
void BuildIndex(DBTableDef& table, const char* indexName, const char* field);
// Adds the column when the table has none of that name.
void CheckField(DBTableDef& table, const std::string& field, int type);
// Reads (writes) the field info names, by info's type; a type above 5 does
// nothing.
void GetDatabaseProp(DBRecordset& rs, DBasePropertyInfo& info);
void SetDatabaseProp(const DBasePropertyInfo& info, DBRecordset& rs);
// Copy a record member at props.offset into info and back, by props.type:
// 0 and 1 std::string, 2 double, 3 int32_t, 4 bool, 5 std::vector<uint8_t>.
void GetPropertyValue(DBasePropertyInfo& info, const PropertyProps& props, const void* record);
void SetPropertyValue(const DBasePropertyInfo& info, const PropertyProps& props, void* record);

// Which record DatabaseStruct::PositionDBase moves to.
enum DBasePositionTypes { DBaseFirst = 0, DBaseLast = 1, DBasePrevious = 2, DBaseNext = 3 };

// Binds a document to the main table and moves between its records.
class DatabaseStruct {
public:
  DatabaseStruct(std::string table, std::string index, std::string keyField);
  ~DatabaseStruct();
  DatabaseStruct(const DatabaseStruct&) = delete;
  DatabaseStruct& operator=(const DatabaseStruct&) = delete;

  // Opens the database and the main table ordered by its key; the current
  // key is that of the first record, or -1 for an empty table.
  void Open(const std::string& path);
  std::string GetDBaseName() const;

  void PositionDBase(DBasePositionTypes where);
  // Moves to the record with that key; false when there is none. The current
  // key is not changed.
  bool SeekDBase(int64_t key);
  bool CheckIsFirst();
  bool CheckIsLast();
  bool IsValid() const;
  bool HasNoRecords() const;
  // Adds an empty record (the engine gives its key), makes it current.
  void AddNew();
  // Deletes the current record (its sub-table rows go with it) and moves to
  // the next one, or the previous one at the end.
  void Delete();
  // Whether the current record still exists with the current key.
  bool VerifyRecord();

  // The sub-table rows of the current record.
  void OpenSubTable(const char* subTable);
  void AddSubTableElement();
  void EditSubTableElement();
  void UpdateSubTable();
  void CloseSubTable();
  bool HasSubTableElement() const;
  void DeleteSubTableElements();
  void DeleteSubTable(const std::string& subTable);

  int64_t CurrentKey() const noexcept { return currentKey_; }
  DBConnection& Database() noexcept { return database_; }
  DBRecordset& MainTable() noexcept { return main_; }
  DBRecordset& SubTable() noexcept { return sub_; }
  const std::string& TableName() const noexcept { return table_; }
  const std::string& KeyFieldName() const noexcept { return keyField_; }

private:
  void ReadCurrentKey();

  DBConnection database_;
  DBRecordset main_;
  DBRecordset sub_;
  std::string table_;
  std::string index_;
  std::string keyField_;
  int64_t currentKey_ = -1;
};

// A record kept in the database. The deriving record lists its items.
class DBaseDataStruct {
public:
  virtual ~DBaseDataStruct() = default;

  virtual unsigned GetNItems() const = 0;
  // The item's name and type into info; count is the number of items of the
  // sub-table when the item is a header, else 0.
  virtual bool GetPropertyProps(unsigned item, unsigned& count, DBasePropertyInfo& info) const = 0;
  // As GetPropertyProps, with the value: for a field the value in the row
  // that indices select (entry k: the row at nesting level k); for a header
  // the number of rows in longValue.
  virtual bool GetProperty(unsigned item, unsigned& count, const unsigned* indices,
                           DBasePropertyInfo& info) const = 0;
  // Stores info's value; for a header, longValue is the number of rows found
  // and the record sizes that list.
  virtual bool SetProperty(unsigned item, const unsigned* indices, const DBasePropertyInfo& info) = 0;
  // Names for a header item, or the main table's for any other number
  // (kDBaseMainTable, 0, ...).
  virtual std::string GetTableName(int item) const = 0;
  virtual std::string GetIndexFieldName(int item) const = 0;
  virtual std::string GetIndexName(int item) const = 0;
  virtual void Default() = 0;
  virtual int operator!=(const DBaseDataStruct& other) const = 0;

  // Create a new database file with the record's tables; false (with the
  // "Database Error" message shown) on failure.
  bool BuildTables(const std::string& path) const;
  // Add the missing tables and columns to an existing database, keeping its
  // data; false (with the message shown) on failure.
  bool VerifyTables(const std::string& path) const;
  // What an existing database holds for the record, read without changing
  // the file: not this record's database at all (no main table, or one
  // without its key field: another program's, or no database), or this
  // record's with fields or tables missing (an older layout), or complete.
  enum class Schema { Foreign, Older, Current };
  struct SchemaReport {
    Schema schema = Schema::Foreign;
    std::vector<std::string> missing;  // "table" or "table.field"
    std::string reason;                // why it is foreign
  };
  SchemaReport InspectTables(const std::string& path) const;
  // Write the record into the binding's current main record, rewriting all
  // its sub-table rows, in one transaction.
  void WriteDB(DatabaseStruct& binding) const;
  // Default(), then read the binding's current record from item first on.
  void ReadDB(DatabaseStruct& binding, unsigned first = 0);

protected:
  void CheckTable(DBConnection& db, DBTableDef& table, int parent, unsigned header) const;
  void VerifySubTable(DBConnection& db, DBTableDef& parent, int parentItem, unsigned header,
                      unsigned count, int level) const;
  void WriteSubTable(DBConnection& db, DBRecordset& parent, int parentItem, unsigned* indices,
                     int level, unsigned header) const;
  void ReadSubTable(DBConnection& db, DBRecordset& parent, int parentItem, unsigned* indices,
                    int level, unsigned header);

private:
  bool MakeTables(const std::string& path, bool create) const;
  void CollectMissing(DBConnection& db, int tableItem, unsigned first, unsigned last, int level,
                      std::vector<std::string>& missing) const;
  void EnsureKeyField(DBConnection& db, DBTableDef& table, int item) const;
};

// Writes a consistent copy of the database to backup (a new file), reading
// the database without changing it; false with the reason on failure.
bool BackupDatabase(const std::string& path, const std::string& backup, std::string* error = nullptr);
