#pragma once

#include <QList>

class QLabel;
class QWidget;

// One input framed by a caption: `run` is the 0-based index of a run of two or more blanks in
// the caption; -1 places the input just after the caption's last character.
struct LabelGap {
    QWidget* widget;
    int run;
};

// Sizes the label to its caption and moves each input into its blank run, centred there, so a
// caption such as "开始时间:     :     :" frames the inputs with its own words and colons. Each
// input is `width` pixels wide, narrowed to fit a run that is smaller. Label and inputs must
// share a parent.
void PlaceInLabelGaps(QLabel* label, const QList<LabelGap>& gaps, int width);
