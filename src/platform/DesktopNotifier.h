#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class MessageCenter;

// Tells the desktop about the problems of the timed paths (a plan that did not play, a lost
// sound device, a failed database write) through the freedesktop notification service on the
// session bus, so that someone away from the window still learns of them. Each message is one
// notification, replaced with the new count when it repeats. Every call is asynchronous and
// nothing waits for the service; with no bus or no service nothing is shown and nothing fails.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QString& appName,
                             const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);

    // Notifies every new or repeated message of the center from now on.
    void watch(MessageCenter& center);

    // Sends (or, for a key sent before, replaces) one notification. Texts of any length and
    // content: cut, and escaped where the service reads markup.
    void notify(quint64 key, const QString& body);

    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kSummary = QStringLiteral("定时播放出现问题");
    static constexpr int kBodyChars = 500;

signals:
    // The service took a notification and gave it this id.
    void delivered(quint64 key, uint notificationId);

private:
    void askCapabilities();
    void send(quint64 key, const QString& body);

    QString m_appName;
    QDBusConnection m_bus;
    QHash<quint64, uint> m_ids; // key -> the service's notification id
    enum class Caps { Unknown, Asking, Known } m_caps = Caps::Unknown;
    bool m_markup = false;
    QList<QPair<quint64, QString>> m_waiting; // sent once the capabilities are known
};
