// "--status": asks the engine running on the data folder what it is doing, and prints it.

#include "app/Commands.h"
#include "app/StatusText.h"

#include "core/storage/DataFolder.h"
#include "platform/EngineLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

void print(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

} // namespace

int RunStatus(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    // Not created here; the running engine's socket is looked for in this folder.
    ApplyDataFolderSetting(false);
    // "--campus" anywhere among the arguments lists the central server's players instead of asking
    // the local engine.
    if (QCoreApplication::arguments().contains(QStringLiteral("--campus")))
        return RunCampusStatus(QCoreApplication::arguments());

    EngineClient client;
    QString error;
    // Exit status 3 marks "no engine on this folder", apart from the 2 the other commands use for
    // refusals.
    if (!client.connectTo(DataFolder(), 3000, &error)) {
        std::fputs(QStringLiteral("timingplaymusic: 没有定时播放程序在数据文件夹 %1 上运行 (%2)\n")
                       .arg(QDir::toNativeSeparators(DataFolder()), error)
                       .toUtf8()
                       .constData(),
                   stderr);
        return 3;
    }
    const EngineReplica& engine = *client.replica();
    const StatusLines status =
        MakeStatusText(engine.queue(), engine.playerPanel(), engine.nextPlan(), engine.messages());
    print(QStringLiteral("正在播放:\t") +
          (status.nowPlaying.isEmpty() ? QStringLiteral("无") : status.nowPlaying));
    // The count line comes first, then each waiting row indented by a tab; the same pattern holds
    // for messages.
    print(QStringLiteral("等待播放:\t%1").arg(status.queue.size()));
    for (const QString& row : status.queue)
        print(QLatin1Char('\t') + row);
    print(QStringLiteral("下一个计划:\t") + status.nextPlan);
    print(QStringLiteral("消息:\t%1").arg(status.messages.size()));
    for (const QString& message : status.messages)
        print(QLatin1Char('\t') + message);
    // Each web line appears only when the engine reports a non-empty value.
    if (!engine.webPage().isEmpty())
        print(QStringLiteral("网页:\t") + engine.webPage());
    if (!engine.webFingerprint().isEmpty())
        print(QStringLiteral("网页证书指纹 (SHA-256):\t") + engine.webFingerprint());
    return 0;
}
