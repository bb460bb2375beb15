/*
 * Loads the SQLite C interface from a shared library at run time and decides which library the
 * process uses. `load` opens one file with QLibrary and fills the struct's function pointers
 * symbol by symbol. `loadCipherLibrary` tries the candidate paths once, in order, falls back to
 * the platform's SQLite, and keeps that choice in a function-local static for the rest of the
 * process.
 */
#include "sqlite_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "platform/platform.h"

namespace quillmar {

namespace {

// Stores the resolved pointer even when it is null. Only the first missing symbol's message is
// kept, because `error` is written only while it is empty, so `load` can resolve every name and
// still report the earliest gap.
template <typename F>
bool resolve(QLibrary& lib, const char* name, F& target, QString& error)
{
    target = reinterpret_cast<F>(lib.resolve(name));
    if (!target && error.isEmpty())
        error = QStringLiteral("symbole %1 absent de %2").arg(QLatin1String(name), lib.fileName());
    return target != nullptr;
}

} // namespace

SqliteLib SqliteLib::load(const QString& fileName)
{
    SqliteLib s;
    s.file = fileName;
    // Kept for the life of the process: statements and connections point into it.
    auto* lib = new QLibrary(fileName);
    // On a failed load, `ok` stays false, `error` holds the loader's message and every function
    // pointer stays null.
    if (!lib->load()) {
        s.error = lib->errorString();
        delete lib;
        return s;
    }
    QString& e = s.error;
    resolve(*lib, "sqlite3_open_v2", s.open_v2, e);
    resolve(*lib, "sqlite3_close_v2", s.close_v2, e);
    resolve(*lib, "sqlite3_busy_timeout", s.busy_timeout, e);
    resolve(*lib, "sqlite3_exec", s.exec, e);
    resolve(*lib, "sqlite3_free", s.free, e);
    resolve(*lib, "sqlite3_prepare_v2", s.prepare_v2, e);
    resolve(*lib, "sqlite3_step", s.step, e);
    resolve(*lib, "sqlite3_finalize", s.finalize, e);
    resolve(*lib, "sqlite3_reset", s.reset, e);
    resolve(*lib, "sqlite3_clear_bindings", s.clear_bindings, e);
    resolve(*lib, "sqlite3_bind_text", s.bind_text, e);
    resolve(*lib, "sqlite3_bind_int64", s.bind_int64, e);
    resolve(*lib, "sqlite3_bind_null", s.bind_null, e);
    resolve(*lib, "sqlite3_column_count", s.column_count, e);
    resolve(*lib, "sqlite3_column_name", s.column_name, e);
    resolve(*lib, "sqlite3_column_type", s.column_type, e);
    resolve(*lib, "sqlite3_column_text", s.column_text, e);
    resolve(*lib, "sqlite3_column_bytes", s.column_bytes, e);
    resolve(*lib, "sqlite3_column_int64", s.column_int64, e);
    resolve(*lib, "sqlite3_errmsg", s.errmsg, e);
    resolve(*lib, "sqlite3_last_insert_rowid", s.last_insert_rowid, e);
    resolve(*lib, "sqlite3_libversion", s.libversion, e);
    // True only when all resolve calls left `error` empty.
    s.ok = e.isEmpty();
    return s;
}

QStringList SqliteLib::cipherCandidates()
{
    const QString name = Platform::current().cipherLibraryFileName();
    const QDir cwd = QDir::current();
    return {
        QDir(QCoreApplication::applicationDirPath()).filePath(name),
        cwd.filePath(QStringLiteral("windows_libs/") + name),
        cwd.filePath(QStringLiteral("dll/") + name),
    };
}

const SqliteLib& SqliteLib::loadCipherLibrary()
{
    // Initialised on the first call only. The first candidate that exists as a file is the one
    // loaded, whatever the result, and no later candidate is tried.
    static const SqliteLib chosen = [] {
        for (const QString& candidate : cipherCandidates()) {
            if (QFileInfo(candidate).isFile())
                return load(QFileInfo(candidate).absoluteFilePath());
        }
        return load(Platform::current().platformSqliteLibrary());
    }();
    return chosen;
}

} // namespace quillmar
