#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>

// The X11 plug-in ends the process with exit() as soon as it finds its
// display connection broken (the X server gone), right after saying so. That
// last word comes here as a signal, on the GUI thread and before the exit,
// so that the program can still stop and record its transfers. Every message
// goes on to the handler found before. One per process.
class DisplayLossWatcher : public QObject
{
    Q_OBJECT

public:
    DisplayLossWatcher();
    ~DisplayLossWatcher() override;

    // Whether a message is the plug-in's announcement of its exit.
    static bool isDisplayLoss(QtMsgType type, const QString& message);

signals:
    // Emitted once; the process ends when the receivers return.
    void displayLost();

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);

    static std::atomic<DisplayLossWatcher*> s_watcher;
    static QtMessageHandler s_previous;
    bool m_lost = false;
};
