#pragma once

#include "CustomItem.h"
#include "CustomPopUpWidget.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"
#include "TransferItem.h"

#include <QDateTime>
#include <QPointer>

class ShareLinkRecvArrow;
class TransTaskCoreItem;

// The row of a running transfer in a room (or in the shared-links view): the
// card beside its creation time, outgoing transfers on the right, incoming
// ones on the left. The flow that runs the transfer feeds it and removes it
// once the history entry is written.
class TransTaskItem : public CustomItem, public TransferItem
{
    Q_OBJECT

public:
    TransTaskItem(const QString& deviceId, const TransTaskType& type,
                  const TransFileStateList& files, QWidget* parent);
    ~TransTaskItem() override;

    QObject* itemObject() override { return this; }
    QDateTime time() const override { return m_time; }
    QByteArray thumbnail() const override;
    bool isThumbnailFinal() const override;
    TransFileStateList fileStateList() const override;
    void setFileState(const TransFileState& state) override;
    void setAllFileStates(const int& statusCode) override;
    void setError(int code) override;
    void setCanceled(bool canceled) override;
    void setKey(const QString& text) override;
    bool confirmStop() override;
    void saveRecvDone() override;
    void requestRemove() override { CustomItem::requestRemove(); }

    // Stops without asking (all transfers at once).
    void stopTransfer();

    QString deviceId() const { return m_deviceId; }
    TransTaskCoreItem* core() const { return m_core; }
    // The question of a "Pause" while it is open.
    CustomPopUpWidget* stopQuestion() const { return m_stopQuestion; }
    // The mark of a download through a link, else null.
    ShareLinkRecvArrow* arrow() const { return m_arrow; }

signals:
    void userCancel(bool force);
    void thumbnailFinal();

public slots:
    void recvSigRecvDoneKey(const QString& key);

private:
    TransTaskCoreItem* m_core;
    ShareLinkRecvArrow* m_arrow = nullptr;
    QDateTime m_time;
    QString m_deviceId;
    // Receipt notices of the peer are compared with it.
    QString m_key;
    bool m_received = false;
    QPointer<CustomPopUpWidget> m_stopQuestion;
};
