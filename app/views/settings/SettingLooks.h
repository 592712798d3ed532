#pragma once

#include <QColor>
#include <QString>

class CustomButton;
class QLabel;
class QWidget;

// The looks the settings pages share: captions, headings, the separator rule
// and the grey button.
namespace SettingLooks {

// A heading of a page's section (12 points).
QLabel* heading(const QString& text, QWidget* parent);
// A small caption in front of a value (10 points).
QLabel* smallCaption(const QString& text, QWidget* parent);
// A light rule across the page, 1 px high.
QWidget* separator(QWidget* parent);
// The grey 113 x 36 button of a page.
CustomButton* greyButton(const QString& text, QWidget* parent);

// Fills the whole widget with an opaque colour, before its own painting.
void fillBackground(QWidget* widget, const QColor& colour);

// The style sheet of the separator, and of where it stands in for none.
extern const char* const SeparatorStyle;
extern const char* const HiddenSeparatorStyle;

} // namespace SettingLooks
