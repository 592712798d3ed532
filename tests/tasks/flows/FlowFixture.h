#pragma once

#include "BridgeFixture.h"
#include "HistoryInfo.h"

#include <velkaro/rest/DeviceCredential.h>

#include <QList>
#include <QString>

namespace FlowTest {

// A case of the send and receive flows as the program runs them: the bridge
// against the service double, the history database in the case's own
// folder, and a second device (peer-pc) whose core tasks stand for the other
// side of each transfer. Every singleton of the flows is deleted at the end.
class FlowFixture : public BridgeTest::BridgeFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // A file of this device, in a folder of its own.
    std::string ownFile(const std::string& name, const std::string& bytes);
    // A direct send of the peer, running until a receiver took it; its key.
    QString peerSend(const std::string& name, const std::string& bytes);
    // The peer receives the key into a folder of its own; the finish code.
    int peerReceive(const QString& key, std::string* folder);
    // A share key of the partner cloud with one file.
    QString makeLink(const std::string& name, const std::string& text);

    // Every history entry, oldest first.
    QList<HistoryInfo> history() const;
    // The files stored with an entry.
    TransFileStateList filesOf(const HistoryInfo& entry) const;

    DeviceCredential peer;
};

} // namespace FlowTest
