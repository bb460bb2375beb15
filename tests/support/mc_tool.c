/* A separate small program on the encrypting SQLite library, used by the tests
 * to prove the file format and to hold the write lock for a while:
 * mc_tool FILE KEY set NAME VALUE | get NAME | hold MILLISECONDS
 * ("hold" prints "held" once the lock is taken, and commits after the time). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "sqlite3.h"

static int fail(sqlite3* db, const char* what)
{
    fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 5 || (strcmp(argv[3], "set") == 0 && argc < 6)) {
        fprintf(stderr, "usage: mc_tool FILE KEY set NAME VALUE | get NAME | hold MILLISECONDS\n");
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK)
        return fail(db, "open");
    char* sql = sqlite3_mprintf("PRAGMA key = %Q;", argv[2]);
    int rc = sqlite3_exec(db, sql, NULL, NULL, NULL);
    sqlite3_free(sql);
    if (rc != SQLITE_OK)
        return fail(db, "key");
    if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT);", NULL, NULL, NULL) != SQLITE_OK)
        return fail(db, "schema");
    sqlite3_stmt* st = NULL;
    if (strcmp(argv[3], "hold") == 0) {
        const long ms = atol(argv[4]);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE;", NULL, NULL, NULL) != SQLITE_OK)
            return fail(db, "begin");
        printf("held\n");
        fflush(stdout);
#ifdef _WIN32
        Sleep((DWORD)ms);
#else
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
#endif
        if (sqlite3_exec(db, "COMMIT;", NULL, NULL, NULL) != SQLITE_OK)
            return fail(db, "commit");
    } else if (strcmp(argv[3], "set") == 0) {
        if (sqlite3_prepare_v2(db, "INSERT INTO kv (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1, &st, NULL) != SQLITE_OK)
            return fail(db, "prepare");
        sqlite3_bind_text(st, 1, argv[4], -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, argv[5], -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            return fail(db, "insert");
    } else {
        if (sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &st, NULL) != SQLITE_OK)
            return fail(db, "prepare");
        sqlite3_bind_text(st, 1, argv[4], -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            printf("%s\n", (const char*)sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}
