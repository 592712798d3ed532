#pragma once

#include <QString>
#include <QWidget>

// A counter of the form "done/total unit" in two colours, or "number unit" in
// the second colour. The numbers and units are the program's own (from
// SizeConvertor), never text from a peer. It paints its text itself: a list
// may hold thousands of these, and a rich-text label keeps a whole text
// document for each.
class CustomPairNumLabel : public QWidget
{
    Q_OBJECT

public:
    explicit CustomPairNumLabel(QWidget* parent);
    ~CustomPairNumLabel() override;

    // Colours as 0xRRGGBB.
    void setFirstColor(int rgb) { m_firstColor = rgb; }
    void setSecondColor(int rgb) { m_secondColor = rgb; }

    void setNumText(const QString& number, const QString& unit);
    void setPairText(const QString& done, const QString& total, const QString& unit);

    // The counter as rich text, colours included.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showRuns(const QString& first, int firstColor, const QString& second, int secondColor);

    QString m_text;
    QString m_first;
    QString m_second;
    int m_shownFirstColor = 0;
    int m_shownSecondColor = 0;
    int m_firstColor = 0;
    int m_secondColor = 0;
};
