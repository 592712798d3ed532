#pragma once

#include <Qt>

class QHBoxLayout;
class QWidget;

// Packs one widget into a new margin-free horizontal box; the caller adds the
// box to its own layout, which takes it over. The widget is not owned.
class LayoutWrapper
{
public:
    explicit LayoutWrapper(QWidget* widget);
    ~LayoutWrapper();

    QHBoxLayout* layout() const;

private:
    QWidget* m_widget;
};

// A new horizontal box holding the widget, itself aligned as a layout item as
// given; the caller adds it to its own layout.
QHBoxLayout* wrapInHBoxLayout(QWidget* widget, Qt::Alignment alignment);
