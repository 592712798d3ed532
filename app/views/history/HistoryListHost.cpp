/*
 * Walks the parent widgets upward, starting above the widget, so a host never returns itself.
 */
#include "HistoryListHost.h"

#include <QWidget>

HistoryListHost* HistoryListHost::of(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<HistoryListHost*>(w))
            return host;
    }
    return nullptr;
}
