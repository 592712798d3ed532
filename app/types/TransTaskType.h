#pragma once

#include <QMetaType>

// The kind of a transfer; the value is stored unchanged as a history entry's
// TYPE.
class TransTaskType
{
public:
    enum Kind
    {
        SendDirect = 0,
        SendUpload = 1, // share link
        RecvDirect = 2,
        SendHybrid = 3,
        RecvUpload = 4,
        RecvHybrid = 5,
        None = 255,
    };

    TransTaskType() = default;
    explicit TransTaskType(int value) : m_value(value) {}

    void set(const int& value) { m_value = value; }
    int value() const { return m_value; }

private:
    int m_value = None;
};

Q_DECLARE_METATYPE(TransTaskType)
