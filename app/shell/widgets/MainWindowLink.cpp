/*
 * Keeps the registered main-window link in one file-level pointer that install overwrites and the
 * readers only return.
 */
#include "MainWindowLink.h"

namespace {
MainWindowLink* g_link = nullptr;
} // namespace

MainWindowLink* MainWindowLink::current()
{
    return g_link;
}

void MainWindowLink::install(MainWindowLink* link)
{
    g_link = link;
}

QWidget* MainWindowLink::mainWindow()
{
    return g_link ? g_link->window() : nullptr;
}
