/*
 * Builds the holidays and sectors windows on the shared dictionary form and registers the
 * dictionary windows under their slot numbers. The holidays window replaces the panel's insert,
 * update and delete with its own statements, which run through ExecQueryTrans and are followed by
 * a reread of the list. The sectors window keeps the shared editing and adds a second query, bound
 * to the current sector's key, that is reopened when the current row changes or the panel
 * refreshes. Message texts are added before the window factories, since descriptions and windows
 * look their texts up by number while they are being built.
 */
#include "clients/dicts/DictWindows.h"
#include "clients/card/PatCard.h"
#include "clients/orgs/OrgsForms.h"

#include "clients/dicts/DictHelpers.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/dicts/StatusTree.h"
#include "clients/list/Patients.h"
#include "clients/staff/StaffData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

// --- holidays ------------------------------------------------------------------------------------

TDictDef HolidaysDef()
{
    TDictDef d;
    d.FormName = QStringLiteral("HolidaysForm");
    d.Caption = QStringLiteral("Праздники");
    d.Slot = 20;
    d.Table = QStringLiteral("HOLIDAYS");
    d.KeyField = QStringLiteral("HOL_NO");
    d.NameField = QStringLiteral("HOL_NAME");
    // Both %1 marks in a piece take the same number, so month 3 gives " when 3 then :M3". The
    // leading space separates the pieces from each other and from HOL_MON in the select.
    QString months;
    for (int m = 1; m <= 12; ++m)
        months += QStringLiteral(" when %1 then :M%1").arg(m);
    // MON_NAME is computed from bound parameters :M1 to :M12, not read from a table. Whoever opens
    // this query must supply all twelve; the THolidaysForm constructor does so.
    d.Select =
        QStringLiteral("select H.*, case H.HOL_MON%1 end as MON_NAME from HOLIDAYS H").arg(months);
    // Rows numbered zero or below stay out of the list. InsertHoliday repeats this condition in
    // its duplicate test, so keep the two in step.
    d.Conditions = {QStringLiteral("(HOL_NO > 0)")};
    // Sorting goes by the month and day numbers, which gives calendar order; sorting by MON_NAME
    // would put the months in alphabetical order.
    d.DefaultSort = QStringLiteral("HOL_MON, HOL_DAY");
    d.TitleSort = false;
    d.Columns = {{QStringLiteral("HOL_DAY"), QStringLiteral("День")},
                 {QStringLiteral("MON_NAME"), QStringLiteral("Месяц")},
                 {QStringLiteral("HOL_NAME"), QStringLiteral("Наименование")}};
    return d;
}

// Callers set Calendar and NameE before showing the dialog and read them back after it is
// accepted. The dialog itself neither reads nor writes the database.
THolidayForm::THolidayForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HolidayForm"));
    setWindowTitle(QStringLiteral("Праздник"));
    auto* layout = new QVBoxLayout(this);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGridVisible(true);
    Calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    // The calendar's own bar is replaced by the button row built below, which pages it through its
    // slots.
    Calendar->setNavigationBarVisible(false);
    auto* nav = new QHBoxLayout;
    // Creates one paging button, wires it to the given calendar slot and appends it to the row.
    // The order of the calls is therefore the order on screen, which is why the month label is
    // added between the second and third call.
    const auto navButton = [this, nav](const char* name, const char* text, const char* hint,
                                       void (QCalendarWidget::*page)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        // Without focus of their own the buttons leave the keyboard where it was, so the user can
        // page the calendar and go on typing the name.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMaximumWidth(32);
        connect(b, &QPushButton::clicked, Calendar, page);
        nav->addWidget(b);
        return b;
    };
    PrevYearBtn =
        navButton("PrevYearBtn", "<<", "Предыдущий год", &QCalendarWidget::showPreviousYear);
    PrevMonthBtn =
        navButton("PrevMonthBtn", "<", "Предыдущий месяц", &QCalendarWidget::showPreviousMonth);
    MonthL = new QLabel(this);
    MonthL->setObjectName(QStringLiteral("MonthL"));
    MonthL->setAlignment(Qt::AlignCenter);
    nav->addWidget(MonthL, 1);
    NextMonthBtn =
        navButton("NextMonthBtn", ">", "Следующий месяц", &QCalendarWidget::showNextMonth);
    NextYearBtn = navButton("NextYearBtn", ">>", "Следующий год", &QCalendarWidget::showNextYear);
    // The standalone form is the month's name as it stands without a day, which in Russian differs
    // from the form used inside a date. It comes in lower case, so the first letter is raised:
    // year 2024 and month 3 give "Март, 2024".
    const auto showMonth = [this](int year, int month) {
        QString name = Calendar->locale().standaloneMonthName(month);
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        MonthL->setText(name + QStringLiteral(", ") + QString::number(year));
    };
    // The signal connected next comes when the page changes, so the label needs this first call to
    // show the opening month.
    showMonth(Calendar->yearShown(), Calendar->monthShown());
    connect(Calendar, &QCalendarWidget::currentPageChanged, this, showMonth);
    layout->addLayout(nav);
    layout->addWidget(Calendar);
    layout->addWidget(new QLabel(QStringLiteral("Название праздника"), this));
    NameE = new QLineEdit(this);
    NameE->setObjectName(QStringLiteral("NameE"));
    // The limit of 20 characters holds for text set from code as well as for typed text.
    NameE->setMaxLength(20);
    layout->addWidget(NameE);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &THolidayForm::OkClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a date or pressing Enter on it acts as OK and passes through the same check
    // of the name.
    connect(Calendar, &QCalendarWidget::activated, this, &THolidayForm::OkClick);
}

void THolidayForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The callers select a date beforehand, so typing starts in the name field.
    NameE->setFocus();
}

// Keeps the dialog open while the name is empty or holds nothing but spaces. The text is trimmed
// just for this test; InsertHoliday and UpdateHoliday trim it again when they store it.
void THolidayForm::OkClick()
{
    if (NameE->text().trimmed().isEmpty()) {
        ShowWarning(GetMes(1350));
        return;
    }
    accept();
}

// Finds a year in which the day and month exist. 29 February asked for 2025 fails in 2025, 2026
// and 2027 and gives 29 February 2028. Eight tries are enough across a century year without a leap
// day: from 2097 the last try is 2104. A pair that exists in no year, such as 31 February, falls
// back to 1 January of the given year.
QDate THolidaysForm::ShownDate(int day, int month, int year)
{
    QDate date(year, month, day);
    for (int y = year; !date.isValid() && y < year + 8; ++y)
        date = QDate(y, month, day);
    return date.isValid() ? date : QDate(year, 1, 1);
}

namespace {

// Runs the statement in a transaction of its own; a database error is told and undone.
bool ExecQueryTrans(const QString& statement, const QVariantMap& params)
{
    // The scope ends while the exception leaves the try block, so the transaction is already over
    // when the message box waits for the user. Other exception types pass through to the caller.
    // False means that nothing was stored.
    try {
        TTransactionScope scope(&RequireMainDatabase());
        ExecSqlText(statement, params);
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(GetMes(730) + QStringLiteral("\n") + e.Message);
        return false;
    }
    return true;
}

} // namespace

THolidaysForm::THolidaysForm(QWidget* parent) : TDictForm(HolidaysDef(), parent)
{
    // Supplies the parameters named in the select of HolidaysDef. Message 1352 + m is the month's
    // name, so m = 1 reads 1353 (January) and m = 12 reads 1364 (December); those texts must stay
    // consecutive and in month order.
    for (int m = 1; m <= 12; ++m)
        Panel->State().ExtraParams.insert(QStringLiteral("M%1").arg(m), GetMes(1352 + m));
    // HolidaysDef sets no editor, so the panel's three actions are routed to this form's methods.
    // Their result tells whether a row was changed.
    Panel->InsertOverride = [this] { return InsertHoliday(); };
    Panel->UpdateOverride = [this] { return UpdateHoliday(); };
    Panel->DeleteOverride = [this] { return DeleteHoliday(); };
    connect(Panel, &TDictPanel::Refreshed, this, [this] {
        if (Panel->IsEmpty())
            Dialogs().Beep();
    });
}

bool THolidaysForm::InsertHoliday()
{
    // The calendar supplies a whole date, but just its day and month are stored; the year serves
    // for display. The method returns false when the dialog is cancelled, the holiday is already
    // listed or the insert fails.
    THolidayForm editor;
    editor.Calendar->setSelectedDate(QDate::currentDate());
    if (ShowModal(&editor) != QDialog::Accepted)
        return false;
    const QDate date = editor.Calendar->selectedDate();
    const QVariantMap values = {{QStringLiteral("HolDay"), date.day()},
                                {QStringLiteral("HolMon"), date.month()},
                                {QStringLiteral("HolName"), editor.NameE->text().trimmed()}};
    // A duplicate means the same day, month and name together, so two differently named holidays
    // may share a date. The map bound here is reused for the insert, with the key added.
    if (RowsExist(QStringLiteral("select HOL_NO from HOLIDAYS where (HOL_NO > 0) and "
                                 "(HOL_DAY = :HolDay) and (HOL_MON = :HolMon) and "
                                 "(HOL_NAME = :HolName)"),
                  values)) {
        ShowWarning(GetMes(1351));
        return false;
    }
    // The key comes from the holidays' sequence, as the database numbers a holiday.
    QVariantMap row = values;
    // The key is drawn before ExecQueryTrans starts its transaction and is kept, because the new
    // row is looked up by it afterwards.
    const double key =
        double(RequireMainDatabase().NextSequenceValue(QStringLiteral("HOL_NO_SEQ")));
    row.insert(QStringLiteral("HolNo"), key);
    if (!ExecQueryTrans(QStringLiteral("INSERT INTO HOLIDAYS (HOL_NO, HOL_DAY, HOL_MON, HOL_NAME) "
                                       "VALUES (:HolNo, :HolDay, :HolMon, :HolName)"),
                        row))
        return false;
    // The list has to be reread first; until then it does not hold the new row, and Locate could
    // not find it.
    Panel->Refresh();
    Panel->List().Locate(QStringLiteral("HOL_NO"), key);
    return true;
}

bool THolidaysForm::UpdateHoliday()
{
    if (Panel->IsEmpty())
        return false;
    TQuery& list = Panel->List();
    // The key is taken before the dialog opens, so the update goes to the row the user started
    // editing.
    const double key = Panel->CurrentKey();
    THolidayForm editor;
    // The current year is used for display and is not stored. For 29 February a later leap year
    // may be shown, yet day 29 and month 2 are written back unchanged if the user edits nothing
    // but the name.
    editor.Calendar->setSelectedDate(ShownDate(
        list.FieldByName(QStringLiteral("HOL_DAY")).AsInteger(),
        list.FieldByName(QStringLiteral("HOL_MON")).AsInteger(), QDate::currentDate().year()));
    editor.NameE->setText(list.FieldByName(QStringLiteral("HOL_NAME")).AsString());
    if (ShowModal(&editor) != QDialog::Accepted)
        return false;
    const QDate date = editor.Calendar->selectedDate();
    if (!ExecQueryTrans(QStringLiteral("UPDATE HOLIDAYS SET HOL_DAY = :HolDay, HOL_MON = :HolMon, "
                                       "HOL_NAME = :HolName WHERE HOL_NO = :HolNo"),
                        {{QStringLiteral("HolDay"), date.day()},
                         {QStringLiteral("HolMon"), date.month()},
                         {QStringLiteral("HolName"), editor.NameE->text().trimmed()},
                         {QStringLiteral("HolNo"), key}}))
        return false;
    Panel->Refresh();
    return true;
}

bool THolidaysForm::DeleteHoliday()
{
    if (Panel->IsEmpty())
        return false;
    // Cancel is the default button, and any answer other than OK leaves the holiday in place.
    if (Dialogs().Question(GetMes(1352), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    if (!ExecQueryTrans(QStringLiteral("DELETE FROM HOLIDAYS WHERE HOL_NO = :HolNo"),
                        {{QStringLiteral("HolNo"), Panel->CurrentKey()}}))
        return false;
    ReopenAfterDelete(&Panel->List(), QStringLiteral("HOL_NO"));
    return true;
}

// --- sectors -------------------------------------------------------------------------------------

TSecsForm::TSecsForm(QWidget* parent)
    : TDictForm(SectorsDef(), parent), FDocs(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    // S.* brings in SDC_NO, the key by which ExcludeDoc deletes a link. The inner join leaves out
    // links whose person does not exist. RefreshDocs fills :SEC_NO before the query is opened.
    FDocs->SetSql(QStringLiteral("select S.*, P.PER_FULL_NAME from SECDOC S inner join PERSONS P "
                                 "on S.SDC_DOC_NO = P.PER_NO where S.SDC_SEC_NO = :SEC_NO "
                                 "order by P.PER_FULL_NAME"));
    auto* lower = new QWidget(this);
    auto* lay = new QVBoxLayout(lower);
    lay->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Участковые специалисты"), lower), 1);
    IncludeBtn = new QPushButton(QStringLiteral("&Включить"), lower);
    IncludeBtn->setObjectName(QStringLiteral("IncludeBtn"));
    ExcludeBtn = new QPushButton(QStringLiteral("&Исключить"), lower);
    ExcludeBtn->setObjectName(QStringLiteral("ExcludeBtn"));
    bar->addWidget(IncludeBtn);
    bar->addWidget(ExcludeBtn);
    lay->addLayout(bar);
    DocG = new QTableView(lower);
    DocG->setObjectName(QStringLiteral("DocG"));
    DocG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DocG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DocG->verticalHeader()->hide();
    DocG->horizontalHeader()->setStretchLastSection(true);
    // The form owns FDocs; the model is given a bare pointer to it and reads its rows through
    // that.
    auto* model = new TQueryModel(FDocs.get(), this);
    model->SetColumnTitle(QStringLiteral("PER_FULL_NAME"), QStringLiteral("Имя"));
    model->AttachView(DocG);
    // The columns come from the query's result, so the hiding is applied again after each model
    // reset. Everything but the name is hidden, though the other fields can still be read from
    // FDocs. Names are compared in upper case, so the case in which the database reports them does
    // not matter.
    connect(model, &QAbstractItemModel::modelReset, this, [this, model] {
        for (int c = 0; c < model->columnCount(); ++c)
            DocG->setColumnHidden(c,
                                  FDocs->FieldName(c).toUpper() != QStringLiteral("PER_FULL_NAME"));
    });
    lay->addWidget(DocG, 1);
    layout()->addWidget(lower);
    connect(IncludeBtn, &QPushButton::clicked, this, &TSecsForm::IncludeDocPicked);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TSecsForm::ExcludeDoc);
    // Moving to another row and rereading the list can each change the current sector, so both
    // signals reload the specialists.
    connect(&Panel->List(), &TQuery::CurrentChanged, this, &TSecsForm::RefreshDocs);
    connect(Panel, &TDictPanel::Refreshed, this, &TSecsForm::RefreshDocs);
}

// Defined here because destroying the unique_ptr needs the full TQuery type, which the header only
// declares in advance.
TSecsForm::~TSecsForm() = default;

// The parameter is set between closing and opening, so the rows are read anew for the sector that
// is current now. IncludeDoc and ExcludeDoc also call this to show their result.
void TSecsForm::RefreshDocs()
{
    FDocs->Close();
    FDocs->SetParam(QStringLiteral("SEC_NO"), Panel->CurrentKey());
    FDocs->Open();
}

bool TSecsForm::IncludeDoc(double docNo)
{
    // A key of 0 stands for no current sector, and no link is made for it.
    const double sector = Panel->CurrentKey();
    if (sector == 0)
        return false;
    TQuery check(&RequireMainDatabase());
    // The values follow the order of the field names: docNo belongs to SDC_DOC_NO and sector to
    // SDC_SEC_NO. Both must match in one row, so a specialist may belong to several sectors but
    // just once to each.
    if (!CheckNoRefsAnd(check, QStringLiteral("SECDOC"),
                        {QStringLiteral("SDC_DOC_NO"), QStringLiteral("SDC_SEC_NO")}, GetMes(978),
                        {docNo, sector}))
        return false;
    TDatabase& db = RequireMainDatabase();
    // The link's number is drawn while the arguments are being built, before ExecQueryTrans opens
    // its transaction. The grid is reread whether or not the insert succeeds, and the result is
    // reported separately.
    const bool ok = ExecQueryTrans(
        QStringLiteral(
            "insert into SECDOC (SDC_NO, SDC_SEC_NO, SDC_DOC_NO) values (:No, :Sec, :Doc)"),
        {{QStringLiteral("No"), double(db.NextSequenceValue(QStringLiteral("SDC_NO_SEQ")))},
         {QStringLiteral("Sec"), sector},
         {QStringLiteral("Doc"), docNo}});
    RefreshDocs();
    return ok;
}

bool TSecsForm::IncludeDocPicked()
{
    // Tested before the picker opens, so the user is not asked to choose a specialist when there
    // is no sector to attach him to.
    if (Panel->IsEmpty())
        return false;
    // The specialist picker "Выбор специалиста" is the staff subsystem's, through the library.
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Doc});
    if (!r.Ok)
        return false;
    return IncludeDoc(r.Number(QStringLiteral("PER_NO")));
}

bool TSecsForm::ExcludeDoc()
{
    // The query may not have been opened yet, so Active is tested before IsEmpty.
    if (!FDocs->Active() || FDocs->IsEmpty())
        return false;
    if (Dialogs().Question(GetMes(977), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    // The row is deleted by the link's own key, so the person and the sector themselves remain.
    const bool ok = ExecQueryTrans(
        QStringLiteral("delete from SECDOC where SDC_NO = :No"),
        {{QStringLiteral("No"), FDocs->FieldByName(QStringLiteral("SDC_NO")).AsFloat()}});
    RefreshDocs();
    return ok;
}

// --- registration --------------------------------------------------------------------------------

namespace {

void AddMessages()
{
    // These numbers are what GetMes is called with in the dictionary descriptions and windows.
    // Changing a number here means changing its callers; the month names are reached by arithmetic
    // from 1352, so a search for 1353 will not show their use.
    AddBuiltInMessages({
        {145, "Удалить страну?"},
        {146, "Удаление невозможно. На указанную СТРАНУ ссылаются ПЕРСОНЫ"},
        {147, "Удаление невозможно. На указанную СТРАНУ ссылаются ОРГАНИЗАЦИИ"},
        {148, "Введите наименование страны. Для отказа от ввода нажмите <Отмена>"},
        {149, "Страна с таким наименованием или кодом уже существует. Сохранить запись?"},
        {730, "Ошибка выполнения запроса. Изменения отменены."},
        {853, "Введите код и полное наименование территории. Для отказа от ввода нажмите <Отмена>"},
        {854, "Территория с таким кодом или наименованием уже существует."},
        {855, "Территория с таким кодом уже существует."},
        {856, "Территория с таким наименованием уже существует."},
        {861, "Удаление невозможно. На указанную ТЕРРИТОРИЮ ссылаются ПЕРСОНЫ"},
        {862, "Удаление невозможно. На указанную ТЕРРИТОРИЮ ссылаются ОРГАНИЗАЦИИ"},
        {863, "Удаление невозможно. На указанную ТЕРРИТОРИЮ ссылаются РАЙОНЫ"},
        {864, "Удалить территорию?"},
        {868, "по наименованию"},
        {869, "по коду"},
        {898, "по наименованию"},
        {924, "Введите код и наименование. Для отказа от ввода нажмите <Отмена>"},
        {925, "Категория с таким кодом или наименованием уже существует."},
        {926, "Категория с таким кодом уже существует."},
        {927, "Категория с таким наименованием уже существует."},
        {935, "Удаление невозможно. На указанную КАТЕГОРИЮ ссылаются СОТРУДНИКИ"},
        {936, "Удалить категорию сотрудников?"},
        {964, "Введите наименование населенного пункта. Для отказа от ввода нажмите <Отмена>"},
        {965, "Населенный пункт с таким наименованием или кодом уже существует."},
        {966, "по наименованию"},
        {967, "по коду"},
        {968, "Населенных пунктов: "},
        {969, ""},
        {970, "Удалить населенный пункт?"},
        {971, "Удаление невозможно. На указанный НАСЕЛЕННЫЙ ПУНКТ ссылаются ПЕРСОНЫ"},
        {972, "Удаление невозможно. На указанный НАСЕЛЕННЫЙ ПУНКТ ссылаются УЛИЦЫ"},
        {973, "по наименованию"},
        {974, "по коду"},
        {975, "Введите наименование участка. Для отказа от ввода нажмите <Отмена>"},
        {976, "Удалить участок вместе со списком его специалистов?"},
        {977, "Исключить специалиста из участка?"},
        {978, "Специалист уже включен в этот участок."},
        {1071, "Введите код и наименование формы оплаты. Для отказа от ввода нажмите <Отмена>"},
        {1072, "Форма оплаты с таким кодом или наименованием уже существует."},
        {1073, "Форма оплаты с таким кодом уже существует."},
        {1074, "Форма оплаты с таким наименованием уже существует."},
        {1078, "Удалить форму оплаты?"},
        {1350, "Введите название праздника. Для отказа от ввода нажмите <Отмена>"},
        {1351, "Такой праздник уже есть в списке."},
        {1352, "Удалить праздник?"},
        {1353, "Январь"},
        {1354, "Февраль"},
        {1355, "Март"},
        {1356, "Апрель"},
        {1357, "Май"},
        {1358, "Июнь"},
        {1359, "Июль"},
        {1360, "Август"},
        {1361, "Сентябрь"},
        {1362, "Октябрь"},
        {1363, "Ноябрь"},
        {1364, "Декабрь"},
        {1444, "Введите наименование района. Для отказа от ввода нажмите <Отмена>"},
        {1445, "Район с таким наименованием уже существует."},
        {1450, "Удаление невозможно. На указанный РАЙОН ссылаются ПЕРСОНЫ"},
        {1451, "Удаление невозможно. На указанный РАЙОН ссылаются НАСЕЛЕННЫЕ ПУНКТЫ"},
        {1452, "Удалить район?"},
        {1458, "по наименованию"},
        {1459, "по коду"},
    });
}

} // namespace

void RegisterClientsWindows()
{
    AddMessages();
    // Stores the function and not its result, so the description is built anew each time a window
    // opens, when the message texts are already in place.
    const auto dict = [](int slot, TDictDef (*def)()) {
        RegisterWindowFactory(slot, [def](QWidget* owner) { return new TDictForm(def(), owner); });
    };
    dict(7, &CountriesDef);
    dict(63, &TerritoriesDef);
    dict(11, &DistrictsDef);
    dict(54, &StaffStatusDef);
    dict(62, &TariffsDef);
    dict(46, &PayMethodsDef);
    dict(70, &UnitsDef);
    // This description function takes an argument, so it does not fit the helper's signature;
    // false asks for the list window's variant and not the picker's.
    RegisterWindowFactory(
        57, [](QWidget* owner) { return new TDictForm(SettlementsDef(false), owner); });
    RegisterWindowFactory(59,
                          [](QWidget* owner) { return new TDictForm(StreetsDef(false), owner); });
    // These slots open windows of their own classes in place of a plain TDictForm. The numbers 20
    // and 55 are also written in HolidaysDef and SectorsDef, and the pairs must agree.
    RegisterWindowFactory(20, [](QWidget* owner) { return new THolidaysForm(owner); });
    RegisterWindowFactory(55, [](QWidget* owner) { return new TSecsForm(owner); });
    RegisterWindowFactory(58, [](QWidget* owner) { return new TStatsForm(owner); });
    RegisterCountryPicker();
    RegisterOrgWindows();
    RegisterPatientsWindows();
    RegisterPatientCard();
    RegisterStaffWindows();
}
