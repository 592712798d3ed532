#pragma once

#include "TransFileStateList.h"
#include "WidgetTestSupport.h"

#include <QDateTime>
#include <QString>

// A case with a real "history.DB" in its own folder, a clock that stands
// still where the case puts it, and the pictures loaded. Entries are stored
// through the program's own writer, as the transfer flows store them.
class HistoryFixture : public WidgetTest::WidgetCase
{
public:
    // 2024-05-01 12:00:00 UTC.
    static constexpr qint64 Start = 1714564800;

    struct Entry
    {
        int type = 0;
        // A final status code: 257 success, 258 canceled, 259 failed.
        int status = 257;
        bool userCanceled = false;
        QString peer = QStringLiteral("peer-pc");
        qint64 time = Start;
        QString key;
        QString link;
        qint64 expire = 0;
        QString comment;
        TransFileStateList files;
        QByteArray thumb;
    };

    // Stores the entry through the program's writer; its MAIN id.
    static int write(const Entry& entry);

protected:
    void SetUp() override;
    void TearDown() override;

    static QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }
    void setNow(qint64 seconds);
    QString folder() const { return m_folder; }

    // n files of the given size, all complete, under the folder (not made).
    TransFileStateList files(int n, qint64 size = 1000, const QString& under = {}) const;
    // Real files of that many bytes each; their stored states say complete.
    TransFileStateList realFiles(int n, qint64 size = 1000) const;
    static void addDevice(const QString& devId, const QString& profile, bool hasPushId);

private:
    QString m_folder;
};
