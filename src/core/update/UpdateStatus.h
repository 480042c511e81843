#pragma once
// Where self-update stands, as every update view shows it.
#include "core/update/UpdateManifest.h"

#include <QString>

#include <optional>

namespace tallix {

struct UpdateStatus {
    enum class Kind {
        available,                // a newer build that runs here is known (manifest)
        downloading,              // its archive is being downloaded (manifest)
        preparing,                // the download is being verified and staged (manifest)
        failed,                   // the last check or install failed (message)
        idle,                     // nothing done yet
        checking,                 // a check is running
        upToDate,                 // the last check found no newer build
        unavailableInDevelopment, // not running from a packaged app
    };

    Kind kind = Kind::idle;
    std::optional<UpdateManifest> manifest; // available, downloading, preparing
    QString message;                        // failed

    static UpdateStatus available(UpdateManifest m) { return {Kind::available, std::move(m), {}}; }
    static UpdateStatus downloading(UpdateManifest m) { return {Kind::downloading, std::move(m), {}}; }
    static UpdateStatus preparing(UpdateManifest m) { return {Kind::preparing, std::move(m), {}}; }
    static UpdateStatus failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static UpdateStatus idle() { return {}; }
    static UpdateStatus checking() { return {Kind::checking, std::nullopt, {}}; }
    static UpdateStatus upToDate() { return {Kind::upToDate, std::nullopt, {}}; }
    static UpdateStatus unavailableInDevelopment() {
        return {Kind::unavailableInDevelopment, std::nullopt, {}};
    }

    // The one line of the update views ("Version 1.2 is ready", "Checking for updates…", …).
    QString text() const;
    // The caption of the single update button ("Update to 1.2", "Check for Updates", …).
    QString primaryButtonTitle() const;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The release notes the What's New window shows.
struct WhatsNewPresentation {
    QString version;
    qint64 build = 0;
    ReleaseNotes releaseNotes;
    // The notes describe an update that can be installed now, not the running build.
    bool isAvailableUpdate = false;

    friend bool operator==(const WhatsNewPresentation&, const WhatsNewPresentation&) = default;
};

} // namespace tallix
