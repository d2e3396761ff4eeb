// A stand-in for the desktop's notification service on a private session bus: registers
// org.freedesktop.Notifications and prints every Notify call as one JSON line on standard
// output ("READY" once the name is taken). With --markup it says it reads body markup.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

#include <cstdio>

// Every public slot becomes a D-Bus method of the interface named in the class info, because main
// registers the object with ExportAllSlots. Between calls the object keeps only the markup flag
// and the last id it handed out.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotifications(bool markup) : m_markup(markup) {}

public slots:
    // "body" is always listed, and "body-markup" only with --markup. A client that reads the
    // capabilities can therefore be tested both ways: escaping its text or sending it as it is.
    QStringList GetCapabilities() {
        QStringList caps{QStringLiteral("body")};
        if (m_markup)
            caps << QStringLiteral("body-markup");
        return caps;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        // A nonzero replacesId is echoed back, so a replaced notification keeps its id; otherwise
        // the counter is raised first, so ids start at 1. Example: two fresh calls get 1 and 2,
        // then a call replacing 1 gets 1 and the counter stays at 2.
        const uint id = replacesId ? replacesId : ++m_lastId;
        // Only the number of actions and the urgency hint are kept; a missing urgency hint reads
        // as 0, since an absent key gives an invalid QVariant.
        QJsonObject line{{"id", int(id)},
                         {"app", appName},
                         {"replaces", int(replacesId)},
                         {"icon", appIcon},
                         {"summary", summary},
                         {"body", body},
                         {"actions", actions.size()},
                         {"urgency", hints.value(QStringLiteral("urgency")).toInt()},
                         {"timeout", expireTimeout}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        // Standard output to a pipe is block-buffered, so without the flush the reading test would
        // not see the line until the buffer filled or the process ended.
        std::fflush(stdout);
        return id;
    }
    // Closing is accepted and ignored; printed notifications stay in the output.
    void CloseNotification(uint) {}
    // QtDBus sends non-const reference parameters back as output arguments, so the reply carries
    // "fake" followed by the three strings set here.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

private:
    bool m_markup;
    uint m_lastId = 0;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    FakeNotifications service(app.arguments().contains(QStringLiteral("--markup")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is taken, so calls can be answered from the moment
    // the name appears. If either step fails, the process exits 1 without ever printing READY.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot register: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    // Tests wait for this line before sending anything.
    std::printf("READY\n");
    std::fflush(stdout);
    // The event loop answers D-Bus calls until the process is killed.
    return app.exec();
}

#include "fake_notifications.moc"
