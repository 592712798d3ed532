#pragma once

#include <QWidget>

class QPlainTextEdit;

// The read-only comment of a history card; a long one scrolls inside a box
// of at most 100 pixels. A comment that fits is painted by the bar itself: a
// room holds many cards, and a text box each costs much.
class CommentBar : public QWidget
{
    Q_OBJECT

public:
    CommentBar(const QString& text, QWidget* parent);

    // The bar's height for that text, without making one.
    static int heightFor(const QString& text);

    QString text() const { return m_text; }
    // The scrolling box of a long comment, null for one that fits.
    QPlainTextEdit* textEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QPlainTextEdit* m_edit = nullptr;
};
