// The What's New window at the desktop's font size (the default, 12 and 14 points): it opens as
// tall as its notes need, between its least and its ideal height, so short notes leave no empty
// band above the Close bar; every line of the notes is drawn whole.
#include "TestDisplay.h"
#include "X11Probe.h"

#include "core/settings/HUDSettings.h"
#include "core/update/UpdateController.h"
#include "ui/main/WindowFrameAutosave.h"
#include "ui/update/WhatsNewView.h"
#include "ui/update/WhatsNewWindowController.h"

#include "support/DrawnLines.h"
#include "support/OwnSettingsFolder.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::X11Probe;

namespace {

// 0: the desktop's default font, which the test program starts with.
class WhatsNewFontTest : public ::testing::TestWithParam<double> {
  protected:
    static void SetUpTestSuite() { test::useOwnSettingsFolder(); }
    void SetUp() override {
        HUDSettings::standardDefaults()->remove(QStringLiteral("windowFrames/WhatsNewWindow"));
        if (GetParam() > 0) {
            QFont font = m_font;
            font.setPointSizeF(GetParam());
            QApplication::setFont(font);
        }
    }
    void TearDown() override {
        QApplication::setFont(m_font);
        HUDSettings::standardDefaults()->remove(QStringLiteral("windowFrames/WhatsNewWindow"));
    }

    // A controller of a run just updated to a version whose notes have these highlights.
    std::unique_ptr<UpdateController> updatedTo(const QList<ReleaseHighlight>& highlights) {
        UpdateManifest installed;
        installed.version = QStringLiteral("2.0");
        installed.minimumSystemVersion = QStringLiteral("2.0");
        installed.downloadURL = QUrl(QStringLiteral("https://updates.example.com/Tallix.tar.gz"));
        installed.sha256 = QString(64, u'a');
        installed.releaseNotes = ReleaseNotes{
            QStringLiteral("Tallix for Linux"),
            QStringLiteral(
                "Your AI tools’ usage limits at a glance, in a small panel at the edge of your screen."),
            highlights};
        UpdateControllerDependencies d;
        d.bundle = ApplicationBundle{m_folder.filePath("build"), ApplicationBundle::builtInInfo(),
                                     m_folder.filePath("no-notes.json")};
        d.userDefaults = std::make_shared<QSettings>(m_folder.filePath("defaults.ini"), QSettings::IniFormat);
        auto probe = std::make_unique<UpdateController>(d);
        installed.build = probe->currentBuild();
        d.userDefaults->setValue(UpdateController::pendingWhatsNewManifestKey,
                                 QString::fromUtf8(installed.encode()));
        d.manifestURLs = QList<QUrl>{};
        return std::make_unique<UpdateController>(d);
    }

  private:
    QFont m_font = QApplication::font();
    QTemporaryDir m_folder;
};

TEST_P(WhatsNewFontTest, ShortNotesLeaveNoEmptyBandAboveTheCloseBar) {
    const QList<ReleaseHighlight> highlights = {
        {QStringLiteral("Limits at a glance"),
         QStringLiteral(
             "Codex, Claude Code, Cursor and Grok Build limits side by side, with the time until each "
             "one resets."),
         QStringLiteral("chart.pie")},
        {QStringLiteral("Updates that roll back"),
         QStringLiteral(
             "New versions are checked against a signed digest, and the previous version comes back if "
             "an update can’t be put in place."),
         QStringLiteral("lock.shield")},
    };
    const std::unique_ptr<UpdateController> updates = updatedTo(highlights);
    WhatsNewWindowController controller(updates.get());
    updates->markWhatsNewPresented();
    QWidget* window = controller.window();
    controller.frame()->restoreOrCenter();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tallix::test::hangGuardMs));
    ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == window->size(); }));

    const QScrollArea* scroll = controller.view()->scrollArea();
    QWidget* notes = scroll->widget();
    const QList<DrawnLine> lines = drawnLines(notes);
    ASSERT_FALSE(lines.isEmpty());
    double bottom = 0;
    for (const DrawnLine& line : lines) {
        EXPECT_TRUE(line.whole()) << ::testing::PrintToString(line);
        bottom = std::max(bottom, line.line.bottom());
    }
    EXPECT_EQ(window->width(), 560);
    EXPECT_LE(window->height(), 600);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "notes this short do not scroll";
    // Under the last line, the notes' own margin of 34; more is an empty band, unless the
    // window is as short as it may be.
    const double band = scroll->viewport()->height() - bottom - 34;
    if (window->height() > WhatsNewWindowController::minimumSize.height())
        EXPECT_LE(band, 4) << "window " << window->height() << " high";
}

TEST_P(WhatsNewFontTest, LongNotesOpenAtTheIdealHeightAndScroll) {
    QList<ReleaseHighlight> highlights;
    for (int i = 0; i < 8; ++i)
        highlights.append({QStringLiteral("Highlight %1").arg(i),
                           QStringLiteral("Detail that wraps. ").repeated(6), QStringLiteral("cpu")});
    const std::unique_ptr<UpdateController> updates = updatedTo(highlights);
    WhatsNewWindowController controller(updates.get());
    QWidget* window = controller.window();
    controller.frame()->restoreOrCenter();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tallix::test::hangGuardMs));
    EXPECT_EQ(window->size(), WhatsNewWindowController::idealSize);
    EXPECT_GT(controller.view()->scrollArea()->verticalScrollBar()->maximum(), 0);
}

INSTANTIATE_TEST_SUITE_P(DefaultTwelveAndFourteenPoints, WhatsNewFontTest, ::testing::Values(0.0, 12.0, 14.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param > 0 ? std::to_string(int(info.param)) + "Points"
                                                   : std::string("DefaultFont");
                         });

} // namespace
