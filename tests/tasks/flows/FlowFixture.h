#pragma once

#include "BridgeFixture.h"
#include "HistoryInfo.h"

#include <velkaro/rest/DeviceCredential.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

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
    // A folder "pick" of this device with the files, by path below it; each
    // file holds its own relative path.
    QString folderWith(const QStringList& relativeFiles);
    // A direct send of the peer, running until a receiver took it; its key.
    QString peerSend(const std::string& name, const std::string& bytes);
    // A share link of the peer (an upload through the service's storage),
    // uploaded whole; its key. Each file is (name, bytes).
    QString peerShareLink(const std::vector<std::pair<std::string, std::string>>& files);
    // The peer receives the key into a folder of its own; the finish code.
    int peerReceive(const QString& key, std::string* folder);
    // A share key of the partner cloud with one file.
    QString makeLink(const std::string& name, const std::string& text);

    // The history file itself refuses every new entry from now on, as a
    // full disk would; what it holds stays readable.
    void refuseNewEntries();
    // Every history entry, hidden ones too, oldest first; none the writer
    // is still storing.
    QList<HistoryInfo> history() const;
    // The files stored with an entry.
    TransFileStateList filesOf(const HistoryInfo& entry) const;

    DeviceCredential peer;
};

} // namespace FlowTest
