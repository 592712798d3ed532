/*
 * Builds the header's profile widget as one shared instance: a 27-pixel picture and a white name
 * label in one row. Both are filled from the global config's profile and the stored "self"
 * picture. A left click replaces any earlier account menu with a new one placed below the widget.
 */
#include "UserInfoWidget.h"

#include "CustomClippedPixmap.h"
#include "CustomFont.h"
#include "GlobalConfig.h"
#include "LogoutWidget.h"
#include "ThumbWriter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

UserInfoWidget* UserInfoWidget::s_instance = nullptr;

UserInfoWidget* UserInfoWidget::instance(QWidget* parent)
{
    // Once the instance exists, the parent given to later calls is ignored.
    if (!s_instance)
        s_instance = new UserInfoWidget(parent);
    return s_instance;
}

void UserInfoWidget::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

UserInfoWidget::UserInfoWidget(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignVCenter);

    m_picture = new CustomClippedPixmap(this);
    m_picture->setFixedSize(27, 27);
    row->addWidget(m_picture);
    row->addSpacing(5);

    m_name = new QLabel(this);
    // A name the user typed or the service sent: never markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 255, 255) }"));
    m_name->setFont(CustomFont(9).font());
    m_name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_name->setMaximumWidth(140);
    row->addWidget(m_name);
    row->addSpacing(25);

    updateInfo();
}

UserInfoWidget::~UserInfoWidget()
{
    delete m_menu;
    // Clears the static pointer when the widget is destroyed some other way, such as by its
    // parent, so instance() then makes a new one.
    if (s_instance == this)
        s_instance = nullptr;
}

void UserInfoWidget::updateInfo()
{
    m_profileName = GlobalConfig::instance()->getProfile();
    // Elides at 100 pixels although the label may grow to 140, so a long name ends in an ellipsis
    // at 100 pixels.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(m_profileName, Qt::ElideRight, 100));
    updatePicture();
}

void UserInfoWidget::updatePicture()
{
    QPixmap picture = ThumbWriter::instance()->read(QString::fromLatin1(ThumbWriter::SelfId));
    // Falls back to the bundled placeholder when no stored picture can be read.
    if (picture.isNull())
        picture = QPixmap(QStringLiteral(":resource/common/icon_profile_no.png"));
    m_picture->setPixmap(picture);
}

QString UserInfoWidget::shownName() const
{
    return m_name->text();
}

QPixmap UserInfoWidget::shownPixmap() const
{
    return m_picture->pixmap();
}

void UserInfoWidget::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    update();
    QWidget::enterEvent(event);
}

void UserInfoWidget::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    update();
    QWidget::leaveEvent(event);
}

void UserInfoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // m_menu is a QPointer, so it is already null when the menu was destroyed elsewhere, and the
    // delete then does nothing.
    delete m_menu;
    // The menu's origin goes 56 pixels left of the widget's centre and 38 below its top, in screen
    // coordinates.
    m_menu = new LogoutWidget(mapToGlobal(QPoint(width() / 2 - 56, 38)), this);
    m_menu->popUp();
}

void UserInfoWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The arrow sits 12 pixels in from the right edge and starts 8 pixels above the vertical
    // middle.
    painter.drawPixmap(width() - 12, height() / 2 - 8,
                       QPixmap(QStringLiteral(":resource/master/ic_profile_arrow.png")));
    QWidget::paintEvent(event);
}
