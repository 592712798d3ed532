#pragma once

#include <QByteArray>
#include <QTcpServer>

namespace UpdaterTest {

// A one-answer HTTP server for what nginx will not do: it answers every
// request with the given bytes and then closes the connection, so an answer
// can promise more body than it sends. Runs on the test's event loop.
class RawHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit RawHttpServer(QByteArray answer, QObject* parent = nullptr);

    QString url(const QString& path) const;

private slots:
    void answer();

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

} // namespace UpdaterTest
