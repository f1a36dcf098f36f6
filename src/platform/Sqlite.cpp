/*
 * Wraps the sqlite3 C API in owning handles: SqlDatabase::open yields a connection, and prepare
 * hands out one SqlStatement that keeps the raw connection pointer for its error text. Callers
 * bind by name, step with next() or run(), then read columns. Each failure comes back as a
 * SqlError value carrying the result code and sqlite's message. Column readers convert between
 * storage classes through the helpers at the top, which accept whole reals as integers and decimal
 * commas in text.
 */
#include "platform/Sqlite.h"

#include <sqlite3.h>

#include <QByteArray>

#include <cmath>
#include <limits>

namespace platform {

namespace {

// A null pointer or a non-positive byte count both give an empty QString.
QString fromUtf8(const unsigned char* text, int bytes) {
  if (text == nullptr || bytes <= 0) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// Only finite values with no fraction in [-2^63, 2^63) convert: 3.0 gives 3, while 2.5 and NaN
// give nullopt. -2^63 itself passes because only values below it are rejected.
std::optional<int64_t> wholeNumber(double v) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(v) || v != std::trunc(v) || v >= kLimit || v < -kLimit) return std::nullopt;
  return static_cast<int64_t>(v);
}

// Blank text gives nullopt. "3,5" fails the C-locale parse and, having one comma and no dot, is
// retried as "3.5", whereas "1,2,3" has two commas and fails. Infinite or NaN results are refused
// in both tries.
std::optional<double> parseReal(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);  // C locale: "." only
  if (ok && std::isfinite(v)) return v;
  // Decimal commas occur in data typed on Czech machines.
  if (t.count(u',') == 1 && !t.contains(u'.')) {
    QString swapped = t;
    swapped.replace(u',', u'.');
    const double w = swapped.toDouble(&ok);
    if (ok && std::isfinite(w)) return w;
  }
  return std::nullopt;
}

// A base-10 integer parse comes first; otherwise the real parse decides, so "42.0" and "42,0" give
// 42 while "4.5" gives nullopt.
std::optional<int64_t> parseInteger(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, 10);
  if (ok) return static_cast<int64_t>(v);
  if (const auto r = parseReal(t)) return wholeNumber(*r);
  return std::nullopt;
}

}  // namespace

// ---- statement ------------------------------------------------------------

void SqlStatement::Finalizer::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
}

// Takes ownership of stmt, which may be null; the Finalizer releases it when the statement is
// destroyed.
SqlStatement::SqlStatement(sqlite3* db, sqlite3_stmt* stmt, QString sql)
    : db_(db), stmt_(stmt), sql_(std::move(sql)) {}

SqlError SqlStatement::lastError(int rc, const char* doing) const {
  // The connection's message describes its latest failure, so it is preferred; without a
  // connection only the generic text for rc is available. The result reads like "running:
  // <message> (<sql>)".
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  return SqlError{rc, QStringLiteral("%1: %2 (%3)")
                          .arg(QString::fromUtf8(doing), QString::fromUtf8(message), sql_)};
}

int SqlStatement::parameterIndex(QStringView name) const {
  if (!stmt_) return 0;
  QString full = name.toString();
  if (full.isEmpty()) return 0;
  // A bare name gets the default prefix, so "id" is looked up as ":id" while "@id" stays as given.
  // sqlite returns 0 for an unknown name, which the bind methods report as SQLITE_RANGE.
  if (full[0] != u':' && full[0] != u'@' && full[0] != u'$') full.prepend(u':');
  return sqlite3_bind_parameter_index(stmt_.get(), full.toUtf8().constData());
}

std::optional<SqlError> SqlStatement::checkBind(int rc, QStringView name) const {
  if (rc == SQLITE_OK) return std::nullopt;
  return lastError(rc, QStringLiteral("binding %1").arg(name).toUtf8().constData());
}

std::optional<SqlError> SqlStatement::bind(QStringView name, const QString& text) {
  const int i = parameterIndex(name);
  if (i == 0)
    return SqlError{SQLITE_RANGE, QStringLiteral("no parameter %1 in: %2").arg(name, sql_)};
  // SQLITE_TRANSIENT makes sqlite copy the bytes, which is needed because utf8 is destroyed when
  // this method returns.
  const QByteArray utf8 = text.toUtf8();
  // The empty text stays text (not NULL): a zero-length non-null pointer.
  return checkBind(
      sqlite3_bind_text64(stmt_.get(), i, utf8.isNull() ? "" : utf8.constData(),
                          static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8),
      name);
}

std::optional<SqlError> SqlStatement::bind(QStringView name, int64_t value) {
  const int i = parameterIndex(name);
  if (i == 0)
    return SqlError{SQLITE_RANGE, QStringLiteral("no parameter %1 in: %2").arg(name, sql_)};
  return checkBind(sqlite3_bind_int64(stmt_.get(), i, value), name);
}

std::optional<SqlError> SqlStatement::bind(QStringView name, double value) {
  const int i = parameterIndex(name);
  if (i == 0)
    return SqlError{SQLITE_RANGE, QStringLiteral("no parameter %1 in: %2").arg(name, sql_)};
  return checkBind(sqlite3_bind_double(stmt_.get(), i, value), name);
}

std::optional<SqlError> SqlStatement::bindNull(QStringView name) {
  const int i = parameterIndex(name);
  if (i == 0)
    return SqlError{SQLITE_RANGE, QStringLiteral("no parameter %1 in: %2").arg(name, sql_)};
  return checkBind(sqlite3_bind_null(stmt_.get(), i), name);
}

std::optional<SqlError> SqlStatement::bind(QStringView name, const SqlValue& value) {
  // Dispatches on the variant's alternative; std::monostate falls through to binding NULL.
  if (const auto* i = std::get_if<int64_t>(&value)) return bind(name, *i);
  if (const auto* d = std::get_if<double>(&value)) return bind(name, *d);
  if (const auto* s = std::get_if<QString>(&value)) return bind(name, *s);
  return bindNull(name);
}

SqlResult<bool> SqlStatement::next() {
  if (!stmt_) return SqlError{SQLITE_MISUSE, QStringLiteral("statement not prepared")};
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error text is taken first, then the statement is reset, so a later next() starts it over
  // from the beginning.
  SqlError error = lastError(rc, "running");
  sqlite3_reset(stmt_.get());
  return error;
}

std::optional<SqlError> SqlStatement::run() {
  // Steps until SQLITE_DONE. Any rows the statement yields are discarded, and the first failing
  // step ends the run with its error.
  for (;;) {
    SqlResult<bool> row = next();
    if (!row) return row.error();
    if (!row.value()) return std::nullopt;
  }
}

void SqlStatement::reset() {
  if (stmt_) sqlite3_reset(stmt_.get());
}

int SqlStatement::columnCount() const {
  return stmt_ ? sqlite3_column_count(stmt_.get()) : 0;
}

QString SqlStatement::columnName(int index) const {
  if (index < 0 || index >= columnCount()) return {};
  return QString::fromUtf8(sqlite3_column_name(stmt_.get(), index));
}

int SqlStatement::columnIndex(QStringView name) const {
  // Column names are cached lower-cased on the first lookup and compared case-insensitively, so
  // "Name" finds a column named "NAME". A result without columns is rescanned on each call and
  // gives -1.
  if (columns_.empty()) {
    const int n = columnCount();
    columns_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) columns_.push_back(columnName(i).toLower());
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (QStringView(columns_[i]).compare(name, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

SqlType SqlStatement::type(int index) const {
  // An index out of range, including -1 from a missing name, reads as Null. This is how every
  // reader below returns empty or nullopt for an unknown column.
  if (index < 0 || index >= columnCount()) return SqlType::Null;
  switch (sqlite3_column_type(stmt_.get(), index)) {
    case SQLITE_INTEGER:
      return SqlType::Integer;
    case SQLITE_FLOAT:
      return SqlType::Real;
    case SQLITE_TEXT:
      return SqlType::Text;
    case SQLITE_BLOB:
      return SqlType::Blob;
    default:
      return SqlType::Null;
  }
}

SqlType SqlStatement::type(QStringView name) const {
  return type(columnIndex(name));
}

QString SqlStatement::text(int index) const {
  if (type(index) == SqlType::Null) return {};
  // The byte count is read after the text pointer, so sqlite's column_bytes reports the length of
  // that UTF-8 conversion; numbers come back in sqlite's own text form.
  const unsigned char* t = sqlite3_column_text(stmt_.get(), index);
  return fromUtf8(t, sqlite3_column_bytes(stmt_.get(), index));
}

QString SqlStatement::text(QStringView name) const {
  return text(columnIndex(name));
}

std::optional<int64_t> SqlStatement::integer(int index) const {
  switch (type(index)) {
    case SqlType::Integer:
      return static_cast<int64_t>(sqlite3_column_int64(stmt_.get(), index));
    // A real column yields an integer only when it is whole and in range: 7.0 gives 7, 7.5 gives
    // nullopt. Text is parsed, so " 12 " gives 12.
    case SqlType::Real:
      return wholeNumber(sqlite3_column_double(stmt_.get(), index));
    case SqlType::Text:
    case SqlType::Blob:
      return parseInteger(text(index));
    case SqlType::Null:
      break;
  }
  return std::nullopt;
}

std::optional<int64_t> SqlStatement::integer(QStringView name) const {
  return integer(columnIndex(name));
}

std::optional<double> SqlStatement::real(int index) const {
  switch (type(index)) {
    case SqlType::Integer:
      // Integers above 2^53 in magnitude may round in the conversion to double.
      return static_cast<double>(sqlite3_column_int64(stmt_.get(), index));
    case SqlType::Real: {
      const double v = sqlite3_column_double(stmt_.get(), index);
      if (std::isfinite(v)) return v;
      return std::nullopt;
    }
    case SqlType::Text:
    case SqlType::Blob:
      return parseReal(text(index));
    case SqlType::Null:
      break;
  }
  return std::nullopt;
}

std::optional<double> SqlStatement::real(QStringView name) const {
  return real(columnIndex(name));
}

SqlValue SqlStatement::value(int index) const {
  switch (type(index)) {
    case SqlType::Integer:
      return static_cast<int64_t>(sqlite3_column_int64(stmt_.get(), index));
    case SqlType::Real:
      return sqlite3_column_double(stmt_.get(), index);
    case SqlType::Text:
    case SqlType::Blob:
      // Blob bytes are returned through text(), decoded as UTF-8.
      return text(index);
    case SqlType::Null:
      break;
  }
  return std::monostate{};
}

SqlValue SqlStatement::value(QStringView name) const {
  return value(columnIndex(name));
}

// ---- database -------------------------------------------------------------

void SqlDatabase::Closer::operator()(sqlite3* db) const {
  // sqlite3_close_v2 accepts a null handle, so an empty SqlDatabase is destroyed without effect.
  sqlite3_close_v2(db);
}

SqlResult<SqlDatabase> SqlDatabase::open(const QString& path, Mode mode) {
  // Extended result codes are requested, so SqlError::code carries the detailed code.
  int flags = SQLITE_OPEN_EXRESCODE;
  switch (mode) {
    case Mode::ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case Mode::ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case Mode::ReadWriteCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
  SqlDatabase db;
  // The handle is owned before the result is checked, because sqlite may allocate one even when
  // opening fails; returning the error then closes it.
  db.db_.reset(raw);
  db.path_ = path;
  if (rc != SQLITE_OK) {
    const QString message = raw != nullptr ? QString::fromUtf8(sqlite3_errmsg(raw))
                                           : QString::fromUtf8(sqlite3_errstr(rc));
    return SqlError{rc, QStringLiteral("%1: %2").arg(path, message)};
  }
  // A writer elsewhere (the office copy of a plan) may hold a lock briefly.
  sqlite3_busy_timeout(raw, 2000);
  if (mode == Mode::ReadOnly) {
    // Pages straight from the system's file cache: a connection opened for
    // one sheet does not copy the tables it scans into a cache of its own.
    // A setting of this connection only; the file is not touched.
    sqlite3_exec(raw, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
  }
  return db;
}

SqlResult<SqlStatement> SqlDatabase::prepare(const QString& sql) const {
  if (!db_) return SqlError{SQLITE_MISUSE, QStringLiteral("database not open: %1").arg(sql)};
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc =
      sqlite3_prepare_v2(db_.get(), utf8.constData(), static_cast<int>(utf8.size()), &raw, &tail);
  // The statement is built before rc is checked, so any raw statement is finalized when an error
  // is returned.
  SqlStatement statement(db_.get(), raw, sql);
  if (rc != SQLITE_OK) {
    return SqlError{
        rc, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(db_.get())), sql)};
  }
  // Text holding only whitespace or comments prepares to a null statement, which is reported as an
  // error.
  if (raw == nullptr)
    return SqlError{SQLITE_MISUSE, QStringLiteral("no statement in: %1").arg(sql)};
  if (tail != nullptr) {
    // Only whitespace and semicolons may follow the first statement: "SELECT 1;" passes, while
    // "SELECT 1; SELECT 2" is refused.
    for (const char* p = tail; *p != '\0'; ++p) {
      if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != ';') {
        return SqlError{SQLITE_MISUSE, QStringLiteral("more than one statement in: %1").arg(sql)};
      }
    }
  }
  return statement;
}

std::optional<SqlError> SqlDatabase::execute(
    const QString& sql, const std::vector<std::pair<QString, SqlValue>>& params) {
  SqlResult<SqlStatement> statement = prepare(sql);
  if (!statement) return statement.error();
  // Stops at the first binding that fails, and the statement then never runs.
  for (const auto& [name, value] : params) {
    if (auto error = statement->bind(name, value)) return error;
  }
  return statement->run();
}

std::optional<SqlError> SqlDatabase::executeScript(const QString& sql) {
  if (!db_) return SqlError{SQLITE_MISUSE, QStringLiteral("database not open")};
  char* message = nullptr;
  // sqlite3_exec runs the statements in order and stops at the first failure, so earlier ones keep
  // their effect. The message it allocates is freed with sqlite3_free.
  const int rc = sqlite3_exec(db_.get(), sql.toUtf8().constData(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return std::nullopt;
  SqlError error{rc, QString::fromUtf8(message != nullptr ? message : sqlite3_errstr(rc))};
  sqlite3_free(message);
  return error;
}

int64_t SqlDatabase::lastInsertRowId() const {
  // Both this counter and changes() read 0 when no connection is open.
  return db_ ? static_cast<int64_t>(sqlite3_last_insert_rowid(db_.get())) : 0;
}

int64_t SqlDatabase::changes() const {
  return db_ ? static_cast<int64_t>(sqlite3_changes64(db_.get())) : 0;
}

bool SqlDatabase::hasTable(const QString& name) const {
  SqlResult<SqlStatement> s =
      prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name "
                             "= :name COLLATE NOCASE"));
  // bind returns an error only when it fails, so a failed prepare or a failed bind answers false,
  // as does a failed step.
  if (!s || s->bind(u":name", name)) return false;
  SqlResult<bool> row = s->next();
  return row && row.value();
}

}  // namespace platform
