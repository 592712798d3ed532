#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class ProfileThumbRubber;
class QLabel;

// The profile picture's crop dialog: the chosen picture darkened, with a
// square frame over the part to keep. "Save" accepts, "Cancel", Ctrl+W and
// the window's close button reject; Escape does nothing.
class SelectProfileThumbWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int AreaWidth = 300;
    static constexpr int AreaHeight = 200;

    SelectProfileThumbWidget(const QString& path, QWidget* parent);

    // False when the file is no readable picture.
    bool hasPicture() const;
    // The part under the frame at the file's resolution; null without one.
    QPixmap croppedPixmap() const;

    ProfileThumbRubber* rubber() const { return m_rubber; }
    QLabel* pictureLabel() const { return m_pictureLabel; }

public slots:
    void cancelPushed();
    void sendPushed();
    void recvSigClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPictureArea(const QPixmap& source);

    QString m_path;
    QLabel* m_pictureLabel = nullptr;
    ProfileThumbRubber* m_rubber = nullptr;
};
