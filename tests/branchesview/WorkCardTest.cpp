#include "FakeBranches.h"
#include "support/HangGuard.h"

#include "platform/FolderActions.h"
#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/LeftoverCopyCard.h"
#include "ui/branches/UnreadableCard.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/SystemColors.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tallix;
using namespace tallix::test;
using Line = WorkCardHeader::Line;

namespace {

BranchesSnapshot cardSnapshot(QList<WorkItem> items) {
    return snapshot({repository("/r/.git", "r")}, std::move(items));
}

QStringList cardTexts(QWidget* root) {
    QStringList found;
    for (const PlainTextView* view : root->findChildren<PlainTextView*>())
        if (view->isVisibleTo(root))
            found.append(view->text());
    return found;
}

QStringList buttons(QWidget* root) {
    QStringList found;
    for (const QPushButton* button : root->findChildren<QPushButton*>())
        found.append(button->objectName());
    return found;
}

// A lane of one card, unfolded as asked.
struct OneCard {
    ViewRig rig;
    std::unique_ptr<WorktreeLanes> lanes;
    WorkCard* card = nullptr;

    OneCard(const WorkItem& item, bool open) {
        rig.store.publish(cardSnapshot({item}));
        if (open)
            rig.page.setExpanded({item.id});
        lanes = std::make_unique<WorktreeLanes>(rig.model.get());
        lanes->resize(600, 800);
        card = qobject_cast<WorkCard*>(lanes->card(item.id));
    }
};

bool writeOpener(const QString& path, int exitCode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\nexit " + QByteArray::number(exitCode) + "\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The card's note under its buttons, or null.
FolderOpenNote* openNote(QWidget* card) {
    return card->findChild<FolderOpenNote*>();
}

bool says(const FolderOpenNote* note, const QString& text) {
    return note && !note->isHidden() && note->text() == text;
}

} // namespace

TEST(WorkCard, HeaderLinesOfEachLane) {
    ScopedEnglish english;
    const WorkItem runningMain =
        ItemBuilder().branch("main").worktree("/r").mainCopy().process("vite", {5173}, 300 * 1024 * 1024);
    OneCard running(runningMain, false);
    ASSERT_TRUE(running.card);
    const WorkCardHeader* header = running.card->header();
    EXPECT_EQ(header->lines(),
              (QList<Line>{Line::running, Line::title, Line::bar, Line::repository, Line::meta}));
    EXPECT_EQ(header->text(Line::running), "vite on port 5173");
    EXPECT_EQ(header->text(Line::repository), "r · main");
    EXPECT_EQ(header->text(Line::meta), "300 MB memory · Main copy");

    const WorkItem unsaved =
        ItemBuilder().noBranch().worktree("/r/x").localWork(1, 0, 3).stashes(2).usedAt(daysAgo(3));
    OneCard look(unsaved, false);
    ASSERT_TRUE(look.card);
    header = look.card->header();
    EXPECT_EQ(header->lines(),
              (QList<Line>{Line::title, Line::bar, Line::repository, Line::reason, Line::meta}));
    EXPECT_EQ(header->text(Line::repository), "r · no branch · /r/x");
    EXPECT_EQ(header->text(Line::reason), "3 commits only here, 1 file not committed, 2 stashed");
    EXPECT_TRUE(header->content().reason->isLoss);
    EXPECT_EQ(header->text(Line::meta), "3 days ago · Measuring…");
    EXPECT_EQ(CardAccessibility::value(header), "Folded");
    EXPECT_EQ(header->accessibleDescription(), "Shows what it holds");

    look.rig.page.setExpanded({unsaved.id});
    EXPECT_EQ(CardAccessibility::value(header), "Unfolded");
    EXPECT_EQ(header->accessibleDescription(), "Hides the details");
}

// A header updated keeps the lines whose text stays as they were laid out, so a card whose size
// or age changed shapes only the line that says it; what it shows is what a header made with the
// new content shows.
TEST(WorkCardHeader, AnUpdateMakesAnewOnlyTheLinesThatChanged) {
    WorkCardHeader::Content first;
    first.title = QStringLiteral("A title long enough to wrap onto a second line of a narrow card");
    first.share = 0.2;
    first.cache = QStringLiteral("1 KB cache · target 1 KB");
    first.repository = QStringLiteral("r · feature/a");
    first.meta = QStringLiteral("5 days ago");
    const auto with = [&first](const std::function<void(WorkCardHeader::Content&)>& change) {
        WorkCardHeader::Content content = first;
        change(content);
        return content;
    };
    const struct {
        const char* name;
        WorkCardHeader::Content content;
        quint64 made;
    } steps[] = {
        {"the bar alone", with([](auto& c) { c.share = 0.6; }), 0},
        {"its age", with([](auto& c) { c.meta = QStringLiteral("6 days ago"); }), 1},
        {"a cache line gone", with([](auto& c) { c.cache.reset(); }), 0},
        {"a reason comes",
         with([](auto& c) { c.reason = BoardText::Reason{QStringLiteral("Merged"), false}; }), 1},
        {"unfolded: the title may take more lines", with([](auto& c) { c.isExpanded = true; }), 1},
        {"every text", with([](auto& c) {
             c.title = QStringLiteral("Another title");
             c.repository = QStringLiteral("r · feature/b");
             c.meta = QStringLiteral("today");
             c.cache = QStringLiteral("2 KB cache");
         }),
         4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        WorkCardHeader header(nullptr);
        header.setContent(first, false);
        for (const int width : {200, 400})
            header.heightForWidth(width);
        const quint64 made = WorkCardHeader::textsMade();
        header.setContent(step.content, false);
        EXPECT_EQ(WorkCardHeader::textsMade() - made, step.made);
        WorkCardHeader fresh(nullptr);
        fresh.setContent(step.content, false);
        EXPECT_EQ(header.lines(), fresh.lines());
        for (const Line line : fresh.lines())
            EXPECT_EQ(header.text(line), fresh.text(line));
        for (const int width : {200, 400})
            EXPECT_EQ(header.heightForWidth(width), fresh.heightForWidth(width)) << width;
    }
}

TEST(WorkCard, DetailsOfARunningCardListItsProcessesAndWhyItStays) {
    ScopedEnglish english;
    WorkItem item = ItemBuilder()
                        .branch("feature")
                        .worktree("/r/f")
                        .process("node", {3000, 3001}, 120 * 1024 * 1024)
                        .process("tail");
    OneCard one(item, true);
    ASSERT_TRUE(one.card && one.card->detailsView());
    const QStringList shown = cardTexts(one.card->detailsView());
    EXPECT_TRUE(shown.contains("node · port 3000, 3001 · 120 MB")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("tail · 0 MB"));
    EXPECT_TRUE(shown.contains("Delete comes back once nothing runs here."));
    // Running rows are blocked: their folder can be shown and its path copied, nothing more.
    EXPECT_EQ(buttons(one.card->detailsView()), (QStringList{"showFolder", "openTerminal", "copyPath"}));
}

TEST(WorkCard, ActionsFollowEligibilityAndReachTheDesktop) {
    const WorkItem blockedBranch = ItemBuilder().branch("wip").localWork(0, 0, 2);
    OneCard blocked(blockedBranch, true);
    ASSERT_TRUE(blocked.card && blocked.card->detailsView());
    EXPECT_TRUE(buttons(blocked.card->detailsView()).isEmpty());

    const WorkItem branch = ItemBuilder().branch("done").merged();
    ViewRig rig;
    rig.store.publish(cardSnapshot({branch}));
    rig.page.setExpanded({branch.id, "group|branches"});
    WorktreeLanes lanes(rig.model.get());
    auto* card = qobject_cast<WorkCard*>(lanes.card(branch.id));
    ASSERT_TRUE(card);
    EXPECT_EQ(buttons(card->detailsView()), (QStringList{"delete", "copyCommands"}));
    card->findChild<QPushButton*>("delete")->click();
    EXPECT_EQ(rig.deleteRequests, QStringList{branch.id});

    const WorkItem folder = ItemBuilder().branch("shipped").worktree("/r/shipped").merged();
    OneCard safe(folder, true);
    EXPECT_EQ(buttons(safe.card->detailsView()),
              (QStringList{"showFolder", "openTerminal", "delete", "copyCommands"}));
    safe.card->findChild<QPushButton*>("showFolder")->click();
    safe.card->findChild<QPushButton*>("openTerminal")->click();
    EXPECT_EQ(safe.rig.revealed, QStringList{"/r/shipped"});
    EXPECT_EQ(safe.rig.terminals, QStringList{"/r/shipped"});

    const WorkItem locked = ItemBuilder().branch("held").worktree("/r/held").merged().locked("on a USB disk");
    OneCard copy(locked, true);
    copy.card->findChild<QPushButton*>("copyPath")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "/r/held");
    EXPECT_TRUE(cardTexts(copy.card->detailsView()).contains("Lock note: on a USB disk"));
}

TEST(WorkCard, ALookCardWithoutWorkAtRiskNeverAsksForEvidence) {
    const WorkItem cannotCheck = ItemBuilder().branch("x").worktree("/r/x").mainUnknown();
    OneCard one(cannotCheck, true);
    ASSERT_TRUE(one.card && one.card->detailsView());
    one.lanes->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(one.card->findChild<QWidget*>("evidenceLoading"));
    EXPECT_TRUE(one.rig.store.evidenceLoads.isEmpty());
    EXPECT_EQ(one.card->header()->text(Line::reason), "Its main branch wasn't found");
}

TEST(WorkCard, TitlesAndNamesAreShownLiterally) {
    const QString hostile = "<b>bold</b> & <img src=x>";
    WorkItem item = ItemBuilder().branch(hostile).worktree("/r/<i>wt").merged();
    item.repositoryName = "<u>repo</u>";
    OneCard one(item, true);
    ASSERT_TRUE(one.card);
    EXPECT_EQ(one.card->header()->text(Line::title), "<i>wt");
    EXPECT_EQ(one.card->header()->text(Line::repository), "<u>repo</u> · " + hostile);
    // The commands' tooltip shows them as text, markup and all.
    const QString tip = one.card->findChild<QPushButton*>("copyCommands")->toolTip();
    EXPECT_FALSE(tip.contains("<b>"));
    EXPECT_TRUE(tip.contains("&lt;b&gt;"));
}

TEST(WorkCard, FoldingSpringsUnlessReduceMotionIsOn) {
    const WorkItem item = ItemBuilder().branch("a").worktree("/r/a").merged();
    OneCard one(item, false);
    one.rig.appearance.setReduceMotion(false);
    one.lanes->show();
    one.card->header()->click();
    EXPECT_TRUE(one.card->isExpanded());
    EXPECT_TRUE(one.card->isFolding());
    EXPECT_TRUE(one.card->details());
    QTRY_VERIFY_WITH_TIMEOUT(!one.card->isFolding(), tallix::test::hangGuardMs);
    EXPECT_EQ(one.card->header()->chevronTurn(), 1.0);

    one.rig.appearance.setReduceMotion(true);
    one.card->header()->click();
    EXPECT_FALSE(one.card->isFolding());
    EXPECT_FALSE(one.card->details());
    EXPECT_EQ(one.card->header()->chevronTurn(), 0.0);
}

TEST(WorkCard, BarsAreRoseInTheLookLaneAndGreenInTheRunningLane) {
    ViewRig rig;
    const WorkItem look = ItemBuilder().branch("l").worktree("/r/l").localWork(1).size(1000);
    const WorkItem run = ItemBuilder().branch("r").worktree("/r/r").process("node");
    rig.store.publish(cardSnapshot({look, run}));
    WorktreeLanes lanes(rig.model.get());
    lanes.resize(600, 800);
    lanes.show();
    QCoreApplication::processEvents();
    const auto barColour = [](WorkCard* card, double at) {
        WorkCardHeader* header = card->header();
        const QRectF bar = header->lineRect(Line::bar);
        const QImage image = header->grab().toImage();
        const QPoint probe(int(bar.left() + bar.width() * at), int(bar.center().y()));
        return image.pixelColor(probe * image.devicePixelRatio());
    };
    const QColor rose = barColour(qobject_cast<WorkCard*>(lanes.card(look.id)), 0.5);
    EXPECT_GT(rose.red(), rose.green() + 60) << rose.name().toStdString();
    EXPECT_GT(rose.blue(), rose.green()) << rose.name().toStdString();
    // The running card's share is 0: only the faint green track.
    const QColor track = barColour(qobject_cast<WorkCard*>(lanes.card(run.id)), 0.5);
    EXPECT_GT(track.green(), track.red()) << track.name().toStdString();
}

// On a desktop where xdg-open finds nothing to open a folder with (exit 3) and no file manager
// answers, and whose terminal fails as it starts, the card says so under its buttons, with the
// path to copy; a new click clears it until the answer is in, and a rebuilt card keeps it.
TEST(WorkCard, ShowInFilesAndOpenInTerminalSayWhenNothingOpenedTheFolder) {
    ScopedEnglish english;
    QTemporaryDir bin;
    QTemporaryDir work;
    ASSERT_TRUE(bin.isValid() && work.isValid());
    const QString folder = work.filePath(QStringLiteral("shipped <b>wt</b>"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeOpener(bin.filePath(QStringLiteral("xdg-open")), 3));
    ASSERT_TRUE(writeOpener(bin.filePath(QStringLiteral("x-terminal-emulator")), 1));
    QProcessEnvironment desktop;
    desktop.insert(QStringLiteral("PATH"), bin.path());

    const WorkItem item = ItemBuilder().branch("shipped").worktree(folder).merged();
    OneCard one(item, true);
    ASSERT_TRUE(one.card && one.card->detailsView());
    auto& actions = one.rig.model->actions();
    // Far longer than any stand-in takes, so only how it ends decides.
    actions.reveal = [desktop](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::reveal(path, std::move(couldNotOpen), QDBusConnection(QStringLiteral("none")),
                              [desktop](const QUrl& holder, DesktopLauncher::Opened done) {
                                  DesktopLauncher::openFolder(holder.toLocalFile(), std::move(done), desktop,
                                                              std::chrono::minutes(10));
                              });
    };
    actions.openInTerminal = [desktop](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::openInTerminal(path, std::move(couldNotOpen), desktop, std::chrono::minutes(10));
    };
    one.lanes->show();
    ASSERT_TRUE(openNote(one.card));
    EXPECT_TRUE(openNote(one.card)->isHidden());

    const QString noFileManager = "Tallix couldn't open a file manager. The folder is " + folder + ".";
    const QString noTerminal = "Tallix couldn't open a terminal. The folder is " + folder + ".";
    one.card->findChild<QPushButton*>("showFolder")->click();
    ASSERT_TRUE(spinUntil([&] { return says(openNote(one.card), noFileManager); }));
    FolderOpenNote* note = openNote(one.card);
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(note->isVisible());

    one.card->findChild<QPushButton*>("openTerminal")->click();
    EXPECT_TRUE(openNote(one.card)->isHidden()) << "a new try, not yet answered";
    ASSERT_TRUE(spinUntil([&] { return says(openNote(one.card), noTerminal); }));

    // Copying the commands rebuilds the details; the note stays.
    one.card->findChild<QPushButton*>("copyCommands")->click();
    EXPECT_TRUE(says(openNote(one.card), noTerminal));
    ASSERT_TRUE(spinUntil([] { return test::openersRunning() == 0; }));
}

// A repository with an older copy of it holding one pushed branch, the copy's card unfolded.
BranchesSnapshot publishOlderCopy(ViewRig& rig) {
    BranchesSnapshot shot;
    shot.repositories = {repository("/new/.git", "new", "p", "web"),
                         repository("/old/.git", "old", "p", "web")};
    shot.items = {
        ItemBuilder().repository("/new/.git").branch("n").worktree("/new/n").localWork(1).usedAt(boardNow),
        ItemBuilder().repository("/old/.git").branch("o").pushed().usedAt(daysAgo(9))};
    rig.store.publish(shot);
    rig.page.setExpanded({"copy|/old/.git"});
    return shot;
}

TEST(LeftoverCopyCard, SummaryAndFolderActions) {
    ScopedEnglish english;
    ViewRig rig;
    const BranchesSnapshot shot = publishOlderCopy(rig);
    WorktreeLanes lanes(rig.model.get());
    auto* card = lanes.cards(WorkLane::needsLook)->card<LeftoverCopyCard>("copy|/old/.git");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->summary(), (QStringList{"1 branch in an older copy of web", "/old",
                                            "Pushed, but not on main yet", "Last used 9 days ago"}));
    // The copy's rows have cards of their own, folded: their keys are theirs.
    ASSERT_TRUE(card->content());
    auto* row = card->content()->card<WorkCard>(shot.items[1].id);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isExpanded());
    card->findChild<QPushButton*>("showFolder")->click();
    card->findChild<QPushButton*>("openTerminal")->click();
    EXPECT_EQ(rig.revealed, QStringList{"/old"});
    EXPECT_EQ(rig.terminals, QStringList{"/old"});
}

TEST(LeftoverCopyCard, FolderActionsSayWhenNothingOpenedTheFolder) {
    ScopedEnglish english;
    ViewRig rig;
    rig.failsToOpen = true;
    const BranchesSnapshot shot = publishOlderCopy(rig);
    WorktreeLanes lanes(rig.model.get());
    auto* card = lanes.cards(WorkLane::needsLook)->card<LeftoverCopyCard>("copy|/old/.git");
    ASSERT_TRUE(card);
    // The copy's own rows are folded: the one note is the copy's.
    ASSERT_EQ(card->findChildren<FolderOpenNote*>().size(), 1);
    FolderOpenNote* note = card->findChild<FolderOpenNote*>();
    EXPECT_TRUE(note->isHidden());
    card->findChild<QPushButton*>("showFolder")->click();
    EXPECT_TRUE(says(note, "Tallix couldn't open a file manager. The folder is /old."));
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    card->findChild<QPushButton*>("openTerminal")->click();
    EXPECT_TRUE(says(note, "Tallix couldn't open a terminal. The folder is /old."));
}

TEST(UnreadableCard, ShowsTheFailureOrAFixedSentence) {
    RepositoryInfo failed = repository("/src/app/.git", "app");
    failed.failure = "fatal: <bad> object";
    AppearanceSource still;
    still.setReduceMotion(true);
    UnreadableCard card(failed, true, {}, &still);
    EXPECT_EQ(card.summary(), (QStringList{"app", "/src/app"}));
    EXPECT_EQ(card.detail(), "fatal: <bad> object");
    failed.failure.reset();
    card.update(failed, true);
    EXPECT_EQ(card.detail(), "Git couldn't read this repository.");
    card.update(failed, false);
    EXPECT_EQ(card.detail(), "");
}

// The commands a card copies, run by sh against a real repository whose branch names are
// built to break out of their quotes: everything they name goes, and nothing else runs.
TEST(WorkCard, CopiedCommandsClearTheRowsOfARealRepositoryAndNothingElse) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString repo = base.filePath("repo");
    const QString tree = base.filePath("work tree 'a' \"b\"");
    const QString first = "x';touch${IFS}pwned;'";
    const QString second = "x$(touch${IFS}pwned)";
    const auto git = [&](const QStringList& arguments, const QString& in = QString()) {
        QProcess process;
        process.setWorkingDirectory(in.isEmpty() ? base.path() : in);
        process.start("git", QStringList{"-c", "user.name=t", "-c", "user.email=t@example.com", "-c",
                                         "init.defaultBranch=main"} +
                                 arguments);
        process.waitForFinished(test::hangGuardMs);
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput())
                                       : QStringLiteral("!fail");
    };
    ASSERT_NE(git({"init", "-q", repo}), "!fail");
    ASSERT_NE(git({"commit", "-q", "--allow-empty", "-m", "start"}, repo), "!fail");
    ASSERT_NE(git({"branch", first}, repo), "!fail");
    ASSERT_NE(git({"branch", second}, repo), "!fail");
    ASSERT_NE(git({"worktree", "add", "-q", tree, first}, repo), "!fail");

    const WorkItem withTree =
        ItemBuilder().repository(repo + "/.git", "repo").branch(first).worktree(tree).merged();
    const WorkItem branchOnly = ItemBuilder().repository(repo + "/.git", "repo").branch(second).merged();
    QString commands;
    for (const WorkItem& item : {withTree, branchOnly}) {
        OneCard one(item, true);
        if (!one.card)
            one.rig.page.setExpanded({item.id, "group|branches"});
        auto* card = qobject_cast<WorkCard*>(one.lanes->card(item.id));
        ASSERT_TRUE(card);
        card->findChild<QPushButton*>("copyCommands")->click();
        commands += QApplication::clipboard()->text() + '\n';
    }

    QProcess sh;
    sh.setWorkingDirectory(base.path());
    sh.start("sh", {"-c", commands});
    ASSERT_TRUE(sh.waitForFinished(test::hangGuardMs));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    EXPECT_FALSE(QDir(tree).exists());
    EXPECT_FALSE(git({"worktree", "list", "--porcelain"}, repo).contains(tree));
    EXPECT_EQ(git({"branch", "--list", "--format=%(refname:short)"}, repo).trimmed(), "main");
    for (const QString& folder : {base.path(), repo, QDir::currentPath()})
        EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("pwned"))) << folder.toStdString();
}
