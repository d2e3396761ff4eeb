#pragma once

#include "FakePrompter.h"
#include "ui/Boxes.h"

// The fake prompter of the widget tests: the widgets' own boxes (ui/Boxes.h) reach it too while
// it lives.
class UiPrompter : public FakePrompter {
private:
    UseBoxPrompter m_boxes{*this};
};
