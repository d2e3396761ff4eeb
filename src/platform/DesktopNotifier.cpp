/*
 * Turns the message center's new or repeated messages into freedesktop notifications over D-Bus.
 * notify holds texts back until one GetCapabilities call tells whether the service reads body
 * markup, and send then issues Notify. The id in each reply is kept per key, so a later send for
 * the same key replaces that notification instead of adding one.
 */
#include "platform/DesktopNotifier.h"

#include "core/messages/MessageCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(const QString& appName, const QDBusConnection& bus,
                                 QObject* parent)
    : QObject(parent), m_appName(appName), m_bus(bus) {}

void DesktopNotifier::watch(MessageCenter& center) {
    // A message the center no longer finds by this id is skipped.
    connect(&center, &MessageCenter::messageAdded, this, [this, &center](quint64 id, bool) {
        const MessageCenter::Message* m = center.find(id);
        if (!m)
            return;
        QString body = m->text;
        if (m->count > 1)
            body = QStringLiteral("(%1 次) ").arg(m->count) + body;
        notify(id, body);
    });
}

void DesktopNotifier::notify(quint64 key, const QString& body) {
    if (!m_bus.isConnected())
        return; // no session bus: nobody to tell
    if (m_caps == Caps::Known) {
        send(key, body);
        return;
    }
    // Whether the service reads markup decides how the text is sent; ask once, first.
    m_waiting.append({key, body});
    // While a capabilities call is already out (Asking), the text only joins the queue, so at most
    // one call is outstanding.
    if (m_caps == Caps::Unknown)
        askCapabilities();
}

void DesktopNotifier::askCapabilities() {
    m_caps = Caps::Asking;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // The queue is emptied before the reply is judged, so on an error the waiting texts are
        // not sent.
        const QList<QPair<quint64, QString>> waiting = std::exchange(m_waiting, {});
        if (reply.isError()) {
            m_caps = Caps::Unknown; // no service now; ask again with the next message
            return;
        }
        m_caps = Caps::Known;
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        for (const auto& [key, body] : waiting)
            send(key, body);
    });
}

void DesktopNotifier::send(quint64 key, const QString& body) {
    QString text = body;
    // The text is cut before it is escaped, so the cut never splits an escape such as "&amp;". A
    // 620-character text becomes its first 500 characters plus an ellipsis.
    if (text.size() > kBodyChars)
        text = text.left(kBodyChars) + QChar(0x2026);
    // CR LF is replaced first, because replacing lone CRs first would turn each CR LF into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_markup)
        text = text.toHtmlEscaped(); // a plan name is shown as written, never as markup

    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2))); // critical
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("timingplaymusic"));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments are app name, the id to replace (0 when the key was never delivered, which
    // asks for a new one), icon, summary, body, no actions, hints, and -1, which lets the service
    // choose the timeout.
    call << m_appName << m_ids.value(key, 0u) << QStringLiteral("timingplaymusic") << kSummary
         << text << QStringList() << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    return; // the service went away: the message is still in the window
                // Kept so that the next send for this key replaces this notification.
                m_ids.insert(key, reply.value());
                emit delivered(key, reply.value());
            });
}
