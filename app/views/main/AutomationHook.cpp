#include "AutomationHook.h"

#include "CustomButton.h"
#include "LogStream.h"
#include "MasterHomeItem.h"
#include "ReceiveWidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <functional>

namespace {

constexpr int LookInterval = 20;

// Looks for a visible window of the type until the function took it.
template <typename Window> void whenShown(QObject* owner, const std::function<void(Window*)>& act)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(LookInterval);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Window*>(widget);
            if (window && window->isVisible()) {
                timer->deleteLater();
                timer->stop();
                act(window);
                return;
            }
        }
    });
    timer->start();
}

} // namespace

std::unique_ptr<AutomationHook> AutomationHook::fromEnvironment()
{
    if (qEnvironmentVariable("PARCELORA_AUTOMATION") != QLatin1String("stdin"))
        return nullptr;
    return std::unique_ptr<AutomationHook>(new AutomationHook());
}

AutomationHook::AutomationHook()
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AutomationHook::readInput);
    LogStream(2) << QStringLiteral("automation reads standard input");
}

AutomationHook::~AutomationHook() = default;

void AutomationHook::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
    if (count <= 0) {
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, int(count));
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        // The action may open a dialog with a loop of its own: it runs after
        // this read has returned.
        QTimer::singleShot(0, this, [this, line] { run(line); });
    }
}

void AutomationHook::run(const QString& line)
{
    LogStream(2) << QStringLiteral("automation: ") + line.section(QLatin1Char(' '), 0, 0);
    if (line.startsWith(QLatin1String("receive ")))
        receive(line.section(QLatin1Char(' '), 1));
}

void AutomationHook::receive(const QString& key)
{
    whenShown<ReceiveWidget>(this, [key](ReceiveWidget* dialog) {
        dialog->keyEdit()->setText(key);
        dialog->pushKeyButton()->click();
    });
    MasterHomeItem::instance()->receiveButton()->click();
}
