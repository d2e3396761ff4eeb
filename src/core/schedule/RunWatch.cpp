#include "core/schedule/RunWatch.h"

#include "core/model/PlanStatus.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/Scheduler.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/FileSafety.h"
#include "core/storage/WriteBatch.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

namespace {

const QString kLastSecondKey = QStringLiteral("lastSecond");
const QString kPlayingKey = QStringLiteral("playing");
const QString kDueKey = QStringLiteral("due");
constexpr qint64 kMaxFileSize = 64 * 1024;

// The ten plan fields by name, in the order of the stored plan columns.
const char* const kFieldNames[] = {
    "id",        "planType", "status",   "planName",       "playDate",
    "beginTime", "endTime",  "musicUrl", "limitBeginDate", "limitEndDate"};

} // namespace

RunWatch::RunWatch(PlanLists& lists, Scheduler& scheduler, RunLog& runLog, QObject* parent)
    : QObject(parent), m_lists(lists), m_scheduler(scheduler), m_runLog(runLog),
      m_missed(lists, scheduler, runLog) {
    connect(&scheduler, &Scheduler::evaluated, this, [this](qint64 second) {
        if (m_started &&
            (m_written == 0 || second - m_written >= kWriteEverySeconds || second < m_written))
            write(second);
    });
    QueueTable* queue = &lists.playing;
    connect(queue, &QAbstractItemModel::modelReset, this, &RunWatch::onQueueChanged);
    connect(queue, &QAbstractItemModel::rowsRemoved, this, &RunWatch::onQueueChanged);
    connect(queue, &QAbstractItemModel::dataChanged, this, &RunWatch::onQueueChanged);
}

QString RunWatch::StateFilePath() {
    return QDir(DataFolder()).filePath(QStringLiteral("RunState.json"));
}

void RunWatch::Start() {
    QFile file(StateFilePath());
    QJsonObject state;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileSize)
        state = QJsonDocument::fromJson(file.read(kMaxFileSize)).object();
    file.close();
    const qint64 lastSecond = state.value(kLastSecondKey).toInteger();
    const QJsonObject playing = state.value(kPlayingKey).toObject();

    if (!playing.isEmpty()) {
        // The program ended while this plan played: it did not play to its end.
        Playing cut;
        QStringList fields;
        for (const char* name : kFieldNames)
            fields << playing.value(QLatin1String(name)).toString();
        PlanFromFields(fields, &cut.plan);
        cut.due = DateFromText(playing.value(kDueKey).toString());
        const WriteBatch batch(m_lists.db());
        // Unless its occurrence has been accounted for already (a record not brought up to
        // date before the end).
        if (!cut.due.isValid() || !m_runLog.HasFinalRow(cut.plan, cut.due)) {
            m_runLog.WriteRunLog(cut.plan, Status::Failed, {}, cut.due);
            WriteBatch::Reload(m_lists.db(), &m_lists.log, [this] { m_runLog.ShowRunLog(true); });
            if (cut.plan.kind == PlanKind::Once)
                SetPlanStatus(m_lists.db(), m_runLog.reporter(), PlanKind::Once, m_lists.once,
                              Status::Failed, cut.plan.id);
        }
        if (cut.plan.kind == PlanKind::Once) {
            // Restored to the queue as waiting: it has ended, it does not play again.
            QueueTable& queue = m_lists.playing;
            for (int row = queue.RowCount() - 1; row >= 0; --row) {
                const Plan& queued = queue.At(row).plan;
                if (queued.kind == PlanKind::Once && queued.id == cut.plan.id)
                    queue.RemoveAt(row);
            }
        }
    }
    // Without a record (the first start of this data folder) nothing earlier is reported.
    if (lastSecond > 0)
        m_scheduler.ResumeFrom(lastSecond);
    m_started = true;
    m_playing = playingNow();
}

void RunWatch::Stop() {
    if (m_started && m_scheduler.LastEvaluatedSecond() > 0)
        write(m_scheduler.LastEvaluatedSecond());
}

RunWatch::Playing RunWatch::playingNow() const {
    const QueueTable& queue = m_lists.playing;
    for (int row = 0; row < queue.RowCount(); ++row) {
        const QueueEntry& entry = queue.At(row);
        if (entry.plan.status == Status::Playing)
            return {true, entry.plan, entry.due};
    }
    return {};
}

qint64 RunWatch::watermark() const {
    // Recurring plans waiting in the queue exist nowhere else: the record stays before their
    // start, so that after a crash they are found again and accounted for (one-time plans are
    // restored from their stored status instead).
    qint64 mark = m_scheduler.LastEvaluatedSecond();
    const QueueTable& queue = m_lists.playing;
    for (int row = 0; row < queue.RowCount(); ++row) {
        const QueueEntry& entry = queue.At(row);
        if (entry.plan.kind == PlanKind::Once)
            continue;
        const QDate& due = entry.due;
        const QTime& begin = entry.plan.begin;
        if (due.isValid() && begin.isValid())
            mark = qMin(mark, QDateTime(due, begin).toSecsSinceEpoch() - 1);
    }
    return mark;
}

void RunWatch::onQueueChanged() {
    if (!m_started)
        return;
    // Written once the tick's other writes are done: a plan that starts does not wait for the
    // disk, and its music plays when the record names it.
    WriteBatch::Reload(m_lists.db(), this, [this] {
        if (!(playingNow() == m_playing) && m_scheduler.LastEvaluatedSecond() > 0)
            write(m_scheduler.LastEvaluatedSecond());
    });
}

void RunWatch::write(qint64 second) {
    m_written = second;
    m_playing = playingNow();
    QJsonObject state;
    state.insert(kLastSecondKey, watermark());
    if (m_playing.active) {
        QJsonObject playing;
        const QStringList fields =
            QStringList{QString::number(m_playing.plan.id)} + PlanFields(m_playing.plan);
        for (int f = 0; f < fields.size(); ++f)
            playing.insert(QLatin1String(kFieldNames[f]), fields[f]);
        playing.insert(kDueKey, DateText(m_playing.due));
        state.insert(kPlayingKey, playing);
    }
    // Written beside the file and renamed over it: a crash leaves the old record or the new.
    const FileWriteResult written =
        WriteFileSafely(StateFilePath(), QJsonDocument(state).toJson(QJsonDocument::Compact));
    if (!written.ok()) {
        // Scheduling goes on; only the account after a crash would be less exact.
        qWarning("timingplaymusic: %s", qPrintable(written.message));
    }
}
