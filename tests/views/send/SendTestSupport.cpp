/*
 * Implements the test doubles for the send dialogs. FakeStarter logs each start call, creates a
 * FakeSender that it owns, and connects that sender's four signals to the slots of the same names
 * on the ui object, so a test drives a dialog by emitting on the sender. ScopedStarter and
 * ScopedChooser each install a fresh double on construction and install null on destruction. The
 * pointers they keep are valid only while their double stays installed.
 */
#include "SendTestSupport.h"

namespace SendTest {

QObject* FakeStarter::start(const TransFileStateList& files, int mode, const QString& devId,
                            const QString& comment, QObject* ui)
{
    calls.append({files, mode, devId, comment});
    owned.push_back(std::make_unique<FakeSender>());
    FakeSender* sender = owned.back().get();
    // These string-based connections are checked only at run time. A ui without a matching slot
    // gets a warning and no connection, not a build error.
    QObject::connect(sender, SIGNAL(sendKey(const QString&, const QString&)), ui,
                     SLOT(recvKey(const QString&, const QString&)));
    QObject::connect(sender, SIGNAL(beginTrans()), ui, SLOT(beginTrans()));
    QObject::connect(sender, SIGNAL(endTrans()), ui, SLOT(endTrans()));
    QObject::connect(sender, SIGNAL(error(const QString&)), ui, SLOT(error(const QString&)));
    senders.append(sender);
    return sender;
}

ScopedStarter::ScopedStarter()
{
    auto starter = std::make_unique<FakeStarter>();
    m_starter = starter.get();
    SendStarter::install(std::move(starter));
}

ScopedStarter::~ScopedStarter()
{
    SendStarter::install(nullptr);
}

FileChooser::Answer QueuedChooser::choose(QWidget*, const QString& startFolder, Kind kind)
{
    asked.append({startFolder, kind});
    // Answers are consumed in order. An empty queue returns a default Answer, which the chooser
    // counts as a cancelled dialog.
    return answers.isEmpty() ? Answer() : answers.takeFirst();
}

ScopedChooser::ScopedChooser()
{
    auto chooser = std::make_unique<QueuedChooser>();
    m_chooser = chooser.get();
    FileChooser::install(std::move(chooser));
}

ScopedChooser::~ScopedChooser()
{
    FileChooser::install(nullptr);
}

QStringList names(const TransFileStateList& files)
{
    QStringList list;
    for (int i = 0; i < files.count(); ++i)
        list.append(files.at(i).fileName());
    return list;
}

} // namespace SendTest
