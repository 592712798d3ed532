#pragma once

#include <QMetaType>
#include <QString>

// One file of a transfer. The id identifies the file within its list: the
// core's file-state address for a live transfer, the row position in
// hexadecimal for a file read back from the history.
class TransFileState
{
public:
    // What the file is doing: 1 waiting (no bytes moving), 2 moving through a
    // transfer server, 3 peer to peer with this side connecting, 4 peer to
    // peer with the peer connecting, 5 complete.
    enum State
    {
        Waiting = 1,
        Server = 2,
        DirectActive = 3,
        DirectPassive = 4,
        Done = 5,
    };

    TransFileState() = default;
    TransFileState(const QString& id, const QString& filePath, const QString& fileName,
                   qint64 fileSize, qint64 transSize, int state);

    QString id() const { return m_id; }
    QString filePath() const { return m_filePath; }
    QString fileName() const { return m_fileName; }
    qint64 fileSize() const { return m_fileSize; }
    qint64 transSize() const { return m_transSize; }
    int state() const { return m_state; }

private:
    QString m_id;
    QString m_filePath;
    QString m_fileName;
    qint64 m_fileSize = 0;
    qint64 m_transSize = 0;
    int m_state = 0;
};

// Its members are Qt's implicitly shared texts and plain numbers, which a
// container may move as bytes.
Q_DECLARE_TYPEINFO(TransFileState, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(TransFileState)
