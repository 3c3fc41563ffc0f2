/*
 * Shows the closed courses of a period and moves them, with the contacts, from base to base. The
 * chosen base sets two pointers, FReading and FWriting: the list is read from the first, Transfer
 * copies from the first into the second, and UpdateButtons allows only the steps that fit the
 * choice. Base B is reached through TestConnectionB, which must run before ChooseBase so that the
 * writing side is known. After a finished transfer or deletion the window writes its log entries
 * and reloads both grids.
 */
#include "exchange/ExpABForm.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/IniFile.h"
#include "core/lib/LibData.h"
#include "core/shell/ConnectionSettings.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/Process.h"
#include "exchange/ExchangeUi.h"
#include "exchange/PackageFile.h"
#include "exchange/Transfer.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Aliases looked up by ResolveAlias. Connect also puts the last letter of each into the
// connection's name, so the two must end differently to be told apart there.
const QString AliasB = QStringLiteral("KARVELINB");
const QString AliasC = QStringLiteral("KARVELINC");
const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// No is the default button, so a stray Enter doesn't confirm a deletion. An answer other than Yes
// counts as a refusal.
bool Ask(const QString& text)
{
    return Dialogs().Question(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void Log(const QString& label, const QString& note)
{
    LogAlways(label, AuditAction::Move, 0, note);
}

} // namespace

TExpABForm::TExpABForm(QWidget* parent)
    : QWidget(parent), FCourses(std::make_unique<TQuery>(&RequireMainDatabase())),
      FLog(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("ExpABForm"));
    setWindowTitle(QStringLiteral("Перенос данных"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets the window itself take the focus, so that keyPressEvent gets keys typed when no child
    // has it.
    setFocusPolicy(Qt::StrongFocus);

    auto* period = new QGroupBox(QStringLiteral("Закрытые за период:"), this);
    auto* pl = new QGridLayout(period);
    // The first period runs from 31 days ago through today. Both ends are included, which makes 32
    // calendar days.
    StartE = new QLineEdit(QDate::currentDate().addDays(-31).toString(DateFormat), period);
    StartE->setObjectName(QStringLiteral("StartE"));
    EndE = new QLineEdit(QDate::currentDate().toString(DateFormat), period);
    EndE->setObjectName(QStringLiteral("EndE"));
    auto* startBtn = new QPushButton(QStringLiteral("..."), period);
    auto* endBtn = new QPushButton(QStringLiteral("..."), period);
    auto* dayBtn = new QPushButton(QStringLiteral("Выбор даты просмотра"), period);
    pl->addWidget(new QLabel(QStringLiteral("с:"), period), 0, 0);
    pl->addWidget(StartE, 0, 1);
    pl->addWidget(startBtn, 0, 2);
    pl->addWidget(new QLabel(QStringLiteral("по:"), period), 1, 0);
    pl->addWidget(EndE, 1, 1);
    pl->addWidget(endBtn, 1, 2);
    pl->addWidget(dayBtn, 2, 0, 1, 3);
    MarkedCB = new QCheckBox(QStringLiteral("Только отмеченные признаком %"), period);
    MarkedCB->setObjectName(QStringLiteral("MarkedCB"));
    MarkedCB->setToolTip(QStringLiteral("Отмеченные признаком %"));
    // Set before the toggled signal is connected below, so it starts no query. The box stays
    // locked until KeyWord unlocks it, which keeps unmarked courses out of the list and out of the
    // transfer options.
    MarkedCB->setChecked(true);
    MarkedCB->setEnabled(false);
    pl->addWidget(MarkedCB, 3, 0, 1, 3);

    auto* what = new QGroupBox(QStringLiteral("Переносить данные: "), this);
    auto* wl = new QVBoxLayout(what);
    ContactsCB = new QCheckBox(QStringLiteral("Контакты"), what);
    ContactsCB->setObjectName(QStringLiteral("ContactsCB"));
    ContactsCB->setChecked(true);
    CoursesCB = new QCheckBox(QStringLiteral("Счета и платежи"), what);
    CoursesCB->setObjectName(QStringLiteral("CoursesCB"));
    CoursesCB->setChecked(true);
    wl->addWidget(ContactsCB);
    wl->addWidget(CoursesCB);
    wl->addWidget(new QLabel(QStringLiteral("(закрытые + %)"), what));

    auto* bases = new QGroupBox(QStringLiteral("База"), this);
    auto* bl = new QGridLayout(bases);
    BaseARB = new QRadioButton(QStringLiteral("База А"), bases);
    BaseBRB = new QRadioButton(QStringLiteral("База В:"), bases);
    BaseCRB = new QRadioButton(QStringLiteral("База C:"), bases);
    AliasAL = new QLabel(MainState().ServerAliasName, bases);
    AliasBL = new QLabel(AliasB, bases);
    AliasCL = new QLabel(AliasC, bases);
    BaseARB->setChecked(true);
    bl->addWidget(BaseARB, 0, 0);
    bl->addWidget(AliasAL, 0, 1);
    bl->addWidget(BaseBRB, 1, 0);
    bl->addWidget(AliasBL, 1, 1);
    bl->addWidget(BaseCRB, 2, 0);
    bl->addWidget(AliasCL, 2, 1);

    TransferABBtn = new QPushButton(QStringLiteral("Перенести из А в В ==>"), this);
    TransferABBtn->setObjectName(QStringLiteral("TransferABBtn"));
    CopyBCBtn = new QPushButton(QStringLiteral("Копировать из В в C ==> ..."), this);
    CopyBCBtn->setObjectName(QStringLiteral("CopyBCBtn"));
    DeleteABtn = new QPushButton(QStringLiteral("Удалить из А (К+С+П)"), this);
    DeleteABtn->setObjectName(QStringLiteral("DeleteABtn"));
    DeleteABtn->setToolTip(QStringLiteral("Удалить контакты, счета и связанные с ними платежи"));
    TestBBtn = new QPushButton(QStringLiteral("Проверить соединение с В"), this);
    TestBBtn->setObjectName(QStringLiteral("TestBBtn"));
    auto* warning = new QLabel(
        QStringLiteral("ВНИМАНИЕ !\nПеред каждым переносом сделайте резервную копию базы А. "
                       "Храните все промежуточные копии базы А в архиве и делайте резервную копию "
                       "базы В, чтобы данные в базе C всегда можно было восстановить такими, "
                       "какими они были до переноса."),
        this);
    warning->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addWidget(period);
    side->addWidget(what);
    side->addWidget(bases);
    for (QPushButton* b : {TransferABBtn, CopyBCBtn, DeleteABtn, TestBBtn})
        side->addWidget(b);
    side->addWidget(warning);
    side->addStretch();

    auto* tabs = new QTabWidget(this);
    auto* coursesPage = new QWidget(tabs);
    auto* cl = new QVBoxLayout(coursesPage);
    CoursesP = new QLabel(coursesPage);
    CoursesP->setObjectName(QStringLiteral("CoursesP"));
    CoursesGrid = ExchangeGrid("CoursesGrid", coursesPage);
    cl->addWidget(CoursesP);
    cl->addWidget(CoursesGrid, 1);
    tabs->addTab(coursesPage, QStringLiteral("Счета"));
    LogGrid = ExchangeGrid("LogGrid", tabs);
    tabs->addTab(LogGrid, QStringLiteral("Журнал"));

    auto* sidePanel = new QWidget(this);
    sidePanel->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    sidePanel->setMaximumWidth(380);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(sidePanel);
    layout->addWidget(tabs, 1);

    FCoursesModel = new TQueryModel(FCourses.get(), this);
    FCoursesModel->AttachView(CoursesGrid);
    // The keys must match the column names of the SELECT in RefreshCourses, including the computed
    // CALC_MOVE. The titles are Cyrillic and need fromUtf8; the field names are plain Latin.
    const std::pair<const char*, const char*> titles[] = {
        {"ORD_NO", "Номер"},           {"ORD_STRT", "Открыт"},
        {"ORD_PAID", "Закрыт"},        {"CALC_MOVE", "%"},
        {"ORD_TOTAL_PRICE", "Всего"},  {"ORD_TOTAL_PRC_ALL", "Всего КО"},
        {"ORD_TOTAL_PAY", "К оплате"}, {"ORD_TOTAL_PAY_ALL", "К оплате КО"},
        {"ORD_PAT_NO", "Кли"},         {"ORD_ORG_NO", "Орг"},
        {"ORD_DIV_NO", "Подр"},        {"ORD_PMT_NO", "ФО"}};
    for (const auto& [field, title] : titles)
        FCoursesModel->SetColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    FLogModel = new TQueryModel(FLog.get(), this);
    FLogModel->AttachView(LogGrid);
    FLogModel->SetColumnTitle(QStringLiteral("LOG_DATE"), QStringLiteral("Дата"));
    FLogModel->SetColumnTitle(QStringLiteral("LOG_TABLE"), QStringLiteral("Данные"));
    FLogModel->SetColumnTitle(QStringLiteral("LOG_NOTE"), QStringLiteral("Действие"));
    FLogModel->SetColumnTitle(QStringLiteral("LOG_USER_NO"), QStringLiteral("Опер"));

    connect(startBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(StartE))
            RefreshCourses();
    });
    connect(endBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(EndE))
            RefreshCourses();
    });
    connect(dayBtn, &QPushButton::clicked, this, [this] {
        if (PickEditDate(StartE)) {
            // Equal dates select one whole day, because RefreshCourses extends the end to the next
            // midnight.
            EndE->setText(StartE->text());
            RefreshCourses();
        }
    });
    connect(MarkedCB, &QCheckBox::toggled, this, [this] { RefreshCourses(); });
    // The clicked signal comes once for a user's choice, while toggled would also come from the
    // button being switched off. It isn't sent by setChecked, and ChooseBase called from code
    // doesn't move the radio buttons.
    connect(BaseARB, &QRadioButton::clicked, this, [this] { ChooseBase(TBase::A); });
    connect(BaseBRB, &QRadioButton::clicked, this, [this] { ChooseBase(TBase::B); });
    connect(BaseCRB, &QRadioButton::clicked, this, [this] { ChooseBase(TBase::C); });
    connect(TransferABBtn, &QPushButton::clicked, this, [this] { Transfer(); });
    connect(CopyBCBtn, &QPushButton::clicked, this, [this] { Transfer(); });
    connect(DeleteABtn, &QPushButton::clicked, this, [this] { DeleteFromA(); });
    connect(TestBBtn, &QPushButton::clicked, this, [this] { TestConnectionB(); });

    // The key word is typed wherever the focus is inside the window.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The "База А" sides from the start: reading A, writing B.
    FReading = &RequireMainDatabase();
    // The order matters: TestConnectionB stores base B in FBaseB, and ChooseBase then takes it as
    // the writing side and loads the list. The journal needs neither, as FLog stays on the main
    // database.
    RefreshJournal();
    TestConnectionB(true);
    ChooseBase(TBase::A);
}

// Members are destroyed in reverse order of declaration. FCourses is declared after FDbB and FDbC,
// so the query goes before the connections it may be reading; keep that order in the class.
TExpABForm::~TExpABForm()
{
    FCourses->Close();
}

// Returns the holder's live connection, or opens a new one and stores it there. The holder keeps
// ownership, and it changes only on success, when its earlier object is destroyed and pointers to
// that object end with it. Null means an unknown alias, a cancelled password prompt or two failed
// tries.
TDatabase* TExpABForm::Connect(std::unique_ptr<TDatabase>& holder, const QString& alias)
{
    if (holder && holder->Connected())
        return holder.get();
    // The counter is shared by all windows of this class, so a name isn't repeated while the
    // program runs. If the first call is for an alias ending in B, the name ends in B_1; a
    // following call for C ends in C_2. Both tries of one call use the same name, since the first
    // object is gone before the second is made.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("TALVERO_SQL%1_%2").arg(alias.right(1)).arg(++counter);
    // No password of the program's own: the one libpq finds (.pgpass), else the one typed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString password;
        if (attempt == 1) {
            TEnterStrForm enter;
            enter.setWindowTitle(QStringLiteral("Соединение с базой ") + alias);
            enter.StrL->setText(QStringLiteral("Пароль:"));
            enter.StrE->setEchoMode(QLineEdit::Password);
            if (ShowModal(&enter) != 1)
                return nullptr;
            password = enter.StrE->text();
        }
        const auto params = ResolveAlias(alias, MainState().ServerUserName, password);
        if (!params)
            return nullptr;
        auto db = std::make_unique<TDatabase>(name);
        try {
            db->Open(*params);
            holder = std::move(db);
            return holder.get();
        } catch (const EDatabaseError&) {
            // A password can't help a SQLite file to open, so there is no second try and no
            // prompt.
            if (params->Engine == TEngine::SQLite)
                return nullptr;
        }
    }
    return nullptr;
}

// Replaces both sides but leaves FBase as it is, so the buttons still follow the earlier base
// choice. The next ChooseBase overwrites both pointers.
void TExpABForm::SetSides(TDatabase* reading, TDatabase* writing)
{
    FReading = reading;
    FWriting = writing;
    RefreshCourses();
}

// Takes b as base B, or null for an unreachable one, and brings the label and the buttons in line.
// The writing side follows only while base A is chosen; with B or C chosen it belongs to base C's
// connection.
void TExpABForm::SetBaseB(TDatabase* b)
{
    FBaseB = b;
    FBReachable = b != nullptr;
    AliasBL->setText(b ? AliasB : QStringLiteral("НЕДОСТУПНА"));
    if (FBase == TBase::A)
        FWriting = b;
    UpdateButtons();
}

// Sets the two sides: A writes into B, B writes into C, and C is only looked at, with both
// pointers on the same connection. Connecting to C can fail or ask for a password. A null reading
// side is allowed here; RefreshCourses then shows the base as unavailable.
void TExpABForm::ChooseBase(TBase base)
{
    FBase = base;
    // Closed first because Connect may replace the object in FDbC, and the query may still be open
    // on the old one.
    FCourses->Close();
    switch (base) {
    case TBase::A:
        FReading = &RequireMainDatabase();
        FWriting = FBaseB;
        break;
    case TBase::B:
        FReading = FBaseB;
        FWriting = Connect(FDbC, AliasC);
        break;
    case TBase::C: {
        TDatabase* c = Connect(FDbC, AliasC);
        FReading = c;
        FWriting = c;
        break;
    }
    }
    if (base != TBase::A)
        AliasCL->setText(FDbC && FDbC->Connected() ? AliasC : QStringLiteral("НЕДОСТУПНА"));
    RefreshCourses();
}

// Collects the window's fields for the list, the transfer and the deletion, so the three work from
// the same period and marks. Text that isn't a date in DateFormat gives an invalid QDate, not an
// error; Step is left for Transfer to set.
TTransferOptions TExpABForm::Options() const
{
    TTransferOptions o;
    o.Start = QDate::fromString(StartE->text().trimmed(), DateFormat);
    o.End = QDate::fromString(EndE->text().trimmed(), DateFormat);
    o.OnlyMarked = MarkedCB->isChecked();
    o.Contacts = ContactsCB->isChecked();
    o.Courses = CoursesCB->isChecked();
    return o;
}

// Reloads the list from the reading side and then updates the buttons, which depend on whether
// rows were found. Without a reading base the query stays closed and the buttons go off. A
// database error is shown and leaves the list at 0.
void TExpABForm::RefreshCourses()
{
    FCourses->Close();
    if (!FReading) {
        CoursesP->setText(QStringLiteral("Счета - 0 (база недоступна)"));
        UpdateButtons();
        return;
    }
    const TTransferOptions o = Options();
    QStringList where;
    FCourses->SetDatabase(FReading);
    // The period's parameters are set only under the condition below, so values from the previous
    // load must go first.
    FCourses->ClearParams();
    // The end date is inclusive: 05.03 becomes "before 06.03 00:00", so a course paid on 05.03 at
    // 18:30 is listed. Courses with a null ORD_PAID fail the comparison and drop out. Unless both
    // dates are valid, the period doesn't limit the list at all.
    if (o.Start.isValid() && o.End.isValid()) {
        where << QStringLiteral("ORD_PAID >= :PeriodStart")
              << QStringLiteral("ORD_PAID < :PeriodEnd");
        FCourses->SetParam(QStringLiteral("PeriodStart"), o.Start.startOfDay());
        FCourses->SetParam(QStringLiteral("PeriodEnd"), o.End.addDays(1).startOfDay());
    }
    if (o.OnlyMarked)
        where << QStringLiteral("ORD_MOVE = 1");
    // The quoted '%' in the SELECT survives arg(), which replaces only a percent sign followed by
    // a digit. The place marker %1 takes the whole WHERE clause, or nothing when there are no
    // conditions.
    FCourses->SetSql(
        QStringLiteral("SELECT ORD_NO, ORD_TITLE, ORD_PAT_NO, ORD_DOC1_NO, ORD_DOC3_NO, ORD_STRT, "
                       "ORD_FINI, ORD_PAID, CASE WHEN ORD_MOVE = 1 THEN '%' ELSE '-' END AS "
                       "CALC_MOVE, ORD_TOTAL_PRICE, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY, "
                       "ORD_TOTAL_PAY_ALL, ORD_TYPE, ORD_CRN_NO, ORD_PMT_NO, ORD_DIV_NO, "
                       "ORD_ORG_NO, ORD_MOVE FROM ORDERS%1 ORDER BY ORD_PAID, ORD_NO")
            .arg(where.isEmpty()
                     ? QString()
                     : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
    try {
        FCourses->Open();
        ArrangeGridColumns(CoursesGrid, *FCourses,
                           {QStringLiteral("ORD_NO"), QStringLiteral("ORD_STRT"),
                            QStringLiteral("ORD_PAID"), QStringLiteral("CALC_MOVE"),
                            QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("ORD_TOTAL_PRC_ALL"),
                            QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("ORD_TOTAL_PAY_ALL"),
                            QStringLiteral("ORD_PAT_NO"), QStringLiteral("ORD_ORG_NO"),
                            QStringLiteral("ORD_DIV_NO"), QStringLiteral("ORD_PMT_NO")},
                           90);
        CoursesP->setText(QStringLiteral("Счета - %1").arg(FCourses->RecordCount()));
    } catch (const EDatabaseError& e) {
        CoursesP->setText(QStringLiteral("Счета - 0"));
        ShowError(e.Message);
    }
    UpdateButtons();
}

// Reads the log entries with action M, newest first. FLog isn't moved by the base choice, so the
// journal shown is always the main database's.
void TExpABForm::RefreshJournal()
{
    FLog->Close();
    FLog->SetSql(QStringLiteral("SELECT * FROM LOG WHERE LOG_ACTION = 'M' ORDER BY LOG_DATE DESC"));
    try {
        FLog->Open();
        ArrangeGridColumns(LogGrid, *FLog,
                           {QStringLiteral("LOG_NOTE"), QStringLiteral("LOG_DATE"),
                            QStringLiteral("LOG_TABLE"), QStringLiteral("LOG_USER_NO")},
                           420);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
}

// The buttons need the transfer right and at least one listed course, even when only contacts are
// to be moved. Copying to B and deleting from A also need base A chosen and B reachable; copying
// to C needs base B chosen and a connection to C. With base C chosen all three are off. Call it
// after a change to the list, the base or the connections.
void TExpABForm::UpdateButtons()
{
    const bool rows = FCourses->Active() && !FCourses->IsEmpty();
    const bool right = HasUserFunction(TransferRight);
    TransferABBtn->setEnabled(right && rows && FBase == TBase::A && FBReachable);
    DeleteABtn->setEnabled(right && rows && FBase == TBase::A && FBReachable);
    CopyBCBtn->setEnabled(right && rows && FBase == TBase::B && FWriting);
}

// Opens a new connection to B and passes the result, null included, to SetBaseB. The quiet flag
// silences only the closing message; Connect may still ask for a password.
bool TExpABForm::TestConnectionB(bool quiet)
{
    ShowProcess(QStringLiteral("Идет проверка соединения с базой \"В\"..."));
    // Connect returns a connection that counts as open without trying it. Closing it first forces
    // a real new one, which shows a line lost since the last check.
    if (FDbB)
        FDbB->Close();
    TDatabase* b = Connect(FDbB, AliasB);
    CloseProcess();
    SetBaseB(b);
    if (!b) {
        if (!quiet)
            ShowWarning(QStringLiteral("База данных \"В\" недоступна. Проверьте линию связи и "
                                       "параметры настройки соединения с базой \"В\"."));
        return false;
    }
    if (!quiet)
        ShowMessage(QStringLiteral("Проверка выполнена. Соединение с базой \"В\" работает."));
    return true;
}

// Copies the period's data from the reading side to the writing side; it serves both the A to B
// and the B to C button. True comes only after a complete copy. On an error the message is shown,
// nothing is logged and the grids stay as they were.
bool TExpABForm::Transfer()
{
    if (!FReading || !FWriting)
        return false;
    // B is reconnected just before the copy, since the line may have dropped while the window was
    // open. SetBaseB then puts the new object into FWriting, so FWriting must be read after this
    // step. A base given through SetBaseB isn't the one in FDbB and skips the check.
    if (FBase == TBase::A && FBaseB == FDbB.get() && !TestConnectionB(true)) {
        ShowWarning(QStringLiteral("База данных \"В\" недоступна. Проверьте линию связи и "
                                   "параметры настройки соединения с базой \"В\"."));
        return false;
    }
    TTransferOptions o = Options();
    // Each step says itself in the wait window.
    o.Step = [](const QString& text) { UpdateProcess(text); };
    TExchangeCatalogue catalogue = DefaultExchangeTables();
    LoadExchangeOptions(catalogue, IniFile());
    const QString note = QStringLiteral("Перенос за период: %1 - %2, %3")
                             .arg(StartE->text(), EndE->text(), MainState().UserName);
    ShowProcess(QStringLiteral("Идет перенос данных..."));
    bool done = false;
    try {
        TransferData(*FReading, *FWriting, catalogue, o);
        done = true;
    } catch (const EPackageError& e) {
        // The wait window is closed before the error is shown, so that it doesn't stay up behind
        // the message.
        CloseProcess();
        ShowError(e.Message);
    } catch (const EDatabaseError& e) {
        CloseProcess();
        ShowError(e.Message);
    }
    if (!done)
        return false;
    CloseProcess();
    // One entry for each kind of data that was chosen, written only now that the copy has
    // succeeded.
    if (o.Contacts)
        Log(QStringLiteral("КОНТАКТЫ"), note);
    if (o.Courses)
        Log(QStringLiteral("СЧЕТА И ПЛАТЕЖИ"), note);
    ShowMessage(QStringLiteral("Перенос данных завершен."));
    RefreshCourses();
    RefreshJournal();
    return true;
}

// Deletes the period's contacts and courses from A, each after its own question. A refusal clears
// that option, and with both cleared nothing is done and the result is false. It works only with
// base A chosen and a known base B, which DeleteTransferred is given along with A.
bool TExpABForm::DeleteFromA()
{
    if (FBase != TBase::A || !FBaseB)
        return false;
    TTransferOptions o = Options();
    if (o.Contacts &&
        !Ask(QStringLiteral(
            "Удалить из базы А все контакты за выбранный период времени по ФО 121 ?")))
        o.Contacts = false;
    if (o.Courses &&
        !Ask(QStringLiteral("Удалить из базы А показанные СЧЕТА и ВСЕ СВЯЗАННЫЕ С НИМИ ПЛАТЕЖИ за "
                            "выбранный период времени?")))
        o.Courses = false;
    if (!o.Contacts && !o.Courses)
        return false;
    if (o.Contacts)
        ShowProcess(QStringLiteral("Удаление контактов за период..."));
    try {
        // The main database is named directly, not through FReading, which SetSides can point
        // elsewhere.
        DeleteTransferred(RequireMainDatabase(), *FBaseB, o);
        CloseProcess();
        const QString note = QStringLiteral("Удаление за период: %1 - %2, %3")
                                 .arg(StartE->text(), EndE->text(), MainState().UserName);
        if (o.Contacts) {
            Log(QStringLiteral("КОНТАКТЫ"), note);
            ShowMessage(QStringLiteral("Контакты из базы А удалены."));
        }
        if (o.Courses)
            Log(QStringLiteral("СЧЕТА И ПЛАТЕЖИ"), note);
    } catch (const EPackageError& e) {
        CloseProcess();
        ShowError(e.Message);
        return false;
    } catch (const EDatabaseError& e) {
        CloseProcess();
        ShowError(e.Message);
        return false;
    }
    RefreshCourses();
    RefreshJournal();
    return true;
}

// Keeps the last eight characters typed, in upper case, so the word is found after other typing
// and in either case. With ABCDEFGH held, typing i leaves BCDEFGHI. The administrator check is
// made at the key press that completes the word, and the box then stays unlocked until the window
// closes.
void TExpABForm::KeyWord(const QString& text)
{
    FTyped = (FTyped + text).right(8).toUpper();
    if (FTyped == u"VAREZURO" && AdministratorLoggedIn())
        MarkedCB->setEnabled(true);
}

void TExpABForm::keyPressEvent(QKeyEvent* event)
{
    if (!event->text().isEmpty())
        KeyWord(event->text());
    QWidget::keyPressEvent(event);
}

// Sees the keys that go to the child widgets, which otherwise may not reach keyPressEvent when a
// child, such as a date field, uses them. The base class returns false, so the child still gets
// its key.
bool TExpABForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty())
            KeyWord(text);
    }
    return QWidget::eventFilter(watched, event);
}

void TExpABForm::changeEvent(QEvent* event)
{
    // ActivationChange comes both on gaining and on losing activation; isActiveWindow keeps only
    // the gain, so leaving this window doesn't overwrite the code set by the next one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        MainState().ActiveFormCode = ExpABSlot;
    QWidget::changeEvent(event);
}

// The registry calls the factory with an owner widget; the window deletes itself when closed, by
// WA_DeleteOnClose.
void RegisterExpABWindow()
{
    RegisterWindowFactory(ExpABSlot, [](QWidget* owner) { return new TExpABForm(owner); });
}
