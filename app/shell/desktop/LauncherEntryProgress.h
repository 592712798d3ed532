#pragma once

#include "TaskbarProgress.h"

#include <QDBusConnection>
#include <QString>

// The progress of the program's launcher entry as docks and task managers
// read it: the "Update" signal of com.canonical.Unity.LauncherEntry on the
// session bus, with "progress" (0.0 to 1.0) and "progress-visible". A signal
// goes out only when what a dock shows changes (the progress of a hidden
// indicator shows nowhere). Without a session bus nothing is sent.
class LauncherEntryProgress : public TaskbarProgress
{
public:
    // The desktop file that names the program's entry.
    static constexpr const char* AppUri = "application://parcelora.desktop";
    static constexpr const char* Path = "/com/tolquin/parcelora/launcherentry";
    static constexpr const char* Interface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* Signal = "Update";

    LauncherEntryProgress(const QDBusConnection& bus, const QString& appUri);

    void setVisible(bool visible) override;
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;

private:
    void announce();

    QDBusConnection m_bus;
    QString m_appUri;
    bool m_visible = false;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    // What the last signal said; nothing before the first.
    bool m_announced = false;
    bool m_announcedVisible = false;
    double m_announcedProgress = 0.0;
};
