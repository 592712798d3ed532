#pragma once

#include <QString>

#include <memory>

// One device as the service describes it. The kinds below add what their
// request reports besides the four common facts.
class DevInfoBase
{
public:
    virtual ~DevInfoBase() = default;

    // A heap copy of the dynamic class.
    virtual std::unique_ptr<DevInfoBase> clone() const = 0;

    QString devId() const { return m_devId; }
    QString devName() const { return m_devName; }
    QString profileName() const { return m_profileName; }
    QString osType() const { return m_osType; }

protected:
    DevInfoBase() = default;
    DevInfoBase(const QString& devId, const QString& devName, const QString& profileName,
                const QString& osType);
    DevInfoBase(const DevInfoBase&) = default;
    DevInfoBase& operator=(const DevInfoBase&) = default;

private:
    QString m_devId;
    QString m_devName;
    QString m_profileName;
    QString m_osType;
};
