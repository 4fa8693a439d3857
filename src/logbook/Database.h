#pragma once

// A thin RAII layer over SQLite's C interface: a connection, its prepared
// statements and a transaction guard. Nothing here throws; each call says
// whether it worked, and the connection keeps SQLite's words for what failed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace vantor {

class Database;

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when preparing failed (the connection says why).
    bool valid() const { return stmt_ != nullptr; }

    // Parameters count from 1, as in SQL's "?1".
    bool bindInt64(int index, std::int64_t value);
    bool bindDouble(int index, double value);
    bool bindText(int index, std::string_view value);
    bool bindNull(int index);
    bool bindOptional(int index, const std::optional<std::int64_t>& value);

    enum class Step { Row, Done, Error };
    Step step();
    // Steps to the end; true when it got there without an error.
    bool run();

    // Columns count from 0.
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    bool columnIsNull(int column) const;
    std::optional<std::int64_t> columnOptional(int column) const;

    // Ready to step again; the bindings are cleared too.
    void reset();

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    enum class Mode {
        ReadOnly,         // never writes the file
        ReadWrite,        // the file must exist
        ReadWriteCreate,  // created when missing
        Immutable,        // a file nobody changes (a backup): read without locks,
                          // and nothing is made beside it
    };

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs fixed SQL (one or more statements, no parameters).
    bool exec(std::string_view sql);
    // A prepared statement; check valid() on it.
    Statement prepare(std::string_view sql);
    // The first column of the first row of fixed SQL, e.g. a PRAGMA's value.
    std::optional<std::int64_t> queryInt64(std::string_view sql);

    bool setBusyTimeout(int milliseconds);
    // Inside a transaction (BEGIN without COMMIT or ROLLBACK yet).
    bool inTransaction() const;
    // Opened for reading only, asked for or not (a file without write
    // permission opens so).
    bool isReadOnly() const;
    std::int64_t lastInsertId() const;
    int changes() const;

    // SQLite's words for the last failure, and its extended code.
    std::string errorMessage() const;
    int errorCode() const;

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    int openError_ = 0;
    std::string openErrorText_;
};

// One unit of change: BEGIN IMMEDIATE, or a savepoint inside a transaction
// already running, so that callers nest freely. Rolled back unless commit()
// was reached.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when the transaction could not be started (busy past the
    // time-out, a read-only file).
    bool started() const { return active_; }
    bool commit();
    void rollback();

private:
    Database& db_;
    bool active_ = false;
    bool savepoint_ = false;
};

}  // namespace vantor
