#include "FirewallManager.h"
#include "AllowFirewallWidget.h"
#include "GlobalConfig.h"
#include "ServicesCase.h"

#include <platform/Firewall.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

using Platform::Firewall;
using ServicesTest::ServicesCase;

namespace {

// A firewall the test sets up; it records every request to allow a program.
class FakeFirewall : public Firewall
{
public:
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
    QList<Action> ruleActions(const QString& ruleName) override
    {
        asked.append(ruleName);
        return rules;
    }
    void allowProgram(const QString& ruleName, const QString& program,
                      bool replaceExisting) override
    {
        allowed.append({ruleName, program, replaceExisting});
    }

    bool filtering = true;
    QList<Action> rules;
    QStringList asked;
    QList<Allowed> allowed;
};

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
    enum class Act
    {
        Yes,
        No,
        Escape,
        CtrlW
    };

    void SetUp() override
    {
        ServicesCase::SetUp();
        startSettings();
        auto fake = std::make_unique<FakeFirewall>();
        firewall = fake.get();
        Firewall::install(std::move(fake));
    }

    // Runs the start-up check; when the question comes up, ticks the box if
    // asked to and answers. Returns whether the question was shown.
    bool runCheck(Act act, bool tick)
    {
        bool shown = false;
        bool done = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<AllowFirewallWidget*>(QApplication::activeModalWidget());
            if (!dialog || shown)
                return;
            shown = true;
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
        QTimer::singleShot(0, [&done] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; },
                                    int(ParceloraTest::TestDelays::Deadline.count())));
        return shown;
    }

    FakeFirewall* firewall = nullptr;
};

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
    firewall->asked.clear();
    EXPECT_FALSE(runCheck(Act::Yes, false));
    EXPECT_FALSE(firewall->asked.isEmpty());
    EXPECT_TRUE(firewall->allowed.isEmpty());

    GlobalConfig::instance()->setDontShowFirewallAsk(false);
    EXPECT_TRUE(runCheck(Act::No, false));
    EXPECT_TRUE(firewall->allowed.isEmpty());
}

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
        GlobalConfig::instance()->setDontShowFirewallAsk(false);
        firewall->rules = c.rules;
        firewall->allowed.clear();
        EXPECT_TRUE(runCheck(c.act, c.tick));
        EXPECT_EQ(firewall->allowed, c.allowed);
        EXPECT_EQ(GlobalConfig::instance()->getDontShowFirewallAsk(), c.dontShow);
        FirewallManager::deleteInstance();
    }
}

TEST_F(FirewallManagerTest, TheProgramAllowedIsTheOneRunningNotAStoredPath)
{
    setRegistryValue("exepath", "/tmp/other program");
    FirewallManager::instance()->allowProgram(false);
    EXPECT_TRUE(firewall->allowed.isEmpty());
    FirewallManager::instance()->allowProgram(true);
    ASSERT_EQ(firewall->allowed.size(), 1);
    EXPECT_EQ(firewall->allowed[0].program, QCoreApplication::applicationFilePath());
}

TEST_F(FirewallManagerTest, TheLinuxFirewallNeedsNothing)
{
    Firewall::install(nullptr);
    firewall = nullptr;
    EXPECT_FALSE(Firewall::current().filtersInbound());
    EXPECT_TRUE(Firewall::current().ruleActions("parcelora").isEmpty());
    EXPECT_TRUE(FirewallManager::instance()->isAllowed());
    EXPECT_FALSE(runCheck(Act::Yes, false));
}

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
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() - 3)), QColor(Qt::white));

    box->setChecked(true);
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(dialog.isAnswered());
    EXPECT_TRUE(dialog.isYesPushed());
    EXPECT_TRUE(dialog.isDontShowChecked());
    EXPECT_FALSE(dialog.isVisible());
}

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
