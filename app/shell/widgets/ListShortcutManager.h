#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <memory>

class ListNavigator;
class QWidget;

// One set of list keys for the whole program (Up, Down, Home, End, Page Up,
// Page Down): each key goes to whichever list has the focus, asked in this
// order: the share-link popover, the device list, the rooms panel. The views
// live in libraries above this one, so each registers how to reach it; the
// getter may create the view, as its instance accessor does.
class ListShortcutManager : public QObject
{
    Q_OBJECT

public:
    enum Target
    {
        ShareViewTarget = 0,
        MasterTarget = 1,
        SlaveTarget = 2,
    };
    using Getter = std::function<ListNavigator*()>;

    static ListShortcutManager* instance();
    static void deleteInstance();
    ~ListShortcutManager() override;

    // An empty getter removes the target.
    void setTarget(Target target, Getter getter);

    // Adds the six keys to window as window shortcuts; they live as long as
    // the window and act while this manager exists.
    void install(QWidget* window);

    bool shareViewHasFocus() const;
    bool masterHasFocus() const;
    bool slaveHasFocus() const;

public slots:
    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

private:
    ListShortcutManager();

    bool hasFocus(Target target) const;
    // The view that has the focus, or null.
    ListNavigator* focused() const;

    std::array<Getter, 3> m_targets;

    static std::unique_ptr<ListShortcutManager> s_instance;
};
