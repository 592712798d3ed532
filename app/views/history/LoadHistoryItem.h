#pragma once

#include "CustomItem.h"
#include "HistoryInfo.h"

#include <QDateTime>

class LoadHistoryCoreItem;
class QGridLayout;
class ShareLinkRecvArrow;
class ShareLinkSelect;
class Warning;

// The row of one history entry in a room or in the shared-links list: the
// card beside its time, outgoing entries on the right and incoming ones on
// the left, with the warning sign of an unfinished entry. A share link in the
// shared-links list sits above its time across the list, with the social
// share panel that slides in over it.
// A room pages in thousands of entries, and a card is a tree of some twenty
// widgets: the row keeps the entry and makes the card only once it comes into
// view, or once someone asks for it. Until then it takes the height a card of
// the same shape took. Far out of view again, it lets an idle card go: a room
// scrolled through thousands of entries then holds a few screens of cards.
class LoadHistoryItem : public CustomItem
{
    Q_OBJECT

public:
    LoadHistoryItem(const HistoryInfo& info, QWidget* parent);

    QDateTime time() const { return m_info.time(); }
    int historyId() const { return m_info.id(); }
    int type() const { return m_info.type(); }
    // The card and the sign, made first when the row has none yet.
    LoadHistoryCoreItem* core() const;
    Warning* warning() const;
    // The social share panel of a share link in the shared-links list, else
    // null; made with the card.
    ShareLinkSelect* shareSelect() const { return m_shareSelect; }
    // The mark of a link download in a room, else null; made with the card.
    ShareLinkRecvArrow* arrow() const { return m_arrow; }

    // Makes the card and the sign, when the row has none yet.
    void ensureContent();
    bool hasContent() const { return m_coreItem != nullptr; }

    void enterView() override;
    bool farFromView() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Slides the social share panel in over the card with the entry's link.
    void shareLinkPushed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // A key taken while the row has no card: the card it makes later starts
    // from the entry as it stands then.
    void keyReceived(const QString& key);
    // The sender offered the key of a paused receive again: the stored entry
    // has its new expiry, which a card made later must show.
    void keyOffered(const QString& key, const QString& peerDev);

private:
    void buildUi();
    // Whether the card may go: nothing in it runs, is open or has the focus,
    // and it would come back the same from the entry.
    bool isIdle() const;
    void releaseContent();
    void placeWarning();
    // What the row's height follows, to share it between rows of one shape.
    QString shape() const;
    bool inShareLinkLayout() const;
    bool listensToOffers() const;

    HistoryInfo m_info;
    LoadHistoryCoreItem* m_coreItem = nullptr;
    Warning* m_warning = nullptr;
    ShareLinkSelect* m_shareSelect = nullptr;
    ShareLinkRecvArrow* m_arrow = nullptr;
    QGridLayout* m_grid = nullptr;
    bool m_releaseQueued = false;
};
