#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

// The share-link button: idle, uploading (an animation) or warning (an
// unfinished share link is still valid), each in a normal, focus and
// pressed look. The home card's button opens the shared-links popover; the
// popover's own button, on its tab, closes it.
class ShareState : public QWidget
{
    Q_OBJECT

public:
    enum State
    {
        Idle = 0,
        Uploading = 1,
        Unfinished = 2,
    };
    enum Look
    {
        Normal = 0,
        Focus = 1,
        Pressed = 2,
    };

    ShareState(bool inPopover, QWidget* parent);
    ~ShareState() override;

    int state() const { return m_state; }
    int look() const { return m_look; }
    // The one icon on show.
    QWidget* visibleIcon() const;

public slots:
    void stateUpdate();
    void recvStateUpdated(const QString& devId);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildIcons();
    void refreshIcons();

    bool m_inPopover;
    int m_state = Idle;
    int m_look = Normal;
    // By state, then look.
    QList<QWidget*> m_icons;
    QTimer m_timer;
};
