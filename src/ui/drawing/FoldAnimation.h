#pragma once
// Unfolding and folding the open part of a row or card: its height grows from nothing to
// what it needs (measured at every step, so content filled in after the start is counted)
// or shrinks to nothing, fading in or out along the fold spring; with Reduce Motion, or
// without motion, it happens at once. When done, an open part is left free to grow and a
// folded one is handed to done (which usually deletes it).
#include "core/appearance/AppearanceSource.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tallix::FoldAnimation {

// A new part starts folded: call before placing it.
void startFolded(QWidget* part);

// Runs the fold of part within owner's width; owner keeps the animation (so done may
// delete part). motion null means at once. Returns the animation while it runs (null when
// it was immediate).
QVariantAnimation* run(QWidget* owner, QWidget* part, bool opening, AppearanceSource* motion,
                       std::function<void()> done = {});

} // namespace tallix::FoldAnimation
