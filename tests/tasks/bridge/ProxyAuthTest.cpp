#include "AuthDialog.h"
#include "AuthDialogPrompt.h"
#include "BridgeFixture.h"
#include "GlobalConfig.h"
#include "ProxyAuthPrompt.h"
#include "ScopedEnv.h"
#include "ServiceTasks.h"
#include "SingleAppInstance.h"
#include "TaskManager.h"
#include "TaskUpload.h"
#include "transfer_Fixture.h"
#include "transport_TestPeers.h"

#include "ParamUpload.h"
#include "QtWaits.h"

#include <velkaro/runtime/TextCodec.h>
#include <velkaro/transfer/DownloadTask.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>

// A proxy that refuses a task (status 516): the question for its credentials,
// one dialog for every task refused while it is open, the run once more on
// "Submit" and the orderly end of the program on "Cancel". The refused run
// reaches nobody; the run after the answer delivers once.

namespace {

using namespace BridgeTest;
using TransferTest::TaskProbe;

// Answers as the test says, and remembers who asked.
class FakePrompt : public ProxyAuthPrompt
{
public:
    void ask(QObject* task) override { asked.append(task); }
    void quitApplication() override { ++quits; }

    QList<QPointer<QObject>> asked;
    int quits = 0;
};

class ProxyAuthTest : public BridgeFixture
{
public:
    TransFileStateList oneFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = makeFolder("outbox") + "/" + name;
        TransferTest::makeFile(path, bytes);
        TransFileStateList files;
        files.append(TransFileState("0", QString::fromStdString(path), QString::fromStdString(name),
                                    0, 0, 1));
        return files;
    }

    // Every API request is refused as by a proxy, until allowed again.
    void refuseAuthentication(bool refuse)
    {
        Json::Value refused(Json::objectValue);
        refused["status"] = 407;
        Json::Value answers(Json::arrayValue);
        if (refuse)
            answers.append(refused);
        service->script("/api/v1/auth/device", answers, "", true);
    }

    // Receives the files of a key as another device, to the end.
    void receiveAsPeer(const QString& key, const std::string& folder)
    {
        registerPeer(peer, "peer-pc");
        Velkaro::DownloadTask receive(key.toStdWString(), Velkaro::fromUtf8(folder));
        receive.setCredential(&peer);
        receive.setOption(option.viewFor(receive));
        TaskProbe probe(receive);
        probe.start();
        EXPECT_EQ(probe.finish(), 257);
    }

    // The ended task's calls, everything queued included.
    static QStringList endedCalls(TaskBase* task, const SignalRecorder& recorder)
    {
        task->join();
        QCoreApplication::sendPostedEvents();
        return recorder.calls();
    }

    // A send by key that ran once to its end: each of its signals once (file
    // states aside), no error.
    static void expectOneRun(const QStringList& calls, const SignalRecorder& send)
    {
        for (const char* once : {"tasktype", "keyinfo", "peer", "filelist", "finish"})
            EXPECT_EQ(send.count(once), 1) << once << ": " << calls.join(" | ").toStdString();
        EXPECT_EQ(send.count("error"), 0) << calls.join(" | ").toStdString();
        EXPECT_EQ(send.callsOf("finish"), QStringList{"finish 257"});
    }

    static int openDialogs()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<AuthDialog*>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    }

    static int existingDialogs()
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<AuthDialog*>(widget) ? 1 : 0;
        return count;
    }

    DeviceCredential peer;
};

TEST_F(ProxyAuthTest, ARefusedRunReachesNobodyAndTheAnsweredRunDeliversOnce)
{
    useKnownDevice();
    refuseAuthentication(true);
    auto prompt = std::make_shared<FakePrompt>();
    ProxyAuthPrompt::install(prompt);

    SignalRecorder device;
    SignalRecorder send;
    TaskBase* update = addTask(ParamUpdateDevice(), device);
    TaskBase* upload =
        addTask(ParamUpload(oneFile("a.bin", "aaa"), ParamUpload::ByKey, "", ""), send);
    ASSERT_TRUE(device.waitFor(
        [&] { return prompt->asked.size() == 2 && !update->isRunning() && !upload->isRunning(); }));
    // Both refused runs have ended; neither their error nor their end went out.
    EXPECT_EQ(endedCalls(update, device), QStringList());
    EXPECT_EQ(endedCalls(upload, send), QStringList());
    EXPECT_TRUE(update->isWaitingForProxyAuth());
    EXPECT_TRUE(upload->isWaitingForProxyAuth());

    refuseAuthentication(false);
    for (const QPointer<QObject>& task : prompt->asked)
        QMetaObject::invokeMethod(task, "slotProxyAuthAccepted");
    EXPECT_FALSE(update->isWaitingForProxyAuth());

    ASSERT_TRUE(send.waitForCall("keyinfo"));
    ASSERT_TRUE(device.waitFor([&] { return !update->isRunning(); }));
    EXPECT_EQ(endedCalls(update, device), QStringList{"finish 257"});
    receiveAsPeer(send.key, makeFolder("peer-inbox"));
    ASSERT_TRUE(send.waitForCall("finish"));
    expectOneRun(endedCalls(upload, send), send);
    EXPECT_EQ(prompt->asked.size(), 2);
    EXPECT_EQ(prompt->quits, 0);
}

TEST_F(ProxyAuthTest, WithoutAPromptTheRefusalIsAnOrdinaryError)
{
    useKnownDevice();
    refuseAuthentication(true);
    SignalRecorder device;
    TaskBase* update = addTask(ParamUpdateDevice(), device);
    ASSERT_TRUE(device.waitFor([&] { return !update->isRunning(); }));
    EXPECT_EQ(endedCalls(update, device), (QStringList{"error 516", "finish 259"}));
}

class TinyproxyTest : public ProxyAuthTest
{
public:
    void SetUp() override
    {
        ProxyAuthTest::SetUp();
        proxy = std::make_unique<TransportTest::TinyProxy>("BasicAuth parcel s3cret\n");
        proxyEnv = std::make_unique<ParceloraTest::ScopedEnv>(
            "http_proxy", "http://127.0.0.1:" + std::to_string(proxy->port()));
        GlobalConfig::instance()->setUseIeProxy(true);
        ProxyAuthPrompt::install(std::make_shared<AuthDialogPrompt>());
        useKnownDevice();
    }
    void TearDown() override
    {
        ProxyAuthTest::TearDown();
        proxyEnv.reset();
        proxy.reset();
    }

    // Answers the dialog from inside its modal loop once `ready` holds.
    void answerWhen(std::function<bool()> ready, const char* button)
    {
        m_answer = std::make_unique<QTimer>();
        QObject::connect(m_answer.get(), &QTimer::timeout, [this, ready, button] {
            AuthDialog* dialog = AuthDialog::current();
            if (!dialog || !ready())
                return;
            m_answer->stop();
            dialogsWhenAnswered = openDialogs();
            dialog->findChild<QLineEdit*>("editUserName")->setText("parcel");
            dialog->findChild<QLineEdit*>("editPassword")->setText("s3cret");
            dialog->findChild<QPushButton*>(button)->click();
        });
        m_answer->start(10);
    }

    std::unique_ptr<TransportTest::TinyProxy> proxy;
    std::unique_ptr<ParceloraTest::ScopedEnv> proxyEnv;
    int dialogsWhenAnswered = -1;

private:
    std::unique_ptr<QTimer> m_answer;
};

TEST_F(TinyproxyTest, TwoRefusedTasksShareOneDialogAndSubmitRunsEachOnceMore)
{
    SignalRecorder device;
    SignalRecorder send;
    TaskBase* update = addTask(ParamUpdateDevice(), device);
    TaskBase* upload = addTask(
        ParamUpload(oneFile("b.bin", "through the proxy"), ParamUpload::ByKey, "", ""), send);
    answerWhen([&] { return update->isWaitingForProxyAuth() && upload->isWaitingForProxyAuth(); },
               "buttonSubmit");

    ASSERT_TRUE(send.waitForCall("keyinfo")) << send.calls().join(" | ").toStdString();
    EXPECT_EQ(dialogsWhenAnswered, 1);
    ASSERT_TRUE(device.waitFor([&] { return !update->isRunning(); }));
    EXPECT_EQ(endedCalls(update, device), QStringList{"finish 257"});

    const std::string folder = makeFolder("peer-inbox");
    receiveAsPeer(send.key, folder);
    EXPECT_EQ(ParceloraTest::readFile(folder + "/b.bin"), "through the proxy");
    ASSERT_TRUE(send.waitForCall("finish"));
    expectOneRun(endedCalls(upload, send), send);

    // The answer is stored, the password scrambled, and went through the proxy.
    GlobalConfig* config = GlobalConfig::instance();
    EXPECT_EQ(config->getProxyUsername(), "parcel");
    EXPECT_EQ(config->getProxyPassword(), "s3cret");
    EXPECT_TRUE(device.waitFor(
        [&] { return configText().find("PROXY_USERNAME=parcel") != std::string::npos; }));
    EXPECT_EQ(configText().find("s3cret"), std::string::npos);
    EXPECT_NE(proxy->log().find("/api/v1/device/update"), std::string::npos);
    // The answered dialog is gone once the event loop ran.
    EXPECT_TRUE(device.waitFor([] { return existingDialogs() == 0; }));
    EXPECT_EQ(AuthDialog::current(), nullptr);
}

TEST_F(TinyproxyTest, CancelEndsTheProgramInOrder)
{
    SignalRecorder device;
    TaskBase* update = addTask(ParamUpdateDevice(), device);
    answerWhen([&] { return update->isWaitingForProxyAuth(); }, "buttonCancel");

    // The program's event loop; the dialog's answer ends it. Should the
    // question never come, the loop ends with a failure instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(120000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The dialog was the last window: closing it posted a quit of its own,
    // which the loop that ended first leaves queued. Handled by a later
    // case's event loop, it would end every loop that case starts.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    EXPECT_TRUE(SingleAppInstance::isQuitting());
    EXPECT_EQ(dialogsWhenAnswered, 1);
    EXPECT_EQ(endedCalls(update, device), QStringList());
    EXPECT_EQ(GlobalConfig::instance()->getProxyUsername(), "");
    EXPECT_EQ(existingDialogs(), 0);
    // The teardown that follows the loop ends every task.
    TaskManager::deleteInstance();
}

TEST_F(ProxyAuthTest, TheDialogOffersTheStoredValuesAndStoresOnlyOnSubmit)
{
    GlobalConfig* config = GlobalConfig::instance();
    config->setProxyUsername("stored-user");
    config->setProxyPassword("stored-pw");

    AuthDialog cancelled;
    auto* user = cancelled.findChild<QLineEdit*>("editUserName");
    auto* password = cancelled.findChild<QLineEdit*>("editPassword");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(user->text(), "stored-user");
    EXPECT_EQ(password->text(), "stored-pw");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(user->maxLength(), 60);
    EXPECT_EQ(cancelled.findChild<QLabel*>("label")->text(), "Proxy Auth Description");
    EXPECT_EQ(cancelled.findChild<QPushButton*>("buttonSubmit")->text(), "Submit");
    EXPECT_EQ(cancelled.findChild<QPushButton*>("buttonCancel")->text(), "Cancel");
    user->setText("changed-user");
    cancelled.findChild<QPushButton*>("buttonCancel")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(config->getProxyUsername(), "stored-user");

    AuthDialog submitted;
    submitted.findChild<QLineEdit*>("editUserName")->setText("");
    submitted.findChild<QLineEdit*>("editPassword")->setText("new-pw");
    submitted.findChild<QPushButton*>("buttonSubmit")->click();
    EXPECT_EQ(submitted.result(), QDialog::Accepted);
    EXPECT_EQ(config->getProxyUsername(), "");
    EXPECT_EQ(config->getProxyPassword(), "new-pw");
}

TEST_F(ProxyAuthTest, TheDialogKeepsTheProgramsDialogConventions)
{
    AuthDialog dialog;
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    dialog.show();
    ASSERT_TRUE(ParceloraTest::qWaitForWindowExposed(&dialog));
    // White behind the form, as every dialog of the program.
    const QImage look = dialog.grab().toImage();
    EXPECT_EQ(look.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_EQ(look.pixelColor(look.width() - 3, look.height() - 3), QColor(Qt::white));

    // Ctrl+W closes it from its fields, as closing it by its frame does.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.activateWindow();
    auto* user = dialog.findChild<QLineEdit*>("editUserName");
    user->setFocus();
    user->setText("typed-user");
    QTest::keyClick(user, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(GlobalConfig::instance()->getProxyUsername(), "");
}

TEST_F(ProxyAuthTest, TheDialogSpeaksKoreanAndJapanese)
{
    struct Case
    {
        const char* catalogue;
        const char* description;
        const char* submit;
        const char* cancel;
    };
    const Case cases[] = {
        {":/resource/lang/lang_ko.qm",
         "프록시 서버가 인증을 요구합니다. 프록시 사용자 이름과 비밀번호를 입력하세요.", "확인",
         "취소"},
        {":/resource/lang/lang_ja.qm",
         "プロキシサーバーが認証を求めています。プロキシのユーザー名とパスワードを入力してください"
         "。",
         "送信", "キャンセル"},
    };
    for (const Case& c : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(c.catalogue))) << c.catalogue;
        QCoreApplication::installTranslator(&translator);
        AuthDialog dialog;
        EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(), QString::fromUtf8(c.description))
            << c.catalogue;
        EXPECT_EQ(dialog.findChild<QPushButton*>("buttonSubmit")->text(),
                  QString::fromUtf8(c.submit));
        EXPECT_EQ(dialog.findChild<QPushButton*>("buttonCancel")->text(),
                  QString::fromUtf8(c.cancel));
        QCoreApplication::removeTranslator(&translator);
    }
}

} // namespace
