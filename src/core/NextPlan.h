#pragma once

#include "core/DayPreview.h"

#include <QObject>

class Clock;
struct PlanLists;

// The next plan that will sound today and the time left until it starts, from today's
// preview. The preview is worked out again when a plan list or the holiday list changes or the
// date moves on; between those, an update only looks the next row up.
class NextPlan : public QObject {
    Q_OBJECT
public:
    NextPlan(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
             QObject* parent = nullptr);

    // Brings the preview and the next plan up to the clock; emits changed() when either moved.
    void Update();

    // Whether a plan is still to sound today; its row and the seconds until its start.
    bool hasNext() const { return m_hasNext; }
    const PreviewRow& next() const { return m_next; }
    int secondsToGo() const { return m_secondsToGo; }
    const DayPreview& today() const { return m_today; }

signals:
    void changed();

private:
    void markStale();

    const PlanLists& m_lists;
    const Clock& m_clock;
    MusicLengthFn m_length;
    bool m_stale = true;
    bool m_updateQueued = false;
    DayPreview m_today;
    bool m_hasNext = false;
    PreviewRow m_next;
    int m_secondsToGo = 0;
};
