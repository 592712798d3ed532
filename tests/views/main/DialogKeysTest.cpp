/*
 * Drives each dialog of the main window with keys and checks where the focus lands, which settings
 * page shows and how many requests reach the service double. Every case goes through openAndAct,
 * which clicks the dialog open and then, from a polling timer inside the dialog's modal loop, runs
 * the case's action and closes the dialog. The action finds the field with named() or takes the
 * opening focus, types, presses the key and compares the outcome with the KeyCase row. shownPage()
 * turns the settings dialog's visible page into the name the rows use. Request counts are read
 * before each case, so the rows can share one service double.
 */
#include "FlowFixture.h"
#include "WidgetTestSupport.h"

#include "CustomButton.h"
#include "DevicePanels.h"
#include "LoginPopUpWidget.h"
#include "LogoutWidget.h"
#include "MainWidget.h"
#include "MasterHomeItem.h"
#include "QtWaits.h"
#include "ReceiveWidget.h"
#include "SafeAppCloser.h"
#include "SettingPersonalWidget.h"
#include "SettingSettingsWidget.h"
#include "SettingWidget.h"
#include "UserInfoWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// What a key does in each dialog of the window, opened the way a user opens
// it: with the mouse, from the home card.

namespace {

using namespace FlowTest;

enum class Dialog
{
    LogIn,
    Settings,
    InputKey,
};

// One row of the table: how the dialog is opened, which key goes where, and what must follow.
struct KeyCase
{
    const char* name;
    Dialog dialog;
    // "preference" opens that page of the settings first; empty: as opened.
    const char* page;
    // The field the key goes to ("" for the one that has the focus as the
    // dialog opens) and what is typed into it first.
    const char* field;
    const char* typed;
    Qt::Key key;
    // What follows.
    const char* focusAfter;
    // Compared with shownPage(), so it is empty for the log-in and input-key dialogs, which are
    // not settings dialogs.
    const char* pageAfter;
    // The path whose request count is compared before and after the key.
    const char* requestPath;
    // The number of new requests expected on that path. Above zero, the case waits for them; the
    // final check is exact, so a late extra request fails the row too.
    size_t requests;
};

class DialogKeysTest : public FlowFixture
{
public:
    void SetUp() override
    {
        FlowFixture::SetUp();
        WidgetTest::loadResources();
        MainPanels::install(std::make_unique<DevicePanels>());
        window = MainWidget::instance();
        window->show();
        window->activateWindow();
    }
    void TearDown() override
    {
        MainWidget::deleteInstance();
        MainPanels::install(nullptr);
        SafeAppCloser::deleteInstance();
        WidgetTest::deleteSingletons();
        FlowFixture::TearDown();
    }

    // Moves the real cursor onto the widget's centre before the synthetic click, so the global
    // cursor position agrees with the point the click uses.
    static void click(QWidget* widget)
    {
        QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Opens the dialog by the mouse and runs the action inside its modal
    // loop; the dialog is closed afterwards, whatever the action left.
    void openAndAct(Dialog which, const std::function<void(QDialog*)>& action)
    {
        // Set before the action runs. The action spins the event loop while it waits, and the
        // timer firing again meanwhile must not start a second action on the same dialog.
        bool acted = false;
        // The click that opens the dialog returns only after the dialog's modal loop ends, so the
        // work is done from this timer, which fires inside that loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || acted)
                return;
            acted = true;
            // The action may close or delete the dialog itself; the guard then reads null and
            // close is skipped.
            QPointer<QDialog> guard(dialog);
            action(dialog);
            if (guard)
                guard->close();
        });
        poll.start(10);
        if (which == Dialog::InputKey) {
            click(MasterHomeItem::instance()->receiveButton());
        } else {
            click(UserInfoWidget::instance());
            // The log-in and settings entries sit in the menu that the user-info card pops up; the
            // last visible LogoutWidget among the top-level windows is taken.
            LogoutWidget* menu = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<LogoutWidget*>(widget); found && found->isVisible())
                    menu = found;
            // An ASSERT here returns from openAndAct only, before any dialog opens, so acted is
            // not checked.
            ASSERT_NE(menu, nullptr);
            auto* entry =
                menu->findChild<CustomButton*>(which == Dialog::LogIn ? "login" : "settings");
            ASSERT_NE(entry, nullptr);
            click(entry);
        }
        // False when no modal dialog appeared while the click ran.
        EXPECT_TRUE(acted);
    }

    // Resolves a row's field name. checkBox is no object name: it stands for the first visible,
    // focusable check box on the settings dialog's Preference page, or nullptr if there is none.
    // Other names are looked up among the dialog's descendants.
    static QWidget* named(QDialog* dialog, const QString& name)
    {
        if (name == QLatin1String("checkBox")) {
            auto* settings = qobject_cast<SettingWidget*>(dialog);
            for (QCheckBox* box : settings->settingsPage()->findChildren<QCheckBox*>())
                if (box->isVisible() && box->focusPolicy() != Qt::NoFocus)
                    return box;
            return nullptr;
        }
        return dialog->findChild<QWidget*>(name);
    }

    // Returns empty for any dialog that is not a SettingWidget. The Preference page is tested
    // before the personal one, and about is returned when neither shows.
    static QString shownPage(QDialog* dialog)
    {
        auto* settings = qobject_cast<SettingWidget*>(dialog);
        if (!settings)
            return QString();
        if (settings->settingsPage()->isVisible())
            return QStringLiteral("preference");
        if (settings->personalPage()->isVisible())
            return QStringLiteral("personal");
        return QStringLiteral("about");
    }

    MainWidget* window = nullptr;
};

TEST_F(DialogKeysTest, EachKeyDoesWhatItsDialogSays)
{
    const std::vector<KeyCase> cases = {
        // Return in the address moves on, even with both fields filled.
        {"log-in address", Dialog::LogIn, "", "userName", "ann@example.com", Qt::Key_Return,
         "password", "", "/api/v1/auth/user", 0},
        {"log-in password", Dialog::LogIn, "", "password", "ann-secret-1", Qt::Key_Return, nullptr,
         "", "/api/v1/auth/user", 1},
        // Return on a Preference check box presses no page button.
        {"settings check box", Dialog::Settings, "preference", "checkBox", "", Qt::Key_Return,
         "checkBox", "preference", "/api/v1/device/update", 0},
        {"settings profile name", Dialog::Settings, "", "profile", "", Qt::Key_Return, "profile",
         "personal", "/api/v1/device/update", 0},
        // The key field has the focus as the dialog opens, and again after
        // an unknown key.
        {"input key opened", Dialog::InputKey, "", "", "", Qt::Key_1, "keyEdit", "",
         "/api/v1/key/search/123", 0},
        {"input key refused", Dialog::InputKey, "", "keyEdit", "999999", Qt::Key_Return, "keyEdit",
         "", "/api/v1/key/search/999999", 1},
    };
    // Each row runs in a freshly opened dialog; before is counted per row, so earlier rows'
    // requests are not charged to it.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = service->requests(c.requestPath).size();
        openAndAct(c.dialog, [&](QDialog* dialog) {
            // The Preference page is opened with the mouse, through its settings button, before
            // the field is looked up.
            if (std::string(c.page) == "preference")
                click(dialog->findChild<QWidget*>("settings"));
            // An empty name takes whatever holds the focus as the dialog opens. A named field is
            // given the focus with the tab reason, as tabbing to it would.
            QWidget* field = *c.field ? named(dialog, c.field) : dialog->focusWidget();
            // Inside the action this ASSERT leaves only the lambda; openAndAct still closes the
            // dialog.
            ASSERT_NE(field, nullptr);
            if (*c.field)
                field->setFocus(Qt::TabFocusReason);
            // Typing applies to line edits only, and rows with nothing to type skip it. The field
            // is cleared first, so the typed text is its whole content.
            if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                if (*c.typed) {
                    edit->clear();
                    QTest::keyClicks(edit, c.typed);
                    // The other log-in field is filled too.
                    if (auto* other = dialog->findChild<QLineEdit*>("password");
                        other != edit && other)
                        other->setText("ann-secret-1");
                }
            }
            QTest::keyClick(field, c.key);
            // Only rows that expect requests wait for them; the others rely on the exact count at
            // the end.
            if (c.requests > 0) {
                EXPECT_TRUE(service->waitForRequests(c.requestPath, before + c.requests));
            }
            // A refused key brings the key field back, and the focus is checked only once it shows
            // again.
            if (c.dialog == Dialog::InputKey && c.key == Qt::Key_Return) {
                EXPECT_TRUE(ParceloraTest::qWaitFor(
                    [&] { return qobject_cast<ReceiveWidget*>(dialog)->keyEdit()->isVisible(); }));
            }
            // A null focusAfter, as in the password row, leaves the focus unchecked. On failure,
            // the message names the widget that holds the focus instead.
            if (c.focusAfter) {
                QWidget* expected = named(dialog, c.focusAfter);
                EXPECT_TRUE(ParceloraTest::qWaitFor([&] {
                    return dialog->focusWidget() == expected;
                })) << (dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString()
                                              : std::string("no focus"));
            }
            if (c.dialog == Dialog::InputKey && c.key == Qt::Key_1) {
                // What is typed lands in the field.
                QTest::keyClicks(dialog->focusWidget(), "23");
                // The Key_1 already sent gives 1, and 23 after it gives 123, the very key whose
                // search path this row expects no request on.
                EXPECT_EQ(qobject_cast<ReceiveWidget*>(dialog)->keyEdit()->text(), "123");
            }
            EXPECT_EQ(shownPage(dialog), c.pageAfter);
            // Lets queued work run, so a request sent late still shows in the exact count below.
            QCoreApplication::processEvents();
            EXPECT_EQ(service->requests(c.requestPath).size(), before + c.requests);
        });
    }
}

} // namespace
