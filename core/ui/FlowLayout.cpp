/*
 * Places widgets from left to right and starts a new line when the next one would not fit, so the
 * height needed depends on the width given. Arrange does both the measuring for heightForWidth and
 * the placing for setGeometry, so both follow the same line breaks. Hidden widgets and spacers
 * take no room there or in the size hints. The layout owns the items in FItems and deletes them
 * when it is destroyed.
 */
#include "core/ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace {

// A row keeps its items at their own size: a widget that lets a box layout shrink it (an ignored
// size policy) still gets its caption's width here.
QSize HintOf(const QLayoutItem* item)
{
    if (const QWidget* w = item->widget())
        return w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    return item->sizeHint();
}

} // namespace

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem* item)
{
    FItems << item;
}

void TFlowLayout::InsertWidget(int index, QWidget* widget)
{
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    if (index >= 0 && index < FItems.size())
        FItems.insert(index, item);
    else
        FItems << item;
    invalidate();
}

int TFlowLayout::count() const
{
    return int(FItems.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems.at(index) : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index)
{
    return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const
{
    return {};
}

int TFlowLayout::heightForWidth(int width) const
{
    // Arrange reads only the position and width of the rectangle, so a height of 0 will do.
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const
{
    // The widest item: narrower than that nothing wraps any further.
    QSize size;
    for (QLayoutItem* item : FItems)
        if (!item->isEmpty() && !item->spacerItem())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // The whole row on one line.
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : FItems) {
        if (item->isEmpty() || item->spacerItem())
            continue;
        width += HintOf(item).width() + (width ? spacing() : 0);
        height = std::max(height, HintOf(item).height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int TFlowLayout::Arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // The items of one line share its height and are centred in it.
    QList<QPair<QLayoutItem*, QRect>> line;
    const auto place = [&] {
        if (apply)
            for (auto& [item, r] : line)
                item->setGeometry(
                    QRect(QPoint(r.x(), r.y() + (lineHeight - r.height()) / 2), r.size()));
        line.clear();
    };
    for (QLayoutItem* item : FItems) {
        if (item->isEmpty() || item->spacerItem())
            continue;
        // The row's width is applied last and so wins over the item's minimum size.
        const QSize size = HintOf(item)
                               .boundedTo(item->maximumSize())
                               .expandedTo(item->minimumSize())
                               .boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // The first item of a line never wraps, or an empty line would come before it. right() is
        // x + width - 1, hence the + 1. In a width of 200 with spacing 6, items of 90 and 100 end
        // at 196 and share a line; a third of 50 would start at 202 and wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            place();
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        line << qMakePair(item, QRect(QPoint(x, y), size));
        x += size.width() + spacing();
        lineHeight = std::max(lineHeight, size.height());
    }
    // The last line has no wrap after it that would place it.
    place();
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}
