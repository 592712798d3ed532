#pragma once

#include <QWidget>

class QPlainTextEdit;

// The read-only comment of a history card; a long one scrolls inside a box
// of at most 100 pixels.
class CommentBar : public QWidget
{
    Q_OBJECT

public:
    CommentBar(const QString& text, QWidget* parent);

    QString text() const { return m_text; }
    QPlainTextEdit* textEdit() const { return m_edit; }

private:
    QString m_text;
    QPlainTextEdit* m_edit;
};
