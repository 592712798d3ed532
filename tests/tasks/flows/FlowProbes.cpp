/*
 * Test doubles for a flow's ui, its transfer card and the host that makes cards. Each one records
 * what it is told, so the sequence can be compared afterwards.
 */
#include "FlowProbes.h"

namespace FlowTest {

QString UiRecorder::errorText() const
{
    for (const QString& call : calls) {
        if (call.startsWith(QLatin1String("error ")))
            return call.mid(6);
    }
    return QString();
}

void UiRecorder::recvKey(const QString& key, const QString&)
{
    calls << QStringLiteral("key ") + key;
}

void UiRecorder::beginTrans()
{
    calls << QStringLiteral("begin");
}

void UiRecorder::endTrans()
{
    calls << QStringLiteral("end");
}

void UiRecorder::error(const QString& text)
{
    calls << QStringLiteral("error ") + text;
}

void UiRecorder::slotLinkSharing(const QString& termsUrl)
{
    calls << QStringLiteral("linksharing ") + termsUrl;
}

void ProbeCard::setFileState(const TransFileState& state)
{
    m_files.replace(state);
}

void ProbeCard::setAllFileStates(const int& statusCode)
{
    for (int i = 0; i < m_files.count(); ++i) {
        const TransFileState& f = m_files.at(i);
        // A file already in state 5, or code 257, ends in 5; code 258 gives 6; any other code
        // gives 8, so code 259 turns a file in state 1 into 8.
        const int end = (f.state() == 5 || statusCode == 257) ? 5 : statusCode == 258 ? 6 : 8;
        m_files.replace(
            TransFileState(f.id(), f.filePath(), f.fileName(), f.fileSize(), f.transSize(), end));
    }
}

TransferItem* ProbeHost::addTransTask(int type, const TransFileStateList& files,
                                      const QString& peerDevId)
{
    calls << QStringLiteral("card %1 %2").arg(type).arg(peerDevId);
    // The host owns each card; the returned pointer stays valid while the host lives.
    cards.push_back(std::make_unique<ProbeCard>(files));
    return cards.back().get();
}

void ProbeHost::addHistoryItem(int type, const QString& peerDevId, int id)
{
    calls << QStringLiteral("history %1 %2 %3").arg(type).arg(peerDevId).arg(id);
}

} // namespace FlowTest
