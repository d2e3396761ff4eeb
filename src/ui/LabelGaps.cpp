#include "ui/LabelGaps.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

// [begin, end) character ranges of the runs of at least two blanks.
QList<std::pair<int, int>> blankRuns(const QString& text) {
    QList<std::pair<int, int>> runs;
    int i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char(' ')) {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && text.at(j) == QLatin1Char(' '))
            ++j;
        if (j - i >= 2)
            runs.append({i, j});
        i = j;
    }
    return runs;
}

} // namespace

void PlaceInLabelGaps(QLabel* label, const QList<LabelGap>& gaps, int width) {
    label->adjustSize();
    const QString text = label->text();
    const QFontMetricsF metrics(label->font());
    const auto runs = blankRuns(text);
    const int left = label->x() + label->contentsRect().left();
    const int textEnd = left + static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
    for (const LabelGap& gap : gaps) {
        QWidget* w = gap.widget;
        int x = textEnd + 3;
        int wdt = width;
        if (gap.run >= 0 && gap.run < runs.size()) {
            const double from = metrics.horizontalAdvance(text.left(runs[gap.run].first));
            const double to = metrics.horizontalAdvance(text.left(runs[gap.run].second));
            const int room = static_cast<int>(to - from) - 4;
            wdt = qMin(width, room);
            x = left + static_cast<int>(from + (to - from - wdt) / 2.0);
        }
        const int h = w->height();
        w->setGeometry(x, label->y() + (label->height() - h) / 2, wdt, h);
    }
}
