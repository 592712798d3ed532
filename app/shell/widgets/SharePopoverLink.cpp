/*
 * Keeps the registered popover link in a file-level pointer, and routes restore and message
 * parenting through it when it is set.
 */
#include "SharePopoverLink.h"

#include "MainWindowLink.h"

#include <QWidget>

namespace {
SharePopoverLink* g_link = nullptr;
} // namespace

SharePopoverLink* SharePopoverLink::current()
{
    return g_link;
}

void SharePopoverLink::install(SharePopoverLink* link)
{
    g_link = link;
}

void SharePopoverLink::restore()
{
    if (g_link)
        g_link->restoreIfVisible();
}

QWidget* SharePopoverLink::messageParent()
{
    // A null or hidden popover falls back to the main window, which is itself null while none is
    // registered.
    if (g_link && g_link->popover() && g_link->popover()->isVisible())
        return g_link->popover();
    return MainWindowLink::mainWindow();
}
