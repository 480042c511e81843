#include "core/git/ShellQuoting.h"

#include "support/AwaitTask.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace tallix;

TEST(ShellQuoting, PlainWordsStayAndOthersAreQuoted) {
    const std::pair<const char*, const char*> cases[] = {
        {"feature-1", "feature-1"},
        {"/home/a/wt/feature_1.x", "/home/a/wt/feature_1.x"},
        {"user@host:path+x=y%z", "user@host:path+x=y%z"},
        {"fix/ünïcödé-名前", "fix/ünïcödé-名前"},
        {"e\xcc\x81", "e\xcc\x81"}, // a combining mark
        {"١٢٣", "١٢٣"},             // digits of another script
        {"", "''"},
        {"My Repo", "'My Repo'"},
        {"it's", "'it'\\''s'"},
        {"=cmd", "'=cmd'"},
        {"a=b", "a=b"},
        {"~root", "'~root'"},
        {"$(rm -rf x)", "'$(rm -rf x)'"},
        {"a\nb", "'a\nb'"},
        {"-x", "-x"},
    };
    for (const auto& [word, expected] : cases)
        EXPECT_EQ(ShellQuoting::quoted(QString::fromUtf8(word)), QString::fromUtf8(expected)) << word;
}

TEST(ShellQuoting, BashReadsBackTheExactWord) {
    const char* hostile[] = {
        "it's",     "'",  "''\\''", "$HOME",  "`id`",         "$(id)", "a b\tc\nd",
        "*",        "?",  "[a]",    "{a,b}",  "!!",           "#x",    "x;y&z|w",
        "<in >out", "\\", "\"q\"",  "~",      "~/x",          "=ls",   "--",
        "-n",       "%1", "a=b",    "ünï 名", "\xe2\x80\x8b", "\x7f",  "fix/(#12)",
    };
    for (const char* word : hostile) {
        const QString text = QString::fromUtf8(word);
        QProcess bash;
        bash.start(QStringLiteral("/bin/bash"),
                   {QStringLiteral("--norc"), QStringLiteral("-c"),
                    QStringLiteral("printf '%s' ") + ShellQuoting::quoted(text)});
        ASSERT_TRUE(bash.waitForFinished(tallix::test::hangGuardMs));
        EXPECT_EQ(bash.exitCode(), 0) << word;
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()), text) << word;
    }
}
