#pragma once

#include "PeerDevInfo.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

// Asks for the comment that goes with a key pushed again to a known device:
// the device's picture and name, a box of at most 200 characters, "Cancel"
// and "Send". Starts nothing; the caller reads the answer after exec().
class PushCommentWidget : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxLength = 200;

    PushCommentWidget(const QString& devId, QWidget* parent);

    bool isAccepted() const { return m_accepted; }
    // The written comment, or the default one when nothing was written.
    QString comment() const;

    QTextEdit* commentBox() const { return m_commentBox; }
    QLabel* counterLabel() const { return m_counter; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QPushButton* sendButton() const { return m_sendButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

public slots:
    void sendPushed();
    void cancelPushed();
    void textChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setBoxColour(const QColor& colour);

    PeerDevInfo m_device;
    QString m_defaultComment;
    QTextEdit* m_commentBox;
    QLabel* m_counter;
    QLabel* m_nameLabel;
    QPushButton* m_sendButton;
    QPushButton* m_cancelButton;
    bool m_accepted = false;
};
