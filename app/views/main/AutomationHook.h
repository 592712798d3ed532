#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// Lets a test in another process drive the window: when the environment names
// "stdin" in PARCELORA_AUTOMATION, each line on standard input is one user
// action, carried out through the same buttons and fields a user would use.
// "receive KEY" presses RECEIVE, types the key into the Input Key dialog and
// presses its button. Nothing of this exists without the variable.
class AutomationHook : public QObject
{
    Q_OBJECT

public:
    // Null unless the environment asks for the hook.
    static std::unique_ptr<AutomationHook> fromEnvironment();
    ~AutomationHook() override;

private:
    AutomationHook();
    void readInput();
    void run(const QString& line);
    void receive(const QString& key);

    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};
