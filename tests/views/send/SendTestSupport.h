#pragma once

#include "FileChooser.h"
#include "SendStarter.h"
#include "TransFileStateList.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Stand-ins for the send dialogs' neighbours: a sender with the real one's
// signals and cancel slot, a starter that makes it, and a chooser that
// answers the file dialogs.
namespace SendTest {

class FakeSender : public QObject
{
    Q_OBJECT

public:
    int cancels = 0;
    bool lastForce = false;

signals:
    void sendKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);

public slots:
    void userCancel(bool force)
    {
        ++cancels;
        lastForce = force;
    }
};

struct StartCall
{
    TransFileStateList files;
    int mode = -1;
    QString devId;
    QString comment;
};

// Records each start and hands out a FakeSender connected the way the real
// sender connects a dialog. The senders live as long as the starter.
class FakeStarter : public SendStarter
{
public:
    QObject* start(const TransFileStateList& files, int mode, const QString& devId,
                   const QString& comment, QObject* ui) override;

    QList<StartCall> calls;
    QList<QPointer<FakeSender>> senders;
    std::vector<std::unique_ptr<FakeSender>> owned;
};

// Installs a FakeStarter for its own lifetime.
class ScopedStarter
{
public:
    ScopedStarter();
    ~ScopedStarter();
    FakeStarter& starter() { return *m_starter; }

private:
    FakeStarter* m_starter;
};

// Answers the file and folder dialogs from a queue; with the queue empty the
// dialog counts as cancelled.
class QueuedChooser : public FileChooser
{
public:
    struct Ask
    {
        QString startFolder;
        Kind kind;
    };
    Answer choose(QWidget* parent, const QString& startFolder, Kind kind) override;

    QList<Answer> answers;
    QList<Ask> asked;
};

class ScopedChooser
{
public:
    ScopedChooser();
    ~ScopedChooser();
    QueuedChooser& chooser() { return *m_chooser; }

private:
    QueuedChooser* m_chooser;
};

// The file names of the entries, in order.
QStringList names(const TransFileStateList& files);

} // namespace SendTest
