/*
 * Builds the settings dialog's information page and turns each of its buttons into one web page
 * opened on the desktop, plus a manual update check. The constructor lays out a heading, then a
 * four-row grid with captions on the left and, on the right, the update button and three rows of
 * picture buttons, then a separator, a row of text-and-picture links and the terms button. Picture
 * buttons come from tables and are wired to slots by name through pictureButton(). Every link slot
 * builds a QUrl and passes it to open(), which hands it to the platform launcher. The FAQ and help
 * desk pages follow the locale's language, and the share slots send the site's address as a query
 * value.
 */
#include "SettingAboutWidget.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "GlobalConfig.h"
#include "LayoutWrapper.h"
#include "SettingLooks.h"
#include "UpdateChecker.h"

#include <platform/Launcher.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The help desk, the stores and the social channels.
constexpr const char* HelpDesk = "https://parcelora.zendesk.com";
constexpr const char* AppStore = "https://apps.apple.com/app/parcelora";
constexpr const char* GooglePlay = "https://play.google.com";
// Not an address: this is the value of the store details page's id query item.
constexpr const char* AndroidPackage = "com.tolquin.parcelora";
constexpr const char* MicrosoftStore = "https://www.microsoft.com/store/apps/parcelora";
constexpr const char* FacebookPage = "https://www.facebook.com/parcelora";
constexpr const char* TwitterAccount = "https://twitter.com/parcelora";
constexpr const char* GooglePlusPage = "https://plus.google.com/+parcelora";
constexpr const char* YoutubeChannel = "https://www.youtube.com/user/tolquin";

// Compares only the language of the default QLocale, which is the system locale unless the program
// sets another, so Korean in any territory selects the Korean pages.
bool koreanLocale()
{
    return QLocale().language() == QLocale::Korean;
}

// A page with one query item; the value is percent-encoded.
QUrl withQuery(const QString& address, const QString& key, const QString& value)
{
    // The address and key are inserted as given and only the value is percent-encoded, so a value
    // cannot split into extra items; for example "a b&c" becomes "a%20b%26c".
    return QUrl(address + QLatin1Char('?') + key + QLatin1Char('=') +
                    QString::fromLatin1(QUrl::toPercentEncoding(value)),
                QUrl::TolerantMode);
}

// Plain concatenation that adds or removes no slash, which is why every path passed here starts
// with its own '/'.
QString site(const char* path)
{
    return QString::fromLatin1(GlobalConfig::WebSiteUrl) + QLatin1String(path);
}

} // namespace

SettingAboutWidget::SettingAboutWidget(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 20, 15, 15);
    outer->setAlignment(Qt::AlignTop);
    outer->setSpacing(13);

    QLabel* title = SettingLooks::heading(tr("Parcelora For Windows Desktop"), this);
    outer->addWidget(title, 0, Qt::AlignTop);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(30, 10, 5, 5);
    grid->setAlignment(Qt::AlignLeft);
    grid->setSpacing(20);
    // Each caption's index is its grid row; applicationVersion() is whatever the program set on
    // QCoreApplication and is empty if it set none.
    const QString captions[] = {
        tr("Version %1").arg(QCoreApplication::applicationVersion()),
        tr("Tell A Friend"),
        tr("Parcelora Platform"),
        tr("Parcelora Social Channels"),
    };
    // Column 0 holds the captions and column 1 a 40-pixel spacer that keeps the right column away
    // from them. Column 2 is filled below: the update button in row 0 and the picture rows in rows
    // 1 to 3.
    for (int row = 0; row < 4; ++row) {
        QLabel* caption = SettingLooks::smallCaption(captions[row], this);
        if (row == 0)
            caption->setObjectName(QStringLiteral("version"));
        grid->addWidget(caption, row, 0);
        grid->addItem(new QSpacerItem(40, 0), row, 1);
    }
    CustomButton* update = SettingLooks::greyButton(tr("Check For Update"), this);
    update->setObjectName(QStringLiteral("checkUpdate"));
    connect(update, &QPushButton::clicked, this, &SettingAboutWidget::updatePushed);
    grid->addWidget(update, 0, 2);

    // The picture buttons of rows 1 to 3, each row in the order shown.
    const struct
    {
        int row;
        const char* normal;
        const char* hover;
        const char* name;
        // A SLOT() string, so a misspelt slot is caught only at run time, when the string-based
        // connect fails with a warning.
        const char* slot;
    } pictures[] = {
        {1, ":resource/setting/f_normal.png", ":resource/setting/f_pressed.png", "shareFacebook",
         SLOT(faceBookPushed())},
        {1, ":resource/setting/t_normal.png", ":resource/setting/t_pressed.png", "shareTwitter",
         SLOT(twitterPushed())},
        {1, ":resource/setting/g_normal.png", ":resource/setting/g_pressed.png", "shareGoogle",
         SLOT(googlePushed())},
        {2, ":resource/setting/appstore_normal.png", ":resource/setting/appstore_pressed.png",
         "appStore", SLOT(appStorePushed())},
        {2, ":resource/setting/playstore_normal.png", ":resource/setting/playstore_pressed.png",
         "googlePlay", SLOT(googlePlayPushed())},
        {2, ":resource/setting/winstore_normal.png", ":resource/setting/winstore_pressed.png",
         "windowsStore", SLOT(windowsPushed())},
        {3, ":resource/setting/f_pressed.png", ":resource/setting/f_pressed_get.png",
         "channelFacebook", SLOT(getFaceBookPushed())},
        {3, ":resource/setting/t_pressed.png", ":resource/setting/t_pressed_get.png",
         "channelTwitter", SLOT(getTwitterPushed())},
        {3, ":resource/setting/g_pressed.png", ":resource/setting/g_pressed_get.png",
         "channelGoogle", SLOT(getGooglePushed())},
        {3, ":resource/setting/y_pressed.png", ":resource/setting/y_pressed_get.png",
         "channelYoutube", SLOT(getYoutubePushed())},
    };
    // One layout per grid row, made on that row's first picture and kept so later entries of the
    // same row append to it. Index 0 stays null because row 0 holds the update button, and every
    // row value in the table must be 1 to 3 to stay inside the array.
    QHBoxLayout* rows[4] = {};
    for (const auto& picture : pictures) {
        QHBoxLayout*& row = rows[picture.row];
        if (!row) {
            row = new QHBoxLayout;
            row->setSpacing(5);
            grid->addLayout(row, picture.row, 2, Qt::AlignLeft);
        }
        row->addLayout(pictureButton(picture.normal, picture.hover, picture.name, picture.slot)
                           ->wrapInHBoxLayout(Qt::Alignment()));
    }
    outer->addLayout(grid);

    outer->addSpacing(39);
    outer->addWidget(SettingLooks::separator(this));

    // One font is built here and used by all three link buttons.
    const QFont linkFont = CustomFont(10.0).font();
    const struct
    {
        const char* normal;
        const char* hover;
        QString text;
        const char* name;
        const char* slot;
    } links[] = {
        {":resource/setting/web_normal.png", ":resource/setting/web_pressed.png",
         tr("Official Website"), "official", SLOT(officialPushed())},
        {":resource/setting/contact_normal.png", ":resource/setting/contact_pressed.png",
         tr("Contact"), "contact", SLOT(feedbackPushed())},
        {":resource/setting/faq_normal.png", ":resource/setting/faq_pressed.png", tr("FAQ"), "faq",
         SLOT(FAQPushed())},
    };
    auto* linkRow = new QHBoxLayout;
    linkRow->setAlignment(Qt::AlignLeft);
    linkRow->setSpacing(43);
    linkRow->setContentsMargins(30, 0, 0, 0);
    for (const auto& link : links) {
        CustomButton* button = pictureButton(link.normal, link.hover, link.name, link.slot);
        // Black and the grey 146,146,146 (#929292) are the same colours the terms button's style
        // sheet uses for its enabled and hover text.
        button->setTextPixmaps(link.text, linkFont, QColor(0, 0, 0), QColor(146, 146, 146),
                               Qt::AlignRight, 10);
        linkRow->addLayout(button->wrapInHBoxLayout(Qt::Alignment()));
    }
    outer->addLayout(linkRow);

    // In a button's text a single '&' marks a shortcut letter, so "&&" displays one ampersand.
    auto* terms = new CustomButton(tr("Terms of Service && Privacy Policy"), this);
    terms->setObjectName(QStringLiteral("terms"));
    terms->setFont(CustomFont(10.0, true).font());
    // No border and left-aligned text make the button read like a link, and it turns grey on hover
    // like the picture links above.
    terms->setStyleSheet(QStringLiteral(
        "QPushButton:enabled{color:#000000; background-color:#FFFFFF; border: none; text-align: "
        "left;}QPushButton:hover{color:#929292; background-color:#FFFFFF; border: none; "
        "text-align: left;}"));
    terms->setHandCursor(true);
    connect(terms, &QPushButton::clicked, this, &SettingAboutWidget::clickTerms);
    auto* termsRow = new QHBoxLayout;
    termsRow->setAlignment(Qt::AlignLeft);
    termsRow->setContentsMargins(31, 10, 0, 0);
    termsRow->addLayout(LayoutWrapper(terms).layout());
    outer->addLayout(termsRow);
}

SettingAboutWidget::~SettingAboutWidget() = default;

// The tables hold slots as SLOT() strings, so this uses the string form of connect, which looks up
// the slot on this page at run time.
CustomButton* SettingAboutWidget::pictureButton(const char* normal, const char* hover,
                                                const char* name, const char* slot)
{
    auto* button = new CustomButton(QString::fromLatin1(normal), QString::fromLatin1(hover), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setHandCursor(true);
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

// Every link on the page goes through here; nothing about the opened page is kept.
void SettingAboutWidget::open(const QUrl& url)
{
    // A page the desktop cannot open shows nothing.
    Platform::Launcher::current().openUrl(url);
}

// Disables the pressed button while the check runs. It then shows a notice when nothing is found,
// or a yes/no question when an update is found, and starts the update only on yes.
void SettingAboutWidget::updatePushed()
{
    // The check and the questions run event loops in which the dialog may
    // be closed.
    QPointer<SettingAboutWidget> self(this);
    // One check at a time: another press would send another request.
    QPointer<QWidget> button = qobject_cast<QWidget*>(sender());
    // sender() is null when the slot is called directly and not through a signal, so the button
    // may be absent.
    if (button)
        button->setEnabled(false);
    const bool found = UpdateChecker::instance()->hasUpdate(true);
    if (button)
        button->setEnabled(true);
    // Closed meanwhile: whoever pressed has gone, and an answer now would
    // come out of nowhere.
    if (!self || !window()->isVisible())
        return;
    if (!found) {
        // A popup on the stack: exec() blocks in its own event loop, and the popup is destroyed
        // when the function returns.
        CustomPopUpWidget message(tr("No Update Found.\nYou Already Have The Lastest Version."),
                                  CustomPopUpWidget::Notice);
        message.exec();
        return;
    }
    CustomPopUpWidget question(tr("New Version Is Available.\nDo You Want To Update?\nThis "
                                  "Program Will Close If You Click Yes."),
                               CustomPopUpWidget::Question);
    question.exec();
    // The page is checked again because the question's exec() ran another event loop. The update
    // starts only if the page still exists and the user accepted.
    if (self && question.isAccepted())
        UpdateChecker::instance()->startUpdate();
}

void SettingAboutWidget::clickTerms()
{
    open(QUrl(site("/web/page/terms"), QUrl::TolerantMode));
}

void SettingAboutWidget::FAQPushed()
{
    // For example, a Korean locale opens the site's /web/page/faq?lang=ko, and every other
    // language gets lang=en.
    open(withQuery(site("/web/page/faq"), QStringLiteral("lang"),
                   koreanLocale() ? QStringLiteral("ko") : QStringLiteral("en")));
}

void SettingAboutWidget::feedbackPushed()
{
    // The new-request form of the help desk, in Korean or in US English; no other language is
    // chosen.
    open(QUrl(QString::fromLatin1(HelpDesk) + (koreanLocale()
                                                   ? QLatin1String("/hc/ko/requests/new")
                                                   : QLatin1String("/hc/en-us/requests/new")),
              QUrl::TolerantMode));
}

void SettingAboutWidget::officialPushed()
{
    // The site's own address with no path, parsed tolerantly like the other fixed addresses.
    open(QUrl(QString::fromLatin1(GlobalConfig::WebSiteUrl), QUrl::TolerantMode));
}

// The row-3 channel slots open fixed addresses, unlike the row-1 slots further down, which share
// the site's address.
void SettingAboutWidget::getGooglePushed()
{
    open(QUrl(QString::fromLatin1(GooglePlusPage), QUrl::TolerantMode));
}

void SettingAboutWidget::getFaceBookPushed()
{
    open(QUrl(QString::fromLatin1(FacebookPage), QUrl::TolerantMode));
}

void SettingAboutWidget::getTwitterPushed()
{
    open(QUrl(QString::fromLatin1(TwitterAccount), QUrl::TolerantMode));
}

void SettingAboutWidget::getYoutubePushed()
{
    open(QUrl(QString::fromLatin1(YoutubeChannel), QUrl::TolerantMode));
}

void SettingAboutWidget::windowsPushed()
{
    open(QUrl(QString::fromLatin1(MicrosoftStore), QUrl::TolerantMode));
}

void SettingAboutWidget::appStorePushed()
{
    open(QUrl(QString::fromLatin1(AppStore), QUrl::TolerantMode));
}

void SettingAboutWidget::googlePushed()
{
    // The share slots pass the site's address, percent-encoded, as the share page's query value:
    // "url" here and for the tweet page, "u" for the Facebook sharer.
    open(withQuery(QStringLiteral("https://plus.google.com/share"), QStringLiteral("url"),
                   QString::fromLatin1(GlobalConfig::WebSiteUrl)));
}

void SettingAboutWidget::twitterPushed()
{
    open(withQuery(QStringLiteral("https://twitter.com/intent/tweet"), QStringLiteral("url"),
                   QString::fromLatin1(GlobalConfig::WebSiteUrl)));
}

void SettingAboutWidget::faceBookPushed()
{
    open(withQuery(QStringLiteral("https://www.facebook.com/sharer/sharer.php"),
                   QStringLiteral("u"), QString::fromLatin1(GlobalConfig::WebSiteUrl)));
}

void SettingAboutWidget::googlePlayPushed()
{
    // The store details page with the Android package name as its id item.
    open(withQuery(QString::fromLatin1(GooglePlay) + QLatin1String("/store/apps/details"),
                   QStringLiteral("id"), QString::fromLatin1(AndroidPackage)));
}

// Fills the whole widget with white before the base paint, so the page is opaque over whatever
// lies behind it.
void SettingAboutWidget::paintEvent(QPaintEvent* event)
{
    SettingLooks::fillBackground(this, Qt::white);
    QWidget::paintEvent(event);
}
