#pragma once

#include "TransItemHost.h"
#include "TransferItem.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace FlowTest {

// The ui of a flow: records the calls of its four slots in order.
class UiRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList calls;
    QString errorText() const;

public slots:
    void recvKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void slotLinkSharing(const QString& termsUrl);
};

// A card that only keeps the states it was given, as a room's card does;
// stop questions are answered with stopAnswer.
class ProbeCard : public QObject, public TransferItem
{
    Q_OBJECT

public:
    explicit ProbeCard(const TransFileStateList& files) : m_files(files) {}

    QObject* itemObject() override { return this; }
    QDateTime time() const override { return m_time; }
    QByteArray thumbnail() const override { return picture; }
    bool isThumbnailFinal() const override { return !searching; }
    TransFileStateList fileStateList() const override { return m_files; }
    void setFileState(const TransFileState& state) override;
    void setAllFileStates(const int& statusCode) override;
    void setError(int) override {}
    void setCanceled(bool canceled) override { this->canceled = canceled; }
    void setKey(const QString& text) override { key = text; }
    bool confirmStop() override { return stopAnswer; }
    void saveRecvDone() override {}
    void requestRemove() override { removed = true; }

    void pushPause() { emit userCancel(false); }
    // The search for the card's picture ends, with found as its picture.
    void endSearch(const QByteArray& found)
    {
        picture = found;
        searching = false;
        emit thumbnailFinal();
    }

    bool stopAnswer = true;
    bool canceled = false;
    bool removed = false;
    QString key;
    // The picture so far, and whether its search still runs.
    QByteArray picture;
    bool searching = false;

signals:
    void userCancel(bool force);
    void thumbnailFinal();

private:
    QDateTime m_time = QDateTime::currentDateTime();
    TransFileStateList m_files;
};

class ProbeHost : public TransItemHost
{
public:
    TransferItem* addTransTask(int type, const TransFileStateList& files,
                               const QString& peerDevId) override;
    void addHistoryItem(int type, const QString& peerDevId, int id) override;

    std::vector<std::unique_ptr<ProbeCard>> cards;
    QStringList calls;
};

} // namespace FlowTest
