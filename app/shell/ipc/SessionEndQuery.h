#pragma once

#include <QObject>

#include <functional>
#include <memory>

// The desktop session's question before it logs off or shuts down: may it
// end now? The Linux backing (SessionManagerEndQuery) takes the question from
// the session manager; tests ask it themselves.
class SessionEndQuery : public QObject
{
    Q_OBJECT

public:
    // Answers the question: true lets the session end, false asks it to stay.
    using Handler = std::function<bool()>;

    ~SessionEndQuery() override;

    // The Linux backing, on the running application's session manager.
    static std::unique_ptr<SessionEndQuery> create();

    void setHandler(Handler handler);

protected:
    SessionEndQuery() = default;

    // The handler's answer; true without a handler.
    bool ask() const;

private:
    Handler m_handler;
};
