#include "CustomPairNumLabel.h"

#include "CustomFont.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
QString colourText(int rgb)
{
    return QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0'));
}
} // namespace

CustomPairNumLabel::CustomPairNumLabel(QWidget* parent) : QWidget(parent), m_label(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setTextFormat(Qt::RichText);
    m_label->setFont(CustomFont(8.0, false, false).font());
    layout->addWidget(m_label, 0, Qt::AlignLeft);
}

CustomPairNumLabel::~CustomPairNumLabel() = default;

void CustomPairNumLabel::setNumText(const QString& number, const QString& unit)
{
    m_label->setText(
        QStringLiteral("<font color=\"#%1\">%2 %3</font>")
            .arg(colourText(m_secondColor), number.toHtmlEscaped(), unit.toHtmlEscaped()));
}

void CustomPairNumLabel::setPairText(const QString& done, const QString& total, const QString& unit)
{
    m_label->setText(
        QStringLiteral("<font color=\"#%1\">%2</font>")
            .arg(colourText(m_firstColor), done.toHtmlEscaped()) +
        QStringLiteral("<font color=\"#%1\">/%2 %3</font>")
            .arg(colourText(m_secondColor), total.toHtmlEscaped(), unit.toHtmlEscaped()));
}

QString CustomPairNumLabel::text() const
{
    return m_label->text();
}
