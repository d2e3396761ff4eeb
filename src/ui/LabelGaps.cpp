#include "ui/LabelGaps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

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

void PlaceInLabelGaps(QLabel* label, const QList<LabelGap>& gaps, int minWidth) {
    QWidget* parent = label->parentWidget();
    const QString text = label->text();
    const auto runs = blankRuns(text);

    auto* row = new QWidget(parent);
    row->setObjectName(label->objectName() + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QPoint at = label->pos();
    const int middle = label->y() + label->height() / 2;

    auto addInputs = [&](int run) {
        for (const LabelGap& gap : gaps) {
            if (gap.run != run)
                continue;
            gap.widget->setParent(row);
            gap.widget->setMinimumWidth(qMax(minWidth, gap.widget->sizeHint().width()));
            layout->addWidget(gap.widget);
        }
    };
    auto addPart = [&](QLabel* part, const QString& caption) {
        part->setText(caption.trimmed());
        part->setParent(row);
        layout->addWidget(part);
    };

    int from = 0;
    for (int r = 0; r <= runs.size(); ++r) {
        const int to = r < runs.size() ? runs[r].first : text.size();
        const QString caption = text.mid(from, to - from);
        if (!caption.trimmed().isEmpty())
            addPart(from == 0 ? label : new QLabel(row), caption);
        if (r < runs.size()) {
            addInputs(r);
            // A long run before another caption parts two groups (the start time from the end
            // time): keep them apart. Before a single character ("号") it only frames its input.
            const int nextEnd = r + 1 < runs.size() ? runs[r + 1].first : text.size();
            if (runs[r].second - runs[r].first > 15 &&
                text.mid(runs[r].second, nextEnd - runs[r].second).trimmed().size() > 1)
                layout->addSpacing(14);
            from = runs[r].second;
        }
    }
    addInputs(-1);
    for (const LabelGap& gap : gaps) { // a run the caption does not have: after its end
        if (gap.run >= runs.size())
            addInputs(gap.run);
    }
    row->adjustSize();
    row->move(at.x(), middle - row->height() / 2); // centred where the caption's line was
    row->show();
}
