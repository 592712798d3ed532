#pragma once

#include <QWidget>

class QPlainTextEdit;

// The read-only comment of a card; a long one scrolls inside a box of at most
// 100 pixels. A comment that fits is painted by the bar itself: a room holds
// many cards, and a text box each costs much. A click on a painted comment
// puts the text box in its place, so that it can be selected and copied.
class CommentBar : public QWidget
{
    Q_OBJECT

public:
    CommentBar(const QString& text, QWidget* parent);

    // The bar's height for that text, without making one.
    static int heightFor(const QString& text);

    QString text() const { return m_text; }
    // The text box: from the start for a long comment, after the first click
    // for one that fits, null until then.
    QPlainTextEdit* textEdit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void makeTextEdit(int height);

    QString m_text;
    QPlainTextEdit* m_edit = nullptr;
};
