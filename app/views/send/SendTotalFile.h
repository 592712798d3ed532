#pragma once

#include "SendFileSummary.h"

#include <QWidget>

class QLabel;

// The summary line under the send dialog's file list: how many folders and
// files are listed and the files' total size.
class SendTotalFile : public QWidget, public SendFileSummary
{
    Q_OBJECT

public:
    explicit SendTotalFile(QWidget* parent);
    ~SendTotalFile() override;

    void addEntry(const QFileInfo& info) override;
    void removeEntry(const QFileInfo& info) override;
    void clear() override;

    int files() const { return m_files; }
    int folders() const { return m_folders; }
    qint64 size() const { return m_size; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateText();
    // The count with its noun in the form that the count asks for.
    static QString countText(int n, const char* one, const char* many);

    int m_files = 0;
    int m_folders = 0;
    qint64 m_size = 0;
    QLabel* m_valueLabel = nullptr;
};
