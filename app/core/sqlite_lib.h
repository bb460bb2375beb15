#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "quillmar_export.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmar {

/// The SQLite C interface, resolved at run time from one library file, so the
/// program can use the encrypting build when it is present and the platform's
/// own SQLite otherwise. Each instance keeps its own library handle.
struct QUILLMAR_EXPORT SqliteLib {
    using Destructor = void (*)(void*);

    int (*open_v2)(const char*, sqlite3**, int, const char*) = nullptr;
    int (*close_v2)(sqlite3*) = nullptr;
    int (*busy_timeout)(sqlite3*, int) = nullptr;
    int (*exec)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**) = nullptr;
    void (*free)(void*) = nullptr;
    int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**) = nullptr;
    int (*step)(sqlite3_stmt*) = nullptr;
    int (*finalize)(sqlite3_stmt*) = nullptr;
    int (*reset)(sqlite3_stmt*) = nullptr;
    int (*clear_bindings)(sqlite3_stmt*) = nullptr;
    int (*bind_text)(sqlite3_stmt*, int, const char*, int, Destructor) = nullptr;
    int (*bind_int64)(sqlite3_stmt*, int, int64_t) = nullptr;
    int (*bind_null)(sqlite3_stmt*, int) = nullptr;
    int (*column_count)(sqlite3_stmt*) = nullptr;
    const char* (*column_name)(sqlite3_stmt*, int) = nullptr;
    int (*column_type)(sqlite3_stmt*, int) = nullptr;
    const unsigned char* (*column_text)(sqlite3_stmt*, int) = nullptr;
    int (*column_bytes)(sqlite3_stmt*, int) = nullptr;
    int64_t (*column_int64)(sqlite3_stmt*, int) = nullptr;
    const char* (*errmsg)(sqlite3*) = nullptr;
    int64_t (*last_insert_rowid)(sqlite3*) = nullptr;
    const char* (*libversion)() = nullptr;

    QString file;   ///< the library file that was loaded
    bool ok = false;
    QString error;  ///< why loading failed, when !ok

    /// Loads the SQLite interface from `fileName` (a path or a name the system
    /// loader resolves).
    static SqliteLib load(const QString& fileName);

    /// The process's library, chosen once: the first existing file among
    /// `cipherCandidates()`, else the platform's own SQLite. Later calls return
    /// the same choice at once.
    static const SqliteLib& loadCipherLibrary();
    /// Where the encrypting library is looked for, in order: beside the running
    /// program, then in "windows_libs" and "dll" under the working folder.
    static QStringList cipherCandidates();
};

// The few result and type codes the store uses (from the SQLite C interface).
namespace sqlite {
constexpr int OK = 0;
constexpr int ROW = 100;
constexpr int DONE = 101;
constexpr int INTEGER = 1;
constexpr int FLOAT = 2;
constexpr int TEXT = 3;
constexpr int BLOB = 4;
constexpr int NULL_ = 5;
constexpr int OPEN_READWRITE = 0x00000002;
constexpr int OPEN_CREATE = 0x00000004;
constexpr int OPEN_FULLMUTEX = 0x00010000;
inline const SqliteLib::Destructor TRANSIENT = reinterpret_cast<SqliteLib::Destructor>(-1);
} // namespace sqlite

} // namespace quillmar
