/*
 * Fills itself with the given colour through the palette's window brush, in every colour group.
 */
#include "DimEffect.h"

#include <QPalette>

DimEffect::DimEffect(const QColor& color, QWidget* parent) : QWidget(parent)
{
    QPalette dimmed = palette();
    dimmed.setBrush(QPalette::All, QPalette::Window, QBrush(color, Qt::SolidPattern));
    setAutoFillBackground(true);
    setPalette(dimmed);
}

DimEffect::~DimEffect() = default;
