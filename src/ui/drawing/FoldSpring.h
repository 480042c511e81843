#pragma once
// The spring every fold and unfold moves with (response 0.2 s, damping fraction 0.85), as
// an easing curve for QVariantAnimation; with Reduce Motion on, nothing animates.
#include "core/appearance/AppearanceSource.h"

#include <QEasingCurve>
#include <QVariant>

#include <chrono>
#include <functional>

class QObject;
class QVariantAnimation;

namespace tallix::FoldSpring {

// Until the spring is within 0.1 % of its rest.
inline constexpr std::chrono::milliseconds duration{260};

// The spring's travel at progress 0...1 of duration: 0 at the start, 1 at rest, slightly
// past 1 on the way.
double travel(double progress);
QEasingCurve curve();

// Runs apply from start to end along the spring, then once with end; with Reduce Motion on
// (or no appearance) applies end at once and returns null. The animation belongs to owner
// and deletes itself when done; finished (may be empty) runs after the last step.
QVariantAnimation* animate(QObject* owner, AppearanceSource* appearance, const QVariant& start,
                           const QVariant& end, std::function<void(const QVariant&)> apply,
                           std::function<void()> finished = {});

} // namespace tallix::FoldSpring
