#include "FakeUpdateService.h"
#include "UpdateTestSupport.h"

#include "core/async/VirtualClock.h"
#include "core/settings/SettingsFile.h"
#include "core/update/UpdateController.h"
#include "core/update/UpdateError.h"
#include "core/update/UpdateInstaller.h"
#include "core/update/UpdateSession.h"
#include "core/usage/AppNotificationCategories.h"
#include "platform/DesktopNotifications.h"

#include "../platform/FakeNotificationServer.h"
#include "../platform/PrivateSessionBus.h"
#include "support/AwaitTask.h"
#include "support/Mounts.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

const QString couldNotCheck = QStringLiteral("Couldn\u2019t check for updates.");

// Stands in for the installer: records what the controller asks and fails when told to.
class RecordingInstaller : public UpdateInstaller {
  public:
    RecordingInstaller()
        : UpdateInstaller({[] { return std::optional<QString>(); },
                           [this](const QString&) { return writable; },
                           [] { return qint64(1); },
                           {},
                           [this](const QString&) { return exchangeError; }}) {}

    QStringList calls;
    QList<UpdateStatus::Kind> statusesSeen;
    QPointer<UpdateController> controller;
    std::exception_ptr downloadFailure, prepareFailure;
    bool writable = true;
    int exchangeError = 0;

    QCoro::Task<QString> download(UpdateManifest manifest, UpdateSession&, CancelToken) override {
        calls << "download " + manifest.version;
        if (controller)
            statusesSeen << controller->status().kind;
        if (downloadFailure)
            std::rethrow_exception(downloadFailure);
        co_return QStringLiteral("/cache/update-X/Tallix-") + manifest.version + ".tar.gz";
    }
    QCoro::Task<void> prepareAndLaunchReplacement(QString archive, UpdateManifest, QString app) override {
        calls << "prepare " + archive + " for " + app;
        if (controller)
            statusesSeen << controller->status().kind;
        if (prepareFailure)
            std::rethrow_exception(prepareFailure);
        co_return;
    }
};

class UpdateControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testTLSIdentity())
            GTEST_SKIP() << "openssl could not make the test certificate";
        service.emplace(*testTLSIdentity());
        defaults = std::make_shared<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat);
    }

    QTemporaryDir folder;
    std::optional<FakeUpdateService> service;
    std::shared_ptr<QSettings> defaults;
    SigningKeyPair key = SigningKeyPair::make();
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    QString libc = QStringLiteral("2.36");

    ApplicationBundle packaged(const QString& build = "5", const QString& version = "1.0") const {
        return ApplicationBundle{
            folder.filePath("Applications/Tallix.app"),
            QJsonObject{{ApplicationBundle::versionKey, version}, {ApplicationBundle::buildKey, build}},
            folder.filePath("missing-notes.json")};
    }

    UpdateControllerDependencies dependencies(QList<QUrl> urls, ApplicationBundle bundle) {
        UpdateControllerDependencies d;
        d.bundle = std::move(bundle);
        d.userDefaults = defaults;
        d.installer = installer;
        d.manifestURLs = std::move(urls);
        d.signingKey = key.publicKey;
        d.clock = clock;
        d.systemVersion = [this] { return libc; };
        return d;
    }

    std::unique_ptr<UpdateController> controller(QList<QUrl> urls, ApplicationBundle bundle = {}) {
        if (bundle.path.isEmpty())
            bundle = packaged();
        auto made = std::make_unique<UpdateController>(dependencies(std::move(urls), std::move(bundle)));
        installer->controller = made.get();
        return made;
    }

    // A signed manifest served at path.
    UpdateManifest serveManifest(const QString& path, qint64 build, const QString& version = "2.0",
                                 std::optional<ReleaseNotes> notes = std::nullopt) {
        UpdateManifest manifest = sampleManifest(build, version);
        manifest.releaseNotes = std::move(notes);
        manifest = key.signedManifest(manifest);
        service->serve(path, 200, manifest.encode());
        return manifest;
    }

    UpdateStatus checked(UpdateController& c) {
        await(c.checkForUpdates());
        return c.status();
    }
};

} // namespace

TEST_F(UpdateControllerTest, SkipsFailingAddressesAndTakesTheNewestBuild) {
    const UpdateManifest manifest = serveManifest("/second.json", 7);
    auto c = controller({service->url("/missing.json"), service->url("/second.json")});
    EXPECT_EQ(checked(*c), UpdateStatus::available(manifest));
    EXPECT_EQ(service->paths, QStringList({"/missing.json", "/second.json"}));
    const LoopbackHTTPRequest request = service->request(1);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    EXPECT_EQ(request.header("Pragma"), "no-cache");

    auto failing = controller({service->url("/missing.json"), service->url("/gone.json")});
    EXPECT_EQ(checked(*failing), UpdateStatus::failed(couldNotCheck));
    EXPECT_EQ(failing->statusText(), couldNotCheck);

    auto none = controller({});
    EXPECT_EQ(checked(*none), UpdateStatus::failed(couldNotCheck));
}

TEST_F(UpdateControllerTest, HigherBuildWinsAndTheEarlierAddressAmongEquals) {
    serveManifest("/a.json", 7, "7a");
    const UpdateManifest b = serveManifest("/b.json", 8, "8b");
    const UpdateManifest c8 = serveManifest("/c.json", 8, "8c");
    EXPECT_EQ(
        checked(*controller({service->url("/a.json"), service->url("/b.json"), service->url("/c.json")})),
        UpdateStatus::available(b));
    EXPECT_EQ(checked(*controller({service->url("/c.json"), service->url("/b.json")})),
              UpdateStatus::available(c8));
}

TEST_F(UpdateControllerTest, EqualOrOlderBuildIsUpToDateAndAsksForNoDownload) {
    serveManifest("/equal.json", 5);
    serveManifest("/older.json", 3);
    for (const char* path : {"/equal.json", "/older.json"}) {
        auto c = controller({service->url(path)});
        EXPECT_EQ(checked(*c), UpdateStatus::upToDate()) << path;
        EXPECT_EQ(c->statusText(), "You\u2019re up to date!");
        await(c->installAvailableUpdate());
    }
    EXPECT_TRUE(installer->calls.isEmpty());
    EXPECT_FALSE(defaults->contains(UpdateController::lastNotifiedBuildKey));
}

TEST_F(UpdateControllerTest, RejectsEveryManifestThatFailsItsChecks) {
    const UpdateManifest good = key.signedManifest(sampleManifest(9));
    const auto signedWith = [&](std::function<void(UpdateManifest&)> change) {
        UpdateManifest m = sampleManifest(9);
        change(m);
        return key.signedManifest(m).encode();
    };
    UpdateManifest unsignedManifest = sampleManifest(9);
    UpdateManifest wrongSignature = good;
    wrongSignature.signature = key.sign(sampleManifest(9, "9.9").signedPayload());
    UpdateManifest otherKey = SigningKeyPair::make().signedManifest(sampleManifest(9));

    struct Case {
        const char* name;
        std::function<void(const QString& path)> serve;
    };
    const QList<Case> cases{
        {"oversized",
         [&](const QString& p) {
             QByteArray body = good.encode();
             body.insert(1, "\"padding\":\"" + QByteArray(1024 * 1024, 'x') + "\",");
             service->serve(p, 200, body);
         }},
        {"compressed past the cap",
         [&](const QString& p) {
             QByteArray body = good.encode();
             body.insert(1, "\"padding\":\"" + QByteArray(2 * 1024 * 1024, ' ') + "\",");
             // HTTP's "deflate" is a zlib stream: qCompress's without its length prefix.
             service->serve(p, 200, qCompress(body, 9).mid(4), "Content-Encoding: deflate\r\n");
         }},
        {"truncated",
         [&](const QString& p) {
             service->on(p, [body = good.encode()](QTcpSocket* s) {
                 answerAndClose(
                     s, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n",
                     body.left(body.size() / 2));
             });
         }},
        {"bad JSON", [&](const QString& p) { service->serve(p, 200, "{\"version\": \"2.0\","); }},
        {"not an object", [&](const QString& p) { service->serve(p, 200, "[]"); }},
        {"status 500", [&](const QString& p) { service->serve(p, 500, good.encode()); }},
        {"status 204", [&](const QString& p) { service->serve(p, 204, {}); }},
        {"unsigned", [&](const QString& p) { service->serve(p, 200, unsignedManifest.encode()); }},
        {"wrong signature", [&](const QString& p) { service->serve(p, 200, wrongSignature.encode()); }},
        {"another key", [&](const QString& p) { service->serve(p, 200, otherKey.encode()); }},
        {"http download address",
         [&](const QString& p) {
             service->serve(p, 200, signedWith([](UpdateManifest& m) {
                                m.downloadURL = QUrl("http://updates.example.com/Tallix.tar.gz");
                            }));
         }},
        {"redirect to http",
         [&](const QString& p) {
             QUrl plain = service->url("/plain.json");
             plain.setScheme("http");
             service->redirect(p, plain);
         }},
        {"newer C library needed",
         [&](const QString& p) {
             service->serve(p, 200, signedWith([](UpdateManifest& m) { m.minimumSystemVersion = "2.37"; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/%1.json").arg(&c - cases.data());
        c.serve(path);
        auto made = controller({service->url(path)});
        EXPECT_EQ(checked(*made), UpdateStatus::failed(couldNotCheck));
    }
    EXPECT_FALSE(service->paths.contains("/plain.json"));
}

TEST_F(UpdateControllerTest, FollowsRedirectsThatStayOnHTTPS) {
    const UpdateManifest manifest = serveManifest("/moved.json", 6);
    service->redirect("/update.json", service->url("/moved.json"));
    EXPECT_EQ(checked(*controller({service->url("/update.json")})), UpdateStatus::available(manifest));
}

TEST_F(UpdateControllerTest, ReadsCompressedManifests) {
    const UpdateManifest manifest = key.signedManifest(sampleManifest(6));
    service->serve("/update.json", 200, qCompress(manifest.encode(), 9).mid(4),
                   "Content-Encoding: deflate\r\n");
    EXPECT_EQ(checked(*controller({service->url("/update.json")})), UpdateStatus::available(manifest));

    // gzip, as most servers send it.
    QByteArray gzip;
    QProcess compress;
    compress.start("/usr/bin/gzip", {"-c"});
    ASSERT_TRUE(compress.waitForStarted());
    compress.write(manifest.encode());
    compress.closeWriteChannel();
    ASSERT_TRUE(compress.waitForFinished());
    service->serve("/gzip.json", 200, compress.readAllStandardOutput(), "Content-Encoding: gzip\r\n");
    EXPECT_EQ(checked(*controller({service->url("/gzip.json")})), UpdateStatus::available(manifest));
}

TEST_F(UpdateControllerTest, ManifestsNeedTheSigningKey) {
    serveManifest("/update.json", 9);
    UpdateControllerDependencies d = dependencies({service->url("/update.json")}, packaged());
    d.signingKey.reset();
    UpdateController withoutKey(d);
    EXPECT_EQ(checked(withoutKey), UpdateStatus::failed(couldNotCheck));
    // Nothing fetched that could not be trusted.
    EXPECT_TRUE(service->paths.isEmpty());
}

TEST_F(UpdateControllerTest, OlderSystemsIgnoreBuildsTheyCannotRun) {
    UpdateManifest needsNewer = sampleManifest(9, "9.0");
    needsNewer.minimumSystemVersion = "2.37";
    service->serve("/new.json", 200, key.signedManifest(needsNewer).encode());
    const UpdateManifest runs = serveManifest("/old.json", 8, "8.0");
    auto c = controller({service->url("/new.json"), service->url("/old.json")});
    EXPECT_EQ(checked(*c), UpdateStatus::available(runs));
    libc = "2.37.0";
    EXPECT_EQ(checked(*c), UpdateStatus::available(key.signedManifest(needsNewer)));
}

TEST_F(UpdateControllerTest, PollsAtOnceThenEveryIntervalAfterACheckEnds) {
    serveManifest("/update.json", 5);
    auto c = controller({service->url("/update.json")});
    c->start();
    c->start();
    ASSERT_TRUE(spinUntil([&] { return c->status() == UpdateStatus::upToDate(); }));
    EXPECT_EQ(service->paths.size(), 1);
    clock->advance(UpdateController::pollInterval - 1s);
    EXPECT_EQ(c->status(), UpdateStatus::upToDate());
    EXPECT_EQ(service->paths.size(), 1);
    clock->advance(1s);
    EXPECT_EQ(c->status(), UpdateStatus::checking());
    ASSERT_TRUE(spinUntil([&] { return c->status() == UpdateStatus::upToDate(); }));
    EXPECT_EQ(service->paths.size(), 2);

    c->stop();
    clock->advance(UpdateController::pollInterval * 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(service->paths.size(), 2);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(UpdateControllerTest, DevelopmentRunDoesNotPollButChecksWhenAsked) {
    serveManifest("/update.json", 9);
    ApplicationBundle development{folder.filePath("build/src/app"), ApplicationBundle::builtInInfo()};
    auto c = controller({service->url("/update.json")}, development);
    c->start();
    EXPECT_EQ(c->status(), UpdateStatus::unavailableInDevelopment());
    EXPECT_EQ(c->statusText(), "Software updates require the packaged app");
    EXPECT_EQ(clock->pendingCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(service->paths.isEmpty());

    EXPECT_EQ(checked(*c).kind, UpdateStatus::Kind::available);
    await(c->installAvailableUpdate());
    EXPECT_EQ(c->status(), UpdateStatus::failed("Software updates require the packaged app."));
    EXPECT_TRUE(installer->calls.isEmpty()) << "nothing downloaded";
}

TEST_F(UpdateControllerTest, InstallsTheAvailableUpdateAndAsksToQuit) {
    const UpdateManifest manifest = serveManifest("/update.json", 9, "2.0", sampleNotes());
    auto c = controller({service->url("/update.json")});
    QSignalSpy quit(c.get(), &UpdateController::terminationRequested);
    checked(*c);
    ASSERT_TRUE(c->canInstallUpdate());
    EXPECT_EQ(c->status().primaryButtonTitle(), "Update to 2.0");

    await(c->installAvailableUpdate());
    EXPECT_EQ(
        installer->calls,
        QStringList({"download 2.0", "prepare /cache/update-X/Tallix-2.0.tar.gz for " + packaged().path}));
    EXPECT_EQ(installer->statusesSeen,
              QList({UpdateStatus::Kind::downloading, UpdateStatus::Kind::preparing}));
    EXPECT_TRUE(c->isReplacementPrepared());
    EXPECT_EQ(quit.size(), 1);
    EXPECT_EQ(
        UpdateManifest::decode(defaults->value(UpdateController::pendingWhatsNewManifestKey).toByteArray()),
        manifest);
}

TEST_F(UpdateControllerTest, UpdateWithoutNotesLeavesNoPendingManifest) {
    serveManifest("/update.json", 9);
    auto c = controller({service->url("/update.json")});
    checked(*c);
    await(c->installAvailableUpdate());
    EXPECT_TRUE(c->isReplacementPrepared());
    EXPECT_FALSE(defaults->contains(UpdateController::pendingWhatsNewManifestKey));
}

TEST_F(UpdateControllerTest, InstallFailuresShowTheirTexts) {
    serveManifest("/update.json", 9);
    struct Case {
        const char* name;
        std::exception_ptr download, prepare;
        bool writable;
        QString text;
        int exchangeError = 0;
    };
    const QString applications = folder.filePath("Applications");
    const auto error = [](auto e) { return std::make_exception_ptr(e); };
    const QList<Case> cases{
        {"download",
         error(UpdateError(UpdateError::Case::downloadFailed)),
         {},
         true,
         "The update couldn\u2019t be downloaded."},
        {"digest",
         error(UpdateError(UpdateError::Case::checksumMismatch)),
         {},
         true,
         "The downloaded update failed its security check."},
        {"tool",
         {},
         error(UpdateError::commandFailed("\ntar: Unexpected EOF in archive\n")),
         true,
         "tar: Unexpected EOF in archive"},
        {"other", {}, error(std::runtime_error("disk")), true, "The update couldn\u2019t be completed."},
        {"not writable",
         {},
         {},
         false,
         "Tallix can\u2019t replace the installed app in " + applications +
             ". Move it to a writable folder such as ~/.local/opt."},
        {"no swap in one step",
         {},
         {},
         true,
         "Tallix can\u2019t replace the installed app in " + applications +
             ": its file system can\u2019t swap two folders in one step. Move it to a folder such as "
             "~/.local/opt.",
         EINVAL},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        installer->downloadFailure = k.download;
        installer->prepareFailure = k.prepare;
        installer->writable = k.writable;
        installer->exchangeError = k.exchangeError;
        installer->calls.clear();
        auto c = controller({service->url("/update.json")});
        checked(*c);
        await(c->installAvailableUpdate());
        EXPECT_EQ(c->status(), UpdateStatus::failed(k.text));
        if (!k.writable || k.exchangeError)
            EXPECT_TRUE(installer->calls.isEmpty()) << "nothing downloaded";
        EXPECT_EQ(c->status().primaryButtonTitle(), "Check for Updates");
        EXPECT_FALSE(c->isReplacementPrepared());
        // From failed, the next check runs again.
        EXPECT_EQ(checked(*c).kind, UpdateStatus::Kind::available);
    }
}

TEST_F(UpdateControllerTest, ReadsVersionBuildAndAddressesFromTheBundle) {
    const auto make = [&](QJsonObject info) {
        UpdateControllerDependencies d = dependencies({}, ApplicationBundle{folder.filePath("T.app"), info});
        d.manifestURLs.reset();
        return std::make_unique<UpdateController>(d);
    };
    auto plain = make({{ApplicationBundle::versionKey, "1.4"}});
    EXPECT_EQ(plain->currentVersionText(), "1.4");
    EXPECT_EQ(plain->manifestURLs(), UpdateController::defaultManifestURLs());
    EXPECT_EQ(UpdateController::defaultManifestURLs().value(0).toString(),
              QStringLiteral(TALLIX_RELAY_HOST "/project/tallix/update.json"));
    EXPECT_EQ(make({{ApplicationBundle::versionKey, "1.4"}, {ApplicationBundle::buildKey, "42"}})
                  ->currentVersionText(),
              "1.4 (42)");
    EXPECT_EQ(make({{ApplicationBundle::buildKey, "x"}})->currentVersionText(), "Unknown");

    auto listed = make({{ApplicationBundle::manifestURLsKey,
                         QJsonArray{"https://a.example/u.json", "not a url", "http://b.example/u.json",
                                    "https://c.example/u.json"}},
                        {ApplicationBundle::manifestURLKey, "https://single.example/u.json"}});
    EXPECT_EQ(listed->manifestURLs(),
              QList<QUrl>({QUrl("https://a.example/u.json"), QUrl("https://c.example/u.json")}));
    auto fallsBack =
        make({{ApplicationBundle::manifestURLsKey, QJsonArray{"not a url", "http://b.example/u.json"}},
              {ApplicationBundle::manifestURLKey, "https://single.example/u.json"}});
    EXPECT_EQ(fallsBack->manifestURLs(), QList<QUrl>({QUrl("https://single.example/u.json")}));
    auto plainHTTP = make({{ApplicationBundle::manifestURLKey, "http://single.example/u.json"}});
    EXPECT_EQ(plainHTTP->manifestURLs(), UpdateController::defaultManifestURLs());
}

TEST_F(UpdateControllerTest, WhatsNewShowsTheRightNotes) {
    const ReleaseNotes pendingNotes{"Pending", "Installed by the last run.", {}};
    const ReleaseNotes bundledNotes{"Bundled", "Shipped with this build.", {}};
    const QString notesFile = folder.filePath("ReleaseNotes.json");
    const auto writeBundled = [&](qint64 build) {
        QFile file(notesFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"version", "1.0"},
                                             {"build", double(build)},
                                             {"releaseNotes", bundledNotes.toJSON()}})
                       .toJson());
    };
    const auto make = [&] {
        ApplicationBundle bundle = packaged();
        bundle.releaseNotesFile = notesFile;
        return controller({service->url("/update.json")}, bundle);
    };
    const auto storePending = [&](qint64 build, std::optional<ReleaseNotes> notes) {
        UpdateManifest m = sampleManifest(build, "1.0");
        m.releaseNotes = std::move(notes);
        defaults->setValue(UpdateController::pendingWhatsNewManifestKey, QString::fromUtf8(m.encode()));
    };

    // Nothing at all: the fallback for the running build.
    auto fallback = make();
    EXPECT_EQ(fallback->whatsNewPresentation(),
              (WhatsNewPresentation{"1.0", 5,
                                    ReleaseNotes{"You\u2019re up to date",
                                                 "You\u2019re using the latest installed version of Tallix.",
                                                 {}},
                                    false}));
    // The bundled notes count only for this build.
    writeBundled(4);
    EXPECT_EQ(make()->whatsNewPresentation().releaseNotes.headline, "You\u2019re up to date");
    writeBundled(5);
    EXPECT_EQ(make()->whatsNewPresentation(), (WhatsNewPresentation{"1.0", 5, bundledNotes, false}));

    // A pending manifest of this build comes first, once; one of another build stays put.
    storePending(5, pendingNotes);
    auto relaunched = make();
    EXPECT_TRUE(relaunched->shouldPresentWhatsNewAfterLaunch());
    EXPECT_EQ(relaunched->whatsNewPresentation(), (WhatsNewPresentation{"1.0", 5, pendingNotes, false}));
    relaunched->markWhatsNewPresented();
    EXPECT_FALSE(defaults->contains(UpdateController::pendingWhatsNewManifestKey));
    EXPECT_FALSE(relaunched->shouldPresentWhatsNewAfterLaunch());

    storePending(6, pendingNotes);
    auto other = make();
    EXPECT_FALSE(other->shouldPresentWhatsNewAfterLaunch());
    other->markWhatsNewPresented();
    EXPECT_TRUE(defaults->contains(UpdateController::pendingWhatsNewManifestKey));
    storePending(5, std::nullopt);
    EXPECT_FALSE(make()->shouldPresentWhatsNewAfterLaunch());
    defaults->setValue(UpdateController::pendingWhatsNewManifestKey, "{not json");
    EXPECT_FALSE(make()->shouldPresentWhatsNewAfterLaunch());

    // An available update's notes come first; without notes it falls through.
    serveManifest("/update.json", 9, "2.0", sampleNotes());
    auto updating = make();
    checked(*updating);
    EXPECT_EQ(updating->whatsNewPresentation(), (WhatsNewPresentation{"2.0", 9, sampleNotes(), true}));
    serveManifest("/update.json", 9, "2.0");
    auto bare = make();
    checked(*bare);
    EXPECT_EQ(bare->whatsNewPresentation(), (WhatsNewPresentation{"1.0", 5, bundledNotes, false}));
}

TEST(UpdateError, ReplacementTextsNameTheInstallFolder) {
    const QString home = QDir::homePath();
    const QList<std::pair<UpdateError, QString>> cases{
        {UpdateError::applicationNotWritable(home + "/.local/opt"),
         "Tallix can\u2019t replace the installed app in ~/.local/opt. Move it to a writable folder."},
        {UpdateError::applicationNotWritable("/opt"), "Tallix can\u2019t replace the installed app in /opt. "
                                                      "Move it to a writable folder such as ~/.local/opt."},
        {UpdateError::applicationNotWritable(home + "/Apps"),
         "Tallix can\u2019t replace the installed app in ~/Apps. Move it to a writable folder such as "
         "~/.local/opt."},
        {UpdateError(UpdateError::Case::applicationNotWritable),
         "Tallix can\u2019t replace the installed app. Move it to a writable folder such as ~/.local/opt."},
        {UpdateError::exchangeUnsupported("/mnt/share"),
         "Tallix can\u2019t replace the installed app in /mnt/share: its file system can\u2019t swap two "
         "folders "
         "in one step. Move it to a folder such as ~/.local/opt."},
        {UpdateError::exchangeUnsupported(home + "/.local/opt/"),
         "Tallix can\u2019t replace the installed app in ~/.local/opt: its file system can\u2019t swap two "
         "folders "
         "in one step. Move it to a folder on another file system."},
        {UpdateError::replacementFailed(
             "copy", "cp: error writing '/x/Tallix.app.update/bin/tallix': No space left on device\n",
             home + "/.local/opt"),
         "The update couldn\u2019t be completed. The new version couldn\u2019t be copied into ~/.local/opt: "
         "No space "
         "left on device."},
        {UpdateError::replacementFailed(
             "swap", "tallix-swap: cannot swap /opt/T.app.update and /opt/T.app: Invalid argument", "/opt"),
         "The update couldn\u2019t be completed. The new version couldn\u2019t take the place of the "
         "installed one: "
         "Invalid argument."},
        {UpdateError::replacementFailed("copy", "", "/opt"),
         "The update couldn\u2019t be completed. The new version couldn\u2019t be copied into /opt."},
        {UpdateError::replacementFailed("", "", ""), "The update couldn\u2019t be completed."},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.message(), text);
}

TEST(UpdateStatus, TextsAndButtonTitles) {
    const UpdateManifest m = sampleManifest(3, "3.1");
    const QList<std::tuple<UpdateStatus, QString, QString>> cases{
        {UpdateStatus::available(m), "Version 3.1 is ready", "Update to 3.1"},
        {UpdateStatus::downloading(m), "Downloading update\u2026", "Downloading\u2026"},
        {UpdateStatus::preparing(m), "Verifying and preparing update\u2026", "Installing\u2026"},
        {UpdateStatus::failed("Nope."), "Nope.", "Check for Updates"},
        {UpdateStatus::idle(), "Tallix checks automatically", "Check for Updates"},
        {UpdateStatus::checking(), "Checking for updates\u2026", "Checking\u2026"},
        {UpdateStatus::upToDate(), "You\u2019re up to date!", "Check for Updates"},
        {UpdateStatus::unavailableInDevelopment(), "Software updates require the packaged app",
         "Check for Updates"},
    };
    for (const auto& [status, text, button] : cases) {
        EXPECT_EQ(status.text(), text);
        EXPECT_EQ(status.primaryButtonTitle(), button);
    }
}

TEST(UpdateReleaseNotes, TheBundledNotesAreValid) {
    QFile resource(":/ReleaseNotes.json");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const auto document = ReleaseNotesDocument::decode(resource.readAll());
    ASSERT_TRUE(document);
    EXPECT_NO_THROW(document->releaseNotes.validate());
    EXPECT_EQ(document->version, TALLIX_VERSION);
}

namespace {

class UpdateNotifications : public UpdateControllerTest {
  protected:
    void SetUp() override {
        UpdateControllerTest::SetUp();
        if (IsSkipped())
            return;
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        server = std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(server->registerOnBus());
        notifications = std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("app")));
        notifications->setCategories(AppNotificationCategories::all());
    }
    void TearDown() override {
        notifications.reset();
        server.reset();
    }

    std::unique_ptr<UpdateController> notifyingController() {
        UpdateControllerDependencies d = dependencies({service->url("/update.json")}, packaged());
        d.notifications = notifications.get();
        return std::make_unique<UpdateController>(d);
    }

    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DesktopNotifications> notifications;
};

} // namespace

TEST_F(UpdateNotifications, OneNotificationPerNewBuild) {
    serveManifest("/update.json", 9, "2.0");
    auto c = notifyingController();
    checked(*c);
    checked(*c);
    ASSERT_EQ(server->calls.size(), 1);
    EXPECT_EQ(server->calls[0].summary, "A new Tallix version is available");
    EXPECT_EQ(server->calls[0].body, "Version 2.0 is ready. Open Settings to update.");
    EXPECT_EQ(defaults->value(UpdateController::lastNotifiedBuildKey).toLongLong(), 9);

    // A restart remembers; a higher build posts again.
    checked(*notifyingController());
    EXPECT_EQ(server->calls.size(), 1);
    serveManifest("/update.json", 10, "2.1");
    checked(*c);
    ASSERT_EQ(server->calls.size(), 2);
    EXPECT_EQ(server->calls[1].body, "Version 2.1 is ready. Open Settings to update.");
    EXPECT_EQ(defaults->value(UpdateController::lastNotifiedBuildKey).toLongLong(), 10);
}

// The notes for the new build could not be handed over (the settings' disk full): the update
// goes on, and says so before the quit; with room, they are on disk before it.
TEST_F(UpdateNotifications, NotesThatCouldNotBeHandedOverAreSaidBeforeTheQuit) {
    const QString disk = folder.filePath(QStringLiteral("config"));
    const SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString file = disk + QStringLiteral("/Tallix.conf");
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full disk" : "room");
        server->calls.clear();
        defaults = SettingsFile::open(file);
        serveManifest("/update.json", 9, "2.0", sampleNotes());
        auto c = notifyingController();
        checked(*c);
        ASSERT_TRUE(c->canInstallUpdate());
        server->calls.clear();
        if (full)
            ASSERT_TRUE(fillUp(disk + QStringLiteral("/filler")));
        QSignalSpy quit(c.get(), &UpdateController::terminationRequested);
        qsizetype saidAtQuit = -1;
        QObject::connect(c.get(), &UpdateController::terminationRequested, c.get(),
                         [&] { saidAtQuit = server->calls.size(); });
        await(c->installAvailableUpdate());
        EXPECT_EQ(quit.size(), 1);
        EXPECT_EQ(saidAtQuit, full ? 1 : 0);
        EXPECT_TRUE(c->isReplacementPrepared());
        const bool handedOver =
            QSettings(file, QSettings::IniFormat).contains(UpdateController::pendingWhatsNewManifestKey);
        if (full) {
            EXPECT_FALSE(handedOver);
            ASSERT_EQ(server->calls.size(), 1);
            EXPECT_EQ(server->calls[0].summary, "What’s New won’t open after this update");
            EXPECT_EQ(server->calls[0].body,
                      QStringLiteral("Tallix couldn’t hand the notes of version 2.0 to the new version: %1.")
                          .arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
            ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
        } else {
            EXPECT_TRUE(handedOver);
            EXPECT_TRUE(server->calls.isEmpty());
        }
    }
}

TEST_F(UpdateNotifications, NothingIsRecordedWhenNoServerTakesTheNotification) {
    server->release();
    serveManifest("/update.json", 9, "2.0");
    auto c = notifyingController();
    EXPECT_EQ(checked(*c).kind, UpdateStatus::Kind::available);
    EXPECT_FALSE(defaults->contains(UpdateController::lastNotifiedBuildKey));
}
