// The engine's typed interface carries a queue row whole: a row of the engine's queue, made an
// entry and written into an attached window's queue, has the engine's cells, for a row the
// scheduler appended and for one restored at start-up (which has no limit range or due date).

#include "core/model/uPlanData.h"
#include "core/model/uVirtualTreeHelper.h"
#include "platform/EngineInterface.h"

#include <QTest>

class TestEngineInterface : public QObject {
    Q_OBJECT
private slots:
    void queueRowSurvivesTheLink_data() {
        QTest::addColumn<QStringList>("cells");
        // No, ID, kind, status, name, play date, begin, end, music, limit begin, limit end,
        // limit range, due date, entry id.
        QTest::newRow("appended by the scheduler")
            << QStringList{"3",          "17",         kPlanTypeWeek, kStatusPlaying,
                           "早\t操",     "周一、三",   "07:30:00",    "07:45:05",
                           "/m/a.mp3",   "2026-01-01", "2026-12-31",  "2026-01-01~2026-12-31",
                           "2026-12-13", "42"};
        QTest::newRow("restored at start-up") << QStringList{
            "1",        "5",        kPlanTypeOnce, kStatusWaiting, "补播", "2026-12-13", "23:59:59",
            "00:00:10", "/m/b.mp3", kUnlimited,    kUnlimited,     "",     "",           "7"};
    }
    void queueRowSurvivesTheLink() {
        QFETCH(QStringList, cells);
        TVirtualTreeAdapter engine(false), window(false);
        engine.AddRow(1);
        for (int cell = 0; cell < cells.size(); ++cell)
            engine.SetCell(cell, 0, cells.at(cell));
        QCOMPARE(cells.size(), kPlanCellEntryId + 1);

        window.AddRow(1);
        WriteQueueEntryRow(window, 0, QueueEntryOfRow(engine, 0));
        QStringList shown;
        for (int cell = 0; cell <= kPlanCellEntryId; ++cell)
            shown << window.GetCell(cell, 0);
        QCOMPARE(shown, cells);
        QCOMPARE(QueueRowOfEntry(window, cells.last().toULongLong()), 0);
    }
};

QTEST_MAIN(TestEngineInterface)
#include "tst_EngineInterface.moc"
