#pragma once

#include <QWidget>

class QLabel;

// A counter of the form "done/total unit" in two colours, or "number unit" in
// the second colour. The numbers and units are the program's own (from
// SizeConvertor), never text from a peer.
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

    QString text() const;

private:
    QLabel* m_label;
    int m_firstColor = 0;
    int m_secondColor = 0;
};
