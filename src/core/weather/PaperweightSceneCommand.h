#pragma once
// A one-shot command to a sailing scene: a scene applies each new id once.
namespace tallix {

struct PaperweightSceneCommand {
    enum class Kind { shake, preview, shipDrop, reset };

    int id = 0;
    Kind kind = Kind::shake;

    friend bool operator==(const PaperweightSceneCommand&, const PaperweightSceneCommand&) = default;
};

} // namespace tallix
