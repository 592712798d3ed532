#pragma once

#include <QColor>
#include <QWidget>

// A translucent overlay that dims the window beneath it; its owner places,
// shows and hides it.
class DimEffect : public QWidget
{
    Q_OBJECT

public:
    DimEffect(const QColor& color, QWidget* parent);
    ~DimEffect() override;
};
