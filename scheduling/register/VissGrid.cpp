/*
 * Turns the rows of the register's query into the cells, headings, colours and widths of whichever
 * tab is open. Constant tables describe the columns of each tab, and the model keeps a pointer to
 * the current table, so SetTab changes the layout without touching the query. A cell goes from its
 * table entry through Raw, which fetches the field's value, to data, which formats it by the
 * entry's display kind. Sort names and opening widths are derived from the same entries.
 */
#include "scheduling/register/VissGrid.h"

#include "scheduling/VisData.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"

#include <QBrush>
#include <QColor>
#include <QFontMetrics>

#include <algorithm>

namespace {

using S = TVissShow;

// VIS_DATE_PS stands here three times, as a date, as a time and as the start of the planned
// length, so a field name alone does not identify a column; the display kind has to be looked at
// too.
const std::vector<TVissColumn> DetailedColumns = {
    {"Дата", "VIS_DATE_PS", S::DatePS},
    {"C пл:", "VIS_DATE_PS", S::Time},
    {"По пл:", "VIS_DATE_PF", S::Time},
    {"С ф:", "VIS_DATE_FS", S::Time},
    {"По ф:", "VIS_DATE_FF", S::Time},
    {"Врач", "DOC_NAME"},
    {"Каб", "CAB_CODE"},
    {"Пациент", "PAT_NAME"},
    {"Псевдоним", "VIS_PAT_NAME"},
    {"PIN", "PER_NO"},
    {"Услуга", "JOB_NAME"},
    {"T пл", "VIS_DATE_PS", S::DeltaP},
    {"T ф", "VIS_DATE_FS", S::DeltaF},
    {"МК", "PER_NO_MED_MAP"},
    {"Об", "VIS_OBR", S::Code},
    {"За", "VIS_ZAP", S::Code},
    {"Ко", "VIS_KON", S::Code},
    {"Ле", "VIS_ORD", S::Code},
    {"ID", "VIS_NO"},
    {"Счет", "VIS_ORD_NO"},
};

const std::vector<TVissColumn> SummaryColumns = {
    {"Специалисты", "PER_FULL_NAME"},
    {"Кол-во", "VIS_COUNT"},
    {"Время план", "HOURS_PLAN", S::Hours},
    {"Tср план", "MEAN_PLAN", S::Hours},
    {"Время факт", "HOURS_FACT", S::Hours},
    {"Tср факт", "MEAN_FACT", S::Hours},
    {"PIN", "PER_NO"},
};

// The four code fields show as marks here but as words in DetailedColumns. The choice also changes
// the name they sort by: VIS_ZAP gives ChkZap here and VisZap there.
const std::vector<TVissColumn> CallColumns = {
    {"ID", "VIS_NO"},
    {"Вызов пл.", "VIS_DATE_PS", S::DateTime},
    {"Пациент", "PAT_NAME"},
    {"PIN", "PER_NO"},
    {"Тел.", "PER_PHONE1"},
    {"Тип", "VIS_GOAL"},
    {"Врач", "DOC_NAME"},
    {"Контакт", "VIS_DATE_KOU", S::DateTime},
    {"К-во", "VIS_KM"},
    {"Согл", "VIS_OBR", S::Check},
    {"Зап", "VIS_ZAP", S::Check},
    {"Приш", "VIS_KON", S::Check},
    {"Леч", "VIS_ORD", S::Check},
    {"Примеч", "VIS_NOTES"},
    {"Прием", "VIS_DATE_PS", S::DateTime},
    {"Дата изм.", "VIS_OPE_DATE", S::DateTime},
    {"Адм", "VIS_OPE_NO"},
};

const std::vector<TVissColumn> HomeColumns = {
    {"Номер", "VIS_NO"},
    {"Дата", "VIS_DATE_PS", S::DatePS},
    {"C пл:", "VIS_DATE_PS", S::Time},
    {"По пл:", "VIS_DATE_PF", S::Time},
    {"С ф:", "VIS_DATE_FS", S::Time},
    {"По ф:", "VIS_DATE_FF", S::Time},
    {"T пл", "VIS_DATE_PS", S::DeltaP},
    {"T ф", "VIS_DATE_FS", S::DeltaF},
    {"Врач", "DOC_NAME"},
    {"Пациент", "PAT_NAME"},
    {"Псевдоним", "VIS_PAT_NAME"},
    {"МК", "PER_NO_MED_MAP"},
    {"Леч", "VIS_ORD_NO"},
    {"PIN", "PER_NO"},
};

// The date fields carry the stages of a call here. VIS_DATE_KIN is shown as a time under "Отзв",
// while CardColumns shows the same field as the date the card was taken back.
const std::vector<TVissColumn> EmergencyColumns = {
    {"Вызов", "VIS_NO"},
    {"Дата", "VIS_DATE_PS", S::DatePS},
    {"Прием", "VIS_DATE_PS", S::Time},
    {"Перед", "VIS_DATE_PF", S::Time},
    {"Приб", "VIS_DATE_FS", S::Time},
    {"Отзв", "VIS_DATE_KIN", S::Time},
    {"Возвр", "VIS_DATE_FF", S::Time},
    {"Бригада", "VIS_BRI_NO"},
    {"Врач", "DOC_NAME"},
    {"Пациент", "PAT_NAME"},
    {"Псевдо", "VIS_PAT_NAME"},
    {"Диа", "VIS_DIA_CODE"},
    {"Результат", "VIS_RESULT"},
    {"Об", "VIS_OBR", S::Code},
    {"PIN", "PER_NO"},
    {"Леч", "VIS_ORD_NO"},
    {"Минут", "VIS_MINUTES"},
    {"Номер полиса", "PER_PASPORT_NUM"},
    {"Сумма", "ORD_TOTAL_PAY"},
};

const std::vector<TVissColumn> CardColumns = {
    {"Номер", "VIS_NO"},
    {"Дата визита", "VIS_DATE_PS", S::DatePS},
    {"C пл:", "VIS_DATE_PS", S::Time},
    {"По пл:", "VIS_DATE_PF", S::Time},
    {"С ф", "VIS_DATE_FS", S::Time},
    {"По ф", "VIS_DATE_FF", S::Time},
    {"Номер", "CAB_CODE"},
    {"Клиент", "PAT_NAME"},
    {"Сотрудник", "DOC_NAME"},
    {"МК", "PER_NO_MED_MAP"},
    {"Карта выдана", "VIS_DATE_KOU", S::Date},
    {"Карта принята", "VIS_DATE_KIN", S::Date},
    {"Зак", "VIS_ORD_NO"},
    {"PIN", "PER_NO"},
};

// Meant for Code and Check columns only: whatever is not one of the three tested names, VIS_OBR
// included, comes out as Obr.
TVisCode CodeOf(const char* field)
{
    const QLatin1String f(field);
    if (f == QLatin1String("VIS_ZAP"))
        return TVisCode::Zap;
    if (f == QLatin1String("VIS_KON"))
        return TVisCode::Kon;
    if (f == QLatin1String("VIS_ORD"))
        return TVisCode::Ord;
    return TVisCode::Obr;
}

QString CodeSuffix(const char* field)
{
    static const char* names[] = {"Obr", "Zap", "Kon", "Ord"};
    // The enum value is the index, so the names must stay in the numeric order of TVisCode,
    // starting at zero.
    return QString::fromLatin1(names[int(CodeOf(field))]);
}

QColor FromColorRef(int bgr)
{
    // COLORREF keeps red in the lowest byte, the reverse of the usual RGB notation. 14277119 is
    // 0xD9D9FF and becomes QColor(255, 217, 217), a pale red; 14680031 is 0xDFFFDF and becomes a
    // pale green.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace

// The reference is to a table that lives as long as the program, which is why the model may keep
// its address.
const std::vector<TVissColumn>& VissColumns(TVissTab tab)
{
    switch (tab) {
    case TVissTab::Summary:
        return SummaryColumns;
    case TVissTab::CallList:
        return CallColumns;
    case TVissTab::HomeCalls:
        return HomeColumns;
    case TVissTab::Emergency:
        return EmergencyColumns;
    case TVissTab::Cards:
        return CardColumns;
    case TVissTab::Detailed:
        break;
    }
    return DetailedColumns;
}

int VissColumnWidth(const TVissColumn& column, const QFontMetrics& metrics)
{
    static const char* const names[] = {"DOC_NAME",  "PAT_NAME",   "VIS_PAT_NAME", "JOB_NAME",
                                        "VIS_NOTES", "VIS_RESULT", "VIS_GOAL",     "PER_FULL_NAME"};
    // Names and free text have no typical length to measure, so they get a fixed width whatever
    // the font. The comparison is by content, as equal literals need not share an address.
    for (const char* name : names)
        if (QLatin1String(column.Field) == QLatin1String(name))
            return 150;
    QString sample = QStringLiteral("000000");
    switch (column.Show) {
    case S::Date:
    case S::DatePS:
        sample = QStringLiteral("00.00.0000");
        break;
    case S::DateTime:
        sample = QStringLiteral("00.00.0000 00:00");
        break;
    case S::Time:
    case S::DeltaP:
    case S::DeltaF:
        sample = QStringLiteral("00:00");
        break;
    case S::Hours:
        sample = QStringLiteral("0000.0000");
        break;
    case S::Code:
    case S::Check:
        sample = QStringLiteral("00000");
        break;
    case S::Plain:
        if (QLatin1String(column.Field) == QLatin1String("PER_PHONE1"))
            sample = QStringLiteral("+0 000 000-00-00");
        break;
    }
    // The wider of the title and the sample wins, plus 16 pixels of margin: a title of 40 and a
    // sample of 62 open at 78.
    return std::max(metrics.horizontalAdvance(QString::fromUtf8(column.Title)),
                    metrics.horizontalAdvance(sample)) +
           16;
}

// Calculated columns need names of their own because their field is shared. In the detailed tab "C
// пл:" sorts by VIS_DATE_PS, but "T пл", built on the same field, sorts by DeltaP.
QString VissSortField(const TVissColumn& c)
{
    switch (c.Show) {
    case S::DatePS:
        return QStringLiteral("DatePS");
    case S::DeltaP:
        return QStringLiteral("DeltaP");
    case S::DeltaF:
        return QStringLiteral("DeltaF");
    case S::Code:
        return QStringLiteral("Vis") + CodeSuffix(c.Field);
    case S::Check:
        return QStringLiteral("Chk") + CodeSuffix(c.Field);
    default:
        return QString::fromLatin1(c.Field);
    }
}

int VissRowColor(const QVariant& dateKou, const QVariant& dateKin)
{
    // Without the first date the second is not looked at, so a row with only VIS_DATE_KIN filled
    // stays uncoloured.
    if (dateKou.isNull() || !dateKou.isValid())
        return 0;
    return dateKin.isNull() || !dateKin.isValid() ? 14277119 : 14680031;
}

TVissModel::TVissModel(TQuery* query, QObject* parent)
    : TQueryModel(query, parent), FColumns(&DetailedColumns)
{}

void TVissModel::SetTab(TVissTab tab)
{
    // The number and meaning of the columns change together, so attached views must drop all they
    // hold about the old layout; the table is switched inside the reset for that reason.
    beginResetModel();
    FTab = tab;
    FColumns = &VissColumns(tab);
    endResetModel();
}

void TVissModel::SetFirstTitle(const QString& title)
{
    // The title is kept across tab changes but shows only on the summary; an empty one brings back
    // the table's own title.
    FFirstTitle = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

int TVissModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns->size());
}

// Gives an empty value when there is no open query, when the list lacks the field, or when reading
// fails. Cells are read while the grid paints, so an error must not escape from here.
QVariant TVissModel::Raw(int row, const char* field) const
{
    TQuery* q = Query();
    if (!q || !q->Active())
        return {};
    const int c = q->FindFieldIndex(QString::fromLatin1(field));
    if (c < 0)
        return {};
    try {
        return q->Value(row, c);
    } catch (const EDatabaseError&) {
        return {};
    }
}

QVariant TVissModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const TVissColumn& c = Column(index.column());
    if (role == Qt::BackgroundRole) {
        // Elsewhere the two dates mean something else or are not shown, so only these two tabs are
        // tinted. The colour depends on the row alone, and every cell of it gets the same one.
        if (FTab != TVissTab::CallList && FTab != TVissTab::Cards)
            return {};
        const int color =
            VissRowColor(Raw(index.row(), "VIS_DATE_KOU"), Raw(index.row(), "VIS_DATE_KIN"));
        return color ? QVariant(QBrush(FromColorRef(color))) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return {};
    const QVariant v = Raw(index.row(), c.Field);
    // Editing callers get the stored value, before any formatting.
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::TextAlignmentRole) {
        const int id = v.typeId();
        const bool number =
            id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int;
        // Codes and marks may be numbers in the database but show as text, so they keep the
        // default alignment.
        return number && (c.Show == S::Plain || c.Show == S::Hours)
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    }
    const QDateTime t = v.toDateTime();
    switch (c.Show) {
    case S::Plain:
        return DisplayText(v);
    case S::Time:
        return t.isValid() ? t.toString(QStringLiteral("hh:mm")) : QString();
    case S::DateTime:
        return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString();
    case S::Date:
    case S::DatePS:
        return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case S::DeltaP:
        // The column's own field is the start; the end is fetched from the same row, VIS_DATE_PF
        // for the plan and VIS_DATE_FF for the fact.
        return VisDeltaText(t, Raw(index.row(), "VIS_DATE_PF").toDateTime());
    case S::DeltaF:
        return VisDeltaText(t, Raw(index.row(), "VIS_DATE_FF").toDateTime());
    case S::Code:
        return VisCodeText(TVisList::Register, CodeOf(c.Field), v);
    case S::Check:
        return VisCheckMark(v);
    case S::Hours:
        // A missing value stays blank, so it can be told from a real zero, which shows as 0.0000.
        return v.isNull() ? QString() : QString::asprintf("%.4f", v.toDouble());
    }
    return {};
}

QVariant TVissModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The field a column shows, by which a column is found (the tabs lay out the list's fields
    // their own way, some more than once).
    if (orientation == Qt::Horizontal && role == Qt::UserRole && section >= 0 &&
        section < columnCount())
        return QString::fromLatin1(Column(section).Field);
    // Row headings and other roles are left to the base model.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return TQueryModel::headerData(section, orientation, role);
    if (section == 0 && FTab == TVissTab::Summary && !FFirstTitle.isEmpty())
        return FFirstTitle;
    return QString::fromUtf8(Column(section).Title);
}
