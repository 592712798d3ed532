#pragma once

#include <QWidget>

class CustomButton;

// The rooms panel's welcome page, with the ways to the mobile apps and the
// service's download page.
class SlaveHomeView : public QWidget
{
    Q_OBJECT

public:
    explicit SlaveHomeView(QWidget* parent);

    // Where the three buttons lead.
    static QUrl playStoreUrl();
    static QUrl appStoreUrl();
    static QUrl downloadUrl();

public slots:
    void playPushed();
    void applePushed();
    void webPushed();

protected:
    void paintEvent(QPaintEvent* event) override;
};
