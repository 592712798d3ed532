/*
 * Two modes share the class: the picture-file constructor plays m_movie and keeps it looping, and
 * the path-list constructor starts m_timer so nextFrame() steps through m_framePaths; the other
 * mode's member stays idle.
 */
#include "CustomLoadingLabel.h"

#include <QPixmap>

CustomLoadingLabel::CustomLoadingLabel(const QString& gifPath, QWidget* parent)
    : QLabel(parent), m_gifPath(gifPath)
{
    setMargin(0);
    setAlignment(Qt::AlignCenter);
    m_movie.setFileName(gifPath);
    setMovie(&m_movie);
    m_movie.start();
    // Restarting on NotRunning makes the animation loop for as long as the label lives, even when
    // the file's own loop count runs out.
    connect(&m_movie, SIGNAL(stateChanged(QMovie::MovieState)), this,
            SLOT(movieStateChanged(QMovie::MovieState)));
}

CustomLoadingLabel::CustomLoadingLabel(const QStringList& framePaths, int intervalMs,
                                       QWidget* parent)
    : QLabel(parent), m_framePaths(framePaths)
{
    setMargin(0);
    setAlignment(Qt::AlignCenter);
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(nextFrame()));
    m_timer.start(intervalMs);
}

CustomLoadingLabel::~CustomLoadingLabel()
{
    // The movie is a member: stop it from driving a label that is going away.
    m_movie.disconnect(this);
    setMovie(nullptr);
}

void CustomLoadingLabel::nextFrame()
{
    if (m_framePaths.isEmpty())
        return;
    setPixmap(QPixmap(m_framePaths.at(m_frameIndex)));
    // With three paths the index runs 0, 1, 2, 0, and so on.
    m_frameIndex = (m_frameIndex + 1) % m_framePaths.size();
}

void CustomLoadingLabel::movieStateChanged(QMovie::MovieState state)
{
    if (state == QMovie::NotRunning)
        m_movie.start();
}
