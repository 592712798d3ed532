#pragma once

#include <QString>
#include <QWidget>

class CustomClipBoardLabel;
class Send24Info;

// The blue, underlined share link of a transfer card: a click copies it.
// A stored link turns grey at its expiry and then copies nothing.
class Send24LinkURL : public QWidget
{
    Q_OBJECT

public:
    // Empty until setKey.
    explicit Send24LinkURL(QWidget* parent);
    // A stored share link, live until its expiry time.
    Send24LinkURL(const Send24Info& record, QWidget* parent);

    void setKey(const QString& text);
    bool isExpired() const { return m_expired; }
    CustomClipBoardLabel* label() const { return m_label; }

public slots:
    void clickClipBoard();
    void expired();

private:
    void build();
    void show(const QString& text, bool expired);

    CustomClipBoardLabel* m_label;
    QString m_url;
    bool m_expired = false;
};
