#pragma once
// What assistive technologies learn about the rail's views: a quota row is one element named
// by its spoken summary whose press action is the icon's click; a countdown tag is one element
// named by its spoken countdown with the reset credits as its value.
class QObject;

namespace tallix::RailAccessibility {

// Registers the rail's accessible interfaces once per process.
void install();

// Tells an active assistive technology that the object's name or value changed.
void notifyNameChanged(QObject* object);

} // namespace tallix::RailAccessibility
