#pragma once

#include <QObject>

class ParamBase;

// Runs one service request to its end for a caller that waits for the answer
// (registration, password change): the GUI thread joins the task, then
// takes the queued outcome in a local event loop that ends on it or after
// ServiceReplyWait. Callers guard what they touch afterwards: their window
// may have been closed meanwhile.
class SyncTaskRunner : public QObject
{
    Q_OBJECT

public:
    explicit SyncTaskRunner(QObject* parent = nullptr);

    // The last error status (0 when none came).
    int errorCode() const { return m_errorCode; }

signals:
    void quit();

public slots:
    void recvSigFinish(const int& state);
    void recvSigError(const int& state);

protected:
    // True when the request ended in success within the wait.
    bool run(const ParamBase& request);

private:
    bool m_result = false;
    int m_errorCode = 0;
};
