#include "core/domain/AIToolDescriptor.h"
#include "ui/icons/AIToolIcon.h"
#include "ui/icons/BrandMark.h"
#include "ui/icons/BundledToolMark.h"
#include "ui/icons/SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tallix;

namespace {

// A small picture whose colour tells which file it came from.
bool writePicture(const QString& path, const QColor& colour) {
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture.save(path, "PNG");
}

QProcessEnvironment environmentWith(const QString& marksDir) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TALLIX_TOOL_MARKS_DIR"), marksDir);
    return environment;
}

QColor colourOf(const std::optional<QImage>& image) {
    return image ? image->pixelColor(4, 4) : QColor();
}

QImage blank(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

int alphaAt(const QImage& image, QPointF point) {
    return qAlpha(
        image.pixel(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y()))));
}

class ToolMarkFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_custom.isValid() && m_resources.isValid());
        ASSERT_TRUE(writePicture(m_custom.filePath(QStringLiteral("cursor.png")), Qt::red));
        ASSERT_TRUE(writePicture(m_resources.filePath(QStringLiteral("cursor.png")), Qt::blue));
        ASSERT_TRUE(writePicture(m_resources.filePath(QStringLiteral("claude.png")), Qt::green));
    }

    QTemporaryDir m_custom;
    QTemporaryDir m_resources;
};

} // namespace

TEST_F(ToolMarkFolders, TheEnvironmentFolderComesBeforeTheBundledOne) {
    int environmentReads = 0;
    BundledToolMark marks(
        [&] {
            ++environmentReads;
            return environmentWith(m_custom.path());
        },
        m_resources.path());
    EXPECT_EQ(colourOf(marks.image(AIToolID::cursor())), QColor(Qt::red));
    EXPECT_EQ(colourOf(marks.image(AIToolID::claude())), QColor(Qt::green));
    EXPECT_EQ(marks.image(AIToolID::grok()), std::nullopt);
    // Gemini and ChatGPT have no picture files at all.
    EXPECT_EQ(marks.image(AIToolID::gemini()), std::nullopt);
    EXPECT_EQ(marks.image(AIToolID::chatGPT()), std::nullopt);

    // Each tool's lookup happens once, misses included: a file added later is not seen.
    ASSERT_TRUE(writePicture(m_custom.filePath(QStringLiteral("grok.png")), Qt::yellow));
    ASSERT_TRUE(writePicture(m_custom.filePath(QStringLiteral("claude.png")), Qt::yellow));
    EXPECT_EQ(marks.image(AIToolID::grok()), std::nullopt);
    EXPECT_EQ(colourOf(marks.image(AIToolID::claude())), QColor(Qt::green));
    EXPECT_EQ(colourOf(marks.image(AIToolID::cursor())), QColor(Qt::red));
    EXPECT_EQ(environmentReads, 3); // cursor, claude, grok; the other two need no folder
}

TEST_F(ToolMarkFolders, AnEmptyVariableSearchesOnlyTheBundledFolder) {
    EXPECT_EQ(BundledToolMark::searchDirectories(environmentWith(QString()), m_resources.path()),
              QStringList{m_resources.path()});
    EXPECT_EQ(BundledToolMark::searchDirectories(QProcessEnvironment(), QStringLiteral(":/ToolMarks")),
              QStringList{QStringLiteral(":/ToolMarks")});
    BundledToolMark marks([] { return environmentWith(QString()); }, m_resources.path());
    EXPECT_EQ(colourOf(marks.image(AIToolID::cursor())), QColor(Qt::blue));
}

TEST_F(ToolMarkFolders, TheFirstFolderHoldingTheNameDecidesEvenWhenItsFileIsBad) {
    // A link or an unreadable picture in the custom folder gives no picture; the bundled copy
    // behind it is not used instead.
    ASSERT_TRUE(QFile::link(m_resources.filePath(QStringLiteral("claude.png")),
                            m_custom.filePath(QStringLiteral("claude.png"))));
    QFile broken(m_resources.filePath(QStringLiteral("grok.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    BundledToolMark marks([&] { return environmentWith(m_custom.path()); }, m_resources.path());
    EXPECT_EQ(marks.image(AIToolID::claude()), std::nullopt);
    EXPECT_EQ(marks.image(AIToolID::grok()), std::nullopt);
    EXPECT_EQ(BundledToolMark::fileName(AIToolID::grok()), QStringLiteral("grok.png"));
    EXPECT_EQ(BundledToolMark::fileName(AIToolID(QStringLiteral("remote-7f3a"))), std::nullopt);
}

TEST_F(ToolMarkFolders, PicturesComeFromFilesThenTheApplicationThenMarksThenSymbols) {
    QTemporaryDir app;
    ASSERT_TRUE(app.isValid());
    const QString program = app.filePath(QStringLiteral("codex-desktop"));
    QFile(program).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(app.path()).mkdir(QStringLiteral("resources")));
    ASSERT_TRUE(writePicture(app.filePath(QStringLiteral("resources/chatgptTemplate.png")), Qt::magenta));
    ASSERT_TRUE(writePicture(app.filePath(QStringLiteral("resources/TrayIconTemplate.png")), Qt::cyan));
    // A launcher on PATH that links into the application's folder.
    const QString launcher = m_custom.filePath(QStringLiteral("codex"));
    ASSERT_TRUE(QFile::link(program, launcher));

    BundledToolMark marks([&] { return environmentWith(m_custom.path()); }, m_resources.path());
    ToolPictureLookup installed{&marks, [&](const AIToolDescriptor&) {
                                    return std::optional(
                                        ApplicationLocation{QString(), std::nullopt, {launcher}});
                                }};
    ToolPictureLookup nothingInstalled{
        &marks, [](const AIToolDescriptor&) { return std::optional<ApplicationLocation>(); }};

    const auto chatGPT = AIToolDescriptor::descriptor(AIToolID::chatGPT());
    EXPECT_EQ(colourOf(AIToolIcon::monochromeImage(chatGPT, installed)), QColor(Qt::magenta));
    const auto none = AIToolIcon::monochromeImage(chatGPT, nothingInstalled);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(AIToolIcon::source(chatGPT, none), AIToolIcon::Source::symbol);
    EXPECT_EQ(chatGPT.systemImage, QStringLiteral("sparkles"));

    // Claude's own picture file wins over its application's tray picture.
    const auto claude = AIToolDescriptor::descriptor(AIToolID::claude());
    EXPECT_EQ(colourOf(AIToolIcon::monochromeImage(claude, installed)), QColor(Qt::green));

    // Gemini has neither a file nor application pictures: always the drawn star.
    const auto gemini = AIToolDescriptor::descriptor(AIToolID::gemini());
    const auto geminiPicture = AIToolIcon::monochromeImage(gemini, installed);
    EXPECT_EQ(geminiPicture, std::nullopt);
    EXPECT_EQ(AIToolIcon::source(gemini, geminiPicture), AIToolIcon::Source::brandMark);

    // Grok has no file here and no application pictures: its drawn mark.
    const auto grok = AIToolDescriptor::descriptor(AIToolID::grok());
    EXPECT_EQ(AIToolIcon::source(grok, AIToolIcon::monochromeImage(grok, installed)),
              AIToolIcon::Source::brandMark);

    const auto remote = AIToolDescriptor::descriptor(AIToolID(QStringLiteral("remote-7f3a")));
    EXPECT_EQ(AIToolIcon::source(remote, AIToolIcon::monochromeImage(remote, installed)),
              AIToolIcon::Source::symbol);
    EXPECT_EQ(remote.systemImage, QStringLiteral("cpu"));
}

TEST(BrandMark, DrawsInTheCentredSquare) {
    EXPECT_EQ(BrandMark::centredSquare(QRectF(0, 0, 40, 20)), QRectF(10, 0, 20, 20));
    EXPECT_EQ(BrandMark::centredSquare(QRectF(5, 5, 20, 50)), QRectF(5, 20, 20, 20));
    EXPECT_FALSE(BrandMark::has(AIToolID::chatGPT()));

    QImage image = blank(80);
    {
        QPainter painter(&image);
        BrandMark::paint(painter, QRectF(0, 20, 80, 40), AIToolID::gemini(), Qt::black);
    }
    EXPECT_GT(alphaAt(image, {40, 40}), 200);
    EXPECT_EQ(alphaAt(image, {15, 40}), 0) << "drawn outside the centred 40-point square";
    EXPECT_GT(alphaAt(image, {22, 40}), 100);
}

TEST(BrandMark, MarksFollowTheirGeometry) {
    const double w = 200;
    const QPointF c(100, 100);
    auto render = [&](const AIToolID& id) {
        QImage image = blank(200);
        QPainter painter(&image);
        BrandMark::paint(painter, QRectF(0, 0, w, w), id, Qt::black);
        return image;
    };

    // Grok: the arc runs through the bottom, left and top, leaving a gap on the right that the
    // bar starts from; the bar ends just left of the centre.
    const QImage grok = render(AIToolID::grok());
    const double r = 0.36 * w;
    EXPECT_GT(alphaAt(grok, c + QPointF(0, r)), 200);
    EXPECT_GT(alphaAt(grok, c + QPointF(-r, 0)), 200);
    EXPECT_GT(alphaAt(grok, c + QPointF(0, -r)), 200);
    EXPECT_EQ(alphaAt(grok, c + QPointF(r * std::cos(-0.2), r * std::sin(-0.2) - 8)), 0);
    EXPECT_GT(alphaAt(grok, c + QPointF(0.3 * r, 0.2419 * r)), 200);
    EXPECT_EQ(alphaAt(grok, c + QPointF(-0.5 * r, 0.2419 * r)), 0);

    // Claude: the first ray points up (tilted 0.08 rad clockwise) and reaches 0.47 w.
    const QImage claude = render(AIToolID::claude());
    const double angle = -std::numbers::pi / 2 + 0.08;
    EXPECT_GT(alphaAt(claude, c + QPointF(0.44 * w * std::cos(angle), 0.44 * w * std::sin(angle))), 200);
    // Between the first ray and the much shorter second one.
    const double gap = -std::numbers::pi / 2 + 15 * std::numbers::pi / 180;
    EXPECT_EQ(alphaAt(claude, c + QPointF(0.45 * w * std::cos(gap), 0.45 * w * std::sin(gap))), 0);

    // Cursor: the top face is faint, the left face stronger, the right face empty.
    const QImage cursor = render(AIToolID::cursor());
    const int top = alphaAt(cursor, c + QPointF(0.15 * w, -0.2 * w));
    const int left = alphaAt(cursor, c + QPointF(-0.25 * w, -0.05 * w));
    const int right = alphaAt(cursor, c + QPointF(0.25 * w, -0.05 * w));
    EXPECT_NEAR(top, 0.28 * 255, 6);
    EXPECT_NEAR(left, 0.62 * 255, 6);
    EXPECT_EQ(right, 0);
}

TEST(SymbolIcon, EveryNamedSymbolDrawsAndUnknownNamesFallBackToTheChip) {
    const QStringList required = {
        QStringLiteral("sparkles"),        QStringLiteral("brain.head.profile"),
        QStringLiteral("diamond.fill"),    QStringLiteral("cursorarrow.rays"),
        QStringLiteral("line.diagonal"),   QStringLiteral("cpu"),
        QStringLiteral("wifi.slash"),      QStringLiteral("person.crop.circle.badge.xmark"),
        QStringLiteral("circle.dotted"),   QStringLiteral("arrow.up.forward"),
        QStringLiteral("arrow.clockwise"), QStringLiteral("gearshape"),
        QStringLiteral("water.waves"),     QStringLiteral("memorychip"),
        QStringLiteral("internaldrive")};
    for (const QString& name : required)
        EXPECT_TRUE(SymbolIcon::has(name)) << name.toStdString();

    auto render = [](const QString& name) {
        QImage image = blank(48);
        QPainter painter(&image);
        SymbolIcon::paint(painter, QRectF(0, 0, 48, 48), name, Qt::black);
        return image;
    };
    for (const QString& name : SymbolIcon::names()) {
        const QImage image = render(name);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                covered += qAlpha(image.pixel(x, y)) > 128;
        // Something visible, and not a filled square.
        EXPECT_GT(covered, 40) << name.toStdString();
        EXPECT_LT(covered, 48 * 48 * 3 / 4) << name.toStdString();
    }
    EXPECT_EQ(render(QStringLiteral("no.such.symbol")), render(QStringLiteral("cpu")));
}

TEST(AIToolIcon, TheHaloIsASoftDiscOnlyWhenAskedFor) {
    const auto gemini = AIToolDescriptor::descriptor(AIToolID::gemini());
    auto render = [&](bool halo, std::optional<QColor> colour) {
        QImage image = blank(40);
        QPainter painter(&image);
        AIToolIcon::paint(painter, QRectF(10, 10, 20, 20), gemini, std::nullopt,
                          AIToolIcon::Style{Qt::black, halo, colour, QColor(236, 236, 236)});
        return image;
    };
    // Just inside the halo's disc (radius 12), outside the star.
    const QPointF nearEdge(20 + 9, 20 + 9 - 6);
    EXPECT_EQ(alphaAt(render(false, QColor(Qt::red)), nearEdge), 0);
    const QImage red = render(true, QColor(Qt::red));
    const QColor halo = red.pixelColor(nearEdge.toPoint());
    EXPECT_GT(halo.alpha(), 20);
    EXPECT_LT(halo.alpha(), 0.38 * 255 + 2);
    EXPECT_GT(halo.red(), 200);
    EXPECT_LT(halo.green(), 40);
    // Without a colour the disc takes the window background.
    const QColor plain = render(true, std::nullopt).pixelColor(nearEdge.toPoint());
    EXPECT_GT(plain.green(), 200);
}
