#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

// The "Preference" page of the settings dialog: receive options, the
// download folder and system options. It shows the stored values and reports
// every change; the dialog stores them, except the download folder, which
// the page stores as soon as the user picked a usable one.
class SettingSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // Connects changed() to the parent's changed() slot.
    explicit SettingSettingsWidget(QWidget* parent);
    ~SettingSettingsWidget() override;

    bool isOverwriteChecked() const;
    bool isPreserveTimeChecked() const;
    bool isDiscoverableChecked() const;
    bool isLaunchAtBootChecked() const;
    bool isTrayChecked() const;
    bool isNotiPopupChecked() const;
    bool isContextMenuChecked() const;
    // Options without a box on the page: always false.
    bool isShareLinkKeyChecked() const;
    bool isIeProxyChecked() const;

    QString shownRecvPath() const;

signals:
    void changed();

public slots:
    void folderPushed();
    void stateChanged(int state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCheckBox* makeBox(const QString& caption, bool checked, const char* name);
    QString chooseFolder();

    QCheckBox* m_overwriteBox = nullptr;
    QCheckBox* m_preserveTimeBox = nullptr;
    QCheckBox* m_discoverableBox = nullptr;
    QCheckBox* m_launchAtBootBox = nullptr;
    QCheckBox* m_trayBox = nullptr;
    QCheckBox* m_notiPopupBox = nullptr;
    QCheckBox* m_contextMenuBox = nullptr;
    QCheckBox* m_shareLinkKeyBox = nullptr;
    QCheckBox* m_ieProxyBox = nullptr;
    QLabel* m_pathLabel = nullptr;
};
