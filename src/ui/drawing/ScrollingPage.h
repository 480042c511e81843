#pragma once
// A page in a scroll area scrolls under the wheel wherever the pointer is: a chooser on it (combo
// box, slider, spin box) takes the wheel only while it has the keyboard focus and the user chose
// it (Tab, a click, also on a chooser the window focused as it opened; not that focus alone), so
// scrolling the page never changes a setting that passes under the pointer. The scroll area itself is no Tab
// stop: it has no focus to show, and the keys that scroll it reach it from the controls inside.
class QAbstractScrollArea;

namespace tallix::ScrollingPage {

// For the area's page and every page set in it later.
void install(QAbstractScrollArea* area);

} // namespace tallix::ScrollingPage
