// The windowless program: the engine, its socket for the status command and attached windows,
// and messages on standard error (the journal, under systemd).

#include "app/Commands.h"

#include "app/CentralCommand.h"
#include "app/CentralPlayer.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineLink.h"
#include "platform/EngineStatus.h"
#include "platform/QuitOnSignal.h"
#include "platform/SdlAudioOutput.h"
#include "platform/SdlLog.h"
#include "platform/ShutdownTool.h"
#include "platform/SingleInstance.h"
#include "platform/web/WebService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace {

// Nobody is at the screen: every message is a line on standard error. The only questions on
// this path are the timed shutdown and restart, whose command has already been started; with
// nobody to ask, they are let happen.
class LogPrompter : public Prompter {
public:
    void info(const QString& text) override { LogLine(text); }
    void error(const QString& text) override { LogLine(QStringLiteral("错误: ") + text); }
    void plain(const QString& text) override { LogLine(text); }
    bool askYesNo(const QString& text) override {
        LogLine(text + QStringLiteral(" — 无人值守，按【是】处理"));
        return true;
    }
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer) override {
        answer(askYesNo(text));
    }
};

// Qt's own warnings (a file name with a NUL in it gives "Broken filename passed to function")
// are lines of the journal like every other message.
void logQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    LogLine(text);
}

} // namespace

QString EscapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                out += c.unicode() < 0x100
                           ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                           : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

void LogLine(const QString& text) {
    // One write of one whole line: a stored text with a NUL or a line break in it can neither
    // cut the line nor start a new one.
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
         QLatin1Char(' ') + EscapeControls(text) + QLatin1Char('\n'))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int RunHeadless(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    const QtMessageHandler previousHandler = qInstallMessageHandler(logQtMessage);
    RouteSdlLog(LogLine);
    ApplyDataFolderSetting();

    SingleInstance guard(DataFolder());
    if (!guard.tryStart()) {
        LogLine(QStringLiteral("数据文件夹 %1 已由另一个正在运行的定时播放程序使用，本程序退出。")
                    .arg(QDir::toNativeSeparators(DataFolder())));
        return 1;
    }
    QuitOnTerminationSignals();

    LogPrompter prompter;
    SystemClock clock;
    SdlAudioOutput audio;
    ShutdownTool power;
    power.setCommandLog([](const QString& line) { LogLine(QStringLiteral("定时关机: ") + line); });
    int result = 0;
    {
        const std::unique_ptr<Database> database = Database::ForDataFolder();
        Engine engine(clock, audio, power, *database, prompter);
        // The problems of the timed paths: one line each, a repeat with its count.
        MessageCenter& messages = engine.messageCenter();
        QObject::connect(
            &messages, &MessageCenter::messageAdded, &messages,
            [&messages](quint64 id, bool repeated) {
                if (const MessageCenter::Message* m = messages.find(id))
                    LogLine(repeated ? QStringLiteral("(第%1次) %2").arg(m->count).arg(m->text)
                                     : m->text);
            });
        for (const QString& error : engine.Load())
            LogLine(QStringLiteral("启动时: ") + error);
        engine.Start();

        EngineStatus status(engine, false);
        // The central schedule, when this engine follows one: its own thread keeps the local
        // copy current; the engine rings from the local copy whatever the server does. Edits
        // made here (the web page) go to the server.
        QString centralError;
        std::unique_ptr<CentralPlayer> central =
            CentralPlayer::For(*database, QCoreApplication::arguments(), status, &centralError);
        if (!centralError.isEmpty()) {
            LogLine(QStringLiteral("错误: ") + centralError);
            qInstallMessageHandler(previousHandler);
            return 2;
        }
        if (central)
            central->start();

        EngineServer server;
        QString error;
        if (!server.listen(DataFolder(), &status, &error))
            LogLine(QStringLiteral("状态接口不可用: ") + error);
        WebService web(engine, status);
        if (central)
            web.setCampusReader(central->campusReader());
        StartWebPage(web, QCoreApplication::arguments(), LogLine);
        LogLine(QStringLiteral("无窗口运行，数据文件夹 %1")
                    .arg(QDir::toNativeSeparators(DataFolder())));
        result = QCoreApplication::exec();
        central.reset();
        LogLine(QStringLiteral("已退出"));
    }
    qInstallMessageHandler(previousHandler);
    return result;
}
