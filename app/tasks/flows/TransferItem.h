#pragma once

#include "TransFileState.h"
#include "TransFileStateList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QObject;

// What the send and receive flows need of the live card of a transfer. The
// card belongs to a view above the flows; the flows see it only through this
// interface and the card's QObject, whose "userCancel(bool)" and
// "thumbnailFinal()" signals they connect to.
class TransferItem
{
public:
    virtual ~TransferItem() = default;

    // The card as a QObject: the flows guard it with a QPointer and connect
    // to its "userCancel(bool)".
    virtual QObject* itemObject() = 0;
    virtual QDateTime time() const = 0;
    virtual QByteArray thumbnail() const = 0;
    // Whether thumbnail() is final. The end of a transfer may leave the
    // search for the card's picture running; the card's QObject then emits
    // "thumbnailFinal()" once it has ended.
    virtual bool isThumbnailFinal() const { return true; }
    virtual TransFileStateList fileStateList() const = 0;
    virtual void setFileState(const TransFileState& state) = 0;
    virtual void setAllFileStates(const int& statusCode) = 0;
    virtual void setError(int code) = 0;
    virtual void setCanceled(bool canceled) = 0;
    virtual void setKey(const QString& text) = 0;
    // Asks the user whether to stop; true for Yes. May run a nested loop.
    virtual bool confirmStop() = 0;
    virtual void saveRecvDone() = 0;
    // The holding list removes the card later; it stays valid until then.
    virtual void requestRemove() = 0;
};
