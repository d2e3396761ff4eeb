// The engine's typed interface carries a queue entry whole: an entry of the engine's queue,
// made an item, sent over the link and made an entry again in an attached window, is the same
// entry and shows the same cells, for an entry the scheduler appended and for one restored at
// start-up (which has no due date).

#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "platform/EngineInterface.h"

#include <QDataStream>
#include <QTest>

namespace {

QueueEntry appended() {
    QueueEntry e;
    e.entryId = 42;
    e.due = QDate(2026, 12, 13);
    Plan& p = e.plan;
    p.id = 17;
    p.kind = PlanKind::Week;
    p.status = Status::Playing;
    p.name = QStringLiteral("早\t操");
    p.weekdays = WeekdayBit(1) | WeekdayBit(3);
    p.begin = QTime(7, 30);
    p.end = QTime(7, 45, 5);
    p.music = QStringLiteral("/m/a.mp3");
    p.unlimited = false;
    p.limitBegin = QDate(2026, 1, 1);
    p.limitEnd = QDate(2026, 12, 31);
    return e;
}

QueueEntry restored() {
    QueueEntry e;
    e.entryId = 7;
    Plan& p = e.plan;
    p.id = 5;
    p.kind = PlanKind::Once;
    p.status = Status::Waiting;
    p.name = QStringLiteral("补播");
    p.playDate = QDate(2026, 12, 13);
    p.begin = QTime(23, 59, 59);
    p.end = QTime(0, 0, 10);
    p.music = QStringLiteral("/m/b.mp3");
    return e;
}

QueueEntry monthly() {
    QueueEntry e;
    e.entryId = 9;
    e.due = QDate(2026, 1, 31);
    Plan& p = e.plan;
    p.id = 3;
    p.kind = PlanKind::Month;
    p.status = Status::Waiting;
    p.name = QStringLiteral("月会");
    p.monthDay = 31;
    p.begin = QTime(16, 0);
    p.end = QTime(16, 30);
    return e;
}

// The item as it arrives at the other end of the link.
QueueItem sent(const QueueItem& item) {
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << item;
    }
    QDataStream in(bytes);
    QueueItem received;
    in >> received;
    return received;
}

QStringList cells(const QueueTable& queue, int row) {
    QStringList out;
    for (int c = 0; c < queue.ColumnCount(); ++c)
        out << queue.GetCell(c, row);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QueueEntry)

class TestEngineInterface : public QObject {
    Q_OBJECT
private slots:
    void entrySurvivesTheLink_data() {
        QTest::addColumn<QueueEntry>("entry");
        QTest::addColumn<int>("number");
        QTest::newRow("appended by the scheduler") << appended() << 3;
        QTest::newRow("restored at start-up") << restored() << 1;
        QTest::newRow("monthly, day 31") << monthly() << 2;
    }
    void entrySurvivesTheLink() {
        QFETCH(QueueEntry, entry);
        QFETCH(int, number);
        const QueueItem item = sent(QueueItemOf(entry, number));
        QCOMPARE(item.number(), number);
        QCOMPARE(item.entryId(), entry.entryId);
        const QueueEntry back = QueueEntryOf(item);
        QCOMPARE(back, entry);

        QueueTable engine, window;
        engine.Append(entry);
        window.Append(back);
        QCOMPARE(cells(window, 0), cells(engine, 0));
        QCOMPARE(window.RowOfEntry(entry.entryId), 0);
    }

    void kindsAndHolds() {
        for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
            QCOMPARE(KindOf(KindOf(kind)), kind);
        QCOMPARE(KindOf(PlanKind::Week), PlanKindEnum::Week);
        for (Player::Hold hold : {Player::Hold::None, Player::Hold::Paused, Player::Hold::Stopped})
            QCOMPARE(HoldOf(HoldOf(hold)), hold);
        QCOMPARE(HoldOf(Player::Hold::None), PlayerHoldEnum::NotHeld);
    }
};

QTEST_MAIN(TestEngineInterface)
#include "tst_EngineInterface.moc"
