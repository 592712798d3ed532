/*
 * Prepares each updater case the way main() would and provides helpers for it. SetUp sets the
 * application names that the configuration and install paths are built from, restores the
 * undivided delays, drops the configuration singleton and its file, and points
 * PARCELORA_INSTALLER_RECORD at a fresh temporary file. installerScript writes that file and
 * installerRun reads it back. MessageBoxWatcher polls on a timer for the active modal message box,
 * records its title and text, and closes it with the chosen answer.
 */
#include "UpdaterTestSupport.h"

#include "GlobalConfig.h"
#include "TestEnvironment.h"
#include "UpdaterDelays.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace UpdaterTest {

using ParceloraTest::TestEnvironment;

void UpdaterFixture::SetUp()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tolquin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("parcelora.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Parcelora"));
    // The production delays: a shorter stall limit could end an honest
    // download on a busy machine. A case about the limit shortens it.
    Updater::UpdaterDelays::setDivisor(1);
    Updater::GlobalConfig::deleteInstance();
    // Removing the file as well as the instance means no case sees a configuration file that an
    // earlier case wrote.
    QFile::remove(Updater::GlobalConfig::configFilePath());
    m_record = QString::fromStdString(TestEnvironment::makeTempDir("installer")) +
               QStringLiteral("/run.record");
    qputenv("PARCELORA_INSTALLER_RECORD", QFile::encodeName(m_record));
}

void UpdaterFixture::TearDown()
{
    Updater::GlobalConfig::deleteInstance();
}

void UpdaterFixture::useUpdateUrl(const QString& url)
{
    QString path = Updater::GlobalConfig::configFilePath();
    // The folder may have been removed, as the configuration case does, so it is made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n");
    // With an empty URL only the group header is written, which leaves UPDATEURL unset.
    if (!url.isEmpty())
        file.write("UPDATEURL=" + url.toUtf8() + "\n");
    file.close();
    Updater::GlobalConfig::instance()->load();
}

QString UpdaterFixture::updateDocument(const QString& location)
{
    // toHtmlEscaped turns an ampersand in the location into &amp;, which the document reader
    // decodes back.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Update><Version>3.5.18</Version>"
                          "<NeedToBeUpdated>yes</NeedToBeUpdated>"
                          "<Location>%1</Location></Update>\n")
        .arg(location.toHtmlEscaped());
}

QByteArray UpdaterFixture::installerScript()
{
    // Writing to the .tmp file and then renaming it means installerRun finds either no record or a
    // whole one.
    return "#!/bin/sh\n"
           "printf '%s\\n' \"$0\" \"$@\" > \"$PARCELORA_INSTALLER_RECORD.tmp\"\n"
           "mv \"$PARCELORA_INSTALLER_RECORD.tmp\" \"$PARCELORA_INSTALLER_RECORD\"\n";
}

QString UpdaterFixture::installFolder()
{
    return qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Tolquin/Parcelora/install");
}

QStringList UpdaterFixture::installerRun() const
{
    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // chop drops the newline after the last printf line, so split gives no empty last entry; if no
    // record exists, the early return gives an empty list.
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

MessageBoxWatcher::MessageBoxWatcher()
{
    // Polls for the box: it appears inside a nested event loop of the code
    // under test, where nothing else could notify the test.
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(look()));
    m_timer.start(5);
}

void MessageBoxWatcher::look()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box left open is skipped on later ticks, so it is counted only once. The QPointer clears
    // m_leftOpen if that box is destroyed.
    if (!box || !box->isVisible() || box == m_leftOpen)
        return;
    m_title = box->windowTitle();
    m_text = box->text();
    ++m_answered;
    const int answer = m_answer ? m_answer() : QMessageBox::Ok;
    if (answer == QMessageBox::NoButton)
        m_leftOpen = box;
    else
        box->done(answer);
}

} // namespace UpdaterTest
