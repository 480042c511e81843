// The rail's texts are sized in the rail's own units, as its geometry is: on a desktop of
// any dpi and at any rail scale each is drawn the same within the rail, and each state's
// title is drawn whole at a caption's size.
#include "RailDrawnText.h"
#include "RailFixture.h"
#include "core/async/Detached.h"
#include "ui/hudview/LegacyHUDView.h"
#include "ui/hudview/RailMessageView.h"
#include "ui/hudview/RailStatusView.h"
#include "ui/hudview/RailText.h"

#include <functional>
#include <optional>
#include <sstream>

using namespace tallix;
using namespace tallix::test;

namespace {

class RailTextSizeTest : public RailFixture {
  protected:
    void TearDown() override { legacy.reset(); }

    // The state a reading gives; the first starts the store.
    void read(ScriptedUsageProvider::Answer answer) {
        provider->next = std::move(answer);
        if (!m_started) {
            m_started = true;
            start();
            return;
        }
        runDetached(store->requestRefresh(), "test reading");
        settle();
    }

    // Calls draw(where) on every desktop dpi and rail scale the rail is checked at, the
    // desktop set to that dpi while it runs.
    void onEveryDesktop(const std::function<void(const std::string& where)>& draw) {
        for (const double dpi : {96, 144}) {
            for (const double scale : {1.0, 1.8}) {
                const DesktopDpi desktop(dpi);
                settings->setScale(scale);
                std::ostringstream where;
                where << dpi << " dpi, scale " << scale;
                draw(where.str());
                // Gone before its desktop is.
                view.reset();
                legacy.reset();
            }
        }
    }

    std::unique_ptr<LegacyHUDView> legacy;

  private:
    bool m_started = false;
};

QuotaSnapshot railTextLimit(const QString& id, const AIToolID& tool, double remaining) {
    QuotaSnapshot s = limit(id, tool, remaining, 40);
    s.displayName = QStringLiteral("Weekly limit (all models)");
    return s;
}

TEST_F(RailTextSizeTest, EachStatesTitleIsAWholeCaptionAndEveryTextTheSameAtEveryDpiAndScale) {
    struct Case {
        const char* name;
        std::optional<ScriptedUsageProvider::Answer> answer; // none: before the first reading
        QString title;                                       // none: the limits' rows
        bool tiles = false;
    };
    const QList<Case> cases{
        {"connecting", std::nullopt, "Connecting"},
        {"unavailable", ScriptedUsageProvider::Failure{}, "Offline"},
        {"signed out", AccountUsageResult::signedOut(), "Signed Out"},
        {"empty", AccountUsageResult::authenticated({}), "No Data"},
        {"rows and tiles",
         AccountUsageResult::authenticated(
             {railTextLimit("a", AIToolID::chatGPT(), 64), railTextLimit("b", AIToolID::claude(), 7)}),
         {},
         true},
    };
    for (const Case& c : cases) {
        if (c.answer)
            read(*c.answer);
        std::optional<QList<DrawnText>> first;
        onEveryDesktop([&](const std::string& where) {
            SCOPED_TRACE(std::string(c.name) + " at " + where);
            HUDView& v = showView(c.tiles);
            const QList<DrawnText> drawn = drawnTexts(v.rail());
            ASSERT_FALSE(drawn.isEmpty());
            // Every text of the rail in the same place at the same size, in the rail's units.
            if (!first)
                first = drawn;
            EXPECT_EQ(drawn, *first);
            if (c.title.isEmpty())
                return;

            // The title: whole (not elided) within the rail's content, at most the rail's
            // caption and at least 0.8 of it; the caption is 10 of the rail's units.
            const QWidget* content = v.statusView() ? static_cast<QWidget*>(v.statusView()) : v.messageView();
            ASSERT_NE(content, nullptr);
            const int caption = railCaptionPixels(content);
            EXPECT_EQ(caption, RailText::captionSize);
            const QRectF room = QRectF(QRect(content->mapTo(v.rail(), QPoint()), content->size()))
                                    .adjusted(-0.01, -0.01, 0.01, 0.01);
            QList<DrawnText> titles;
            for (const DrawnText& t : drawn) {
                if (room.contains(t.box.center()))
                    titles.append(t);
            }
            ASSERT_EQ(titles.size(), 1) << testing::PrintToString(drawn);
            const DrawnText& title = titles.first();
            EXPECT_EQ(title.text, c.title);
            EXPECT_GE(title.pixelSize, 0.8 * caption) << testing::PrintToString(title);
            EXPECT_LE(title.pixelSize, caption) << testing::PrintToString(title);
            EXPECT_TRUE(room.contains(title.box))
                << testing::PrintToString(title) << " in " << railRectText(room);
        });
    }
}

TEST_F(RailTextSizeTest, TheSimpleRailDrawsEveryTextTheSameAtEveryDpiAndScale) {
    struct Case {
        const char* name;
        std::optional<ScriptedUsageProvider::Answer> answer; // none: before the first reading
    };
    const QList<Case> cases{
        {"connecting", std::nullopt},
        {"unavailable", ScriptedUsageProvider::Failure{}},
        {"signed out", AccountUsageResult::signedOut()},
        {"empty", AccountUsageResult::authenticated({})},
        {"rows", AccountUsageResult::authenticated({railTextLimit("a", AIToolID::chatGPT(), 100),
                                                    railTextLimit("b", AIToolID::claude(), 7)})},
    };
    for (const Case& c : cases) {
        if (c.answer)
            read(*c.answer);
        std::optional<QList<DrawnText>> first;
        onEveryDesktop([&](const std::string& where) {
            SCOPED_TRACE(std::string(c.name) + " at " + where);
            legacy = std::make_unique<LegacyHUDView>(inputs());
            legacy->move(500, 400);
            legacy->show();
            QCoreApplication::processEvents();
            QList<DrawnText> drawn = drawnTexts(legacy->rail());
            ASSERT_FALSE(drawn.isEmpty());
            const QRectF rail = QRectF(legacy->rail()->rect()).adjusted(-0.01, -0.01, 0.01, 0.01);
            for (DrawnText& t : drawn) {
                EXPECT_TRUE(rail.contains(t.box)) << testing::PrintToString(t);
                // The same texts at the same sizes; where they stand may move with the
                // platform style's buttons, whose chrome follows the dpi.
                t.box.moveTopLeft(QPointF());
            }
            if (!first)
                first = drawn;
            EXPECT_EQ(drawn, *first);
        });
    }
}

} // namespace
