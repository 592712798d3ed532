/*
 * Turns six window shortcuts into movement calls on whichever registered list view reports the
 * focus, through one process-wide manager. Views register a getter per target with setTarget, and
 * install binds each key on a window to a slot here. Each slot asks focused() for the first view,
 * in target order, whose hasListFocus is true, and forwards the move to it. When no view has the
 * focus, the key does nothing.
 */
#include "ListShortcutManager.h"

#include "ListNavigator.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

std::unique_ptr<ListShortcutManager> ListShortcutManager::s_instance;

ListShortcutManager* ListShortcutManager::instance()
{
    // Created on first use; deleteInstance destroys it, and the next call creates a fresh one with
    // no targets.
    if (!s_instance)
        s_instance.reset(new ListShortcutManager());
    return s_instance.get();
}

void ListShortcutManager::deleteInstance()
{
    s_instance.reset();
}

ListShortcutManager::ListShortcutManager() : QObject(nullptr) {}

ListShortcutManager::~ListShortcutManager() = default;

void ListShortcutManager::setTarget(Target target, Getter getter)
{
    m_targets[target] = std::move(getter);
}

void ListShortcutManager::install(QWidget* window)
{
    static const struct
    {
        const char* key;
        const char* slot;
    } kKeys[] = {
        {"Up", SLOT(moveUp())},   {"Down", SLOT(moveDown())},   {"Home", SLOT(moveHome())},
        {"End", SLOT(moveEnd())}, {"PgUp", SLOT(movePageUp())}, {"PgDown", SLOT(movePageDown())},
    };
    for (const auto& entry : kKeys) {
        auto* shortcut =
            new QShortcut(QKeySequence(QLatin1String(entry.key), QKeySequence::NativeText), window);
        // Window context: the key fires while any widget of that window has the focus, and the
        // focused view is then chosen here.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, SIGNAL(activated()), this, entry.slot);
    }
}

bool ListShortcutManager::hasFocus(Target target) const
{
    // An unset or emptied target counts as not focused, without calling anything.
    if (!m_targets[target])
        return false;
    // Calling the getter may create the view.
    const ListNavigator* view = m_targets[target]();
    return view && view->hasListFocus();
}

bool ListShortcutManager::shareViewHasFocus() const
{
    return hasFocus(ShareViewTarget);
}

bool ListShortcutManager::masterHasFocus() const
{
    return hasFocus(MasterTarget);
}

bool ListShortcutManager::slaveHasFocus() const
{
    return hasFocus(SlaveTarget);
}

ListNavigator* ListShortcutManager::focused() const
{
    // The array is indexed by Target, so the share view (0) is asked before the master (1) and the
    // slave (2), and the first focused one wins.
    for (const Getter& getter : m_targets) {
        if (!getter)
            continue;
        ListNavigator* view = getter();
        if (view && view->hasListFocus())
            return view;
    }
    return nullptr;
}

void ListShortcutManager::moveUp()
{
    if (ListNavigator* view = focused())
        view->moveUp();
}

void ListShortcutManager::moveDown()
{
    if (ListNavigator* view = focused())
        view->moveDown();
}

void ListShortcutManager::moveHome()
{
    if (ListNavigator* view = focused())
        view->moveHome();
}

void ListShortcutManager::moveEnd()
{
    if (ListNavigator* view = focused())
        view->moveEnd();
}

void ListShortcutManager::movePageUp()
{
    if (ListNavigator* view = focused())
        view->movePageUp();
}

void ListShortcutManager::movePageDown()
{
    if (ListNavigator* view = focused())
        view->movePageDown();
}
