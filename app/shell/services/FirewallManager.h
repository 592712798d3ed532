#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Once per start, after the update check: when the firewall keeps other
// machines from the program's local HTTP server and the user has not asked to
// be left alone, asks whether to allow the program through and does so. The
// firewall itself is Platform::Firewall. GUI thread only.
class FirewallManager : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* RuleName = "parcelora";

    static FirewallManager* instance();
    static void deleteInstance();
    ~FirewallManager() override;

    // The start-up check: asks from the event loop when needed.
    void check();
    // True when a rule of the name allows the program and none blocks it, or
    // when nothing filters inbound connections.
    bool isAllowed() const;
    bool ruleExists() const;
    // Adds the rule, or rewrites an existing one; nothing when allow is false.
    void allowProgram(bool allow);

public slots:
    void checkCore();

private:
    FirewallManager();

    QString m_ruleName;

    static std::unique_ptr<FirewallManager> s_instance;
};
