/*
 * Checks that the date separator and the unread separator in a CustomList draw two grey rules on
 * either side of their centred content. rulesOf grabs the core widget as an image and scans its
 * middle row for runs of the rule colour. It reports the outer bounds of the first and the last
 * such run. Each test then works out the expected edges from the core's width w and the content's
 * width c, with a 5-pixel margin at the outer edges and beside the content.
 */
#include "CustomList.h"
#include "DateLineCoreItem.h"
#include "DateLineItem.h"
#include "TimeFormatProvider.h"
#include "UnReadLineCoreItem.h"
#include "UnReadLineItem.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QListWidgetItem>

namespace {

// rulesOf compares pixels to this colour for exact equality, so a rule painted in any other shade
// is not found at all.
const QColor kRule(198, 198, 198);

// Where the rules lie on the middle row of a core widget: the first and the
// last run of rule-coloured pixels (antialiased text can hold a stray one).
struct Rules
{
    int first = -1;   // first pixel of the left rule
    int leftEnd = -1; // last pixel of the left rule
    int rightStart = -1;
    int last = -1;
};

Rules rulesOf(QWidget* core)
{
    const QImage image = core->grab().toImage();
    const int y = core->height() / 2;
    QList<QPair<int, int>> runs;
    int start = -1;
    // The loop runs one column past the image so that a run touching the right edge is still
    // closed and recorded.
    for (int x = 0; x <= image.width(); ++x) {
        const bool rule = x < image.width() && image.pixelColor(x, y) == kRule;
        if (rule && start < 0)
            start = x;
        if (!rule && start >= 0) {
            // Runs shorter than 4 pixels are dropped, so a stray rule-coloured pixel at columns 10
            // to 12 (3 pixels) is ignored.
            if (x - start >= 4)
                runs.append({start, x - 1});
            start = -1;
        }
    }
    Rules rules;
    // With fewer than two runs every field stays at -1, and each of the position checks then
    // fails.
    if (runs.size() >= 2) {
        rules.first = runs.first().first;
        rules.leftEnd = runs.first().second;
        rules.rightStart = runs.last().first;
        rules.last = runs.last().second;
    }
    return rules;
}

} // namespace

using SeparatorLinesTest = WidgetTest::WidgetCase;

TEST_F(SeparatorLinesTest, ADateLineNamesItsDayBetweenTwoRules)
{
    CustomList list(nullptr);
    list.resize(400, 200);
    const QDate day(2024, 5, 1);
    auto* line = new DateLineItem(day, &list);
    line->setFixedWidth(380);
    list.appendItem(line);
    list.show();

    EXPECT_EQ(line->date(), day);
    EXPECT_EQ(line->height(), 27);
    EXPECT_EQ(list.item(0)->sizeHint().height(), 27);
    QLabel* label = line->core()->dateLabel();
    EXPECT_EQ(label->text(), TimeFormatProvider::instance()->dateText(day));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    const Rules rules = rulesOf(line->core());
    const int w = line->core()->width();
    const int c = label->width();
    EXPECT_EQ(rules.first, 5);
    // For example, with w = 380 and c = 80, the left rule should end at 145 and the right rule
    // should start at 235.
    EXPECT_EQ(rules.leftEnd, (w - c) / 2 - 5);
    EXPECT_EQ(rules.rightStart, (w + c) / 2 + 5);
    // A last pixel of w - 6 leaves the columns from w - 5 to w - 1 bare, which matches the 5-pixel
    // margin on the left.
    EXPECT_EQ(rules.last, w - 6);
    // The rules leave the text alone.
    EXPECT_LT(rules.leftEnd, label->geometry().left());
    EXPECT_GT(rules.rightStart, label->geometry().right());
}

TEST_F(SeparatorLinesTest, AnUnreadLineShowsItsArrowAndTextAndKeepsItsTime)
{
    CustomList list(nullptr);
    list.resize(400, 200);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1714564800, Qt::UTC);
    auto* line = new UnReadLineItem(at, &list);
    line->setFixedWidth(380);
    list.appendItem(line);
    list.show();

    EXPECT_EQ(line->time(), at);
    EXPECT_EQ(line->height(), 27);
    UnReadLineCoreItem* core = line->core();
    EXPECT_EQ(core->textLabel()->text(), QStringLiteral("Unread Message"));
    EXPECT_EQ(core->arrowLabel()->pixmap(Qt::ReturnByValue).size(), QSize(10, 12));
    EXPECT_EQ(core->arrowLabel()->size(), QSize(10, 12));

    const Rules rules = rulesOf(core);
    const int w = core->width();
    // The centred content here is the arrow and the text plus the 5-pixel gap between them.
    const int c = core->arrowLabel()->width() + core->textLabel()->width() + 5;
    EXPECT_EQ(rules.first, 5);
    EXPECT_EQ(rules.leftEnd, (w - c) / 2 - 5);
    EXPECT_EQ(rules.rightStart, (w + c) / 2 + 5);
    EXPECT_EQ(rules.last, w - 6);
    EXPECT_LT(rules.leftEnd, core->arrowLabel()->geometry().left());
}
