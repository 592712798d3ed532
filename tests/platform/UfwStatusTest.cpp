/*
 * Checks how ufw's status text is parsed, how the arguments of an allow command are built, and how
 * the Linux ProgramRunner runs tools. The parse test is a table: each row's raw output goes
 * through UfwStatus::parse. describe() then flattens the parsed rules into one string each, so a
 * whole rule list compares in a single EXPECT_EQ.
 */
#include <platform/ProgramRunner.h>
#include <platform/UfwFirewall.h>
#include <platform/UfwStatus.h>

#include <QStringList>

#include <gtest/gtest.h>

using Platform::ProgramRunner;
using Platform::UfwFirewall;
using Platform::UfwStatus;

namespace {

// A rule as "to | ALLOW or BLOCK | IN or OUT | comment", for compact tables.
QStringList describe(const UfwStatus& status)
{
    // Any action other than Allow prints BLOCK, and a rule that is not inbound prints OUT. An
    // empty comment leaves the string ending in "| ", as in "22/tcp | ALLOW | IN | ".
    QStringList rules;
    for (const UfwStatus::Rule& rule : status.rules()) {
        rules << QStringList{rule.to,
                             rule.action == Platform::Firewall::Action::Allow
                                 ? QStringLiteral("ALLOW")
                                 : QStringLiteral("BLOCK"),
                             rule.inbound ? QStringLiteral("IN") : QStringLiteral("OUT"),
                             rule.comment}
                     .join(QStringLiteral(" | "));
    }
    return rules;
}

// The verbose status header shared by the rule rows; its Default line denies incoming, so those
// rows expect allowsIncoming false.
const char* const ActiveHead = "Status: active\n"
                               "Logging: on (low)\n"
                               "Default: deny (incoming), allow (outgoing), disabled (routed)\n"
                               "New profiles: skip\n"
                               "\n"
                               "To                         Action      From\n"
                               "--                         ------      ----\n";

} // namespace

TEST(UfwStatusTest, ParsesWhatUfwPrints)
{
    using State = UfwStatus::State;
    const struct
    {
        const char* what;
        QByteArray output;
        // Only the English "Status: active" or "Status: inactive" line gives a known state; empty
        // output, an error message and a translated line all give Unknown.
        State state;
        // True only where the Default line reads allow (incoming); deny and reject both count as
        // not allowing.
        bool allowsIncoming;
        // Expected rules as describe() prints them. LIMIT shows as ALLOW, DENY and REJECT as
        // BLOCK, and a row without IN or OUT as IN. Only the text after the first "# " is the
        // comment, so "# other # note" keeps "other # note".
        QStringList rules;
    } cases[] = {
        {"inactive", "Status: inactive\n", State::Inactive, false, {}},
        {"nothing printed (not root, or ufw failed)", "", State::Unknown, false, {}},
        {"error text",
         "ERROR: You need to be root to run this script\n",
         State::Unknown,
         false,
         {}},
        {"translated status line", "Statut : actif\n", State::Unknown, false, {}},
        {"active without rules",
         "Status: active\nLogging: on (low)\n"
         "Default: deny (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n\n",
         State::Active,
         false,
         {}},
        {"active, letting everything in",
         "Status: active\nLogging: off\n"
         "Default: allow (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n",
         State::Active,
         true,
         {}},
        {"active, rejecting",
         "Status: active\nDefault: reject (incoming), allow (outgoing), deny (routed)\n",
         State::Active,
         false,
         {}},
        {"active with a matching rule among others",
         QByteArray(ActiveHead) +
             "22/tcp                     ALLOW IN    Anywhere\n"
             "8080,8000,8888,8668,3882/tcp ALLOW IN    Anywhere                   # parcelora\n"
             "Anywhere on eth0           ALLOW IN    192.168.1.0/24\n"
             "OpenSSH                    LIMIT IN    Anywhere\n"
             "22/tcp (v6)                ALLOW IN    Anywhere (v6)\n"
             "8080,8000,8888,8668,3882/tcp (v6) ALLOW IN    Anywhere (v6)              "
             "# parcelora\n"
             "\n",
         State::Active,
         false,
         {"22/tcp | ALLOW | IN | ", "8080,8000,8888,8668,3882/tcp | ALLOW | IN | parcelora",
          "Anywhere on eth0 | ALLOW | IN | ", "OpenSSH | ALLOW | IN | ",
          "22/tcp (v6) | ALLOW | IN | ",
          "8080,8000,8888,8668,3882/tcp (v6) | ALLOW | IN | parcelora"}},
        {"blocking and outbound rules",
         QByteArray(ActiveHead) +
             "8080/tcp                   DENY IN     Anywhere                   # parcelora\n"
             "8000/tcp                   REJECT IN   10.0.0.0/8                 # other # note\n"
             "53                         ALLOW OUT   Anywhere                   # parcelora\n",
         State::Active,
         false,
         {"8080/tcp | BLOCK | IN | parcelora", "8000/tcp | BLOCK | IN | other # note",
          "53 | ALLOW | OUT | parcelora"}},
        {"plain status (no direction, no defaults)",
         "Status: active\n\nTo                         Action      From\n"
         "--                         ------      ----\n"
         "3882/tcp                   ALLOW       Anywhere                   # parcelora\n",
         State::Active,
         false,
         {"3882/tcp | ALLOW | IN | parcelora"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UfwStatus status = UfwStatus::parse(c.output);
        EXPECT_EQ(status.state(), c.state);
        EXPECT_EQ(status.allowsIncoming(), c.allowsIncoming);
        EXPECT_EQ(describe(status), c.rules);
    }
}

TEST(UfwStatusTest, TheAllowCommandNamesEachPortOnceWithinUfwsLimit)
{
    // Duplicates are dropped with the first position kept, so 8080,8000,8080 gives 8080,8000. Past
    // fifteen ports the list is cut, so seventeen ports give 1 to 15.
    const struct
    {
        QList<int> ports;
        const char* portArgument;
    } cases[] = {
        {{8080, 8000, 8888, 8668, 3882}, "8080,8000,8888,8668,3882/tcp"},
        {{3882}, "3882/tcp"},
        {{8080, 8000, 8080}, "8080,8000/tcp"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15/tcp"},
    };
    for (const auto& c : cases) {
        // The ports become one comma-joined argument ending in /tcp, and the comment name travels
        // as an argument of its own.
        EXPECT_EQ(UfwFirewall::allowArguments("parcelora", c.ports),
                  (QStringList{"allow", "in", c.portArgument, "comment", "parcelora"}));
    }
}

// The Linux runner, against ordinary tools of the system.
TEST(ProgramRunnerTest, RunsToolsWithTheirArgumentsAsTheyAre)
{
    ProgramRunner& runner = ProgramRunner::current();
    // locate gives an absolute path, and an empty string for a tool it does not find.
    const QString printf = runner.locate("printf");
    ASSERT_FALSE(printf.isEmpty());
    EXPECT_TRUE(printf.startsWith('/'));
    EXPECT_TRUE(runner.locate("no-such-tool-of-parcelora").isEmpty());

    // Nothing is read as shell syntax.
    const ProgramRunner::Result printed =
        runner.run(printf, {"[%s]", "a b", "$(id); x", "*"}, UfwFirewall::StatusWait);
    // printf repeats its format for each argument, so three arguments give three bracketed copies.
    // Spaces, $(id) and * come back untouched, which shows no shell read them.
    EXPECT_TRUE(printed.started && printed.finished);
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.output, QByteArray("[a b][$(id); x][*]"));

    // Untranslated output, whatever language the user runs in.
    qputenv("LANGUAGE", "fr");
    // LANGUAGE is set in the test's own environment, yet the child must see LC_ALL=C and LANG=C
    // and no LANGUAGE at all, so its output stays untranslated. It is unset right after so later
    // tests run without it.
    const ProgramRunner::Result environment =
        runner.run(runner.locate("env"), {}, UfwFirewall::StatusWait);
    qunsetenv("LANGUAGE");
    const QList<QByteArray> lines = environment.output.split('\n');
    EXPECT_TRUE(lines.contains("LC_ALL=C"));
    EXPECT_TRUE(lines.contains("LANG=C"));
    EXPECT_FALSE(environment.output.contains("LANGUAGE="));

    const ProgramRunner::Result failing =
        runner.run(runner.locate("false"), {}, UfwFirewall::StatusWait);
    // A tool that exits nonzero still counts as finished; only the exit code tells of the failure.
    EXPECT_TRUE(failing.finished);
    EXPECT_NE(failing.exitCode, 0);

    // A program that cannot be run is reported as not started, not as finished with an error.
    EXPECT_FALSE(runner.run("/nonexistent/tool", {}, UfwFirewall::StatusWait).started);

    // A tool still running at the limit is given up on (and killed).
    EXPECT_FALSE(
        runner.run(runner.locate("sleep"), {"600"}, std::chrono::milliseconds(50)).finished);
}
