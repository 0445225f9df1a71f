#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>

struct sqlite3;
struct sqlite3_stmt;

// Why a database operation failed, in the terms the window reports to the user.
enum class DatabaseFailure {
    None,
    // Another connection holds the write lock (a second instance, or a long write elsewhere).
    Busy,
    // The disk or the file system's quota is full.
    Full,
    // The file is not a database, or is damaged.
    Corrupt,
    // The file or its folder cannot be written.
    ReadOnly,
    Other,
};

// One connection to the program's embedded database (one file in the data folder, shared by the
// guide and the user's library, each with tables of its own). A connection belongs to the thread
// that opened it; other threads open connections of their own. Values only ever reach SQL through
// the bound parameters of a Statement.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // "mirovo.sqlite" in the per-user application data folder.
    static QString defaultPath();

    // Opens or creates the file (and its folder) in WAL mode. A file that is not a database
    // fails here rather than at the first statement.
    bool open(const QString& path);
    bool isOpen() const { return connection != nullptr; }
    void close();

    // How long a statement waits for another connection's write lock before it fails as Busy.
    // The GUI thread keeps this short.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Runs fixed SQL text (schema, pragmas). Never pass text built from values.
    bool execute(const char* sql);

    // The schema version of one component's tables (0 when it has none yet).
    int schemaVersion(const char* component);
    bool setSchemaVersion(const char* component, int version);

    DatabaseFailure lastFailure() const { return failure; }
    QString lastError() const { return errorText; }

    sqlite3* handle() const { return connection; }

private:
    friend class Statement;
    bool noteResult(int code);

    sqlite3* connection = nullptr;
    DatabaseFailure failure = DatabaseFailure::None;
    QString errorText;
};

// A prepared statement with `?` placeholders, bound by position from 1.
class Statement {
public:
    Statement(Database& database, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return statement != nullptr; }

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, qint64 { value }); }
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& value);
    // UTF-8 text that must stay alive and unchanged until the statement is reset: no copy is made.
    Statement& bindUtf8(int index, QByteArrayView utf8);
    Statement& bindBlob(int index, QByteArrayView bytes);
    Statement& bindNull(int index);

    // Advances to the next row; false when done or failed (see failed()).
    bool next();
    // Runs a statement that returns no rows; true when it completed.
    bool run();
    bool failed() const { return stepFailed; }
    // Makes the statement ready to be bound and run again.
    void reset();

    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    Database& database;
    sqlite3_stmt* statement = nullptr;
    bool stepFailed = false;
};

// BEGIN IMMEDIATE until commit(); a transaction left uncommitted is rolled back, so an early
// return or a failed step keeps the database as it was.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return active; }
    bool commit();

private:
    Database& database;
    bool active = false;
};
