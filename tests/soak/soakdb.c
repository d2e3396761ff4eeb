/* A small client of the program's keyed database for the soak script.
 *
 *   soakdb DB SQL [VALUE...]   runs SQL once with the values bound in order and prints each
 *                              result row, columns separated by tabs
 *   soakdb DB SQL -            runs SQL once for every line of standard input, binding the
 *                              line's tab-separated fields in order, all in one transaction
 *
 * The key is TIMINGPLAY_DB_KEY when set, else the program's default. The file must exist: the
 * program creates its database itself. */

#include <sqlcipher/sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static sqlite3* db;

static void die(const char* what) {
    fprintf(stderr, "soakdb: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
    exit(1);
}

static void run(sqlite3_stmt* stmt, int print) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!print)
            continue;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            printf("%s%s", c ? "\t" : "", text ? (const char*)text : "");
        }
        putchar('\n');
    }
    if (rc != SQLITE_DONE)
        die("step");
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: soakdb DB SQL [VALUE... | -]\n");
        return 2;
    }
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        die("open");
    const char* key = getenv("TIMINGPLAY_DB_KEY");
    if (!key || !*key)
        key = "Lamp@WRH";
    if (sqlite3_key(db, key, (int)strlen(key)) != SQLITE_OK)
        die("key");
    sqlite3_busy_timeout(db, 5000);

    sqlite3_stmt* stmt;
    if (sqlite3_prepare_v2(db, argv[2], -1, &stmt, NULL) != SQLITE_OK)
        die("prepare");

    if (argc == 4 && strcmp(argv[3], "-") == 0) {
        char line[4096];
        if (sqlite3_exec(db, "begin", NULL, NULL, NULL) != SQLITE_OK)
            die("begin");
        while (fgets(line, sizeof line, stdin)) {
            line[strcspn(line, "\r\n")] = '\0';
            int index = 1;
            for (char *field = line, *tab;; field = tab + 1, ++index) {
                tab = strchr(field, '\t');
                if (tab)
                    *tab = '\0';
                sqlite3_bind_text(stmt, index, field, -1, SQLITE_TRANSIENT);
                if (!tab)
                    break;
            }
            run(stmt, 0);
        }
        if (sqlite3_exec(db, "commit", NULL, NULL, NULL) != SQLITE_OK)
            die("commit");
    } else {
        for (int i = 3; i < argc; ++i)
            sqlite3_bind_text(stmt, i - 2, argv[i], -1, SQLITE_TRANSIENT);
        run(stmt, 1);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return 0;
}
