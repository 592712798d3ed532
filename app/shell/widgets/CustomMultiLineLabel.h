#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

// A word-wrapped plain text whose last visible line is elided when the text
// needs more lines than the widget's height holds. Line breaks in the text
// start new lines.
class CustomMultiLineLabel : public QFrame
{
    Q_OBJECT

public:
    CustomMultiLineLabel(const QString& text, QWidget* parent);
    ~CustomMultiLineLabel() override;

    void setText(const QString& text);
    QString text() const { return m_text; }

    // The lines as the widget draws them at its current size: whole lines
    // while another line fits below, then the rest of the text, its line
    // breaks as spaces, elided at the right into one last line.
    QStringList visibleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
