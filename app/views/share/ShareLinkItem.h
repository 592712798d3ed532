#pragma once

#include "CustomItem.h"
#include "HistoryInfo.h"

#include <QTimer>

class CustomButton;
class QLabel;
class Send24LinkURL;
class ShareLinkSelect;

// An earlier share link in the shared-links popover: when it was made, what
// it holds, the link to copy while it is valid, its remaining validity, and
// the button that slides in the social share panel.
class ShareLinkItem : public CustomItem
{
    Q_OBJECT

public:
    static constexpr int ItemHeight = 164;

    // parent: the list that will hold the entry.
    ShareLinkItem(const HistoryInfo& entry, QWidget* parent);
    ~ShareLinkItem() override;

    int mainId() const { return m_entry.id(); }
    QDateTime time() const { return m_entry.time(); }
    QString link() const { return m_entry.send24Info().url(); }
    QString expiryText() const;
    QString summaryText() const;
    Send24LinkURL* linkLabel() const { return m_link; }
    ShareLinkSelect* sharePanel() const { return m_panel; }
    CustomButton* shareButton() const { return m_shareButton; }

    // "Expired", or the hours and minutes left.
    static QString expiryTextFor(qint64 secondsLeft);

public slots:
    void sharePushed();
    void refreshExpiry();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();

    HistoryInfo m_entry;
    QLabel* m_timeLabel = nullptr;
    QLabel* m_expiryLabel = nullptr;
    QLabel* m_summaryLabel = nullptr;
    Send24LinkURL* m_link = nullptr;
    CustomButton* m_shareButton = nullptr;
    ShareLinkSelect* m_panel = nullptr;
    QTimer m_timer;
};
