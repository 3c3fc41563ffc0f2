#pragma once

// The grids of the visits register: each tab shows the register's list through its own table of
// columns (a title, a field of the list and how it shows), calculated columns included (the date
// of the planned start, the two lengths, the words and check marks of the code columns). A title
// names the field the sort mapping of the register takes.

#include "scheduling/register/VissSql.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"

#include <vector>

class QFontMetrics;

enum class TVissShow {
    Plain,
    Time,     // "HH:MM"
    DateTime, // "dd.MM.yyyy HH:MM"
    Date,     // "dd.MM.yyyy"
    DatePS,   // the date of the planned start
    DeltaP,   // planned length
    DeltaF,   // actual length
    Code,     // the word of a code column (VIS_OBR ... VIS_ORD)
    Check,    // the check mark of a code column
    Hours,    // "%.4f"
};

struct TVissColumn
{
    const char* Title;
    const char* Field;
    TVissShow Show = TVissShow::Plain;
};

// The columns of a tab; the summary's first title is set by its grouping.
const std::vector<TVissColumn>& VissColumns(TVissTab tab);
// The name a title click hands to the sort mapping.
QString VissSortField(const TVissColumn& column);
// The width a column opens at: its title and a whole value of its kind (a date, a time), a name
// wide enough for a surname and initials.
int VissColumnWidth(const TVissColumn& column, const QFontMetrics& metrics);
// The background of a call-list or card-movement row (COLORREF): 14277119 while the card is
// out (or the entry contacted) and not back, 14680031 once back; 0 for no colour.
int VissRowColor(const QVariant& dateKou, const QVariant& dateKin);

class TVissModel : public TQueryModel
{
    Q_OBJECT
public:
    TVissModel(TQuery* query, QObject* parent = nullptr);
    void SetTab(TVissTab tab);
    TVissTab Tab() const { return FTab; }
    void SetFirstTitle(const QString& title);
    const TVissColumn& Column(int section) const { return FColumns->at(size_t(section)); }

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant Raw(int row, const char* field) const;
    TVissTab FTab = TVissTab::Detailed;
    const std::vector<TVissColumn>* FColumns;
    QString FFirstTitle;
};
