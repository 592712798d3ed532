/*
 * Shows the stored "self" profile picture, or a placeholder when none is stored, with a camera
 * button in the corner. The button asks ImageFileChooser for a file, decodes it with ImageLoader,
 * keeps the centred square and shows it, then marks the change and emits changed. applyChange
 * later stores that square, uploads a JPEG of it and refreshes the header. m_picture and m_changed
 * carry the choice from cameraPushed to applyChange.
 */
#include "ProfileThumbWidget.h"

#include "CustomButton.h"
#include "CustomClippedPixmap.h"
#include "CustomPopUpWidget.h"
#include "ImageFileChooser.h"
#include "ImageLoader.h"
#include "ParamUpdateDevThumb.h"
#include "TaskManager.h"
#include "ThumbWriter.h"
#include "UserInfoWidget.h"

#include <QBuffer>
#include <QGridLayout>
#include <QPointer>
#include <QStandardPaths>

namespace {

// The service's copy of the picture fits this square.
constexpr int UploadSide = 198;

// The largest square in the middle of the picture.
QPixmap centredSquare(const QPixmap& source)
{
    // Example: 800×600 gives side 600 and a copy starting at (100, 0).
    const int side = qMin(source.width(), source.height());
    return source.copy((source.width() - side) / 2, (source.height() - side) / 2, side, side);
}

} // namespace

ProfileThumbWidget::ProfileThumbWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(106, 106);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    m_display = new CustomClippedPixmap(this);
    m_display->setFixedSize(100, 100);
    // A null result means nothing is stored, and the placeholder is shown.
    const QPixmap stored = ThumbWriter::instance()->read(QString::fromLatin1(ThumbWriter::SelfId));
    m_display->setPixmap(stored.isNull()
                             ? QPixmap(QStringLiteral(":/resource/setting/profile_thumb_empty.png"))
                             : stored);
    grid->addWidget(m_display, 0, 0, 2, 2);

    m_camera = new CustomButton(QStringLiteral(":resource/setting/camera_normal.png"),
                                QStringLiteral(":resource/setting/camera_pressed.png"), this);
    m_camera->setObjectName(QStringLiteral("camera"));
    m_camera->setHandCursor(true);
    grid->addWidget(m_camera, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    connect(m_camera, &QPushButton::clicked, this, &ProfileThumbWidget::cameraPushed);

    // The settings dialog (the parent's parent) learns of a new picture.
    QWidget* dialog = parent ? parent->parentWidget() : nullptr;
    // Connected by name only when the grandparent has a changed() slot; otherwise the signal has
    // no receiver there.
    if (dialog && dialog->metaObject()->indexOfSlot("changed()") >= 0)
        connect(this, SIGNAL(changed()), dialog, SLOT(changed()));
}

QPixmap ProfileThumbWidget::shownPixmap() const
{
    return m_display->pixmap();
}

void ProfileThumbWidget::cameraPushed()
{
    // The chooser may run a modal loop during which this widget is deleted; the check after it
    // guards against that.
    QPointer<ProfileThumbWidget> self(this);
    const QString path = ImageFileChooser::current().choose(
        this, QStringLiteral("Parcelora"),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QStringLiteral("All files (*.*);;JPEG (*.jpg *.jpeg);;PNG (*.png);;GIF (*.gif);;BMP "
                       "(*.bmp);;PCX (*.pcx)"),
        QStringLiteral("All files (*.*)"));
    // An empty path means the user chose no file; the current picture stays.
    if (!self || path.isEmpty())
        return;
    // Decoded with the loader's size cap.
    const ImageLoader image(path);
    // A file that does not decode shows a notice and leaves the picture and the change flag as
    // they were.
    if (image.isNull()) {
        CustomPopUpWidget message(tr("Unsupported File Type"), CustomPopUpWidget::Notice);
        message.exec();
        return;
    }
    const QPixmap picture = centredSquare(image.pixmap());
    m_display->setPixmap(picture);
    m_picture = picture;
    m_changed = true;
    emit changed();
}

void ProfileThumbWidget::applyChange()
{
    // Does nothing unless a picture was chosen since the last apply.
    if (!m_changed || m_picture.isNull())
        return;
    ThumbWriter::instance()->write(QString::fromLatin1(ThumbWriter::SelfId), m_picture);

    // The JPEG is encoded into memory, scaled to fit a 198 square; a 600×600 picture becomes
    // 198×198.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    m_picture.scaled(UploadSide, UploadSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(&buffer, "JPG");
    const ParamUpdateDevThumb request(jpeg);
    TaskManager::instance()->addTask(&request, nullptr);

    // The header is refreshed, then the flag is cleared so a second apply does nothing.
    UserInfoWidget::instance()->updateInfo();
    resetChanged();
}
