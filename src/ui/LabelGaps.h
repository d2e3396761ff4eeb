#pragma once

#include <QList>

class QLabel;
class QWidget;

// One input framed by a caption: `run` is the 0-based index of a run of two or more blanks in
// the caption; -1 places the input after the caption's last character.
struct LabelGap {
    QWidget* widget;
    int run;
};

// Lays out a caption such as "开始时间:     :     :" with its inputs in its blank runs: the
// caption's words and colons stay in their order, each input takes the place of its run at the
// width it needs to show its value and arrow (`minWidth` at least), in a row that starts where
// the label stands. The label keeps its name and shows the caption's first part; the other
// parts are labels beside it. Blank runs are measured in no font, so no input is squeezed into
// room a font's narrow blanks leave. Label and inputs must share a parent.
void PlaceInLabelGaps(QLabel* label, const QList<LabelGap>& gaps, int minWidth);
