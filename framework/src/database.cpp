/*
 * Stores a tree-shaped record in SQLite and reads it back: one row of a main table plus rows of
 * nested sub-tables, laid out by a flat list of items. A connection owns the cached statements and
 * a savepoint guard makes each write one unit. Record sets keep a list of rowids, load the current
 * row on demand and collect edits until they are updated. A binding object ties the main and sub
 * record sets to the current key. The record type walks its items to create, check, write or read
 * tables, recursing wherever an item heads a sub-table. Errors travel as DatabaseError.
 */
#include "kolmmfc/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kolmmfc/modutil.h"
#include "platform/numbers.h"

namespace {

// Compares byte by byte after a length check. The unsigned char cast is needed because tolower is
// undefined for negative char values, which bytes above 127 would be where char is signed.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Text and memo fields both fall to the default, TEXT. Booleans share INTEGER with longs because
// they are stored as -1 or 0.
const char* ColumnType(int type) {
  switch (type) {
    case DBaseDouble: return "REAL";
    case DBaseLong:
    case DBaseBoolean: return "INTEGER";
    case DBaseBinary: return "BLOB";
    default: return "TEXT";
  }
}

[[noreturn]] void Misuse(const std::string& text) { throw DatabaseError(SQLITE_MISUSE, text); }

// Text and blobs are bound with SQLITE_STATIC, so SQLite keeps only a pointer: the value must
// outlive the step that uses it. Update meets this by clearing its pending values after the step.
// An empty vector goes in as a zero-length blob, since binding a null data pointer would store
// NULL instead.
void Bind(DBConnection& db, sqlite3_stmt* stmt, int index, const DBValue& value) {
  int rc = SQLITE_OK;
  if (auto* i = std::get_if<int64_t>(&value))
    rc = sqlite3_bind_int64(stmt, index, *i);
  else if (auto* d = std::get_if<double>(&value))
    rc = sqlite3_bind_double(stmt, index, *d);
  else if (auto* s = std::get_if<std::string>(&value))
    rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
  else if (auto* b = std::get_if<std::vector<uint8_t>>(&value))
    rc = b->empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                    : sqlite3_bind_blob64(stmt, index, b->data(), b->size(), SQLITE_STATIC);
  else
    rc = sqlite3_bind_null(stmt, index);
  if (rc != SQLITE_OK) db.Fail("Binding a value");
}

// Maps SQLite's storage class of this one cell, not the declared column type, to the matching
// variant alternative; NULL gives the empty one. The bytes are copied, because SQLite's pointers
// die at the next step or reset. The length is asked for after the text pointer, so that it counts
// the bytes of that same UTF-8 form.
DBValue ColumnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return DBValue(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return DBValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return DBValue(std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
      auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
      return DBValue(std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt, i)));
    }
    default: return DBValue();
  }
}

// Doubles are cut toward zero, so 2.9 becomes 2. NULL and blobs give 0, which is why KeyValue
// tests for an empty value before it calls this.
int64_t AsInt64(const DBValue& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (auto* s = std::get_if<std::string>(&v)) return platform::Atoi(*s);
  return 0;
}

// An empty key must stop the work here: turned into 0 it would silently tie sub-table rows to a
// key that no parent row supplied.
int64_t KeyValue(DBRecordset& rs, const std::string& field) {
  const DBValue& v = rs.GetValue(field);
  if (std::holds_alternative<std::monostate>(v))
    throw DatabaseError(SQLITE_MISMATCH, "The key field \"" + field + "\" of table \"" + rs.Table() +
                                             "\" is empty");
  return AsInt64(v);
}

// Levels count from 0, so with the limit itself as level this already throws. The index arrays in
// WriteDB and ReadDB have exactly that many entries, so the check must come before indices[level]
// is touched.
void CheckDepth(int level) {
  if (level >= kDBaseMaxDepth)
    throw DatabaseError(SQLITE_ERROR, "The record's sub-tables nest deeper than " +
                                          std::to_string(kDBaseMaxDepth) + " levels");
}

}  // namespace

DatabaseError::DatabaseError(int code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

// Wraps a name in double quotes and doubles each quote inside it, so a"b becomes "a""b". Table and
// column names cannot be bound as parameters, so every name put into SQL text here has to pass
// through this.
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// --- DBConnection ----------------------------------------------------------

DBConnection::~DBConnection() { Close(); }

// Drops whatever was open before, then opens and configures the file. If a later step fails the
// connection is closed again before the exception leaves, so callers see either a usable
// connection or a closed one.
void DBConnection::Open(const std::string& path, OpenMode mode) {
  Close();
  // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new empty database; only
  // CreateNew adds that flag, after making sure that nothing exists at the path.
  int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
  if (mode == OpenMode::CreateNew) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
      throw DatabaseError(SQLITE_CANTOPEN, "The database \"" + path + "\" already exists");
    flags |= SQLITE_OPEN_CREATE;
  }
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  // SQLite usually hands out a handle even when opening fails. It carries the error text and still
  // has to be closed, so the message is copied first; closing a null handle does nothing.
  if (rc != SQLITE_OK) {
    std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    throw DatabaseError(rc, "Cannot open the database \"" + path + "\": " + message);
  }
  db_ = handle;
  path_ = path;
  sqlite3_extended_result_codes(db_, 1);
  // Waits up to 5000 milliseconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  try {
    // SQLite applies this setting per connection, so it is repeated at each open. Without it the
    // ON DELETE CASCADE clauses of the sub-tables would have no effect.
    Exec("PRAGMA foreign_keys = ON");
    // A read-only connection skips the journal settings, as changing the journal mode may write to
    // the file. The count still forces the schema to be read, because opening alone does not look
    // at the contents.
    if (mode == OpenMode::ReadOnly) {
      Exec("SELECT count(*) FROM sqlite_master");
      return;
    }
    // Write-ahead logging: a commit is atomic and costs no file creation or
    // fsync of its own (NORMAL syncs at checkpoints); an interrupted write
    // still leaves the last committed records whole.
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = NORMAL");
    // Reading the schema here tells a file that is no database at once.
    Exec("SELECT count(*) FROM sqlite_master");
  } catch (...) {
    Close();
    throw;
  }
}

// Statements are finalized before the handle is closed, since they belong to it. Every pointer
// handed out by Prepare is dead afterwards. Calling this on a closed connection is harmless.
void DBConnection::Close() {
  for (auto& entry : statements_) sqlite3_finalize(entry.second);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Reads the error code and text from the connection, so it has to run before another SQLite call
// on the same handle replaces them. It always throws.
void DBConnection::Fail(const std::string& context) {
  if (!db_) throw DatabaseError(SQLITE_MISUSE, context + ": the database is not open");
  throw DatabaseError(sqlite3_extended_errcode(db_), context + ": " + sqlite3_errmsg(db_));
}

void DBConnection::Exec(const std::string& sql) {
  if (!db_) Misuse("The database is not open");
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

// Returns one shared statement per SQL text, owned by the connection; callers must not finalize
// it. Asking for the same text again resets it and drops its bindings, so a caller has to copy the
// rows it needs before anything else prepares that text. Varying values belong in parameters, or
// each value would add a cache entry.
sqlite3_stmt* DBConnection::Prepare(const std::string& sql) {
  if (!db_) Misuse("The database is not open");
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK)
    Fail(sql);
  statements_.emplace(sql, stmt);
  return stmt;
}

// True means a row is waiting and the statement stays active, so a caller that stops early must
// reset it. At the end of the rows the statement is already reset, and its column data is gone.
bool DBConnection::Step(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(stmt);
    return false;
  }
  // The SQL text serves as context for the message. Resetting a failed statement reports the same
  // error again, so Fail still finds the right code on the connection.
  std::string sql = sqlite3_sql(stmt) ? sqlite3_sql(stmt) : "";
  sqlite3_reset(stmt);
  Fail(sql);
}

bool DBConnection::TableExists(const std::string& table) {
  sqlite3_stmt* stmt =
      Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  bool found = Step(stmt);
  // A match leaves the statement standing on its row, which would keep a read open; the reset ends
  // it.
  sqlite3_reset(stmt);
  return found;
}

std::vector<std::string> DBConnection::Columns(const std::string& table) {
  sqlite3_stmt* stmt = Prepare("SELECT name FROM pragma_table_info(?1)");
  sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::string> names;
  while (Step(stmt)) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  return names;
}

bool DBConnection::ColumnExists(const std::string& table, const std::string& column) {
  for (const auto& name : Columns(table))
    if (EqualNoCase(name, column)) return true;
  return false;
}

// --- DBTransaction -----------------------------------------------------------

DBTransaction::DBTransaction(DBConnection& db) : db_(db) { db_.Exec("SAVEPOINT kolmmfc_record"); }

// Undoes the work unless Commit succeeded. ROLLBACK TO leaves the savepoint itself in place, so
// RELEASE must follow to end it. It calls sqlite3_exec directly and ignores the result, because
// Exec would throw from a destructor.
DBTransaction::~DBTransaction() {
  if (done_ || !db_.IsOpen()) return;
  db_.NoteRollback();
  sqlite3_exec(db_.Handle(), "ROLLBACK TO kolmmfc_record; RELEASE kolmmfc_record", nullptr, nullptr,
               nullptr);
}

// done_ is set after the release, so if the release throws the destructor still rolls back.
void DBTransaction::Commit() {
  db_.Exec("RELEASE kolmmfc_record");
  done_ = true;
}

// --- DBRecordset ---------------------------------------------------------------

DBRecordset::~DBRecordset() = default;

void DBRecordset::RequireOpen() const {
  if (!db_) Misuse("The record set is not open");
}

// Reads all rowids up front and fetches field values later, row by row. The order is therefore
// fixed at opening, and rows that others insert afterwards do not show up. Without an order column
// the rows come by rowid.
void DBRecordset::Open(DBConnection& db, const std::string& table, const std::string& orderColumn) {
  Close();
  std::string order = orderColumn.empty() ? "rowid" : QuoteIdentifier(orderColumn);
  sqlite3_stmt* stmt =
      db.Prepare("SELECT rowid FROM " + QuoteIdentifier(table) + " ORDER BY " + order);
  while (db.Step(stmt)) rows_.push_back(sqlite3_column_int64(stmt, 0));
  // The connection is stored only once the query has run, so a failing query leaves the set
  // closed.
  db_ = &db;
  table_ = table;
  columns_ = db.Columns(table);
  pos_ = 0;
}

// Like Open, but restricted to rows whose filter column holds the given value. The filter is
// remembered because DeleteAll must confine itself to the same rows.
void DBRecordset::OpenWhere(DBConnection& db, const std::string& table,
                            const std::string& filterColumn, int64_t filterValue) {
  Close();
  sqlite3_stmt* stmt = db.Prepare("SELECT rowid FROM " + QuoteIdentifier(table) + " WHERE " +
                                  QuoteIdentifier(filterColumn) + " = ?1 ORDER BY rowid");
  sqlite3_bind_int64(stmt, 1, filterValue);
  while (db.Step(stmt)) rows_.push_back(sqlite3_column_int64(stmt, 0));
  db_ = &db;
  table_ = table;
  filterColumn_ = filterColumn;
  filterValue_ = filterValue;
  columns_ = db.Columns(table);
  pos_ = 0;
}

void DBRecordset::Close() {
  db_ = nullptr;
  table_.clear();
  filterColumn_.clear();
  rows_.clear();
  columns_.clear();
  values_.clear();
  pending_.clear();
  pos_ = -1;
  deleted_ = false;
  loaded_ = false;
  mode_ = Mode::None;
  lastModified_ = -1;
}

// An empty set is at both ends at once, whatever the position. With three rows, positions 0 to 2
// are rows, 3 is past the end and -1 is before the start.
bool DBRecordset::IsEOF() const noexcept { return rows_.empty() || pos_ >= static_cast<long>(rows_.size()); }
bool DBRecordset::IsBOF() const noexcept { return rows_.empty() || pos_ < 0; }
// deleted_ matters because after Delete the position already indexes the following row, which must
// not count as current before a move.
bool DBRecordset::HasCurrent() const noexcept { return db_ && !IsEOF() && !IsBOF() && !deleted_; }

void DBRecordset::MoveFirst() {
  RequireOpen();
  pos_ = 0;
  deleted_ = loaded_ = false;
}

// On an empty set the result would be -1, so the position is put back to 0, the value it also has
// after opening.
void DBRecordset::MoveLast() {
  RequireOpen();
  pos_ = static_cast<long>(rows_.size()) - 1;
  if (rows_.empty()) pos_ = 0;
  deleted_ = loaded_ = false;
}

// Stops at one past the last row, so further calls change nothing. After deleting B from A, B, C
// the position is still 1, where C now stands; clearing the flag is the whole move.
void DBRecordset::MoveNext() {
  RequireOpen();
  if (deleted_)
    deleted_ = false;  // the next row already stands where the deleted one was
  else if (pos_ < static_cast<long>(rows_.size()))
    ++pos_;
  loaded_ = false;
}

// Needs no special case for a deleted row: after B is removed from A, B, C, position 1 minus 1 is
// A, the row before the gap.
void DBRecordset::MovePrev() {
  RequireOpen();
  if (pos_ >= 0) --pos_;
  deleted_ = loaded_ = false;
}

// Looks the value up in the table first and then finds that rowid in the list. It returns false
// and leaves the position alone if there is no such row or if the row is not part of this set.
// Only the first row SQLite returns is considered, so the column should be unique.
bool DBRecordset::Seek(const std::string& column, int64_t value) {
  RequireOpen();
  sqlite3_stmt* stmt = db_->Prepare("SELECT rowid FROM " + QuoteIdentifier(table_) + " WHERE " +
                                    QuoteIdentifier(column) + " = ?1");
  sqlite3_bind_int64(stmt, 1, value);
  if (!db_->Step(stmt)) return false;
  int64_t rowid = sqlite3_column_int64(stmt, 0);
  sqlite3_reset(stmt);
  auto it = std::find(rows_.begin(), rows_.end(), rowid);
  if (it == rows_.end()) return false;
  pos_ = static_cast<long>(it - rows_.begin());
  deleted_ = loaded_ = false;
  return true;
}

// Goes to the row last stored by Update. Searching from the back finds a fresh insert at once, as
// Update appends it.
void DBRecordset::MoveLastModified() {
  RequireOpen();
  auto it = std::find(rows_.rbegin(), rows_.rend(), lastModified_);
  if (it == rows_.rend()) Misuse("No row of \"" + table_ + "\" was stored");
  // Turns the reverse iterator into an index: with four rows and a match at index 2, rend() - it
  // is 3, and minus 1 gives 2.
  pos_ = static_cast<long>(rows_.rend() - it) - 1;
  deleted_ = loaded_ = false;
}

int64_t DBRecordset::CurrentRowId() const {
  if (!HasCurrent()) Misuse("No current row in \"" + table_ + "\"");
  return rows_[static_cast<size_t>(pos_)];
}

// Fetches the whole current row by rowid into values_, whose entries run parallel to columns_. A
// row deleted from the table since the set was opened raises SQLITE_NOTFOUND, the one code Refresh
// turns into false.
void DBRecordset::Load() {
  int64_t rowid = CurrentRowId();
  sqlite3_stmt* stmt = db_->Prepare("SELECT * FROM " + QuoteIdentifier(table_) + " WHERE rowid = ?1");
  sqlite3_bind_int64(stmt, 1, rowid);
  if (!db_->Step(stmt))
    throw DatabaseError(SQLITE_NOTFOUND, "The current row of \"" + table_ + "\" no longer exists");
  int n = sqlite3_column_count(stmt);
  // The column count can change while the set is open, for example when CheckField adds a field.
  // The names are then taken again from the statement, so that ColumnIndex still matches the
  // values.
  if (static_cast<size_t>(n) != columns_.size()) {
    columns_.clear();
    for (int i = 0; i < n; ++i) columns_.emplace_back(sqlite3_column_name(stmt, i));
  }
  values_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) values_[static_cast<size_t>(i)] = ColumnValue(stmt, i);
  sqlite3_reset(stmt);
  loaded_ = true;
  loadedGeneration_ = db_->Generation();
}

// Forces a fresh read of the current row. False means there is no current row or it has vanished;
// any other database error goes on to the caller.
bool DBRecordset::Refresh() {
  loaded_ = false;
  if (!HasCurrent()) return false;
  try {
    Load();
    return true;
  } catch (const DatabaseError& e) {
    if (e.Code() == SQLITE_NOTFOUND) return false;
    throw;
  }
}

int DBRecordset::ColumnIndex(std::string_view column) {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualNoCase(columns_[i], column)) return static_cast<int>(i);
  return -1;
}

bool DBRecordset::HasColumn(std::string_view column) { return ColumnIndex(column) >= 0; }

// Loads the row on first use, and again when the connection's generation differs from the one it
// was loaded under. The reference points into values_, so it holds only until the next load or
// Close. Values set but not yet updated are not visible here.
const DBValue& DBRecordset::GetValue(std::string_view column) {
  RequireOpen();
  if (!loaded_ || loadedGeneration_ != db_->Generation()) Load();
  int i = ColumnIndex(column);
  if (i < 0)
    throw DatabaseError(SQLITE_ERROR, "Table \"" + table_ + "\" has no field \"" + std::string(column) + "\"");
  return values_[static_cast<size_t>(i)];
}

// Only switches the mode; the position stays and no row exists before Update. Pending values of an
// unfinished edit are dropped.
void DBRecordset::AddNew() {
  RequireOpen();
  mode_ = Mode::Add;
  pending_.clear();
}

void DBRecordset::Edit() {
  // Called for its check alone: it throws when there is no current row to edit.
  CurrentRowId();
  mode_ = Mode::Edit;
  pending_.clear();
}

void DBRecordset::CancelUpdate() {
  mode_ = Mode::None;
  pending_.clear();
}

// Collects the value until Update writes it. Setting a field twice replaces the earlier value,
// compared without regard to case, so a column appears at most once in the generated statement.
void DBRecordset::SetValue(std::string_view column, DBValue value) {
  RequireOpen();
  if (mode_ == Mode::None) Misuse("The record set of \"" + table_ + "\" is not being edited");
  if (!HasColumn(column))
    throw DatabaseError(SQLITE_ERROR, "Table \"" + table_ + "\" has no field \"" + std::string(column) + "\"");
  for (auto& entry : pending_)
    if (EqualNoCase(entry.first, column)) {
      entry.second = std::move(value);
      return;
    }
  pending_.emplace_back(std::string(column), std::move(value));
}

// Builds one INSERT or UPDATE from the pending values and runs it. If it throws, the mode and the
// pending values stay as they were, so the caller has to call CancelUpdate, as WriteDB does.
void DBRecordset::Update() {
  RequireOpen();
  if (mode_ == Mode::None) Misuse("The record set of \"" + table_ + "\" is not being edited");
  std::string sql;
  if (mode_ == Mode::Add) {
    if (pending_.empty()) {
      // An INSERT with an empty column list is not valid SQL; this form creates a row of defaults.
      // DatabaseStruct::AddNew relies on it to get a new key.
      sql = "INSERT INTO " + QuoteIdentifier(table_) + " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t i = 0; i < pending_.size(); ++i) {
        if (i) {
          names += ", ";
          marks += ", ";
        }
        names += QuoteIdentifier(pending_[i].first);
        marks += "?" + std::to_string(i + 1);
      }
      sql = "INSERT INTO " + QuoteIdentifier(table_) + " (" + names + ") VALUES (" + marks + ")";
    }
  } else {
    // An edit without changes runs no SQL but still records the row as last modified, because
    // WriteSubTable calls MoveLastModified on its parent right after such an update.
    if (pending_.empty()) {
      lastModified_ = CurrentRowId();
      mode_ = Mode::None;
      return;
    }
    sql = "UPDATE " + QuoteIdentifier(table_) + " SET ";
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (i) sql += ", ";
      sql += QuoteIdentifier(pending_[i].first) + " = ?" + std::to_string(i + 1);
    }
    // The rowid takes the parameter after the last value: two fields a and b give SET "a" = ?1,
    // "b" = ?2 WHERE rowid = ?3.
    sql += " WHERE rowid = ?" + std::to_string(pending_.size() + 1);
  }
  sqlite3_stmt* stmt = db_->Prepare(sql);
  for (size_t i = 0; i < pending_.size(); ++i) Bind(*db_, stmt, static_cast<int>(i + 1), pending_[i].second);
  if (mode_ == Mode::Edit) sqlite3_bind_int64(stmt, static_cast<int>(pending_.size() + 1), CurrentRowId());
  db_->Step(stmt);
  if (mode_ == Mode::Add) {
    lastModified_ = sqlite3_last_insert_rowid(db_->Handle());
    // A new row goes to the end of the list whatever the sort order, and becomes the current one,
    // so Edit can follow directly.
    rows_.push_back(lastModified_);
    pos_ = static_cast<long>(rows_.size()) - 1;
    deleted_ = false;
  } else {
    lastModified_ = CurrentRowId();
  }
  // The next read must come from the table, which may hold defaults or converted values that were
  // never in the pending list.
  loaded_ = false;
  mode_ = Mode::None;
  pending_.clear();
}

// Removes the row from the table and from the list but keeps the position, so there is no current
// row until one of the moves is called. An unfinished edit is discarded.
void DBRecordset::Delete() {
  int64_t rowid = CurrentRowId();
  CancelUpdate();
  sqlite3_stmt* stmt = db_->Prepare("DELETE FROM " + QuoteIdentifier(table_) + " WHERE rowid = ?1");
  sqlite3_bind_int64(stmt, 1, rowid);
  db_->Step(stmt);
  rows_.erase(rows_.begin() + pos_);
  deleted_ = true;
  loaded_ = false;
}

// With a filter only the rows matching it go; without one the whole table is emptied. Rows of
// deeper sub-tables follow through the cascading foreign keys.
void DBRecordset::DeleteAll() {
  RequireOpen();
  CancelUpdate();
  if (filterColumn_.empty()) {
    db_->Step(db_->Prepare("DELETE FROM " + QuoteIdentifier(table_)));
  } else {
    sqlite3_stmt* stmt = db_->Prepare("DELETE FROM " + QuoteIdentifier(table_) + " WHERE " +
                                      QuoteIdentifier(filterColumn_) + " = ?1");
    sqlite3_bind_int64(stmt, 1, filterValue_);
    db_->Step(stmt);
  }
  rows_.clear();
  pos_ = 0;
  deleted_ = loaded_ = false;
}

// --- Field helpers -------------------------------------------------------------

void SetDBStr(const char* field, std::string_view text, DBRecordset& rs) {
  rs.SetValue(field, text.empty() ? DBValue() : DBValue(std::string(text)));
}

void SetDBDouble(const char* field, double value, DBRecordset& rs) { rs.SetValue(field, DBValue(value)); }

void SetDBLong(const char* field, int value, DBRecordset& rs) {
  rs.SetValue(field, DBValue(static_cast<int64_t>(value)));
}

void SetDBBin(const char* field, const std::vector<uint8_t>& bytes, DBRecordset& rs) {
  rs.SetValue(field, bytes.empty() ? DBValue() : DBValue(bytes));
}

// Accepts whatever type the cell holds, since SQLite does not force a column to its declared type.
// Numbers are formatted, blob bytes are taken over as they are, and NULL clears the text.
void GetDBStr(const char* field, std::string& text, DBRecordset& rs) {
  const DBValue& v = rs.GetValue(field);
  if (auto* s = std::get_if<std::string>(&v))
    text = *s;
  else if (auto* i = std::get_if<int64_t>(&v))
    text = std::to_string(*i);
  else if (auto* d = std::get_if<double>(&v))
    text = platform::FormatG(*d, 17);
  else if (auto* b = std::get_if<std::vector<uint8_t>>(&v))
    text.assign(b->begin(), b->end());
  else
    text.clear();
}

void GetDBDouble(const char* field, double& value, DBRecordset& rs) {
  const DBValue& v = rs.GetValue(field);
  if (auto* d = std::get_if<double>(&v))
    value = *d;
  else if (auto* i = std::get_if<int64_t>(&v))
    value = static_cast<double>(*i);
  else if (auto* s = std::get_if<std::string>(&v))
    value = platform::Atof(*s);
  else
    value = 0.0;
}

// Values beyond 32 bits are held at the nearest limit instead of wrapping: 3000000000 becomes
// 2147483647.
void GetDBLong(const char* field, int& value, DBRecordset& rs) {
  int64_t v = AsInt64(rs.GetValue(field));
  value = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void GetDBBin(const char* field, std::vector<uint8_t>& bytes, DBRecordset& rs) {
  const DBValue& v = rs.GetValue(field);
  if (auto* b = std::get_if<std::vector<uint8_t>>(&v))
    bytes = *b;
  else if (auto* s = std::get_if<std::string>(&v))
    bytes.assign(s->begin(), s->end());
  else
    bytes.clear();
}

// The first two tests keep GetValue from throwing, so a missing row or field answers false just
// like a NULL.
bool IsPropValid(const char* field, DBRecordset& rs) {
  if (!rs.HasCurrent() || !rs.HasColumn(field)) return false;
  return !std::holds_alternative<std::monostate>(rs.GetValue(field));
}

// Deletes from the current row to the end and leaves earlier rows alone. MoveNext after each
// Delete only makes the following row current and skips nothing.
void DeleteRemainingRecords(DBRecordset& rs) {
  while (rs.HasCurrent()) {
    rs.Delete();
    rs.MoveNext();
  }
}

// Being unique, the index fails to build if the field already holds duplicates. IF NOT EXISTS goes
// by index name, so an index of that name is accepted as it is.
void BuildIndex(DBTableDef& table, const char* indexName, const char* field) {
  table.db->Exec("CREATE UNIQUE INDEX IF NOT EXISTS " + QuoteIdentifier(indexName) + " ON " +
                 QuoteIdentifier(table.name) + " (" + QuoteIdentifier(field) + ")");
}

// Adds the field if it is absent; the type of an existing one is not compared. Rows already in the
// table get NULL there, which the read helpers turn into empty text, zero or no bytes.
void CheckField(DBTableDef& table, const std::string& field, int type) {
  if (table.db->ColumnExists(table.name, field)) return;
  table.db->Exec("ALTER TABLE " + QuoteIdentifier(table.name) + " ADD COLUMN " + QuoteIdentifier(field) +
                 " " + ColumnType(type));
}

// The caller must have filled in info.name and info.type, which choose the column and the value
// member to fill.
void GetDatabaseProp(DBRecordset& rs, DBasePropertyInfo& info) {
  const char* field = info.name.c_str();
  switch (info.type) {
    case DBaseText:
    case DBaseMemo: GetDBStr(field, info.strValue, rs); break;
    case DBaseDouble: GetDBDouble(field, info.dblValue, rs); break;
    case DBaseLong: GetDBLong(field, info.longValue, rs); break;
    // Any nonzero number counts as true and becomes -1, the form SetDatabaseProp writes.
    case DBaseBoolean: info.longValue = AsInt64(rs.GetValue(field)) != 0 ? -1 : 0; break;
    case DBaseBinary: GetDBBin(field, info.binValue, rs); break;
    default: break;
  }
}

void SetDatabaseProp(const DBasePropertyInfo& info, DBRecordset& rs) {
  const char* field = info.name.c_str();
  switch (info.type) {
    case DBaseText:
    case DBaseMemo: SetDBStr(field, info.strValue, rs); break;
    case DBaseDouble: SetDBDouble(field, info.dblValue, rs); break;
    case DBaseLong: SetDBLong(field, info.longValue, rs); break;
    case DBaseBoolean: SetDBLong(field, info.longValue != 0 ? -1 : 0, rs); break;
    case DBaseBinary: SetDBBin(field, info.binValue, rs); break;
    default: break;
  }
}

// Copies a member out of a plain record by its byte offset. The type in props must match the
// member really at that offset, since the casts are unchecked. A null record leaves info
// untouched.
void GetPropertyValue(DBasePropertyInfo& info, const PropertyProps& props, const void* record) {
  if (!record) return;
  const char* member = static_cast<const char*>(record) + props.offset;
  info.type = props.type;
  switch (props.type) {
    case DBaseText:
    case DBaseMemo: info.strValue = *reinterpret_cast<const std::string*>(member); break;
    case DBaseDouble: info.dblValue = *reinterpret_cast<const double*>(member); break;
    case DBaseLong: info.longValue = *reinterpret_cast<const int32_t*>(member); break;
    case DBaseBoolean: info.longValue = *reinterpret_cast<const bool*>(member) ? 1 : 0; break;
    case DBaseBinary: info.binValue = *reinterpret_cast<const std::vector<uint8_t>*>(member); break;
    default: break;
  }
}

// The reverse of GetPropertyValue, with the same demand on offset and type. A boolean takes any
// nonzero longValue as true, so both the 1 set there and the -1 read from a table work.
void SetPropertyValue(const DBasePropertyInfo& info, const PropertyProps& props, void* record) {
  if (!record) return;
  char* member = static_cast<char*>(record) + props.offset;
  switch (props.type) {
    case DBaseText:
    case DBaseMemo: *reinterpret_cast<std::string*>(member) = info.strValue; break;
    case DBaseDouble: *reinterpret_cast<double*>(member) = info.dblValue; break;
    case DBaseLong: *reinterpret_cast<int32_t*>(member) = info.longValue; break;
    case DBaseBoolean: *reinterpret_cast<bool*>(member) = info.longValue != 0; break;
    case DBaseBinary: *reinterpret_cast<std::vector<uint8_t>*>(member) = info.binValue; break;
    default: break;
  }
}

// --- DatabaseStruct ------------------------------------------------------------

DatabaseStruct::DatabaseStruct(std::string table, std::string index, std::string keyField)
    : table_(std::move(table)), index_(std::move(index)), keyField_(std::move(keyField)) {}

// The record sets hold a pointer to database_, so they let go of it before the connection closes.
DatabaseStruct::~DatabaseStruct() {
  sub_.Close();
  main_.Close();
  database_.Close();
}

// Opens the file and the main table and takes the key of the first row. The sets are closed first
// because reopening the connection invalidates what they refer to.
void DatabaseStruct::Open(const std::string& path) {
  sub_.Close();
  main_.Close();
  database_.Open(path);
  // The records are ordered by the first field of the named index, which is
  // the key field for the layouts this layer builds.
  std::string order = keyField_;
  sqlite3_stmt* stmt = database_.Prepare("SELECT name FROM pragma_index_info(?1)");
  sqlite3_bind_text(stmt, 1, index_.c_str(), -1, SQLITE_TRANSIENT);
  // If the named index does not exist the query has no row and the key field stays the order. The
  // name is copied before the reset, which frees the column text.
  if (database_.Step(stmt)) {
    order = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_reset(stmt);
  }
  main_.Open(database_, table_, order);
  currentKey_ = -1;
  ReadCurrentKey();
}

std::string DatabaseStruct::GetDBaseName() const {
  if (!database_.IsOpen()) return {};
  const char* name = sqlite3_db_filename(database_.Handle(), "main");
  return name ? name : database_.Path();
}

// currentKey_ is what OpenSubTable and AddSubTableElement use to find their rows, so it has to be
// read again after the main table moves. -1 stands for no current row.
void DatabaseStruct::ReadCurrentKey() {
  currentKey_ = main_.HasCurrent() ? KeyValue(main_, keyField_) : -1;
}

// Previous and next stay put at either end instead of leaving the rows. If the table is empty the
// key is left unchanged.
void DatabaseStruct::PositionDBase(DBasePositionTypes where) {
  switch (where) {
    case DBaseFirst: main_.MoveFirst(); break;
    case DBaseLast: main_.MoveLast(); break;
    case DBasePrevious:
      if (!CheckIsFirst()) main_.MovePrev();
      break;
    case DBaseNext:
      if (!CheckIsLast()) main_.MoveNext();
      break;
  }
  if (main_.HasCurrent()) ReadCurrentKey();
}

// Moves the main table only; currentKey_ keeps its earlier value.
bool DatabaseStruct::SeekDBase(int64_t key) { return main_.Seek(keyField_, key); }

// Steps back, looks and steps forward again, so the position ends where it was. The step discards
// the loaded values, which the next read fetches anew. Without a current row the answer is true,
// which also keeps PositionDBase from moving.
bool DatabaseStruct::CheckIsFirst() {
  if (!main_.HasCurrent()) return true;
  main_.MovePrev();
  bool passed = main_.IsBOF();
  main_.MoveNext();
  return passed;
}

bool DatabaseStruct::CheckIsLast() {
  if (!main_.HasCurrent()) return true;
  main_.MoveNext();
  bool passed = main_.IsEOF();
  main_.MovePrev();
  return passed;
}

bool DatabaseStruct::IsValid() const { return main_.HasCurrent(); }

bool DatabaseStruct::HasNoRecords() const { return main_.IsEOF() && main_.IsBOF(); }

// Stores an empty row first so that SQLite assigns the key; the fields are filled in later by an
// edit, as in WriteDB.
void DatabaseStruct::AddNew() {
  main_.AddNew();
  main_.Update();
  main_.MoveLastModified();
  ReadCurrentKey();
}

// The row after the deleted one becomes current. If the last row was deleted, the new last row
// does; if none remain, the key becomes -1.
void DatabaseStruct::Delete() {
  main_.Delete();
  main_.MoveNext();
  if (main_.IsEOF() && main_.RowCount() > 0) main_.MoveLast();
  ReadCurrentKey();
}

// Reads the row from the file again, so it notices when the record has been deleted or its key
// changed since currentKey_ was taken.
bool DatabaseStruct::VerifyRecord() {
  if (!main_.HasCurrent() || !main_.Refresh()) return false;
  return KeyValue(main_, keyField_) == currentKey_;
}

// Picks the rows that belong to the current main record. The sub-table's linking column has the
// same name as the main table's key field, as CheckTable creates it.
void DatabaseStruct::OpenSubTable(const char* subTable) {
  sub_.OpenWhere(database_, subTable, keyField_, currentKey_);
}

// Starts a new row and links it to the current record; the caller then sets the other fields and
// finishes with UpdateSubTable.
void DatabaseStruct::AddSubTableElement() {
  sub_.AddNew();
  sub_.SetValue(keyField_, DBValue(currentKey_));
}

void DatabaseStruct::EditSubTableElement() { sub_.Edit(); }
void DatabaseStruct::UpdateSubTable() { sub_.Update(); }
void DatabaseStruct::CloseSubTable() { sub_.Close(); }
bool DatabaseStruct::HasSubTableElement() const { return sub_.IsOpen() && !sub_.IsEOF(); }
void DatabaseStruct::DeleteSubTableElements() { sub_.DeleteAll(); }

void DatabaseStruct::DeleteSubTable(const std::string& subTable) {
  OpenSubTable(subTable.c_str());
  DeleteSubTableElements();
  CloseSubTable();
}

// --- DBaseDataStruct -------------------------------------------------------------

bool DBaseDataStruct::BuildTables(const std::string& path) const { return MakeTables(path, true); }

bool DBaseDataStruct::VerifyTables(const std::string& path) const { return MakeTables(path, false); }

// Compares a file with the expected layout without changing it. Absent tables or fields make it
// older; a file that cannot be opened or read counts as foreign, with the error text as reason and
// any partial list dropped.
DBaseDataStruct::SchemaReport DBaseDataStruct::InspectTables(const std::string& path) const {
  SchemaReport report;
  try {
    DBConnection db;
    db.Open(path, DBConnection::OpenMode::ReadOnly);
    const std::string main = GetTableName(kDBaseMainTable);
    if (!db.TableExists(main)) {
      report.reason = "it has no table \"" + main + "\"";
      return report;
    }
    if (!db.ColumnExists(main, GetIndexFieldName(kDBaseMainTable))) {
      report.reason = "its table \"" + main + "\" has no field \"" + GetIndexFieldName(kDBaseMainTable) + "\"";
      return report;
    }
    // The test for zero items guards the subtraction, which would wrap round to the largest
    // unsigned value.
    if (GetNItems() > 0) CollectMissing(db, kDBaseMainTable, 0, GetNItems() - 1, 0, report.missing);
    report.schema = report.missing.empty() ? Schema::Current : Schema::Older;
  } catch (const std::exception& e) {
    report.schema = Schema::Foreign;
    report.missing.clear();
    report.reason = e.what();
  }
  return report;
}

// Walks the items first to last of one table and recurses for each sub-table. An absent table is
// listed by name alone, without its fields, and the walk does not go below it.
void DBaseDataStruct::CollectMissing(DBConnection& db, int tableItem, unsigned first, unsigned last, int level,
                                     std::vector<std::string>& missing) const {
  CheckDepth(level);
  const std::string table = GetTableName(tableItem);
  if (!db.TableExists(table)) {
    missing.push_back(table);
    return;
  }
  DBasePropertyInfo info;
  for (unsigned k = first; k <= last && k < GetNItems(); ++k) {
    unsigned m = 0;
    GetPropertyProps(k, m, info);
    // A count above zero marks the item as the header of a sub-table made of the next m items,
    // deeper ones included. A header at 3 with count 2 owns items 4 and 5; after the skip and the
    // loop's own step the walk goes on at 6. A table with sub-tables also needs its key field.
    if (m > 0) {
      if (!db.ColumnExists(table, GetIndexFieldName(tableItem))) missing.push_back(table + "." + GetIndexFieldName(tableItem));
      CollectMissing(db, static_cast<int>(k), k + 1, k + m, level + 1, missing);
      k += m;
    } else if (!db.ColumnExists(table, info.name)) {
      missing.push_back(table + "." + info.name);
    }
  }
}

// Returns false and, if asked, the error text instead of throwing. SQLite refuses a target file
// that already has content, so an earlier backup is not overwritten.
bool BackupDatabase(const std::string& path, const std::string& backup, std::string* error) {
  try {
    DBConnection db;
    db.Open(path, DBConnection::OpenMode::ReadOnly);
    // A consistent copy, also of what a write-ahead log still holds.
    sqlite3_stmt* stmt = db.Prepare("VACUUM INTO ?1");
    sqlite3_bind_text(stmt, 1, backup.c_str(), -1, SQLITE_TRANSIENT);
    db.Step(stmt);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

// Creates a new database or brings an existing one up to the layout, adding what is absent and
// deleting no field. All changes share one transaction, so a failure leaves an existing file's
// schema as it was. Database errors are shown to the user, and failure is returned as false.
bool DBaseDataStruct::MakeTables(const std::string& path, bool create) const {
  DBConnection db;
  bool created = false;
  try {
    db.Open(path, create ? DBConnection::OpenMode::CreateNew : DBConnection::OpenMode::Existing);
    // Set only after opening succeeded. If the file already existed, CreateNew has thrown before
    // this point, and the cleanup below must not remove that file.
    created = create;
    DBTransaction tx(db);
    DBTableDef main{&db, GetTableName(kDBaseMainTable)};
    std::string key = GetIndexFieldName(kDBaseMainTable);
    if (create) {
      db.Exec("CREATE TABLE " + QuoteIdentifier(main.name) + " (" + QuoteIdentifier(key) +
              " INTEGER PRIMARY KEY AUTOINCREMENT)");
    } else if (!db.TableExists(main.name)) {
      throw DatabaseError(SQLITE_ERROR, "The database has no table \"" + main.name + "\"");
    }
    EnsureKeyField(db, main, kDBaseMainTable);
    DBasePropertyInfo info;
    for (unsigned i = 0; i < GetNItems(); ++i) {
      unsigned count = 0;
      GetPropertyProps(i, count, info);
      if (count > 0) {
        VerifySubTable(db, main, kDBaseMainTable, i, count, 0);
        i += count;
      } else {
        CheckField(main, info.name, info.type);
      }
    }
    tx.Commit();
    return true;
  } catch (const DatabaseError& e) {
    ShowMessage(MessageKind::Error, "(" + std::to_string(e.Code()) + ") " + e.what(), "Database Error");
  } catch (const std::exception&) {
  }
  // The connection has to be closed before the file is removed, since Windows does not delete a
  // file that SQLite still holds open.
  db.Close();
  if (created) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // no half-built database stays behind
  }
  return false;
}

// A table that needs a key field it lacks (a sub-table that gained sub-tables
// of its own) is rebuilt with the key as its first column; the rows keep
// their order and their rowids, which become the keys.
void DBaseDataStruct::EnsureKeyField(DBConnection& db, DBTableDef& table, int item) const {
  std::string key = GetIndexFieldName(item);
  if (!db.ColumnExists(table.name, key)) {
    std::string quoted = QuoteIdentifier(table.name);
    std::string temp = QuoteIdentifier(table.name + " (rebuilt)");
    // Dropping a table drops its indexes, so their SQL is saved to be run again after the rename.
    // Indexes SQLite made itself have no SQL and are skipped.
    std::vector<std::string> indexSql;
    {
      sqlite3_stmt* stmt = db.Prepare(
          "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL");
      sqlite3_bind_text(stmt, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
      while (db.Step(stmt)) indexSql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    struct Reference {
      std::string from, table, to;
    };
    // The foreign keys are part of the old table's definition and would be lost with it, so they
    // are collected here and written back into the matching columns below.
    std::vector<Reference> references;
    {
      sqlite3_stmt* stmt = db.Prepare("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?1)");
      sqlite3_bind_text(stmt, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
      while (db.Step(stmt))
        references.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                              reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
    }
    std::string columns, definition = QuoteIdentifier(key) + " INTEGER PRIMARY KEY AUTOINCREMENT";
    sqlite3_stmt* stmt = db.Prepare("SELECT name, type FROM pragma_table_info(?1)");
    sqlite3_bind_text(stmt, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
    // All these queries are read to the end, which also resets them. SQLite would refuse to drop
    // the table while one was still active.
    while (db.Step(stmt)) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(name);
      definition += ", " + QuoteIdentifier(name) + " " + type;
      for (const auto& r : references)
        if (EqualNoCase(r.from, name))
          definition += " CONSTRAINT " + QuoteIdentifier(table.name + " Relation") + " REFERENCES " +
                        QuoteIdentifier(r.table) + " (" + QuoteIdentifier(r.to) +
                        ") ON UPDATE CASCADE ON DELETE CASCADE";
    }
    db.Exec("CREATE TABLE " + temp + " (" + definition + ")");
    // For a table T with columns K and A and the key Id this reads: INSERT INTO "T (rebuilt)"
    // ("Id", "K", "A") SELECT rowid, "K", "A" FROM "T" ORDER BY rowid.
    db.Exec("INSERT INTO " + temp + " (" + QuoteIdentifier(key) + (columns.empty() ? "" : ", ") + columns +
            ") SELECT rowid" + (columns.empty() ? "" : ", ") + columns + " FROM " + quoted + " ORDER BY rowid");
    db.Exec("DROP TABLE " + quoted);
    db.Exec("ALTER TABLE " + temp + " RENAME TO " + quoted);
    for (const auto& sql : indexSql) db.Exec(sql);
  }
  // Also runs for a table that already had the key, so an index that is absent gets built.
  BuildIndex(table, GetIndexName(item).c_str(), key.c_str());
}

// Fills in the table definition for the caller and creates the table if needed, with the linking
// column alone; VerifySubTable adds the others. Deleting a parent row or changing its key carries
// over to the linked rows.
void DBaseDataStruct::CheckTable(DBConnection& db, DBTableDef& table, int parent, unsigned header) const {
  table.db = &db;
  table.name = GetTableName(static_cast<int>(header));
  if (db.TableExists(table.name)) return;
  std::string parentTable = GetTableName(parent);
  std::string parentKey = GetIndexFieldName(parent);
  std::string relation = table.name + " Relation";
  db.Exec("CREATE TABLE " + QuoteIdentifier(table.name) + " (" + QuoteIdentifier(parentKey) +
          " INTEGER CONSTRAINT " + QuoteIdentifier(relation) + " REFERENCES " + QuoteIdentifier(parentTable) +
          " (" + QuoteIdentifier(parentKey) + ") ON UPDATE CASCADE ON DELETE CASCADE)");
  // Serves the lookup by parent key in OpenWhere and the cascades, which would otherwise scan the
  // whole table.
  db.Exec("CREATE INDEX " + QuoteIdentifier(relation) + " ON " + QuoteIdentifier(table.name) + " (" +
          QuoteIdentifier(parentKey) + ")");
}

// Brings one sub-table up to date and recurses for those inside it, with this table as the parent
// and its header as the parent item.
void DBaseDataStruct::VerifySubTable(DBConnection& db, DBTableDef& parent, int parentItem, unsigned header,
                                     unsigned count, int level) const {
  CheckDepth(level);
  // Must come before CheckTable: a foreign key needs a unique column on the parent side, and a
  // parent that was a leaf until now may lack its key field.
  EnsureKeyField(db, parent, parentItem);
  DBTableDef sub;
  CheckTable(db, sub, parentItem, header);
  DBasePropertyInfo info;
  for (unsigned k = header + 1; k <= header + count && k < GetNItems(); ++k) {
    unsigned m = 0;
    GetPropertyProps(k, m, info);
    if (m > 0) {
      VerifySubTable(db, sub, static_cast<int>(header), k, m, level + 1);
      k += m;
    } else {
      CheckField(sub, info.name, info.type);
    }
  }
}

// Writes the object into the current main row, which must exist. The guard is declared outside the
// try block, so on an exception it rolls back everything, sub-tables included.
void DBaseDataStruct::WriteDB(DatabaseStruct& binding) const {
  DBConnection& db = binding.Database();
  DBRecordset& main = binding.MainTable();
  DBTransaction tx(db);
  try {
    unsigned indices[kDBaseMaxDepth] = {};
    DBasePropertyInfo info;
    main.Edit();
    for (unsigned i = 0; i < GetNItems(); ++i) {
      unsigned count = 0;
      indices[0] = 0;
      GetProperty(i, count, indices, info);
      if (count > 0) {
        // The pending fields are stored before the sub-table is written, as WriteSubTable finds
        // its parent through the last modified row. Editing then starts again for the items that
        // follow, so one record may take several updates within the one transaction.
        main.Update();
        WriteSubTable(db, main, kDBaseMainTable, indices, 0, i);
        main.Edit();
        indices[0] = 0;
        i += count;
      } else {
        SetDatabaseProp(info, main);
      }
    }
    main.Update();
    tx.Commit();
  } catch (...) {
    // Drops the half-collected edit, so that its values do not remain in the shared record set
    // after the failure.
    main.CancelUpdate();
    throw;
  }
}

// Replaces all rows that belong to the parent's row: the old ones are deleted and the object's are
// inserted. The header item supplies the number of rows in longValue, and a negative count is
// taken as 0.
void DBaseDataStruct::WriteSubTable(DBConnection& db, DBRecordset& parent, int parentItem, unsigned* indices,
                                    int level, unsigned header) const {
  CheckDepth(level);
  DBasePropertyInfo info;
  unsigned n = 0;
  GetProperty(header, n, indices, info);
  unsigned rows = info.longValue > 0 ? static_cast<unsigned>(info.longValue) : 0;
  std::string parentKeyField = GetIndexFieldName(parentItem);
  // Makes the row just stored by the parent the current one, so that the key read next is the
  // right one, even when SQLite has only now assigned it.
  parent.MoveLastModified();
  int64_t parentKey = KeyValue(parent, parentKeyField);

  DBRecordset rs;
  rs.OpenWhere(db, GetTableName(static_cast<int>(header)), parentKeyField, parentKey);
  rs.DeleteAll();
  // The counter lives in the shared array, so GetProperty sees the full path to the element: {1,
  // 2} means the third row of a nested sub-table within the second row of the outer one.
  for (indices[level] = 0; indices[level] < rows; ++indices[level]) {
    rs.AddNew();
    rs.SetValue(parentKeyField, DBValue(parentKey));
    for (unsigned k = header + 1; k <= header + n && k < GetNItems(); ++k) {
      unsigned m = 0;
      GetProperty(k, m, indices, info);
      if (m > 0) {
        // The row must be in the table before its own sub-table can refer to its key. Update
        // leaves it as the current row, so Edit carries on with the same one.
        rs.Update();
        WriteSubTable(db, rs, static_cast<int>(header), indices, level + 1, k);
        rs.Edit();
        k += m;
      } else {
        SetDatabaseProp(info, rs);
      }
    }
    rs.Update();
  }
}

// Starts from the defaults, so a sub-table without rows keeps them. Reading begins at item first,
// which should not lie inside a sub-table, or its fields would be looked up in the main table. An
// exception can leave the object partly filled.
void DBaseDataStruct::ReadDB(DatabaseStruct& binding, unsigned first) {
  Default();
  DBConnection& db = binding.Database();
  DBRecordset& main = binding.MainTable();
  DBTransaction tx(db);  // one consistent view of the record
  unsigned indices[kDBaseMaxDepth] = {};
  DBasePropertyInfo info;
  for (unsigned i = first; i < GetNItems(); ++i) {
    unsigned count = 0;
    GetPropertyProps(i, count, info);
    if (count > 0) {
      ReadSubTable(db, main, kDBaseMainTable, indices, 0, i);
      // The walk through the rows left the row count here, so it goes back to 0 for the next item.
      indices[0] = 0;
      i += count;
    } else {
      GetDatabaseProp(main, info);
      SetProperty(i, indices, info);
    }
  }
  tx.Commit();
}

// Fills the object from the rows linked to the parent's current row, in rowid order, which is the
// order WriteSubTable inserted them. It uses a record set of its own, so the parent keeps its
// position during the recursion.
void DBaseDataStruct::ReadSubTable(DBConnection& db, DBRecordset& parent, int parentItem, unsigned* indices,
                                   int level, unsigned header) {
  CheckDepth(level);
  std::string parentKeyField = GetIndexFieldName(parentItem);
  int64_t parentKey = KeyValue(parent, parentKeyField);
  DBRecordset rs;
  rs.OpenWhere(db, GetTableName(static_cast<int>(header)), parentKeyField, parentKey);
  DBasePropertyInfo headerInfo;
  unsigned n = 0;
  GetPropertyProps(header, n, headerInfo);
  if (rs.RowCount() == 0) return;
  // The number of rows is not stored anywhere; it is counted here and passed on through the header
  // item before any field of a row is set.
  headerInfo.longValue = static_cast<int32_t>(rs.RowCount());
  indices[level] = 0;
  SetProperty(header, indices, headerInfo);
  DBasePropertyInfo info;
  // The record set and the index advance together, so row 0 fills element 0, row 1 element 1 and
  // so on.
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++indices[level]) {
    for (unsigned k = header + 1; k <= header + n && k < GetNItems(); ++k) {
      unsigned m = 0;
      GetPropertyProps(k, m, info);
      if (m > 0) {
        ReadSubTable(db, rs, static_cast<int>(header), indices, level + 1, k);
        k += m;
      } else {
        GetDatabaseProp(rs, info);
        SetProperty(k, indices, info);
      }
    }
  }
}
