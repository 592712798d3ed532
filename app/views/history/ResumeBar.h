#pragma once

#include "HistoryInfo.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

class CustomButton;
class QLabel;

// The state bar of an unfinished history entry whose key may still be valid:
// the key's remaining time and, while it lasts, "Reupload", "Resend" or
// "Resume", which runs the transfer again through the send or receive flow.
// Once the new transfer begins, the entry is hidden and its row removed.
class ResumeBar : public QWidget
{
    Q_OBJECT

public:
    ResumeBar(const HistoryInfo& info, QWidget* parent);

    // "Expired", "Exp.5h 3m" or "Exp.2Days".
    static QString expiryText(int seconds);

    CustomButton* button() const { return m_button; }
    QLabel* expiryLabel() const { return m_expiryLabel; }
    bool isBusy() const { return m_busy; }
    QString comment() const { return m_comment; }

public slots:
    void expUpdate();
    void resumePushed();
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void recvSigResume(const QString& key, const QString& peerDev, const QString& comment,
                       const QDateTime& expTime);
    void recvKey(const QString& key, const QString& linkUrl);
    void slotLinkSharing(const QString& termsUrl);

private:
    int remainSecs() const;
    bool waitsForOffer() const;
    void resend();
    void resendFiles(const TransFileStateList& files);
    void resume();
    void resumeReceive(const QString& key);
    // Ends a resume that did not start, with the message why when there is
    // one.
    void giveUp(const QString& why);
    void showMessage(const QString& text);
    void setLoading(bool on);
    void transferStarted();

    QTimer m_timer;
    QLabel* m_expiryLabel = nullptr;
    CustomButton* m_button = nullptr;
    HistoryInfo m_info;
    QDateTime m_expireTime;
    QString m_comment;
    bool m_autoResumed = false;
    bool m_removed = false;
    bool m_busy = false;
};
