#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace UpdaterTest {

// Sets the updater up as its main() does, in the test's private folders: the
// application names, the production delays, no configuration loaded yet.
class UpdaterFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes config.ini with UPDATEURL (none when empty) and loads it.
    void useUpdateUrl(const QString& url);

    // The update document naming the installer's location.
    static QString updateDocument(const QString& location);
    // An "installer" that records its path and arguments, one per line.
    static QByteArray installerScript();

    static QString installFolder();
    // The lines the installer recorded; empty until it ran.
    QStringList installerRun() const;
    QString recordPath() const { return m_record; }

private:
    QString m_record;
};

// Answers the modal message box the updater shows, remembering its texts.
class MessageBoxWatcher : public QObject
{
    Q_OBJECT

public:
    MessageBoxWatcher();

    // Gives the box this answer (a QMessageBox::StandardButton) instead of
    // Ok, from the moment it shows. QMessageBox::NoButton leaves it open, as
    // a user who never answers it.
    void answerWith(std::function<int()> answer) { m_answer = std::move(answer); }

    // The boxes that showed, those left open included.
    int answered() const { return m_answered; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }

private slots:
    void look();

private:
    QTimer m_timer;
    std::function<int()> m_answer;
    QPointer<QMessageBox> m_leftOpen;
    int m_answered = 0;
    QString m_title;
    QString m_text;
};

} // namespace UpdaterTest
