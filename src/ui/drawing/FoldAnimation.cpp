#include "ui/drawing/FoldAnimation.h"
#include "ui/drawing/FoldSpring.h"

#include <QGraphicsOpacityEffect>

namespace tallix::FoldAnimation {

void startFolded(QWidget* part) {
    part->setMaximumHeight(0);
}

QVariantAnimation* run(QWidget* owner, QWidget* part, bool opening, AppearanceSource* motion,
                       std::function<void()> done) {
    const int from = std::min(part->height(), part->maximumHeight());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
    if (motion && !motion->reduceMotion() && !effect) {
        effect = new QGraphicsOpacityEffect(part);
        effect->setOpacity(opening ? 0 : 1);
        part->setGraphicsEffect(effect);
    }
    const double fromOpacity = effect ? effect->opacity() : 1;
    QPointer<QWidget> target = part;
    QPointer<QWidget> width = owner;
    // The owner keeps the animation, so done may delete the part.
    return FoldSpring::animate(
        owner, motion, 0.0, 1.0,
        [target, width, from, fromOpacity, opening](const QVariant& value) {
            if (!target)
                return;
            const double t = value.toDouble();
            const int across = width ? width->width() : target->width();
            const int to = opening ? (target->hasHeightForWidth() ? target->heightForWidth(across)
                                                                  : target->sizeHint().height())
                                   : 0;
            target->setMaximumHeight(std::max(0, int(from + (to - from) * t)));
            if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect()))
                fade->setOpacity(
                    std::clamp(fromOpacity + ((opening ? 1.0 : 0.0) - fromOpacity) * t, 0.0, 1.0));
        },
        [target, opening, done = std::move(done)] {
            if (target && opening) {
                target->setGraphicsEffect(nullptr);
                target->setMaximumHeight(QWIDGETSIZE_MAX);
            }
            if (!opening && done)
                done();
        });
}

} // namespace tallix::FoldAnimation
