#pragma once

#include "TransFileState.h"
#include "TransFileStateList.h"
#include "TransInfoGroup.h"
#include "TransTaskType.h"

#include "LatestFileStates.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <functional>

class TaskBase;
class TransferItem;

// What a send and a receive have in common: the task that runs the transfer,
// the record of the future history entry, the live card while the transfer
// runs and the user's stop. Sender and Receiver add how each begins and ends.
class TransferFlow : public QObject
{
    Q_OBJECT

public:
    // The record's user-cancel flag (false when never set).
    bool isUserCanceled() const { return m_record.isUserCanceled(); }
    const TransInfoGroup& record() const { return m_record; }
    TaskBase* task() const { return m_task; }
    // The card, while the transfer runs and the card lives. It stays until
    // the history entry that replaces it is written.
    TransferItem* item() const;
    // The history entry is being written (or waits for the card's picture);
    // the transfer's end is not yet told.
    bool isWriting() const { return m_writing; }

signals:
    void beginTrans();
    void endTrans();
    void error(const QString& text);

public slots:
    // An entry that waits for the card's picture is handed to the writer at
    // once, with the picture found so far: the program is closing.
    void writeNow();
    void userCancel(bool force);
    void recvSigError(const int& code);
    void recvSigPeerDevID(const QString& devId);
    void recvSigFileState(const TransFileState& state);
    void recvSigTaskType(const TransTaskType& type);

protected:
    explicit TransferFlow(QObject* parent);

    // The transfer begins: the card from the host, tied to this flow. False
    // when there is already a card, the type is unknown or no card resulted.
    bool createItem(const TransFileStateList& files);
    // Files, end states and thumbnail from the card, when there is one.
    void takeItemFiles(int code);
    void removeItem();
    // Emits error(text) and drops the card.
    void fail(const QString& text);
    // Writes the record on the history's own thread, once the card's picture
    // is final; then written(id) from the event loop or, when it could not be
    // stored, failText: to the ui, or over the window when the ui has gone.
    void writeHistory(const char* startLine, const char* endLine, const QString& failText,
                      std::function<void(int id)> written);

    TaskBase* m_task = nullptr;
    TransInfoGroup m_record;
    int m_type = TransTaskType::None;

private slots:
    void deliverFileStates();

private:
    void cardDestroyed();

    bool m_writing = false;
    // The write that waits for the card's picture, and what ends the wait.
    std::function<void()> m_heldWrite;
    QVector<QMetaObject::Connection> m_waits;
    // Since the last delivery to the card, by file id.
    LatestFileStates<QString> m_pending;
    QTimer* m_stateTimer = nullptr;
    TransferItem* m_item = nullptr;
    // Set with m_item; the card may be destroyed by its view at any time.
    QPointer<QObject> m_itemObject;
};
