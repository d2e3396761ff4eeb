/*
 * Follows each second the scheduler evaluates and checks, ahead of time, that plans due soon can
 * play: first the sound device, then each plan's music file. Problems go out through problemFound,
 * once per device loss and once per plan occurrence.
 */
#include "core/schedule/CheckAhead.h"

#include "core/model/StoredText.h"
#include "core/playback/AudioOutput.h"
#include "core/schedule/Scheduler.h"

#include <QDateTime>
#include <QDir>

CheckAhead::CheckAhead(Scheduler& scheduler, AudioOutput& audio, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_audio(audio) {
    connect(&scheduler, &Scheduler::evaluated, this, &CheckAhead::onEvaluated);
}

void CheckAhead::onEvaluated(qint64 second) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(second);
    const int s = now.time().msecsSinceStartOfDay() / 1000;
    constexpr int kLastSecond = 86399;
    // The first evaluation covers the start-up window after the current second, capped at the
    // day's last second; later ones check only the single second kLeadSeconds ahead.
    if (m_first) {
        m_first = false;
        check(now.date(), s + 1, qMin(s + kStartupSeconds, kLastSecond));
    } else if (s + kLeadSeconds <= kLastSecond) {
        check(now.date(), s + kLeadSeconds, s + kLeadSeconds);
    } else {
        check(now.date().addDays(1), s + kLeadSeconds - kLastSecond - 1,
              s + kLeadSeconds - kLastSecond - 1);
    }
}

void CheckAhead::check(const QDate& date, int fromSecond, int toSecond) {
    if (fromSecond > toSecond)
        return;
    const QList<Plan> plans = m_scheduler.DuePlans(date, fromSecond, toSecond);
    if (plans.isEmpty())
        return;
    QString deviceError;
    if (!m_audio.ensureDevice(&deviceError)) {
        // The device problem names only the first due plan and is told once, until a later
        // successful check clears the flag.
        if (!m_deviceReported) {
            m_deviceReported = true;
            emit problemFound(QStringLiteral("计划“%1”(%2 %3)到时将无法播放: 无法打开声音设备: %4")
                                  .arg(plans.first().name, date.toString(Qt::ISODate),
                                       TimeText(plans.first().begin), deviceError));
        }
        return; // the files are checked once the device is back
    }
    m_deviceReported = false;
    for (const Plan& plan : plans) {
        // The key is kind, name, start time and date, so a bad file is reported once per
        // occurrence even though its second is checked again.
        const QString occurrence = QString::number(static_cast<int>(plan.kind)) +
                                   QLatin1Char('\n') + plan.name + QLatin1Char('\n') +
                                   TimeText(plan.begin) + QLatin1Char('\n') +
                                   date.toString(Qt::ISODate);
        if (m_reported.contains(occurrence))
            continue;
        // The output reads the file off this thread, with a time limit, and decodes it once
        // while it stays unchanged.
        QString verdict;
        if (m_audio.checkMusic(plan.music, &verdict))
            continue;
        if (verdict.isEmpty())
            verdict = QStringLiteral("无法播放");
        m_reported.insert(occurrence);
        emit problemFound(QStringLiteral("计划“%1”(%2 %3)的音乐文件“%4”到时将无法播放: %5")
                              .arg(plan.name, date.toString(Qt::ISODate), TimeText(plan.begin),
                                   QDir::toNativeSeparators(plan.music), verdict));
    }
}
