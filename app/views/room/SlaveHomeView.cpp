/*
 * Lays out the welcome page from the top down: a two-line greeting, then a picture at its logical
 * size. Three store and site buttons are pinned to the bottom, and each opens its URL through the
 * platform launcher. paintEvent adds a rule above the buttons with a captioned box centred on it.
 */
#include "SlaveHomeView.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "GlobalConfig.h"

#include <platform/Launcher.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

SlaveHomeView::SlaveHomeView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 95, 0, 0);
    layout->setAlignment(Qt::AlignTop);
    auto* welcome = new QLabel(this);
    welcome->setTextFormat(Qt::RichText);
    // Each translated line is HTML-escaped before it goes into the rich-text label, so its
    // characters show as written and only the line break acts as markup.
    welcome->setText(QStringLiteral("<font>%1<br>%2</font>")
                         .arg(tr("Welcome To Parcelora!").toHtmlEscaped(),
                              tr("Now You Can Send Files Across Any Platform.").toHtmlEscaped()));
    welcome->setFont(CustomFont(13).font());
    welcome->setStyleSheet(QStringLiteral("qproperty-alignment: AlignCenter; color:#b2b2b2;"));
    layout->addWidget(welcome, 0, Qt::AlignHCenter);
    layout->addSpacing(45);
    auto* picture = new QLabel(this);
    const QPixmap home(QStringLiteral(":resource/room/home_bg.png"));
    picture->setPixmap(home);
    // Dividing by the device pixel ratio keeps the label at the picture's logical size on
    // high-density screens.
    picture->setFixedSize(home.size() / home.devicePixelRatio());
    layout->addWidget(picture, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 60);
    buttons->setSpacing(16);
    buttons->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    // Each entry describes one button: its normal and pressed images and the slot its click calls,
    // listed in left-to-right order.
    struct Entry
    {
        const char* normal;
        const char* pressed;
        const char* slot;
    };
    for (const Entry& e : {Entry{":resource/room/ic_playstore.png",
                                 ":resource/room/ic_playstore_pressed.png", SLOT(playPushed())},
                           Entry{":resource/room/ic_appstore.png",
                                 ":resource/room/ic_appstore_pressed.png", SLOT(applePushed())},
                           Entry{":resource/room/ic_parcelora.png",
                                 ":resource/room/ic_parcelora_pressed.png", SLOT(webPushed())}}) {
        auto* button = new CustomButton(QLatin1String(e.normal), QLatin1String(e.pressed), this);
        button->setHandCursor(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, SIGNAL(clicked()), this, e.slot);
        buttons->addWidget(button);
    }
    // Stretch 1 gives the button row the remaining height, so its bottom alignment and 60-pixel
    // bottom margin set the buttons just above the foot.
    layout->addLayout(buttons, 1);
}

QUrl SlaveHomeView::playStoreUrl()
{
    return QUrl(QStringLiteral("https://play.google.com/store/apps/details?id=com.parcelora.app"));
}

QUrl SlaveHomeView::appStoreUrl()
{
    return QUrl(QStringLiteral("https://apps.apple.com/app/parcelora/id1000000000"));
}

QUrl SlaveHomeView::downloadUrl()
{
    // The site's base address with the download path appended.
    return QUrl(QString::fromLatin1(GlobalConfig::WebSiteUrl) + QStringLiteral("/download"));
}

void SlaveHomeView::playPushed()
{
    Platform::Launcher::current().openUrl(playStoreUrl());
}

void SlaveHomeView::applePushed()
{
    Platform::Launcher::current().openUrl(appStoreUrl());
}

void SlaveHomeView::webPushed()
{
    Platform::Launcher::current().openUrl(downloadUrl());
}

void SlaveHomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor line(217, 217, 217);
    // The rule sits 148 pixels above the bottom edge.
    const int y = height() - 148;
    painter.setPen(line);
    painter.drawLine(0, y, width(), y);
    const QFont font = CustomFont(10).font();
    const QString caption = tr("Other Platform");
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(caption);
    const int h = metrics.height();
    // The box is centred on the rule and is 5 pixels wider than the caption on each side: an
    // 80-pixel caption gets a 90-pixel box.
    const QRect box((width() - w) / 2 - 5, y - h / 2, w + 10, h);
    painter.fillRect(box, QColor(236, 236, 236));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, caption);
}
