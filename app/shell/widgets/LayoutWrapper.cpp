/*
 * Builds new horizontal boxes around one widget; each box goes to the caller, while the wrapper
 * keeps only the widget pointer.
 */
#include "LayoutWrapper.h"

#include <QHBoxLayout>
#include <QWidget>

LayoutWrapper::LayoutWrapper(QWidget* widget) : m_widget(widget) {}

LayoutWrapper::~LayoutWrapper() = default;

QHBoxLayout* LayoutWrapper::layout() const
{
    auto* box = new QHBoxLayout;
    // Margins are zeroed only here; the box from wrapInHBoxLayout keeps the style's default
    // margins.
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_widget, 0);
    return box;
}

QHBoxLayout* wrapInHBoxLayout(QWidget* widget, Qt::Alignment alignment)
{
    auto* box = new QHBoxLayout;
    box->addWidget(widget, 0);
    box->setAlignment(alignment);
    return box;
}
