#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

// A clickable text: a mouse release on it shows a short confirmation at the
// cursor (when one is set) and emits clickClipBoard(); the receiver acts, for
// instance by copying the shown key. The text is plain unless a caller asks
// for another format.
class CustomClipBoardLabel : public QWidget
{
    Q_OBJECT

public:
    explicit CustomClipBoardLabel(QWidget* parent);
    ~CustomClipBoardLabel() override;

    void setText(const QString& text);
    QString text() const;
    void setAlignment(Qt::Alignment alignment);
    void setTextFormat(Qt::TextFormat format);
    QFont font() const;
    void setFont(const QFont& font);
    void setStyleSheet(const QString& styleSheet);

    void setToolTipText(const QString& text) { m_toolTipText = text; }
    QString toolTipText() const { return m_toolTipText; }

    // The label that shows the text.
    QLabel* label() const { return m_label; }

signals:
    void clickClipBoard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_label;
    QString m_toolTipText;
};
