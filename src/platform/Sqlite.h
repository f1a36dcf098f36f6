#pragma once
// A thin RAII layer over the sqlite3 C API: a connection opened read-only or
// read-write, prepared statements with named parameters, result columns read
// by name as text, integer or real. Values always travel as bound
// parameters; SQL text is never built from data. Failures are values
// (SqlError with the database's own message), never exceptions.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

struct SqlError {
  int code = 0;     // the SQLite result code (extended)
  QString message;  // the database's message, with what was being done
};

// A value or the error that prevented it.
template <typename T>
class SqlResult {
 public:
  SqlResult(T value) : v_(std::move(value)) {}         // NOLINT(google-explicit-constructor)
  SqlResult(SqlError error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const SqlError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, SqlError> v_;
};

// The storage class of a column value, as SQLite reports it.
enum class SqlType { Integer, Real, Text, Blob, Null };

// A parameter value: text, integer, real or NULL.
using SqlValue = std::variant<std::monostate, int64_t, double, QString>;

class SqlStatement {
 public:
  SqlStatement() = default;
  SqlStatement(SqlStatement&&) noexcept = default;
  SqlStatement& operator=(SqlStatement&&) noexcept = default;

  // Binds a named parameter (":name", "@name" or "$name"; the prefix may be
  // left out, ":" is then assumed). A name the statement does not hold is an
  // error: a misspelt parameter would otherwise silently stay NULL.
  std::optional<SqlError> bind(QStringView name, const QString& text);
  std::optional<SqlError> bind(QStringView name, const char16_t* text) {
    return bind(name, QString::fromUtf16(text));
  }
  std::optional<SqlError> bind(QStringView name, int64_t value);
  std::optional<SqlError> bind(QStringView name, int value) {
    return bind(name, static_cast<int64_t>(value));
  }
  std::optional<SqlError> bind(QStringView name, double value);
  std::optional<SqlError> bindNull(QStringView name);
  std::optional<SqlError> bind(QStringView name, const SqlValue& value);

  // Steps to the next row: true while there is a row, false when done.
  SqlResult<bool> next();
  // Runs the statement to its end (for statements that return no rows).
  std::optional<SqlError> run();
  // Rewinds the statement so it runs again; bindings stay.
  void reset();

  // Columns of the current row. Names are matched case-insensitively, as
  // SQLite matches column names; -1 when the result has no such column.
  int columnCount() const;
  QString columnName(int index) const;
  int columnIndex(QStringView name) const;
  bool hasColumn(QStringView name) const { return columnIndex(name) >= 0; }
  SqlType type(int index) const;
  SqlType type(QStringView name) const;
  bool isNull(QStringView name) const { return type(name) == SqlType::Null; }
  // The value as SQLite converts it to text; empty for NULL and for a
  // missing column.
  QString text(int index) const;
  QString text(QStringView name) const;
  // The value as an integer or real: nullopt for NULL, a missing column, and
  // text that is not wholly a number (blanks around it allowed).
  std::optional<int64_t> integer(int index) const;
  std::optional<int64_t> integer(QStringView name) const;
  std::optional<double> real(int index) const;
  std::optional<double> real(QStringView name) const;
  // The value with its own storage class (blobs read as text).
  SqlValue value(int index) const;
  SqlValue value(QStringView name) const;

  const QString& sql() const { return sql_; }

 private:
  friend class SqlDatabase;
  struct Finalizer {
    void operator()(sqlite3_stmt* s) const;
  };
  SqlStatement(sqlite3* db, sqlite3_stmt* stmt, QString sql);
  int parameterIndex(QStringView name) const;
  std::optional<SqlError> checkBind(int rc, QStringView name) const;
  SqlError lastError(int rc, const char* doing) const;

  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
  QString sql_;
  // Lower-cased column names of the result, filled on first use.
  mutable std::vector<QString> columns_;
};

class SqlDatabase {
 public:
  enum class Mode {
    ReadOnly,         // the file must exist; nothing can be written
    ReadWrite,        // the file must exist
    ReadWriteCreate,  // created when missing
  };

  SqlDatabase() = default;
  SqlDatabase(SqlDatabase&&) noexcept = default;
  SqlDatabase& operator=(SqlDatabase&&) noexcept = default;

  static SqlResult<SqlDatabase> open(const QString& path, Mode mode);

  bool isOpen() const { return db_ != nullptr; }
  const QString& path() const { return path_; }

  // Prepares one statement. Preparing a statement with text after it (a
  // second statement) is an error, so no caller runs more than it meant to.
  SqlResult<SqlStatement> prepare(const QString& sql) const;
  // Prepares, binds the given (name, value) pairs, and runs to the end.
  std::optional<SqlError> execute(const QString& sql,
                                  const std::vector<std::pair<QString, SqlValue>>& params = {});
  // Runs a script of statements without parameters (schema creation, pragmas).
  std::optional<SqlError> executeScript(const QString& sql);

  int64_t lastInsertRowId() const;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int64_t changes() const;
  // True when a table or view of that name exists (case-insensitive).
  bool hasTable(const QString& name) const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
  QString path_;
};

}  // namespace platform
