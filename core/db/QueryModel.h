#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

class QTableView;
class TQuery;

// A grid model over an open query. Rows are fetched as the view scrolls (a list of a million
// rows shows its first rows at once), and the grid's current row and the query's current record
// are kept in step both ways once a view is attached with AttachView.
class TQueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // `fetchStep` rows are read at once when the query opens and at each scroll step.
    explicit TQueryModel(TQuery* query, QObject* parent = nullptr, int fetchStep = 256);

    TQuery* Query() const { return FQuery; }
    // Column titles by field name; a field without one shows its name.
    void SetColumnTitle(const QString& fieldName, const QString& title);
    // Rows fetched per step as the view scrolls.
    void SetFetchStep(int rows) { FFetchStep = rows; }

    // Follows the view's current row into the query, and the query's record into the view;
    // Ctrl+End in the view goes to the list's last row, read or not.
    void AttachView(QTableView* view);
    bool eventFilter(QObject* watched, QEvent* event) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The text a value shows in a grid (dates "dd.MM.yyyy", whole numbers without decimals).
    static QString DisplayText(const QVariant& value);

private:
    void Reset();
    void SyncViewToQuery(int row);

    QPointer<TQuery> FQuery;
    QPointer<QTableView> FView;
    QHash<QString, QString> FTitles;
    int FRows = 0;
    int FColumns = 0;
    int FFetchStep;
    bool FSyncing = false;
    bool FResetting = false;
};
