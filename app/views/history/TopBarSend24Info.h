#pragma once

#include <QTimer>
#include <QWidget>

class CustomButton;
class HistoryInfo;
class QLabel;

// The header of a share link in the shared-links list: the time the link
// stays valid, centred, and at its left the button that opens the social
// share panel of the row, while the link is valid.
class TopBarSend24Info : public QWidget
{
    Q_OBJECT

public:
    // info: the entry as the enclosing header holds it; it outlives this bar.
    TopBarSend24Info(const HistoryInfo* info, QWidget* parent);

    // "Expired", else the hours and minutes left, however many hours.
    static QString expiryText(int seconds);

    QLabel* expiryLabel() const { return m_expiryLabel; }
    CustomButton* shareButton() const { return m_shareButton; }

public slots:
    void expUpdate();

private slots:
    void sharePushed();

private:
    int remainSecs() const;

    QLabel* m_expiryLabel = nullptr;
    CustomButton* m_shareButton = nullptr;
    const HistoryInfo* m_info;
    QTimer m_timer;
};
