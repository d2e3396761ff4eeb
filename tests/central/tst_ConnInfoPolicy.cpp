// Which connection strings may be used as written, which a player raises to a verified TLS
// connection, and which it refuses: decided from the hosts libpq would try, before anything is
// sent anywhere.

#include "central/ConnInfoPolicy.h"

#include <QTest>

class TestConnInfoPolicy : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The decision also reads libpq's defaults from the environment.
        for (const char* name : {"PGHOST", "PGHOSTADDR", "PGSERVICE", "PGSSLMODE"})
            qunsetenv(name);
    }

    void hostsDecideTls_data() {
        QTest::addColumn<QString>("connInfo");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("refused");
        QTest::newRow("default socket") << "dbname=tpm" << false << false;
        QTest::newRow("socket folder") << "host=/run/postgresql sslmode=disable" << false << false;
        QTest::newRow("abstract socket") << "host=@pg" << false << false;
        QTest::newRow("localhost in clear") << "host=localhost sslmode=disable" << false << false;
        QTest::newRow("loopback v4") << "host=127.0.0.53" << false << false;
        QTest::newRow("loopback v6") << "hostaddr=::1" << false << false;
        QTest::newRow("tunnel: name for the certificate, loopback address")
            << "host=central.example hostaddr=127.0.0.1 sslmode=require" << false << false;
        QTest::newRow("socket URI") << "postgresql:///tpm?host=/tmp" << false << false;
        QTest::newRow("remote, sslmode unsaid") << "host=central.example" << true << false;
        QTest::newRow("remote address") << "hostaddr=192.0.2.7 user=tpm" << true << false;
        QTest::newRow("remote URI") << "postgresql://central.example/tpm" << true << false;
        QTest::newRow("remote, verify-full")
            << "host=central.example sslmode=verify-full sslrootcert=/etc/tpm/ca.crt" << true
            << false;
        QTest::newRow("remote with client certificate")
            << "host=central.example sslcert=/etc/tpm/p.crt sslkey=/etc/tpm/p.key" << true << false;
        QTest::newRow("localhost name, remote address")
            << "host=localhost hostaddr=10.1.2.3" << true << false;
        QTest::newRow("second host remote") << "host=/tmp,central.example" << true << false;
        QTest::newRow("service file") << "service=campus" << true << false;
        QTest::newRow("remote, disable") << "host=central.example sslmode=disable" << true << true;
        QTest::newRow("remote, prefer") << "host=central.example sslmode=prefer" << true << true;
        QTest::newRow("remote, require") << "host=central.example sslmode=require" << true << true;
        QTest::newRow("remote URI, verify-ca")
            << "postgresql://central.example/tpm?sslmode=verify-ca" << true << true;
        QTest::newRow("password") << "host=/tmp password=Geheim42" << false << true;
        QTest::newRow("key passphrase")
            << "host=central.example sslkey=/k sslpassword=Geheim42" << true << true;
    }
    void hostsDecideTls() {
        QFETCH(QString, connInfo);
        QFETCH(bool, remote);
        QFETCH(bool, refused);
        const ConnInfoPlan plan = PlanConnInfo(connInfo);
        QCOMPARE(plan.remote, remote);
        QCOMPARE(!plan.refusal.isEmpty(), refused);
        QVERIFY(!plan.refusal.contains("Geheim42") && !plan.refusal.contains("central.example"));
        if (refused && remote && !connInfo.contains("sslpassword"))
            QVERIFY2(plan.refusal.contains("sslmode") && plan.refusal.contains("verify-full"),
                     qPrintable(plan.refusal));
    }

    // libpq's defaults count: a host from the environment is where it connects, and an
    // sslmode from the environment is raised, not refused (the string did not ask for it).
    void environmentDefaults() {
        qputenv("PGHOST", "central.example");
        qputenv("PGSSLMODE", "disable");
        ConnInfoPlan plan = PlanConnInfo("dbname=tpm");
        QVERIFY(plan.remote);
        QVERIFY(plan.refusal.isEmpty());
        QVERIFY(!PlanConnInfo("host=/tmp").remote); // the string's own host wins
        qputenv("PGHOSTADDR", "192.0.2.9");
        QVERIFY(PlanConnInfo("host=localhost").remote); // reached at the environment's address
    }

    void unparsableRefused() {
        const ConnInfoPlan plan = PlanConnInfo("host='central.example");
        QVERIFY(!plan.refusal.isEmpty());
        QVERIFY(!plan.refusal.contains("central.example"));
        QCOMPARE(PlanConnInfo("host=/tmp connect_timeout=7").timeoutSeconds, 7);
    }
};

QTEST_GUILESS_MAIN(TestConnInfoPolicy)
#include "tst_ConnInfoPolicy.moc"
