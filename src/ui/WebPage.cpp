/*
 * Opens an address with xdg-open when it is on the PATH, and with QDesktopServices otherwise. When
 * neither works, an error box shows the address. The xdg-open path is asynchronous: the process
 * runs under context, reports failure from its finished or errorOccurred signal, and deletes
 * itself either way.
 */
#include "ui/WebPage.h"

#include "ui/Boxes.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

void tellCannotOpen(const QUrl& url, const QString& reason) {
    // Local files are shown as paths and other addresses as URL text, ready to copy by hand.
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    ShowErrorBox(QStringLiteral("无法打开：没有可用的浏览器或打开方式（%1）。\r\r请手动打开：\r%2")
                     .arg(reason, address));
}

} // namespace

void OpenWebPage(const QUrl& url, QObject* context) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            tellCannotOpen(url, QStringLiteral("找不到 xdg-open"));
        return;
    }
    // xdg-open returns at once when it has handed the address on, and fails with a code of
    // its own when nothing on the desktop can open it.
    auto* process = new QProcess(context);
    process->setProgram(opener);
    process->setArguments(
        {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    // The opener's output is discarded instead of being buffered by QProcess.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, url](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || exitCode != 0)
                             tellCannotOpen(url,
                                            QStringLiteral("xdg-open 退出码 %1").arg(exitCode));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, url](QProcess::ProcessError error) {
                         // Other errors, such as a crash, are followed by finished, which reports
                         // them and deletes the process. Only a failed start ends without
                         // finished.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         tellCannotOpen(url, QStringLiteral("xdg-open 无法启动"));
                     });
    process->start();
}
