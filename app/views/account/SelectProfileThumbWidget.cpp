/*
 * Runs a modal crop dialog: a title, a fixed black area showing the picture scaled to fit and
 * darkened, and Cancel and Save buttons. The file is decoded once in the constructor. When it
 * decodes, a ProfileThumbRubber frame is placed over the picture label; otherwise there is no
 * label and no frame. Save accepts and Cancel rejects, and the caller then reads croppedPixmap.
 * Escape does not close the dialog, while Ctrl+W does.
 */
#include "SelectProfileThumbWidget.h"

#include "ButtonStyles.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "ImageLoader.h"
#include "ProfileThumbRubber.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Shared by the title label and paintEvent, which starts the black band just below the title.
constexpr int TitleHeight = 42;

CustomButton* textButton(const QString& text, const char* style, QWidget* parent)
{
    auto* button = new CustomButton(text, parent);
    button->setStyleSheet(QString::fromLatin1(style));
    button->setFixedHeight(40);
    button->setFont(CustomFont(12.0).font());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SelectProfileThumbWidget::SelectProfileThumbWidget(const QString& path, QWidget* parent)
    : QDialog(parent), m_path(path)
{
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(300, 312);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(shortcut, SIGNAL(activated()), this, SLOT(recvSigClose()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(tr("Edit Profile Picture"), this);
    title->setFont(CustomFont(11.0).font());
    title->setFixedHeight(TitleHeight);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // Decoded once, with the loader's size cap.
    const QPixmap source = ImageLoader(m_path).pixmap();
    column->addWidget(buildPictureArea(source), 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(15, 15, 15, 15);
    buttons->setSpacing(10);
    CustomButton* cancel = textButton(tr("Cancel"), ButtonStyles::LightGrey, this);
    CustomButton* save = textButton(tr("Save"), ButtonStyles::Orange, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    connect(cancel, SIGNAL(clicked()), this, SLOT(cancelPushed()));
    connect(save, SIGNAL(clicked()), this, SLOT(sendPushed()));
    column->addLayout(buttons);

    // Created after buildPictureArea has fixed the label's size, so the frame's constructor can
    // read that size to centre itself.
    if (m_pictureLabel)
        m_rubber = new ProfileThumbRubber(source, m_pictureLabel);
}

QWidget* SelectProfileThumbWidget::buildPictureArea(const QPixmap& source)
{
    auto* area = new QWidget(this);
    area->setFixedHeight(AreaHeight);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    // A file that is no picture gives no label and so no frame.
    if (source.isNull())
        return area;
    // The picture is scaled to fit the area with its aspect ratio kept, then covered with black at
    // alpha 178.
    QPixmap shown =
        source.scaled(AreaWidth, AreaHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter darken(&shown);
    darken.fillRect(shown.rect(), QColor(0, 0, 0, 178));
    darken.end();
    m_pictureLabel = new QLabel(area);
    m_pictureLabel->setPixmap(shown);
    m_pictureLabel->setFixedSize(shown.size());
    layout->addWidget(m_pictureLabel, 0, Qt::AlignCenter);
    return area;
}

bool SelectProfileThumbWidget::hasPicture() const
{
    // False when no frame exists, which happens when the file gave no picture.
    return m_rubber && !m_rubber->source().isNull();
}

QPixmap SelectProfileThumbWidget::croppedPixmap() const
{
    // Without a frame the result is a null pixmap.
    return m_rubber ? m_rubber->croppedPixmap() : QPixmap();
}

void SelectProfileThumbWidget::cancelPushed()
{
    reject();
}

void SelectProfileThumbWidget::sendPushed()
{
    accept();
}

void SelectProfileThumbWidget::recvSigClose()
{
    close();
}

void SelectProfileThumbWidget::keyPressEvent(QKeyEvent* event)
{
    // Ignored Escape presses go to the parent instead of rejecting the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SelectProfileThumbWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Black band of the area's height, between the title and the buttons.
    painter.fillRect(QRect(0, TitleHeight, width(), AreaHeight), Qt::black);
    painter.end();
    QDialog::paintEvent(event);
}
