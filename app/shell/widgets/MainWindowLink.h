#pragma once

class QWidget;

// The main window as the common widgets reach it. The window belongs to a
// library above them, so it registers itself here when it is built and
// removes itself before it goes; until then there is no main window, and
// dialogs open without a parent.
class MainWindowLink
{
public:
    virtual ~MainWindowLink() = default;

    virtual QWidget* window() = 0;
    // Shows the window when hidden, restores it when minimised, raises and
    // activates it.
    virtual void showAndActivate() = 0;
    // Stops what runs and closes the program the safe way.
    virtual void stopAllAndClose() = 0;

    // The registered link, or null.
    static MainWindowLink* current();
    // Not owned; null removes the registration.
    static void install(MainWindowLink* link);
    // The registered window, or null.
    static QWidget* mainWindow();
};
