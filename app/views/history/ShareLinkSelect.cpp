/*
 * Sets up a panel that slides in to offer sharing a link on social networks. buildUi makes a title
 * row with a close button and a grid of network buttons. The constructor then sizes the panel to
 * 0×0. slideIn and slideOut animate its width and position in blocking steps, each step handing
 * events to the application, and afterwards reactivate the current share popover. setLink must be
 * called before a network button opens its share page.
 */
#include "ShareLinkSelect.h"

#include "AppDelays.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "SharePopoverLink.h"
#include "SocialShareUrl.h"

#include <platform/Launcher.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr int SpacerWidth = 38;
const QColor Frame(222, 222, 222);

} // namespace

ShareLinkSelect::ShareLinkSelect(QWidget* parent) : QWidget(parent)
{
    buildUi();
    // The panel starts at zero size and only gets its size from step().
    setFixedSize(0, 0);
}

ShareLinkSelect::~ShareLinkSelect() = default;

void ShareLinkSelect::buildUi()
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->setAlignment(Qt::AlignTop);

    auto* titleGrid = new QGridLayout;
    titleGrid->setContentsMargins(10, 9, 0, 0);
    m_close =
        new CustomButton(QStringLiteral(":resource/sharelink/ic_share_close_normal.png"),
                         QStringLiteral(":resource/sharelink/ic_share_close_focus.png"), this);
    connect(m_close, SIGNAL(clicked()), this, SLOT(hidePushed()));
    auto* title = new QLabel(tr("Share Link"), this);
    title->setStyleSheet(QStringLiteral("color:#000000;"));
    title->setFont(CustomFont(13).font());
    titleGrid->addWidget(m_close, 0, 0, Qt::AlignLeft);
    // The close button and the title share one cell, the button aligned left and the title centred
    // across it.
    titleGrid->addWidget(title, 0, 0, Qt::AlignHCenter);
    box->addLayout(titleGrid);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(35, 43, 0, 0);
    grid->setAlignment(Qt::AlignLeft);
    grid->setSpacing(0);
    // Each row ties a button field to its picture stem, caption and slot. Row i ends up in grid
    // column 2·i, with its caption two rows lower.
    const struct
    {
        CustomButton** button;
        const char* picture;
        const char* caption;
        const char* slot;
    } networks[] = {
        {&m_facebook, "facebook", QT_TR_NOOP("Facebook"), SLOT(faceBookPushed())},
        {&m_twitter, "twitter", QT_TR_NOOP("Twitter"), SLOT(twitterPushed())},
        {&m_google, "google", QT_TR_NOOP("Google+"), SLOT(googlePushed())},
    };
    int column = 0;
    for (const auto& network : networks) {
        const QString stem = QStringLiteral(":resource/sharelink/ic_%1_").arg(network.picture);
        *network.button = new CustomButton(stem + QStringLiteral("normal.png"),
                                           stem + QStringLiteral("focus.png"), this);
        connect(*network.button, SIGNAL(clicked()), this, network.slot);
        auto* caption = new QLabel(tr(network.caption), this);
        caption->setStyleSheet(QStringLiteral("color:#7A7A7A;"));
        caption->setFont(CustomFont(8).font());
        caption->setAlignment(Qt::AlignCenter);
        grid->addWidget(*network.button, 0, column);
        grid->addWidget(caption, 2, column);
        // Columns come out as 0, 2 and 4, so the fixed spacer goes in columns 1 and 3 and never
        // after the last button.
        if (column < 4)
            grid->addItem(new QSpacerItem(SpacerWidth, 0, QSizePolicy::Fixed), 0, column + 1);
        column += 2;
    }
    // Row 1 is a fixed 4-pixel gap between the buttons and their captions, spanning all five
    // columns.
    grid->addItem(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0, 1, 5);
    box->addLayout(grid);
}

void ShareLinkSelect::setLink(const QString& link)
{
    m_link = link;
}

void ShareLinkSelect::step(int width, int x)
{
    setFixedSize(width, PanelHeight);
    move(x, Top);
    // The UI thread sleeps between steps. processEvents lets each step draw, but it can also run
    // code that deletes the panel, which is why every caller checks a QPointer after each step.
    QCoreApplication::processEvents();
    QThread::msleep(AppDelays::scaledMsecs(AppDelays::PanelSlideStep));
}

void ShareLinkSelect::slideIn()
{
    QPointer<ShareLinkSelect> self(this);
    show();
    raise();
    for (int off = 0;; off += SlideStep) {
        // With each step the width grows by SlideStep, and the left edge moves from RightX towards
        // LeftX, clamped at LeftX. The loop stops on the step that reaches FullWidth.
        const int width = qMin(FullWidth, off);
        step(width, qMax(RightX - off, LeftX));
        if (!self)
            return;
        if (width >= FullWidth)
            break;
    }
    if (SharePopoverLink* popover = SharePopoverLink::current())
        popover->activateAndShow();
}

void ShareLinkSelect::slideOut()
{
    QPointer<ShareLinkSelect> self(this);
    int a = 0;
    do {
        // This mirrors slideIn: the width shrinks by SlideStep, clamped at 0, while the left edge
        // moves right from LeftX, clamped at RightX. The condition lets one more step run after
        // the width reaches its last positive value, so the panel ends at width 0.
        step(qMax(0, FullWidth + a), qMin(RightX, LeftX - a));
        if (!self)
            return;
        a -= SlideStep;
    } while (FullWidth + a + SlideStep > 0);
    if (SharePopoverLink* popover = SharePopoverLink::current())
        popover->activateAndShow();
}

void ShareLinkSelect::hidePushed()
{
    slideOut();
}

void ShareLinkSelect::openShare(int network)
{
    // The int comes from one of the three button slots and is cast back to the SocialShareUrl
    // enum. The URL is built from whatever link was last given to setLink.
    Platform::Launcher::current().openUrl(
        SocialShareUrl::build(static_cast<SocialShareUrl::Network>(network), m_link));
}

void ShareLinkSelect::faceBookPushed()
{
    openShare(SocialShareUrl::Facebook);
}

void ShareLinkSelect::twitterPushed()
{
    openShare(SocialShareUrl::Twitter);
}

void ShareLinkSelect::googlePushed()
{
    openShare(SocialShareUrl::Google);
}

void ShareLinkSelect::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Frame);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The white fill and frame are drawn before the widget's own painting. The line at y=33
    // separates the title row.
    painter.drawLine(0, 33, width(), 33);
    QWidget::paintEvent(event);
}
