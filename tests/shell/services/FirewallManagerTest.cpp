#include "FirewallManager.h"
#include "AllowFirewallWidget.h"
#include "GlobalConfig.h"
#include "ServicesCase.h"

#include <platform/Firewall.h>
#include <platform/ProgramRunner.h>
#include <platform/UfwFirewall.h>

#include <velkaro/transport/HttpServer.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

using Platform::Firewall;
using Platform::ProgramRunner;
using Platform::UfwFirewall;
using ServicesTest::ServicesCase;

namespace {

// A firewall the test sets up; it records every request to allow a program.
class FakeFirewall : public Firewall
{
public:
    // One allowProgram call as recorded; operator== lets EXPECT_EQ compare whole lists of them
    // against a case's expectation.
    struct Allowed
    {
        QString ruleName;
        QString program;
        bool replaceExisting;
        bool operator==(const Allowed& o) const
        {
            return ruleName == o.ruleName && program == o.program &&
                   replaceExisting == o.replaceExisting;
        }
    };

    bool filtersInbound() override { return filtering; }
    // Notes which rule name was looked up, then returns the same scripted list whatever the name,
    // so the test at the end of the first case table can check that only "parcelora" is ever asked
    // about.
    QList<Action> ruleActions(const QString& ruleName) override
    {
        asked.append(ruleName);
        return rules;
    }
    // Only records the request; nothing is changed, so later lookups still return the scripted
    // rules.
    void allowProgram(const QString& ruleName, const QString& program,
                      bool replaceExisting) override
    {
        allowed.append({ruleName, program, replaceExisting});
    }

    // Defaults: filtering inbound and no rules, which makes isAllowed false and brings the
    // question up.
    bool filtering = true;
    QList<Action> rules;
    QStringList asked;
    QList<Allowed> allowed;
};

// The system tools as a test scripts them: ufw and pkexec installed or not,
// and what "ufw status verbose" answers. Records every run.
class FakeRunner : public ProgramRunner
{
public:
    // ufw resolves to a fixed path only when installed, otherwise to an empty string; pkexec
    // resolves to the field, which one test points at a script; every other name resolves to
    // empty.
    QString locate(const QString& name) override
    {
        if (name == "ufw")
            return ufwInstalled ? QStringLiteral("/usr/sbin/ufw") : QString();
        if (name == "pkexec")
            return pkexec;
        return {};
    }
    // The timeout is ignored; each call is recorded as the program followed by its arguments, and
    // the same scripted status is returned every time.
    Result run(const QString& program, const QStringList& arguments,
               std::chrono::milliseconds) override
    {
        ran.append(QStringList{program} + arguments);
        return status;
    }

    bool ufwInstalled = true;
    QString pkexec = QStringLiteral("/usr/bin/pkexec");
    // Tests fill started, finished, exitCode and output; one Result serves every run.
    Result status;
    QList<QStringList> ran;
};

// Exact match on the caption, so a translated dialog yields nullptr for "Yes"; the first match
// wins.
QPushButton* buttonOf(QWidget* dialog, const QString& caption)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

} // namespace

class FirewallManagerTest : public ServicesCase
{
protected:
    // How the question gets answered: by button, or by closing it with Escape or Ctrl+W without
    // pressing either.
    enum class Act
    {
        Yes,
        No,
        Escape,
        CtrlW
    };

    // startSettings comes first so GlobalConfig is ready; firewall keeps a borrowed pointer, while
    // the installed Firewall owns the fake.
    void SetUp() override
    {
        ServicesCase::SetUp();
        startSettings();
        auto fake = std::make_unique<FakeFirewall>();
        firewall = fake.get();
        Firewall::install(std::move(fake));
    }

    // Clears ports and the runner that ufw tests install, so no later test inherits them.
    void TearDown() override
    {
        Velkaro::HttpServer::setPorts({});
        ProgramRunner::install(nullptr);
        ServicesCase::TearDown();
    }

    // Runs the start-up check; when the question comes up, ticks the box if
    // asked to and answers. Returns whether the question was shown.
    bool runCheck(Act act, bool tick)
    {
        // shown stops the timer from answering a second time while it keeps firing until the
        // dialog closes.
        bool shown = false;
        bool done = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            // Only an AllowFirewallWidget counts; another modal widget, or none, leaves the poll
            // waiting.
            auto* dialog = qobject_cast<AllowFirewallWidget*>(QApplication::activeModalWidget());
            if (!dialog || shown)
                return;
            shown = true;
            // Assumes the dialog has its opt-out checkbox; TheQuestionDialog checks that it does.
            if (tick)
                dialog->findChild<QCheckBox*>()->setChecked(true);
            switch (act) {
            case Act::Yes:
                QTest::mouseClick(buttonOf(dialog, "Yes"), Qt::LeftButton);
                break;
            case Act::No:
                QTest::mouseClick(buttonOf(dialog, "No"), Qt::LeftButton);
                break;
            case Act::Escape:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case Act::CtrlW:
                // Window shortcuts need the window active, which the
                // offscreen platform leaves to the caller.
                QApplication::setActiveWindow(dialog);
                QTest::keyClick(dialog, Qt::Key_W, Qt::ControlModifier);
                break;
            }
        });
        watcher.start(int(ParceloraTest::TestDelays::PollInterval.count()));
        // The question comes from the event loop; this slot runs after it.
        FirewallManager::instance()->check();
        // Queued after check() returns, so done turns true only once the event loop has reached
        // it; EXPECT rather than ASSERT because the function returns a value.
        QTimer::singleShot(0, [&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; },
                                    int(ParceloraTest::TestDelays::Deadline.count())));
        return shown;
    }

    FakeFirewall* firewall = nullptr;
};

// isAllowed is true with no filtering, or when the rules contain an Allow and no Block in either
// order; ruleExists is true for any rule at all, so "no firewall" has none.
TEST_F(FirewallManagerTest, AllowedOnlyWhenARuleAllowsAndNoneBlocks)
{
    using A = Firewall::Action;
    const struct
    {
        const char* what;
        bool filtering;
        QList<A> rules;
        bool allowed;
        bool exists;
    } cases[] = {
        {"no firewall", false, {}, true, false},
        {"no rule", true, {}, false, false},
        {"allowing rule", true, {A::Allow}, true, true},
        {"two allowing rules", true, {A::Allow, A::Allow}, true, true},
        {"allow then block", true, {A::Allow, A::Block}, false, true},
        {"block then allow", true, {A::Block, A::Allow}, false, true},
        {"blocking rule", true, {A::Block}, false, true},
    };
    for (const auto& c : cases) {
        firewall->filtering = c.filtering;
        firewall->rules = c.rules;
        EXPECT_EQ(FirewallManager::instance()->isAllowed(), c.allowed) << c.what;
        EXPECT_EQ(FirewallManager::instance()->ruleExists(), c.exists) << c.what;
    }
    EXPECT_EQ(QSet<QString>(firewall->asked.begin(), firewall->asked.end()),
              QSet<QString>{QStringLiteral("parcelora")});
}

// Order matters: the opt-out is set only after the two runs that must stay silent for their own
// reasons, and cleared before the last run shows that the question returns.
TEST_F(FirewallManagerTest, TheQuestionComesOnlyWhenBlockedAndNotOptedOut)
{
    // Allowed, or no firewall at all: nothing to ask.
    firewall->rules = {Firewall::Action::Allow};
    EXPECT_FALSE(runCheck(Act::Yes, false));
    firewall->filtering = false;
    firewall->rules = {};
    EXPECT_FALSE(runCheck(Act::Yes, false));

    // Opted out: the firewall is still asked, the user is not.
    firewall->filtering = true;
    GlobalConfig::instance()->setDontShowFirewallAsk(true);
    // Cleared so the next check proves that the opted-out run itself still consulted the firewall.
    firewall->asked.clear();
    EXPECT_FALSE(runCheck(Act::Yes, false));
    EXPECT_FALSE(firewall->asked.isEmpty());
    EXPECT_TRUE(firewall->allowed.isEmpty());

    GlobalConfig::instance()->setDontShowFirewallAsk(false);
    EXPECT_TRUE(runCheck(Act::No, false));
    EXPECT_TRUE(firewall->allowed.isEmpty());
}

// Yes allows the running program as "parcelora", replacing only when a rule already exists; the
// ticked box becomes the opt-out on Yes, No and Escape alike; Ctrl+W without the tick allows
// nothing and leaves the opt-out off.
TEST_F(FirewallManagerTest, AnswersAndTheOptOutBox)
{
    using A = Firewall::Action;
    const QString program = QCoreApplication::applicationFilePath();
    const struct
    {
        const char* what;
        QList<A> rules;
        Act act;
        bool tick;
        // Empty: nothing is allowed.
        QList<FakeFirewall::Allowed> allowed;
        bool dontShow;
    } cases[] = {
        {"yes without a rule adds it", {}, Act::Yes, false, {{"parcelora", program, false}}, false},
        {"yes over a blocking rule rewrites it",
         {A::Block},
         Act::Yes,
         false,
         {{"parcelora", program, true}},
         false},
        {"ticked yes", {}, Act::Yes, true, {{"parcelora", program, false}}, true},
        {"ticked no", {}, Act::No, true, {}, true},
        {"escape keeps the box", {}, Act::Escape, true, {}, true},
        {"ctrl+w answers nothing", {A::Block}, Act::CtrlW, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset each case because ticked cases leave the opt-out set.
        GlobalConfig::instance()->setDontShowFirewallAsk(false);
        firewall->rules = c.rules;
        firewall->allowed.clear();
        EXPECT_TRUE(runCheck(c.act, c.tick));
        EXPECT_EQ(firewall->allowed, c.allowed);
        EXPECT_EQ(GlobalConfig::instance()->getDontShowFirewallAsk(), c.dontShow);
        // Dropped so the next case starts with a fresh manager.
        FirewallManager::deleteInstance();
    }
}

// allowProgram(false) asks nothing of the firewall; allowProgram(true) passes applicationFilePath
// even though the stored "exepath" names another file.
TEST_F(FirewallManagerTest, TheProgramAllowedIsTheOneRunningNotAStoredPath)
{
    setRegistryValue("exepath", "/tmp/other program");
    FirewallManager::instance()->allowProgram(false);
    EXPECT_TRUE(firewall->allowed.isEmpty());
    FirewallManager::instance()->allowProgram(true);
    ASSERT_EQ(firewall->allowed.size(), 1);
    EXPECT_EQ(firewall->allowed[0].program, QCoreApplication::applicationFilePath());
}

// UfwFirewall reads ENABLED from its configuration file and the output of "ufw status verbose". A
// readable active status decides on its own, even with ENABLED=no; an allowing rule commented
// "parcelora" or a default that lets incoming traffic in means no question, and a later DENY for
// the same comment brings it back. A refused status or unreadable output falls back to ENABLED.
TEST_F(FirewallManagerTest, UfwDecidesWhetherToAskAndYesAllowsTheServerPorts)
{
    const QByteArray activeHead =
        "Status: active\nLogging: on (low)\n"
        "Default: deny (incoming), allow (outgoing), disabled (routed)\nNew profiles: skip\n\n"
        "To                         Action      From\n"
        "--                         ------      ----\n"
        "22/tcp                     ALLOW IN    Anywhere\n";
    const QByteArray ourRule =
        "8080,3882/tcp              ALLOW IN    Anywhere                   # parcelora\n";
    const QByteArray ourBlock =
        "8080,3882/tcp              DENY IN     Anywhere                   # parcelora\n";
    const QString config =
        QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir()) + "/ufw.conf";
    // The core's list as a test sets it; ufw gets each port once.
    Velkaro::HttpServer::setPorts({8080, 3882, 8080});
    // The expected pkexec vector; the ports {8080, 3882, 8080} become "8080,3882/tcp", each port
    // once, in first-seen order.
    const QStringList allowed = {"/usr/bin/pkexec", "/usr/sbin/ufw", "allow",    "in",
                                 "8080,3882/tcp",   "comment",       "parcelora"};

    const struct
    {
        const char* what;
        bool installed;
        // Finished with this exit code and output.
        int exitCode;
        QByteArray output;
        // ENABLED in ufw's configuration file.
        const char* enabled;
        bool asked;
    } cases[] = {
        {"not installed", false, 0, "", "yes", false},
        {"inactive", true, 0, "Status: inactive\n", "yes", false},
        {"active, no rule of ours", true, 0, activeHead, "no", true},
        {"active, our rule allows", true, 0, activeHead + ourRule, "yes", false},
        {"active, our rule blocks", true, 0, activeHead + ourRule + ourBlock, "yes", true},
        {"active, letting everything in", true, 0,
         "Status: active\nDefault: allow (incoming), allow (outgoing), disabled (routed)\n", "yes",
         false},
        {"status refused, enabled", true, 1, "", "yes", true},
        {"status refused, disabled", true, 1, "", "no", false},
        {"status printed nothing readable, enabled", true, 0, "ERROR: problem running\n", "yes",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope closes the file so its contents are written before UfwFirewall reads
            // it.
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("# /etc/ufw/ufw.conf\nENABLED=") + c.enabled +
                       "\nLOGLEVEL=low\n");
        }
        auto runner = std::make_unique<FakeRunner>();
        FakeRunner* fake = runner.get();
        fake->ufwInstalled = c.installed;
        // Every status run reports a started, finished program with the case's exit code and
        // output.
        fake->status.started = fake->status.finished = true;
        fake->status.exitCode = c.exitCode;
        fake->status.output = c.output;
        ProgramRunner::install(std::move(runner));
        Firewall::install(std::make_unique<UfwFirewall>(config));
        GlobalConfig::instance()->setDontShowFirewallAsk(false);
        // Collects the commands the check would start, so nothing is launched while the answer is
        // Yes.
        WidgetTest::ScopedLauncher launcher;

        EXPECT_EQ(runCheck(Act::Yes, false), c.asked);
        if (c.asked) {
            // pkexec with ufw's arguments as they are, from a shell that
            // notes a success.
            ASSERT_EQ(launcher.started().size(), 1);
            // The first command is a shell running an inline script; the elements between "-c" and
            // index 6 are not checked here, and from index 6 on come pkexec, ufw and the rule.
            EXPECT_EQ(launcher.started()[0].mid(0, 2), (QStringList{"/bin/sh", "-c"}));
            EXPECT_EQ(launcher.started()[0].mid(6), allowed);
        } else {
            EXPECT_TRUE(launcher.started().isEmpty());
        }
        // Only ever the status question, as an argument vector.
        for (const QStringList& run : fake->ran)
            EXPECT_EQ(run, (QStringList{"/usr/sbin/ufw", "status", "verbose"}));
        // ufw is run exactly when locate finds it; an uninstalled ufw is never run.
        EXPECT_EQ(fake->ran.isEmpty(), !c.installed);
        FirewallManager::deleteInstance();

        // Opted out: ufw is still asked, the user is not.
        if (c.asked) {
            GlobalConfig::instance()->setDontShowFirewallAsk(true);
            fake->ran.clear();
            WidgetTest::ScopedLauncher untouched;
            EXPECT_FALSE(runCheck(Act::Yes, false));
            EXPECT_FALSE(fake->ran.isEmpty());
            EXPECT_TRUE(untouched.started().isEmpty());
            FirewallManager::deleteInstance();
        }
    }
}

// Exit code 1 on every status run makes ufw's state come from ENABLED=yes, so the first start
// always asks. The record file is meant to hold a successful allow; only pkexec exiting 0 keeps
// the next start quiet.
TEST_F(FirewallManagerTest, UfwIsNotAskedAboutAgainAfterAnAllowThatSucceeded)
{
    // ufw enabled, its rules unreadable without root.
    const QString folder = QString::fromStdString(ParceloraTest::TestEnvironment::makeTempDir());
    const QString config = folder + "/ufw.conf";
    ParceloraTest::writeFile(config.toStdString(), "ENABLED=yes\n");
    const QString record = folder + "/state/ufw-allowed";
    const QString pkexec = folder + "/pkexec";
    const QString pkexecArgs = folder + "/pkexec-args";
    Velkaro::HttpServer::setPorts({8080, 3882});

    const struct
    {
        const char* what;
        // The exit status of pkexec: 126 refused, 127 not authorised.
        int pkexecExit;
        bool askedAgain;
    } cases[] = {
        {"allowed", 0, false},
        {"elevation refused", 126, true},
        {"not authorised", 127, true},
        {"ufw failed", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed so no case inherits the previous case's record.
        QFile::remove(record);
        // The script writes each argument on its own line to pkexecArgs, then exits with the
        // case's code.
        ParceloraTest::writeFile(pkexec.toStdString(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                                           pkexecArgs.toStdString() + "'\nexit " +
                                                           std::to_string(c.pkexecExit) + "\n");
        // Owner-executable so the shell command can run the script.
        QFile::setPermissions(pkexec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto runner = std::make_unique<FakeRunner>();
        runner->pkexec = pkexec;
        runner->status.started = runner->status.finished = true;
        runner->status.exitCode = 1;
        ProgramRunner::install(std::move(runner));
        Firewall::install(std::make_unique<UfwFirewall>(config, "ufw", record));
        GlobalConfig::instance()->setDontShowFirewallAsk(false);

        WidgetTest::ScopedLauncher launcher;
        ASSERT_TRUE(runCheck(Act::Yes, false));
        ASSERT_EQ(launcher.started().size(), 1);
        // What the desktop would start, run here to its end.
        const QStringList command = launcher.started()[0];
        // The command's exit code equals pkexec's, so the shell passes a failure through
        // unchanged.
        EXPECT_EQ(QProcess::execute(command[0], command.mid(1)), c.pkexecExit);
        QFile args(pkexecArgs);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(args.readAll()),
                  "/usr/sbin/ufw\nallow\nin\n8080,3882/tcp\ncomment\nparcelora\n");
        FirewallManager::deleteInstance();

        // The next start.
        EXPECT_EQ(runCheck(Act::No, false), c.askedAgain);
        FirewallManager::deleteInstance();
        // After a successful allow, a changed port set such as 3883 instead of 3882 asks again;
        // the original ports are restored for later cases.
        if (!c.askedAgain) {
            // A server listening on other ports is not covered by that rule.
            Velkaro::HttpServer::setPorts({8080, 3883});
            EXPECT_TRUE(runCheck(Act::No, false));
            FirewallManager::deleteInstance();
            Velkaro::HttpServer::setPorts({8080, 3882});
        }
    }
}

TEST_F(FirewallManagerTest, WithTheFirewallSwitchedOffNothingIsAskedOrRun)
{
    // The test environment switches it off, as for every test process; the
    // machine's ufw would say "blocked" here.
    auto runner = std::make_unique<FakeRunner>();
    FakeRunner* fake = runner.get();
    fake->status.started = fake->status.finished = true;
    fake->status.exitCode = 0;
    fake->status.output = "Status: active\n";
    ProgramRunner::install(std::move(runner));
    // Installing nullptr leaves a current firewall that reports no inbound filtering, as the next
    // check shows; clearing firewall keeps the fixture from pointing at the fake that was
    // replaced.
    Firewall::install(nullptr);
    firewall = nullptr;
    WidgetTest::ScopedLauncher launcher;

    EXPECT_FALSE(Firewall::current().filtersInbound());
    EXPECT_TRUE(FirewallManager::instance()->isAllowed());
    EXPECT_FALSE(runCheck(Act::Yes, false));
    // Even an explicit allow runs nothing and starts nothing when the firewall does not filter.
    FirewallManager::instance()->allowProgram(true);
    EXPECT_TRUE(fake->ran.isEmpty());
    EXPECT_TRUE(launcher.started().isEmpty());
}

// The dialog's texts, default state, size, modality, button order, background and how an answer is
// recorded.
TEST_F(FirewallManagerTest, TheQuestionDialog)
{
    AllowFirewallWidget dialog(nullptr);
    dialog.show();
    const auto labels = dialog.findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains("Allow Parcelora through Windows Firewall."));
    EXPECT_TRUE(texts.contains("(This will boost your transferring speed when a p2p connection "
                               "is available. You can still use Parcelora without allowing "
                               "this.)"));
    QCheckBox* box = dialog.findChild<QCheckBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Don't show me this again"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(dialog.isDontShowChecked());
    EXPECT_EQ(dialog.width(), 420);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.isAnswered());

    // "No" stands left of "Yes".
    QPushButton* no = buttonOf(&dialog, "No");
    QPushButton* yes = buttonOf(&dialog, "Yes");
    ASSERT_TRUE(no && yes);
    EXPECT_LT(no->mapTo(&dialog, QPoint()).x(), yes->mapTo(&dialog, QPoint()).x());
    EXPECT_EQ(yes->size(), QSize(130, 40));

    // White, whatever the style says.
    const QImage picture = dialog.grab().toImage();
    // Samples the centre column three pixels above the bottom edge of a grab.
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() - 3)), QColor(Qt::white));

    // Ticking and clicking Yes hides the dialog and records the answer, the button and the tick.
    box->setChecked(true);
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(dialog.isAnswered());
    EXPECT_TRUE(dialog.isYesPushed());
    EXPECT_TRUE(dialog.isDontShowChecked());
    EXPECT_FALSE(dialog.isVisible());
}

// Each catalogue is loaded from resources and installed before building a dialog, then removed
// before the next case installs its own; the translated labels do not mention Windows Firewall.
TEST_F(FirewallManagerTest, TextsAreTranslated)
{
    const struct
    {
        const char* catalogue;
        const char* yes;
        const char* box;
    } cases[] = {
        {":/resource/lang/lang_ko.qm", "예", "다시 표시하지 않음"},
        {":/resource/lang/lang_ja.qm", "はい", "今後表示しない"},
    };
    for (const auto& c : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QLatin1String(c.catalogue))) << c.catalogue;
        QApplication::installTranslator(&translator);
        AllowFirewallWidget dialog(nullptr);
        EXPECT_TRUE(buttonOf(&dialog, QString::fromUtf8(c.yes))) << c.catalogue;
        EXPECT_EQ(dialog.findChild<QCheckBox*>()->text(), QString::fromUtf8(c.box)) << c.catalogue;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains("Windows Firewall")) << c.catalogue;
        QApplication::removeTranslator(&translator);
    }
}
