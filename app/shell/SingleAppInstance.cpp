#include "SingleAppInstance.h"

#include "NativeEventFilter.h"

#include <platform/InstanceLock.h>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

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

QString firstFamily(int fontId)
{
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

// On Windows the program inserted platform arguments that select DPI-unaware
// operation; here such arguments would stop the xcb and offscreen platforms,
// so the argument vector goes to QApplication as the caller gave it.
SingleAppInstance::SingleAppInstance(int& argc, char** argv) : QApplication(argc, argv)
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

void SingleAppInstance::setApplicationInfo()
{
    setOrganizationName(QStringLiteral("Tolquin"));
    setOrganizationDomain(QStringLiteral("parcelora.example"));
    setApplicationName(QStringLiteral("Parcelora"));
    setApplicationVersion(QStringLiteral("3.5.17"));
}

QStringList SingleAppInstance::fontFileNames()
{
    return {QStringLiteral("NanumBarunGothic.ttf"), QStringLiteral("NanumBarunGothicBold.ttf"),
            QStringLiteral("Roboto-Regular.ttf"),   QStringLiteral("Roboto-Bold.ttf"),
            QStringLiteral("miguRegular.ttf"),      QStringLiteral("miguBold.ttf")};
}

void SingleAppInstance::loadFonts()
{
    const QString folder = applicationDirPath() + QStringLiteral("/font/");
    const QStringList files = fontFileNames();
    std::array<int, FontCount> ids{};
    for (int i = 0; i < FontCount; ++i)
        ids[i] = QFontDatabase::addApplicationFont(folder + files[i]);
    const auto loaded = [&ids](FontIndex regular, FontIndex bold) {
        return ids[regular] != -1 && ids[bold] != -1;
    };

    const QLocale::Language language = QLocale::system().language();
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
    return m_instanceLock->tryLock();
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
