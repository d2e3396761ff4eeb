// The 校园 view over a reader that stands in for the central server: it reads off the window's
// thread, lists every player with its cells, marks a silent one, and keeps the last list when a
// read fails.

#include "ui/CampusView.h"

#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <mutex>

// Drives a CampusView with a reader function passed to its constructor. The reader records the
// thread it ran on and, under a mutex, returns either a fixed list of two players or a failure
// text. The test waits for the tree to fill, checks that the read ran off the test's thread, and
// checks each cell of the first row and the silent marking of the second. It then makes reads
// fail, calls refresh, and expects the state label to report the error while both rows stay.
class TestCampusView : public QObject {
    Q_OBJECT
private:
    // lastContact is fixed, so the expected text of that column is known; silentFor is 3 for the
    // player expected online and 120 for the one expected silent.
    static CampusPlayer player(const QString& zone, const QString& name, qint64 silentFor,
                               const PlayerReport& report = {}) {
        CampusPlayer p;
        p.zone = zone;
        p.name = name;
        p.lastContact = QDateTime(QDate(2030, 3, 1), QTime(8, 0, 0));
        p.silentFor = silentFor;
        p.report = report;
        return p;
    }

private slots:
    void listsPlayersReadOffTheWindowThread() {
        // This is atomic because the reader writes it on its own thread while the test reads it
        // here.
        std::atomic<QThread*> readOn{nullptr};
        std::mutex mutex;
        QString failWith; // guarded by mutex
        QList<CampusPlayer> players{
            player(QStringLiteral("甲"), QStringLiteral("一号楼"), 3,
                   {QStringLiteral("上课铃"), QTime(9, 30), QStringLiteral("下课铃"), 2,
                    QStringLiteral("音乐文件不存在")}),
            player(QStringLiteral("乙"), QStringLiteral("二号楼"), 120)};
        // The players list is only read inside the reader and never changed, so only failWith
        // needs the lock.
        CampusView view([&](QList<CampusPlayer>* out, QString* error) {
            readOn = QThread::currentThread();
            const std::lock_guard lock(mutex);
            if (!failWith.isEmpty()) {
                *error = failWith;
                return false;
            }
            *out = players;
            return true;
        });
        auto* tree = view.findChild<QTreeWidget*>("vstCampus");
        auto* state = view.findChild<QLabel*>("lblState");
        QVERIFY(tree && state);
        // The read completes asynchronously, so the row count is polled.
        QTRY_COMPARE(tree->topLevelItemCount(), 2);
        QVERIFY(readOn.load() != QThread::currentThread());

        QStringList first;
        for (int c = 0; c < tree->columnCount(); ++c)
            first << tree->topLevelItem(0)->text(c);
        // The next plan's time and name share one cell ("09:30:00 下课铃"), as do the message count
        // and the newest message.
        QCOMPARE(first, (QStringList{QStringLiteral("甲"), QStringLiteral("一号楼"),
                                     QStringLiteral("在线"), QStringLiteral("2030-03-01 08:00:00"),
                                     QStringLiteral("上课铃"), QStringLiteral("09:30:00 下课铃"),
                                     QStringLiteral("2 条，最新: 音乐文件不存在")}));
        QTreeWidgetItem* silent = tree->topLevelItem(1);
        QCOMPARE(silent->text(2), QStringLiteral("失联"));
        // A player with a default report shows "无" in the current-plan column.
        QCOMPARE(silent->text(4), QStringLiteral("无"));
        // The silent row is drawn in a different text colour from the online row.
        QVERIFY(silent->foreground(0) != tree->topLevelItem(0)->foreground(0));
        QVERIFY2(state->text().contains(QStringLiteral("播放端 2 个，失联 1 个")),
                 qPrintable(state->text()));

        // A failed read says so and leaves the last list standing.
        {
            const std::lock_guard lock(mutex);
            failWith = QStringLiteral("连接被拒绝");
        }
        // Starts another read, which now fails; the label changes asynchronously, while the tree
        // keeps its two rows from the last good read.
        view.refresh();
        QTRY_VERIFY(state->text().contains(QStringLiteral("无法读取中心服务器: 连接被拒绝")));
        QCOMPARE(tree->topLevelItemCount(), 2);
    }
};

QTEST_MAIN(TestCampusView)
#include "tst_CampusView.moc"
