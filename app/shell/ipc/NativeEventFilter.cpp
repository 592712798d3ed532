/*
 * Connects the power and session-end backings to the program. A wake from PowerEvents is forwarded
 * as sendSigResumed, and the session's end question is answered by queryEndSession through a
 * handler set on SessionEndQuery.
 */
#include "NativeEventFilter.h"

#include "PowerEvents.h"
#include "SessionEndQuery.h"

NativeEventFilter::NativeEventFilter()
    : NativeEventFilter(PowerEvents::create(), SessionEndQuery::create())
{
}

NativeEventFilter::NativeEventFilter(std::unique_ptr<PowerEvents> power,
                                     std::unique_ptr<SessionEndQuery> sessionEnd)
    : m_power(std::move(power)), m_sessionEnd(std::move(sessionEnd))
{
    if (m_power)
        connect(m_power.get(), &PowerEvents::resumed, this, &NativeEventFilter::sendSigResumed);
    if (m_sessionEnd)
        m_sessionEnd->setHandler([this] { return queryEndSession(); });
}

NativeEventFilter::~NativeEventFilter()
{
    // The handler captures this, so it is cleared before the owned query outlives the filter's
    // body.
    if (m_sessionEnd)
        m_sessionEnd->setHandler({});
}

bool NativeEventFilter::nativeEventFilter(const QByteArray&, void*, long*)
{
    return false;
}

void NativeEventFilter::setTransferQuestion(TransferQuestion question)
{
    m_transferQuestion = std::move(question);
}

// Answered is set only by NoTransferRuns or CancelAgreed. A declined cancel (2) or any other value
// returns false and leaves it unset, so the next question asks again. With CancelAgreed the
// session is held back while the transfers stop.
bool NativeEventFilter::queryEndSession()
{
    if (m_answered)
        return true;
    emit sendSigShowAndActivate();
    const int answer = m_transferQuestion ? m_transferQuestion() : NoTransferRuns;
    switch (answer) {
    case NoTransferRuns:
        m_answered = true;
        return true;
    case CancelAgreed:
        emit sendSigStopAllAndClose();
        m_answered = true;
        return false;
    default:
        // Declined: the next question asks again.
        return false;
    }
}
