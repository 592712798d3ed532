#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace Platform {

// The machine's firewall, as far as the program needs it: whether inbound
// connections to its local HTTP server are filtered at all, the inbound rules
// of a name, and allowing the program through. The Linux backing filters
// nothing: the desktop lets a user's program listen without a per-program
// rule, so there is never anything to allow. Tests install a fake.
class Firewall
{
public:
    enum class Action
    {
        Allow,
        Block
    };

    virtual ~Firewall() = default;

    // False when no firewall filters inbound connections to the program.
    virtual bool filtersInbound() = 0;
    // The actions of the inbound rules with this name, in the order the
    // firewall lists them; empty when there is no such rule.
    virtual QList<Action> ruleActions(const QString& ruleName) = 0;
    // Allows inbound connections to the program (one path, however it is
    // spelled) under a rule of this name: adds the rule, or with
    // replaceExisting rewrites the existing one to inbound, allow, this
    // program, enabled. The firewall may ask the user for the right to do so;
    // the outcome is not waited for.
    virtual void allowProgram(const QString& ruleName, const QString& programPath,
                              bool replaceExisting) = 0;

    static Firewall& current();
    // Replaces the backing; an empty pointer restores the Linux one.
    static void install(std::unique_ptr<Firewall> replacement);
};

} // namespace Platform
