/*
 * Adapts the in-process Engine to EngineView. The panel, hold and volume are read from the engine
 * and its player when asked. A player state change emits both the panel and the hold signals. The
 * web page and volume signals come from an EngineStatus handed to followStatus. start() pushes the
 * stored volume through the bar handlers, then starts the engine.
 */
#include "ui/LocalEngineView.h"

#include "core/Engine.h"
#include "platform/EngineStatus.h"

LocalEngineView::LocalEngineView(Engine& engine, QObject* parent)
    : EngineView(parent), m_engine(engine), m_commands(engine) {
    // Panel and hold are both read from the same player, so one state change refreshes both.
    connect(&engine.player(), &Player::stateChanged, this, [this] {
        emit playerPanelChanged(playerPanel());
        emit holdChanged(hold());
    });
}

PanelState LocalEngineView::playerPanel() const {
    const Player& player = m_engine.player();
    return {player.remainingPlanText(), player.allTimeText(),  player.remainingTimeText(),
            player.playEnabled(),       player.pauseEnabled(), player.stopEnabled()};
}

HoldState LocalEngineView::hold() const {
    const Player& player = m_engine.player();
    return {player.heldStatusText(), player.holdNoteText(), player.holdUntil()};
}

VolumePositions LocalEngineView::volume() const {
    return m_engine.GetVolume();
}

MessageCenter& LocalEngineView::messages() {
    return m_engine.messageCenter();
}

void LocalEngineView::start() {
    // A channel at position 0 is left as it is, as a bar that does not move writes nothing.
    const VolumePositions positions = m_engine.GetVolume();
    if (positions.left != 0)
        m_engine.trckbrLeftChange(positions.left);
    if (positions.right != 0)
        m_engine.trckbrRightChange(positions.right);
    m_engine.Start();
}

void LocalEngineView::followStatus(const EngineStatus& status) {
    // One handler serves both status signals and copies both values, so address and fingerprint
    // are emitted as a pair.
    const auto webPage = [this, &status] {
        m_webPage = status.webPage();
        m_webFingerprint = status.webFingerprint();
        emit webPageChanged(m_webPage, m_webFingerprint);
    };
    connect(&status, &EngineStatus::webPageChanged, this, webPage);
    connect(&status, &EngineStatus::webFingerprintChanged, this, webPage);
    connect(&status, &EngineStatus::volumeChanged, this, [this] { emit volumeChanged(volume()); });
    // Called once directly, so the current page is known without waiting for the first change.
    webPage();
}
