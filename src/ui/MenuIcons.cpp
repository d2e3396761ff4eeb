/*
 * Builds the small pictures used on the list menus. ListMenuIcon returns an empty QIcon for any
 * index outside 0–5. Otherwise it paints the matching shape from draw onto a transparent square
 * pixmap, with antialiasing, and wraps that pixmap in an icon. Every coordinate in draw assumes
 * the kSize square.
 */
#include "ui/MenuIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The shapes in draw use fixed points inside this square, so changing it without moving those
// points would shift or clip them.
constexpr int kSize = 32; // drawn at twice the menu size, scaled down smoothly

// Round caps and joins give the ends and corners of each stroke rounded tips instead of square
// corners.
QPen pen(const QColor& color, qreal width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The cases must stay in step with the 0–5 range ListMenuIcon accepts; the default case leaves the
// pixmap fully transparent.
void draw(QPainter& p, int index) {
    switch (index) {
    case 0: { // audition: a play triangle
        QPainterPath path;
        path.moveTo(9, 5);
        path.lineTo(27, 16);
        path.lineTo(9, 27);
        path.closeSubpath();
        p.fillPath(path, QColor(40, 120, 200));
        break;
    }
    case 1: // add: a plus
        p.setPen(pen(QColor(40, 150, 60), 5));
        p.drawLine(16, 5, 16, 27);
        p.drawLine(5, 16, 27, 16);
        break;
    case 2: // edit: a pencil
        p.setPen(pen(QColor(200, 130, 30), 6));
        p.drawLine(8, 24, 24, 8);
        p.setPen(pen(QColor(80, 80, 80), 3));
        p.drawLine(5, 27, 8, 24);
        break;
    case 3: // delete: a cross
        p.setPen(pen(QColor(200, 50, 50), 5));
        p.drawLine(7, 7, 25, 25);
        p.drawLine(25, 7, 7, 25);
        break;
    case 4: // enable: a tick
        p.setPen(pen(QColor(40, 150, 60), 5));
        p.drawLine(6, 17, 13, 24);
        p.drawLine(13, 24, 26, 8);
        break;
    case 5: // disable: a barred circle
        p.setPen(pen(QColor(130, 130, 130), 4));
        // The radius of 11 around the centre point 16, plus half of the 4-pixel pen, spans from 3
        // to 29, which stays inside the 32-pixel square.
        p.drawEllipse(QPointF(16, 16), 11, 11);
        p.drawLine(9, 23, 23, 9);
        break;
    default:
        break;
    }
}

} // namespace

QIcon ListMenuIcon(int index) {
    // Menu items without a picture pass -1 here and get an empty icon.
    if (index < 0 || index > 5)
        return {};
    QPixmap pm(kSize, kSize);
    // A new QPixmap's contents are uninitialised, so it is cleared to transparent before anything
    // is drawn on it.
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, index);
    }
    return QIcon(pm);
}
