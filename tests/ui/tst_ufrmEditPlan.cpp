// The four plan editors and their common base: refusals, stored rows, modification, duration
// line, dropped files, the status line's auto-clean countdown and Esc.

#include "EditorFixture.h"
#include "TestDatabase.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditMonth.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmEditWeek.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// Maps a row's kind text to its plan kind; any text other than "once", "day" or "week", the empty
// one included, gives Month.
PlanKind kindOf(const QString& kind) {
    if (kind == "once")
        return PlanKind::Once;
    if (kind == "day")
        return PlanKind::Day;
    if (kind == "week")
        return PlanKind::Week;
    return PlanKind::Month;
}

// Builds the editor for a kind behind the common base, so one test body drives all four editors;
// any unknown kind gives the monthly editor.
std::unique_ptr<TfrmEditMaster> makeEditor(const QString& kind, PlanLists& lists,
                                           Reporter& reporter) {
    if (kind == "once")
        return std::make_unique<TfrmEditOnce>(lists, reporter);
    if (kind == "day")
        return std::make_unique<TfrmEditDay>(lists, reporter);
    if (kind == "week")
        return std::make_unique<TfrmEditWeek>(lists, reporter);
    return std::make_unique<TfrmEditMonth>(lists, reporter);
}

// The kind's play-date input: once a date text, week the checked day numbers ("135"), month
// the day; the daily editor has none.
void setPlayInput(TfrmEditMaster* e, const QString& kind, const QString& input) {
    // The text is parsed with the same pattern the date boxes display.
    if (kind == "once") {
        child<QDateEdit>(e, "deDate")->setDate(QDate::fromString(input, "yyyy-MM-dd"));
    } else if (kind == "week") {
        // Each of the boxes chk1 to chk7 is checked only when its digit is in the input; "135"
        // checks chk1, chk3 and chk5 and clears the other four.
        for (int d = 1; d <= 7; ++d) {
            const QByteArray name = "chk" + QByteArray::number(d);
            child<QCheckBox>(e, name.constData())->setChecked(input.contains(QString::number(d)));
        }
    } else if (kind == "month") {
        auto* day = child<QComboBox>(e, "cbbDay");
        // findText returns -1 for a day that is not listed, and that index leaves the list with no
        // current item.
        day->setCurrentIndex(day->findText(input));
    }
}

// Inputs for one plan. The constructor's parameters are, in order, name, play input, begin, end,
// music and the limit box, with defaults that make a valid daily plan.
struct Inputs {
    explicit Inputs(QString n = "Bell", QString p = {}, QString b = "08:00:00",
                    QString e = "08:05:00", QString m = "/music/bell.mp3", bool l = false)
        : name(n), play(p), begin(b), end(e), music(m), limit(l) {}
    QString name, play, begin, end, music;
    bool limit;
    // Left empty by the constructor; fill sets the limit dates only when limitBegin is given.
    QString limitBegin, limitEnd;
};

// Writes every input into the editor; times go through setTime with the prefix of the hour, minute
// and second lists.
void fill(TfrmEditMaster* e, const QString& kind, const Inputs& in) {
    child<QLineEdit>(e, "edtPlanName")->setText(in.name);
    setPlayInput(e, kind, in.play);
    setTime(e, "cbbBegin", in.begin);
    setTime(e, "cbbEnd", in.end);
    child<QLineEdit>(e, "edtMusicUrl")->setText(in.music);
    child<QCheckBox>(e, "chkLimitDate")->setChecked(in.limit);
    // Without limit dates the two date boxes keep the dates they already show.
    if (!in.limitBegin.isEmpty()) {
        child<QDateEdit>(e, "deLimitBeginDate")
            ->setDate(QDate::fromString(in.limitBegin, "yyyy-MM-dd"));
        child<QDateEdit>(e, "deLimitEndDate")
            ->setDate(QDate::fromString(in.limitEnd, "yyyy-MM-dd"));
    }
}

// A preset stored plan: "kind|status|name".
void insertPreset(const QString& preset) {
    // An empty preset stores nothing, so rows without a stored plan leave the table empty.
    if (preset.isEmpty())
        return;
    const QStringList p = preset.split('|');
    // Only kind, status and name come from the preset; the rest of the row is left to insertPlan's
    // defaults. QVERIFY here ends this helper, not the calling test.
    QVERIFY(insertPlan(kindOf(p[0]), p[1], p[2]) > 0);
}

// Simulates dropping local files: a drag entry that must be accepted, then the drop on the same
// widget.
void dropFiles(QWidget* target, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    QMimeData data;
    data.setUrls(urls);
    // File managers also offer the addresses as plain text, which a text box would take.
    QStringList lines;
    for (const QUrl& url : urls)
        lines << url.toString();
    data.setText(lines.join(QLatin1Char('\n')));
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    // The drop must be accepted too, or the test fails in this helper.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class TestEditPlan : public QObject {
    Q_OBJECT

private slots:
    // The caption each kind's editor shows at design time.
    void designCaptionsAndInitialState_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("once") << "once"
                              << "编辑：一次性定时播放";
        QTest::newRow("day") << "day"
                             << "编辑：每天定期播放";
        QTest::newRow("week") << "week"
                              << "编辑：每周定期播放";
        QTest::newRow("month") << "month"
                               << "编辑：每月定期播放";
    }
    // All four editors share the design size, OK caption, placeholder status line and duration
    // label of their common base.
    void designCaptionsAndInitialState() {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        QCOMPARE(e->windowTitle(), caption);
        QCOMPARE(e->size(), QSize(580, 472));
        QCOMPARE(e->okButton()->text(), QStringLiteral("确定"));
        QCOMPARE(message(e.get()), QStringLiteral("提示:-"));
        QCOMPARE(child<QLabel>(e.get(), "lblPlanLong")->text(), QStringLiteral("持续时长:"));
        // The caption's words and colons frame the six lists, in the caption's order.
        QStringList row;
        auto* timeRow = child<QWidget>(e.get(), "lbl2Row");
        // Only direct children count; sorting them by x gives their order on screen.
        auto parts = timeRow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        std::sort(parts.begin(), parts.end(),
                  [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QWidget* w : parts)
            row << (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : w->objectName());
        QCOMPARE(row.join('|'), QStringLiteral("开始时间:|cbbBeginHour|:|cbbBeginMinute|:|"
                                               "cbbBeginSecond|结束时间:|cbbEndHour|:|"
                                               "cbbEndMinute|:|cbbEndSecond"));
        QCOMPARE(child<QLabel>(e.get(), "lbl2")->text(), QStringLiteral("开始时间:"));
        // Hour lists hold 24 items up to "23" and cannot be typed into.
        for (const char* name : {"cbbBeginHour", "cbbEndHour"}) {
            auto* c = child<QComboBox>(e.get(), name);
            QCOMPARE(c->count(), 24);
            QCOMPARE(c->itemText(23), QStringLiteral("23"));
            QVERIFY(!c->isEditable());
        }
        // Minute and second lists hold 60 two-digit items, start on "00", and item 7 reads "07".
        for (const char* name : {"cbbBeginMinute", "cbbBeginSecond", "cbbEndMinute"}) {
            auto* c = child<QComboBox>(e.get(), name);
            QCOMPARE(c->count(), 60);
            QCOMPARE(c->currentText(), QStringLiteral("00"));
            QCOMPARE(c->itemText(7), QStringLiteral("07"));
        }
        auto* begin = child<QDateEdit>(e.get(), "deLimitBeginDate");
        QCOMPARE(begin->date(), QDate::currentDate());
        QCOMPARE(begin->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        // The limit dates stay disabled until the limit box is checked.
        QVERIFY(!begin->isEnabled());
        QVERIFY(!child<QCheckBox>(e.get(), "chkLimitDate")->isChecked());
        // The limit box is disabled only in the one-time editor.
        QCOMPARE(child<QCheckBox>(e.get(), "chkLimitDate")->isEnabled(), kind != "once");
        if (kind == "month") {
            auto* day = child<QComboBox>(e.get(), "cbbDay");
            // The monthly day list runs from "1" to "31" with no leading zero.
            QCOMPARE(day->count(), 31);
            QCOMPARE(day->itemText(0), QStringLiteral("1"));
            QCOMPARE(day->itemText(30), QStringLiteral("31"));
        }
        if (kind == "week")
            QCOMPARE(child<QCheckBox>(e.get(), "chk7")->text(), QStringLiteral("周日"));
    }

    // Every refusal writes its message, stores nothing and keeps the inputs.
    void refusals_data() {
        // Each row is one refused add. Rows with two bad inputs show which check comes first:
        // name, then week days, then music, then times, then limit dates, then the duplicate
        // check.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("music");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("expected");
        const QString ok = "08:00:00", ok2 = "08:05:00", mp3 = "/m/a.mp3";
        QTest::newRow("empty name") << "day"
                                    << ""
                                    << "" << ok << ok2 << mp3 << false << ""
                                    << "提示: 请填写计划名称！";
        QTest::newRow("blank name") << "once"
                                    << "   "
                                    << "2024-05-01" << ok << ok2 << mp3 << false << ""
                                    << "提示: 请填写计划名称！";
        QTest::newRow("name checked before music") << "month"
                                                   << ""
                                                   << "5" << ok << ok2 << "" << false << ""
                                                   << "提示: 请填写计划名称！";
        QTest::newRow("no weekday") << "week"
                                    << "Bell"
                                    << "" << ok << ok2 << mp3 << false << ""
                                    << "提示: 请至少选择一天！";
        QTest::newRow("no weekday before music") << "week"
                                                 << "Bell"
                                                 << "" << ok << ok2 << "" << false << ""
                                                 << "提示: 请至少选择一天！";
        QTest::newRow("empty music") << "month"
                                     << "Bell"
                                     << "5" << ok << ok2 << "" << false << ""
                                     << "提示: 请输入播放内容！";
        QTest::newRow("blank music") << "day"
                                     << "Bell"
                                     << "" << ok << ok2 << "   " << false << ""
                                     << "提示: 请输入播放内容！";
        // Equal times are refused: the end must be strictly later.
        QTest::newRow("end equals begin") << "day"
                                          << "Bell"
                                          << "" << ok << ok << mp3 << false << ""
                                          << "提示: 【结束时间】必须大于【开始时间】！";
        // An end time earlier in the day than the begin time is refused; a plan cannot run past
        // midnight.
        QTest::newRow("across midnight") << "week"
                                         << "Bell"
                                         << "135"
                                         << "23:00:00"
                                         << "01:00:00" << mp3 << false << ""
                                         << "提示: 【结束时间】必须大于【开始时间】！";
        // With this row's limit flag the refusals test sets the limit begin one day after the
        // limit end.
        QTest::newRow("limit end before begin") << "month"
                                                << "Bell"
                                                << "5" << ok << ok2 << mp3 << true << ""
                                                << "提示: 必须【开始日期】<=【结束日期】！";
        QTest::newRow("duplicate enabled") << "day"
                                           << "Bell"
                                           << "" << ok << ok2 << mp3 << false << "day|已启用|Bell"
                                           << "提示: 此计划名称已存在: Bell";
        // The typed name is trimmed before the duplicate check, and a disabled plan of the kind
        // still holds its name.
        QTest::newRow("duplicate disabled, trimmed")
            << "week"
            << "  Bell "
            << "1" << ok << ok2 << mp3 << false << "week|已禁用|Bell"
            << "提示: 此计划名称已存在: Bell";
        // The message shows the stored name with its apostrophe removed.
        QTest::newRow("duplicate with apostrophe")
            << "once"
            << "School's Out"
            << "2024-05-01" << ok << ok2 << mp3 << false << "once|已启用|School's Out"
            << "提示: 此计划名称已存在: Schools Out";
        // A one-time plan that has ended still holds its name (in the log, and in the queue
        // while one of that kind and name waits).
        QTest::newRow("duplicate of a finished one-time plan")
            << "once"
            << "Bell"
            << "2024-05-01" << ok << ok2 << mp3 << false << "once|成功完成|Bell"
            << "提示: 此计划名称已存在: Bell";
        QTest::newRow("duplicate of a waiting one-time plan")
            << "once"
            << "Bell"
            << "2024-05-02" << ok << ok2 << mp3 << false << "once|等待播放|Bell"
            << "提示: 此计划名称已存在: Bell";
    }
    void refusals() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, play);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, music);
        QFETCH(bool, limit);
        QFETCH(QString, preset);
        QFETCH(QString, expected);
        DataFolderFixture f;
        insertPreset(preset);
        // Taken after the preset is stored, so a refusal must leave exactly these rows.
        const QStringList before = storedPlans(kindOf(kind));
        PlanLists lists{TestDb()};
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        Inputs in(name, play, begin, end, music, limit);
        if (limit) {
            in.limitBegin = "2024-05-02";
            in.limitEnd = "2024-05-01";
        }
        // A refusal must keep both text boxes exactly as typed.
        fill(e.get(), kind, in);
        e->setMode(EditMode::Add);
        e->okButton()->click();
        QCOMPARE(message(e.get()), expected);
        QCOMPARE(storedPlans(kindOf(kind)), before);
        QCOMPARE(child<QLineEdit>(e.get(), "edtPlanName")->text(), name);
        QCOMPARE(child<QLineEdit>(e.get(), "edtMusicUrl")->text(), music);
        // Refusals use only the status line; no prompt is raised.
        QVERIFY(f.prompter.all().isEmpty());
    }

    void accepted_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("musicThere"); // else the plan names the missing /music/bell.mp3
        // Duplicates are checked within one kind only.
        QTest::newRow("same name in another kind") << "month"
                                                   << "Bell"
                                                   << "5"
                                                   << "day|已启用|Bell" << false;
        // Names differing only in letter case are not duplicates.
        QTest::newRow("letter case differs") << "day"
                                             << "Bell"
                                             << ""
                                             << "day|已启用|bell" << false;
        // A one-time plan whose date is already past is still stored.
        QTest::newRow("a past date") << "once"
                                     << "Past"
                                     << "2001-01-01"
                                     << "" << false;
        // Stored either way; only a file that is there goes without the note.
        QTest::newRow("music file there") << "day"
                                          << "Bell"
                                          << ""
                                          << "" << true;
    }
    // Adds one plan per row and checks the status line, the reloaded list and the cleared name
    // box.
    void accepted() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, play);
        QFETCH(QString, preset);
        QFETCH(bool, musicThere);
        DataFolderFixture f;
        insertPreset(preset);
        QTemporaryDir dir;
        QString music = QStringLiteral("/music/bell.mp3");
        // An empty file is created in a temporary folder so that the music path names a file that
        // is there.
        if (musicThere) {
            music = dir.filePath("bell.mp3");
            QFile file(music);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The count is read after the preset, so exactly one more row is expected.
        const int before = storedPlans(kindOf(kind)).size();
        PlanLists lists{TestDb()};
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        fill(e.get(), kind, Inputs(name, play, "08:00:00", "08:05:00", music));
        e->setMode(EditMode::Add);
        e->okButton()->click();
        // When the music file is absent, the success message carries an extra note after it; the
        // plan is stored either way.
        QCOMPARE(message(e.get()), musicThere
                                       ? QStringLiteral("提示: 添加成功！")
                                       : QStringLiteral("提示: 添加成功！ 注意: 音乐文件不存在！"));
        QCOMPARE(storedPlans(kindOf(kind)).size(), before + 1);
        // The list is reloaded and the name box emptied; the dialog stays for the next plan.
        QCOMPARE(lists.ForKind(kindOf(kind)).RowCount(), before + 1);
        QVERIFY(child<QLineEdit>(e.get(), "edtPlanName")->text().isEmpty());
        // The music path is kept for the next plan.
        QCOMPARE(child<QLineEdit>(e.get(), "edtMusicUrl")->text(), music);
        // Pressing OK again at once is refused: the same plan is not added twice.
        e->okButton()->click();
        QCOMPARE(message(e.get()), QStringLiteral("提示: 请填写计划名称！"));
        QCOMPARE(storedPlans(kindOf(kind)).size(), before + 1);
    }

    // The exact stored row of each kind.
    void storedRows_data() {
        // The expected text joins status, name, play text, begin, end, music, limit begin and
        // limit end with "|".
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("play");
        QTest::addColumn<QString>("music");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<QString>("expected");
        // The one-time editor stores no limit dates, and the music path is stored with its
        // surrounding blanks trimmed.
        QTest::newRow("once, limit dates ignored")
            << "once"
            << "School's Out"
            << "2024-05-01"
            << " /m/my song.mp3 " << false
            << "已启用|School's Out|2024-05-01|08:00:00|08:45:30|/m/my song.mp3|无限制|无限制";
        QTest::newRow("day without limit")
            << "day"
            << "Bell"
            << ""
            << "/m/a.mp3" << false << "已启用|Bell|每天|08:00:00|08:45:30|/m/a.mp3|无限制|无限制";
        // Equal limit dates are accepted: begin may be the same day as end.
        QTest::newRow("day, equal limit dates")
            << "day"
            << "Bell"
            << ""
            << "/m/a.mp3" << true
            << "已启用|Bell|每天|08:00:00|08:45:30|/m/a.mp3|2024-05-01|2024-05-01";
        // The checked day digits are stored as one joined text of the week days, in day order.
        QTest::newRow("week mon wed fri")
            << "week"
            << "Bell"
            << "135"
            << "/m/a.mp3" << false
            << "已启用|Bell|周一、三、五|08:00:00|08:45:30|/m/a.mp3|无限制|无限制";
        QTest::newRow("week sunday")
            << "week"
            << "Bell"
            << "7"
            << "/m/a.mp3" << false << "已启用|Bell|周日|08:00:00|08:45:30|/m/a.mp3|无限制|无限制";
        QTest::newRow("week all days")
            << "week"
            << "Bell"
            << "1234567"
            << "/m/a.mp3" << true
            << "已启用|Bell|周一、二、三、四、五、六、日|08:00:00|08:45:30|/m/a.mp3|2024-05-01|"
               "2024-05-01";
        QTest::newRow("month 31st")
            << "month"
            << "Bell"
            << "31"
            << "/m/a.mp3" << false
            << "已启用|Bell|每月 31 号|08:00:00|08:45:30|/m/a.mp3|无限制|无限制";
    }
    // Adds one plan into an empty table and compares the whole stored row, then checks the
    // reloaded list.
    void storedRows() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, play);
        QFETCH(QString, music);
        QFETCH(bool, limit);
        QFETCH(QString, expected);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        Inputs in(name, play, "08:00:00", "08:45:30", music);
        in.limit = limit;
        // Both limit dates are the same day, which passes the begin-not-after-end check; they are
        // used only when the limit box is checked.
        in.limitBegin = in.limitEnd = "2024-05-01";
        fill(e.get(), kind, in);
        if (kind == "once") // the box is disabled here, but even a checked box is not read
            child<QCheckBox>(e.get(), "chkLimitDate")->setChecked(false);
        e->setMode(EditMode::Add);
        e->okButton()->click();
        // The table was empty, so the single stored row must be the one just added.
        QCOMPARE(storedPlans(kindOf(kind)), QStringList{expected});
        const PlanTable& list = lists.ForKind(kindOf(kind));
        QCOMPARE(list.RowCount(), 1);
        QCOMPARE(list.GetCell(kPlanCellName, 0), name);
        // The list's type cell holds the kind's display text from typeText.
        QCOMPARE(list.GetCell(kPlanCellType, 0), typeText(kindOf(kind)));
    }

    void weeklyClearsDaysAfterAdd() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditWeek e(lists, f.prompter.reporter);
        fill(&e, "week", Inputs("Bell", "135"));
        e.setMode(EditMode::Add);
        e.okButton()->click();
        // The music file is absent, so only the start of the message is compared.
        QVERIFY(message(&e).startsWith(QStringLiteral("提示: 添加成功！")));
        // After an add, the weekly editor clears every checked day.
        for (const char* name : {"chk1", "chk3", "chk5"})
            QVERIFY(!child<QCheckBox>(&e, name)->isChecked());
    }

    void duplicateQueryFailureStoresNothing() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditDay e(lists, f.prompter.reporter);
        // Renaming the plan table makes the statements that name tb_Plan fail.
        QVERIFY(ExecuteSQL("alter table tb_Plan rename to tb_Old"));
        fill(&e, "day", Inputs());
        e.setMode(EditMode::Add);
        e.okButton()->click();
        // The failing duplicate query gives one error prompt that names the missing table, and no
        // insert follows: the renamed table stays empty.
        QCOMPARE(f.prompter.errors.size(), 1);
        QVERIFY(f.prompter.errors[0].contains("tb_Plan"));
        QCOMPARE(countRows("select * from tb_Old"), 0);
        // The name is kept after the failure.
        QCOMPARE(child<QLineEdit>(&e, "edtPlanName")->text(), QStringLiteral("Bell"));
    }

    void insertFailure() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditDay e(lists, f.prompter.reporter);
        // The trigger makes every insert into tb_Plan fail with the text "read only".
        QVERIFY(ExecuteSQL("create trigger no_add before insert on tb_Plan "
                           "begin select raise(abort, 'read only'); end"));
        fill(&e, "day", Inputs());
        e.setMode(EditMode::Add);
        e.okButton()->click();
        QCOMPARE(message(&e), QStringLiteral("提示: 添加失败！"));
        QCOMPARE(f.prompter.plains.size(), 1);
        // The database's text reaches the user through one plain prompt, while the status line
        // reports that adding failed.
        QVERIFY(f.prompter.plains[0].contains("read only"));
        QCOMPARE(child<QLineEdit>(&e, "edtPlanName")->text(), QStringLiteral("Bell"));
    }

    // InitData fills every input from a stored row; OK in modify mode writes it back unchanged.
    void initDataRoundTrip_data() {
        // Each row is one stored plan: its play text and limit dates as stored, and the input the
        // editor should show for them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("playDate");
        QTest::addColumn<QString>("limitBegin");
        QTest::addColumn<QString>("limitEnd");
        QTest::addColumn<QString>("play"); // the input the editor should show
        QTest::newRow("once") << "once"
                              << "2024-05-01" << kNoLimitText << kNoLimitText << "2024-05-01";
        QTest::newRow("day unlimited") << "day"
                                       << "每天" << kNoLimitText << kNoLimitText << "";
        QTest::newRow("day limited") << "day"
                                     << "每天"
                                     << "2024-05-01"
                                     << "2024-06-30"
                                     << "";
        QTest::newRow("week") << "week"
                              << "周一、三、五"
                              << "2024-05-01"
                              << "2024-05-31"
                              << "135";
        QTest::newRow("week all") << "week"
                                  << "周一、二、三、四、五、六、日" << kNoLimitText << kNoLimitText
                                  << "1234567";
        QTest::newRow("month 31") << "month"
                                  << "每月 31 号" << kNoLimitText << kNoLimitText << "31";
    }
    // Stores a disabled plan, fills the editor from it with InitData, checks every input, then
    // writes it back in modify mode.
    void initDataRoundTrip() {
        QFETCH(QString, kind);
        QFETCH(QString, playDate);
        QFETCH(QString, limitBegin);
        QFETCH(QString, limitEnd);
        QFETCH(QString, play);
        DataFolderFixture f;
        const PlanKind type = kindOf(kind);
        // The begin time 07:59:58 checks that minutes and seconds are read from the stored text,
        // not only hours.
        QVERIFY(insertPlan(type, kDisabledText, "School's Out", playDate, "07:59:58", "08:45:30",
                           limitBegin, limitEnd) > 0);
        PlanLists lists{TestDb()};
        PlanTable& list = lists.ForKind(type);
        QVERIFY(GetPlanList(list, type));
        const QStringList before = storedPlans(type);
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        e->InitData(list.At(0));

        TfrmEditMaster* d = e.get();
        QCOMPARE(child<QLineEdit>(d, "edtPlanName")->text(), QStringLiteral("School's Out"));
        // The stored music path is insertPlan's default; it has a blank and names no file that is
        // there.
        QCOMPARE(child<QLineEdit>(d, "edtMusicUrl")->text(), QStringLiteral("/m/a b.mp3"));
        QCOMPARE(child<QComboBox>(d, "cbbBeginMinute")->currentText(), QStringLiteral("59"));
        QCOMPARE(child<QComboBox>(d, "cbbBeginSecond")->currentText(), QStringLiteral("58"));
        QCOMPARE(child<QComboBox>(d, "cbbEndMinute")->currentText(), QStringLiteral("45"));
        // The one-time editor leaves the duration line as it was; the others refresh it.
        QCOMPARE(child<QLabel>(d, "lblPlanLong")->text(),
                 kind == "once" ? QStringLiteral("持续时长:")
                                : QStringLiteral("持续时长: 00:45:32"));
        // A plan is limited when its stored limit begin is not the no-limit text.
        const bool limited = limitBegin != kNoLimitText;
        auto* box = child<QCheckBox>(d, "chkLimitDate");
        QCOMPARE(box->isChecked(), limited);
        // The limit date boxes are enabled exactly when the row is limited.
        QCOMPARE(child<QDateEdit>(d, "deLimitBeginDate")->isEnabled(), limited);
        if (limited) {
            QCOMPARE(child<QDateEdit>(d, "deLimitBeginDate")->date().toString("yyyy-MM-dd"),
                     limitBegin);
            QCOMPARE(child<QDateEdit>(d, "deLimitEndDate")->date().toString("yyyy-MM-dd"),
                     limitEnd);
        }
        if (kind == "once")
            QCOMPARE(child<QDateEdit>(d, "deDate")->date().toString("yyyy-MM-dd"), play);
        // Each day box is checked only when its digit is in the expected input.
        if (kind == "week") {
            for (int i = 1; i <= 7; ++i) {
                const QByteArray name = "chk" + QByteArray::number(i);
                QCOMPARE(child<QCheckBox>(d, name.constData())->isChecked(),
                         play.contains(QString::number(i)));
            }
        }
        if (kind == "month")
            QCOMPARE(child<QComboBox>(d, "cbbDay")->currentText(), play);
        QCOMPARE(message(d), QStringLiteral("提示:-"));

        d->show();
        d->setMode(EditMode::Modify);
        d->okButton()->click();
        // The music file is absent, so the success note carries its warning in the information
        // box.
        QCOMPARE(f.prompter.infos, QStringList{"修改成功！ 注意: 音乐文件不存在！"});
        // Writing back unchanged inputs leaves the stored row as it was, its disabled status
        // included.
        QCOMPARE(storedPlans(type), before); // status stays "已禁用"
        // A successful modification hides the dialog.
        QVERIFY(!d->isVisible());
        QCOMPARE(list.RowCount(), 1);
        if (kind == "week") // the weekly editor also clears after a modification
            QVERIFY(!child<QCheckBox>(d, "chk1")->isChecked());
    }

    // Modifies one of two daily plans and checks that the other stays as it was.
    void modifyChangesOnlyThatPlan() {
        DataFolderFixture f;
        // Stored with insertPlan's defaults for everything but kind, status and name.
        const qint64 id = insertPlan(PlanKind::Day, kEnabledText, "Bell");
        QVERIFY(insertPlan(PlanKind::Day, kEnabledText, "Lunch", "每天", "12:00:00", "12:30:00") >
                0);
        PlanLists lists{TestDb()};
        QVERIFY(GetPlanList(lists.day, PlanKind::Day));
        TfrmEditDay e(lists, f.prompter.reporter);
        // Row 0 of the loaded list is the "Bell" plan, so its ID is the one to be modified.
        QCOMPARE(lists.day.At(0).id, id);
        e.InitData(lists.day.At(0));
        QCOMPARE(e.ContentPlan().id, id);
        // A name that another plan of the kind has is accepted when modifying.
        child<QLineEdit>(&e, "edtPlanName")->setText("Lunch");
        setTime(&e, "cbbEnd", "09:00:00");
        // A fresh editor modifies: its design caption "确定" stays until a mode is chosen.
        QCOMPARE(e.okButton()->text(), QStringLiteral("确定"));
        // Without any setMode call the editor is already in modify mode.
        QCOMPARE(e.mode(), EditMode::Modify);
        e.okButton()->click();
        // Both rows now carry the name "Lunch"; only the first has the new end time, and the
        // second keeps its own times.
        QCOMPARE(storedPlans(PlanKind::Day),
                 (QStringList{"已启用|Lunch|每天|08:00:00|09:00:00|/m/a b.mp3|无限制|无限制",
                              "已启用|Lunch|每天|12:00:00|12:30:00|/m/a b.mp3|无限制|无限制"}));
        // The list is reloaded after the modification, so row 0 shows the new end time.
        QCOMPARE(lists.day.GetCell(kPlanCellEnd, 0), QStringLiteral("09:00:00"));
    }

    void modifyRefusesBadIdAndReportsFailure() {
        DataFolderFixture f;
        QVERIFY(insertPlan(PlanKind::Day, kEnabledText, "Bell") > 0);
        const QStringList before = storedPlans(PlanKind::Day);
        PlanLists lists{TestDb()};
        QVERIFY(GetPlanList(lists.day, PlanKind::Day));
        TfrmEditDay e(lists, f.prompter.reporter);
        // A plan with an ID no stored row can have is refused before any statement.
        Plan unstored = lists.day.At(0);
        // Zero is taken as an ID that no stored row has.
        unstored.id = 0;
        e.InitData(unstored);
        e.show();
        e.setMode(EditMode::Modify);
        e.okButton()->click();
        // The bad ID is refused with an error prompt before any statement runs; the dialog stays
        // open and nothing changes.
        QCOMPARE(f.prompter.errors, QStringList{"记录ID无效: 0"});
        QVERIFY(f.prompter.infos.isEmpty());
        QVERIFY(e.isVisible());
        QCOMPARE(storedPlans(PlanKind::Day), before);

        // A statement that fails: its error, then "修改失败！" in the information box.
        f.prompter.clear();
        // The list is reloaded and a valid row loaded before the trigger makes every update fail.
        QVERIFY(GetPlanList(lists.day, PlanKind::Day));
        e.InitData(lists.day.At(0));
        QVERIFY(ExecuteSQL("create trigger no_edit before update on tb_Plan "
                           "begin select raise(abort, 'read only'); end"));
        e.okButton()->click();
        // One plain prompt with the database's error, then the failure in the information box; the
        // dialog stays open.
        QCOMPARE(f.prompter.plains.size(), 1);
        QCOMPARE(f.prompter.infos, QStringList{"修改失败！"});
        QVERIFY(e.isVisible());
    }

    // The label shows end minus begin as hh:mm:ss; an end that is not later gives an error text in
    // its place.
    void durationLine_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("45 minutes") << "08:00:00"
                                    << "08:45:30"
                                    << "持续时长: 00:45:30";
        QTest::newRow("whole day") << "00:00:00"
                                   << "23:59:59"
                                   << "持续时长: 23:59:59";
        QTest::newRow("one second") << "12:00:00"
                                    << "12:00:01"
                                    << "持续时长: 00:00:01";
        QTest::newRow("equal") << "08:00:00"
                               << "08:00:00"
                               << "持续时长:【结束时间】必须大于【开始时间】！";
        QTest::newRow("across midnight") << "23:00:00"
                                         << "01:00:00"
                                         << "持续时长:【结束时间】必须大于【开始时间】！";
    }
    // Sets the end first and the begin last, so the label must reflect both after the last change.
    void durationLine() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditDay e(lists, f.prompter.reporter);
        setTime(&e, "cbbEnd", end);
        setTime(&e, "cbbBegin", begin);
        QCOMPARE(child<QLabel>(&e, "lblPlanLong")->text(), expected);
    }

    // SelectComboItem needs an exact text match: "4" matches no item, so the selection stays on
    // "42". Neither it nor refilling the list emits currentIndexChanged.
    void selectComboItemIsSilentAndExact() {
        QComboBox combo;
        FillMinuteItems(&combo);
        int changes = 0;
        connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
        SelectComboItem(&combo, "42");
        QCOMPARE(combo.currentText(), QStringLiteral("42"));
        SelectComboItem(&combo, "4"); // no such item: the selection stays
        QCOMPARE(combo.currentText(), QStringLiteral("42"));
        // Refilling with hour items starts the list on "00", still with no signal.
        FillHourItems(&combo);
        QCOMPARE(combo.currentText(), QStringLiteral("00"));
        // No index change was signalled during the select, the unmatched select or the refill.
        QCOMPARE(changes, 0);
    }

    void limitBoxEnablesDates() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditMonth e(lists, f.prompter.reporter);
        auto* box = child<QCheckBox>(&e, "chkLimitDate");
        // Each click toggles the box and with it the enabled state of both limit dates.
        box->click();
        QVERIFY(child<QDateEdit>(&e, "deLimitBeginDate")->isEnabled());
        QVERIFY(child<QDateEdit>(&e, "deLimitEndDate")->isEnabled());
        box->click();
        QVERIFY(!child<QDateEdit>(&e, "deLimitEndDate")->isEnabled());
    }

    // Rows list dropped files, the expected music box afterwards, and the expected status line.
    // Files are taken in order: the first non-mp3 ends the scan with a refusal and keeps the last
    // mp3 before it, so in the first row a.mp3 is kept and c.mp3 is never reached.
    void drops_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("music");
        QTest::addColumn<QString>("status");
        QTest::newRow("mp3, other, mp3")
            << QStringList{"/m/a.mp3", "/m/b.txt", "/m/c.mp3"} << "/m/a.mp3"
            << "提示: 只能选择mp3！";
        // The extension is compared regardless of letter case.
        QTest::newRow("upper-case extension") << QStringList{"/m/SONG.MP3"} << "/m/SONG.MP3"
                                              << "";
        QTest::newRow("several mp3: the last") << QStringList{"/m/a.mp3", "/m/c.Mp3"} << "/m/c.Mp3"
                                               << "";
        // "mp3x" is not the mp3 extension; the music box keeps its old text.
        QTest::newRow("not an mp3") << QStringList{"/m/a.mp3x"} << "old"
                                    << "提示: 只能选择mp3！";
        QTest::newRow("blanks in the path") << QStringList{"/m/my song.mp3"} << "/m/my song.mp3"
                                            << "";
    }
    void drops() {
        QFETCH(QStringList, files);
        QFETCH(QString, music);
        QFETCH(QString, status);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditWeek e(lists, f.prompter.reporter);
        child<QLineEdit>(&e, "edtMusicUrl")->setText("old");
        // The drop is sent to the dialog itself.
        dropFiles(&e, files);
        QCOMPARE(child<QLineEdit>(&e, "edtMusicUrl")->text(), music);
        QCOMPARE(message(&e), status);
        // A drop does not start the auto-clean countdown.
        QVERIFY(!child<QTimer>(&e, "tmrAutoCleanMsg")->isActive());
    }

    // A file dropped over any control reaches the dialog: the text boxes do not take it as text.
    void dropOverAControl_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("music box") << "edtMusicUrl";
        QTest::newRow("name box") << "edtPlanName";
        QTest::newRow("limit date") << "deLimitBeginDate";
    }
    // The drop goes to a child control; the path must land in the music box, and the name box must
    // not take the text offer.
    void dropOverAControl() {
        QFETCH(QString, control);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditDay e(lists, f.prompter.reporter);
        e.show();
        // The window is exposed before the drop is sent.
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        auto* target = e.findChild<QWidget*>(control);
        QVERIFY(target);
        dropFiles(target, {"/m/x.mp3"});
        QCOMPARE(child<QLineEdit>(&e, "edtMusicUrl")->text(), QStringLiteral("/m/x.mp3"));
        QCOMPARE(child<QLineEdit>(&e, "edtPlanName")->text(), QString());
    }

    // Two OK clicks three seconds apart: the line is cleaned five ticks after the first.
    void autoCleanCountdown() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditDay e(lists, f.prompter.reporter);
        auto* timer = child<QTimer>(&e, "tmrAutoCleanMsg");
        // One tick a second.
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
        e.okButton()->click(); // refused: empty name
        // A refused click starts the countdown.
        QVERIFY(timer->isActive());
        for (int i = 0; i < 3; ++i)
            e.tmrAutoCleanMsgTimer();
        // Three ticks after the first click the count reads 2.
        QCOMPARE(e.AutoCleanCount(), 2);
        child<QLineEdit>(&e, "edtPlanName")->setText("   ");
        // The second refusal writes the same message without restarting the countdown.
        e.okButton()->click();
        QCOMPARE(message(&e), QStringLiteral("提示: 请填写计划名称！"));
        e.tmrAutoCleanMsgTimer();
        // The fourth tick leaves the message, and the timer is still running.
        QCOMPARE(message(&e), QStringLiteral("提示: 请填写计划名称！"));
        QVERIFY(timer->isActive());
        e.tmrAutoCleanMsgTimer();
        // The fifth tick after the first click empties the line past its prefix and stops the
        // timer; the count then reads 5.
        QCOMPARE(message(&e), QStringLiteral("提示: "));
        QVERIFY(!timer->isActive());
        QCOMPARE(e.AutoCleanCount(), 5);
    }

    // Esc closes the dialog from a text box and from a combo box, and cancel closes it as well.
    void escClosesFromAnyControl() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditMonth e(lists, f.prompter.reporter);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        // The name box gets the focus when the dialog opens.
        QCOMPARE(e.focusWidget(), child<QLineEdit>(&e, "edtPlanName"));
        QTest::keyClick(child<QLineEdit>(&e, "edtMusicUrl"), Qt::Key_Escape);
        QVERIFY(!e.isVisible());
        e.show();
        QTest::keyClick(child<QComboBox>(&e, "cbbDay"), Qt::Key_Escape);
        QVERIFY(!e.isVisible());
        e.show();
        child<QPushButton>(&e, "btnCancel")->click();
        QVERIFY(!e.isVisible());
    }

    // Typing "a" then "3" into the day list selects "3": the letter is filtered out of the
    // keyboard search.
    void dayListTakesOnlyDigits() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditMonth e(lists, f.prompter.reporter);
        e.show();
        auto* day = child<QComboBox>(&e, "cbbDay");
        // Unfiltered, "a3" would be one search that matches no item.
        QTest::keyClick(day, Qt::Key_A);
        QTest::keyClick(day, Qt::Key_3);
        QCOMPARE(day->currentText(), QStringLiteral("3"));
    }

    // Drives the editor's own file dialog: a cancelled choice leaves the music box alone, and a
    // confirmed choice fills it with the full path.
    void fileDialog() {
        DataFolderFixture f;
        QTemporaryDir music;
        const QString path = music.filePath("bell.mp3");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file only has to exist for the dialog to accept its name.
        file.close();
        PlanLists lists{TestDb()};
        TfrmEditDay e(lists, f.prompter.reporter);
        auto* dlg = child<QFileDialog>(&e, "dlgSelectFile");
        // A non-native dialog is a Qt widget, so its child name box can be found and filled.
        dlg->setOption(QFileDialog::DontUseNativeDialog);
        auto* box = child<QLineEdit>(&e, "edtMusicUrl");
        box->setText("old");
        // The click blocks in the dialog's event loop; a zero-time single shot runs inside that
        // loop and ends the dialog.
        QTimer::singleShot(0, dlg, [dlg] { static_cast<QDialog*>(dlg)->reject(); });
        child<QToolButton>(&e, "btnSelectFile")->click();
        // The dialog offers only mp3 files.
        QCOMPARE(dlg->nameFilters(), QStringList{"Mp3音乐 (*.mp3)"});
        // Cancelling keeps the music box unchanged.
        QCOMPARE(box->text(), QStringLiteral("old"));
        QTimer::singleShot(0, dlg, [dlg, &music] {
            // Type the name into the dialog's own name box and confirm, as a user would.
            dlg->setDirectory(music.path());
            child<QLineEdit>(dlg, "fileNameEdit")->setText("bell.mp3");
            static_cast<QDialog*>(dlg)->accept();
            // If the dialog refuses the name and stays open, it is rejected so the blocking click
            // returns and the test fails on the path instead of hanging.
            if (dlg->isVisible()) // not taken: end the dialog rather than hang
                static_cast<QDialog*>(dlg)->reject();
        });
        child<QToolButton>(&e, "btnSelectFile")->click();
        // The chosen file's full path lands in the music box.
        QCOMPARE(box->text(), path);
    }
};

// Creates the application object needed for the widgets and runs every private slot, data rows
// included, as a test.
QTEST_MAIN(TestEditPlan)
#include "tst_ufrmEditPlan.moc"
