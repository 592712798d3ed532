/*
 * Decides once per start whether to ask about the firewall, then asks from the event loop. It
 * saves the "Don't show" choice and adds or rewrites the program's rule after a Yes.
 */
#include "FirewallManager.h"

#include "AllowFirewallWidget.h"
#include "GlobalConfig.h"

#include <platform/Firewall.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

using Platform::Firewall;

std::unique_ptr<FirewallManager> FirewallManager::s_instance;

FirewallManager* FirewallManager::instance()
{
    if (!s_instance)
        s_instance.reset(new FirewallManager());
    return s_instance.get();
}

void FirewallManager::deleteInstance()
{
    s_instance.reset();
}

FirewallManager::FirewallManager() : m_ruleName(QString::fromLatin1(RuleName)) {}

FirewallManager::~FirewallManager() = default;

void FirewallManager::check()
{
    if (isAllowed())
        return;
    if (GlobalConfig::instance()->getDontShowFirewallAsk())
        return;
    // The zero-delay timer defers the modal dialog until the event loop runs, instead of blocking
    // the caller.
    QTimer::singleShot(0, this, SLOT(checkCore()));
}

bool FirewallManager::isAllowed() const
{
    Firewall& firewall = Firewall::current();
    if (!firewall.filtersInbound())
        return true;
    // One blocking rule of the name outweighs any number that allow.
    bool allowed = false;
    // Example: actions {Allow, Allow} give true, {Allow, Block} give false, and no rules at all
    // give false.
    for (Firewall::Action action : firewall.ruleActions(m_ruleName)) {
        if (action == Firewall::Action::Block)
            return false;
        allowed = true;
    }
    return allowed;
}

bool FirewallManager::ruleExists() const
{
    return !Firewall::current().ruleActions(m_ruleName).isEmpty();
}

void FirewallManager::allowProgram(bool allow)
{
    if (!allow)
        return;
    // The program that is running, not a path from the settings: a stored
    // path could name any other program.
    const QString program = QCoreApplication::applicationFilePath();
    // The last argument tells the firewall whether a rule of the name is already there to be
    // rewritten.
    Firewall::current().allowProgram(m_ruleName, program, ruleExists());
}

void FirewallManager::checkCore()
{
    // exec() runs a nested event loop in which deleteInstance may destroy this object; the guard
    // notices that.
    QPointer<FirewallManager> self(this);
    AllowFirewallWidget question(nullptr);
    question.exec();
    if (!self)
        return;
    // The box's state is saved even after Escape or a closed window; only a pressed button may
    // change the firewall.
    GlobalConfig::instance()->setDontShowFirewallAsk(question.isDontShowChecked());
    if (question.isAnswered())
        allowProgram(question.isYesPushed());
}
