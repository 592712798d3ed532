#pragma once

#include <QList>
#include <QObject>

// Takes checkUpdateDone(bool) as the main window does, and keeps each answer.
class DoneReceiver : public QObject
{
    Q_OBJECT

public:
    QList<bool> answers;

public slots:
    void checkUpdateDone(bool accepted) { answers.append(accepted); }
};
