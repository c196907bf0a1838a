// The script host over the real /usr/bin/perl.
#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "classmover/perl_host.h"
#include "classmover_support.h"
#include "support/scoped_env.h"

namespace qyx::classmover::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Both streams go into one vector with a prefix, because two separate vectors would lose the order
// between output and error lines.
struct Collected {
    std::vector<std::string> lines;
    // The handlers keep a pointer to this object, so it must stay alive and in place while the
    // host can still deliver lines.
    void bind(PerlHost& perl)
    {
        perl.setStdout([this](const std::string& l) { lines.push_back("out:" + l); });
        perl.setStderr([this](const std::string& l) { lines.push_back("err:" + l); });
    }
};

TEST(PerlHost, StreamsArriveInTheOrderWrittenOneItemALine)
{
    PerlHost perl;
    Collected got;
    got.bind(perl);
    perl.defineSub("talk",
                   "print \"one\\n\";\r\nprint STDERR \"two\\n\";\r\nprint \"three\\r\\n\";\r\n"
                   "warn \"four\\n\";\r\nprintf(\"%s-%d\\n\", 'five', 5);\r\nsyswrite(STDERR, \"six\\nseven\");\r\n"
                   "print \"a\", \"b\\nc\";");
    perl.callSub("talk", {});
    // The line ends are gone, also the "\r\n" after three. Text without a line end is held back:
    // "seven" is written before "ab" but arrives after it, once the call ends, and the held "c" of
    // the output comes before the held error text.
    EXPECT_THAT(got.lines, ElementsAre("out:one", "err:two", "out:three", "err:four", "out:five-5", "err:six",
                                       "out:ab", "out:c", "err:seven"));
}

TEST(PerlHost, ScriptVariablesKeepTheirValuesAndSubsCallEachOtherByBuiltNames)
{
    PerlHost perl;
    // $kept and %seen are declared without "my", so they are package variables and outlive the
    // call. After "first" and "second", $kept is "second" and %seen has both keys, which recall
    // joins to "second,first,second".
    perl.defineSub("remember", "my ($value) = @_;\r\n$kept = $value;\r\n%seen = (%seen, $value => 1);");
    perl.defineSub("recall", "return join(',', $kept, sort keys %seen);");
    // The name is put together at run time and called through a symbolic reference, which Perl
    // refuses under strict refs, so subs have to be compiled without it.
    perl.defineSub("byName", "my $name = 're' . 'call';\r\nreturn &{$name}();");
    perl.callSub("remember", {"first"});
    perl.callSub("remember", {"second"});
    EXPECT_EQ(perl.callSub("recall", {}), "second,first,second");
    EXPECT_EQ(perl.callSub("byName", {}), "second,first,second");
}

TEST(PerlHost, TheArgumentIsDataNeverSource)
{
    PerlHost perl;
    perl.defineSub("echo", "return $_[0];");
    // Holds both kinds of quotes, backslashes, real line breaks and a piece that would close a sub
    // body and die if it were pasted into source. It has to come back byte for byte.
    const std::string nasty = "a \"quoted\" 'single' $@ @ARGV \\ \\\\ \\n line\nbreak \r\n}; die 'injected'; {";
    EXPECT_EQ(perl.callSub("echo", {nasty}), nasty);
    perl.defineSub("count", "return scalar(@_);");
    EXPECT_EQ(perl.callSub("count", {"x"}), "1");
}

TEST(PerlHost, RefusesNamesThatAreNoIdentifiers)
{
    PerlHost perl;
    // "a::b" would be a legal qualified name in Perl and is refused all the same. "name\n" is
    // there because a pattern ending in $ also matches before a final line break.
    for (const std::string name : {"two words", "a;b", "", "1st", "a::b", "x{}", "name\n"}) {
        SCOPED_TRACE(name);
        try {
            perl.defineSub(name, "return 1;");
            ADD_FAILURE() << "defined";
        } catch (const ScriptError& e) {
            EXPECT_THAT(e.description(), HasSubstr("not a sub name"));
        }
        // The call checks the name as well, so a refused name fails here too and not just at its
        // definition.
        EXPECT_THROW(perl.callSub(name, {}), ScriptError);
    }
    // Still serving.
    perl.defineSub("fine_2", "return 'ok';");
    EXPECT_EQ(perl.callSub("fine_2", {}), "ok");
}

TEST(PerlHost, ADyingSubFailsTheCallWithItsTextNamedAfterTheScript)
{
    PerlHost perl;
    perl.setScriptName("Migration Script BM");
    perl.defineSub("broken", "print \"before\\n\";\r\ndie \"broken here\";");
    std::vector<std::string> out;
    perl.setStdout([&](const std::string& l) { out.push_back(l); });
    try {
        perl.callSub("broken", {});
        FAIL() << "no failure";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.description(), "broken here at Migration Script BM line 2.");
        EXPECT_EQ(e.source(), "Migration Script BM");
    }
    // What the sub printed before dying is still delivered.
    EXPECT_THAT(out, ElementsAre("before"));
    // A body that does not compile and a call of an unknown sub both throw, but the process behind
    // the host lives on, as the next call shows.
    EXPECT_THROW(perl.defineSub("syntax", "return (;"), ScriptError);
    EXPECT_THROW(perl.callSub("undefinedSub", {}), ScriptError);
    perl.defineSub("after", "return 'alive';");
    EXPECT_EQ(perl.callSub("after", {}), "alive");
}

TEST(PerlHost, AfterThePerlProcessEndsEveryCallFails)
{
    PerlHost perl;
    perl.defineSub("hello", "return 'hi';");
    ASSERT_EQ(perl.callSub("hello", {}), "hi");
    // Checked before the kill, since kill with pid -1 would signal every process the user may
    // signal.
    ASSERT_GT(perl.pid(), 0);
    ASSERT_EQ(::kill(perl.pid(), SIGKILL), 0);
    // The first round meets the process that has just ended, the second a host that already knows
    // it. Both have to give the same text.
    for (int i = 0; i < 2; ++i) {
        try {
            perl.callSub("hello", {});
            FAIL() << "call " << i << " succeeded";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.description(), "script host ended");
        }
    }
    EXPECT_EQ(perl.pid(), -1);
    EXPECT_THROW(perl.defineSub("again", "1;"), ScriptError);
}

TEST(PerlHost, ASubThatExitsEndsTheHost)
{
    PerlHost perl;
    // Even a successful exit status fails the call, because no result comes back.
    perl.defineSub("leave", "exit 0;");
    try {
        perl.callSub("leave", {});
        FAIL() << "no failure";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.description(), "script host ended");
    }
}

TEST(PerlHost, PerlVariablesOfTheProgramsEnvironmentHaveNoEffect)
{
    TempDir dir;
    // Loading this module would leave two traces, a variable in main and a printed line. The final
    // 1 is the true value Perl requires of a module.
    writeFile(dir / "Poison.pm", "package Poison;\n$main::poisoned = 1;\nprint \"poisoned\\n\";\n1;\n");
    // The variables are set before the host is created, so that its process could inherit them.
    const qyx::test::ScopedEnv lib("PERL5LIB", dir.path());
    const qyx::test::ScopedEnv lib2("PERLLIB", dir.path());
    const qyx::test::ScopedEnv opt("PERL5OPT", "-MPoison");
    PerlHost perl;
    // Each of the four words answers one question: was the module loaded, is PERL5OPT visible, is
    // the folder passed as argument in @INC, and what is standard input. A standard input that is
    // no terminal and is at its end counts as "null".
    perl.defineSub("check", "return (defined $main::poisoned ? 'poisoned' : 'clean') . ' ' . "
                            "(exists $ENV{PERL5OPT} ? 'opt' : 'noopt') . ' ' . "
                            "(grep({ $_ eq $_[0] } @INC) ? 'lib' : 'nolib') . ' ' . "
                            "(-t STDIN ? 'tty' : (eof(STDIN) ? 'null' : 'input'));");
    EXPECT_EQ(perl.callSub("check", {dir.path()}), "clean noopt nolib null");
}

TEST(PerlHost, OutputWhileNothingIsBoundGoesToStandardError)
{
    PerlHost perl;
    perl.defineSub("talk", "print \"unbound out\\n\";\r\nprint STDERR \"unbound err\\n\";");
    ::testing::internal::CaptureStderr();
    perl.callSub("talk", {});
    const std::string captured = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(captured, "unbound out\nunbound err\n");
    std::vector<std::string> out;
    // Just the output is bound now, so error lines still take the way to standard error: each
    // stream falls back on its own.
    perl.setStdout([&](const std::string& l) { out.push_back(l); });
    ::testing::internal::CaptureStderr();
    perl.callSub("talk", {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unbound err\n");
    EXPECT_THAT(out, ElementsAre("unbound out"));
}

}  // namespace
}  // namespace qyx::classmover::test
