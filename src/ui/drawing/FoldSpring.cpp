#include "ui/drawing/FoldSpring.h"

#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tallix::FoldSpring {

double travel(double progress) {
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    constexpr double response = 0.2;
    constexpr double damping = 0.85;
    const double omega = 2 * std::numbers::pi / response;
    const double decay = damping * omega;
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double t = progress * std::chrono::duration<double>(duration).count();
    return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

QEasingCurve curve() {
    QEasingCurve easing;
    easing.setCustomType(&travel);
    return easing;
}

QVariantAnimation* animate(QObject* owner, AppearanceSource* appearance, const QVariant& start,
                           const QVariant& end, std::function<void(const QVariant&)> apply,
                           std::function<void()> finished) {
    if (!appearance || appearance->reduceMotion()) {
        apply(end);
        if (finished)
            finished();
        return nullptr;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(start);
    animation->setEndValue(end);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(curve());
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, apply);
    QObject::connect(animation, &QVariantAnimation::finished, owner,
                     [animation, apply, end, finished = std::move(finished)] {
                         apply(end);
                         if (finished)
                             finished();
                         animation->deleteLater();
                     });
    animation->start();
    return animation;
}

} // namespace tallix::FoldSpring
