#pragma once

#include <QLabel>
#include <QMovie>
#include <QStringList>
#include <QTimer>

// A waiting animation: an animated picture played in a loop for as long as
// the label lives, or a list of pictures stepped through at a fixed interval.
class CustomLoadingLabel : public QLabel
{
    Q_OBJECT

public:
    CustomLoadingLabel(const QString& gifPath, QWidget* parent);
    // framePaths must hold at least one path; nothing is shown until the
    // first interval has passed.
    CustomLoadingLabel(const QStringList& framePaths, int intervalMs, QWidget* parent);
    ~CustomLoadingLabel() override;

    QString gifPath() const { return m_gifPath; }
    int frameIndex() const { return m_frameIndex; }

private slots:
    void nextFrame();
    void movieStateChanged(QMovie::MovieState state);

private:
    QString m_gifPath;
    QMovie m_movie;
    QTimer m_timer;
    QStringList m_framePaths;
    int m_frameIndex = 0;
};
