#include "core/messages/Reporter.h"

#include "core/messages/MessageCenter.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// What a reporter is doing on one thread: a web request's timed path must not divert the
// boxes of the program's thread, nor its collection catch their texts.
struct ThreadState {
    int timedDepth = 0;
    Reporter::Collect* collect = nullptr;
};

thread_local std::unordered_map<const Reporter*, ThreadState> t_states;

ThreadState* findState(const Reporter* reporter) {
    const auto it = t_states.find(reporter);
    return it == t_states.end() ? nullptr : &it->second;
}

// A state back at rest is dropped, so a later reporter at the same address starts clean.
void forgetIfIdle(const Reporter* reporter) {
    const auto it = t_states.find(reporter);
    if (it != t_states.end() && it->second.timedDepth == 0 && !it->second.collect)
        t_states.erase(it);
}

Reporter::Collect* collecting(const Reporter* reporter) {
    const ThreadState* state = findState(reporter);
    return state ? state->collect : nullptr;
}

} // namespace

Reporter::Reporter(Prompter& prompter, MessageCenter& messages)
    : m_prompter(prompter), m_messages(messages) {}

bool Reporter::onTimedPath() const {
    const ThreadState* state = findState(this);
    return state && state->timedDepth > 0;
}

void Reporter::shown(const QString& text, void (Prompter::*box)(const QString&)) {
    if (onTimedPath())
        problem(text);
    else if (Collect* collect = collecting(this); collect && box != &Prompter::info)
        collect->add(text);
    else
        (m_prompter.*box)(text);
}

void Reporter::info(const QString& text) {
    shown(text, &Prompter::info);
}

void Reporter::error(const QString& text) {
    shown(text, &Prompter::error);
}

void Reporter::plain(const QString& text) {
    shown(text, &Prompter::plain);
}

bool Reporter::askYesNo(const QString& text) {
    if (onTimedPath()) {
        problem(text);
        return false;
    }
    return m_prompter.askYesNo(text);
}

void Reporter::askYesNoAsync(const QString& text, std::function<void(bool)> answer) {
    m_prompter.askYesNoAsync(text, std::move(answer));
}

void Reporter::problem(const QString& text) {
    m_messages.add(text);
}

Reporter::TimedPath::TimedPath(Reporter& reporter) : m_reporter(reporter) {
    ++t_states[&reporter].timedDepth;
}

Reporter::TimedPath::~TimedPath() {
    --t_states[&m_reporter].timedDepth;
    forgetIfIdle(&m_reporter);
}

Reporter::Collect::Collect(Reporter& reporter)
    : m_reporter(reporter), m_outer(std::exchange(t_states[&reporter].collect, this)) {}

Reporter::Collect::~Collect() {
    t_states[&m_reporter].collect = m_outer;
    forgetIfIdle(&m_reporter);
}

void Reporter::Collect::add(const QString& text) {
    if (!text.isEmpty() && !m_texts.contains(text))
        m_texts << text;
}

namespace {

// The routes that live, latest last; one that ends out of order leaves the others standing.
std::vector<Reporter*> g_leftOverRoutes;

} // namespace

Reporter* LeftOverReportRoute::current() {
    return g_leftOverRoutes.empty() ? nullptr : g_leftOverRoutes.back();
}

LeftOverReportRoute::LeftOverReportRoute(Reporter& reporter) : m_reporter(reporter) {
    g_leftOverRoutes.push_back(&reporter);
}

LeftOverReportRoute::~LeftOverReportRoute() {
    const auto it = std::find(g_leftOverRoutes.rbegin(), g_leftOverRoutes.rend(), &m_reporter);
    if (it != g_leftOverRoutes.rend())
        g_leftOverRoutes.erase(std::next(it).base());
}

// The storage layer's left-over free functions (declared in Prompter.h and MessageCenter.h).

void ShowError(const QString& text) {
    if (Reporter* route = LeftOverReportRoute::current())
        route->error(text);
    else
        StderrPrompter().error(text);
}

void ShowPlainMessage(const QString& text) {
    if (Reporter* route = LeftOverReportRoute::current())
        route->plain(text);
    else
        StderrPrompter().plain(text);
}

void ReportProblem(const QString& text) {
    if (Reporter* route = LeftOverReportRoute::current())
        route->problem(text);
    else
        std::fprintf(stderr, "problem: %s\n", text.toUtf8().constData());
}
