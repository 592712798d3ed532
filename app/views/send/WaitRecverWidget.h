#pragma once

#include "TransFileStateList.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class CustomButton;
class CustomClipBoardLabel;
class CustomLoadingLabel;
class CustomPopUpWidget;
class QLabel;

// The dialog of a send by key: a waiting animation until the service has
// issued the key, then the key in large digits (a click copies it), its QR
// code and the countdown of its validity. It closes when the receiver has
// joined, when the send fails or when the user cancels.
class WaitRecverWidget : public QDialog
{
    Q_OBJECT

public:
    // Starts the send of the files at once (SendStarter).
    WaitRecverWidget(const TransFileStateList& files, QWidget* parent);
    ~WaitRecverWidget() override;

    // Opens the dialog of a send by key over the main window, not modal; it
    // starts the send itself and deletes itself when closed.
    static WaitRecverWidget* openForSend(const TransFileStateList& files);

    // Opens the share-link dialog for the files with its top-left corner at
    // the global point. Installed by the program; without one "Share Link"
    // leaves the send by key running.
    using ShareLinkOpener =
        std::function<void(const TransFileStateList& files, const QPoint& topLeft)>;
    static void setShareLinkOpener(ShareLinkOpener opener);

    static constexpr int TotalSeconds = 600;
    static constexpr int QrSide = 60;

    QString key() const { return m_key; }
    int remainingSeconds() const { return m_remainingSeconds; }
    bool isCountdownRunning() const { return m_timer->isActive(); }

    CustomClipBoardLabel* keyLabel() const { return m_keyLabel; }
    QLabel* qrLabel() const { return m_qrLabel; }
    QLabel* countdownLabel() const { return m_countdownLabel; }
    CustomLoadingLabel* loadingLabel() const { return m_loadingLabel; }
    CustomButton* shareButton() const { return m_shareButton; }
    bool isSharing() const { return m_sharing; }

    // The countdown line for the time left.
    static QString countdownText(int minutes, int seconds);
    // One blank in the middle: 123456 reads 123 456.
    static QString spacedKey(const QString& key);

public slots:
    void recvKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void clickClipBoard();
    void timeoutRemain();
    void cancelPushed();
    void sharePushed();
    bool askToCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void showQrCode(const QString& link);
    void startCountdown();
    bool tryCancel(bool force);
    void closeCancelQuestion();

    TransFileStateList m_files;
    int m_remainingSeconds = 0;
    QTimer* m_timer;
    CustomClipBoardLabel* m_keyLabel = nullptr;
    QLabel* m_qrLabel = nullptr;
    CustomLoadingLabel* m_loadingLabel = nullptr;
    QLabel* m_countdownLabel = nullptr;
    CustomButton* m_shareButton = nullptr;
    QString m_key;
    QPointer<QObject> m_sender;
    bool m_done = false;
    bool m_sharing = false;
    bool m_closing = false;
    QPointer<CustomPopUpWidget> m_cancelPopup;

    static ShareLinkOpener s_shareLinkOpener;
};
