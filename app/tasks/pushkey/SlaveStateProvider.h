#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The one place that announces a changed device room: whatever shows a
// device (its entry in the device list, the share-link button) listens and
// refreshes itself. An empty id stands for the shared-links list.
class SlaveStateProvider : public QObject
{
    Q_OBJECT

public:
    static SlaveStateProvider* instance();
    static void deleteInstance();

    void updateState(const QString& devId);

signals:
    void stateUpdated(const QString& devId);

private:
    SlaveStateProvider() = default;

    static std::unique_ptr<SlaveStateProvider> s_instance;
};
