/*
 * Wraps SQLite's C handles in move-only owners. Database opens a connection in one of four modes,
 * turning an immutable open into a URI, and keeps the open error for when no handle exists.
 * Statements come only from Database::prepare and are finalized by their destructor. Transaction
 * issues BEGIN IMMEDIATE or a savepoint, depending on whether the connection is already inside a
 * transaction, and rolls back on destruction unless commit() succeeded.
 */
#include "logbook/Database.h"

#include <sqlite3.h>

#include <utility>

namespace vantor {

// ---- Statement ----

Statement::~Statement() {
    // sqlite3_finalize accepts a null handle, so a default or moved-from Statement is destroyed
    // without effect.
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalized before another is taken over; self-assignment is
        // skipped so the statement is not lost.
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

bool Statement::bindInt64(int index, std::int64_t value) {
    return stmt_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool Statement::bindDouble(int index, double value) {
    return stmt_ && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

bool Statement::bindText(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive this call.
    return stmt_ && sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bindNull(int index) {
    return stmt_ && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

bool Statement::bindOptional(int index, const std::optional<std::int64_t>& value) {
    return value ? bindInt64(index, *value) : bindNull(index);
}

Statement::Step Statement::step() {
    if (!stmt_) return Step::Error;
    // Any code other than a row or the end, including SQLITE_BUSY, counts as an error; the
    // connection's errorCode() tells which.
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default:
            return Step::Error;
    }
}

bool Statement::run() {
    Step s;
    // Rows are stepped over and dropped, for statements that are run for their effect.
    while ((s = step()) == Step::Row) {
    }
    return s == Step::Done;
}

std::int64_t Statement::columnInt64(int column) const {
    // The column readers do not check stmt_: they expect a statement whose last step() returned
    // Row.
    return sqlite3_column_int64(stmt_, column);
}

double Statement::columnDouble(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::columnText(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (!text) return {};
    // The byte count is read after the text, so it measures the text as converted, and any NUL
    // bytes inside are kept.
    const int size = sqlite3_column_bytes(stmt_, column);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

bool Statement::columnIsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<std::int64_t> Statement::columnOptional(int column) const {
    if (columnIsNull(column)) return std::nullopt;
    return columnInt64(column);
}

void Statement::reset() {
    if (!stmt_) return;
    // reset() alone leaves the bindings in place; clearing them makes any parameter that is not
    // bound again NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// ---- Database ----

Database::~Database() {
    close();
}

bool Database::open(const std::string& path, Mode mode) {
    close();
    // NOMUTEX drops SQLite's own per-connection locking, so a Database and its statements must be
    // used by one thread at a time.
    int flags = SQLITE_OPEN_NOMUTEX;  // one connection, one thread at a time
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
        case Mode::Immutable:
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            break;
    }
    std::string name = path;
    if (mode == Mode::Immutable) {
        // As a URI: "file:" and the path with '/' between its parts (a
        // Windows drive after one more), its '%', '?' and '#' escaped.
        name = "file:";
#ifdef _WIN32
        // On Windows, "C:\logs\a#1.db" becomes "file:/C:/logs/a%231.db?immutable=1".
        if (path.size() > 1 && path[1] == ':') name += '/';
#endif
        for (char c : path) {
            if (c == '%') {
                name += "%25";
            } else if (c == '?') {
                name += "%3f";
            } else if (c == '#') {
                name += "%23";
#ifdef _WIN32
            } else if (c == '\\') {
                name += '/';
#endif
            } else {
                name += c;
            }
        }
        // immutable=1 tells SQLite the file cannot change, so it takes no locks and creates no
        // -wal or -shm beside it.
        name += "?immutable=1";
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; its extended code and message
        // are kept before closing, since errorCode() and errorMessage() fall back on them once db_
        // is null.
        openError_ = db ? sqlite3_extended_errcode(db) : rc;
        openErrorText_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    openError_ = 0;
    openErrorText_.clear();
    // With extended codes, callers mask with 0xFF to get the primary code, e.g. SQLITE_BUSY from
    // any of its extended forms.
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
    return true;
}

void Database::close() {
    if (!db_) return;
    // Statements are owned by their holders, who outlive no connection of
    // ours; close_v2 waits for any that do rather than failing.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::exec(std::string_view sql) {
    if (!db_) return false;
    // sqlite3_exec needs a NUL-terminated string, which a string_view may lack.
    const std::string text(sql);
    return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Database::prepare(std::string_view sql) {
    if (!db_) return Statement();
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so the view needs no terminator; only the first statement in sql is
    // prepared.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Statement();
    }
    return Statement(stmt);
}

std::optional<std::int64_t> Database::queryInt64(std::string_view sql) {
    Statement s = prepare(sql);
    // A failed prepare yields a statement whose step() is Error, so the result is nullopt.
    if (s.step() != Statement::Step::Row) return std::nullopt;
    return s.columnInt64(0);
}

bool Database::setBusyTimeout(int milliseconds) {
    return db_ && sqlite3_busy_timeout(db_, milliseconds) == SQLITE_OK;
}

bool Database::inTransaction() const {
    // Autocommit off means a BEGIN is still open.
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

bool Database::isReadOnly() const {
    return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

std::int64_t Database::lastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Database::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

std::string Database::errorMessage() const {
    if (!db_) return openErrorText_.empty() ? std::string("not open") : openErrorText_;
    return sqlite3_errmsg(db_);
}

int Database::errorCode() const {
    return db_ ? sqlite3_extended_errcode(db_) : openError_;
}

// ---- Transaction ----

Transaction::Transaction(Database& db) : db_(db) {
    // An open transaction (a Logbook::begin batch or an outer Transaction) makes this one a
    // savepoint. All of them share the name nested, and SQLite resolves the name to the innermost
    // one.
    savepoint_ = db_.inTransaction();
    // IMMEDIATE takes the write lock at once, so a busy file fails here, after the busy timeout,
    // rather than at the first write.
    active_ = db_.exec(savepoint_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::commit() {
    if (!active_) return false;
    if (!db_.exec(savepoint_ ? "RELEASE nested" : "COMMIT")) {
        // A failed COMMIT or RELEASE is undone, so the caller's failure leaves nothing half done.
        rollback();
        return false;
    }
    active_ = false;
    return true;
}

void Transaction::rollback() {
    if (!active_) return;
    active_ = false;
    if (savepoint_) {
        // Undo this part only; the enclosing transaction carries on.
        db_.exec("ROLLBACK TO nested");
        // ROLLBACK TO keeps the savepoint open; RELEASE then removes it.
        db_.exec("RELEASE nested");
    } else if (db_.inTransaction()) {
        // A failed COMMIT may already have ended the transaction, in which case there is nothing
        // left to roll back.
        db_.exec("ROLLBACK");
    }
}

}  // namespace vantor
