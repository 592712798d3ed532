#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;
class QTimer;
class QWidget;

// Lets a test in another process drive the windows: when the environment
// names "stdin" in PARCELORA_AUTOMATION, each line on standard input is one
// user action, carried out through the same buttons and fields a user would
// use. Nothing of this exists without the variable.
//
// - "receive KEY" presses RECEIVE, types the key into the Input Key dialog
//   and presses its button.
// - "press TARGET" clicks a button, or clicks any other widget with the mouse.
// - "type TARGET TEXT" replaces the text of a field with TEXT, as typed.
// - "close TARGET" closes a window as its title bar's close button does.
//
// TARGET is "WINDOW" or "WINDOW/WIDGET": WINDOW names a visible top-level
// window by its object or class name, WIDGET a visible, enabled widget in it
// by its object name, its class name or, for a button, its text. Actions run
// one after another, each as soon as its target is there, so that a line may
// name a window that an earlier action is still to open.
class AutomationHook : public QObject
{
    Q_OBJECT

public:
    // Null unless the environment asks for the hook.
    static std::unique_ptr<AutomationHook> fromEnvironment();
    ~AutomationHook() override;

    // The widget that TARGET names, or null while there is none.
    static QWidget* findTarget(const QString& target);

private:
    AutomationHook();
    void readInput();
    void run(const QString& line);
    void receive(const QString& key);
    void runQueued();
    static void act(const QString& verb, QWidget* widget, const QString& text);

    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_queueTimer = nullptr;
    QByteArray m_pending;
    QStringList m_queue;
};
