/*
 * Shows a transfer's file count and byte totals in one of two layouts, chosen by setCounts. When
 * every file and byte is done, it shows a single line of count, separator and size. Otherwise it
 * shows a count pair above a size pair. Each constructor builds the same labels first and then
 * feeds setCounts: from a live file state list, from stored counts, or from a count and size
 * treated as complete. The widget's height follows the layout: 15 pixels for one line, 26 for two.
 */
#include "TotalFileInfo.h"

#include "CustomFont.h"
#include "CustomPairNumLabel.h"
#include "SizeConvertor.h"
#include "TextColour.h"
#include "TransCountInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int TextColour = 0x404040;
}

TotalFileInfo::TotalFileInfo(const TransFileStateList& files, QWidget* parent) : QWidget(parent)
{
    build();
    update(files);
}

TotalFileInfo::TotalFileInfo(const TransCountInfo& counts, QWidget* parent) : QWidget(parent)
{
    build();
    setCounts(counts.fileCount(), counts.transCount(), counts.fileSize(), counts.transSize());
}

TotalFileInfo::TotalFileInfo(int fileCount, qint64 fileSize, QWidget* parent) : QWidget(parent)
{
    build();
    setCounts(fileCount, fileCount, fileSize, fileSize);
}

void TotalFileInfo::build()
{
    m_count = new CustomPairNumLabel(this);
    m_size = new CustomPairNumLabel(this);
    m_detail = new CustomPairNumLabel(this);
    for (CustomPairNumLabel* label : {m_count, m_size, m_detail}) {
        label->setFirstColor(TextColour);
        label->setSecondColor(TextColour);
    }
    m_separator = new QLabel(this);
    m_separator->setTextFormat(Qt::PlainText);
    m_separator->setContentsMargins(0, 0, 0, 1);
    m_separator->setFont(CustomFont(8).font());
    setTextColour(m_separator, QColor(QRgb(TextColour)));
    m_separator->setText(QStringLiteral("|"));

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(m_count);
    line->addSpacing(4);
    line->addWidget(m_separator);
    line->addSpacing(4);
    line->addWidget(m_size);
    line->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft);
    layout->addLayout(line);
    layout->addWidget(m_detail);
    setFixedHeight(26);
}

void TotalFileInfo::update(const TransFileStateList& files)
{
    // Only files placed whole: a count of files begun would run ahead while
    // a large one arrives, and back when it pauses.
    setCounts(files.count(), files.completeCount(), files.totalSize(), files.transSize());
}

void TotalFileInfo::setCounts(int fileCount, int begunCount, qint64 totalSize, qint64 transSize)
{
    // A file count of -1 only clears the separator and leaves every other label as it was.
    if (fileCount == -1) {
        m_separator->clear();
        return;
    }
    const SizeConvertor* sizes = SizeConvertor::instance();
    // One unit, picked from the total, serves both figures, so the done and total sizes read in
    // the same unit.
    const QString unit = sizes->unitFor(totalSize);
    // Complete means both counts and both sizes match. For example, 3 of 3 files and 2.5 of 2.5 MB
    // give "3 Files | 2.5 MB".
    if (begunCount == fileCount && transSize == totalSize) {
        m_count->setNumText(QString::number(fileCount), tr("Files"));
        m_size->setNumText(sizes->numberIn(static_cast<quint64>(totalSize), unit), unit);
        m_size->show();
        m_separator->show();
        m_detail->hide();
        setFixedHeight(15);
        return;
    }
    m_count->setPairText(QString::number(begunCount), QString::number(fileCount), tr("Files"));
    // A negative transferred size is shown as zero, clamped before the unsigned cast.
    m_detail->setPairText(sizes->numberIn(static_cast<quint64>(qMax<qint64>(0, transSize)), unit),
                          sizes->numberIn(static_cast<quint64>(totalSize), unit), unit);
    m_detail->show();
    m_size->hide();
    m_separator->hide();
    setFixedHeight(26);
}
