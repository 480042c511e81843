#pragma once
// The lane a work card stands in, which decides its header's first and last lines and its
// details.
namespace tallix {

struct WorkCardKind {
    enum class Lane { safe, running, look };

    Lane lane = Lane::look;
    double fill = 0; // of a safe card; set by the caller, not read by the card

    static WorkCardKind safe(double fill) { return {Lane::safe, fill}; }
    static WorkCardKind running() { return {Lane::running, 0}; }
    static WorkCardKind look() { return {Lane::look, 0}; }

    friend bool operator==(const WorkCardKind&, const WorkCardKind&) = default;
};

} // namespace tallix
