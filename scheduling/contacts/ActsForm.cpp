/*
 * Lists contacts and assignments beside the groups that hold them, and lets the user filter, edit,
 * regroup and export them. Filter controls share one path: a signal leads to InitRefreshActs,
 * which gathers the controls into a TContactsFilter, has the SQL built from it, reopens FCon and
 * shows the rows through one model in a grid and a card list. FAli holds the groups, and its
 * current row is the group used for filtering, cutting and pasting. FRefreshing holds refreshes
 * back while code changes the controls or lists, and FShownOnce holds them back until the first
 * show.
 */
#include "scheduling/contacts/ActsForm.h"
#include "core/report/ExcelLib.h"

#include "core/shell/ModuleNames.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/IniFile.h"
#include "core/lib/Lib.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/SheetReader.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ListExport.h"
#include "scheduling/VisData.h"
#include "scheduling/VisEditors.h"
#include "scheduling/VisForm.h"
#include "scheduling/VisWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The captions are UTF-8 literals with Cyrillic letters, so they must be decoded as UTF-8; a
// Latin-1 conversion would turn each byte of a letter into a character of its own. Field and
// object names are plain ASCII and can go through QLatin1String or QStringLiteral.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// An invalid date gives an empty string, as QDate::toString does, so callers can join the result
// into a line without testing the date first.
QString DayText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// --- the card view -------------------------------------------------------------------------------

class TCardDelegate : public QStyledItemDelegate
{
public:
    // The delegate keeps the query beside the model because one card shows many fields of a row,
    // while an index stands for a single cell. Values are read by row number, so painting does not
    // move the query's current record.
    TCardDelegate(TQuery* query, QObject* parent) : QStyledItemDelegate(parent), FQuery(query) {}

    // Below the four lines of a card the rest of it is cut.
    void SetHeight(int height) { FHeight = std::max(height, 24); }
    int Height() const { return FHeight; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The view may ask for a size before the option carries a width; 600 stands in for it
        // then. The height is the same for every row, which the view's uniform item sizes rely on.
        return QSize(option.rect.width() > 0 ? option.rect.width() : 600, FHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // A field that the current query does not return gives an empty string, so a card is still
        // drawn when a column is absent.
        const auto text = [&](const char* field) {
            const int col = FQuery->FindFieldIndex(QLatin1String(field));
            return col < 0 ? QString() : TQueryModel::DisplayText(FQuery->Value(index.row(), col));
        };
        // Gives the hour and minute part alone; a null or unreadable time becomes an empty string
        // and the dash between the two times remains.
        const auto time = [&](const char* field) {
            const int col = FQuery->FindFieldIndex(QLatin1String(field));
            const QDateTime t =
                col < 0 ? QDateTime() : FQuery->Value(index.row(), col).toDateTime();
            return t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString();
        };
        // The view uses one painter for its items, so the clip, pen, brush and font set here have
        // to be undone by the restore at the end, or they would carry over into the next card.
        p->save();
        const QRect r = option.rect.adjusted(3, 3, -3, -3);
        p->setClipRect(r);
        const bool current = option.state & QStyle::State_Selected;
        p->setPen(option.palette.color(QPalette::Mid));
        p->setBrush(current ? option.palette.highlight() : option.palette.base());
        p->drawRoundedRect(r, 5, 5);
        p->setPen(current ? option.palette.color(QPalette::HighlightedText)
                          : option.palette.color(QPalette::Text));
        // The height of a text line plus two pixels sets the step between the four lines. With a
        // 16 pixel font the step is 18, and the fourth line ends at 4 + 4 * 18 = 76, inside the 78
        // pixels left of the default 84 pixel card after its 3 pixel margins.
        const int line = option.fontMetrics.height() + 2;
        const int w = r.width() / 3;
        QFont bold = option.font;
        bold.setBold(true);
        const QDateTime ps =
            FQuery->Value(index.row(), FQuery->FindFieldIndex(QStringLiteral("VIS_DATE_PS")))
                .toDateTime();
        // Each third of a line holds its text, cut with an ellipsis short of the next one, so that
        // a long name never runs into the caption beside it.
        const auto cell = [&](int third, int top, Qt::Alignment align, const QString& shown) {
            // With a card 606 pixels wide the inner width is 600 and a third is 200, so the boxes
            // start 6, 206 and 406 pixels from the inner left edge and are 188 wide, leaving a 12
            // pixel gap. The ellipsis is measured with the painter's present font, so the font
            // must be set before the call: bold for the first line, normal for the second.
            const QRect box(r.left() + 6 + third * w, top, w - 12, line);
            p->drawText(box, align, p->fontMetrics().elidedText(shown, Qt::ElideRight, box.width()));
        };
        p->setFont(bold);
        cell(0, r.top() + 4, Qt::AlignLeft,
             DayText(ps.date()) + u' ' + time("VIS_DATE_PS") + u'-' + time("VIS_DATE_PF"));
        cell(1, r.top() + 4, Qt::AlignLeft,
             text("VTY_NAME") + QStringLiteral(" / ") + text("STA_NAME"));
        cell(2, r.top() + 4, Qt::AlignRight,
             text("VIS_FILENAME").isEmpty() ? QString() : U("Есть вложение"));
        p->setFont(option.font);
        cell(0, r.top() + 4 + line, Qt::AlignLeft, U("Исполнитель: ") + text("PER_FULL_NAME_1"));
        cell(1, r.top() + 4 + line, Qt::AlignLeft, U("Персона: ") + text("PER_FULL_NAME"));
        cell(2, r.top() + 4 + line, Qt::AlignLeft, U("Компания: ") + text("ORG_NAME"));
        // The contents and the result take the full inner width instead of a third and are not
        // shortened with an ellipsis; the box of each line cuts what does not fit.
        p->drawText(QRect(r.left() + 6, r.top() + 4 + 2 * line, r.width() - 12, line),
                    Qt::AlignLeft, text("VIS_SOURCE"));
        p->drawText(QRect(r.left() + 6, r.top() + 4 + 3 * line, r.width() - 12, line),
                    Qt::AlignLeft, U("Результат: ") + text("VIS_PLACETO"));
        p->restore();
    }

private:
    TQuery* FQuery;
    int FHeight = 84;
};

// A date or time column shown in its own format.
class TTimeDelegate : public QStyledItemDelegate
{
public:
    TTimeDelegate(const QString& format, QObject* parent)
        : QStyledItemDelegate(parent), FFormat(format)
    {}
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        // The grid model hands over its display text; the time is read back from it.
        QDateTime t = value.toDateTime();
        // Text such as "05.03.2024 14:30" is not an ISO date, so the variant's own conversion
        // fails and the display format is tried next. A bare "05.03.2024" needs the third attempt,
        // which gives midnight, shown as 00:00 in a time column. What none of the three can read
        // is shown as an empty cell.
        if (!t.isValid())
            t = QDateTime::fromString(value.toString(), QStringLiteral("dd.MM.yyyy HH:mm"));
        if (!t.isValid())
            t = QDateTime::fromString(value.toString(), QStringLiteral("dd.MM.yyyy"));
        return t.isValid() ? t.toString(FFormat) : QString();
    }

private:
    // The Qt format of the output only. The formats used for reading the value back are fixed in
    // displayText.
    QString FFormat;
};

// Pairs of field name and caption. The order here is the left-to-right order of the grid, set by
// InitRefreshActs, whatever the order of the fields in the SELECT. The first three entries must
// stay the day and the two times, because that method hands out the date and time delegates by
// position.
const char* const GridColumns[][2] = {
    {"VIS_DAY", "Дата"},          {"VIS_DATE_PS", "c:"},     {"VIS_DATE_PF", "по:"},
    {"VTY_NAME", "Тип"},          {"STA_NAME", "Состояние"}, {"PER_FULL_NAME_1", "Исполнитель"},
    {"VIS_SOURCE", "Содержание"}, {"ORG_NAME", "Компания"},  {"PER_FULL_NAME", "Персона"},
    {"VIS_PLACETO", "Результат"}, {"VIS_DEB", "Доход"},      {"VIS_KRE", "Расход"},
    {"VIS_MINUTES", "Время"},     {"VIS_KM", "Расстояние"},  {"CAB_CODE", "Каб"}};

// Pairs of state value and caption for the filter check boxes. The value goes into the box's
// object name, such as State25CB, and into the States list of the filter; the order decides only
// where a box stands in the two columns.
const std::pair<int, const char*> StateBoxDefs[] = {
    {0, "Для сведения"},  {25, "Просрочено"}, {15, "Вып. с опозданием"},
    {10, "Вып. вовремя"}, {20, "В работе"},   {23, "В работе критич."},
    {5, "Отменено"}};

QSettings UserSettings()
{
    // QSettings cannot be copied, and returning it by value works because the object is built
    // directly in the caller's variable. Keep this a single return expression; returning a named
    // local would not compile.
    return QSettings(QSettings::UserScope, QStringLiteral("KV Karvelin"),
                     QStringLiteral("Karvelin"));
}

} // namespace

// --- the spreadsheet export ----------------------------------------------------------------------

QString ContactStatesLine(const QList<int>& states)
{
    // The order of this table, not that of the argument, is the order of the names in the line.
    // Each label must end with a space and a comma, since the last two characters of the joined
    // text are cut off below. A state that is not in the table adds nothing.
    const std::pair<int, const char*> labels[] = {
        {0, "Для сведения ,"},       {25, "Просрочено ,"},
        {10, "Выполнено вовремя ,"}, {15, "Выполнено с опозданием ,"},
        {20, "В работе ,"},          {23, "В работе - критический срок ,"}};
    QString line;
    for (const auto& [state, label] : labels)
        if (states.contains(state))
            line += U(label);
    // Without a known state there is no heading either, and FilterLines leaves the line out of the
    // sheet when it gets an empty string.
    if (line.isEmpty())
        return QString();
    // For the states 20 and 0 the joined text is "Для сведения ,В работе ,"; dropping the last two
    // characters gives "По состоянию: Для сведения ,В работе".
    return U("По состоянию: ") + line.left(line.size() - 2);
}

// Works out positions and texts without touching a file or the screen, and takes the time as an
// argument, so the same input gives the same cells. WriteContactsSheet then puts them into a
// sheet.
QList<TSheetCell> ContactsSheetCells(const QStringList& filterLines,
                                     const QList<TContactsSheetRow>& rows, const QString& footer,
                                     const QDateTime& now)
{
    QList<TSheetCell> cells;
    // Rows 1 to 4 are left to the heading that WriteContactsSheet copies from the template, so
    // this start and the limit of its copying loop must change together.
    int row = 5;
    for (const QString& line : filterLines)
        cells.append({row++, 1, line});
    // With two filter lines in rows 5 and 6 the counter stands at 7, and this moves the first
    // contact to row 9.
    row += 2; // a skipped row and an empty line
    for (const TContactsSheetRow& r : rows) {
        // A contact takes two rows: the start time and the contents share the first, and the
        // result stands below the contents. The counter must therefore not advance between the
        // first two appends. A contact that begins in row 9 has its result in row 10, and the next
        // one begins in row 11.
        cells.append({row, 1, r.Start.toString(QStringLiteral("dd.MM.yyyy HH:mm"))});
        cells.append({row++, 2, r.Source});
        cells.append({row++, 2, r.Result});
    }
    // Leaves one empty row before the footer. With a single contact in rows 9 and 10 the footer
    // goes to row 12 and the time of the export to row 13.
    ++row;
    cells.append({row++, 2, footer});
    cells.append({row, 2, now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))});
    return cells;
}

// Builds a new sheet instead of editing the template, from which only the texts of the first four
// rows are taken. A template that is unset, does not exist or cannot be read is no error: the
// sheet is then written without a heading. The result and the error text are those of Save.
bool WriteContactsSheet(const QString& fileName, const QString& templateFile,
                        const QList<TSheetCell>& cells, QString* error)
{
    TExcelSheet sheet;
    TSheetData head;
    if (!templateFile.isEmpty() && QFileInfo::exists(templateFile) &&
        ReadSheet(templateFile, QStringLiteral("Sheet1"), head)) {
        for (int r = 1; r < 5 && r <= head.RowCount(); ++r)
            for (int c = 1; c <= head.ColumnCount(); ++c)
                if (!head.Cell(r, c).isEmpty())
                    sheet.SetCell(r, c, head.Cell(r, c), r == 1);
    }
    sheet.SetColumnWidth(1, 18);
    sheet.SetColumnWidth(2, 80);
    for (const TSheetCell& c : cells)
        sheet.SetCell(c.Row, c.Column, c.Value);
    return sheet.Save(fileName, QStringLiteral("Sheet1"), error);
}

// --- the group dialog ----------------------------------------------------------------------------

QString TActListForm::LastName;

TActListForm::TActListForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("ActListForm"));
    setWindowTitle(U("Список контактов и дел"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(U("Наименование:"), this), 0, 0);
    NameE = new QLineEdit(this);
    NameE->setObjectName(QStringLiteral("NameE"));
    g->addWidget(NameE, 0, 1, 1, 3);
    g->addWidget(new QLabel(U("Код:"), this), 1, 0);
    CodeE = new QLineEdit(this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    g->addWidget(CodeE, 1, 1);
    g->addWidget(new QLabel(U("ID:"), this), 1, 2);
    IdE = VisReadOnlyEdit(this, "IdE");
    IdE->setEnabled(false);
    g->addWidget(IdE, 1, 3);
    OKBtn = VisButton(this, "OKBtn", U("OK"));
    CancelBtn = VisButton(this, "CancelBtn", U("&Отмена"));
    g->addWidget(OKBtn, 2, 2);
    g->addWidget(CancelBtn, 2, 3);
    TQuery& q = UdiDM()->Query(QStringLiteral("UdiAliQuery"));
    Binder()
        .Bind(NameE, &q, QStringLiteral("ALI_NAME"))
        .Bind(CodeE, &q, QStringLiteral("ALI_CODE"));
    // Any edit of a bound field marks the form as changed. IdE is not bound, so filling it in
    // showEvent does not go through this signal.
    connect(&Binder(), &TFieldBinder::ChangedSet, this, [this] { SetChanged(true); });
    connect(OKBtn, &QPushButton::clicked, this, &TActListForm::OKBtnClick);
    // The changed mark is dropped first, so CancelBtnClick runs on a form that counts as
    // unchanged.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        SetChanged(false);
        CancelBtnClick();
    });
    LocalizeForm(this);
}

void TActListForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    // The dialog reads the record when it is shown, not when it is built, because the shared
    // UdiAliQuery must already stand on the row to be edited. The key is shown separately, as it
    // is never written back from this form.
    Binder().Load();
    IdE->setText(UdiDM()
                     ->Query(QStringLiteral("UdiAliQuery"))
                     .FieldByName(QStringLiteral("ALI_NO"))
                     .AsString());
}

// The name is required, and blanks alone do not count as one. The checks run in this order: an
// empty name ends the method before anything is stored, then the fields go into the query, and the
// result depends on the user's right and on the text widths.
bool TActListForm::Validate()
{
    if (NameE->text().trimmed().isEmpty()) {
        ShowMessage(U("Введите наименование. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    // The dialog's caller has no access to the edit field after closing, so the name is left in a
    // static member. AliInsBtnClick reads it for its question about the project and for the call
    // that adds the group to it.
    LastName = NameE->text().trimmed();
    Binder().Store();
    return !HasUserFunction(VisReadOnlyRight) && Binder().CheckTextWidths();
}

// --- the window ----------------------------------------------------------------------------------

TActsForm::TActsForm(QWidget* parent)
    : QWidget(parent), FCon(std::make_unique<TQuery>(MainDatabase())),
      FAli(std::make_unique<TQuery>(MainDatabase()))
{
    setObjectName(QStringLiteral("ActsForm"));
    setWindowTitle(U("Контакты и поручения"));
    // Closing the window destroys it, and the destructor is where the options of the context menu
    // are saved.
    setAttribute(Qt::WA_DeleteOnClose);
    // Every join of the list finds one row: the visit's key alone breaks the ties of a page.
    FCon->SetUniqueKey({QStringLiteral("VIS_NO")});
    EnsureVissDM();
    auto* root = new QVBoxLayout(this);

    // top bar
    auto* top = new QHBoxLayout;
    PeriodCB = new QCheckBox(U("За период с:"), this);
    PeriodCB->setObjectName(QStringLiteral("PeriodCB"));
    PeriodCB->setChecked(true);
    // The starting period reaches 15 days back and 15 days ahead of the present day.
    const QDate today = VisNow().date();
    const auto dateEdit = [this](const char* name, const QDate& d) {
        auto* e = new QDateEdit(d, this);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        return e;
    };
    DateFromE = dateEdit("DateFromE", today.addDays(-15));
    DateToE = dateEdit("DateToE", today.addDays(15));
    OneDayBtn = VisButton(this, "OneDayBtn", U("1"), U("Выбор даты - один день"));
    PrevDayBtn = VisButton(this, "PrevDayBtn", U("<"), U("Листать на день назад"));
    NextDayBtn = VisButton(this, "NextDayBtn", U(">"), U("Листать на день вперед"));
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    SearchE->setPlaceholderText(U("Поиск"));
    SearchModeCB = new QComboBox(this);
    SearchModeCB->setObjectName(QStringLiteral("SearchModeCB"));
    SearchModeCB->addItems({U("по содержанию"), U("по результату")});
    RefreshBtn = VisButton(this, "RefreshBtn", U("Обновить"), U("Обновить список   F10"));
    for (QWidget* w : std::initializer_list<QWidget*>{PeriodCB, DateFromE, DateToE, OneDayBtn,
                                                      PrevDayBtn, NextDayBtn})
        top->addWidget(w);
    top->addWidget(SearchE, 1);
    top->addWidget(SearchModeCB);
    top->addWidget(RefreshBtn);
    root->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split, 1);

    // groups and filters on the left
    auto* left = new QWidget(split);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    AliCaptionL = new QLabel(U("Группы"), left);
    ll->addWidget(AliCaptionL);
    AliTabs = new QTabWidget(left);
    AliG = new QTableView(left);
    AliG->setObjectName(QStringLiteral("AliG"));
    AliG->setSelectionBehavior(QAbstractItemView::SelectRows);
    AliG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AliG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AliG->verticalHeader()->hide();
    AliTabs->addTab(AliG, U("Группы"));
    AliTabs->addTab(new QWidget(left), U("Исполнители"));
    AliTabs->addTab(new QWidget(left), U("Контрагенты"));
    connect(AliTabs, &QTabWidget::currentChanged, this, [this](int i) {
        // Every tab shows the one list of groups.
        if (i > 0)
            AliTabs->widget(i)->setLayout(new QVBoxLayout);
        if (AliTabs->widget(i)->layout())
            AliTabs->widget(i)->layout()->addWidget(AliG);
    });
    ll->addWidget(AliTabs, 1);
    auto* aliBtns = new QGridLayout;
    AliInsBtn = VisButton(left, "AliInsBtn", U("Новая"), U("Новая группа"));
    AliUpdBtn = VisButton(left, "AliUpdBtn", U("Изменить"), U("Изменить"));
    AliDelBtn = VisButton(left, "AliDelBtn", U("Удалить"), U("Удалить список / группу"));
    IncludeBtn = VisButton(left, "IncludeBtn", U("В проект"), U("&Включить в проект"));
    ExcludeBtn = VisButton(left, "ExcludeBtn", U("Из проекта"), U("&Исключить из проекта"));
    LinkBtn = VisButton(left, "LinkBtn", U("Связать"),
                        U("Связать списки контактов и групп (показывать контакты по группам)"));
    UnlinkBtn =
        VisButton(left, "UnlinkBtn", U("Развязать"), U("Развязать списки контактов и групп"));
    aliBtns->addWidget(AliInsBtn, 0, 0);
    aliBtns->addWidget(AliUpdBtn, 0, 1);
    aliBtns->addWidget(AliDelBtn, 0, 2);
    aliBtns->addWidget(IncludeBtn, 1, 0);
    aliBtns->addWidget(ExcludeBtn, 1, 1);
    aliBtns->addWidget(LinkBtn, 2, 0);
    aliBtns->addWidget(UnlinkBtn, 2, 1);
    ll->addLayout(aliBtns);

    auto* filters = new QGroupBox(U("Фильтры"), left);
    auto* fg = new QGridLayout(filters);
    int fr = 0;
    // Two boxes go into each row, in grid columns 0 and 2. The seven states fill rows 0 to 2 and
    // the left half of row 3, the "+" box takes the right half of row 3, and the rows with the
    // pickers then start at 7 / 2 + 1 = 4.
    for (const auto& [state, label] : StateBoxDefs) {
        auto* box = new QCheckBox(U(label), filters);
        box->setObjectName(QStringLiteral("State%1CB").arg(state));
        fg->addWidget(box, fr / 2, fr % 2 * 2, 1, 2);
        ++fr;
        StateBoxes.append({box, state});
    }
    PlusCB = new QCheckBox(QStringLiteral("+"), filters);
    PlusCB->setObjectName(QStringLiteral("PlusCB"));
    fg->addWidget(PlusCB, fr / 2, fr % 2 * 2);
    int row = fr / 2 + 1;
    // Builds one filter row and stores its widgets in the members passed by reference. The object
    // names are made from the short name: "Pat" gives PatCB, PatE, PatSelBtn and PatRowBtn. A null
    // toggle means that the filter cannot be taken from the selected row of the list, as with the
    // "Aut" and "Cab" rows. Each call advances the shared row counter, so the order of the calls
    // is the order on the screen.
    const auto filterRow = [&](const QString& label, const char* name, QCheckBox*& box,
                               QLineEdit*& edit, QPushButton*& btn, QToolButton** toggle,
                               const QString& toggleHint) {
        box = new QCheckBox(label, filters);
        box->setObjectName(QLatin1String(name) + QStringLiteral("CB"));
        edit = VisReadOnlyEdit(filters, "");
        edit->setObjectName(QLatin1String(name) + QStringLiteral("E"));
        btn = VisButton(filters, "", QStringLiteral("..."));
        btn->setObjectName(QLatin1String(name) + QStringLiteral("SelBtn"));
        fg->addWidget(box, row, 0);
        fg->addWidget(edit, row, 1, 1, 2);
        fg->addWidget(btn, row, 3);
        if (toggle) {
            *toggle = new QToolButton(filters);
            (*toggle)->setObjectName(QLatin1String(name) + QStringLiteral("RowBtn"));
            (*toggle)->setCheckable(true);
            (*toggle)->setText(QStringLiteral("="));
            (*toggle)->setToolTip(toggleHint);
            fg->addWidget(*toggle, row, 4);
        }
        ++row;
    };
    filterRow(U("Персона:"), "Pat", PatCB, PatE, PatSelBtn, &PatRowBtn,
              U("Отфильтровать по выделенной в списке персоне "));
    filterRow(U("Компания:"), "Org", OrgCB, OrgE, OrgSelBtn, &OrgRowBtn,
              U("Отфильтровать по выделенной в списке компании"));
    filterRow(U("Поручитель:"), "Aut", AutCB, AutE, AutSelBtn, nullptr, QString());
    filterRow(U("Помещение:"), "Cab", CabCB, CabE, CabSelBtn, nullptr, QString());
    filterRow(U("Исполнит.:"), "Doc", DocCB, DocE, DocSelBtn, &DocRowBtn,
              U("Отфильтровать по выделенному в списке исполнителю"));
    TypeCB = new QCheckBox(U("Тип:"), filters);
    TypeCB->setObjectName(QStringLiteral("TypeCB"));
    TypeListCB = new QComboBox(filters);
    TypeListCB->setObjectName(QStringLiteral("TypeListCB"));
    fg->addWidget(TypeCB, row, 0);
    fg->addWidget(TypeListCB, row, 1, 1, 3);
    ll->addWidget(filters);

    // contacts on the right
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* conBar = new TFlowLayout; // the bars wrap beside the navigator
    ConCaptionL = new QLabel(U("Контакты и поручения"), right);
    InsConBtn = VisButton(right, "InsConBtn", U("Добавить"), U("Добавить новый контакт"));
    UpdConBtn = VisButton(right, "UpdConBtn", U("Изменить"), U("Редактировать контакт"));
    DelConBtn = VisButton(right, "DelConBtn", U("Удалить"), U("Удалить контакт"));
    ByGroupCB = new QCheckBox(U("По группе"), right);
    ByGroupCB->setObjectName(QStringLiteral("ByGroupCB"));
    ByGroupCB->setToolTip(U("Показывать клиентов по выделенному списку"));
    CutBtn = VisButton(right, "CutBtn", U("Вырезать"),
                       U("Вырезать / исключить выделенные контакты / задачи из группы"));
    CopyBtn = VisButton(right, "CopyBtn", U("Копировать"),
                        U("Копировать выделенные контакты / задачи из группы в группу"));
    PasteBtn = VisButton(right, "PasteBtn", U("Вставить"),
                         U("Вставить выделенные контакты / задачи в группу"));
    conBar->addWidget(ConCaptionL);
    for (QWidget* w : std::initializer_list<QWidget*>{InsConBtn, UpdConBtn, DelConBtn, ByGroupCB,
                                                      CutBtn, CopyBtn, PasteBtn})
        conBar->addWidget(w);
    rl->addLayout(conBar);

    ViewTabs = new QTabWidget(right);
    CardsV = new QListView(right);
    CardsV->setObjectName(QStringLiteral("CardsV"));
    CardsV->setUniformItemSizes(true);
    ConG = new QTableView(right);
    ConG->setObjectName(QStringLiteral("ConG"));
    ConG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ConG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ConG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConG->verticalHeader()->hide();
    auto* cardsPage = new QWidget(right);
    auto* cardsLayout = new QVBoxLayout(cardsPage);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    auto* cardsBar = new QHBoxLayout;
    cardsBar->addWidget(new QLabel(U("Кол-во строк:"), cardsPage));
    CardRowsSE = new QSpinBox(cardsPage);
    CardRowsSE->setObjectName(QStringLiteral("CardRowsSE"));
    CardRowsSE->setRange(1, 50);
    CardRowsSE->setValue(8);
    cardsBar->addWidget(CardRowsSE);
    VertBtn = VisButton(cardsPage, "VertBtn", U("Упорядочить по вертикали"));
    cardsBar->addWidget(VertBtn);
    cardsBar->addStretch();
    cardsLayout->addLayout(cardsBar);
    cardsLayout->addWidget(CardsV, 1);
    ViewTabs->addTab(cardsPage, U("Вид 1"));
    ViewTabs->addTab(ConG, U("Вид 2"));
    ViewTabs->setCurrentIndex(1);
    rl->addWidget(ViewTabs, 1);

    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel(U("Всего ->"), right));
    // Adds a caption and an empty label to the totals bar and returns the label, which ShowTotals
    // fills after each refresh of the contacts.
    const auto total = [&](const QString& caption, const char* name) {
        totals->addWidget(new QLabel(caption, right));
        auto* l = new QLabel(right);
        l->setObjectName(QLatin1String(name));
        totals->addWidget(l);
        return l;
    };
    MinutesL = total(U("Минут:"), "MinutesL");
    KmL = total(U("Км:"), "KmL");
    DebL = total(U("Доход:"), "DebL");
    KreL = total(U("Расход:"), "KreL");
    SaldoL = total(U("Сальдо:"), "SaldoL");
    totals->addStretch();
    rl->addLayout(totals);

    auto* bottom = new TFlowLayout;
    ExportTextBtn = VisButton(right, "ExportTextBtn", U("Экспорт в текст"));
    ExportXlsBtn = VisButton(right, "ExportXlsBtn", U("В таблицу"),
                             U("Экспорт по шаблону \"Контакты и события.xlsx\""));
    ExportXlsAsBtn = VisButton(right, "ExportXlsAsBtn", U("В таблицу по шаблону..."));
    PatCardBtn = VisButton(right, "PatCardBtn", U("Карта персоны"));
    OrgCardBtn = VisButton(right, "OrgCardBtn", U("Карта организации"));
    AttachBtn = VisButton(right, "AttachBtn", U("Вложение"), U("От&крыть вложение..."));
    for (QWidget* w : std::initializer_list<QWidget*>{ExportTextBtn, ExportXlsBtn, ExportXlsAsBtn,
                                                      PatCardBtn, OrgCardBtn, AttachBtn})
        bottom->addWidget(w);
    rl->addLayout(bottom);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({330, 900});

    // models
    FConModel = new TQueryModel(FCon.get(), this);
    ConG->setModel(FConModel);
    FConModel->AttachView(ConG);
    CardsV->setModel(FConModel);
    CardsV->setItemDelegate(new TCardDelegate(FCon.get(), CardsV));
    // The cards and the grid share the model but not the selection. A click on a card therefore
    // moves the query and selects the same row in the grid, which is where the cut and copy
    // commands read their rows. Record numbers start at 1 and model rows at 0.
    connect(CardsV, &QListView::clicked, this, [this](const QModelIndex& i) {
        FCon->SetRecNo(i.row() + 1);
        ConG->selectRow(i.row());
    });
    // Resizes of the card area reach ArrangeCards through eventFilter. The delegate must be in
    // place before this, because ArrangeCards casts the view's delegate to TCardDelegate.
    CardsV->viewport()->installEventFilter(this);
    connect(CardRowsSE, &QSpinBox::valueChanged, this, &TActsForm::ArrangeCards);
    connect(VertBtn, &QPushButton::clicked, this, &TActsForm::ArrangeVertically);
    connect(CardsV, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        FCon->SetRecNo(i.row() + 1);
        UpdConBtnClick();
    });
    for (const auto& [field, title] : GridColumns)
        FConModel->SetColumnTitle(QLatin1String(field), U(title));
    FAliModel = new TQueryModel(FAli.get(), this);
    FAliModel->SetColumnTitle(QStringLiteral("ALI_NAME"), U("Наименование"));
    FAliModel->SetColumnTitle(QStringLiteral("ALI_CODE"), U("N"));
    AliG->setModel(FAliModel);
    FAliModel->AttachView(AliG);
    // The groups' name and the table's "Состояние" take what the columns before them leave,
    // whenever the window or the splitter beside the lists changes their width.
    KeepColumnFitted(AliG, QStringLiteral("ALI_NAME"), 1);
    // The table's other columns are as wide as the names and texts in sight need (at most 260
    // pixels), "Состояние" taking what they leave.
    KeepColumnsSizedAndFitted(ConG, QStringLiteral("STA_NAME"), 8, 260);
    // A view does not take ownership of a column delegate, so both are given the grid as parent.
    // They are made once and handed out again at each refresh.
    FDayDelegate = new TTimeDelegate(QStringLiteral("dd.MM.yyyy"), ConG);
    FTimeDelegate = new TTimeDelegate(QStringLiteral("HH:mm"), ConG);

    // signals
    const auto refresh = [this] { InitRefreshActs(); };
    connect(PeriodCB, &QCheckBox::toggled, this, refresh);
    // A change of the dates matters only while the period filter is on. Turning that filter on
    // later refreshes the list through its own signal.
    connect(DateFromE, &QDateEdit::dateChanged, this, [this] {
        if (PeriodCB->isChecked())
            InitRefreshActs();
    });
    connect(DateToE, &QDateEdit::dateChanged, this, [this] {
        if (PeriodCB->isChecked())
            InitRefreshActs();
    });
    connect(OneDayBtn, &QPushButton::clicked, this, [this] {
        QDate day;
        if (VisPickDate(DateFromE->date(), day))
            OneDay(day);
    });
    connect(PrevDayBtn, &QPushButton::clicked, this, &TActsForm::PrevDay);
    connect(NextDayBtn, &QPushButton::clicked, this, &TActsForm::NextDay);
    connect(SearchE, &QLineEdit::textChanged, this, refresh);
    connect(SearchModeCB, &QComboBox::activated, this, refresh);
    connect(RefreshBtn, &QPushButton::clicked, this, &TActsForm::InitRefreshAll);
    for (const auto& [box, state] : StateBoxes)
        connect(box, &QCheckBox::toggled, this, refresh);
    for (QCheckBox* box : {PlusCB, PatCB, OrgCB, AutCB, CabCB, DocCB, TypeCB, ByGroupCB})
        connect(box, &QCheckBox::toggled, this, refresh);
    connect(PatSelBtn, &QPushButton::clicked, this,
            [this] { PickFilter(TPickerKind::Pat, PatNo, PatE, PatCB); });
    connect(OrgSelBtn, &QPushButton::clicked, this,
            [this] { PickFilter(TPickerKind::Org, OrgNo, OrgE, OrgCB); });
    connect(AutSelBtn, &QPushButton::clicked, this,
            [this] { PickFilter(TPickerKind::Doc, AutNo, AutE, AutCB); });
    connect(DocSelBtn, &QPushButton::clicked, this,
            [this] { PickFilter(TPickerKind::Doc, DocNo, DocE, DocCB); });
    // The picker is given the edit itself, so the text shown before is kept and put back when no
    // room is chosen. Otherwise the name could differ from the number still held in CabNo.
    connect(CabSelBtn, &QPushButton::clicked, this, [this] {
        const QString shown = CabE->text();
        const double cab = PickCabinet(nullptr, CabE);
        if (cab == 0) {
            CabE->setText(shown);
            return;
        }
        CabNo = cab;
        if (CabCB->isChecked())
            InitRefreshActs();
        else
            CabCB->setChecked(true);
    });
    // Choosing a type also turns its filter on. The check box refreshes the list through its
    // toggled signal, so a direct refresh is needed only when the box was already on; doing both
    // would run the query twice. PickFilter, the room picker and the day buttons follow the same
    // pattern.
    connect(TypeListCB, &QComboBox::activated, this, [this] {
        if (TypeCB->isChecked())
            InitRefreshActs();
        else
            TypeCB->setChecked(true);
    });
    // The person and performer buttons release each other, while the company button can stay down
    // beside either. Releasing the other button runs its handler at once: its filter is cleared
    // and the list is refreshed, and only then is the person read from the current row, which the
    // refresh has tried to keep.
    connect(PatRowBtn, &QToolButton::toggled, this, [this](bool on) {
        if (on && DocRowBtn->isChecked())
            DocRowBtn->setChecked(false);
        RowToggle(PatRowBtn, "PER_NO", "PER_FULL_NAME", PatNo, PatE, PatCB);
    });
    connect(OrgRowBtn, &QToolButton::toggled, this,
            [this] { RowToggle(OrgRowBtn, "ORG_NO", "ORG_NAME", OrgNo, OrgE, OrgCB); });
    connect(DocRowBtn, &QToolButton::toggled, this, [this](bool on) {
        if (on && PatRowBtn->isChecked())
            PatRowBtn->setChecked(false);
        RowToggle(DocRowBtn, "PER_NO_1", "PER_FULL_NAME_1", DocNo, DocE, DocCB);
    });
    connect(InsConBtn, &QPushButton::clicked, this, &TActsForm::InsConBtnClick);
    connect(UpdConBtn, &QPushButton::clicked, this, &TActsForm::UpdConBtnClick);
    connect(DelConBtn, &QPushButton::clicked, this, &TActsForm::DelConBtnClick);
    connect(ConG, &QTableView::doubleClicked, this, &TActsForm::UpdConBtnClick);
    connect(AliInsBtn, &QPushButton::clicked, this, &TActsForm::AliInsBtnClick);
    connect(AliUpdBtn, &QPushButton::clicked, this, &TActsForm::AliUpdBtnClick);
    connect(AliG, &QTableView::doubleClicked, this, &TActsForm::AliUpdBtnClick);
    connect(AliDelBtn, &QPushButton::clicked, this, &TActsForm::AliDelBtnClick);
    connect(IncludeBtn, &QPushButton::clicked, this, &TActsForm::IncludeInProject);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TActsForm::ExcludeFromProject);
    // Linking has no visible effect by itself. It lets the row-change handler below refresh the
    // contacts whenever another group becomes current, provided the group filter is on.
    connect(LinkBtn, &QPushButton::clicked, this, [this] { Linked = true; });
    connect(UnlinkBtn, &QPushButton::clicked, this, [this] { Linked = false; });
    // With the option on, a click on a group shows that group's contacts without the limit of the
    // period. Each box that really changes causes a refresh of its own, and a box already in the
    // wanted position causes none.
    connect(AliG, &QTableView::clicked, this, [this] {
        if (!AutoByGroup)
            return;
        ByGroupCB->setChecked(true);
        PeriodCB->setChecked(!ByGroupCB->isChecked());
    });
    // A view gets a new selection model with setModel, so this connection must come after it. The
    // FRefreshing test matters because reloading the groups selects a row as well, and that must
    // not start a query on the contacts.
    connect(AliG->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (Linked && ByGroupCB->isChecked() && !FRefreshing)
            InitRefreshActs();
    });
    connect(CutBtn, &QPushButton::clicked, this, &TActsForm::CutClick);
    connect(CopyBtn, &QPushButton::clicked, this, &TActsForm::CopyClick);
    connect(PasteBtn, &QPushButton::clicked, this, &TActsForm::PasteClick);
    connect(ExportTextBtn, &QPushButton::clicked, this,
            [this] { ExportGridTextAsk(ConG, U("Контакты и события")); });
    connect(ExportXlsBtn, &QPushButton::clicked, this, [this] { ExportXlsClick(false); });
    connect(ExportXlsAsBtn, &QPushButton::clicked, this, [this] { ExportXlsClick(true); });
    connect(PatCardBtn, &QPushButton::clicked, this, &TActsForm::OpenPatCard);
    connect(OrgCardBtn, &QPushButton::clicked, this, &TActsForm::OpenOrgCard);
    connect(AttachBtn, &QPushButton::clicked, this, &TActsForm::OpenAttachment);
    // The section passed here is the logical column, which stays equal to the field's index
    // although InitRefreshActs moves the columns about. An empty result means that the list cannot
    // be sorted by that column, and the click is ignored.
    connect(ConG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString field = ContactsSortField(FCon->FieldName(section));
        if (field.isEmpty())
            return;
        ConOrder = field;
        ToggleSortOrder(ConOrder, ConDirection);
        InitRefreshActs();
    });
    // The order goes into the SQL as plain text and cannot be a parameter, so only the two names
    // that the statement can sort by are let through.
    connect(AliG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString field = FAli->FieldName(section);
        if (field != u"ALI_NAME" && field != u"ALI_CODE")
            return;
        AliOrder = field;
        ToggleSortOrder(AliOrder, AliDirection);
        InitRefreshAll();
    });

    ConG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ConG, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(U("&Добавить"), this, &TActsForm::InsConBtnClick);
        menu.addAction(U("&Изменить"), this, &TActsForm::UpdConBtnClick);
        menu.addAction(U("&Удалить"), this, &TActsForm::DelConBtnClick);
        menu.addSeparator();
        menu.addAction(U("&Открыть карту компании..."), this, &TActsForm::OpenOrgCard);
        menu.addAction(U("О&ткрыть карту персоны..."), this, &TActsForm::OpenPatCard);
        menu.addAction(U("От&крыть вложение..."), this, &TActsForm::OpenAttachment);
        menu.addAction(U("&Печать..."))->setEnabled(false);
        menu.addAction(U("&Экспорт в текст..."), this,
                       [this] { ExportGridTextAsk(ConG, U("ЗАДАЧИ И ПОРУЧЕНИЯ")); });
        menu.addSeparator();
        // Ties a menu item directly to a flag of the window. The flag is changed the moment the
        // item is toggled, and the member outlives the menu, which exists only while exec runs.
        const auto option = [&](const QString& text, bool& value) {
            QAction* a = menu.addAction(text);
            a->setCheckable(true);
            a->setChecked(value);
            connect(a, &QAction::toggled, this, [&value](bool on) { value = on; });
        };
        option(U("Устанавливать фильтр \"По &группе\" автоматически "), AutoByGroup);
        option(U("Запоминать последнюю введенную дату"), RememberDate);
        option(U("Запоминать последнюю введенную компанию"), RememberOrg);
        option(U("Запоминать последнюю введенную персону"), RememberPerson);
        menu.exec(ConG->viewport()->mapToGlobal(pos));
    });
    AliG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AliG, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addAction(U("&Добавить"), this, &TActsForm::AliInsBtnClick);
        menu.addAction(U("&Изменить"), this, &TActsForm::AliUpdBtnClick);
        menu.addAction(U("&Удалить"), this, &TActsForm::AliDelBtnClick);
        menu.addAction(U("&Включить в проект"), this, &TActsForm::IncludeInProject);
        menu.addAction(U("&Исключить из проекта"), this, &TActsForm::ExcludeFromProject);
        menu.exec(AliG->viewport()->mapToGlobal(pos));
    });

    ToggleSortOrder(ConOrder, ConDirection);
    // This changes check boxes whose signals are already connected, but no query runs, since the
    // window has not been shown yet. The rights are thus part of the very first filter.
    ApplyRights();
    QSettings s = UserSettings();
    RememberDate = s.value(QStringLiteral("Contacts/RememberDate"), false).toBool();
    RememberOrg = s.value(QStringLiteral("Contacts/RememberOrg"), false).toBool();
    RememberPerson = s.value(QStringLiteral("Contacts/RememberPerson"), false).toBool();
    resize(1250, 700);
    LocalizeForm(this);
}

// Only the three "remember" options are written here. The values they refer to are written by
// RememberLast after each insertion, and AutoByGroup is not kept between windows.
TActsForm::~TActsForm()
{
    QSettings s = UserSettings();
    s.setValue(QStringLiteral("Contacts/RememberDate"), RememberDate);
    s.setValue(QStringLiteral("Contacts/RememberOrg"), RememberOrg);
    s.setValue(QStringLiteral("Contacts/RememberPerson"), RememberPerson);
}

// A user with ContactsOwnRight is tied to the performer filter: it is set to the user's own number
// and all three controls that could change it are disabled. The filter keeps its ordinary form, so
// InsConBtnClick also hands this number to a new contact.
void TActsForm::ApplyRights()
{
    if (HasUserFunction(ContactsOwnRight)) {
        DocNo = MainState().UserPerNo;
        DocE->setText(VisPersonName(DocNo));
        DocCB->setChecked(true);
        DocCB->setEnabled(false);
        DocSelBtn->setEnabled(false);
        DocRowBtn->setEnabled(false);
    }
    // For a user without this right the box is both hidden and unchecked, so the filter's
    // WithHidden stays off; with the right it starts checked.
    const bool hidden = HasUserFunction(ContactsHiddenRight);
    PlusCB->setVisible(hidden);
    PlusCB->setChecked(hidden);
}

// Lists that need the database are filled on the first show, and later shows leave the window as
// it is. FShownOnce must be set before the closing refresh, which would otherwise return at once,
// and FRefreshing covers the changes to the controls made in between.
void TActsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    FRefreshing = true;
    for (const auto& [no, name] : ContactTypeList(FCon->Database(), 0))
        TypeListCB->addItem(name, no);
    InitJobCabFilter(CabNo, CabCB, CabE);
    // Checked once for each window and then reused, so that a refresh does not have to ask the
    // database about the table again.
    FTextIndex = ContactsSearchTableExists(FCon->Database());
    FRefreshing = false;
    InitRefreshAll();
}

// The code of the active window is set on each activation and not just on opening, because the
// user can switch between windows. The event then goes on to the base class for its normal
// handling.
bool TActsForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        MainState().ActiveFormCode = ContactsFormCode;
    return QWidget::event(e);
}

void TActsForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        InitRefreshAll();
        return;
    }
    if (e->key() == Qt::Key_Insert) {
        InsConBtnClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Takes a snapshot of the controls. Each number is filled in even when its filter is off, so a
// reader must look at the matching By flag first: DocNo, for instance, keeps its last value after
// the box is cleared.
TContactsFilter TActsForm::Filter() const
{
    TContactsFilter f;
    f.ByPeriod = PeriodCB->isChecked();
    f.From = DateFromE->date();
    f.To = DateToE->date();
    f.Search = SearchE->text();
    f.SearchResult = SearchModeCB->currentIndex() == 1;
    f.ByGroup = ByGroupCB->isChecked();
    f.GroupNo = CurrentGroup();
    f.ByType = TypeCB->isChecked();
    f.TypeNo = TypeListCB->currentData().toInt();
    f.ByOrg = OrgCB->isChecked();
    f.OrgNo = OrgNo;
    f.ByPat = PatCB->isChecked();
    f.PatNo = PatNo;
    f.ByDoc = DocCB->isChecked();
    f.DocNo = DocNo;
    f.ByAut = AutCB->isChecked();
    f.AutNo = AutNo;
    f.ByCab = CabCB->isChecked();
    f.CabNo = CabNo;
    f.WithHidden = PlusCB->isChecked();
    for (const auto& [box, state] : StateBoxes)
        if (box->isChecked())
            f.States << state;
    f.AllPerformers = HasUserFunction(ContactsAllRight);
    f.UserPerNo = MainState().UserPerNo;
    f.Div = MainDivFilter(QStringLiteral("PRP_DIV_NO"));
    // UseContactsSearchIndex receives the filter itself, so this line has to stay below the fields
    // set above. It is not called when the search table was not found at the first show.
    f.TextIndex = FTextIndex && UseContactsSearchIndex(FCon->Database(), f);
    f.Order = ConOrder; // the direction is part of it
    return f;
}

// Zero stands for "no current group" and is what the callers test for. A query that is at its
// beginning and its end at once has no rows, and its fields must not be read then.
double TActsForm::CurrentGroup() const
{
    if (!FAli->Active() || (FAli->Eof() && FAli->Bof()))
        return 0;
    return FAli->FieldByName(QStringLiteral("ALI_NO")).AsFloat();
}

QString TActsForm::CurrentGroupName() const
{
    if (CurrentGroup() == 0)
        return QString();
    return FAli->FieldByName(QStringLiteral("ALI_NAME")).AsString();
}

// Returns the key of the current contact, or 0 for a closed or empty list; the edit and delete
// commands do nothing on 0.
double TActsForm::CurrentKey() const
{
    if (!FCon->Active() || (FCon->Eof() && FCon->Bof()))
        return 0;
    return FCon->FieldByName(QStringLiteral("VIS_NO")).AsFloat();
}

void TActsForm::InitRefreshAll()
{
    InitRefreshAli();
    InitRefreshActs();
}

// Does nothing for key 0 or for a row that is no longer in the list, so callers can pass a key
// remembered from before a refresh without checking it. Record number 1 is row 0 of the view.
void TActsForm::LocateAli(double key)
{
    if (key != 0 && FAli->Locate(QStringLiteral("ALI_NO"), key))
        AliG->selectRow(FAli->RecNo() - 1);
}

void TActsForm::LocateCon(double key)
{
    if (key != 0 && FCon->Locate(QStringLiteral("VIS_NO"), key))
        ConG->selectRow(FCon->RecNo() - 1);
}

void TActsForm::InitRefreshAli()
{
    // The earlier value is put back at the end instead of false, so a call made during another
    // refresh does not end that one's protection too early.
    const bool was = FRefreshing;
    FRefreshing = true;
    // The key has to be read before the query is closed, as CurrentGroup returns 0 for a closed
    // one. After reopening, the same group is looked up again by it.
    const double current = CurrentGroup();
    const TNavigatorState& nav = NavigatorState();
    FAli->Close();
    FAli->ClearParams();
    // The condition that is always true lets the project filter be added with a plain "and". With
    // the filter on, only groups linked to the navigator's current project are listed.
    QString sql = QStringLiteral("select ALI_NAME, ALI_CODE, ALI_NO from ACTLISTS where (1 = 1)");
    if (nav.ByCnt) {
        sql += QStringLiteral(" and exists (select 1 from ALICNT where (ACN_ALI_NO = ALI_NO) and "
                              "(ACN_CNT_NO = :CntNo))");
        FAli->SetSql(sql);
        FAli->SetParam(QStringLiteral("CntNo"), nav.CurCntNo);
    }
    FAli->SetSql(sql + QStringLiteral(" order by ") + AliOrder);
    if (nav.ByCnt)
        FAli->SetParam(QStringLiteral("CntNo"), nav.CurCntNo);
    try {
        FAli->Open();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    LocateAli(current);
    // The key column is needed in the result for locating and editing but is not meant for the
    // user. After a failed opening there is no such field to look up, hence the test.
    if (FAli->Active())
        AliG->setColumnHidden(FAli->FindFieldIndex(QStringLiteral("ALI_NO")), true);
    AliCaptionL->setText(U("Группы - ") +
                         QString::number(FAli->Active() ? FAli->RecordCount() : 0));
    FRefreshing = was;
}

// Reloads the contacts from the present filter and keeps the same contact current where it is
// still listed. FRefreshing is raised for the whole run, so the row selections made on the way
// cannot start it again. After a database error the message is shown, the count in the caption is
// 0 and the totals are left as they were.
void TActsForm::InitRefreshActs()
{
    if (FRefreshing || !FShownOnce)
        return;
    FRefreshing = true;
    const double current = CurrentKey();
    // The list statement and the paging statement are both built from this one snapshot, so they
    // describe the same selection. Calling Filter twice would leave that to chance.
    const TContactsFilter filter = Filter();
    const TContactsSql sql = BuildContactsSql(filter);
    FCon->Close();
    FCon->ClearParams();
    FCon->SetSql(sql.Sql);
    FCon->SetPageDriver(BuildContactsDriverSql(filter));
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        FCon->SetParam(it.key(), it.value());
    try {
        FCon->Open();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // The grid's columns in their own order; the rest of the row stays hidden.
    for (int c = 0; c < FConModel->columnCount(); ++c)
        ConG->setColumnHidden(c, true);
    // Each field found takes the next visual position, and a missing one is skipped without
    // leaving a gap. Moving a section changes only where the column is shown; its logical index
    // remains the field index, which the sorting by header depends on.
    int visual = 0;
    for (const auto& [field, title] : GridColumns) {
        const int c = FCon->FindFieldIndex(QLatin1String(field));
        if (c < 0)
            continue;
        ConG->setColumnHidden(c, false);
        ConG->horizontalHeader()->moveSection(ConG->horizontalHeader()->visualIndex(c), visual++);
        // The counter has already been advanced, so 1 means the first column. That one gets the
        // date format, and the second and third, the start and end, get the time format.
        if (visual <= 3)
            ConG->setItemDelegateForColumn(c, visual == 1 ? FDayDelegate : FTimeDelegate);
    }
    LocateCon(current);
    ConCaptionL->setText(U("Контакты и поручения - ") +
                         QString::number(FCon->Active() ? FCon->RecordCount() : 0));
    ShowTotals();
    FRefreshing = false;
}

// Sums the fields over the list in FCon, so the totals follow the filters.
void TActsForm::ShowTotals()
{
    if (!FCon->Active())
        return;
    // The sums come back in the order of the names given here, and the labels below use the
    // positions 0 to 3. Change both together.
    const QList<double> sums =
        SumFields(*FCon, {QStringLiteral("VIS_DEB"), QStringLiteral("VIS_KRE"),
                          QStringLiteral("VIS_MINUTES"), QStringLiteral("VIS_KM")});
    const auto text = [](double v) { return QString::asprintf("%10.2f", v).trimmed(); };
    DebL->setText(text(sums.value(0)));
    KreL->setText(text(sums.value(1)));
    MinutesL->setText(text(sums.value(2)));
    KmL->setText(text(sums.value(3)));
    // Income less expense: 1500 and 400.5 give "1099.50" in green. A balance of exactly zero is
    // green too.
    const double saldo = sums.value(0) - sums.value(1);
    SaldoL->setText(text(saldo));
    SaldoL->setStyleSheet(saldo >= 0 ? QStringLiteral("color: green")
                                     : QStringLiteral("color: red"));
}

// --- contacts ------------------------------------------------------------------------------------

void TActsForm::InsConBtnClick()
{
    TUdiDM* udi = UdiDM();
    if (!udi)
        return;
    // The hand-over fields are shared and may hold values from an earlier insertion, so they are
    // cleared before the new ones are set. First the active filters supply the values, 0 meaning
    // none; the remembered company and person are applied after them and so take precedence over
    // the filters.
    udi->ClearHandOver();
    udi->NewOrgNo = OrgCB->isChecked() ? OrgNo : 0;
    udi->NewPerNo = PatCB->isChecked() ? PatNo : 0;
    udi->NewDocNo = DocCB->isChecked() ? DocNo : 0;
    udi->NewCabNo = CabCB->isChecked() ? CabNo : 0;
    const int type = TypeCB->isChecked() ? TypeListCB->currentData().toInt() : VisType::Contact;
    QSettings s = UserSettings();
    if (RememberDate) {
        udi->NewStart = s.value(QStringLiteral("Contacts/LastStart")).toDateTime();
        udi->NewFinish = s.value(QStringLiteral("Contacts/LastFinish")).toDateTime();
    }
    if (RememberOrg)
        udi->NewOrgNo = s.value(QStringLiteral("Contacts/LastOrg"), 0).toDouble();
    if (RememberPerson)
        udi->NewPerNo = s.value(QStringLiteral("Contacts/LastPerson"), 0).toDouble();
    double key = 0;
    // The type chosen in the filter is used only if its editor is the contact window. For a type
    // with another editor an ordinary contact is created instead.
    const int typeForEditor = ContactWindowOf(type) == u"TContactForm" ? type : VisType::Contact;
    if (!InsertVisitOfType(typeForEditor, nullptr, &key) || key == 0)
        return;
    // The last values are saved whether or not the options are on, so an option switched on later
    // already has something to offer.
    RememberLast(key);
    // The new contact must join the group before the refresh, since the group filter would
    // otherwise leave it out of the list. The search for its key comes last, because the refresh
    // itself returns to the row that was current before.
    if (ByGroupCB->isChecked() && CurrentGroup() != 0)
        AddContactsToGroup(FCon->Database(), CurrentGroup(), CurrentGroupName(), {key});
    InitRefreshActs();
    LocateCon(key);
}

// Reads the values back from the saved row, so they are what the database holds and not what the
// editor was given. The field positions follow the SELECT. If the row is not found, the earlier
// remembered values stay.
void TActsForm::RememberLast(double key)
{
    TQuery q(FCon->Database());
    q.SetSql(QStringLiteral(
        "select VIS_DATE_PS, VIS_DATE_PF, VIS_ORG_NO, VIS_PAT_NO from VISITS where VIS_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    if (q.Eof())
        return;
    QSettings s = UserSettings();
    s.setValue(QStringLiteral("Contacts/LastStart"), q.Fields(0).AsDateTime());
    s.setValue(QStringLiteral("Contacts/LastFinish"), q.Fields(1).AsDateTime());
    s.setValue(QStringLiteral("Contacts/LastOrg"), q.Fields(2).AsFloat());
    s.setValue(QStringLiteral("Contacts/LastPerson"), q.Fields(3).AsFloat());
}

// The list is reloaded only when OpenVisit reports success; otherwise the rows on the screen are
// left alone.
void TActsForm::UpdConBtnClick()
{
    const double key = CurrentKey();
    if (key == 0)
        return;
    if (OpenVisit(key))
        InitRefreshActs();
}

void TActsForm::DelConBtnClick()
{
    const double key = CurrentKey();
    if (key == 0)
        return;
    if (Dialogs().Question(U("Удалить контакт / событие ?"), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes)
        return;
    // The deleted key cannot be found again, so the position is kept instead. After deleting row 3
    // of 7 the cursor is on row 3, the contact that followed; after deleting row 7 it is on row 6,
    // the new last one.
    const int prior = FCon->RecNo();
    if (!DeleteContact(key))
        return;
    InitRefreshActs();
    if (FCon->Active() && !FCon->IsEmpty())
        FCon->SetRecNo(qMin(prior, FCon->RecordCount()));
}

void TActsForm::OpenOrgCard()
{
    if (!FCon->Active() || FCon->IsEmpty())
        return;
    const double org = FCon->FieldByName(QStringLiteral("ORG_NO")).AsFloat();
    if (org != 0)
        OpenRecordWindow(RecordForm::Org, org);
}

// Divides the visible height evenly between the wanted number of cards: 664 pixels and 8 rows give
// 83 pixels each. The lower bound of 1 guards the division. The view keeps the sizes it has
// computed, so a new height shows only after the layout is redone.
void TActsForm::ArrangeCards()
{
    auto* cards = static_cast<TCardDelegate*>(CardsV->itemDelegate());
    const int height = CardsV->viewport()->height() / std::max(1, CardRowsSE->value());
    // An unchanged height ends the work here, so a resize that makes no difference to the cards
    // does not cause another layout.
    if (height == cards->Height())
        return;
    cards->SetHeight(height);
    CardsV->doItemsLayout();
    CardsV->viewport()->update();
}

// Chooses the number of cards from a height of about 87 pixels: an area of 700 pixels gives 8.05,
// rounded to 8. Setting the spin box already calls ArrangeCards when the number changes; the
// direct call covers the case where it stays the same. The box limits the number to its range of 1
// to 50.
void TActsForm::ArrangeVertically()
{
    CardRowsSE->setValue(std::max(1, int(std::lround(CardsV->viewport()->height() / 87.0))));
    ArrangeCards();
}

bool TActsForm::eventFilter(QObject* watched, QEvent* event)
{
    // The cards area gets its size when "Вид 1" is shown.
    if (watched == CardsV->viewport() && event->type() == QEvent::Resize)
        ArrangeCards();
    return QWidget::eventFilter(watched, event);
}

void TActsForm::OpenPatCard()
{
    if (!FCon->Active() || FCon->IsEmpty())
        return;
    const double per = FCon->FieldByName(QStringLiteral("PER_NO")).AsFloat();
    PatNo = per;
    if (per > 10)
        OpenRecordWindow(RecordForm::Patient, per);
}

void TActsForm::OpenAttachment()
{
    if (!FCon->Active() || FCon->IsEmpty())
        return;
    // The name stored in the contact is resolved against the documents folder. An empty path means
    // that there is nothing to open, and the reason is in the Error text shown to the user.
    const QString docs = PreDM() ? PreDM()->DocsDir : QString();
    const TAttachment a =
        ContactAttachmentPath(FCon->FieldByName(QStringLiteral("VIS_FILENAME")).AsString(), docs);
    if (a.Path.isEmpty()) {
        ShowWarning(a.Error);
        return;
    }
    if (Dialogs().Question(U("Открыть файл ") + a.Name + U(" во внешней программе?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        OpenFileInShell(a.Path, docs, {docs});
}

// --- filters -------------------------------------------------------------------------------------

void TActsForm::PickFilter(TPickerKind kind, double& value, QLineEdit* name, QCheckBox* box)
{
    // Takes the number, the name edit and the box of one filter by reference or pointer, so a
    // single method serves the person, company, performer and "Aut" filters. The picker opens with
    // the present value as its current one.
    TPickRequest req;
    req.CurrentNo = value;
    // While the company filter is on, the choice of persons is limited to that company.
    if (kind == TPickerKind::Pat && OrgCB->isChecked())
        req.OrgNo = OrgNo;
    TPickResult res;
    // A cancelled picker or an empty choice leaves the number, the name and the box untouched.
    if (!RunPicker(kind, req, res) || res.Key == 0)
        return;
    value = res.Key;
    name->setText(res.Name);
    // The number must be stored before this point, because checking the box runs the query
    // immediately. If the box is already on, no signal would come and the refresh is called
    // directly.
    if (box->isChecked())
        InitRefreshActs();
    else
        box->setChecked(true);
}

// Sets a filter from the current row of the list while the button is down and removes it when the
// button is released. If the list is empty, the earlier number stays and is used again. The button
// and the filter box are brought into the same state, and exactly one of the two branches at the
// end asks for the refresh.
void TActsForm::RowToggle(QToolButton* button, const char* keyField, const char* nameField,
                          double& value, QLineEdit* name, QCheckBox* box)
{
    const bool down = button->isChecked();
    if (down && FCon->Active() && !FCon->IsEmpty()) {
        value = FCon->FieldByName(QLatin1String(keyField)).AsFloat();
        name->setText(FCon->FieldByName(QLatin1String(nameField)).AsString());
    } else if (!down) {
        name->clear();
    }
    if (box->isChecked() != down)
        box->setChecked(down);
    else
        InitRefreshActs();
}

void TActsForm::OneDay(const QDate& day)
{
    // Both date edits signal a change, and each would run the query with one date new and the
    // other old. They are therefore changed under FRefreshing, and a single refresh follows. The
    // range runs from the chosen day to the next: for the 5th, the fields show the 5th and the
    // 6th.
    FRefreshing = true;
    DateFromE->setDate(day);
    DateToE->setDate(day.addDays(1));
    FRefreshing = false;
    if (PeriodCB->isChecked())
        InitRefreshActs();
    else
        PeriodCB->setChecked(true);
}

void TActsForm::PrevDay()
{
    FRefreshing = true;
    // The end is set from the old start before the start moves, so the order of these two lines
    // matters. From the 10th and 11th the step leads to the 9th and 10th; a longer period shrinks
    // to one step before its start.
    DateToE->setDate(DateFromE->date());
    DateFromE->setDate(DateFromE->date().addDays(-1));
    FRefreshing = false;
    if (PeriodCB->isChecked())
        InitRefreshActs();
    else
        PeriodCB->setChecked(true);
}

void TActsForm::NextDay()
{
    FRefreshing = true;
    // The mirror of PrevDay: the start takes the old end before the end moves on. From the 10th
    // and 11th the step leads to the 11th and 12th, and a longer period shrinks to one step after
    // its end.
    DateFromE->setDate(DateToE->date());
    DateToE->setDate(DateToE->date().addDays(1));
    FRefreshing = false;
    if (PeriodCB->isChecked())
        InitRefreshActs();
    else
        PeriodCB->setChecked(true);
}

// --- groups --------------------------------------------------------------------------------------

void TActsForm::AliInsBtnClick()
{
    if (ContactsReadOnly())
        return;
    double key = 0;
    // The name is static and still holds the one from the previous dialog, so it is cleared before
    // a new group is entered.
    TActListForm::LastName.clear();
    if (!UdiDM()->Insert(QStringLiteral("UdiAliQuery"), nullptr, EditorOf<TActListForm>(), &key) ||
        key == 0)
        return;
    // The offer to add the group to the project is made only when the navigator has a current one.
    // If the list is limited to that project and the user declines, the new group is not in the
    // reloaded list and LocateAli leaves the selection as it is.
    const TNavigatorState& nav = NavigatorState();
    if (nav.CurCntNo != 0 &&
        Dialogs().Question(U("Включить группу <") + TActListForm::LastName + U("> в проект <") +
                               nav.CurCntName + U("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        IncludeGroupsInProject(FAli->Database(), nav.CurCntNo, {{key, TActListForm::LastName}});
    InitRefreshAli();
    LocateAli(key);
}

void TActsForm::AliUpdBtnClick()
{
    const double key = CurrentGroup();
    if (key == 0 || ContactsReadOnly())
        return;
    if (UdiDM()->Update(QStringLiteral("UdiAliQuery"), nullptr, QStringLiteral("ALI_NO"),
                        EditorOf<TActListForm>(), key)) {
        InitRefreshAli();
        LocateAli(key);
    }
}

void TActsForm::AliDelBtnClick()
{
    const double key = CurrentGroup();
    if (key == 0)
        return;
    if (Dialogs().Question(U("При удалении группы удаляется только запись группы и ее связи с "
                             "контактами и событиями. Сами контакты и события из базы данных "
                             "УДАЛЕНЫ НЕ БУДУТ. Удалить группу ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The contacts are reloaded together with the groups, because the group filter may have been
    // set to the one just deleted.
    if (DeleteContactGroup(FAli->Database(), key))
        InitRefreshAll();
}

// Returns the key and name of each selected group in row order. Reading a row moves the query, so
// afterwards the last selected group is the current one, and the refresh that follows in the
// callers returns to it.
QList<std::pair<double, QString>> TActsForm::SelectedGroups()
{
    QList<std::pair<double, QString>> groups;
    const QList<int> rows = SelectedRowsInOrder(AliG);
    for (int r : rows) {
        FAli->SetRecNo(r + 1);
        groups.append({FAli->FieldByName(QStringLiteral("ALI_NO")).AsFloat(),
                       FAli->FieldByName(QStringLiteral("ALI_NAME")).AsString()});
    }
    return groups;
}

// The project and the selection are checked before the question, so the user is not asked to
// confirm something that cannot be done. The groups are gathered as pairs because the names are
// passed on with the keys.
void TActsForm::IncludeInProject()
{
    const TNavigatorState& nav = NavigatorState();
    if (nav.CurCntNo == 0) {
        ShowMessage(U("Отсутствует проект для включения"));
        return;
    }
    const auto groups = SelectedGroups();
    if (groups.isEmpty()) {
        ShowMessage(U("Не выделено ни одной группы для включения в проект. Чтобы выделить записи, "
                      "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                      "клавиатуры."));
        return;
    }
    if (Dialogs().Question(U("Включить выделенные группы в проект <") + nav.CurCntName + U("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    IncludeGroupsInProject(FAli->Database(), nav.CurCntNo, groups);
    InitRefreshAli();
}

void TActsForm::ExcludeFromProject()
{
    const TNavigatorState& nav = NavigatorState();
    if (nav.CurCntNo == 0) {
        ShowMessage(U("Проект не выделен"));
        return;
    }
    const auto groups = SelectedGroups();
    if (groups.isEmpty()) {
        ShowMessage(U("Не выделено ни одной группы для исключения из проекта. Чтобы выделить "
                      "записи, используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                      "клавиатуры."));
        return;
    }
    if (Dialogs().Question(U("Исключить выделенные группы контактов / событий из проекта <") +
                               nav.CurCntName + U("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Removal needs the keys alone. When the list is limited to the project, the refresh below
    // also takes the removed groups out of sight.
    QList<double> keys;
    for (const auto& g : groups)
        keys << g.first;
    ExcludeGroupsFromProject(FAli->Database(), nav.CurCntNo, keys);
    InitRefreshAli();
}

// --- cut, copy and paste -------------------------------------------------------------------------

QList<double> TActsForm::SelectedKeys(bool)
{
    QList<double> keys;
    ForEachSelectedRow(*FCon, ConG, QStringLiteral("VIS_NO"), QString(),
                       [&keys](const TField& key) { keys << key.AsFloat(); });
    return keys;
}

void TActsForm::CopyClick()
{
    // The buffer holds keys, not records, and is replaced by each copy, even by an empty
    // selection. Pasting does not empty it, so the same contacts can be put into several groups
    // one after another.
    Buffer = SelectedKeys(false);
}

void TActsForm::CutClick()
{
    // The buffer is filled before the question. If the user declines, or no group is current,
    // nothing is removed, but the contacts can still be pasted as after a copy.
    Buffer = SelectedKeys(false);
    const double group = CurrentGroup();
    if (Buffer.isEmpty() || group == 0)
        return;
    if (Dialogs().Question(U("Исключить выделенные контакты/задачи из группы <") +
                               CurrentGroupName() + U("> ?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    RemoveContactsFromGroup(FCon->Database(), group, Buffer);
    // After the removal the list shows the group itself. Turning the filter on refreshes the list,
    // so the direct call is needed only if it was already on; PasteClick ends in the same way.
    if (ByGroupCB->isChecked())
        InitRefreshActs();
    else
        ByGroupCB->setChecked(true);
}

void TActsForm::PasteClick()
{
    const double group = CurrentGroup();
    if (group == 0 || Buffer.isEmpty())
        return;
    AddContactsToGroup(FCon->Database(), group, CurrentGroupName(), Buffer);
    if (ByGroupCB->isChecked())
        InitRefreshActs();
    else
        ByGroupCB->setChecked(true);
}

// --- exports -------------------------------------------------------------------------------------

QStringList TActsForm::FilterLines() const
{
    // One line for each active filter, in the order in which they appear from row 5 of the sheet.
    // The names come from the edits beside the boxes, so they are the texts the user sees.
    QStringList lines;
    if (PeriodCB->isChecked())
        lines << U("За период с: ") + DayText(DateFromE->date()) + U(" по: ") +
                     DayText(DateToE->date());
    if (TypeCB->isChecked())
        lines << U("По типу: ") + TypeListCB->currentText();
    if (OrgCB->isChecked())
        lines << U("По компании: ") + OrgE->text();
    if (PatCB->isChecked())
        lines << U("По персоне: ") + PatE->text();
    if (DocCB->isChecked())
        lines << U("По исполнителю: ") + DocE->text();
    if (AutCB->isChecked())
        lines << U("По поручителю: ") + AutE->text();
    if (CabCB->isChecked())
        lines << U("По помещению: ") + CabE->text();
    const QString states = ContactStatesLine(Filter().States);
    if (!states.isEmpty())
        lines << states;
    return lines;
}

bool TActsForm::ExportSpreadsheet(const QString& fileName, const QString& templateFile)
{
    QList<TContactsSheetRow> rows;
    if (FCon->Active()) {
        // The walk over the list moves the current record, so its number is kept and restored
        // afterwards. The whole filtered list is exported, not just the selected rows.
        const int current = FCon->RecNo();
        for (FCon->First(); !FCon->Eof(); FCon->Next())
            rows.append({FCon->FieldByName(QStringLiteral("VIS_DATE_PS")).AsDateTime(),
                         FCon->FieldByName(QStringLiteral("VIS_SOURCE")).AsString(),
                         FCon->FieldByName(QStringLiteral("VIS_PLACETO")).AsString()});
        if (current > 0)
            FCon->SetRecNo(current);
    }
    // The default applies when the setting is absent. A setting that is present but empty leaves
    // the footer without the comma and the address.
    const QString web =
        IniFile().ReadString(U("ОТЧЕТЫ"), U("Адрес в сети"), QStringLiteral("karvelin.example"));
    QString footer = U("Отчет подготовлен системой KV Karvelin");
    if (!web.isEmpty())
        footer += QStringLiteral(", ") + web;
    QString error;
    // On failure the message is shown here and false is returned, so ExportXlsClick does not try
    // to open a file that was not written.
    if (!WriteContactsSheet(fileName, templateFile,
                            ContactsSheetCells(FilterLines(), rows, footer, VisNow()), &error)) {
        ShowError(U("Не могу сохранить файл ") + fileName + u'\n' + error);
        return false;
    }
    return true;
}

// The standard template is used unless the user asks to choose one, and cancelling either dialog
// ends the export before anything is written. The path of the standard template is not checked
// here, because WriteContactsSheet copes with a file that does not exist.
void TActsForm::ExportXlsClick(bool chooseTemplate)
{
    const QString templates = PreDM() ? PreDM()->TemplatesDir : QString();
    QString templ = ExcelTemplatePath(U("Контакты и события.xls"));
    if (chooseTemplate) {
        templ = Dialogs().OpenFileName(U("Шаблон"), templates, U("Excel (*.xlsx *.xls)"));
        if (templ.isEmpty())
            return;
    }
    const QString target =
        Dialogs().SaveFileName(U("Экспорт в таблицу"), QDir::homePath(), U("Excel (*.xlsx)"));
    if (target.isEmpty())
        return;
    if (ExportSpreadsheet(target, templ))
        OpenFileInShell(target, QFileInfo(target).absolutePath(),
                        {QFileInfo(target).absolutePath()});
}

// --- registration --------------------------------------------------------------------------------

void RegisterActsWindow()
{
    // Has to run before a window is requested by this code. The window deletes itself on closing,
    // so a pointer obtained from the factory is not valid after that.
    RegisterWindowFactory(ContactsFormCode, [](QWidget* owner) { return new TActsForm(owner); });
}
