// Git's attributes files read as git weighs them: the patterns, the order of the files and
// lines, macros, and what Tallix leaves unsure rather than guess.
#include "core/git/reading/GitAttributes.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using GitAttributes::State;

TEST(GitAttributes, PatternsMatchAsGitsWildmatch) {
    struct Case {
        const char* pattern;
        const char* text;
        bool pathname;
        std::optional<bool> matches;
    };
    const QList<Case> cases = {
        {"*.txt", "a.txt", false, true},
        {"*.txt", "d/a.txt", false, true}, // no pathname: '*' crosses '/'
        {"*.txt", "d/a.txt", true, false},
        {"d/*.txt", "d/a.txt", true, true},
        {"d/*.txt", "d/e/a.txt", true, false},
        {"d/**/a.txt", "d/a.txt", true, true},
        {"d/**/a.txt", "d/e/f/a.txt", true, true},
        {"**/a.txt", "d/e/a.txt", true, true},
        {"d/**", "d/e/a.txt", true, true},
        {"d**/a.txt", "de/f/a.txt", true, false}, // '**' not between slashes is '*'
        {"?.txt", "a.txt", true, true},
        {"?.txt", "/.txt", true, false},
        {"[abc].txt", "b.txt", true, true},
        {"[!abc].txt", "b.txt", true, false},
        {"[^a-c].txt", "d.txt", true, true},
        {"\\*.txt", "*.txt", true, true},
        {"\\*.txt", "a.txt", true, false},
        {"A.txt", "a.txt", true, false}, // case kept
        {"[[:alpha:]].txt", "a.txt", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        EXPECT_EQ(GitAttributes::wildmatch(c.pattern, c.text, c.pathname), c.matches);
    }
}

TEST(GitAttributes, LinesAreWeighedInGitsOrder) {
    const GitAttributes::File user = GitAttributes::parse("*.txt text eol=lf\n", true);
    const GitAttributes::File top = GitAttributes::parse("\xEF\xBB\xBF# settings\r\n"
                                                         "[attr]local -text ident\n"
                                                         "*.txt -text\n"
                                                         "d/*.txt text=auto\n"
                                                         "!negated.txt -ident\n"
                                                         "bad.txt text bad/name\n"
                                                         "*.cfg local\n"
                                                         "*.bin binary\n"
                                                         "x**/a.md foo\n",
                                                         true);
    const GitAttributes::File nested = GitAttributes::parse("[attr]ignored text\n"
                                                            "a.txt !eol crlf=input\n"
                                                            "/e/*.txt ident\n",
                                                            false);
    const GitAttributes::File info = GitAttributes::parse("d/e/a.txt eol=crlf\n", true);
    const QList<GitAttributes::Source> sources = {{&user, {}}, {&top, {}}, {&nested, "d"}, {&info, {}}};
    const auto of = [&](const char* path) { return GitAttributes::of(path, sources); };

    const auto top_txt = of("a.txt");
    ASSERT_TRUE(top_txt);
    EXPECT_EQ(top_txt->value("text"), State{State::Kind::unset}); // the top file over the user's
    EXPECT_EQ(top_txt->value("eol"), (State{State::Kind::value, "lf"}));
    EXPECT_EQ(top_txt->value("ident"), State{}); // a negated pattern's line is dropped

    const auto deep = of("d/e/a.txt");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->value("eol"), (State{State::Kind::value, "crlf"})); // info/attributes last
    EXPECT_EQ(deep->value("crlf"), (State{State::Kind::value, "input"}));
    EXPECT_EQ(deep->value("ident"), State{State::Kind::set});  // relative to its folder
    EXPECT_EQ(deep->value("text"), State{State::Kind::unset}); // d/*.txt is not d/e/a.txt

    const auto inD = of("d/a.txt");
    ASSERT_TRUE(inD);
    EXPECT_EQ(inD->value("text"), (State{State::Kind::value, "auto"}));
    EXPECT_EQ(inD->value("eol"), State{State::Kind::unspecified}); // "!eol" in d/.gitattributes

    EXPECT_EQ(of("bad.txt")->value("text"), State{State::Kind::unset}); // an invalid name drops the line
    const auto macro = of("x.cfg");
    EXPECT_EQ(macro->value("text"), State{State::Kind::unset});
    EXPECT_EQ(macro->value("ident"), State{State::Kind::set});
    EXPECT_EQ(of("x.bin")->value("text"), State{State::Kind::unset}); // the built-in binary
    EXPECT_FALSE(of("d/x.ignored")->contains("ignored"));
    // As git: the part before the first wildcard is matched apart, and "**/" then spans folders.
    EXPECT_EQ(of("xe/f/a.md")->value("foo"), State{State::Kind::set});

    // A line Tallix does not read as git does leaves every answer untold.
    const GitAttributes::File quoted = GitAttributes::parse("\"a b.txt\" text\n", true);
    EXPECT_EQ(GitAttributes::of("c.txt", {{&quoted, {}}}), std::nullopt);
    const GitAttributes::File longLine = GitAttributes::parse(QByteArray(3000, 'a') + " text\n", true);
    EXPECT_EQ(GitAttributes::of("c.txt", {{&longLine, {}}}), std::nullopt);
    const GitAttributes::File named = GitAttributes::parse("[[:alpha:]].txt text\n", true);
    EXPECT_EQ(GitAttributes::of("c.txt", {{&named, {}}}), std::nullopt);
}

} // namespace
} // namespace tallix
