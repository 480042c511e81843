#include "ships/toolkit/PaperweightShipAnimation.h"

#include <cmath>

namespace tallix {

namespace {

const char* const partNames[] = {"sail",       "flag",  "propeller", "rotor", "wheel",  "oar",
                                 "figurehead", "radar", "pulse",     "smoke", "serpent"};

// A turn about a local axis, computed in single precision like the rest pose it joins.
QQuaternion turn(const QVector3D& axis, double angle) {
    const float half = float(angle) / 2;
    return QQuaternion(std::cos(half), axis * std::sin(half));
}

} // namespace

QString PaperweightShipAnimation::rawValue(Part part) {
    return QString::fromLatin1(partNames[int(part)]);
}

std::optional<PaperweightShipAnimation::Part> PaperweightShipAnimation::partFromRawValue(const QString& raw) {
    for (int i = 0; i < int(std::size(partNames)); ++i) {
        if (raw == QLatin1String(partNames[i]))
            return Part(i);
    }
    return std::nullopt;
}

SceneNode* PaperweightShipAnimation::tag(SceneNode* node, Part part) {
    const QString base = node->name.section(marker(), 0, 0);
    node->name = base + marker() + rawValue(part);
    return node;
}

std::optional<PaperweightShipAnimation::Part> PaperweightShipAnimation::taggedPart(const SceneNode& node) {
    if (!node.name.contains(marker()))
        return std::nullopt;
    return partFromRawValue(node.name.section(marker(), -1));
}

PaperweightShipAnimation::PaperweightShipAnimation(SceneNode& ship, PaperweightShipKind kind) {
    ship.walk([&](SceneNode& node) {
        if (&node == &ship)
            return;
        if (const std::optional<Part> part = taggedPart(node)) {
            m_parts.append(Joint{&node, *part, node.transform(), node.position(), node.orientation(),
                                 node.scale(), node.opacity});
        }
    });
    int h = 0;
    for (const char byte : PaperweightShipKindCoding::rawValue(kind).toUtf8())
        h = (h + static_cast<unsigned char>(byte)) % 31;
    m_phase = double(h) / 31 * 2 * M_PI;
}

void PaperweightShipAnimation::apply(double time, bool) {
    const double u = std::fmod(time, 4.0) / 4;
    const double w = 2 * M_PI * u;
    const QQuaternion aboutY1 = turn({0, 1, 0}, w);
    const QQuaternion aboutY2 = turn({0, 1, 0}, 2 * w);
    const QQuaternion aboutX2 = turn({1, 0, 0}, 2 * w);
    const QQuaternion aboutZBack = turn({0, 0, 1}, -w);
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        const Joint& joint = m_parts[i];
        SceneNode& node = *joint.node;
        node.setPosition(joint.position);
        node.setOrientation(joint.orientation);
        node.setScale(joint.scale);
        node.opacity = joint.opacity;
        const double a = 0.73 * double(i) + m_phase;
        const double s = std::sin(w + a);
        switch (joint.kind) {
        case Part::sail: {
            node.setOrientation(joint.orientation * turn({0, 1, 0}, 0.12 * s));
            QVector3D scale = joint.scale;
            scale.setZ(float(scale.z() * (1 + 0.16 * std::sin(2 * w + a))));
            node.setScale(scale);
            break;
        }
        case Part::flag: {
            const double f = std::sin(3 * w + a);
            node.setOrientation(joint.orientation * turn({0, 1, 0}, 0.22 * f));
            QVector3D scale = joint.scale;
            scale.setX(float(scale.x() * (1 + 0.06 * f)));
            node.setScale(scale);
            break;
        }
        case Part::propeller:
            node.setOrientation(joint.orientation * aboutX2);
            break;
        case Part::rotor:
            node.setOrientation(joint.orientation * aboutY2);
            break;
        case Part::wheel:
            node.setOrientation(joint.orientation * aboutZBack);
            break;
        case Part::oar:
            node.setOrientation(joint.orientation * turn({1, 0, 0}, 0.13 * s));
            break;
        case Part::figurehead: {
            node.setOrientation(joint.orientation * turn({0, 0, 1}, 0.055 * s));
            QVector3D position = joint.position;
            position.setY(float(position.y() + 0.16 * s));
            node.setPosition(position);
            break;
        }
        case Part::radar:
            node.setOrientation(joint.orientation * aboutY1);
            break;
        case Part::pulse:
            node.setScale(joint.scale * float(1 + 0.045 * std::sin(2 * w + a)));
            break;
        case Part::smoke: {
            const double p = std::fmod(u + 0.31 * double(i), 1.0);
            QVector3D position = joint.position;
            position.setY(float(position.y() - 2.4 * (1 - p)));
            position.setX(float(position.x() - 0.65 * p));
            node.setPosition(position);
            node.setScale(joint.scale * float(0.65 + 0.4 * p));
            node.opacity = joint.opacity * std::sin(M_PI * p);
            break;
        }
        case Part::serpent:
            node.setOrientation(joint.orientation * turn({0, 0, 1}, 0.07 * s));
            break;
        }
    }
}

} // namespace tallix
