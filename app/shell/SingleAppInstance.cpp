#include "SingleAppInstance.h"

#include "NativeEventFilter.h"

#include <platform/InstanceLock.h>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <array>

SingleAppInstance* SingleAppInstance::s_app = nullptr;
QString SingleAppInstance::s_defaultFontFamily;

namespace {

enum FontIndex
{
    NanumRegular,
    NanumBold,
    RobotoRegular,
    RobotoBold,
    MiguRegular,
    MiguBold,
    FontCount
};

// What the first instance tells later starts through its lock.
const QByteArray StartingNote = QByteArrayLiteral("starting");
const QByteArray StartedNote = QByteArrayLiteral("started");

QString firstFamily(int fontId)
{
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

// On Windows the program inserted platform arguments that select DPI-unaware
// operation; here such arguments would stop the xcb and offscreen platforms,
// so the argument vector goes to QApplication as the caller gave it.
SingleAppInstance::SingleAppInstance(int& argc, char** argv)
    : QApplication((disableFallbackSessionManagement(), argc), argv)
{
    Q_INIT_RESOURCE(parcelora_resources);

    m_instanceLock = std::make_unique<Platform::InstanceLock>(QString::fromLatin1(InstanceKey));
    m_quitting = false;
    s_app = this;

    setWindowIcon(QIcon(QStringLiteral(":/resource/common/application.ico")));
    setApplicationInfo();
    loadFonts();
    installTranslation();

    m_nativeEventFilter = std::make_unique<NativeEventFilter>();
    installNativeEventFilter(m_nativeEventFilter.get());
}

SingleAppInstance::~SingleAppInstance()
{
    removeNativeEventFilter(m_nativeEventFilter.get());
    m_nativeEventFilter.reset();
    m_instanceLock.reset();
    if (s_app == this)
        s_app = nullptr;
}

void SingleAppInstance::disableFallbackSessionManagement()
{
    // Left on, Qt closes every window itself after the session's question has
    // been answered: a window that refuses cancels a log-off the answer let
    // through, and one that closes ends the loop before the transfers are
    // stopped and recorded. The answer alone decides.
    QGuiApplication::setFallbackSessionManagementEnabled(false);
}

void SingleAppInstance::setApplicationInfo()
{
    setOrganizationName(QStringLiteral("Tolquin"));
    setOrganizationDomain(QStringLiteral("parcelora.example"));
    setApplicationName(QStringLiteral("Parcelora"));
    setApplicationVersion(QStringLiteral("3.5.17"));
    // The installed desktop entry: docks match the window, its icon and the
    // launcher progress to it by this name.
    setDesktopFileName(QString::fromLatin1(DesktopFileName));
}

QStringList SingleAppInstance::fontFileNames()
{
    return {QStringLiteral("NanumBarunGothic.ttf"), QStringLiteral("NanumBarunGothicBold.ttf"),
            QStringLiteral("Roboto-Regular.ttf"),   QStringLiteral("Roboto-Bold.ttf"),
            QStringLiteral("miguRegular.ttf"),      QStringLiteral("miguBold.ttf")};
}

void SingleAppInstance::loadFonts()
{
    const QLocale::Language language = QLocale::system().language();
    // What the first paint needs: the pair of the system language and the
    // default family. The other language's pair (some 40 MB of glyph tables
    // to read) waits for loadRemainingFonts.
    const auto needed = [language](int index) {
        switch (index) {
        case NanumRegular:
        case NanumBold:
            return language == QLocale::Korean;
        case MiguRegular:
        case MiguBold:
            return language == QLocale::Japanese;
        default:
            return true;
        }
    };
    const QString folder = applicationDirPath() + QStringLiteral("/font/");
    const QStringList files = fontFileNames();
    std::array<int, FontCount> ids{};
    for (int i = 0; i < FontCount; ++i) {
        if (needed(i)) {
            ids[i] = QFontDatabase::addApplicationFont(folder + files[i]);
        } else {
            ids[i] = -1;
            m_remainingFonts.append(folder + files[i]);
        }
    }
    const auto loaded = [&ids](FontIndex regular, FontIndex bold) {
        return ids[regular] != -1 && ids[bold] != -1;
    };

    if (language == QLocale::Korean) {
        if (loaded(NanumRegular, NanumBold))
            setFont(QFont(firstFamily(ids[NanumRegular])));
    } else if (language == QLocale::Japanese) {
        if (loaded(MiguRegular, MiguBold))
            setFont(QFont(firstFamily(ids[MiguRegular])));
    } else if (loaded(RobotoRegular, RobotoBold)) {
        setFont(QFont(firstFamily(ids[RobotoRegular])));
    }

    if (loaded(RobotoRegular, RobotoBold))
        s_defaultFontFamily = firstFamily(ids[RobotoRegular]);
}

void SingleAppInstance::loadRemainingFonts()
{
    if (m_remainingFonts.isEmpty())
        return;
    for (const QString& file : m_remainingFonts)
        QFontDatabase::addApplicationFont(file);
    m_remainingFonts.clear();
    // Text already drawn with another font as the fallback for these
    // scripts is drawn again with the program's own.
    for (QWidget* window : topLevelWidgets())
        window->update();
}

QString SingleAppInstance::translationPath()
{
    switch (QLocale::system().language()) {
    case QLocale::Korean:
        return QStringLiteral("lang_ko.qm");
    case QLocale::Japanese:
        return QStringLiteral("lang_ja.qm");
    default:
        return QString();
    }
}

void SingleAppInstance::installTranslation()
{
    const QString name = translationPath();
    if (name.isEmpty())
        return;
    // A catalogue beside the program replaces the built-in one; the working
    // directory is never searched, so a folder the program is started in
    // cannot change its texts.
    QString path = applicationDirPath() + QLatin1Char('/') + name;
    if (!QFileInfo(path).isFile())
        path = QStringLiteral(":/resource/lang/") + name;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(path))
        return;
    translator->setParent(this);
    installTranslator(translator.release());
}

bool SingleAppInstance::isFirstInstance()
{
    const bool held = m_instanceLock->isLocked();
    if (!m_instanceLock->tryLock())
        return false;
    if (!held)
        m_instanceLock->setNote(StartingNote);
    return true;
}

void SingleAppInstance::noteStarted()
{
    m_instanceLock->setNote(StartedNote);
}

bool SingleAppInstance::isFirstInstanceStarting() const
{
    return m_instanceLock->note() == StartingNote;
}

void SingleAppInstance::letGoOfInstanceLock()
{
    m_instanceLock->unlock();
}

void SingleAppInstance::quitApplication()
{
    if (s_app)
        s_app->m_quitting = true;
    QCoreApplication::quit();
}

bool SingleAppInstance::isQuitting()
{
    return s_app && s_app->m_quitting;
}

QFont SingleAppInstance::defaultFont()
{
    return QFont(s_defaultFontFamily);
}
