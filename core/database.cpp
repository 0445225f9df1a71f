/*
 * Wraps an SQLite connection, its prepared statements and its transactions, and translates result
 * codes into a failure kind with a text. Opening, executing, preparing and stepping report through
 * noteResult, so the Database holds the outcome of the latest of these calls and a success clears
 * an earlier failure. Statements and transactions keep a reference to their Database, which must
 * therefore outlive them. A statement is bound, stepped with next() and read by column, and needs
 * reset() before it is bound again.
 */
#include "core/database.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace {

DatabaseFailure failureOf(int code)
{
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 517
    // & 255 = 5, which is SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return DatabaseFailure::None;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseFailure::Busy;
    case SQLITE_FULL:
        return DatabaseFailure::Full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DatabaseFailure::Corrupt;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return DatabaseFailure::ReadOnly;
    default:
        return DatabaseFailure::Other;
    }
}

// How long a connection waits for a lock unless its owner says otherwise.
constexpr int defaultBusyTimeoutMs = 2000;

} // namespace

Database::~Database()
{
    close();
}

QString Database::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mirovo.sqlite");
}

bool Database::open(const QString& path)
{
    close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &connection,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a connection even when opening fails, so it has to be closed; the
    // message is read from it before that.
    if (!noteResult(code)) {
        close();
        return false;
    }
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, defaultBusyTimeoutMs);
    // The journal mode is the first statement that reads the file, so a damaged file fails here.
    // NORMAL synchronisation is safe in WAL mode: a power cut may lose the last commits, never
    // the file.
    const bool ready = execute("PRAGMA journal_mode=WAL") && execute("PRAGMA synchronous=NORMAL")
        && execute("PRAGMA foreign_keys=ON")
        && execute("CREATE TABLE IF NOT EXISTS schema_versions("
                   "component TEXT PRIMARY KEY, version INTEGER NOT NULL)");
    if (!ready) {
        // Put back after close(), so that lastFailure() and lastError() still tell why opening
        // failed.
        const DatabaseFailure reason = failure;
        const QString text = errorText;
        close();
        failure = reason;
        errorText = text;
    }
    return ready;
}

void Database::close()
{
    // With statements still alive, this variant defers the release until the last one is
    // finalized.
    if (connection)
        sqlite3_close_v2(connection);
    connection = nullptr;
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout)
{
    // Has no effect without a connection, and open() returns to the default, so call it after
    // opening. Zero or less turns waiting off.
    if (connection)
        sqlite3_busy_timeout(connection, static_cast<int>(timeout.count()));
}

bool Database::execute(const char* sql)
{
    if (!connection)
        return false;
    // Pragmas such as journal_mode answer with a row, which sqlite3_exec steps past.
    return noteResult(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr));
}

int Database::schemaVersion(const char* component)
{
    Statement query(*this, "SELECT version FROM schema_versions WHERE component = ?");
    query.bindUtf8(1, component);
    // A missing row and a failed query both give 0; on an open connection lastFailure() tells them
    // apart.
    return query.next() ? static_cast<int>(query.integer(0)) : 0;
}

bool Database::setSchemaVersion(const char* component, int version)
{
    Statement update(*this,
        "INSERT INTO schema_versions(component, version) VALUES(?, ?) "
        "ON CONFLICT(component) DO UPDATE SET version = excluded.version");
    update.bindUtf8(1, component).bind(2, version);
    return update.run();
}

bool Database::noteResult(int code)
{
    failure = failureOf(code);
    if (failure == DatabaseFailure::None) {
        errorText.clear();
        return true;
    }
    // SQLite keeps only the message of the latest call on the connection, so it is copied before
    // another call can replace it.
    errorText = QString::fromUtf8(connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
    return false;
}

Statement::Statement(Database& database, const char* sql)
    : database(database)
{
    // The statement then stays null: isValid() is false and next() reports a failure.
    if (!database.connection)
        return;
    if (!database.noteResult(sqlite3_prepare_v2(database.connection, sql, -1, &statement, nullptr)))
        statement = nullptr;
}

Statement::~Statement()
{
    sqlite3_finalize(statement);
}

Statement& Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(statement, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    sqlite3_bind_double(statement, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLite must take its own copy, as utf8 is gone when this function returns. A null QString is
    // stored as empty text; NULL needs bindNull().
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindUtf8(int index, QByteArrayView utf8)
{
    // A null pointer would bind NULL rather than empty text.
    const char* data = utf8.data() ? utf8.data() : "";
    sqlite3_bind_text(statement, index, data, static_cast<int>(utf8.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::bindBlob(int index, QByteArrayView bytes)
{
    sqlite3_bind_blob(
        statement, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(statement, index);
    return *this;
}

bool Statement::next()
{
    if (!statement) {
        stepFailed = true;
        return false;
    }
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        return true;
    // Reaching the end counts as success, so only a real error sets the flag.
    stepFailed = !database.noteResult(code);
    return false;
}

bool Statement::run()
{
    while (next()) { }
    return !stepFailed;
}

void Statement::reset()
{
    sqlite3_reset(statement);
    // sqlite3_reset keeps the bindings. Clearing them sets the parameters to NULL and drops
    // pointers passed through bindUtf8, so all values must be bound again.
    sqlite3_clear_bindings(statement);
    stepFailed = false;
}

// Columns count from 0, unlike parameters, and may be read only after next() returned true.
qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(statement, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(statement, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // change the byte count.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

QByteArray Statement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return QByteArray(data, sqlite3_column_bytes(statement, column));
}

// Ask before reading the column in another type: SQLite leaves the type undefined after a
// conversion.
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& database)
    : database(database)
    , active(database.execute("BEGIN IMMEDIATE"))
{
}

Transaction::~Transaction()
{
    if (active)
        sqlite3_exec(database.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Transaction::commit()
{
    if (!active)
        return false;
    // A failed COMMIT leaves the transaction active, so it can be tried again or is rolled back by
    // the destructor.
    active = !database.execute("COMMIT");
    return !active;
}
