/*
 * Turns stored plans, holidays and day rules into CSV text, and turns such text back into proposed
 * import rows. Both directions share the Column order and CsvCaptions. Export fills a record of
 * kColumnCount empty fields by index. Import maps each header caption to its position, so moved
 * columns still read right. Each record then becomes an ImportRow that passes the same editing
 * checks as the lists, is marked through MatchStored when already stored, and is dropped when an
 * earlier row of the file has its name.
 */
#include "core/exchange/CsvExchange.h"

#include "core/exchange/CsvText.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/PlanEditing.h"
#include "core/model/StoredText.h"

#include <QHash>
#include <QStringDecoder>

namespace {

// Column positions in export order; each value also indexes CsvCaptions, and kColumnCount is the
// number of columns, 15.
enum Column {
    kColWhat,
    kColStatus,
    kColName,
    kColPlanKind,
    kColPlayDate,
    kColBegin,
    kColEnd,
    kColMusic,
    kColLimitBegin,
    kColLimitEnd,
    kColSchedule,
    kColBeginDate,
    kColEndDate,
    kColRuleKind,
    kColWeekday,
    kColumnCount
};

const QString kWhatPlan = QStringLiteral("计划");
const QString kWhatHoliday = QStringLiteral("节假日");
const QString kWhatRule = QStringLiteral("规则");

// Every record starts with all columns empty, so columns a row does not use are written as empty
// fields.
QStringList emptyRecord() {
    QStringList r;
    for (int i = 0; i < kColumnCount; ++i)
        r << QString();
    return r;
}

QString lineNote(int line, const QString& text) {
    return QStringLiteral("第%1行: %2").arg(line).arg(text);
}

// A status as a file may give it; 等待播放 and 正在播放 are states of a running program, and an
// imported plan starts enabled instead.
Status importedStatus(const QString& text) {
    const Status s = StatusFromText(text.trimmed());
    if (s == Status::Unknown || s == Status::Waiting || s == Status::Playing)
        return Status::Enabled;
    return s;
}

} // namespace

QStringList CsvCaptions() {
    return {QStringLiteral("类别"),
            QStringLiteral("状态"),
            QStringLiteral("名称"),
            QStringLiteral("计划类型"),
            QStringLiteral("播放日期"),
            QStringLiteral("开始时间"),
            QStringLiteral("结束时间"),
            QStringLiteral("播放内容"),
            QStringLiteral("限制播放日期开始"),
            QStringLiteral("限制播放日期结束"),
            QStringLiteral("作息方案"),
            QStringLiteral("开始日期"),
            QStringLiteral("结束日期"),
            QStringLiteral("规则类型"),
            QStringLiteral("按周几上课")};
}

// The header comes first, then all plans, all holidays and all rules, each record ended by CR LF.
QByteArray ExportCsv(const StoredRows& rows) {
    QString text = CsvRecord(CsvCaptions()) + QStringLiteral("\r\n");
    for (const Plan& plan : rows.plans) {
        QStringList r = emptyRecord();
        r[kColWhat] = kWhatPlan;
        r[kColStatus] = StatusText(plan.status);
        r[kColName] = plan.name;
        r[kColPlanKind] = KindText(plan.kind);
        r[kColPlayDate] = PlayDateText(plan);
        r[kColBegin] = TimeText(plan.begin);
        r[kColEnd] = TimeText(plan.end);
        r[kColMusic] = plan.music;
        r[kColLimitBegin] = LimitBeginText(plan);
        r[kColLimitEnd] = LimitEndText(plan);
        if (plan.kind != PlanKind::Once)
            r[kColSchedule] = ScheduleText(plan.schedule);
        text += CsvRecord(r) + QStringLiteral("\r\n");
    }
    for (const Holiday& h : rows.holidays) {
        QStringList r = emptyRecord();
        r[kColWhat] = kWhatHoliday;
        r[kColStatus] = StatusText(h.status);
        r[kColName] = h.name;
        r[kColBeginDate] = DateText(h.begin);
        r[kColEndDate] = DateText(h.end);
        text += CsvRecord(r) + QStringLiteral("\r\n");
    }
    for (const DayRule& rule : rows.rules) {
        QStringList r = emptyRecord();
        r[kColWhat] = kWhatRule;
        r[kColStatus] = StatusText(rule.status);
        r[kColName] = rule.name;
        r[kColBeginDate] = DateText(rule.begin);
        r[kColEndDate] = DateText(rule.end);
        r[kColRuleKind] = DayRuleKindText(rule.kind);
        // A 调休上班 rule fills only 按周几上课 and any other rule only 作息方案.
        if (rule.kind == DayRuleKind::MakeUpWorkday)
            r[kColWeekday] = WeekdayText(rule.weekday);
        else
            r[kColSchedule] = rule.schedule;
        text += CsvRecord(r) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

ImportProposal ProposeCsvRows(const QByteArray& data, const StoredRows& stored) {
    ImportProposal out;
    // The decoder keeps its error state, so hasError after the one decode tells whether any byte
    // was not valid UTF-8; then nothing is proposed.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (utf8.hasError()) {
        out.error = QStringLiteral("文件不是 UTF-8 编码的 CSV，没有导入任何内容。");
        return out;
    }
    const QList<CsvRow> records = ParseCsv(text);
    // The header names the columns, so a spreadsheet may have moved them.
    QHash<QString, int> at;
    if (!records.isEmpty()) {
        // Captions are trimmed; when two columns share a caption, QHash::insert keeps the later
        // one.
        for (int i = 0; i < records.first().fields.size(); ++i)
            at.insert(records.first().fields.at(i).trimmed(), i);
    }
    const QStringList captions = CsvCaptions();
    // Only 类别 and 名称 are required; any other missing column reads as empty through field() below.
    if (records.isEmpty() || !at.contains(captions.at(kColWhat)) ||
        !at.contains(captions.at(kColName))) {
        out.error = QStringLiteral("文件的第一行不是本程序导出的列标题 (缺少“类别”或“名称”)，"
                                   "没有导入任何内容。");
        return out;
    }
    // Record 0 is the header. Notes use record.line, the file line, which differs from the index
    // once a quoted field spans lines or blank lines were skipped.
    for (qsizetype i = 1; i < records.size(); ++i) {
        const CsvRow& record = records.at(i);
        if (!record.error.isEmpty()) {
            out.notes << lineNote(record.line, record.error + QStringLiteral("，未导入"));
            continue;
        }
        // at.value gives -1 for a caption absent from the header, and QList::value gives an empty
        // string for -1 or a position past a short record, so a missing cell reads as empty.
        const auto field = [&](Column c) {
            return record.fields.value(at.value(captions.at(c), -1));
        };
        const QString what = field(kColWhat).trimmed();
        ImportRow row;
        row.line = record.line;
        row.status = importedStatus(field(kColStatus));
        row.name = field(kColName);
        EditOutcome checked;
        if (what == kWhatPlan) {
            row.kind = ImportKind::Plan;
            // The list is positional for PlanFromFields, not in file order: index 0 stays empty
            // and the raw status text is passed on.
            const QStringList planFields = {
                QString(),          field(kColPlanKind), field(kColStatus),
                row.name,           field(kColPlayDate), field(kColBegin),
                field(kColEnd),     field(kColMusic),    field(kColLimitBegin),
                field(kColLimitEnd)};
            if (!PlanFromFields(planFields, &row.plan)) {
                out.notes << lineNote(row.line, QStringLiteral("计划类型无效: ") +
                                                    field(kColPlanKind) +
                                                    QStringLiteral("，未导入"));
                continue;
            }
            // The raw status is replaced by the mapped one, so 等待播放 or an unknown status imports
            // as enabled.
            row.plan.status = row.status;
            if (row.plan.kind != PlanKind::Once)
                row.plan.schedule = ScheduleFromText(field(kColSchedule));
            checked = PlanEditing::Check(row.plan);
        } else if (what == kWhatHoliday) {
            row.kind = ImportKind::Holiday;
            row.begin = DateFromText(field(kColBeginDate).trimmed());
            row.end = DateFromText(field(kColEndDate).trimmed());
            checked = PlanEditing::Check(row.holiday());
        } else if (what == kWhatRule) {
            const std::optional<DayRuleKind> kind =
                DayRuleKindFromText(field(kColRuleKind).trimmed());
            if (!kind) {
                out.notes << lineNote(row.line, QStringLiteral("规则类型无效: ") +
                                                    field(kColRuleKind) +
                                                    QStringLiteral("，未导入"));
                continue;
            }
            row.kind = *kind == DayRuleKind::MakeUpWorkday ? ImportKind::MakeUpWorkday
                                                           : ImportKind::SpecialSchedule;
            row.begin = DateFromText(field(kColBeginDate).trimmed());
            row.end = DateFromText(field(kColEndDate).trimmed());
            // Weekday and schedule are both read whatever the rule kind; rule() hands both on.
            row.weekday = WeekdayFromText(field(kColWeekday).trimmed());
            row.schedule = ScheduleFromText(field(kColSchedule));
            checked = DayRuleEditing::Check(row.rule());
        } else {
            out.notes << lineNote(row.line,
                                  QStringLiteral("类别无效: ") + what +
                                      QStringLiteral(" (应为 计划、节假日 或 规则)，未导入"));
            continue;
        }
        if (!checked.ok) {
            out.notes << lineNote(row.line, checked.message + QStringLiteral(" 未导入"));
            continue;
        }
        out.rows << row;
    }
    // matchDates stays false here, so a row counts as stored by name alone, a plan by kind and
    // name, whatever its dates.
    MatchStored(out.rows, stored);
    // The same row twice in the file: the later one would only be refused.
    for (qsizetype i = 0; i < out.rows.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            ImportRow& later = out.rows[i];
            const ImportRow& earlier = out.rows.at(j);
            const bool sameTable =
                (later.kind == ImportKind::Plan) == (earlier.kind == ImportKind::Plan) &&
                (later.kind == ImportKind::Holiday) == (earlier.kind == ImportKind::Holiday);
            const bool sameName =
                later.kind == ImportKind::Plan
                    ? later.plan.kind == earlier.plan.kind && later.plan.name == earlier.plan.name
                    : later.name == earlier.name;
            if (sameTable && sameName && !later.exists) {
                out.notes << lineNote(later.line,
                                      QStringLiteral("与第%1行同名，未导入").arg(earlier.line));
                // removeAt leaves `later` dangling, so the inner loop ends at once.
                out.rows.removeAt(i--);
                break;
            }
        }
    }
    return out;
}
