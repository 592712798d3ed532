/*
 * Implements both modes of the button. Outside pixmap mode it defers to QPushButton and any style
 * sheet. In pixmap mode it picks one background and one text picture by state and draws them
 * itself. The picture constructors and setTextPixmaps switch pixmap mode on; setText and
 * setStyleSheet switch it off. Hover comes from Enter and Leave events, the pressed look from the
 * mouse handlers and enablement from the widget. paintEvent checks them in that order of priority:
 * disabled, then pressed, then hovered, then normal.
 */
#include "CustomButton.h"

#include "LayoutWrapper.h"
#include "TextPixmapMaker.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CustomButton::CustomButton(QWidget* parent) : QPushButton(parent) {}

CustomButton::CustomButton(const QString& text, QWidget* parent) : QPushButton(parent)
{
    QAbstractButton::setText(text);
}

CustomButton::CustomButton(const QString& normal, const QString& hover, QWidget* parent)
    : QPushButton(parent)
{
    loadPictures(normal, hover, normal, hover);
}

CustomButton::CustomButton(const QString& normal, const QString& hover, const QString& disabled,
                           QWidget* parent)
    : QPushButton(parent)
{
    loadPictures(normal, hover, disabled, hover);
}

CustomButton::CustomButton(const QString& normal, const QString& hover, const QString& disabled,
                           const QString& pressed, QWidget* parent)
    : QPushButton(parent)
{
    loadPictures(normal, hover, disabled, pressed);
}

CustomButton::~CustomButton() = default;

void CustomButton::loadPictures(const QString& normal, const QString& hover,
                                const QString& disabled, const QString& pressed)
{
    m_normalBackground.load(normal);
    m_hoverBackground.load(hover);
    m_disabledBackground.load(disabled);
    m_pressedBackground.load(pressed);
    // A path that fails to load leaves a null pixmap; if that is the normal picture, the button
    // gets a 0x0 size.
    setFixedSize(m_normalBackground.size());
    m_pixmapMode = true;
}

void CustomButton::setText(const QString& text)
{
    m_pixmapMode = false;
    QAbstractButton::setText(text);
}

void CustomButton::setStyleSheet(const QString& styleSheet)
{
    m_pixmapMode = false;
    QWidget::setStyleSheet(styleSheet);
}

void CustomButton::setTextPixmaps(const QString& text, const QFont& font, const QColor& normal,
                                  const QColor& hover, const QColor& disabled,
                                  const QColor& pressed, int alignment, int spacing)
{
    // Backgrounds are kept, so the text is placed relative to the pictures the constructor loaded,
    // or to a null background on a button built without them.
    m_pixmapMode = true;
    TextPixmapMaker* maker = TextPixmapMaker::instance();
    m_normalText = maker->makePixmap(text, font, normal);
    m_hoverText = maker->makePixmap(text, font, hover);
    m_disabledText = maker->makePixmap(text, font, disabled);
    m_pressedText = maker->makePixmap(text, font, pressed);
    // Drawn as pictures, the text still names the button to assistive tools.
    setAccessibleName(text);
    m_alignment = alignment;
    m_spacing = spacing;
    // contentSize reads m_alignment and m_spacing, so it must come after both are set.
    setFixedSize(contentSize());
}

void CustomButton::setTextPixmaps(const QString& text, const QFont& font, const QColor& normal,
                                  const QColor& hover, const QColor& disabled, int alignment,
                                  int spacing)
{
    setTextPixmaps(text, font, normal, hover, disabled, hover, alignment, spacing);
}

void CustomButton::setTextPixmaps(const QString& text, const QFont& font, const QColor& normal,
                                  const QColor& hover, int alignment, int spacing)
{
    setTextPixmaps(text, font, normal, hover, normal, hover, alignment, spacing);
}

QLayout* CustomButton::wrapInHBoxLayout(Qt::Alignment alignment)
{
    return ::wrapInHBoxLayout(this, alignment);
}

QSize CustomButton::contentSize() const
{
    const QSize background = m_normalBackground.size();
    const QSize text = m_normalText.size();
    switch (m_alignment) {
    case Qt::AlignRight:
        // Example: a 20x20 background, a 60x14 text and spacing 4 give 84x20; with spacing below 1
        // only the background's width counts.
        return QSize(background.width() + (m_spacing >= 1 ? m_spacing + text.width() : 0),
                     std::max(background.height(), text.height()));
    case Qt::AlignBottom:
        return QSize(std::max(background.width(), text.width()),
                     background.height() + (m_spacing >= 1 ? m_spacing + text.height() : 0));
    case Qt::AlignCenter:
        return QSize(std::max(background.width(), text.width()),
                     std::max(background.height(), text.height()));
    // Any other alignment gives a 0x0 button, and paintEvent then draws both pictures at the
    // top-left corner.
    default:
        return QSize(0, 0);
    }
}

bool CustomButton::event(QEvent* event)
{
    // Outside pixmap mode the hover look is left to QPushButton and the style sheet.
    if (!m_pixmapMode)
        return QPushButton::event(event);
    if (event->type() == QEvent::Enter)
        m_hovered = true;
    else if (event->type() == QEvent::Leave)
        m_hovered = false;
    else
        return QPushButton::event(event);
    // The base call also dispatches to enterEvent and leaveEvent below, which set the cursor.
    const bool result = QPushButton::event(event);
    // Scheduled, not painted now: a button shown under the pointer gets its
    // enter event while the list that shows it may be painting.
    update();
    return result;
}

void CustomButton::mousePressEvent(QMouseEvent*)
{
    // QPushButton's handler is not called, so its down state never changes and pressed() is not
    // emitted; repaint shows the pressed picture at once.
    m_pressed = true;
    repaint();
}

void CustomButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    repaint();
    if (event->button() != Qt::LeftButton)
        return;
    // The pointer is checked at release, so pressing, dragging off and releasing outside emits
    // nothing; any button's release clears the pressed look first.
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        emit clicked(false);
}

void CustomButton::enterEvent(QEvent* event)
{
    // The cursor changes only when setHandCursor(true) was called.
    if (m_handCursor)
        setCursor(Qt::PointingHandCursor);
    QPushButton::enterEvent(event);
}

void CustomButton::leaveEvent(QEvent* event)
{
    if (m_handCursor)
        setCursor(Qt::ArrowCursor);
    QPushButton::leaveEvent(event);
}

void CustomButton::paintEvent(QPaintEvent* event)
{
    if (!m_pixmapMode) {
        QPushButton::paintEvent(event);
        return;
    }
    const QPixmap* background = &m_normalBackground;
    const QPixmap* text = &m_normalText;
    if (!isEnabled()) {
        background = &m_disabledBackground;
        text = &m_disabledText;
    } else if (m_pressed) {
        background = &m_pressedBackground;
        text = &m_pressedText;
    } else if (m_hovered) {
        background = &m_hoverBackground;
        text = &m_hoverText;
    }

    // Positions come from the normal pictures, so the states never shift.
    const int w = width();
    const int h = height();
    const QSize bg = m_normalBackground.size();
    const QSize tx = m_normalText.size();
    QPoint backgroundAt(0, 0);
    QPoint textAt(0, 0);
    switch (m_alignment) {
    case Qt::AlignRight:
        backgroundAt = QPoint(0, (h - bg.height()) / 2);
        // Example: a 40-high button, a 20x20 background and a 60x14 text with spacing 4 put the
        // background at (0,10) and the text at (24,13).
        textAt = QPoint(bg.width() + m_spacing, (h - tx.height()) / 2);
        break;
    case Qt::AlignBottom:
        backgroundAt = QPoint((w - bg.width()) / 2, 0);
        textAt = QPoint((w - tx.width()) / 2, bg.height() + m_spacing);
        break;
    case Qt::AlignCenter:
        backgroundAt = QPoint((w - bg.width()) / 2, (h - bg.height()) / 2);
        textAt = QPoint((w - tx.width()) / 2, (h - tx.height()) / 2);
        break;
    default:
        break;
    }

    QPainter painter(this);
    // Null pictures are skipped, such as the text pictures of a button that has only backgrounds.
    if (!background->isNull())
        painter.drawPixmap(backgroundAt, *background);
    if (!text->isNull())
        painter.drawPixmap(textAt, *text);
}
