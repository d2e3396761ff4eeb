#pragma once

#include "FakePrompter.h"
#include "core/model/uPlanLists.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/SqliteHelper.h"

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace test_database {

using Databases = std::map<std::pair<QString, QByteArray>, std::unique_ptr<Database>>;

inline Databases& all() {
    static Databases databases;
    return databases;
}

// Tests call TestDb() on threads of their own too.
inline std::mutex& mutex() {
    static std::mutex m;
    return m;
}

} // namespace test_database

// While one lives, the notices and failed batches of every database TestDb() gives are shown
// as a program shows them (ShowDatabaseNotices): for the tests of the storage itself, where no
// engine connects them.
class ShowTestDbNotices : public QObject {
public:
    ShowTestDbNotices() { current() = this; }
    ~ShowTestDbNotices() override { current() = nullptr; }
    ShowTestDbNotices(const ShowTestDbNotices&) = delete;
    ShowTestDbNotices& operator=(const ShowTestDbNotices&) = delete;

    static ShowTestDbNotices*& current() {
        static ShowTestDbNotices* scope = nullptr;
        return scope;
    }
    void cover(Database& db) {
        if (m_covered.insert(&db).second)
            ShowDatabaseNotices(db, this);
    }

private:
    std::set<const Database*> m_covered;
};

// The database of the data folder the test has set now (DataFolder(), with DatabaseKey()): one
// object for each folder and key for the whole test program, so that the test's own statements
// and the engine, window or editor under test share the program thread's connection, as the
// statements of one program do. Nothing shows its notices unless the test connects them (an
// engine made on it does, and so does ShowTestDbNotices).
inline Database& TestDb() {
    const QString path = GetDBFileName(kDataDbName);
    const QByteArray key = DatabaseKey();
    const std::lock_guard lock(test_database::mutex());
    std::unique_ptr<Database>& db = test_database::all()[{path, key}];
    if (!db)
        db = std::make_unique<Database>(path, key);
    if (ShowTestDbNotices* scope = ShowTestDbNotices::current())
        scope->cover(*db);
    return *db;
}

// The calls of the tests' set-up and checks, on TestDb().
inline TSQLiteTable QueryTable(const QString& sql, const SqlParams& params = {}) {
    return TestDb().query(sql, params);
}
inline DbResult QueryEach(const QString& sql, const SqlParams& params, const QStringList& fields,
                          const std::function<void(const QStringList&)>& onRow,
                          const QStringList& optionalFields = {}) {
    return TestDb().queryEach(sql, params, fields, onRow, optionalFields);
}
inline DbResult QueryFields(const QString& sql, const SqlParams& params, const QStringList& fields,
                            QList<QStringList>* rows) {
    return TestDb().queryFields(sql, params, fields, rows);
}
inline DbResult RecordExists(const QString& sql, const SqlParams& params, bool* exists) {
    return TestDb().exists(sql, params, exists);
}
inline DbResult ExecuteSQL(const QString& sql, const SqlParams& params = {}) {
    return TestDb().execute(sql, params);
}
inline DbResult InsertSQL(const QString& sql, const SqlParams& params = {}) {
    return TestDb().execute(sql, params);
}
inline DbResult UpdateSQL(const QString& sql, const SqlParams& params = {}) {
    return TestDb().execute(sql, params);
}
inline DbResult DeleteSQL(const QString& sql, const SqlParams& params = {}) {
    return TestDb().execute(sql, params);
}
inline bool TransactionOpen() {
    return TestDb().transactionOpen();
}
inline DbResult OpenDatabase() {
    return TestDb().open();
}
inline DbResult ReadChangeStamp(DbChangeStamp* stamp) {
    return TestDb().readChangeStamp(stamp);
}
// Closes every database the test program made through TestDb() (every folder).
inline void CloseAllDatabases() {
    const std::lock_guard lock(test_database::mutex());
    for (auto& entry : test_database::all())
        entry.second->close();
}

inline bool GetPlanList(PlanTable& list, PlanKind kind, QString* error = nullptr) {
    return GetPlanList(TestDb(), list, kind, error);
}
inline bool GetHolidayList(HolidayTable& list, QString* error = nullptr) {
    return GetHolidayList(TestDb(), list, error);
}
inline bool GetDayRuleList(DayRuleTable& list, QString* error = nullptr) {
    return GetDayRuleList(TestDb(), list, error);
}
inline bool GetOncePlayingList(QueueTable& queue, QString* error = nullptr) {
    return GetOncePlayingList(TestDb(), queue, error);
}

// A data folder of its own for each test function, with the database in it: call init() from
// the test's init() and cleanup() from its cleanup(). The key is the default one, and the
// prompter a fake.
class TestDataFolder {
public:
    void init() {
        qunsetenv("TIMINGPLAY_DB_KEY");
        m_dir = std::make_unique<QTemporaryDir>();
        SetDataFolderOverride(m_dir->path());
        m_prompter = std::make_unique<FakePrompter>();
        m_db = std::make_unique<Database>(GetDBFileName(kDataDbName), DatabaseKey());
    }
    void cleanup() {
        m_db.reset();
        m_prompter.reset();
        m_dir.reset();
        SetDataFolderOverride({});
    }

    Database& db() const { return *m_db; }
    FakePrompter& prompter() const { return *m_prompter; }
    QString filePath(const QString& name) const { return m_dir->filePath(name); }
    QString path() const { return m_dir->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<Database> m_db;
};
