#pragma once

#include "TransFileStateList.h"

#include <QWidget>

class CustomPairNumLabel;
class QLabel;

// The file totals of a transfer: "3 Files | 2.5 MB" when complete, otherwise
// "2/5 Files" above "1.20/3.40 MB".
class TotalFileInfo : public QWidget
{
    Q_OBJECT

public:
    // Live form.
    TotalFileInfo(const TransFileStateList& files, QWidget* parent);
    // A complete transfer of that many files and bytes.
    TotalFileInfo(int fileCount, qint64 fileSize, QWidget* parent);

    void update(const TransFileStateList& files);

    CustomPairNumLabel* countLabel() const { return m_count; }
    CustomPairNumLabel* sizeLabel() const { return m_size; }
    CustomPairNumLabel* detailLabel() const { return m_detail; }
    QLabel* separatorLabel() const { return m_separator; }

private:
    void build();
    void setCounts(int fileCount, int begunCount, qint64 totalSize, qint64 transSize);

    CustomPairNumLabel* m_count;
    CustomPairNumLabel* m_size;
    CustomPairNumLabel* m_detail;
    QLabel* m_separator;
};
