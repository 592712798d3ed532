#pragma once

#include <QString>

class QWidget;

// What a history card needs of the list that holds it: which room it is in
// (an empty device id for the shared-links list) and a way to have the date
// lines rebuilt after it removed itself. The lists implement it; a card finds
// it among its ancestors.
class HistoryListHost
{
public:
    virtual ~HistoryListHost() = default;

    virtual QString roomDeviceId() const = 0;
    virtual bool isShareLinkList() const = 0;
    virtual void refreshDateLinesLater() = 0;

    // The nearest ancestor of the widget that is a host, or null.
    static HistoryListHost* of(const QWidget* widget);
};
