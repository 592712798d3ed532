#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class TaskbarProgress;

// The combined progress of all running transfers on the program's task bar
// entry. Each transfer's progress row registers under a key of its own,
// reports its byte counts and leaves; the indicator shows done of total over
// all of them, and stays hidden while nothing is counted yet.
class WinTaskBar : public QObject
{
    Q_OBJECT

public:
    static WinTaskBar* instance();
    // The singleton when it exists, else null: what goes during teardown
    // leaves through this and never makes it again.
    static WinTaskBar* existing();
    static void deleteInstance();
    ~WinTaskBar() override;

    // Sets the indicator up once the event loop runs.
    void init();

    void addTask(const QString& key);
    // Ignored for a key that is not registered.
    void setProgress(const QString& key, qint64 done, qint64 total);
    void removeTask(const QString& key);

    // The sums of done and of total bytes over all entries.
    QPair<qint64, qint64> totals() const;
    // Shows the totals on the indicator, when it exists.
    void updateProgress();

public slots:
    void initCore();

private:
    WinTaskBar();

    QHash<QString, QPair<qint64, qint64>> m_entries;
    std::unique_ptr<TaskbarProgress> m_progress;

    static std::unique_ptr<WinTaskBar> s_instance;
};
