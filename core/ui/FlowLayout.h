#pragma once

// A row of controls that wraps onto further lines when the window is narrower than the row, so a
// tool or filter bar never pushes its window wider than the screen. The items keep their order and
// their size hints; a stretch added with AddStretch is ignored (the lines are left-aligned).

#include <QLayout>
#include <QList>

class TFlowLayout : public QLayout
{
public:
    explicit TFlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~TFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    // Puts the widget before the item at `index` (at the end when out of range).
    void InsertWidget(int index, QWidget* widget);
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures when `apply` is false); returns the height used.
    int Arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> FItems;
};
