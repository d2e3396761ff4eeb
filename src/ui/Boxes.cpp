/*
 * Keeps one process-wide current prompter behind the box functions; UseBoxPrompter swaps it in and
 * out, and with none installed a standard-error prompter serves.
 */
#include "ui/Boxes.h"

#include "core/messages/Prompter.h"

#include <utility>

namespace {

Prompter* g_boxes = nullptr;

} // namespace

UseBoxPrompter::UseBoxPrompter(Prompter& prompter)
    : m_prompter(prompter), m_previous(std::exchange(g_boxes, &prompter)) {}

UseBoxPrompter::~UseBoxPrompter() {
    // Restores only while still current, so destroying guards out of order does not undo a newer
    // install.
    if (g_boxes == &m_prompter)
        g_boxes = m_previous;
}

Prompter& BoxPrompter() {
    static StderrPrompter fallback;
    return g_boxes ? *g_boxes : fallback;
}

void ShowInfoBox(const QString& text) {
    BoxPrompter().info(text);
}

void ShowErrorBox(const QString& text) {
    BoxPrompter().error(text);
}

bool AskYesNoBox(const QString& text) {
    return BoxPrompter().askYesNo(text);
}
