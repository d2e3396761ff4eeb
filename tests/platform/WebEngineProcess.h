#pragma once

// The windowless program serving the web page on loopback for the web tests, as a real process
// in home and data folders of its own, with its users added before it starts (by --add-user,
// as an operator adds them). Stopped when it goes.

#include "HeadlessProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

struct WebUser {
    QString name;
    QString role; // as --add-user takes it: 管理, 操作 or 查看
    QByteArray password;
};

class WebEngineProcess {
public:
    QTemporaryDir home, data;
    QProcessEnvironment env;
    QProcess process;
    quint16 port = 0;
    QByteArray log; // its errors until it served

    ~WebEngineProcess() { stop(); }

    // Adds the users, starts the program and reads its log until it says where it serves (10 s
    // at most): what went wrong, empty when it serves.
    QString start(const QList<WebUser>& users) {
        if (!HeadlessProcess::makeRuntimeFolder(home.path()))
            return QStringLiteral("no runtime folder");
        env = HeadlessProcess::environment(home.path(), data.path());
        for (const WebUser& user : users)
            if (!HeadlessProcess::addUser(env, user.name, user.role, user.password))
                return QStringLiteral("the user %1 was not added").arg(user.name);
        process.setProcessEnvironment(env);
        process.start(HeadlessProcess::programPath(), {"--headless", "--web", "127.0.0.1:0"});
        if (!process.waitForStarted(5000))
            return QStringLiteral("the program did not start");
        static const QRegularExpression served(QStringLiteral("网页: http://127.0.0.1:(\\d+)/"));
        QElapsedTimer timer;
        timer.start();
        QRegularExpressionMatch match;
        while (!(match = served.match(QString::fromUtf8(log))).hasMatch() &&
               timer.elapsed() < 10000) {
            process.waitForReadyRead(100);
            log += process.readAllStandardError();
        }
        port = quint16(match.captured(1).toUInt());
        return port > 0 ? QString() : QStringLiteral("no web page in: ") + QString::fromUtf8(log);
    }

    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        process.waitForFinished(10000);
    }
};
