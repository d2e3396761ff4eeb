// The plan editors' row 播放区域: absent on a single machine, shown on a player of a campus,
// filled from the local copy (the known zone names and the plan's stored zones, this player's
// zone for a new plan), and its choice handed to the central server with the plan; no zone
// is refused on the status line.

#include "EditorFixture.h"
#include "TestDatabase.h"
#include "core/model/CentralSchedule.h"
#include "core/model/uPlanLists.h"
#include "ui/ZoneChoice.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmEditWeek.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

const QString kOwnZone = QStringLiteral("甲");

// A central server that takes every change at once and keeps the last one.
class TakingSchedule : public CentralSchedule {
public:
    void write(const ScheduleChange& change, std::shared_ptr<CentralWrite> state) override {
        last = change;
        ++writes;
        {
            const std::lock_guard lock(state->mutex);
            state->outcome = CentralWrite::Outcome::Saved;
            state->changed = false; // nothing reaches the local copy here
        }
        state->done = true;
    }
    QString zone() const override { return kOwnZone; }

    ScheduleChange last;
    int writes = 0;
};

// The local copy's zone tables as a player's catch-up leaves them.
void storeLocalZones(const QString& zoneNames, qint64 planId, const QString& planZones) {
    QVERIFY(ExecuteSQL("create table tb_Central (Name TEXT PRIMARY KEY, Value TEXT)").ok());
    QVERIFY(ExecuteSQL("create table tb_PlanZone (PlanID INTEGER PRIMARY KEY, Zones TEXT)").ok());
    QVERIFY(ExecuteSQL("insert into tb_Central values ('ZoneNames', ?)", {zoneNames}).ok());
    if (planZones != QLatin1String("no row"))
        QVERIFY(ExecuteSQL("insert into tb_PlanZone values (?, ?)",
                           {planId, planZones == QLatin1String("every") ? QVariant() : planZones})
                    .ok());
}

QStringList boxTexts(const ZoneChoice* row, bool tickedOnly) {
    QStringList texts;
    for (const QCheckBox* box : row->findChildren<QCheckBox*>(QStringLiteral("chkZone")))
        if (!tickedOnly || box->isChecked())
            texts << box->text();
    texts.sort();
    return texts;
}

} // namespace

class TestEditorZones : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DataFolderFixture> m_data;
    TakingSchedule m_schedule;

private slots:
    void init() {
        m_data = std::make_unique<DataFolderFixture>();
        m_schedule = TakingSchedule();
    }
    void cleanup() {
        SetCentralSchedule(nullptr);
        m_data.reset();
    }

    // What the row shows when the editor opens, by the program and the local copy.
    void rowFilledFromLocalCopy_data() {
        QTest::addColumn<bool>("player");
        QTest::addColumn<bool>("modify");
        QTest::addColumn<QString>("stored"); // the plan's Zones, "every" (null) or "no row"
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<bool>("every");
        const QStringList campus{QStringLiteral("丙"), QStringLiteral("乙"), kOwnZone};
        QTest::newRow("single machine")
            << false << true << "[\"乙\"]" << QStringList() << QStringList() << false;
        QTest::newRow("new plan: own zone")
            << true << false << "[\"乙\"]" << campus << QStringList{kOwnZone} << false;
        QTest::newRow("stored zones") << true << true << "[\"甲\",\"乙\"]" << campus
                                      << QStringList{QStringLiteral("乙"), kOwnZone} << false;
        QTest::newRow("every zone") << true << true << "every" << campus << QStringList() << true;
        QTest::newRow("not yet in the copy")
            << true << true << "no row" << campus << QStringList{kOwnZone} << false;
        QTest::newRow("zone no player has yet")
            << true << true << "[\"丁\"]" << campus + QStringList{QStringLiteral("丁")}
            << QStringList{QStringLiteral("丁")} << false;
    }
    void rowFilledFromLocalCopy() {
        QFETCH(bool, player);
        QFETCH(bool, modify);
        QFETCH(QString, stored);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, ticked);
        QFETCH(bool, every);
        boxes.sort();
        ticked.sort();
        const qint64 id = insertPlan(PlanKind::Week, kEnabledText, "Bell", QStringLiteral("周一"));
        QVERIFY(id > 0);
        storeLocalZones(QStringLiteral("[\"丙\",\"乙\",\"甲\"]"), id, stored);
        if (player)
            SetCentralSchedule(&m_schedule);
        PlanLists lists{TestDb()};
        GetPlanList(lists.week, PlanKind::Week);
        TfrmEditWeek editor(lists, m_data->prompter.reporter);
        if (modify)
            editor.InitData(lists.week.At(0));
        editor.setMode(modify ? EditMode::Modify : EditMode::Add);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        ZoneChoice* row = editor.zoneChoice();
        QCOMPARE(row->isVisible(), player);
        // The single machine's layout stays as it is; the row adds its height below.
        QCOMPARE(editor.height(), player ? 536 : 472);
        const int messageTop = child<QLabel>(&editor, "lblMsg")->y();
        QCOMPARE(messageTop, player ? 458 : 394);
        if (!player)
            return;
        QVERIFY(row->geometry().bottom() < messageTop);
        QCOMPARE(boxTexts(row, false), boxes);
        QCOMPARE(boxTexts(row, true), ticked);
        QCOMPARE(row->allZones()->isChecked(), every);
        for (const QString& zone : boxes)
            QCOMPARE(row->zoneBox(zone)->isEnabled(), !every);
    }

    // OK on a player: the plan goes to the central server with the zones ticked; no zone is
    // refused on the status line and nothing is sent.
    void chosenZonesGoWithThePlan_data() {
        QTest::addColumn<QStringList>("tick"); // besides the own zone, ticked for a new plan
        QTest::addColumn<bool>("untickOwn");
        QTest::addColumn<bool>("every");
        QTest::addColumn<QString>("sent"); // PlanZonesText of the change's zones, or "refused"
        QTest::newRow("own zone") << QStringList() << false << false << "[\"甲\"]";
        QTest::newRow("two zones") << QStringList{QStringLiteral("乙")} << false << false
                                   << "[\"乙\",\"甲\"]"; // in the boxes' order
        QTest::newRow("another zone only")
            << QStringList{QStringLiteral("丙")} << true << false << "[\"丙\"]";
        QTest::newRow("every zone") << QStringList() << true << true << QString();
        QTest::newRow("no zone") << QStringList() << true << false << "refused";
    }
    void chosenZonesGoWithThePlan() {
        QFETCH(QStringList, tick);
        QFETCH(bool, untickOwn);
        QFETCH(bool, every);
        QFETCH(QString, sent);
        storeLocalZones(QStringLiteral("[\"丙\",\"乙\",\"甲\"]"), 0, QStringLiteral("no row"));
        SetCentralSchedule(&m_schedule);
        PlanLists lists{TestDb()};
        TfrmEditOnce editor(lists, m_data->prompter.reporter);
        editor.setMode(EditMode::Add);
        editor.show();
        child<QLineEdit>(&editor, "edtPlanName")->setText("Bell");
        child<QDateEdit>(&editor, "deDate")->setDate(QDate(2030, 6, 3));
        setTime(&editor, "cbbBegin", "08:00:00");
        setTime(&editor, "cbbEnd", "08:01:00");
        child<QLineEdit>(&editor, "edtMusicUrl")->setText("/m/bell.mp3");
        ZoneChoice* row = editor.zoneChoice();
        for (const QString& zone : tick)
            row->zoneBox(zone)->setChecked(true);
        if (untickOwn)
            row->zoneBox(kOwnZone)->setChecked(false);
        row->allZones()->setChecked(every);
        editor.okButton()->click();

        if (sent == QLatin1String("refused")) {
            QCOMPARE(message(&editor), QStringLiteral("提示: 请至少选择一个播放区域！"));
            QCOMPARE(m_schedule.writes, 0);
            return;
        }
        QCOMPARE(m_schedule.writes, 1);
        QVERIFY(m_schedule.last.zones.has_value());
        QCOMPARE(PlanZonesText(*m_schedule.last.zones), sent);
        QCOMPARE(m_schedule.last.plan.name, QStringLiteral("Bell"));
    }
};

QTEST_MAIN(TestEditorZones)
#include "tst_EditorZones.moc"
