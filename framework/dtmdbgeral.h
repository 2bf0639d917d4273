#pragma once
// The host's shared database connection (the data module dtmDBGeral): one QSqlDatabase
// connection named "dtmDBGeral", opened by the host from the session's database setting and
// used by every query component and by the branch check.

#include "framework_export.h"

#include <QSqlDatabase>
#include <QString>

namespace framework {

FRAMEWORK_EXPORT QString sharedConnectionName();   // "dtmDBGeral"

// Opens the shared connection from a setting:
//   a file path or "sqlite:PATH"                       -> SQLite; the file must exist and be a database
//   "postgresql://user:password@host:port/database"   -> PostgreSQL ("postgres://" too)
//   "postgres:host=H port=P dbname=D user=U"          -> PostgreSQL, as the application server takes it
// Replaces a connection already open. Throws toolkit::Error with a clear text on failure.
FRAMEWORK_EXPORT void openSharedDatabase(const QString &setting);
FRAMEWORK_EXPORT void closeSharedDatabase();
// The open shared connection; throws toolkit::Error when the host has not opened it.
FRAMEWORK_EXPORT QSqlDatabase sharedDatabase();

// Which SQL text of a query component runs on a connection of this driver.
enum class DatabaseKind { Default, Oracle, MsSql, InterBase };
FRAMEWORK_EXPORT DatabaseKind databaseKind(const QSqlDatabase &db);

// Opens the shared connection for a scope and closes it at the end (tests, tools).
class FRAMEWORK_EXPORT SharedDatabaseScope {
public:
    explicit SharedDatabaseScope(const QString &setting) { openSharedDatabase(setting); }
    ~SharedDatabaseScope() { closeSharedDatabase(); }
    SharedDatabaseScope(const SharedDatabaseScope &) = delete;
    SharedDatabaseScope &operator=(const SharedDatabaseScope &) = delete;
};

} // namespace framework
