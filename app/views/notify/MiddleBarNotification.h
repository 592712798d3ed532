#pragma once

#include "NotificationInfo.h"

#include <QWidget>

// The card's comment, file count and total size, and the thumbnail.
class MiddleBarNotification : public QWidget
{
    Q_OBJECT

public:
    MiddleBarNotification(const NotificationInfo& info, QWidget* parent);
};
