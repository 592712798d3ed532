/*
 * Holds the handler that answers the session-end question. ask() lets the session end (true) when
 * no handler is set.
 */
#include "SessionEndQuery.h"

#include "SessionManagerEndQuery.h"

SessionEndQuery::~SessionEndQuery() = default;

std::unique_ptr<SessionEndQuery> SessionEndQuery::create()
{
    return std::make_unique<SessionManagerEndQuery>();
}

void SessionEndQuery::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool SessionEndQuery::ask() const
{
    return m_handler ? m_handler() : true;
}
