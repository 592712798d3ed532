/*
 * Drives the user interface from lines read on standard input when PARCELORA_AUTOMATION is
 * "stdin". readInput splits the input into lines and runs each on a later event-loop turn.
 * "receive" opens the receive dialog and fills in a key; "press", "type" and "close" go into a
 * queue that a 20 ms timer works through in order. Each queued line waits until its
 * "Window/widget" target is visible and enabled, and then acts on a later turn.
 */
#include "AutomationHook.h"

#include "CustomButton.h"
#include "LogStream.h"
#include "MasterHomeItem.h"
#include "ReceiveWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>

#include <unistd.h>

#include <functional>

namespace {

// Poll period in ms for both the queue and whenShown.
constexpr int LookInterval = 20;

// Looks for a visible window of the type until the function took it.
template <typename Window> void whenShown(QObject* owner, const std::function<void(Window*)>& act)
{
    // Owned by owner. It deletes itself once a window is found, so it keeps polling for as long as
    // none is shown.
    auto* timer = new QTimer(owner);
    timer->setInterval(LookInterval);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<Window*>(widget);
            if (window && window->isVisible()) {
                // Deleted later because this lambda runs inside the timer's own timeout.
                timer->deleteLater();
                timer->stop();
                act(window);
                return;
            }
        }
    });
    timer->start();
}

bool isNamed(const QWidget* widget, const QString& name)
{
    // A name matches the object name, the class name, or a button's non-empty text.
    if (widget->objectName() == name || QLatin1String(widget->metaObject()->className()) == name)
        return true;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button && !button->text().isEmpty() && button->text() == name;
}

// A mouse click in the middle of the widget, for widgets that act on the
// mouse rather than on a click signal.
void clickWithMouse(QWidget* widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local.toPoint());
    // Notes whether handling the press deleted the widget, so no release is sent to it.
    QPointer<QWidget> target(widget);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

std::unique_ptr<AutomationHook> AutomationHook::fromEnvironment()
{
    // No hook unless the variable equals "stdin" exactly.
    if (qEnvironmentVariable("PARCELORA_AUTOMATION") != QLatin1String("stdin"))
        return nullptr;
    return std::unique_ptr<AutomationHook>(new AutomationHook());
}

AutomationHook::AutomationHook()
{
    m_queueTimer = new QTimer(this);
    m_queueTimer->setInterval(LookInterval);
    connect(m_queueTimer, &QTimer::timeout, this, &AutomationHook::runQueued);
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AutomationHook::readInput);
    LogStream(2) << QStringLiteral("automation reads standard input");
}

AutomationHook::~AutomationHook() = default;

void AutomationHook::readInput()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
    // End of input or a read error stops further notifications.
    if (count <= 0) {
        m_notifier->setEnabled(false);
        return;
    }
    // A partial line waits in m_pending for its newline: "press A/b\npre" runs one line and keeps
    // "pre".
    m_pending.append(buffer, int(count));
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        // Trimmed, so carriage returns and surrounding spaces are dropped.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        // The action may open a dialog with a loop of its own: it runs after
        // this read has returned.
        QTimer::singleShot(0, this, [this, line] { run(line); });
    }
}

void AutomationHook::run(const QString& line)
{
    // Only the verb is logged, not the key or the typed text.
    LogStream(2) << QStringLiteral("automation: ") + line.section(QLatin1Char(' '), 0, 0);
    // receive acts at once; the other known verbs queue; any other line is ignored after logging.
    if (line.startsWith(QLatin1String("receive "))) {
        receive(line.section(QLatin1Char(' '), 1));
    } else if (line.startsWith(QLatin1String("press ")) ||
               line.startsWith(QLatin1String("type ")) ||
               line.startsWith(QLatin1String("close "))) {
        m_queue.append(line);
        m_queueTimer->start();
    }
}

QWidget* AutomationHook::findTarget(const QString& target)
{
    const QString windowName = target.section(QLatin1Char('/'), 0, 0);
    // Everything after the first slash: "Dlg/a/b" looks for a widget named "a/b"; an empty part
    // means the window itself.
    const QString widgetName = target.section(QLatin1Char('/'), 1);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !isNamed(window, windowName))
            continue;
        if (widgetName.isEmpty())
            return window->isEnabled() ? window : nullptr;
        // The first visible, enabled descendant that matches, in findChildren order, wins.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled() && isNamed(widget, widgetName))
                return widget;
        }
    }
    return nullptr;
}

void AutomationHook::runQueued()
{
    if (m_queue.isEmpty()) {
        m_queueTimer->stop();
        return;
    }
    const QString line = m_queue.first();
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    // The target is the second space-separated word, so it cannot contain spaces; the typed text
    // is everything after it.
    const QString target = line.section(QLatin1Char(' '), 1, 1);
    QWidget* widget = findTarget(target);
    // Not found yet: the line stays first and is tried again in 20 ms, holding back every later
    // line.
    if (!widget)
        return;
    m_queue.removeFirst();
    LogStream(2) << QStringLiteral("automation ") + verb + QStringLiteral(" on ") + target;
    // A press may open a dialog with a loop of its own, in which the next
    // actions still have to run: it acts after this look has returned.
    const QPointer<QWidget> found(widget);
    const QString text = line.section(QLatin1Char(' '), 2);
    QTimer::singleShot(0, this, [verb, found, text] {
        // The widget may be gone by the time this runs.
        if (found)
            act(verb, found, text);
    });
}

void AutomationHook::act(const QString& verb, QWidget* widget, const QString& text)
{
    if (verb == QLatin1String("close")) {
        widget->close();
        return;
    }
    if (verb == QLatin1String("press")) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->click();
        else
            clickWithMouse(widget);
        return;
    }
    // Focus is given first; a widget that is not a line edit, text edit or plain text edit gets
    // focus but no text.
    widget->setFocus(Qt::OtherFocusReason);
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->clear();
        field->insert(text);
    } else if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
        edit->setPlainText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(text);
    }
}

void AutomationHook::receive(const QString& key)
{
    // Set up before the click, so a dialog shown during the click is found on a following poll.
    whenShown<ReceiveWidget>(this, [key](ReceiveWidget* dialog) {
        dialog->keyEdit()->setText(key);
        dialog->pushKeyButton()->click();
    });
    MasterHomeItem::instance()->receiveButton()->click();
}
