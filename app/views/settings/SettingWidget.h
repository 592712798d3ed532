#pragma once

#include <QDialog>

class SettingAboutWidget;
class SettingBottomBarWidget;
class SettingLeftBarWidget;
class SettingPersonalWidget;
class SettingSettingsWidget;

// The modal settings dialog: the title band, the page bar, the pages
// "Profile && Account", "Preference" and "Information", and OK / Cancel /
// Apply. The pages show values and report changes; the dialog validates
// them, stores them in the settings and applies their effects on OK or Apply.
class SettingWidget : public QDialog
{
    Q_OBJECT

public:
    explicit SettingWidget(QWidget* parent);
    ~SettingWidget() override;

    // Builds the dialog over parent, runs it modally and destroys it; safe
    // when parent goes away while it runs.
    static void open(QWidget* parent);

    SettingPersonalWidget* personalPage() const { return m_personalPage; }
    SettingSettingsWidget* settingsPage() const { return m_settingsPage; }
    SettingAboutWidget* aboutPage() const { return m_aboutPage; }
    SettingBottomBarWidget* bottomBar() const { return m_bottomBar; }

public slots:
    void aboutPushed();
    void settingsPushed();
    void personalPushed();
    void okPushed();
    void cancelPushed();
    void applyPushed();
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initLayout();
    void hideAllPages();
    // Each may run event loops in which the dialog goes: callers guard.
    bool validate();
    bool validatePassword();
    bool changePassword(const QString& password);
    bool saveSettings();
    void saveProfilePicture();
    void applyEffects();
    // Stores and applies; false when the dialog went meanwhile.
    bool store();

    SettingAboutWidget* m_aboutPage = nullptr;
    SettingSettingsWidget* m_settingsPage = nullptr;
    SettingPersonalWidget* m_personalPage = nullptr;
    SettingBottomBarWidget* m_bottomBar = nullptr;
    SettingLeftBarWidget* m_leftBar = nullptr;
    bool m_pictureChanged = false;
};
