#pragma once

#include "ui/EngineCommands.h"
#include "ui/EngineView.h"

class Engine;
class EngineStatus;

// The engine in the window's own process: its player's state on Player::stateChanged, its
// volume, its message center and its commands. It starts the engine once the window is built.
class LocalEngineView : public EngineView {
    Q_OBJECT
public:
    explicit LocalEngineView(Engine& engine, QObject* parent = nullptr);

    PanelState playerPanel() const override;
    HoldState hold() const override;
    VolumePositions volume() const override;
    QString webPage() const override { return m_webPage; }
    QString webFingerprint() const override { return m_webFingerprint; }
    MessageCenter& messages() override;
    EngineCommands& commands() override { return m_commands; }

    // Writes the volume back through the bars' resolution, as a bar moved to it would, and arms
    // the engine's timers (they first fire once the event loop runs).
    void start() override;
    void listsLoaded() override {}

    // What the engine tells the programs attached to it and its web page: where the web page
    // is served, and the volume when one of them sets it.
    void followStatus(const EngineStatus& status);

private:
    Engine& m_engine;
    LocalEngineCommands m_commands;
    QString m_webPage, m_webFingerprint;
};
