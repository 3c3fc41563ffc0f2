#include "core/ui/GridColumns.h"

#include "core/db/Query.h"

#include <QHeaderView>
#include <QTableView>

void ArrangeGridColumns(QTableView* grid, TQuery& query, const QStringList& fields, int nameWidth)
{
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < query.FieldCount(); ++c)
        grid->setColumnHidden(c, true);
    int visual = 0;
    for (const QString& field : fields) {
        const int c = query.FindFieldIndex(field);
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual);
        if (visual == 0 && nameWidth > 0)
            header->resizeSection(c, nameWidth);
        ++visual;
    }
}
