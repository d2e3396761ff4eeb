#include "core/messages/Prompter.h"

#include "core/messages/MessageCenter.h"

#include <cstdio>

namespace {

class StderrPrompter : public Prompter {
public:
    void info(const QString& text) override { write("info", text); }
    void error(const QString& text) override { write("error", text); }
    void plain(const QString& text) override { write("message", text); }
    bool askYesNo(const QString& text) override {
        write("question (answered No)", text);
        return false;
    }
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer) override {
        answer(askYesNo(text));
    }

private:
    static void write(const char* kind, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
    }
};

StderrPrompter g_fallback;
Prompter* g_current = nullptr;

} // namespace

void SetPrompter(Prompter* prompter) {
    g_current = prompter;
}

Prompter& CurrentPrompter() {
    return g_current ? *g_current : g_fallback;
}

void ShowInfo(const QString& text) {
    if (TimedPathScope::active())
        ReportProblem(text);
    else
        CurrentPrompter().info(text);
}
void ShowError(const QString& text) {
    if (TimedPathScope::active())
        ReportProblem(text);
    else
        CurrentPrompter().error(text);
}
void ShowPlainMessage(const QString& text) {
    if (TimedPathScope::active())
        ReportProblem(text);
    else
        CurrentPrompter().plain(text);
}
bool AskYesNo(const QString& text) {
    if (TimedPathScope::active()) {
        ReportProblem(text);
        return false;
    }
    return CurrentPrompter().askYesNo(text);
}
void AskYesNoAsync(const QString& text, std::function<void(bool)> answer) {
    CurrentPrompter().askYesNoAsync(text, std::move(answer));
}
