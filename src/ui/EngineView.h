#pragma once

#include "core/playback/Player.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class EngineCommands;
class MessageCenter;

// The player panel: the three time texts and whether play, pause and stop are enabled.
struct PanelState {
    QString remainingPlan, allTime, remainingTime;
    bool play = false, pause = false, stop = false;
};

// What holds the queue after the pause or stop button: the head row's shown status, the player
// panel's sentence and the held plan's end (all empty when nothing holds it).
struct HoldState {
    QString status, note;
    QDateTime until;
};

// The engine a window shows, whether it runs in the window's own process or in a service the
// window is attached to: its state as current values and change signals, its messages and the
// commands it takes. The window follows it one way, whichever engine it is.
class EngineView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PanelState playerPanel() const = 0;
    virtual HoldState hold() const = 0;
    virtual VolumePositions volume() const = 0;
    // Where the engine serves its web page (empty: it does not) and the certificate's
    // fingerprint (empty: not over HTTPS).
    virtual QString webPage() const = 0;
    virtual QString webFingerprint() const = 0;
    // The engine's open messages; dismissing one dismisses it in the engine.
    virtual MessageCenter& messages() = 0;
    virtual EngineCommands& commands() = 0;

    // The window is built and follows the signals: the engine starts running (its own) or is
    // followed from now on (attached).
    virtual void start() = 0;
    // The window's lists were loaded: the view puts the engine's state into them where it is
    // not the window's own engine that fills them.
    virtual void listsLoaded() = 0;

signals:
    void playerPanelChanged(const PanelState& panel);
    void holdChanged(const HoldState& hold);
    void volumeChanged(const VolumePositions& volume);
    void webPageChanged(const QString& url, const QString& fingerprint);
    // The engine is gone (stopped, or its socket closed); only an attached engine can be.
    void engineLost();
};
