/*
 * Writes each kind of prompt to standard error as one line, the kind as a prefix before the text.
 */
#include "core/messages/Prompter.h"

#include <cstdio>

namespace {

void write(const char* kind, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kind, text.toUtf8().constData());
}

} // namespace

void StderrPrompter::info(const QString& text) {
    write("info", text);
}

void StderrPrompter::error(const QString& text) {
    write("error", text);
}

void StderrPrompter::plain(const QString& text) {
    write("message", text);
}

// Prints the question and refuses it, so nobody has to answer it.
bool StderrPrompter::askYesNo(const QString& text) {
    write("question (answered No)", text);
    return false;
}

// Calls `answer` before returning, always with false.
void StderrPrompter::askYesNoAsync(const QString& text, std::function<void(bool)> answer) {
    answer(askYesNo(text));
}
