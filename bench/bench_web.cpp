// The web page's server as the engine carries it. Against a windowless engine in its own process
// (--headless --web) with 10,000 daily plans: the time of GET 今天 and of the list of all plans
// (median and 95th percentile), the time from a player command sent by the page to its effect
// in the next state the page is sent, and the engine's idle CPU with 50 open pages receiving
// live updates, also while 1,000 requests come in a row. In this process: the start delay of
// plans (as bench_start_delay measures it) without the web page, with 50 open pages, and with
// them and requests coming in a row all the while.
//
// The open pages live in a second process (this program started again with --pages), so that
// what they cost shows in the engine's process only.

#include "HeadlessEngineProcess.h"
#include "StartDelayListener.h"
#include "TestDatabase.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/access/UserStore.h"
#include "core/messages/Prompter.h"
#include "core/schedule/PowerControl.h"
#include "platform/EngineStatus.h"
#include "platform/SdlAudioOutput.h"
#include "platform/web/WebService.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPlans = 10000;
constexpr int kPages = 50;
const QString kUser = QStringLiteral("bench");
const QByteArray kPassword = "bench-pw";

// A blocking connection to the server on loopback; -1 when it cannot be made.
int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool sendAll(int fd, const QByteArray& data) {
    return ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
}

// One request, Connection: close; the whole answer (empty when there was none).
QByteArray exchange(quint16 port, const QByteArray& request) {
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    QByteArray answer;
    if (sendAll(fd, request)) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

int statusOf(const QByteArray& answer) {
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

QByteArray get(quint16 port, const QByteArray& path, const QByteArray& cookie) {
    return exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                              "Cookie: " + cookie + "\r\n\r\n");
}

QByteArray post(quint16 port, const QByteArray& path, const QByteArray& body,
                const QByteArray& cookie = {}, const QByteArray& csrf = {}) {
    return exchange(port, "POST " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: application/json\r\nCookie: " +
                              cookie + "\r\nX-CSRF-Token: " + csrf + "\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

struct Session {
    QByteArray cookie, csrf;
};

std::optional<Session> login(quint16 port) {
    const QByteArray answer = post(
        port, "/api/login",
        QJsonDocument(QJsonObject{{"name", kUser}, {"password", QString::fromLatin1(kPassword)}})
            .toJson(QJsonDocument::Compact));
    static const QRegularExpression cookie(QStringLiteral("Set-Cookie: (tpm_session=[^;]+)"));
    const QRegularExpressionMatch m = cookie.match(QString::fromLatin1(answer));
    if (statusOf(answer) != 200 || !m.hasMatch())
        return std::nullopt;
    const QJsonObject json =
        QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    return Session{m.captured(1).toLatin1(), json.value("csrf").toString().toLatin1()};
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// ---- The open pages (the second process) ----

// --pages PORT COUNT REQUESTS [lists]: logs in, opens COUNT event streams and reads them; once
// each has had its first state it says "ready OPEN REFUSED". Then it makes REQUESTS requests
// (GET 今天, with "lists" every other one the list of daily plans) in a row, or keeps making
// them (-1), and says "requests N FAILED SECONDS" when done. It ends when its standard input
// closes.
int runPages(int argc, char** argv) {
    if (argc < 5)
        return 2;
    const quint16 port = quint16(std::atoi(argv[2]));
    const int count = std::atoi(argv[3]);
    const int requests = std::atoi(argv[4]);
    const bool lists = argc > 5 && std::strcmp(argv[5], "lists") == 0;
    const std::optional<Session> session = login(port);
    if (!session) {
        std::fprintf(stderr, "pages: login failed\n");
        return 1;
    }
    std::vector<pollfd> fds{{0, POLLIN, 0}};
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo(port);
        if (fd < 0 || !sendAll(fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                                       session->cookie + "\r\n\r\n"))
            return 1;
        fds.push_back({fd, POLLIN, 0});
    }
    std::vector<QByteArray> heads(fds.size());
    std::vector<qint64> events(fds.size(), 0);
    std::atomic<bool> stop{false};
    std::thread requester;
    bool ready = false;
    char buffer[65536];
    while (!stop) {
        if (::poll(fds.data(), fds.size(), 1000) < 0)
            break;
        if (fds[0].revents)
            break; // standard input closed
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                fds[i].fd = -fds[i].fd - 1; // closed: left out from now on
                continue;
            }
            const QByteArray in(buffer, int(n));
            if (heads[i].size() < 12)
                heads[i] += in.left(12);
            events[i] += in.count("event: today");
        }
        if (!ready) {
            int open = 0, refused = 0, waiting = 0;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (heads[i].startsWith("HTTP/1.1 200") && events[i] > 0)
                    ++open;
                else if (heads[i].size() >= 12 && !heads[i].startsWith("HTTP/1.1 200"))
                    ++refused;
                else
                    ++waiting;
            }
            if (waiting == 0) {
                ready = true;
                std::printf("ready %d %d\n", open, refused);
                std::fflush(stdout);
                if (requests != 0)
                    requester =
                        std::thread([&stop, port, requests, lists, cookie = session->cookie] {
                            QElapsedTimer timer;
                            timer.start();
                            int done = 0, failed = 0;
                            for (; !stop && (requests < 0 || done < requests); ++done)
                                failed += statusOf(get(port,
                                                       lists && done % 2 ? "/api/plans?kind=day"
                                                                         : "/api/today",
                                                       cookie)) == 200
                                              ? 0
                                              : 1;
                            std::printf("requests %d %d %.3f\n", done, failed,
                                        double(timer.nsecsElapsed()) / 1e9);
                            std::fflush(stdout);
                        });
            }
        }
    }
    stop = true;
    if (requester.joinable())
        requester.join();
    qint64 total = 0;
    for (qint64 e : events)
        total += e;
    std::fprintf(stderr, "pages: %lld states received\n", total);
    return 0;
}

// The pages process, started against the server; ready() waits for its streams.
class Pages {
public:
    QProcess process;
    int open = 0, refused = 0;

    bool start(quint16 port, int count, int requests) {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--pages"), QString::number(port), QString::number(count),
                       QString::number(requests)});
        if (!process.waitForStarted(5000))
            return false;
        const QByteArray line = readLine(30000);
        if (!line.startsWith("ready "))
            return false;
        const QList<QByteArray> parts = line.trimmed().split(' ');
        open = parts.value(1).toInt();
        refused = parts.value(2).toInt();
        return true;
    }
    // Waits up to ms for the next line it says.
    QByteArray readLine(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine() && timer.elapsed() < ms)
            process.waitForReadyRead(100);
        return process.readLine();
    }
    ~Pages() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(2000);
        std::fputs(process.readAllStandardError().constData(), stderr);
    }
};

// ---- Against a windowless engine process ----

// The engine with kPlans daily plans from 90 minutes on (none due while measured) and the
// bench user; extra adds before it starts. Its web port, 0 when it did not serve.
quint16 startEngine(HeadlessEngineProcess& engine, const std::function<bool()>& extra = {}) {
    const QString music = engine.makeTone(1);
    if (music.isEmpty())
        return 0;
    engine.openDatabase();
    const bool seeded =
        SeedDailyPlans(kPlans, QTime::currentTime().addSecs(90 * 60), music) && (!extra || extra());
    engine.closeDatabase();
    SetDataFolderOverride(engine.data.path());
    const bool added = bool(UserStore::AddUser(TestDb(), kUser, Role::Admin, kPassword));
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    if (!seeded || !added ||
        !engine.start(
            {QStringLiteral("--headless"), QStringLiteral("--web"), QStringLiteral("127.0.0.1:0")}))
        return 0;
    static const QRegularExpression served(QStringLiteral("网页: http://127.0.0.1:(\\d+)/"));
    QString log;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        engine.process.waitForReadyRead(200);
        log += QString::fromUtf8(engine.process.readAllStandardError());
        const QRegularExpressionMatch m = served.match(log);
        if (m.hasMatch())
            return quint16(m.captured(1).toUInt());
    }
    return 0;
}

// GET 今天 (0) or the list of the 10,000 daily plans (1), one request after another.
void BM_WebGet(benchmark::State& state) {
    const QByteArray path = state.range(0) == 0 ? "/api/today" : "/api/plans?kind=day";
    HeadlessEngineProcess engine;
    const quint16 port = startEngine(engine);
    const std::optional<Session> session = port ? login(port) : std::nullopt;
    if (!session) {
        state.SkipWithError("the engine's web page could not be reached");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ms;
        qint64 bytes = 0;
        for (int i = 0; i < 220; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QByteArray answer = get(port, path, session->cookie);
            const double elapsed = double(timer.nsecsElapsed()) / 1e6;
            if (statusOf(answer) != 200) {
                state.SkipWithError("a request was not answered");
                return;
            }
            bytes = answer.size();
            if (i >= 20) // the first ones warm the engine's and the server's caches
                ms.push_back(elapsed);
        }
        state.SetIterationTime(median(ms) / 1000);
        state.counters["median_ms"] = median(ms);
        state.counters["p95_ms"] = percentile(ms, 0.95);
        state.counters["max_ms"] = percentile(ms, 1.0);
        state.counters["bytes"] = double(bytes);
    }
    state.SetLabel(path.constData());
}
BENCHMARK(BM_WebGet)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reads one event stream: each "today" state as it comes.
class EventStream {
public:
    EventStream(quint16 port, const QByteArray& cookie) : m_fd(connectTo(port)) {
        if (m_fd >= 0)
            sendAll(m_fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                              "\r\n\r\n");
    }
    ~EventStream() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The next state for which `wanted` holds, within ms; empty when none came.
    QJsonObject next(const std::function<bool(const QJsonObject&)>& wanted, int ms) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            qsizetype end;
            while ((end = m_buffer.indexOf("\n\n")) >= 0) {
                const QByteArray event = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                const qsizetype data = event.indexOf("data: ");
                if (data < 0)
                    continue;
                const QJsonObject state = QJsonDocument::fromJson(event.mid(data + 6)).object();
                if (wanted(state))
                    return state;
            }
            pollfd p{m_fd, POLLIN, 0};
            const int left = ms - int(timer.elapsed());
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return {};
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            m_buffer.append(buffer, n);
        }
    }

private:
    int m_fd;
    QByteArray m_buffer;
};

// A player command from the page until the next state sent to the page shows it: pause and
// play again while a long tone plays, 20 times each.
void BM_WebCommand(benchmark::State& state) {
    HeadlessEngineProcess engine;
    const QString tone = engine.makeTone(180);
    const QTime due = QTime::currentTime().addSecs(6);
    const quint16 port = startEngine(engine, [&] {
        return !tone.isEmpty() &&
               engine.addDailyPlan(QStringLiteral("长音"), due, due.addSecs(170), tone);
    });
    const std::optional<Session> session = port ? login(port) : std::nullopt;
    if (!session) {
        state.SkipWithError("the engine's web page could not be reached");
        return;
    }
    EventStream events(port, session->cookie);
    const auto playing = [](const QJsonObject& s) {
        return s["player"].toObject()["pauseEnabled"].toBool();
    };
    const auto paused = [](const QJsonObject& s) {
        return s["player"].toObject()["playEnabled"].toBool() &&
               !s["player"].toObject()["pauseEnabled"].toBool();
    };
    if (events.next(playing, 30000).isEmpty()) {
        state.SkipWithError("the tone never played");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ms;
        for (int i = 0; i < 40; ++i) {
            const bool pause = i % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            const QByteArray answer = post(
                port, "/api/player", pause ? "{\"action\":\"pause\"}" : "{\"action\":\"play\"}",
                session->cookie, session->csrf);
            if (statusOf(answer) != 200 || events.next(pause ? paused : playing, 5000).isEmpty()) {
                state.SkipWithError("a command was not seen in the page's state");
                return;
            }
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        state.SetIterationTime(median(ms) / 1000);
        state.counters["median_ms"] = median(ms);
        state.counters["p95_ms"] = percentile(ms, 0.95);
        state.counters["max_ms"] = percentile(ms, 1.0);
    }
}
BENCHMARK(BM_WebCommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The engine's CPU over half a minute with 0 or 50 open pages; with requests, while the pages
// process makes 1,000 requests in a row instead (from their start to their end).
void BM_WebIdleCpu(benchmark::State& state) {
    const int pages = int(state.range(0));
    const bool requests = state.range(1) != 0;
    HeadlessEngineProcess engine;
    const quint16 port = startEngine(engine);
    if (!port) {
        state.SkipWithError("the engine's web page could not be reached");
        return;
    }
    QThread::msleep(8000); // the plans loaded, the start-up checks done
    for (auto _ : state) {
        Pages open;
        if (!open.start(port, pages, requests ? 1000 : 0)) {
            state.SkipWithError("the pages could not be opened");
            return;
        }
        const double before = engine.cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        if (requests) {
            const QList<QByteArray> done = open.readLine(120000).trimmed().split(' ');
            if (done.value(0) != "requests") {
                state.SkipWithError("the requests did not end");
                return;
            }
            state.counters["failed"] = done.value(2).toInt();
            state.counters["ms_per_request"] =
                done.value(3).toDouble() * 1000 / std::max(1, done.value(1).toInt());
        } else {
            QThread::msleep(30000);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double cpu = engine.cpuSeconds() - before;
        state.counters["cpu_percent"] = cpu * 100 / seconds;
        if (requests)
            state.counters["cpu_ms_per_request"] = cpu * 1000 / 1000;
        state.counters["pages_open"] = open.open;
        state.counters["pages_refused"] = open.refused;
    }
    state.SetLabel(requests ? "1,000 requests in a row" : "idle");
}
BENCHMARK(BM_WebIdleCpu)
    ->Args({0, 0})
    ->Args({kPages, 0})
    ->Args({kPages, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- The start delay, with the engine in this process ----

class NoPower : public PowerControl {
public:
    void shutdown() override {}
    void restart() override {}
    void abort() override {}
};

QString g_music;

// 0: no web page; 1: served with 50 open pages; 2: and requests in a row all the while, every
// other one for the list of all daily plans. Besides the plans measured, kPlans daily plans
// from two hours on (none due while measured) make the list long.
void BM_StartDelayWithPages(benchmark::State& state) {
    const int load = int(state.range(0));
    constexpr int kStarts = 12, kSpacing = 3, kLead = 15;
    for (auto _ : state) {
        QTemporaryDir data;
        CloseAllDatabases();
        SetDataFolderOverride(data.path());
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime first = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                            now.time().second()))
                                    .addSecs(kLead);
        if (first.addSecs(kStarts * kSpacing + 2).date() != now.date()) {
            state.SkipWithError("too close to midnight: run again after it");
            return;
        }
        auto listener = std::make_unique<Listener>();
        listener->count = kStarts;
        bool stored = bool(ExecuteSQL(QStringLiteral("begin")));
        for (int i = 0; stored && i < kStarts; ++i) {
            const QDateTime due = first.addSecs(qint64(i) * kSpacing);
            listener->dueUs[size_t(i)] = due.toMSecsSinceEpoch() * 1000;
            stored = InsertDailyPlan(QStringLiteral("bell %1").arg(i), due.time(),
                                     due.time().addSecs(1), g_music);
        }
        stored = stored &&
                 SeedDailyPlans(kPlans, QTime::currentTime().addSecs(2 * 3600), g_music) &&
                 bool(ExecuteSQL(QStringLiteral("commit"))) &&
                 bool(UserStore::AddUser(TestDb(), kUser, Role::Admin, kPassword));
        if (!stored) {
            state.SkipWithError("cannot store the plans");
            return;
        }
        std::vector<double> delays;
        int pagesOpen = 0;
        {
            SystemClock clock;
            SdlAudioOutput audio;
            NoPower power;
            StderrPrompter prompter;
            Engine engine(clock, audio, power, TestDb(), prompter);
            if (const QStringList errors = engine.Load(); !errors.isEmpty()) {
                state.SkipWithError(qPrintable(errors.join(QLatin1Char('\n'))));
                return;
            }
            EngineStatus status(engine, false);
            WebService web(engine, status);
            QString error;
            if (load > 0 && !web.start({QStringLiteral("127.0.0.1"), 0}, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            audio.setPostMixObserver(
                [l = listener.get()](const qint16* s, int n) { l->onBuffer(s, n); });
            if (!audio.ensureDevice(&error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            engine.Start();
            std::unique_ptr<Pages> pages;
            if (load > 0) {
                // Opened while the engine runs: its thread answers their logins and first
                // states through its event loop, which runs below.
                pages = std::make_unique<Pages>();
                QEventLoop wait;
                bool opened = false;
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (!opened) {
                        opened = true;
                        pages->process.start(QCoreApplication::applicationFilePath(),
                                             {QStringLiteral("--pages"),
                                              QString::number(web.port()), QString::number(kPages),
                                              QString::number(load == 2 ? -1 : 0),
                                              QStringLiteral("lists")});
                    }
                    if (pages->process.canReadLine() ||
                        pages->process.state() == QProcess::NotRunning)
                        wait.quit();
                });
                poll.start(20);
                wait.exec();
                const QList<QByteArray> ready = pages->process.readLine().trimmed().split(' ');
                pagesOpen = ready.value(1).toInt();
            }
            QEventLoop loop;
            QTimer finish;
            const qint64 lastDueMs = listener->dueUs[size_t(kStarts - 1)] / 1000;
            QObject::connect(&finish, &QTimer::timeout, [&] {
                const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
                if ((nowMs > lastDueMs && engine.lists().playing.RowCount() == 0) ||
                    nowMs > lastDueMs + 10000)
                    loop.quit();
            });
            finish.start(200);
            loop.exec();
            audio.setPostMixObserver({});
            pages.reset();
            web.stop();
        }
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        QString listed;
        for (int i = 0; i < kStarts; ++i) {
            const qint64 heard = listener->heardUs[size_t(i)].load();
            if (heard == 0)
                continue;
            delays.push_back(double(heard - listener->dueUs[size_t(i)]) / 1000.0);
            listed += QStringLiteral(" %1").arg(delays.back(), 0, 'f', 1);
        }
        std::fprintf(stderr, "start delays (ms):%s\n", qPrintable(listed));
        if (delays.empty()) {
            state.SkipWithError("no plan was heard");
            return;
        }
        state.SetIterationTime(median(delays) / 1000);
        state.counters["median_ms"] = median(delays);
        state.counters["max_ms"] = percentile(delays, 1.0);
        state.counters["missed"] = kStarts - int(delays.size());
        state.counters["pages_open"] = pagesOpen;
    }
    state.SetLabel(load == 0   ? "no web page"
                   : load == 1 ? "50 open pages"
                               : "50 open pages, requests in a row (lists among them)");
}
BENCHMARK(BM_StartDelayWithPages)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--pages") == 0) {
        QCoreApplication app(argc, argv);
        return runPages(argc, argv);
    }
    qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir musicDir;
    QString error;
    if (!Mp3Fixture::synth(musicDir.path(), "bell.mp3", {"synth", "1", "sine", "440", "vol", "0.5"},
                           {"-b", "128"}, &error)) {
        std::fprintf(stderr, "bench_web needs sox and lame: %s\n", qPrintable(error));
        return 1;
    }
    g_music = musicDir.filePath("bell.mp3");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
