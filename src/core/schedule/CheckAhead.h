#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class AudioOutput;
class Scheduler;

// Checks the plans about to come due, so that a person can put a fault right before the
// second: about a minute ahead of each plan (and at start-up for the next hour), that its music
// file exists and can be played and that a sound device can be opened. Each problem is told
// once through problemFound(), at once and without waiting for anybody.
class CheckAhead : public QObject {
    Q_OBJECT
public:
    static constexpr int kLeadSeconds = 60;
    static constexpr int kStartupSeconds = 3600;

    CheckAhead(Scheduler& scheduler, AudioOutput& audio, QObject* parent = nullptr);

signals:
    void problemFound(const QString& text);

private:
    void onEvaluated(qint64 second);
    void check(const QDate& date, int fromSecond, int toSecond);

    Scheduler& m_scheduler;
    AudioOutput& m_audio;
    bool m_first = true;
    bool m_deviceReported = false;
    QSet<QString> m_reported; // plan occurrences told about
};
