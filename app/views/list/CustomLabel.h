#pragma once

#include <QLabel>
#include <QString>

// A single-line plain-text label that shows its full text cut at the right
// with an ellipsis when the label is narrower than the text.
class CustomLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CustomLabel(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    // Nothing is shown until the first resize.
    explicit CustomLabel(const QString& text, QWidget* parent = nullptr,
                         Qt::WindowFlags f = Qt::WindowFlags());
    ~CustomLabel() override;

    QString fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    // Re-elides for the current width, for callers that fixed the width.
    void updateElidedText();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_fullText;
};
