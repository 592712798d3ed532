#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

class NativeEventFilter;

namespace Platform {
class InstanceLock;
}

// The program's application object: it holds the single-instance lock, sets
// the organisation and application names and the version, loads the font
// files beside the program (those of other languages than the system's once
// asked to) and the translation catalogue of the system language, and
// carries the application-wide quit flag.
class SingleAppInstance : public QApplication
{
    Q_OBJECT

public:
    static constexpr const char* InstanceKey = "parcelora";
    // The installed desktop entry's name, without ".desktop".
    static constexpr const char* DesktopFileName = "parcelora";

    // QApplication's own argument processing updates `argc`; both must stay
    // valid for the object's life.
    SingleAppInstance(int& argc, char** argv);
    ~SingleAppInstance() override;

    // Takes the single-instance lock; true when this process is the first
    // instance. The lock is held until the object is destroyed.
    bool isFirstInstance();
    // The first instance's start is over: it takes the requests of later
    // starts from now on. Until then, a later start that finds nobody
    // listening learns that the first instance is still starting, and
    // after it, that it is on its way out.
    void noteStarted();
    // For a later start: whether the instance that holds the lock has not
    // finished its start.
    bool isFirstInstanceStarting() const;
    // The program has stored all it keeps and is about to end: a later start
    // may run in its place from now on, while the process still ends (the
    // kernel may hold it until a drive that stopped answering takes the last
    // flush of a file it had open).
    void letGoOfInstanceLock();

    // Sets the quit flag and asks the event loop to end.
    static void quitApplication();
    static bool isQuitting();
    // The application's answers to power and session events; it lives as
    // long as the application object.
    NativeEventFilter* nativeEventFilter() const { return m_nativeEventFilter.get(); }

    // A font of the default family (Roboto when its files loaded, else empty).
    static QFont defaultFont();

    // The font files loaded from the "font" folder beside the program, in
    // this order.
    static QStringList fontFileNames();

public slots:
    // Adds the font files that the start left for later: those of the
    // languages other than the system's. Later calls do nothing.
    void loadRemainingFonts();

private:
    // Must run before the application object is made.
    static void disableFallbackSessionManagement();
    void setApplicationInfo();
    void loadFonts();
    void installTranslation();
    static QString translationPath();

    std::unique_ptr<Platform::InstanceLock> m_instanceLock;
    std::unique_ptr<NativeEventFilter> m_nativeEventFilter;
    QStringList m_remainingFonts;
    bool m_quitting = false;

    static SingleAppInstance* s_app;
    static QString s_defaultFontFamily;
};
