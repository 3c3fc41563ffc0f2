/*
 * Runs the window of an emergency call: the general course window, set up by Params and extended
 * with a panel for the call's visit. Two rows are edited side by side, the course through Dm() and
 * the visit through FVis. CourseShown opens or creates the visit and fills the panel; bound fields
 * go through the binder, while stage times, operator, patient and diagnosis go through
 * SetVisValue. On OK, Validate stores the binder and StoreVisit posts the visit in the course's
 * transaction; other exits drop it in done. FVisNo and FVisNew, set by OpenVisit, tell later steps
 * which visit it is and whether it is new.
 */
#include "courses/emergency/Ors.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/IniFile.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"
#include "courses/invoice/OrderPrint.h"
#include "scheduling/VisData.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// What the panel needs for one stage of a call: the VISITS column of its time, the button and
// caption texts, and the colour of its mark once the time is set. The texts are UTF-8 and go
// through L.
struct TStageInfo
{
    const char* Field;
    const char* Button;
    const char* Caption;
    QColor Mark;
};
// Indexed by int(TCallStage), so the rows must stand in the order of the enum. A swapped pair
// would write one stage's time into the other's column.
const TStageInfo Stages[CallStageCount] = {
    {"VIS_DATE_PS", "Прием", "Прием:", Qt::red},
    {"VIS_DATE_PF", "Передача", "Передача бригаде:", Qt::yellow},
    {"VIS_DATE_FS", "Прибытие", "Прибытие:", QColor(0x90, 0xee, 0x90)},
    {"VIS_DATE_KIN", "Отзвон", "Отзвон:", Qt::cyan},
    {"VIS_DATE_FF", "Возвращение", "Возвращение:", Qt::blue},
};

// Returns an empty name for 0 without asking the database, so an unset reference shows as a blank
// field.
QString PersonName(double perNo)
{
    if (perNo == 0)
        return {};
    return SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                     {{QStringLiteral("No"), perNo}});
}

// Keys use 0 for "none" in memory. An invalid QVariant passes that on as an empty value, so no
// reference to a record numbered 0 is written.
QVariant Key(double k)
{
    return k != 0 ? QVariant(k) : QVariant();
}

} // namespace

QString CallStageField(TCallStage stage)
{
    return QLatin1String(Stages[int(stage)].Field);
}

// Whole minutes between two times, cut down and not rounded: 10:00:00 to 10:45:59 is 2759 seconds
// and gives 45. The absolute value makes the order of the times irrelevant. No result, as opposed
// to 0, means that one of the times is missing.
std::optional<int> CallMinutes(const QDateTime& passed, const QDateTime& calledBack)
{
    if (!passed.isValid() || !calledBack.isValid())
        return std::nullopt;
    return int(qAbs(passed.secsTo(calledBack)) / 60);
}

// The visit that belongs to a call's course, or 0. MIN gives one row even when nothing matches,
// with a null in it, hence the null check beside Eof. If several visits of the type exist, the
// lowest number is taken each time.
double CallVisitNo(TDatabase* db, double ordNo)
{
    if (ordNo == 0)
        return 0;
    TQuery q(db);
    q.SetSql(QStringLiteral("select MIN(VIS_NO) from VISITS where VIS_ORD_NO = :Ord and "
                            "VIS_VTY_NO = :Type"));
    q.SetParam(QStringLiteral("Ord"), ordNo);
    q.SetParam(QStringLiteral("Type"), EmergencyCall::VisType);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsFloat();
}

// The first eleven outcomes stand in the order of the printed card's checklist; the last one has
// no box there.
QStringList CallResults()
{
    return {L("Оставлен на месте"), L("Госпитализация"), L("Отказ от госпитализации"),
            L("Перевозка"), L("Смерть до бригады"), L("Смерть при бригаде"), L("Ложный вызов"),
            L("Адрес не найден"), L("Отказ от осмотра"), L("Вызов отменен"),
            // The card's own short form: the full wording is longer than VIS_RESULT holds.
            L("Не вып. по тех/причинам"), L("Прочее")};
}

// Runs while the base constructor's argument is being built, so it must not touch members of the
// form. CourseShown calls it again for the caption, so it has to stay repeatable.
TOrdWindowParams TOrsForm::Params()
{
    TOrdWindowParams p;
    p.OrdType = EmergencyCall::OrdType;
    p.Caption = L("Вызов скорой и экстренной медицинской помощи");
    p.ShowProfile = false;
    p.HiddenActions = {QStringLiteral("PrintSchemeItem")};
    p.PaidAttributesEditable = TOrdsSettings::Read(&IniFile()).PaidAttributes;
    // Every call, a locked or paid one too, leaves by the close box as by Cancel, after the
    // question when anything changed: only OK stores a call.
    p.CloseBoxCancels = true;
    // A new material line of a call has no store until its batch is chosen.
    p.NewStfWithoutStore = true;
    // The protocol editor: character and paragraph formats, bullets, find and the edit commands.
    p.RichCommands = {
        QStringLiteral("UndoItem"),   QStringLiteral("CutItem"),       QStringLiteral("CopyItem"),
        QStringLiteral("PasteItem"),  QStringLiteral("SelectAllItem"), QStringLiteral("FontNameCB"),
        QStringLiteral("FontSizeSE"), QStringLiteral("FontBtn"),       QStringLiteral("BoldBtn"),
        QStringLiteral("ItalicBtn"),  QStringLiteral("UnderlineBtn"),  QStringLiteral("LeftBtn"),
        QStringLiteral("CenterBtn"),  QStringLiteral("RightBtn"),      QStringLiteral("BulletBtn"),
        QStringLiteral("FindItem")};
    p.CodeEntryByDia = true;
    p.CodeTitleMessage = 592;
    p.QntTitleMessage = 593;
    // "Услуги:", "Материалы:", "ИТОГО:" and "ИТОГО с КО:".
    p.TotalFields = {"ORD_JOBS_PRICE", "ORD_STFS_PRICE", "ORD_TOTAL_PRICE", "ORD_TOTAL_PAY"};
    // Materials are issued and written off from the call's division; the write-off room is the
    // write-off specialist's own.
    p.GiveFromCourseDivision = true;
    p.GiveWriteFromCourseDivision = true;
    p.WriteOffFromCourseDivision = true;
    p.WriteOffRoomOfPerson = true;
    // The call card's own messages.
    AddBuiltInMessages({
        {592, "Код"},
        {593, "Кол-во"},
        {599, "Диагнозы / параметры состояния для удаления не выделены."},
        {600, "Удалить выделенные диагнозы / параметры состояния из курса лечения?"},
        {601, "Услуги для удаления не выделены."},
        {602, "Удалить выделенные услуги и связанные с ними материалы из курса лечения?"},
        {603, "Удалить выделенные расходы материалов?"},
        {604, "По диагнозу:"},
        {605, "По диагнозу: "},
        {606, "По услуге:"},
        {607, "По услуге: "},
        {611, "Для вставки плановых услуг по диагнозу укажите тариф оплаты."},
        {617, "Для вставки услуг по кодам укажите тариф оплаты."},
    });
    // The messages named from here on, by number or through GetMes, are those registered just
    // above; the registration has to come first because GetMes is called at once.
    p.DiaNoneMessage = 599;
    p.DiaDeleteMessage = 600;
    p.JobsNoneMessage = 601;
    // A call's service lines go with their materials whatever their verification mark, and
    // without change-log rows.
    p.JobsDeleteGuarded = false;
    p.JobsDeleteQuestion = GetMes(602);
    p.JobsDeleteOkCancel = true;
    p.StfsDeleteMessage = 603;
    p.JobsByDiaOff = GetMes(604);
    // Message 605 ends in a space where 604 does not: the text becomes "По диагнозу: %1 %2", with
    // the two places left to be filled in later.
    p.JobsByDiaOn = GetMes(605) + QStringLiteral("%1 %2");
    p.StfsByJobOff = GetMes(606);
    p.StfsByJobOn = GetMes(607) + QStringLiteral("%1 %2");
    p.NoTariffText = GetMes(611);
    p.CodeNoTariffText = GetMes(617);
    return p;
}

// The order of the steps matters. FVis must exist before BuildCallPanel binds fields to it, the
// base window's widgets are rearranged after that, and LocalizeForm comes last so that it meets
// the finished set of widgets.
TOrsForm::TOrsForm(QWidget* parent) : TOrdWindowForm(Params(), parent)
{
    setObjectName(QStringLiteral("OrsForm"));
    AddBuiltInMessages({
        {596, "Введите все обязательные (подчеркнутые) поля. Для отказа от ввода нажмите "
              "\"Отмена\""},
        {608, "Срок обслуживания клиента истек "},
        {609, "До окончания срока обслуживания клиента осталось "},
        {610, " дн."},
        {620, "Файл %1 уже существует. Заменить?"},
        {621, "Строка: %1   Поз: %2"},
    });
    // Selecting all columns lets the panel and the new-visit defaults reach any field by name. The
    // update table and key tell the query which row to write back.
    FVis = std::make_unique<TQuery>(Dm().Database());
    FVis->SetSql(QStringLiteral("select * from VISITS where VIS_NO = :No"));
    FVis->SetUpdateTable(QStringLiteral("VISITS"), QStringLiteral("VIS_NO"));
    if (auto* v = qobject_cast<QVBoxLayout*>(layout()))
        v->insertWidget(1, BuildCallPanel());
    // The patient's name moved into the call's panel.
    if (auto* head = findChild<QWidget*>(QStringLiteral("HeadP")))
        for (QLabel* l : head->findChildren<QLabel*>())
            if (l->text() == L("Клиент:"))
                l->hide();
    BuildPages();
    // The code entry's commands with the card's own hints; the code grid offers its two row
    // commands in its menu, under the keys the grid answers (Ins, Del).
    CodeInsBtn->setToolTip(L("Вставить сразу несколько услуг по кодам из списка быстрого ввода"));
    const struct
    {
        QPushButton* Button;
        const char* Name;
        const char* Text;
        Qt::Key Key;
    } rowCommands[] = {
        {CodeAddRowBtn, "CodeAddRowItem", "Добавить новую строку в список кодов услуг",
         Qt::Key_Insert},
        {CodeDelRowBtn, "CodeDelRowItem", "Удалить строку из списка кодов услуг", Qt::Key_Delete},
    };
    CodeG->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each menu action clicks the matching button, so both share one handler. Since a disabled
    // QPushButton ignores click(), the action then does nothing either.
    for (const auto& c : rowCommands) {
        c.Button->setToolTip(L(c.Text));
        auto* action = new QAction(L(c.Text), CodeG);
        action->setObjectName(QLatin1String(c.Name));
        action->setToolTip(L(c.Text));
        action->setShortcut(QKeySequence(c.Key));
        // Limits Ins and Del to the grid itself; with a wider context they would be taken from the
        // other input fields of the window.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, c.Button, &QPushButton::click);
        CodeG->addAction(action);
    }
    if (auto* l = qobject_cast<QVBoxLayout*>(TextPage->layout())) {
        const struct
        {
            const char* Name;
            const char* Text;
            const char* Hint;
            bool (TOrsForm::*Slot)();
        } commands[] = {
            {"TitleSheetBtn", "Титульный лист",
             "Вставить шаблонный титульный лист медицинской карты",
             &TOrsForm::InsertTitleSheetClick},
            {"InlaySheetBtn", "Вкладной лист", "Вставить шаблонные записи медицинской карты",
             &TOrsForm::InsertInlaySheetClick},
            {"TemplateFileBtn", "Из файла...", "Вставить из шаблонного файла (*.rtf)",
             &TOrsForm::InsertTemplateFileClick},
        };
        // Position 0 keeps the page's first item. The three template buttons go to 1, 2 and 3, and
        // the save button follows at 4.
        int at = 1;
        for (const auto& c : commands) {
            auto* b = new QPushButton(L(c.Text), TextPage);
            b->setObjectName(QLatin1String(c.Name));
            b->setToolTip(L(c.Hint));
            l->insertWidget(at++, b);
            // The member pointer is copied into the lambda because the table is local to this
            // block. The handlers' bool result is dropped here.
            connect(b, &QPushButton::clicked, this, [this, slot = c.Slot] { (this->*slot)(); });
        }
        auto* save = new QPushButton(L("Сохранить в файл..."), TextPage);
        save->setObjectName(QStringLiteral("SaveProtocolBtn"));
        save->setToolTip(
            L("Сохранить текст медицинской карты из базы данных в текстовый файл на диске"));
        l->insertWidget(at, save);
        connect(save, &QPushButton::clicked, this, [this] { SaveProtocolClick(); });
    }
    // "Печать записи": the protocol on the call card's page.
    disconnect(PrintTextBtn, nullptr, this, nullptr);
    PrintTextBtn->setText(L("Печать записи..."));
    PrintTextBtn->setToolTip(L("Печать записи в медицинской карте"));
    // The base window's connection was removed above; with both in place one click would run two
    // print commands.
    connect(PrintTextBtn, &QPushButton::clicked, this, [this] { PrintRecordClick(); });
    // The protocol editor's status line and the commands that follow the clipboard and selection.
    CaretL = new QLabel(TextTS);
    CaretL->setObjectName(QStringLiteral("CaretL"));
    if (auto* l = qobject_cast<QBoxLayout*>(TextTS->layout()))
        l->addWidget(CaretL);
    Rich->Command(QStringLiteral("FontBtn"))->setText(L("&Шрифт..."));
    BuildTotals();
    connect(TextM, &QTextEdit::cursorPositionChanged, this, [this] { ShowEditorState(); });
    connect(TextM, &QTextEdit::copyAvailable, this, [this] { ShowEditorState(); });
    // Copying in another program also changes what can be pasted, so the clipboard's own signal
    // refreshes the commands.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ShowEditorState(); });
    TitleE->setPlaceholderText(L("Повод к вызову (что случилось): "));
    NoteE->setPlaceholderText(L("Диагноз: "));
    // "О&тмена" leaves without a question, even after changes.
    disconnect(CancelBtn, nullptr, this, nullptr);
    // Any result but 0 and 1 makes done() drop the visit's pending edit before the base window
    // closes.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    LocalizeForm(this);
}

// Defined here, where TQuery is a complete type, because the unique_ptr in FVis needs that to
// delete it.
TOrsForm::~TOrsForm() = default;

// Takes the base window's tabs apart and puts them back in the order of the settings, with the
// diagnoses on a page of their own.
void TOrsForm::BuildPages()
{
    // The diagnoses leave the services' page for one of their own.
    DiasTS = new QWidget(this);
    DiasTS->setObjectName(QStringLiteral("DiasTS"));
    auto* dl = new QVBoxLayout(DiasTS);
    dl->setContentsMargins(0, 0, 0, 0);
    // Adding the grid's container to the new layout also gives it a new parent, which takes it off
    // the services' page with all it holds.
    dl->addWidget(DiaG->parentWidget());
    const TOrdsSettings& set = Dm().Settings;
    struct TPage
    {
        QWidget* Page;
        QString Caption;
        int Index;
    };
    QList<TPage> pages = {{DiasTS, L("Диагнозы "), set.DiasTabIndex},
                          {DiaJobTS, L("Оказанная помощь"), set.JobsTabIndex},
                          {StfTS, L("Препараты"), set.StfsTabIndex}};
    // Equal indexes keep the order of the list above. With 1 for diagnoses, 0 for services and 1
    // for materials, the tabs read services, diagnoses, materials.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const TPage& a, const TPage& b) { return a.Index < b.Index; });
    // removeTab detaches a page without deleting it, so the same widgets can be added again below.
    // The notes page is not added back and is hidden instead.
    for (QWidget* w : {DiaJobTS, StfTS, NoteTS, TextTS})
        LeftPC->removeTab(LeftPC->indexOf(w));
    NoteTS->hide();
    for (const TPage& p : pages)
        LeftPC->addTab(p.Page, p.Caption);
    LeftPC->addTab(TextTS, L("Протокол оказания МП"));
    // The page is hidden, not left out, so it still has an index in LeftPC for FirstPage to test.
    LeftPC->setTabVisible(LeftPC->indexOf(DiasTS), set.ShowDiasTab);
    // The diagnoses' commands are those of the services' page.
    connect(LeftPC, &QTabWidget::currentChanged, this, [this](int i) {
        // The diagnoses have no command page of their own on the right, so switching to them
        // brings up that of the services.
        if (LeftPC->widget(i) == DiasTS)
            RightPC->setCurrentWidget(JobsPage);
    });
    StdBtn->setText(L("Добавить УПД"));
    StdBtn->setToolTip(L("Добавить плановый перечень услуг по диагнозу"));
    DiaDelBtn->setToolTip(L("Удалить диагноз / параметр состояния из курса лечения"));
    JobDelBtn->setToolTip(L("Удалить услугу из курса лечения"));
    StfDelBtn->setToolTip(L("Удалить расход материала"));
}

QWidget* TOrsForm::FirstPage() const
{
    const TOrdsSettings& set = Dm().Settings;
    QWidget* first = DiasTS;
    if (set.JobsTabIndex < set.DiasTabIndex)
        first = DiaJobTS;
    if (set.StfsTabIndex < set.JobsTabIndex)
        first = StfTS;
    // The choice above looks at the indexes alone and may land on the hidden diagnoses page. Then
    // the leftmost visible tab is used: with indexes 0, 1 and 2 and the diagnoses hidden, the
    // services' page is returned.
    if (!LeftPC->isTabVisible(LeftPC->indexOf(first)))
        for (int i = 0; i < LeftPC->count(); ++i)
            if (LeftPC->isTabVisible(i))
                return LeftPC->widget(i);
    return first;
}

void TOrsForm::BuildTotals()
{
    // Labels are looked up by object name; one that is not found is passed over.
    auto caption = [this](const char* name, const char* text) {
        if (auto* l = findChild<QLabel*>(QLatin1String(name)))
            l->setText(L(text));
    };
    caption("TotalPrcAllCapL", "Услуги:");
    caption("TotalPayAllCapL", "Материалы:");
    caption("TotalPriceCapL", "ИТОГО:");
    caption("TotalPayCapL", "ИТОГО с КО:");
    caption("KoCapL", "КО:");
    caption("PaidCapL", "Оплачено:");
    // "КО:" stands in the totals, before the total with KO.
    auto* koL = findChild<QLabel*>(QStringLiteral("KoCapL"));
    auto* payL = findChild<QLabel*>(QStringLiteral("TotalPayCapL"));
    QGridLayout* totals = nullptr;
    // The grid is recognised by holding the total with KO, so the move below does not depend on a
    // layout name.
    for (QGridLayout* g : findChildren<QGridLayout*>())
        if (g->indexOf(TotalPayL) >= 0)
            totals = g;
    if (totals && koL && payL) {
        if (QLayout* head = KoE->parentWidget()->layout()) {
            head->removeWidget(koL);
            head->removeWidget(KoE);
        }
        totals->removeWidget(payL);
        totals->removeWidget(TotalPayL);
        // rowCount() is the index of the next free row, which puts the four widgets side by side
        // below the existing totals.
        const int row = totals->rowCount();
        totals->addWidget(koL, row, 0);
        totals->addWidget(KoE, row, 1);
        totals->addWidget(payL, row, 2);
        totals->addWidget(TotalPayL, row, 3);
    }
    // The total with KO follows the coefficient as it is typed.
    connect(KoE, &QLineEdit::textEdited, this, [this] {
        const std::optional<double> ko = TextToFloat(KoE->text());
        if (!ko)
            return;
        TOrdsDM& dm = Dm();
        dm.SetOrdValue(QStringLiteral("ORD_TOTAL_PAY"),
                       RoundToCents(*ko * dm.OrdNumber(QStringLiteral("ORD_TOTAL_PRICE"))));
        ShowTotals();
    });
    // "Оплачено:": its calendar.
    PaidBtn->setToolTip(L("Календарь"));
    disconnect(PaidBtn, nullptr, this, nullptr);
    connect(PaidBtn, &QPushButton::clicked, this, [this] {
        // PickEditDate works on a line edit, so a temporary one carries the date in and out. It
        // starts from the stored payment date or, if there is none, from the server's current
        // date.
        const QDateTime paid = Dm().UdiQuery().FieldByName(QStringLiteral("ORD_PAID")).AsDateTime();
        QLineEdit probe;
        probe.setText((paid.isValid() ? paid : ServerNow()).toString(QStringLiteral("dd.MM.yyyy")));
        if (!PickEditDate(&probe))
            return;
        const QDate day = QDate::fromString(probe.text(), QStringLiteral("dd.MM.yyyy"));
        if (!day.isValid())
            return;
        // The payment is kept as a day, with midnight as its time. The field is set by hand here
        // and Modified() records the change.
        Dm().SetOrdValue(QStringLiteral("ORD_PAID"), QDateTime(day, QTime(0, 0)));
        PaidE->setText(probe.text());
        Modified();
    });
    if (QAction* unlock = Action(QStringLiteral("UnlockItem")))
        unlock->setText(L("Снять признак \"Закрыт\"  - очистить дату закрытия"));
}

// Creates and binds the panel's widgets but puts no data in them; CourseShown does that once a
// visit is open. FVis must already exist.
QWidget* TOrsForm::BuildCallPanel()
{
    auto* box = new QGroupBox(L("Вызов"), this);
    box->setObjectName(QStringLiteral("CallP"));
    auto* g = new QGridLayout(box);
    auto edit = [box](const char* name, bool readOnly) {
        auto* e = new QLineEdit(box);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto button = [box](const char* name, const QString& text, const QString& hint = QString()) {
        auto* b = new QPushButton(text, box);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        return b;
    };
    VisNoE = edit("VisNoE", true);
    VisNoE->setMaximumWidth(100);
    PatSelBtn = button("PatSelBtn", QStringLiteral("..."), L("Выбор пациента    Shift+Enter"));
    PatSelBtn->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    auto* cardBtn = button("PatCardBtn", L("Открыть карту..."), L("Открыть карту пациента"));
    AddressE = edit("AddressE", true);
    OpeE = edit("OpeE", true);
    OpeBtn = button("OpeBtn", QStringLiteral("..."), L("Выбор оператора"));
    auto* passerE = edit("PasserE", true);
    passerE->setEnabled(false);
    CallDateE = new QDateEdit(box);
    CallDateE->setObjectName(QStringLiteral("CallDateE"));
    CallDateE->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    CallDateE->setCalendarPopup(true);

    g->addWidget(new QLabel(L("Номер:"), box), 0, 0);
    g->addWidget(VisNoE, 0, 1);
    g->addWidget(Underlined(new QLabel(L("Пациент:"), box)), 0, 2);
    auto* pat = new QHBoxLayout;
    // PatE comes from the base window. Adding it to this layout moves it here, which is why its
    // old label is hidden by the constructor.
    pat->addWidget(PatE, 1);
    pat->addWidget(PatSelBtn);
    pat->addWidget(cardBtn);
    g->addLayout(pat, 0, 3, 1, 3);
    g->addWidget(AddressE, 1, 3, 1, 3);
    g->addWidget(new QLabel(L("Вызов принял:"), box), 0, 6);
    auto* ope = new QHBoxLayout;
    ope->addWidget(OpeE, 1);
    ope->addWidget(OpeBtn);
    g->addLayout(ope, 0, 7);
    g->addWidget(new QLabel(L("Вызов передал:"), box), 1, 6);
    g->addWidget(passerE, 1, 7);

    // Timeline: a button, a time and a mark per stage.
    auto* line = new QGridLayout;
    line->addWidget(Underlined(new QLabel(L("Дата:"), box)), 0, 0);
    line->addWidget(CallDateE, 1, 0);
    // Stage i takes the grid columns 1 + 2i and 2 + 2i, with the date in column 0: the first stage
    // has 1 and 2, the fifth 9 and 10. The time stands in the left one and its mark in the right.
    for (int i = 0; i < CallStageCount; ++i) {
        const TStageInfo& s = Stages[i];
        StageBtn[i] =
            button((QByteArray("StageBtn") + QByteArray::number(i)).constData(), L(s.Button));
        StageE[i] = edit((QByteArray("StageE") + QByteArray::number(i)).constData(), false);
        StageE[i]->setInputMask(QStringLiteral("99:99;_"));
        StageE[i]->setMaximumWidth(70);
        // Lets eventFilter see a double click on the time, which clears the stage.
        StageE[i]->installEventFilter(this);
        StageMark[i] = new QLabel(box);
        StageMark[i]->setObjectName(QStringLiteral("StageMark%1").arg(i));
        StageMark[i]->setFixedSize(14, 14);
        StageMark[i]->setAutoFillBackground(true);
        auto* label = new QLabel(L(s.Caption), box);
        if (i == 0)
            Underlined(label);
        line->addWidget(StageBtn[i], 0, 1 + i * 2, 1, 2);
        line->addWidget(label, 1, 1 + i * 2, 1, 2);
        line->addWidget(StageE[i], 2, 1 + i * 2);
        line->addWidget(StageMark[i], 2, 2 + i * 2);
        const auto stage = TCallStage(i);
        connect(StageBtn[i], &QPushButton::clicked, this, [this, stage] { StageBtnClick(stage); });
        connect(StageE[i], &QLineEdit::editingFinished, this, [this, stage, i] {
            // Leaving a field that was not typed in must write nothing. Otherwise tabbing through
            // would rebuild the time from hours and minutes, lose its seconds and mark the call as
            // changed.
            if (StageE[i]->isModified())
                StageTimeEdited(stage, StageE[i]->text());
            StageE[i]->setModified(false);
        });
    }
    // Only its button sets the hand-over time.
    StageE[int(TCallStage::Passed)]->setReadOnly(true);
    g->addLayout(line, 2, 0, 1, 8);

    MinutesE = new QSpinBox(box);
    MinutesE->setObjectName(QStringLiteral("MinutesE"));
    MinutesE->setRange(0, 1000000);
    KmE = new QDoubleSpinBox(box);
    KmE->setObjectName(QStringLiteral("KmE"));
    KmMkadE = new QDoubleSpinBox(box);
    KmMkadE->setObjectName(QStringLiteral("KmMkadE"));
    for (QDoubleSpinBox* s : {KmE, KmMkadE}) {
        s->setRange(0, 1000000);
        s->setDecimals(1);
        s->setSuffix(L(" км"));
    }
    BriE = new QSpinBox(box);
    BriE->setObjectName(QStringLiteral("BriE"));
    BriE->setRange(0, 999999);
    ZapCB = new QComboBox(box);
    ZapCB->setObjectName(QStringLiteral("ZapCB"));
    // The blank choice carries no value, so a way of receiving the call can be left unstated; the
    // others carry their number as item data.
    ZapCB->addItem(QString(), QVariant());
    ZapCB->addItem(L("Подстанция"), 1);
    ZapCB->addItem(L("Телефон"), 2);
    ZapCB->addItem(L("Остановка в пути"), 3);
    SourceE = edit("SourceE", false);
    PlaceToE = edit("PlaceToE", false);
    VisNotesE = edit("VisNotesE", false);
    ResultCB = new QComboBox(box);
    ResultCB->setObjectName(QStringLiteral("ResultCB"));
    ResultCB->setEditable(true);
    ResultCB->addItem(QString());
    ResultCB->addItems(CallResults());
    ResultCB->lineEdit()->setObjectName(QStringLiteral("ResultE"));
    CallDiaCodeE = edit("CallDiaCodeE", false);
    CallDiaCodeE->setMaximumWidth(90);
    CallDiaTextE = edit("CallDiaTextE", true);
    auto* diaBtn = button("CallDiaBtn", QStringLiteral("..."), L("Выбор диагноза"));

    g->addWidget(new QLabel(L("Время к оплате (мин):"), box), 3, 0);
    g->addWidget(MinutesE, 3, 1);
    g->addWidget(new QLabel(L("Километраж общий:"), box), 3, 2);
    g->addWidget(KmE, 3, 3);
    g->addWidget(new QLabel(L("Километраж от базы:"), box), 3, 4);
    g->addWidget(KmMkadE, 3, 5);
    g->addWidget(new QLabel(L("Бригада: Номер:"), box), 3, 6);
    g->addWidget(BriE, 3, 7);
    g->addWidget(new QLabel(L("Адрес вызова и кто вызывает:"), box), 4, 0, 1, 2);
    g->addWidget(SourceE, 4, 2, 1, 4);
    g->addWidget(new QLabel(L("Способ получения вызова: "), box), 4, 6);
    g->addWidget(ZapCB, 4, 7);
    g->addWidget(new QLabel(L("Куда доставлен больной: "), box), 5, 0, 1, 2);
    g->addWidget(PlaceToE, 5, 2, 1, 4);
    g->addWidget(new QLabel(L("Результат:"), box), 5, 6);
    g->addWidget(ResultCB, 5, 7);
    g->addWidget(new QLabel(L("Примечание: "), box), 6, 0, 1, 2);
    g->addWidget(VisNotesE, 6, 2, 1, 4);
    g->addWidget(new QLabel(L("Диагноз:"), box), 6, 6);
    auto* dia = new QHBoxLayout;
    dia->addWidget(CallDiaCodeE);
    dia->addWidget(CallDiaTextE, 1);
    dia->addWidget(diaBtn);
    g->addLayout(dia, 6, 7);

    TQuery* v = FVis.get();
    // These fields move between widget and row through Binder().Load() in CourseShown and
    // Binder().Store() in Validate. Stage times, operator, patient and diagnosis number are not
    // bound and are written by their handlers.
    Binder()
        .Bind(MinutesE, v, QStringLiteral("VIS_MINUTES"))
        .Bind(KmE, v, QStringLiteral("VIS_KM"))
        .Bind(KmMkadE, v, QStringLiteral("VIS_KM_MKAD"))
        .Bind(BriE, v, QStringLiteral("VIS_BRI_NO"))
        .Bind(ZapCB, v, QStringLiteral("VIS_ZAP"))
        .Bind(SourceE, v, QStringLiteral("VIS_SOURCE"))
        .Bind(PlaceToE, v, QStringLiteral("VIS_PLACETO"))
        .Bind(VisNotesE, v, QStringLiteral("VIS_NOTES"))
        .Bind(ResultCB, v, QStringLiteral("VIS_RESULT"), true)
        .Bind(CallDiaCodeE, v, QStringLiteral("VIS_DIA_CODE"));
    // A typed outcome is held to its column as the other fields are.
    LimitToColumn(ResultCB->lineEdit(), QStringLiteral("VISITS"), QStringLiteral("VIS_RESULT"));

    connect(PatSelBtn, &QPushButton::clicked, this, [this] { PatSelBtnClick(); });
    connect(cardBtn, &QPushButton::clicked, this, [this] {
        // The name and address are read again when the opened card reports success, as they may
        // have been edited there.
        const double patNo = Dm().OrdNumber(QStringLiteral("ORD_PAT_NO"));
        if (patNo != 0 && OpenRecordWindow(RecordForm::Patient, patNo))
            ShowPatient();
    });
    connect(OpeBtn, &QPushButton::clicked, this, [this] { OpeBtnClick(); });
    connect(CallDateE, &QDateEdit::userDateChanged, this,
            [this](const QDate& d) { CallDateChanged(d); });
    connect(diaBtn, &QPushButton::clicked, this, [this] {
        TDiaChoice choice;
        if (PickDiagnosis(*Dm().Database(), this, choice))
            ApplyCallDiagnosis(double(choice.DiaNo));
    });
    return box;
}

// --- showing ------------------------------------------------------------------------------------

void TOrsForm::NewCourseTypeAndTitle()
{
    TOrdsDM& dm = Dm();
    // The shared visit data supplies the default doctor and patient. It may be null, in which case
    // both stay empty.
    TVissDM* vis = EnsureVissDM();
    auto set = [&dm](const char* field, const QVariant& value) {
        dm.SetOrdValue(QLatin1String(field), value);
    };
    set("ORD_TYPE", EmergencyCall::OrdType);
    set("ORD_TITLE", QVariant());
    set("ORD_STRT", QDateTime(ServerNow().date(), QTime(0, 0)));
    set("ORD_DOC1_NO", Key(vis ? vis->DefDocNo : 0));
    set("ORD_DOC4_NO", QVariant());
    set("ORD_PAT_NO", Key(vis ? vis->DefPatNo : 0));
    set("ORD_ARGENCY_FACTOR", 1.0);
    set("ORD_INC_STFS", 0);
    // Settings come before the client's own values. A 0 means the setting is not made, and the
    // field is then left for the step below.
    if (TPreDM* pre = PreDM()) {
        if (pre->TrfNo != 0)
            set("ORD_TRF_NO", pre->TrfNo);
        if (pre->PmtNo != 0)
            set("ORD_PMT_NO", pre->PmtNo);
        if (pre->CalcCurNo != 0)
            set("ORD_CRN_NO", pre->CalcCurNo);
    }
    // Without a tariff or payment method in the settings, the client's.
    const double pat = vis ? vis->DefPatNo : 0;
    // Each field is tested on its own: if the settings give a tariff but no payment method, only
    // the payment method is taken from the client.
    if (pat != 0 && (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0 ||
                     dm.OrdNumber(QStringLiteral("ORD_PMT_NO")) == 0)) {
        TQuery q(dm.Database());
        q.SetSql(QStringLiteral("select PER_TRF_NO, PER_PMT_NO from PERSONS where PER_NO = :No"));
        q.SetParam(QStringLiteral("No"), pat);
        q.Open();
        if (!q.Eof()) {
            if (dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0)
                set("ORD_TRF_NO", Key(q.Fields(0).AsFloat()));
            if (dm.OrdNumber(QStringLiteral("ORD_PMT_NO")) == 0)
                set("ORD_PMT_NO", Key(q.Fields(1).AsFloat()));
        }
    }
    const double doc1 = vis ? vis->DefDocNo : 0;
    // The course takes the division of its first doctor. Without a doctor or a division the field
    // is left alone.
    if (doc1 != 0)
        if (const double div = GetPersonDivNo(doc1); div != 0)
            set("ORD_DIV_NO", div);
}

// Leaves FVis in edit or insert state with FVisNo and FVisNew set, which the binder, the handlers
// and StoreVisit rely on. The row is not posted here, so a cancelled call leaves no visit behind.
void TOrsForm::OpenVisit()
{
    TOrdsDM& dm = Dm();
    const double ordNo = dm.OrdNo();
    // The call's own visit, never another row that happens to be current somewhere.
    FVisNo = CallVisitNo(dm.Database(), ordNo);
    FVisNew = FVisNo == 0;
    // The query may still hold the visit shown before; it is closed before the parameter changes.
    FVis->Close();
    if (!FVisNew) {
        FVis->SetParam(QStringLiteral("No"), FVisNo);
        FVis->Open();
        FVis->Edit();
        return;
    }
    // A new call (or a call course that lost its visit): the visit's defaults.
    FVisNo = double(dm.Database()->NextSequenceValue(QStringLiteral("VIS_NO_SEQ")));
    // No row has the new number yet, so the query opens empty. It is opened all the same because
    // Append needs its columns.
    FVis->SetParam(QStringLiteral("No"), FVisNo);
    FVis->Open();
    FVis->Append();
    const double doc1 = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
    // Writes to the fields directly and not through SetVisValue, which would call Modified() and
    // make an untouched new call count as changed. The defaults include the receiving time, so a
    // new call starts with its first stage filled.
    auto set = [this](const char* f, const QVariant& v) {
        FVis->FieldByName(QLatin1String(f)).SetValue(v);
    };
    set("VIS_NO", FVisNo);
    set("VIS_VTY_NO", EmergencyCall::VisType);
    set("VIS_ORD_NO", ordNo);
    set("VIS_DOC_NO", Key(doc1));
    set("VIS_DOC_NO_KOU", Key(doc1));
    set("VIS_DOC_NO_KIN", Key(doc1));
    set("VIS_PAT_NO", Key(dm.OrdNumber(QStringLiteral("ORD_PAT_NO"))));
    set("VIS_PMT_NO", Key(dm.OrdNumber(QStringLiteral("ORD_PMT_NO"))));
    set("VIS_CAB_NO", 0);
    set("VIS_OPE_NO", Key(MainState().UserPerNo));
    set("VIS_DATE_PS", ServerNow());
}

// Runs when a course has been loaded into the window. The visit is opened first because all the
// steps after it read FVis, the binder included.
void TOrsForm::CourseShown()
{
    try {
        OpenVisit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    Binder().Load();
    VisNoE->setText(KeyText(FVisNo));
    // Every call may be cancelled, a stored one too: its visit and course stay as they were.
    CancelBtn->setVisible(true);
    ShowPatient();
    OpeE->setText(PersonName(FVis->FieldByName(QStringLiteral("VIS_OPE_NO")).AsFloat()));
    // Looks up the diagnosis text, which the visit row does not supply. If number and code agree
    // with the catalogue, ApplyCallDiagnosis writes nothing and the call stays unchanged.
    const double dia = FVis->FieldByName(QStringLiteral("VIS_DIA_NO")).AsFloat();
    if (dia != 0)
        ApplyCallDiagnosis(dia);
    ShowTimeline();
    for (int i = 0; i < CallStageCount; ++i)
        PaintMark(TCallStage(i));
    // These inputs are switched off here for a locked course; the Passed button is handled in
    // ShowTimeline and clearing a time in ClearStage.
    if (Locked())
        for (QWidget* w : {static_cast<QWidget*>(CallDateE), static_cast<QWidget*>(MinutesE),
                           static_cast<QWidget*>(KmE), static_cast<QWidget*>(KmMkadE),
                           static_cast<QWidget*>(BriE)})
            w->setEnabled(false);
    ShowEditorState();
    setWindowTitle(Params().Caption);
    LeftPC->setCurrentWidget(FirstPage());
    // The diagnoses' page goes with the services' commands (also when it was current already).
    if (LeftPC->currentWidget() == DiasTS)
        RightPC->setCurrentWidget(JobsPage);
}

// Called on caret, selection and clipboard changes and once when a course is shown, so that the
// status line and the commands match the editor from the start.
void TOrsForm::ShowEditorState()
{
    const QTextCursor caret = TextM->textCursor();
    // Qt counts blocks and positions from 0, the display from 1: the start of the text shows as
    // row 1, position 1.
    CaretL->setText(GetMes(621).arg(caret.blockNumber() + 1).arg(caret.positionInBlock() + 1));
    const bool writable = !TextM->isReadOnly();
    const bool selection = caret.hasSelection();
    const QMimeData* mime =
        QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    // Pasting needs a writable editor and clipboard data of a kind it takes: text, HTML or an
    // image.
    const bool paste = writable && mime && TextM->canPaste() &&
                       (mime->hasText() || mime->hasHtml() || mime->hasImage());
    // Sets the menu action and the toolbar button together; either may be absent.
    auto enable = [this](const char* item, const char* button, bool on) {
        if (QAction* a = Action(QLatin1String(item)))
            a->setEnabled(on);
        if (auto* b = findChild<QPushButton*>(QLatin1String(button)))
            b->setEnabled(on);
    };
    enable("CutItem", "CutBtn", writable && selection);
    enable("CopyItem", "CopyBtn", selection);
    enable("PasteItem", "PasteBtn", paste);
}

// The switches are read from the settings file at each call and not kept, so a changed setting
// counts the next time this is asked.
TPaidLineAllowance TOrsForm::PaidLineAllowance() const
{
    const TOrdsSettings switches = TOrdsSettings::Read(&IniFile());
    TPaidLineAllowance allowed;
    allowed.Dias = switches.PaidDias;
    allowed.Jobs = switches.PaidJobs;
    allowed.Stfs = switches.PaidStfs;
    return allowed;
}

void TOrsForm::ShowPatient()
{
    const double pat = Dm().OrdNumber(QStringLiteral("ORD_PAT_NO"));
    PatE->setText(PersonName(pat));
    AddressE->clear();
    if (pat != 0 && LibDM()) {
        // GetPerAddress fills line edits, so two temporary ones receive the address and city. The
        // name and cabinet it also returns are not used.
        QLineEdit address, city;
        QString name;
        double cab = 0;
        LibDM()->GetPerAddress(&address, &city, name, cab, pat);
        QStringList parts;
        for (const QLineEdit* e : {&address, &city}) {
            QString t = e->text().trimmed();
            // Empty address parts can leave commas at the ends. Each pass removes one and trims
            // again, so ", a, b, ," ends as "a, b"; commas inside stay.
            while (t.startsWith(QLatin1Char(',')) || t.endsWith(QLatin1Char(',')))
                t = (t.startsWith(QLatin1Char(',')) ? t.mid(1) : t.chopped(1)).trimmed();
            if (!t.isEmpty())
                parts << t;
        }
        AddressE->setText(parts.join(QStringLiteral(", ")));
    }
}

// An empty column becomes an invalid QDateTime, so isValid() is the test for "this stage has
// happened" throughout the form.
QDateTime TOrsForm::StageTime(TCallStage stage)
{
    const TField f = FVis->FieldByName(CallStageField(stage));
    return f.IsNull() ? QDateTime() : f.AsDateTime();
}

// The handlers' way into the visit row: it writes the field and marks the call as changed, which
// Validate needs in order to store it. Without an open visit it does nothing.
void TOrsForm::SetVisValue(const QString& field, const QVariant& value)
{
    if (!FVis->Active())
        return;
    FVis->FieldByName(field).SetValue(value);
    Modified();
}

// Shows the times as FVis holds them and so drops anything typed but not accepted; StageTimeEdited
// uses this to restore a field after a wrong entry.
void TOrsForm::ShowTimeline()
{
    const QDateTime ps = StageTime(TCallStage::Received);
    // Setting the date would otherwise reach CallDateChanged, which writes the receiving time and
    // marks the call as changed merely for being shown.
    const QSignalBlocker block(CallDateE);
    CallDateE->setDate(ps.isValid() ? ps.date() : ServerNow().date());
    for (int i = 0; i < CallStageCount; ++i) {
        const QDateTime t = StageTime(TCallStage(i));
        StageE[i]->setText(t.isValid() ? t.toString(QStringLiteral("hh:mm")) : QString());
        StageE[i]->setModified(false);
    }
    // Hand-over can be stamped once, and not in a locked call.
    StageBtn[int(TCallStage::Passed)]->setEnabled(!StageTime(TCallStage::Passed).isValid() &&
                                                  !Locked());
}

// Must follow a change of the stage's time, as the colour is read back from FVis. The "filled"
// property carries the same state without the colour.
void TOrsForm::PaintMark(TCallStage stage)
{
    QLabel* mark = StageMark[int(stage)];
    QPalette p = mark->palette();
    p.setColor(QPalette::Window,
               StageTime(stage).isValid() ? Stages[int(stage)].Mark : QColor(Qt::white));
    mark->setPalette(p);
    mark->setProperty("filled", StageTime(stage).isValid());
}

void TOrsForm::StageBtnClick(TCallStage stage)
{
    // The button is disabled by then, but a second hand-over time is refused here too, since the
    // paid minutes are counted from it.
    if (stage == TCallStage::Passed && StageTime(TCallStage::Passed).isValid())
        return;
    const QDateTime now = ServerNow();
    SetVisValue(CallStageField(stage), now);
    // The paid time runs from hand-over to call-back: 10:05 to 10:50 gives 45. Without a hand-over
    // time the stage is still stamped, VIS_MINUTES keeps its value and the user is told.
    if (stage == TCallStage::CalledBack) {
        const std::optional<int> minutes = CallMinutes(StageTime(TCallStage::Passed), now);
        if (minutes) {
            SetVisValue(QStringLiteral("VIS_MINUTES"), *minutes);
            // The spin box is bound to the same column, so it must show the new value before the
            // binder stores it. Its signals are held back because the row is already set.
            const QSignalBlocker block(MinutesE);
            MinutesE->setValue(*minutes);
        } else {
            ShowWarning(L("Время передачи вызова бригаде не указано: время к оплате не "
                          "рассчитано."));
        }
    }
    ShowTimeline();
    PaintMark(stage);
}

void TOrsForm::StageTimeEdited(TCallStage stage, const QString& text)
{
    // The hand-over time comes from its button alone; this guards the rule beside the read-only
    // field.
    if (stage == TCallStage::Passed)
        return;
    // An emptied field still returns the colon of its input mask, so the colon is removed before
    // testing. No digits means that the time is to be cleared.
    const QString digits = QString(text).remove(QLatin1Char(':')).trimmed();
    if (digits.isEmpty()) {
        ClearStage(stage);
        return;
    }
    const QTime t = QTime::fromString(text, QStringLiteral("hh:mm"));
    // Something like 25:00 is refused, and the stored time is put back in the field.
    if (!t.isValid()) {
        ShowWarning(L("Неверное время: ") + text);
        ShowTimeline();
        return;
    }
    // The field holds hours and minutes only; the day comes from the call's date box, so 23:50
    // becomes 23:50 of that day.
    SetVisValue(CallStageField(stage), QDateTime(CallDateE->date(), t));
    StageE[int(stage)]->setText(t.toString(QStringLiteral("hh:mm")));
    PaintMark(stage);
}

// Moves the receiving time to another day and keeps its time of day. Without a receiving time
// there is nothing to move.
void TOrsForm::CallDateChanged(const QDate& day)
{
    const QDateTime ps = StageTime(TCallStage::Received);
    if (!day.isValid() || !ps.isValid())
        return;
    SetVisValue(CallStageField(TCallStage::Received), QDateTime(day, ps.time()));
}

// Empties a stage in the row and on the screen. The hand-over time cannot be cleared, nor can any
// time of a locked call.
void TOrsForm::ClearStage(TCallStage stage)
{
    if (stage == TCallStage::Passed || Locked())
        return;
    SetVisValue(CallStageField(stage), QVariant());
    StageE[int(stage)]->clear();
}

bool TOrsForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick)
        for (int i = 0; i < CallStageCount; ++i)
            if (watched == StageE[i]) {
                // Returning true ends the event here, so the line edit does not also select the
                // text; other events go on to the base window.
                ClearStage(TCallStage(i));
                return true;
            }
    return TOrdWindowForm::eventFilter(watched, e);
}

// --- pickers ------------------------------------------------------------------------------------

void TOrsForm::PatSelBtnClick()
{
    TPickRequest request;
    request.CurrentNo = Dm().OrdNumber(QStringLiteral("ORD_PAT_NO"));
    TPickResult result;
    // A cancelled choice leaves the patient as it was. The end of service goes along for the
    // warning in ApplyPatient.
    if (RunPicker(TPickerKind::Pat, request, result))
        ApplyPatient(result.Key, result.ServiceTo);
}

void TOrsForm::ApplyPatient(double perNo, const QDate& serviceTo)
{
    if (perNo == 0)
        return;
    // The patient is held in three places, the course row, LinePatNo and the visit row, and they
    // must change together. ShowPatient then reads the number back from the course.
    Dm().SetOrdValue(QStringLiteral("ORD_PAT_NO"), perNo);
    Dm().LinePatNo = perNo;
    SetVisValue(QStringLiteral("VIS_PAT_NO"), perNo);
    ShowPatient();
    TVissDM* vis = VissDM();
    // The warning can be switched off in the shared visit data; without that data it is given.
    // Messages 608 to 610 are the pieces its sentence is made from, and an empty result means
    // there is nothing to say.
    if ((!vis || vis->WarnServiceEnd) && serviceTo.isValid()) {
        const QString warning =
            ServiceEndWarning(serviceTo, ServerNow().date(), GetMes(608), GetMes(609), GetMes(610));
        if (!warning.isEmpty())
            ShowWarning(warning);
    }
}

void TOrsForm::OpeBtnClick()
{
    QLineEdit probe;
    // SelectDoc wants a line edit to work on; the one given is thrown away, as ApplyOperator looks
    // the name up by number.
    const double per = LibDM() ? LibDM()->SelectDoc(&probe) : 0;
    ApplyOperator(per);
}

void TOrsForm::ApplyOperator(double perNo)
{
    if (perNo == 0)
        return; // cancelled: the operator and the name stay
    SetVisValue(QStringLiteral("VIS_OPE_NO"), perNo);
    OpeE->setText(PersonName(perNo));
}

// Serves both the picker and CourseShown. The text is shown in either case, but the row is written
// only if the number or code differs, so opening a stored call does not change it.
void TOrsForm::ApplyCallDiagnosis(double diaNo)
{
    if (diaNo == 0)
        return;
    TQuery q(Dm().Database());
    q.SetSql(QStringLiteral("select DIA_CODE, DIA_TEXT from DIAGNOSES where DIA_NO = :No"));
    q.SetParam(QStringLiteral("No"), diaNo);
    q.Open();
    if (q.Eof())
        return;
    const QString code = q.Fields(0).AsString(), text = q.Fields(1).AsString();
    CallDiaTextE->setText(text);
    if (FVis->FieldByName(QStringLiteral("VIS_DIA_NO")).AsFloat() != diaNo ||
        FVis->FieldByName(QStringLiteral("VIS_DIA_CODE")).AsString() != code) {
        SetVisValue(QStringLiteral("VIS_DIA_NO"), diaNo);
        SetVisValue(QStringLiteral("VIS_DIA_CODE"), code);
        CallDiaCodeE->setText(code);
        // The course's diagnosis note is filled from the catalogue only while it is blank, so the
        // doctor's own wording is kept. It is cut to 128 characters in both the field and the row,
        // which keeps the two equal.
        if (NoteE->text().trimmed().isEmpty()) {
            NoteE->setText(text.left(128));
            Dm().SetOrdValue(QStringLiteral("ORD_NOTE"), text.left(128));
        }
    }
}

// --- the protocol's templates -------------------------------------------------------------------

bool TOrsForm::InsertTemplateAtCaret(const QString& fileName, bool fill)
{
    // Returns false after an error message, with the protocol untouched, since the file is read
    // and converted before the editor is changed.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(L("Не удалось открыть файл ") + fileName + L(": ") + f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Loaded aside and pasted where the caret stands; the text around it stays.
    QTextDocument aside;
    // The suffix decides the reading, whatever its case: RTF is converted with its formats,
    // anything else is taken as plain UTF-8 text.
    if (QFileInfo(fileName).suffix().toUpper() == u"RTF") {
        QString error;
        if (!RtfToDocument(bytes, &aside, &error)) {
            ShowError(error);
            return false;
        }
    } else {
        aside.setPlainText(QString::fromUtf8(bytes));
    }
    QTextCursor caret = TextM->textCursor();
    caret.insertFragment(QTextDocumentFragment(&aside));
    // insertFragment works on a copy of the caret; handing it back moves the editor's caret to the
    // end of the inserted text.
    TextM->setTextCursor(caret);
    Binder().SetChanged(true);
    Modified();
    // Filling in comes last because it has to find the inserted text in the editor. The title
    // sheet and a chosen file ask for it, the inlay sheet does not.
    if (fill)
        FillTemplateClick();
    return true;
}

bool TOrsForm::InsertTitleSheetClick()
{
    return InsertTemplateAtCaret(
        QDir(UserTemplatesDir).filePath(L("Медицинская карта (титульный лист).rtf")), true);
}

bool TOrsForm::InsertInlaySheetClick()
{
    return InsertTemplateAtCaret(
        QDir(UserTemplatesDir).filePath(L("Медицинская карта (вкладной лист).rtf")), false);
}

bool TOrsForm::InsertTemplateFileClick()
{
    const QString file =
        Dialogs().OpenFileName(L("Открыть"), UserTemplatesDir,
                               L("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)"));
    // An empty name means the dialog was cancelled, which counts as nothing inserted.
    return !file.isEmpty() && InsertTemplateAtCaret(file, true);
}

// With a file name given, no dialog is shown; the button passes none. The result is true only once
// the file is completely written.
bool TOrsForm::SaveProtocolClick(const QString& fileName)
{
    QString name = fileName;
    if (name.isEmpty())
        name = Dialogs().SaveFileNameAskedByCaller(
            L("Сохранить"), UserTemplatesDir,
            L("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)"));
    if (name.isEmpty())
        return false;
    // The dialog leaves the question about an existing file to its caller. Asking here covers a
    // name passed in as well.
    if (QFileInfo::exists(name) && !AskYesNo(GetMes(620).arg(name)))
        return false;
    // QSaveFile writes to a temporary file and replaces the target on commit, so an existing file
    // survives a failed write. That is also why write errors are checked at commit.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly)) {
        ShowError(L("Не удалось записать файл ") + name + L(": ") + f.errorString());
        return false;
    }
    f.write(QFileInfo(name).suffix().toUpper() == u"RTF" ? DocumentToRtf(TextM->document())
                                                         : TextM->toPlainText().toUtf8());
    if (!f.commit()) {
        ShowError(L("Не удалось записать файл ") + name + L(": ") + f.errorString());
        return false;
    }
    return true;
}

void TOrsForm::PrintRecordClick()
{
    TQuery& udi = Dm().UdiQuery();
    // A call that may be written stores its protocol first; a locked one prints what is stored.
    if (!LinesLocked() && !HasUserFunction(CourseWindowRight::ReadOnly) &&
        udi.State() != TQuery::TState::Browse) {
        // Moves the editor's text into the course row first; without it the last typing would be
        // missing from the print.
        Binder().Store();
        try {
            // Inside the course protocol's transaction: Cancel still takes it back.
            udi.Post();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
            return;
        }
        PrintCallRecord(udi, QStringLiteral("ORD_TEXT"));
        // Post ends the edit state. It is taken up again so that the window can go on changing the
        // course after printing.
        udi.Edit();
        return;
    }
    PrintCallRecord(udi, QStringLiteral("ORD_TEXT"));
}

// --- OK and Cancel ------------------------------------------------------------------------------

bool TOrsForm::Validate()
{
    // Must come first: the checks below read the rows, which do not yet hold what was typed into
    // bound fields.
    Binder().Store();
    TOrdsDM& dm = Dm();
    if (PatE->text().isEmpty() || dm.OrdNumber(QStringLiteral("ORD_PAT_NO")) == 0 ||
        !StageTime(TCallStage::Received).isValid() || DocE[0]->text().isEmpty() ||
        dm.OrdNumber(QStringLiteral("ORD_DOC1_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_PMT_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_TRF_NO")) == 0 ||
        dm.OrdNumber(QStringLiteral("ORD_CRN_NO")) == 0) {
        ShowWarning(GetMes(596));
        return false;
    }
    // An unchanged call is discarded: nothing to store.
    return !Changed() || StoreVisit();
}

bool TOrsForm::StoreVisit()
{
    // Validate and AfterOk both call this. After a successful Post the query is back in browse
    // state, so the second call does nothing and reports success.
    if (!FVis->Active() || FVis->State() == TQuery::TState::Browse)
        return true; // stored already
    if (HasUserFunction(CourseWindowRight::ReadOnly)) {
        ShowWarning(L("Нет права на изменение вызова (только чтение)."));
        return false;
    }
    TOrdsDM& dm = Dm();
    // The visit follows the course's patient, crew and payment method.
    auto set = [this](const char* f, const QVariant& v) {
        FVis->FieldByName(QLatin1String(f)).SetValue(v);
    };
    set("VIS_PAT_NO", Key(dm.OrdNumber(QStringLiteral("ORD_PAT_NO"))));
    set("VIS_DOC_NO", Key(dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"))));
    set("VIS_MED_NO", Key(dm.OrdNumber(QStringLiteral("ORD_DOC3_NO"))));
    set("VIS_PMT_NO", Key(dm.OrdNumber(QStringLiteral("ORD_PMT_NO"))));
    set("VIS_OPE_DATE", ServerNow());
    // A database error is shown and returned as false, which makes Validate fail, so the user can
    // correct the call or cancel it.
    try {
        // In the course protocol's transaction: committed with the course row, or neither.
        FVis->Post();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    return true;
}

void TOrsForm::AfterOk()
{
    TOrdWindowForm::AfterOk();
    // Normally the visit was posted by Validate already. If it still cannot be stored, no log
    // entry is written for it.
    if (!StoreVisit())
        return;
    if (TVissDM* vis = EnsureVissDM())
        vis->LogVis(FVisNew ? QStringLiteral("I") : QStringLiteral("U"), FVisNo);
}

void TOrsForm::done(int result)
{
    // A result of 0 is ignored and the window stays open; 1 is OK, and the Cancel button sends 2.
    if (result == 0)
        return;
    // The visit's pending edit or insert is dropped before the base window finishes, so that no
    // half-edited row is left in FVis.
    if (result != 1 && FVis->Active() &&
        (FVis->State() == TQuery::TState::Edit || FVis->State() == TQuery::TState::Insert))
        FVis->Cancel();
    TOrdWindowForm::done(result);
}

// Tells the record openers how to show a call. It has to run before the first request for
// RecordForm::Ors; the factory makes a new form each time it is called.
void RegisterEmergencyWindows()
{
    RegisterRecordOpener(RecordForm::Ors, [](double key) {
        return OpenCourseWindow([] { return std::unique_ptr<TEditorForm>(new TOrsForm()); },
                                EmergencyCall::OrdType, key);
    });
}
