#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPushButton>

class QLayout;

// The push button of every view. Either an ordinary QPushButton (usually with
// a style sheet), or, in pixmap mode, a button that paints itself from up to
// four background pictures (normal, hover, disabled, pressed) and four text
// pictures placed beside, below or over the background. In both modes it
// emits clicked() only when the left button is released over it.
class CustomButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CustomButton(QWidget* parent);
    CustomButton(const QString& text, QWidget* parent);
    // Picture constructors: paths of resource pictures; the button takes the
    // size of the normal picture. Missing states reuse the others: pressed
    // shows hover, disabled shows normal.
    CustomButton(const QString& normal, const QString& hover, QWidget* parent);
    CustomButton(const QString& normal, const QString& hover, const QString& disabled,
                 QWidget* parent);
    CustomButton(const QString& normal, const QString& hover, const QString& disabled,
                 const QString& pressed, QWidget* parent);
    ~CustomButton() override;

    void setHandCursor(bool on) { m_handCursor = on; }

    // Both end pixmap mode.
    void setText(const QString& text);
    void setStyleSheet(const QString& styleSheet);

    // Renders the text into the four state pictures and fixes the button to
    // the size of background and text together. alignment: Qt::AlignRight
    // (text right of the background), Qt::AlignBottom (below it) or
    // Qt::AlignCenter (over it); spacing is the gap between them and may be
    // negative to place the text over the background.
    void setTextPixmaps(const QString& text, const QFont& font, const QColor& normal,
                        const QColor& hover, const QColor& disabled, const QColor& pressed,
                        int alignment, int spacing);
    void setTextPixmaps(const QString& text, const QFont& font, const QColor& normal,
                        const QColor& hover, const QColor& disabled, int alignment, int spacing);
    void setTextPixmaps(const QString& text, const QFont& font, const QColor& normal,
                        const QColor& hover, int alignment, int spacing);

    // A new horizontal box holding this button, aligned as a layout item as
    // given; the caller adds it to its own layout, which takes it over.
    QLayout* wrapInHBoxLayout(Qt::Alignment alignment);

    bool isPixmapMode() const { return m_pixmapMode; }
    bool isPressedLook() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadPictures(const QString& normal, const QString& hover, const QString& disabled,
                      const QString& pressed);
    QSize contentSize() const;

    int m_alignment = Qt::AlignCenter;
    int m_spacing = 0;
    bool m_pixmapMode = false;
    bool m_pressed = false;
    QPixmap m_normalBackground;
    QPixmap m_hoverBackground;
    QPixmap m_disabledBackground;
    QPixmap m_pressedBackground;
    QPixmap m_hoverText;
    QPixmap m_normalText;
    QPixmap m_disabledText;
    QPixmap m_pressedText;
    bool m_hovered = false;
    bool m_handCursor = false;
};
