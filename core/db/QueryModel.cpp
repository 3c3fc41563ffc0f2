#include "core/db/QueryModel.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/ui/GridColumns.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <cmath>

TQueryModel::TQueryModel(TQuery* query, QObject* parent, int fetchStep)
    : QAbstractTableModel(parent), FQuery(query), FFetchStep(std::max(1, fetchStep))
{
    connect(query, &TQuery::Opened, this, &TQueryModel::Reset);
    connect(query, &TQuery::Closed, this, &TQueryModel::Reset);
    connect(query, &TQuery::RowsFetched, this, [this](int first, int last) {
        if (FResetting || last < FRows)
            return;
        first = std::max(first, FRows);
        beginInsertRows(QModelIndex(), first, last);
        FRows = last + 1;
        endInsertRows();
    });
    connect(query, &TQuery::RowInserted, this, [this](int row) {
        beginInsertRows(QModelIndex(), row, row);
        ++FRows;
        endInsertRows();
    });
    connect(query, &TQuery::RowRemoved, this, [this](int row) {
        beginRemoveRows(QModelIndex(), row, row);
        --FRows;
        endRemoveRows();
    });
    connect(query, &TQuery::RowsShifted, this, [this](int row, int delta) {
        if (FResetting || delta <= 0 || row < 0 || row > FRows)
            return;
        beginInsertRows(QModelIndex(), row, row + delta - 1);
        FRows += delta;
        endInsertRows();
    });
    connect(
        query, &TQuery::RowsCut, this,
        [this] {
            const int rows = FQuery ? FQuery->FetchedCount() : 0;
            if (FResetting || rows >= FRows)
                return;
            beginRemoveRows(QModelIndex(), rows, FRows - 1);
            FRows = rows;
            endRemoveRows();
        },
        Qt::QueuedConnection);
    connect(query, &TQuery::RowChanged, this, [this](int row) {
        if (row >= 0 && row < FRows)
            Q_EMIT dataChanged(index(row, 0), index(row, std::max(0, FColumns - 1)));
    });
    connect(query, &TQuery::CurrentChanged, this, &TQueryModel::SyncViewToQuery);
    Reset();
}

void TQueryModel::Reset()
{
    beginResetModel();
    // The first page is read at once, so the grid shows rows without waiting for a scroll.
    FResetting = true;
    if (FQuery && FQuery->Active() && FQuery->FetchedCount() < FFetchStep)
        FQuery->FetchMore(FFetchStep - FQuery->FetchedCount());
    FResetting = false;
    FRows = FQuery && FQuery->Active() ? FQuery->FetchedCount() : 0;
    FColumns = FQuery && FQuery->Active() ? FQuery->FieldCount() : 0;
    endResetModel();
    if (FQuery && FQuery->Active())
        SyncViewToQuery(FQuery->CurrentRow());
}

void TQueryModel::SetColumnTitle(const QString& fieldName, const QString& title)
{
    FTitles.insert(fieldName.toUpper(), title);
    if (FColumns > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, FColumns - 1);
}

void TQueryModel::AttachView(QTableView* view)
{
    FView = view;
    view->setModel(this);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (FSyncing || !FQuery || !FQuery->Active() || !current.isValid())
                    return;
                FSyncing = true;
                FQuery->SetCurrentRow(current.row());
                FSyncing = false;
            });
    view->installEventFilter(this);
    if (FQuery && FQuery->Active())
        SyncViewToQuery(FQuery->CurrentRow());
}

bool TQueryModel::eventFilter(QObject* watched, QEvent* event)
{
    // The view's own Ctrl+End stops at the last row fetched so far: the rest of the list becomes
    // known first (a paged list reads only its last page), and the view then moves as it always
    // does.
    if (watched == FView && event->type() == QEvent::KeyPress && FQuery && FQuery->Active() &&
        FQuery->CanFetchMore() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::MoveToEndOfDocument))
        FQuery->Last();
    return QAbstractTableModel::eventFilter(watched, event);
}

void TQueryModel::SyncViewToQuery(int row)
{
    if (FSyncing || !FView || row < 0 || row >= FRows)
        return;
    FSyncing = true;
    // The row follows the query; the grid is not scrolled sideways by it. With no current cell
    // (a grid just opened or reopened) the cell is the first column shown, not the first
    // column of the query, which a grid may show far to the right or hide.
    QScrollBar* sideways = FView->horizontalScrollBar();
    const int x = sideways->value();
    FView->setCurrentIndex(index(row, std::max(CurrentCellColumn(FView), 0)));
    sideways->setValue(x);
    FSyncing = false;
}

int TQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FColumns;
}

QString TQueryModel::DisplayText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

QVariant TQueryModel::data(const QModelIndex& index, int role) const
{
    if (!FQuery || !index.isValid() || index.row() >= FRows)
        return QVariant();
    QVariant v;
    try {
        // A row dropped from memory is read again here; a failure then shows an empty cell
        // (the next user action meets the error itself).
        v = FQuery->Value(index.row(), index.column());
    } catch (const EDatabaseError&) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(v);
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole: {
        const int id = v.typeId();
        // Every kind of number, the unsigned ones a server's keys may arrive as too.
        if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int ||
            id == QMetaType::ULongLong || id == QMetaType::UInt)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!FQuery || section >= FColumns)
        return QVariant();
    const QString name = FQuery->FieldName(section);
    return FTitles.value(name, name);
}

bool TQueryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && FQuery && FQuery->CanFetchMore();
}

void TQueryModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && FQuery)
        FQuery->FetchMore(FFetchStep);
}
