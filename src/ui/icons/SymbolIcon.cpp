#include "ui/icons/SymbolIcon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

namespace tallix::SymbolIcon {

namespace {

constexpr double grid = 24;
constexpr double lineWidth = 1.8;

// What one symbol draws: an area filled and lines stroked with round ends, both in grid units.
struct Shape {
    QPainterPath fill;
    QPainterPath stroke;
    double width = lineWidth;
};

QPointF polar(QPointF centre, double radius, double degrees) {
    // Screen angles: 0 points right, 90 points down.
    const double radians = degrees * std::numbers::pi / 180;
    return centre + QPointF(radius * std::cos(radians), radius * std::sin(radians));
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath roundRect(double x, double y, double w, double h, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

// An arc on screen angles, running clockwise for a positive sweep.
QPainterPath arc(QPointF centre, double radius, double startDegrees, double sweepDegrees) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    path.arcMoveTo(box, -startDegrees);
    path.arcTo(box, -startDegrees, -sweepDegrees);
    return path;
}

// A small filled triangle whose tip points along the screen angle.
QPainterPath arrowHead(QPointF tip, double degrees, double size) {
    const QPointF back = polar(tip, size, degrees + 180);
    return polyline({tip, polar(back, size * 0.62, degrees + 90), polar(back, size * 0.62, degrees - 90)},
                    true);
}

// The area a stroke covers, to cut marks out of filled shapes.
QPainterPath outline(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath fourPointStar(QPointF c, double half, double waist) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() - half);
    path.quadTo(c.x() + waist, c.y() - waist, c.x() + half, c.y());
    path.quadTo(c.x() + waist, c.y() + waist, c.x(), c.y() + half);
    path.quadTo(c.x() - waist, c.y() + waist, c.x() - half, c.y());
    path.quadTo(c.x() - waist, c.y() - waist, c.x(), c.y() - half);
    path.closeSubpath();
    return path;
}

QPainterPath cloud(double dy) {
    QPainterPath path = circle({7.5, 14 + dy}, 4);
    path = path.united(circle({12.5, 10.5 + dy}, 5.5));
    path = path.united(circle({17, 13.5 + dy}, 4.5));
    QPainterPath base;
    base.addRect(QRectF(7.5, 13 + dy, 9.5, 5));
    return path.united(base).simplified();
}

QPainterPath checkmark(QPointF origin, double scale) {
    auto at = [&](double x, double y) { return origin + QPointF(x * scale, y * scale); };
    return polyline({at(-5, 0.5), at(-1.5, 4), at(5, -4)});
}

QPainterPath lightningBolt() {
    return polyline({{13.5, 14}, {9.5, 19.5}, {12, 19.5}, {11, 23}, {15.5, 17.5}, {13, 17.5}, {14.5, 14}},
                    true);
}

QHash<QString, Shape> makeSymbols() {
    QHash<QString, Shape> s;
    const QPointF mid(12, 12);

    {
        Shape cpu;
        cpu.stroke.addPath(roundRect(6, 6, 12, 12, 2));
        for (double p : {9.0, 12.0, 15.0}) {
            cpu.stroke.addPath(polyline({{p, 2.5}, {p, 6}}));
            cpu.stroke.addPath(polyline({{p, 18}, {p, 21.5}}));
            cpu.stroke.addPath(polyline({{2.5, p}, {6, p}}));
            cpu.stroke.addPath(polyline({{18, p}, {21.5, p}}));
        }
        cpu.fill.addPath(roundRect(9.25, 9.25, 5.5, 5.5, 1));
        s.insert(QStringLiteral("cpu"), cpu);
    }
    {
        Shape sparkles;
        sparkles.fill.addPath(fourPointStar({10, 13.5}, 7.5, 1.4));
        sparkles.fill.addPath(fourPointStar({18.5, 5.5}, 3.5, 0.7));
        sparkles.fill.addPath(fourPointStar({18.5, 17.5}, 2.5, 0.5));
        s.insert(QStringLiteral("sparkles"), sparkles);
    }
    {
        Shape brain;
        QPainterPath head;
        head.moveTo(9, 21.5);
        head.lineTo(9, 17.5);
        head.cubicTo(6, 16, 4.5, 13.2, 4.5, 10.5);
        head.cubicTo(4.5, 6, 8.2, 2.5, 12.6, 2.5);
        head.cubicTo(16.8, 2.5, 19.6, 5.6, 19.6, 9.4);
        head.lineTo(21.2, 13);
        head.lineTo(19.6, 13.6);
        head.lineTo(19.6, 16);
        head.cubicTo(19.6, 17, 18.8, 17.6, 17.8, 17.6);
        head.lineTo(16, 17.6);
        head.lineTo(16, 21.5);
        brain.stroke.addPath(head);
        QPainterPath folds;
        folds.moveTo(9.5, 12.5);
        folds.cubicTo(8, 12, 8, 9.5, 9.8, 9);
        folds.cubicTo(9.8, 7, 12.5, 6.3, 13.4, 7.8);
        folds.cubicTo(15.5, 7.2, 16.8, 9.5, 15.4, 10.8);
        folds.cubicTo(16, 12.5, 14, 13.6, 12.8, 12.6);
        folds.lineTo(12.8, 15);
        brain.stroke.addPath(folds);
        s.insert(QStringLiteral("brain.head.profile"), brain);
    }
    {
        Shape diamond;
        diamond.fill.addPath(polyline({{12, 2.5}, {21, 12}, {12, 21.5}, {3, 12}}, true));
        s.insert(QStringLiteral("diamond.fill"), diamond);
    }
    {
        Shape pointer;
        pointer.fill.addPath(polyline(
            {{10, 9}, {10, 21.5}, {13.2, 18.4}, {15.6, 23}, {17.8, 22}, {15.4, 17.4}, {19.8, 17.4}}, true));
        pointer.stroke.addPath(polyline({{3.5, 8.5}, {6.5, 9}}));
        pointer.stroke.addPath(polyline({{4.8, 3.8}, {7.2, 6.2}}));
        pointer.stroke.addPath(polyline({{9.5, 2.5}, {9.8, 5.5}}));
        pointer.stroke.addPath(polyline({{14.5, 4}, {12.6, 6.4}}));
        s.insert(QStringLiteral("cursorarrow.rays"), pointer);
    }
    {
        Shape diagonal;
        diagonal.stroke.addPath(polyline({{5, 19}, {19, 5}}));
        s.insert(QStringLiteral("line.diagonal"), diagonal);
    }
    {
        Shape wifi;
        const QPointF base(12, 19);
        for (double r : {4.5, 9.0, 13.5})
            wifi.stroke.addPath(arc(base, r, 225, 90));
        wifi.fill.addPath(circle(base, 1.6));
        wifi.stroke.addPath(polyline({{4, 3}, {20, 21}}));
        s.insert(QStringLiteral("wifi.slash"), wifi);
    }
    {
        Shape person;
        QPainterPath ring = circle({10.5, 11.5}, 8.5);
        QPainterPath figure = circle({10.5, 9}, 3);
        figure.addPath(arc({10.5, 20.5}, 6, 215, 110));
        const QPainterPath badge = circle({18, 18}, 5.2);
        const QPainterPath gap = circle({18, 18}, 6.7);
        person.stroke.addPath(ring);
        person.stroke.addPath(figure);
        // The badge sits in a gap cut out of the strokes, and carries its cross as a cut-out.
        person.stroke = outline(person.stroke, lineWidth).subtracted(gap);
        QPainterPath cross = polyline({{16, 16}, {20, 20}});
        cross.addPath(polyline({{20, 16}, {16, 20}}));
        person.fill = person.stroke.united(badge.subtracted(outline(cross, 1.6)));
        person.stroke = QPainterPath();
        s.insert(QStringLiteral("person.crop.circle.badge.xmark"), person);
    }
    {
        Shape dotted;
        for (int i = 0; i < 12; ++i)
            dotted.fill.addPath(circle(polar(mid, 9, i * 30), 1.2));
        s.insert(QStringLiteral("circle.dotted"), dotted);
    }
    {
        Shape forward;
        forward.stroke.addPath(polyline({{6, 18}, {18, 6}}));
        forward.stroke.addPath(polyline({{8.5, 6}, {18, 6}, {18, 15.5}}));
        s.insert(QStringLiteral("arrow.up.forward"), forward);
    }
    {
        Shape clockwise;
        clockwise.stroke.addPath(arc(mid, 8, -60, 300));
        clockwise.fill.addPath(arrowHead(polar(mid, 8, -60) + QPointF(1.8, 0.4), 30, 5));
        s.insert(QStringLiteral("arrow.clockwise"), clockwise);
    }
    {
        Shape gear;
        QPainterPath teeth;
        const int count = 8;
        for (int i = 0; i < count; ++i) {
            const double a = i * 360.0 / count;
            const QList<QPointF> points = {polar(mid, 7.6, a - 16), polar(mid, 10.4, a - 9),
                                           polar(mid, 10.4, a + 9), polar(mid, 7.6, a + 16)};
            for (qsizetype k = 0; k < points.size(); ++k) {
                if (i == 0 && k == 0)
                    teeth.moveTo(points[k]);
                else
                    teeth.lineTo(points[k]);
            }
        }
        teeth.closeSubpath();
        gear.fill = teeth.united(circle(mid, 7.8)).subtracted(circle(mid, 3.4));
        s.insert(QStringLiteral("gearshape"), gear);
    }
    {
        Shape waves;
        for (double y : {7.0, 12.0, 17.0}) {
            QPainterPath wave;
            wave.moveTo(3, y);
            wave.cubicTo(5.25, y - 2.5, 7.5, y - 2.5, 9, y);
            wave.cubicTo(10.5, y + 2.5, 13.5, y + 2.5, 15, y);
            wave.cubicTo(16.5, y - 2.5, 18.75, y - 2.5, 21, y);
            waves.stroke.addPath(wave);
        }
        s.insert(QStringLiteral("water.waves"), waves);
    }
    {
        // A storm's eye with two curling arms.
        Shape hurricane;
        const QPointF mid(12, 12);
        hurricane.stroke.addPath(circle(mid, 3));
        hurricane.stroke.addPath(arc(mid, 7, 90, 150));
        hurricane.stroke.addPath(arc(mid, 7, 270, 150));
        hurricane.stroke.addPath(polyline({polar(mid, 7, 90), polar(mid, 9.5, 60)}));
        hurricane.stroke.addPath(polyline({polar(mid, 7, 270), polar(mid, 9.5, 240)}));
        s.insert(QStringLiteral("hurricane"), hurricane);
    }
    {
        Shape memory;
        memory.stroke.addPath(roundRect(2.5, 6.5, 19, 10, 1.5));
        for (double x : {6.0, 9.5, 14.5, 18.0})
            memory.stroke.addPath(polyline({{x, 16.5}, {x, 19.5}}));
        for (double x : {5.5, 10.5, 15.5})
            memory.fill.addPath(roundRect(x, 9.5, 3, 4, 0.5));
        s.insert(QStringLiteral("memorychip"), memory);
        // Solid, with the cells cut out, as for the drive.
        Shape solid;
        solid.fill = roundRect(2, 6, 20, 11, 1.5);
        for (double x : {5.5, 10.5, 15.5})
            solid.fill = solid.fill.subtracted(roundRect(x, 9.5, 3, 4, 0.5));
        for (double x : {6.0, 9.5, 14.5, 18.0})
            solid.stroke.addPath(polyline({{x, 16.5}, {x, 20}}));
        solid.width = 2.2;
        s.insert(QStringLiteral("memorychip.fill"), solid);
    }
    {
        Shape drive;
        drive.stroke.addPath(roundRect(2.5, 7, 19, 10, 2.5));
        drive.stroke.addPath(polyline({{6, 12}, {11, 12}}));
        drive.fill.addPath(circle({17.5, 12}, 1.3));
        s.insert(QStringLiteral("internaldrive"), drive);
        // Solid, with the slot and the light cut out: an outline's thin lines read faint when small.
        Shape solid;
        solid.fill = roundRect(2.5, 6, 19, 12, 2.5)
                         .subtracted(outline(polyline({{6, 12}, {11, 12}}), 2.2))
                         .subtracted(circle({17.5, 12}, 1.6));
        s.insert(QStringLiteral("internaldrive.fill"), solid);
    }
    {
        Shape sun;
        sun.fill.addPath(circle(mid, 4.6));
        for (int i = 0; i < 8; ++i)
            sun.stroke.addPath(polyline({polar(mid, 7.4, i * 45), polar(mid, 10, i * 45)}));
        s.insert(QStringLiteral("sun.max.fill"), sun);
    }
    {
        Shape moon;
        moon.fill = circle({10.5, 13.5}, 8).subtracted(circle({15.5, 9}, 7));
        moon.fill.addPath(fourPointStar({18.5, 5}, 3, 0.6));
        moon.fill.addPath(fourPointStar({21, 11}, 1.8, 0.4));
        s.insert(QStringLiteral("moon.stars.fill"), moon);
    }
    {
        Shape plain;
        plain.fill = cloud(1.5);
        s.insert(QStringLiteral("cloud.fill"), plain);

        Shape rain;
        rain.fill = cloud(-2);
        for (double x : {8.5, 12.5, 16.5})
            rain.stroke.addPath(polyline({{x, 18.5}, {x - 1.2, 21.5}}));
        s.insert(QStringLiteral("cloud.rain.fill"), rain);

        Shape snow;
        snow.fill = cloud(-2);
        for (const QPointF& flake : {QPointF(8, 19.5), QPointF(12, 21), QPointF(16, 19.5)})
            snow.fill.addPath(circle(flake, 1.3));
        s.insert(QStringLiteral("cloud.snow.fill"), snow);

        Shape bolt;
        bolt.fill = cloud(-2).subtracted(outline(lightningBolt(), 2.4)).united(lightningBolt());
        s.insert(QStringLiteral("cloud.bolt.fill"), bolt);

        Shape boltRain = bolt;
        boltRain.stroke.addPath(polyline({{7.5, 18.5}, {6.5, 21.5}}));
        boltRain.stroke.addPath(polyline({{18, 18.5}, {17, 21.5}}));
        s.insert(QStringLiteral("cloud.bolt.rain.fill"), boltRain);
    }
    {
        const QPainterPath triangle = polyline({{12, 3}, {21.5, 19.8}, {2.5, 19.8}}, true);
        Shape outlined;
        outlined.stroke.addPath(triangle);
        outlined.stroke.addPath(polyline({{12, 9.2}, {12, 14}}));
        outlined.fill.addPath(circle({12, 16.9}, 1.15));
        s.insert(QStringLiteral("exclamationmark.triangle"), outlined);

        Shape filled;
        QPainterPath mark = outline(polyline({{12, 9}, {12, 13.8}}), 2.2);
        mark.addPath(circle({12, 17}, 1.3));
        filled.fill = outline(triangle, 2.2).united(triangle).subtracted(mark);
        s.insert(QStringLiteral("exclamationmark.triangle.fill"), filled);
    }
    {
        Shape up, down, left, right;
        up.stroke.addPath(polyline({{5.5, 15.5}, {12, 9}, {18.5, 15.5}}));
        down.stroke.addPath(polyline({{5.5, 9}, {12, 15.5}, {18.5, 9}}));
        left.stroke.addPath(polyline({{15, 5.5}, {8.5, 12}, {15, 18.5}}));
        right.stroke.addPath(polyline({{9, 5.5}, {15.5, 12}, {9, 18.5}}));
        s.insert(QStringLiteral("chevron.up"), up);
        s.insert(QStringLiteral("chevron.down"), down);
        s.insert(QStringLiteral("chevron.left"), left);
        s.insert(QStringLiteral("chevron.right"), right);
    }
    {
        Shape check;
        check.stroke.addPath(checkmark({12, 12}, 1.4));
        s.insert(QStringLiteral("checkmark"), check);

        Shape inCircle;
        inCircle.stroke.addPath(circle(mid, 9));
        inCircle.stroke.addPath(checkmark({12, 12.2}, 0.9));
        s.insert(QStringLiteral("checkmark.circle"), inCircle);

        Shape circleFill;
        circleFill.fill = circle(mid, 9.8).subtracted(outline(checkmark({12, 12.2}, 0.9), 2));
        s.insert(QStringLiteral("checkmark.circle.fill"), circleFill);

        const QPainterPath box = roundRect(3, 3, 18, 18, 4);
        Shape squareFill;
        squareFill.fill = box.subtracted(outline(checkmark({12, 12.2}, 0.95), 2));
        s.insert(QStringLiteral("checkmark.square.fill"), squareFill);

        Shape minusFill;
        minusFill.fill = box.subtracted(outline(polyline({{7.5, 12}, {16.5, 12}}), 2.2));
        s.insert(QStringLiteral("minus.square.fill"), minusFill);

        Shape square;
        square.stroke.addPath(roundRect(3.5, 3.5, 17, 17, 3.5));
        s.insert(QStringLiteral("square"), square);

        Shape grid2;
        for (double x : {3.5, 13.5})
            for (double y : {3.5, 13.5})
                grid2.stroke.addPath(roundRect(x, y, 7, 7, 1.8));
        s.insert(QStringLiteral("square.grid.2x2"), grid2);
    }
    {
        Shape branch;
        branch.stroke.addPath(polyline({{12, 21.5}, {12, 13}, {7, 7.5}}));
        branch.stroke.addPath(polyline({{12, 13}, {17, 7.5}}));
        branch.fill.addPath(arrowHead({5.2, 5.5}, 228, 5));
        branch.fill.addPath(arrowHead({18.8, 5.5}, 312, 5));
        s.insert(QStringLiteral("arrow.triangle.branch"), branch);
    }
    {
        Shape cycle;
        cycle.stroke.addPath(arc(mid, 7.5, 200, 130));
        cycle.stroke.addPath(arc(mid, 7.5, 20, 130));
        cycle.fill.addPath(arrowHead(polar(mid, 7.5, 330) + QPointF(1.2, 1.6), 60, 5));
        cycle.fill.addPath(arrowHead(polar(mid, 7.5, 150) + QPointF(-1.2, -1.6), 240, 5));
        s.insert(QStringLiteral("arrow.triangle.2.circlepath"), cycle);
    }
    {
        Shape play;
        play.fill.addPath(polyline({{7, 4}, {20, 12}, {7, 20}}, true));
        s.insert(QStringLiteral("play.fill"), play);

        Shape pause;
        pause.fill.addPath(roundRect(6, 4, 4, 16, 1));
        pause.fill.addPath(roundRect(14, 4, 4, 16, 1));
        s.insert(QStringLiteral("pause.fill"), pause);
    }
    {
        Shape shield;
        QPainterPath outlinePath;
        outlinePath.moveTo(12, 2.5);
        outlinePath.lineTo(20, 5.5);
        outlinePath.lineTo(20, 11);
        outlinePath.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
        outlinePath.cubicTo(7.5, 19.5, 4, 16, 4, 11);
        outlinePath.lineTo(4, 5.5);
        outlinePath.closeSubpath();
        shield.stroke.addPath(outlinePath);
        shield.fill.addPath(roundRect(8.8, 11, 6.4, 5, 1));
        QPainterPath shackle;
        shackle.moveTo(10.2, 11);
        shackle.lineTo(10.2, 9.6);
        shackle.arcTo(QRectF(10.2, 7.8, 3.6, 3.6), 180, -180);
        shackle.lineTo(13.8, 11);
        shield.stroke.addPath(shackle);
        s.insert(QStringLiteral("lock.shield"), shield);
    }
    {
        Shape phone;
        phone.stroke.addPath(roundRect(6.5, 2.5, 11, 19, 2.6));
        phone.stroke.addPath(polyline({{10.5, 5.2}, {13.5, 5.2}}));
        s.insert(QStringLiteral("iphone"), phone);

        Shape handOff;
        handOff.stroke.addPath(roundRect(3, 3.5, 9, 17, 2.2));
        handOff.stroke.addPath(polyline({{6.2, 6}, {8.8, 6}}));
        handOff.stroke.addPath(polyline({{14.5, 12}, {20.5, 12}}));
        handOff.stroke.addPath(polyline({{17.8, 9}, {20.8, 12}, {17.8, 15}}));
        s.insert(QStringLiteral("iphone.and.arrow.forward"), handOff);
    }
    {
        Shape copies;
        const QPainterPath front = roundRect(4.5, 7.5, 11, 14, 2);
        QPainterPath back;
        back.moveTo(8.5, 7.5);
        back.lineTo(8.5, 5);
        back.quadTo(8.5, 3, 10.5, 3);
        back.lineTo(17.5, 3);
        back.quadTo(19.5, 3, 19.5, 5);
        back.lineTo(19.5, 15);
        back.quadTo(19.5, 17, 17.5, 17);
        back.lineTo(15.5, 17);
        copies.stroke.addPath(front);
        copies.stroke.addPath(back);
        s.insert(QStringLiteral("doc.on.doc"), copies);
    }
    {
        Shape history;
        const QPointF centre(12.5, 12);
        history.stroke.addPath(arc(centre, 8.5, 200, 300));
        history.fill.addPath(arrowHead(polar(centre, 8.5, 200) + QPointF(-0.2, 2.2), 100, 5));
        history.stroke.addPath(polyline({{12.5, 7.5}, {12.5, 12}, {15.5, 14}}));
        s.insert(QStringLiteral("clock.arrow.circlepath"), history);
    }
    {
        Shape uturn;
        QPainterPath path;
        path.moveTo(5, 9);
        path.lineTo(15, 9);
        path.cubicTo(18.5, 9, 20.5, 11.5, 20.5, 14.5);
        path.cubicTo(20.5, 17.5, 18.5, 20, 15, 20);
        path.lineTo(11, 20);
        uturn.stroke.addPath(path);
        uturn.stroke.addPath(polyline({{9, 5}, {5, 9}, {9, 13}}));
        s.insert(QStringLiteral("arrow.uturn.backward"), uturn);
    }
    {
        Shape downFill;
        QPainterPath arrow = polyline({{12, 6.5}, {12, 17}});
        arrow.addPath(polyline({{7.5, 12.5}, {12, 17}, {16.5, 12.5}}));
        downFill.fill = circle(mid, 9.8).subtracted(outline(arrow, 2.1));
        s.insert(QStringLiteral("arrow.down.circle.fill"), downFill);
    }
    {
        Shape pie;
        pie.stroke.addPath(arc({11.5, 12.5}, 8.5, -90, 270));
        pie.stroke.addPath(polyline({{11.5, 4}, {11.5, 12.5}, {20, 12.5}}));
        QPainterPath wedge;
        wedge.moveTo(13.5, 10.5);
        wedge.lineTo(13.5, 2);
        wedge.arcTo(QRectF(5, 2, 17, 17), 90, -90);
        wedge.closeSubpath();
        pie.fill.addPath(wedge);
        s.insert(QStringLiteral("chart.pie"), pie);
    }
    {
        Shape folder;
        QPainterPath path;
        path.moveTo(3, 7);
        path.quadTo(3, 5, 5, 5);
        path.lineTo(9.5, 5);
        path.lineTo(11.5, 7);
        path.lineTo(19, 7);
        path.quadTo(21, 7, 21, 9);
        path.lineTo(21, 17.5);
        path.quadTo(21, 19.5, 19, 19.5);
        path.lineTo(5, 19.5);
        path.quadTo(3, 19.5, 3, 17.5);
        path.closeSubpath();
        folder.stroke.addPath(path);
        folder.stroke.addPath(polyline({{3, 10}, {21, 10}}));
        s.insert(QStringLiteral("folder"), folder);
    }
    {
        Shape hourglass;
        hourglass.stroke.addPath(polyline({{6, 3}, {18, 3}}));
        hourglass.stroke.addPath(polyline({{6, 21}, {18, 21}}));
        hourglass.stroke.addPath(polyline({{7.5, 3}, {7.5, 6.5}, {12, 12}, {7.5, 17.5}, {7.5, 21}}));
        hourglass.stroke.addPath(polyline({{16.5, 3}, {16.5, 6.5}, {12, 12}, {16.5, 17.5}, {16.5, 21}}));
        hourglass.fill.addPath(polyline({{9, 19.5}, {12, 16}, {15, 19.5}}, true));
        s.insert(QStringLiteral("hourglass"), hourglass);
    }
    {
        Shape trash;
        trash.stroke.addPath(polyline({{4, 6}, {20, 6}}));
        trash.stroke.addPath(polyline({{9.5, 6}, {9.5, 3.5}, {14.5, 3.5}, {14.5, 6}}));
        trash.stroke.addPath(polyline({{6, 6}, {7, 20.5}, {17, 20.5}, {18, 6}}));
        trash.stroke.addPath(polyline({{10, 9.5}, {10, 17}}));
        trash.stroke.addPath(polyline({{14, 9.5}, {14, 17}}));
        s.insert(QStringLiteral("trash"), trash);
    }
    {
        Shape glass;
        glass.stroke.addPath(circle({10.5, 10.5}, 6.5));
        glass.fill = outline(polyline({{15.3, 15.3}, {20.5, 20.5}}), 2.8);
        s.insert(QStringLiteral("magnifyingglass"), glass);
    }
    {
        Shape plus;
        plus.stroke.addPath(polyline({{12, 4.5}, {12, 19.5}}));
        plus.stroke.addPath(polyline({{4.5, 12}, {19.5, 12}}));
        s.insert(QStringLiteral("plus"), plus);
    }
    {
        Shape plane;
        plane.stroke.addPath(polyline({{3, 11}, {21, 3}, {14, 21}, {11, 13}}, true));
        plane.stroke.addPath(polyline({{11, 13}, {21, 3}}));
        s.insert(QStringLiteral("paperplane"), plane);
    }
    return s;
}

// Each symbol as one area, so a translucent colour covers every point once.
const QHash<QString, QPainterPath>& symbols() {
    static const QHash<QString, QPainterPath> table = [] {
        QHash<QString, QPainterPath> areas;
        const QHash<QString, Shape> shapes = makeSymbols();
        for (auto it = shapes.cbegin(); it != shapes.cend(); ++it) {
            // The union also resolves the strokes' overlapping outlines into one region.
            QPainterPath area = it->fill;
            if (!it->stroke.isEmpty())
                area = area.united(outline(it->stroke, it->width));
            areas.insert(it.key(), area);
        }
        return areas;
    }();
    return table;
}

} // namespace

bool has(const QString& name) {
    return symbols().contains(name);
}

QStringList names() {
    QStringList list = symbols().keys();
    list.sort();
    return list;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour) {
    const auto& table = symbols();
    auto found = table.constFind(name);
    if (found == table.cend())
        found = table.constFind(QStringLiteral("cpu"));
    const double scale = std::min(rect.width(), rect.height()) / grid;
    if (scale <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-grid / 2, -grid / 2);
    painter.fillPath(*found, colour);
    painter.restore();
}

} // namespace tallix::SymbolIcon
