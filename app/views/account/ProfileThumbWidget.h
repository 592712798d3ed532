#pragma once

#include <QPixmap>
#include <QWidget>

class CustomButton;
class CustomClippedPixmap;

// The round profile picture of the settings page with its camera button,
// which lets the user pick a new picture. The settings dialog applies it.
class ProfileThumbWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileThumbWidget(QWidget* parent);

    QPixmap thumb() const { return m_picture; }
    bool isChanged() const { return m_changed; }
    void resetChanged() { m_changed = false; }
    QPixmap shownPixmap() const;

    // The apply step of the settings: a new picture is stored as "self",
    // uploaded as the device's picture and shown in the header.
    void applyChange();

signals:
    void changed();

public slots:
    void cameraPushed();

private:
    CustomClippedPixmap* m_display;
    CustomButton* m_camera;
    QPixmap m_picture;
    bool m_changed = false;
};
