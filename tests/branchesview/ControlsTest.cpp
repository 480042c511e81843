#include "branches/BoardFixtures.h"

#include "support/HangGuard.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/Checkbox.h"
#include "ui/branches/ShowInFinderButton.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/FirstFitLayout.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/SmallButton.h"
#include "ui/icons/FoldChevron.h"
#include "ui/paperweights/PaperweightRowBar.h"
#include "ui/paperweights/PaperweightToolStorageRow.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallix;
using namespace tallix::test;

namespace {

// Where the chevron's strokes are: the rows of the glyph's box, top and bottom, and whether
// the middle column is drawn in each.
struct Strokes {
    bool topMiddle = false;
    bool bottomMiddle = false;
};

Strokes strokes(const QImage& image) {
    int top = image.height(), bottom = -1;
    const auto strong = [&](int x, int y) { return image.pixelColor(x, y).alpha() > 90; };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (strong(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (bottom < 0)
        return {};
    const int middle = image.width() / 2;
    const auto drawn = [&](int y) { return strong(middle, y) || strong(middle - 1, y); };
    return {drawn(top), drawn(bottom)};
}

} // namespace

TEST(FoldChevron, PointsDownFoldedAndUpWhenOpen) {
    AppearanceSource still;
    still.setReduceMotion(true);
    FoldChevron chevron(false, &still);
    const auto drawn = [](double turn) {
        QImage image(FoldChevron::side * 4, FoldChevron::side * 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(4, 4);
        FoldChevron::paint(painter, QRectF(0, 0, FoldChevron::side, FoldChevron::side), turn,
                           ColorScheme::light);
        return image;
    };
    const Strokes folded = strokes(drawn(chevron.turn()));
    // A "v": the arms at the top, the point at the bottom.
    EXPECT_FALSE(folded.topMiddle);
    EXPECT_TRUE(folded.bottomMiddle);
    chevron.setExpanded(true);
    EXPECT_EQ(chevron.turn(), 1.0);
    const Strokes open = strokes(drawn(chevron.turn()));
    EXPECT_TRUE(open.topMiddle);
    EXPECT_FALSE(open.bottomMiddle);

    AppearanceSource moving;
    FoldChevron springing(false, &moving);
    springing.setExpanded(true);
    EXPECT_LT(springing.turn(), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(springing.turn(), 1.0, tallix::test::hangGuardMs);
}

TEST(PaperweightRowBar, FillsItsShareClampedAndNothingForNoNumber) {
    const struct {
        double share;
        double filled;
    } cases[] = {{0, 0},
                 {0.5, 50},
                 {1, 100},
                 {1.4, 100},
                 {-0.2, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {std::numeric_limits<double>::infinity(), 100}};
    for (const auto& c : cases)
        EXPECT_EQ(PaperweightRowBar::filledWidth(c.share, 100), c.filled) << c.share;

    QImage image(200, PaperweightRowBar::barHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        PaperweightRowBar::paint(painter, QRectF(0, 0, 200, PaperweightRowBar::barHeight), 0.5,
                                 QColor(226, 114, 154));
    }
    const QColor filled = image.pixelColor(50, 3);
    const QColor track = image.pixelColor(150, 3);
    // The fill lies over the track: 0.75 over 0.12.
    EXPECT_NEAR(filled.alphaF(), 0.75 + 0.12 * 0.25, 0.02);
    EXPECT_NEAR(track.alphaF(), 0.12, 0.03);
    EXPECT_EQ(filled.red(), 226);
}

TEST(Checkbox, ShowsItsStateAndLeavesTheClickToItsOwner) {
    const struct {
        std::optional<bool> state;
        QString symbol;
        QString spoken;
    } cases[] = {{true, "checkmark.square.fill", "On"},
                 {false, "square", "Off"},
                 {std::nullopt, "minus.square.fill", "Some"}};
    for (const auto& c : cases) {
        int clicks = 0;
        Checkbox box(c.state, [&] { ++clicks; });
        EXPECT_EQ(Checkbox::symbol(c.state), c.symbol);
        EXPECT_EQ(CardAccessibility::value(&box), c.spoken);
        box.click();
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(box.state(), c.state) << "the box never flips itself";
    }
}

TEST(ShowInFinderButton, ShowsTheFolderOrTheRepositoryOrNothing) {
    QTemporaryDir base;
    const QString repo = base.filePath("repo");
    ASSERT_TRUE(QDir().mkpath(repo + "/.git"));
    const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
    const struct {
        const char* name;
        WorkItem item;
        std::optional<ShowInFinderButton::Target> target;
    } cases[] = {
        {"a readable worktree", ItemBuilder().repository(repo + "/.git").branch("a").worktree("/nowhere/wt"),
         ShowInFinderButton::Target{"/nowhere/wt", "Show this folder in Files"}},
        {"an unreadable worktree shows its repository",
         ItemBuilder().repository(repo + "/.git").branch("a").worktree("/nowhere/wt").unreadable(),
         ShowInFinderButton::Target{repo,
                                    "This branch has no folder of its own. Shows its repository in Files."}},
        {"a branch of an id without .git", ItemBuilder().repository(repo).branch("b"),
         ShowInFinderButton::Target{repo,
                                    "This branch has no folder of its own. Shows its repository in Files."}},
        {"a repository that is gone", ItemBuilder().repository(base.filePath("gone/.git")).branch("c"),
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowInFinderButton::target(c.item, exists), c.target) << c.name;

    // The widget asks the disk on the pool and shows only once it has the answer.
    QStringList revealed;
    ShowInFinderButton button(ItemBuilder().repository(repo + "/.git").branch("b"),
                              [&](const QString& path, std::function<void()>) { revealed.append(path); });
    EXPECT_FALSE(button.target());
    QSignalSpy answered(&button, &ShowInFinderButton::targetChanged);
    ASSERT_TRUE(answered.wait(tallix::test::hangGuardMs));
    ASSERT_TRUE(button.target());
    EXPECT_EQ(button.target()->path, repo);
    EXPECT_TRUE(button.isVisibleTo(nullptr) || !button.isHidden());
    button.click();
    EXPECT_EQ(revealed, QStringList{repo});

    button.setItem(ItemBuilder().repository(base.filePath("gone/.git")).branch("c"));
    ASSERT_TRUE(answered.wait(tallix::test::hangGuardMs));
    EXPECT_FALSE(button.target());
    EXPECT_TRUE(button.isHidden());
}

TEST(PaperweightToolStorageRow, HeaderSpeaksNameKindSizeAndFold) {
    ScopedEnglish english;
    const ToolStorageEntry history{"Claude history", QStringLiteral("/home/ada/.claude"), 120'400'000,
                                   ToolStorageKind::history};
    EXPECT_EQ(PaperweightToolStorageRow::displayPath(history, "/home/ada"), "~/.claude");
    EXPECT_EQ(PaperweightToolStorageRow::displayPath(history, "/home/ada/"), "~/.claude")
        << "home with a slash";
    EXPECT_EQ(PaperweightToolStorageRow::displayPath({"x", QStringLiteral("/home/ada"), 1, {}}, "/home/ada"),
              "~");
    EXPECT_EQ(PaperweightToolStorageRow::displayPath({"x", QStringLiteral("/Library/Developer/x"), 1, {}},
                                                     "/home/ada"),
              "/Library/Developer/x");
    EXPECT_EQ(PaperweightToolStorageRow::displayPath({"x", std::nullopt, 1, {}}), "Managed by the system");

    int toggles = 0;
    PaperweightToolStorageRow row(history, 0.5, false, [&] { ++toggles; });
    EXPECT_EQ(row.header()->accessibleName(), "Claude history, Your history");
    EXPECT_EQ(CardAccessibility::value(row.header()), "120.4 MB, folded");
    EXPECT_FALSE(row.details());
    row.header()->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(row.details()) << "the page owns the fold";

    QStringList revealed;
    row.setReveal([&](const QString& path, std::function<void()>) { revealed.append(path); });
    row.set(history, 0.5, true);
    EXPECT_EQ(CardAccessibility::value(row.header()), "120.4 MB, unfolded");
    ASSERT_TRUE(row.details());
    auto* show = row.details()->findChild<QPushButton*>();
    ASSERT_TRUE(show);
    show->click();
    EXPECT_EQ(revealed, QStringList{"/home/ada/.claude"});

    // Where nothing opens the folder, the row says so under the button, with the path to copy.
    auto* note = row.details()->findChild<FolderOpenNote*>();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isHidden());
    row.setReveal([](const QString&, std::function<void()> couldNotOpen) { couldNotOpen(); });
    show->click();
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), "Tallix couldn't open a file manager. The folder is /home/ada/.claude.");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);

    PaperweightToolStorageRow managed({"Simulators", std::nullopt, 1, ToolStorageKind::runtime}, 0, true, {});
    ASSERT_TRUE(managed.details());
    EXPECT_FALSE(managed.details()->findChild<QPushButton*>());
}

TEST(FirstFitLayout, StandsInARowWhileItFitsElseInAColumn) {
    QWidget holder;
    auto* layout = new FirstFitLayout(6, &holder);
    auto* a = new SmallButton("Show in Files");
    auto* b = new SmallButton("Open in Terminal");
    layout->addWidget(a);
    layout->addWidget(b);
    const int row = a->sizeHint().width() + 6 + b->sizeHint().width();
    EXPECT_TRUE(layout->fitsInRow(row));
    EXPECT_FALSE(layout->fitsInRow(row - 1));
    holder.resize(row, layout->heightForWidth(row));
    layout->setGeometry(QRect(0, 0, row, layout->heightForWidth(row)));
    EXPECT_EQ(a->geometry().top(), b->geometry().top());
    EXPECT_LT(a->geometry().left(), b->geometry().left());
    layout->setGeometry(QRect(0, 0, row - 1, layout->heightForWidth(row - 1)));
    EXPECT_EQ(a->geometry().left(), b->geometry().left());
    EXPECT_LT(a->geometry().top(), b->geometry().top());
    EXPECT_GT(layout->heightForWidth(row - 1), layout->heightForWidth(row));
}

TEST(CardColumn, KeepsCardsByKeyAndLaysThemOutInTheKeysOrder) {
    CardColumn column;
    int made = 0;
    QHash<QString, int> updates;
    const auto reconcile = [&](const QStringList& keys) {
        column.reconcile<QWidget>(
            keys,
            [&made, keys](qsizetype i) {
                ++made;
                auto* card = new QWidget;
                card->setObjectName(keys.at(i));
                card->setFixedHeight(10);
                return card;
            },
            [&updates, keys](QWidget*, qsizetype i) { ++updates[keys.at(i)]; });
    };
    // The cards top to bottom, once placed at the layout request.
    const auto order = [&] {
        QCoreApplication::sendPostedEvents(&column, QEvent::LayoutRequest);
        QList<QWidget*> cards = column.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        std::sort(cards.begin(), cards.end(),
                  [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        QStringList laid;
        for (const QWidget* card : cards)
            laid.append(card->objectName());
        return laid;
    };
    reconcile({"a", "b", "c", "d", "e"});
    QWidget* c = column.card("c");
    const struct {
        QStringList keys;
        int made;
    } steps[] = {
        {{"a", "b", "c", "d", "e"}, 0}, // nothing moves
        {{"a", "d", "b", "c", "e"}, 0}, // one moved up
        {{"e", "d", "c", "b", "a"}, 0}, // reversed
        {{"x", "c", "a"}, 1},           // some went, one came
        {{"c"}, 0},
    };
    for (const auto& step : steps) {
        made = 0;
        reconcile(step.keys);
        EXPECT_EQ(order(), step.keys);
        EXPECT_EQ(column.keys(), step.keys);
        EXPECT_EQ(made, step.made);
        EXPECT_EQ(column.card("c"), c) << "a kept key keeps its card";
    }
    EXPECT_EQ(updates.value("c"), 5);
    EXPECT_EQ(column.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// A patch names where keys went and came; the column is then the one a reconcile of the whole
// list makes, a key that goes and comes again keeps its card, and places that don't fit the
// column change nothing.
TEST(CardColumn, APatchMovesOnlyTheKeysItNames) {
    CardColumn column;
    int made = 0;
    const auto make = [&made](const QStringList& keys) {
        return std::function<QWidget*(qsizetype)>([&made, keys](qsizetype i) {
            ++made;
            auto* card = new QWidget;
            card->setObjectName(keys.at(i));
            card->setFixedHeight(10);
            return card;
        });
    };
    const auto update = [](const QStringList& keys) {
        return std::function<void(QWidget*, qsizetype)>(
            [keys](QWidget* card, qsizetype i) { EXPECT_EQ(card->objectName(), keys.at(i)); });
    };
    const QStringList first{"a", "b", "c", "d", "e"};
    column.reconcile<QWidget>(first, make(first), update(first));
    QWidget* c = column.card("c");
    const struct {
        const char* name;
        std::vector<qsizetype> gone;
        QList<std::pair<qsizetype, QString>> came;
        QStringList keys;
        int made;
    } steps[] = {
        {"c moves to the end", {2}, {{4, "c"}}, {"a", "b", "d", "e", "c"}, 0},
        {"two go, one comes first", {0, 3}, {{0, "x"}}, {"x", "b", "d", "c"}, 1},
        {"one comes last", {}, {{4, "y"}}, {"x", "b", "d", "c", "y"}, 1},
        {"nothing changes", {}, {}, {"x", "b", "d", "c", "y"}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        made = 0;
        const quint64 keys = CardColumn::keysReconciled();
        ASSERT_TRUE(column.patch<QWidget>(step.gone, step.came, make(step.keys), update(step.keys)));
        EXPECT_EQ(CardColumn::keysReconciled() - keys, step.gone.size() + quint64(step.came.size()));
        EXPECT_EQ(column.keys(), step.keys);
        EXPECT_EQ(made, step.made);
        EXPECT_EQ(column.card("c"), c) << "a key that goes and comes keeps its card";
        for (const QString& key : step.keys)
            EXPECT_EQ(column.card(key)->objectName(), key);
    }
    const QStringList kept = column.keys();
    EXPECT_FALSE(column.patch<QWidget>({7}, {}, make(kept), update(kept)));
    EXPECT_FALSE(column.patch<QWidget>({1, 0}, {}, make(kept), update(kept)));
    EXPECT_FALSE(column.patch<QWidget>({}, {{9, "z"}}, make(kept), update(kept)));
    EXPECT_EQ(column.keys(), kept);
    EXPECT_EQ(column.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), kept.size());
}
