#include "core/shell/ModuleNames.h"
#include "core/shell/Auds.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Pickers.h"
#include "core/report/ExcelLib.h"
#include "core/report/Report.h"
#include "core/shell/FunSel.h"
#include "core/shell/MainState.h"
#include "core/shell/MonitorData.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The main window's active form code while the window is active, and after it.
constexpr int AudsFormSlot = 3;
constexpr int InactiveFormCode = 72;

struct TActionDef
{
    const char* Letter;
    const char* Text;  // the calculated column
    const char* Combo; // the action combo's item
};
const TActionDef ActionDefs[] = {
    {"I", "Новая запись", "Новые записи"},
    {"U", "Изменение", "Изменения"},
    {"D", "Удаление", "Удаления"},
    {"C", "Очистка таблицы", "Очистка таблиц"},
    {"M", "Перенос данных", "Перенос данных"},
    {"S", "Команда SQL", "Команды SQL"},
};

qint64 WholeNumber(const QString& text, const QString& what)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("«%1» не является числом (%2).").arg(text, what));
    return n;
}

QDate DayOf(const QString& text)
{
    const QDate d = ParseDateText(text.trimmed());
    if (!d.isValid())
        throw EConvertError(QStringLiteral("«%1» не является датой.").arg(text));
    return d;
}

// The action column shows its calculated text, in red.
class TActionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        return AuditActionText(value.toString());
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, Qt::red);
    }
};

QString DayText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString AuditActionText(const QString& letter)
{
    for (const TActionDef& d : ActionDefs)
        if (letter == QLatin1String(d.Letter))
            return QString::fromUtf8(d.Text);
    return {};
}

QString AuditActionLetter(const QString& comboText)
{
    for (const TActionDef& d : ActionDefs)
        if (comboText == QString::fromUtf8(d.Combo))
            return QLatin1String(d.Letter);
    return {};
}

TAudsStatement BuildAudsQuery(const TAudsFilter& f)
{
    TAudsStatement s;
    QStringList where;
    const auto key = [&](bool on, const QString& text, const char* column, const char* param,
                         const QString& what) {
        if (!on || text.trimmed().isEmpty())
            return;
        where << QStringLiteral("(%1 = :%2)").arg(QLatin1String(column), QLatin1String(param));
        s.Params.insert(QLatin1String(param), WholeNumber(text, what));
    };
    key(f.ByOperator, f.OperatorNo, "LOG_USER_NO", "UserNo", QStringLiteral("оператор"));
    if (f.ByData) {
        where << QStringLiteral("(UPPER(LOG_TABLE) = UPPER(:DataText))");
        s.Params.insert(QStringLiteral("DataText"), f.DataText.toUpper());
    }
    if (f.ByAction) {
        const QString letter = AuditActionLetter(f.ActionText);
        if (!letter.isEmpty()) {
            where << QStringLiteral("(LOG_ACTION = :Action)");
            s.Params.insert(QStringLiteral("Action"), letter);
        }
    }
    key(f.ByFunction, f.FunctionNo, "LOG_FUN_NO", "FunNo", QStringLiteral("функция"));
    key(f.ByClient, f.ClientNo, "LOG_PAT_NO", "PatNo", QStringLiteral("клиент"));
    key(f.BySpecialist, f.SpecialistNo, "LOG_DOC_NO", "DocNo", QStringLiteral("специалист"));
    key(f.ByOrganisation, f.OrganisationNo, "LOG_ORG_NO", "OrgNo", QStringLiteral("организация"));
    key(f.ByOrder, f.OrderText, "LOG_ORD_NO", "OrdNo", QStringLiteral("счет"));
    if (f.ByPeriod && !f.FromText.trimmed().isEmpty() && !f.ToText.trimmed().isEmpty()) {
        where << QStringLiteral("(LOG_DATE >= :DateFrom)")
              << QStringLiteral("(LOG_DATE <= :DateTo)");
        s.Params.insert(QStringLiteral("DateFrom"), DayOf(f.FromText).startOfDay());
        s.Params.insert(QStringLiteral("DateTo"), DayOf(f.ToText).startOfDay());
    }
    s.Sql = QStringLiteral("select LOG_DATE, LOG_ACTION, LOG_ACTION as ACTION_CALC, LOG_TABLE, "
                           "LOG_TAB_NO, LOG_NOTE, "
                           "FUN_NAME, LOG_USER_NO, LOG_PAT_NO, LOG_DOC_NO, LOG_ORG_NO, "
                           "LOG_ORD_NO, LOG_FUN_NO from LOG left join FUNCTIONS on "
                           "(LOG_FUN_NO = FUN_NO)");
    if (!where.isEmpty())
        s.Sql += QStringLiteral("\nwhere ") + where.join(QStringLiteral("\nand "));
    s.Sql += QStringLiteral("\norder by LOG_DATE, LOG_ACTION");
    return s;
}

int PurgeAuditPeriod(const QDate& from, const QDate& to)
{
    if (!RequireMonitorAdmin())
        return -1;
    const QString a = DayText(from);
    const QString b = DayText(to);
    if (!AskYesNo(QStringLiteral("Удалить данные за период с ") + a + QStringLiteral(" по ") + b +
                  u'?'))
        return -1;
    TDatabase& db = RequireMainDatabase();
    int deleted = 0;
    try {
        TTransactionScope scope(&db);
        deleted = ExecSqlText(
            QStringLiteral(
                "delete from LOG where (LOG_DATE >= :DateFrom) and (LOG_DATE <= :DateTo)"),
            {{QStringLiteral("DateFrom"), from.startOfDay()},
             {QStringLiteral("DateTo"), to.startOfDay()}});
        LogMonitorEvent(QStringLiteral("LOG"), QStringLiteral("D"), 0,
                        QStringLiteral("Аудит: Удаление данных за период с") + a +
                            QStringLiteral(" по ") + b +
                            QStringLiteral(". Выполнено пользователем: ") + MainState().UserName +
                            QStringLiteral(" / ") + MainState().UserCliName);
        scope.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return -1;
    }
    // The period ends at the start of its last day, as the list's period does: the message says
    // so, for the entries of that day after midnight are kept.
    ShowMessage(QStringLiteral("Данные аудита с ") + a + QStringLiteral(" 00:00 по ") + b +
                QStringLiteral(" 00:00 удалены (записей: %1); записи за ").arg(deleted) + b +
                QStringLiteral(" после 00:00 сохранены."));
    return deleted;
}

// --- the window -------------------------------------------------------------------------------

TAudsForm::TAudsForm(QWidget* parent)
    : QWidget(parent), FTabQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("AudsForm"));
    setWindowTitle(QStringLiteral("Аудит работы пользователей"));

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), this);
    filters->setObjectName(QStringLiteral("FilterGB"));
    auto* grid = new QGridLayout(filters);
    int row = 0;
    const auto check = [&](const char* name, const QString& text) {
        auto* cb = new QCheckBox(text, filters);
        cb->setObjectName(QLatin1String(name));
        connect(cb, &QCheckBox::clicked, this, [this] { Refresh(); });
        return cb;
    };
    const auto edit = [&](const char* name, const QString& hint) {
        auto* e = new QLineEdit(filters);
        e->setObjectName(QLatin1String(name));
        e->setToolTip(hint);
        return e;
    };
    const auto place = [&](QCheckBox* cb, QWidget* w, QWidget* w2 = nullptr) {
        grid->addWidget(cb, row % 5, (row / 5) * 3);
        grid->addWidget(w, row % 5, (row / 5) * 3 + 1);
        if (w2)
            grid->addWidget(w2, row % 5, (row / 5) * 3 + 2);
        ++row;
    };
    // A key typed (or picked) ticks its filter and refreshes.
    const auto picked = [this](QLineEdit* e, QCheckBox* cb) {
        connect(e, &QLineEdit::editingFinished, this, [this, e, cb] {
            if (!e->isModified())
                return;
            e->setModified(false);
            cb->setChecked(!e->text().trimmed().isEmpty());
            Refresh();
        });
    };
    const QDate today = QDate::currentDate();
    PeriodCB = check("PeriodCB", QStringLiteral("За период с:"));
    PeriodCB->setChecked(true);
    FromE = edit("FromE", QString());
    FromE->setText(DayText(today.addDays(-7)));
    ToE = edit("ToE", QStringLiteral("по"));
    ToE->setText(DayText(today.addDays(1)));
    // The period row: the two days, each with its calendar button.
    const auto dayBox = [&](QLineEdit* e, const char* name, QPushButton*& btn) {
        auto* box = new QWidget(filters);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        btn = new QPushButton(QStringLiteral("..."), box);
        btn->setObjectName(QLatin1String(name));
        btn->setToolTip(QStringLiteral("Выбор даты"));
        btn->setMaximumWidth(28);
        l->addWidget(e);
        l->addWidget(btn);
        connect(btn, &QPushButton::clicked, this, [this, e] {
            TPickDateForm* picker = PickDateForm();
            picker->SetDate(ParseDateText(e->text().trimmed()));
            if (ShowModal(picker) != QDialog::Accepted)
                return;
            e->setText(DayText(picker->GetDate()));
            Refresh();
        });
        return box;
    };
    QWidget* fromBox = dayBox(FromE, "FromBtn", FromBtn);
    QWidget* toBox = dayBox(ToE, "ToBtn", ToBtn);
    place(PeriodCB, fromBox, toBox);
    OperCB = check("OperCB", QStringLiteral("Оператор:"));
    OperE = edit("OperE", QStringLiteral("Выбор оператора: номер персоны"));
    place(OperCB, OperE);
    DataCB = check("DataCB", QStringLiteral("Данные:"));
    DataE = new QComboBox(filters);
    DataE->setObjectName(QStringLiteral("DataE"));
    DataE->setEditable(true);
    DataE->addItems({QStringLiteral("КАРТА КЛИЕНТА"), QStringLiteral("ПРИЕМ / КОНТАКТ"),
                     QStringLiteral("КЛИЕНТ/ СЧЕТ"), QStringLiteral("ПЛАТЕЖНАЯ ОПЕРАЦИЯ"),
                     QStringLiteral("ДИАГНОЗ В ЛЕЧЕНИИ"), QStringLiteral("УСЛУГА В СЧЕТЕ"),
                     QStringLiteral("МАТЕРИАЛ В СЧЕТЕ"), QStringLiteral("ОРГАНИЗАЦИЯ"),
                     QStringLiteral("LOG"), QStringLiteral("SQL")});
    DataE->setCurrentIndex(-1);
    place(DataCB, DataE);
    ActCB = check("ActCB", QStringLiteral("Действие:"));
    ActE = new QComboBox(filters);
    ActE->setObjectName(QStringLiteral("ActE"));
    for (const TActionDef& d : ActionDefs)
        ActE->addItem(QString::fromUtf8(d.Combo));
    ActE->setCurrentIndex(-1);
    place(ActCB, ActE);
    FunCB = check("FunCB", QStringLiteral("Функция:"));
    FunE = edit("FunE", QStringLiteral("Номер права (функции)"));
    place(FunCB, FunE);
    PatCB = check("PatCB", QStringLiteral("Клиент:"));
    PatE = edit("PatE", QStringLiteral("Номер клиента"));
    place(PatCB, PatE);
    DocCB = check("DocCB", QStringLiteral("Специалист:"));
    DocE = edit("DocE", QStringLiteral("Номер специалиста"));
    place(DocCB, DocE);
    OrgCB = check("OrgCB", QStringLiteral("Организация:"));
    OrgE = edit("OrgE", QStringLiteral("Номер организации"));
    place(OrgCB, OrgE);
    OrdCB = check("OrdCB", QStringLiteral("Счет:"));
    OrdE = edit("OrdE", QStringLiteral("Номер счета"));
    place(OrdCB, OrdE);
    for (auto [e, cb] : {std::pair{OperE, OperCB}, std::pair{FunE, FunCB}, std::pair{PatE, PatCB},
                         std::pair{DocE, DocCB}, std::pair{OrgE, OrgCB}, std::pair{OrdE, OrdCB}})
        picked(e, cb);
    // Each key filter has its picker: the chosen key goes into the edit, ticks the filter and
    // refreshes; a cancelled picker leaves the filter as it was.
    const auto pickerButton = [&](QLineEdit* e, QCheckBox* cb, const char* name,
                                  const QString& hint, std::function<double()> pick) {
        auto* btn = new QPushButton(QStringLiteral("..."), filters);
        btn->setObjectName(QLatin1String(name));
        btn->setToolTip(hint);
        btn->setMaximumWidth(28);
        const int index = grid->indexOf(e);
        int r = 0, c = 0, rs = 0, cs = 0;
        grid->getItemPosition(index, &r, &c, &rs, &cs);
        grid->addWidget(btn, r, c + 1);
        connect(btn, &QPushButton::clicked, this, [this, e, cb, pick] {
            const double key = pick();
            if (key == 0)
                return;
            e->setText(QString::number(qint64(key)));
            e->setModified(false);
            cb->setChecked(true);
            Refresh();
        });
    };
    const auto runPicker = [](TPickerKind kind) {
        TPickResult r;
        return RunPicker(kind, {}, r) ? r.Key : 0.0;
    };
    pickerButton(OperE, OperCB, "OperBtn", QStringLiteral("Выбор оператора"),
                 [runPicker] { return runPicker(TPickerKind::Doc); });
    pickerButton(FunE, FunCB, "FunBtn", QStringLiteral("Выбор функции"), [] {
        TFunSelForm form;
        return ShowModal(&form) == 1 ? form.FunNo() : 0.0;
    });
    pickerButton(PatE, PatCB, "PatBtn", QStringLiteral("Выбор клиента"),
                 [runPicker] { return runPicker(TPickerKind::Pat); });
    pickerButton(DocE, DocCB, "DocBtn", QStringLiteral("Выбор специалиста"),
                 [runPicker] { return runPicker(TPickerKind::Doc); });
    pickerButton(OrgE, OrgCB, "OrgBtn", QStringLiteral("Выбор организации"),
                 [runPicker] { return runPicker(TPickerKind::Org); });
    for (QLineEdit* e : {FromE, ToE})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (e->isModified()) {
                e->setModified(false);
                Refresh();
            }
        });
    connect(DataE, &QComboBox::textActivated, this, [this] {
        DataCB->setChecked(true);
        Refresh();
    });
    connect(ActE, &QComboBox::textActivated, this, [this] {
        ActCB->setChecked(true);
        Refresh();
    });

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    RefreshBtn =
        button("RefreshBtn", QStringLiteral("Обновить"), QStringLiteral("Обновить список   F10"));
    RefreshBtn->setShortcut(Qt::Key_F10);
    CardBtn = button("CardBtn", QStringLiteral("Карта клиента"), QString());
    TextBtn = button("TextBtn", QStringLiteral("Экспорт в текст"), QString());
    ExcelBtn = button("ExcelBtn", QStringLiteral("Экспорт в MS Excel"), QString());
    buttons->addStretch();

    LogG = new QTableView(this);
    LogG->setObjectName(QStringLiteral("LogG"));
    LogG->setSelectionBehavior(QAbstractItemView::SelectRows);
    LogG->setSelectionMode(QAbstractItemView::SingleSelection);
    LogG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LogG->verticalHeader()->setDefaultSectionSize(20);
    FModel = new TQueryModel(FTabQuery.get(), this);
    const std::pair<const char*, const char*> titles[] = {
        {"LOG_DATE", "Дата"},    {"LOG_ACTION", "Код"},    {"ACTION_CALC", "Действие"},
        {"LOG_TABLE", "Данные"}, {"LOG_TAB_NO", "Запись"}, {"LOG_NOTE", "Содержание действия"},
        {"FUN_NAME", "Функция"}, {"LOG_USER_NO", "Опер"},  {"LOG_PAT_NO", "Кли"},
        {"LOG_DOC_NO", "Спец"},  {"LOG_ORG_NO", "Орг"},    {"LOG_ORD_NO", "Счет"},
    };
    for (const auto& [field, title] : titles)
        FModel->SetColumnTitle(QLatin1String(field), QString::fromUtf8(title));
    FModel->AttachView(LogG);
    // The letter, and beside it its text in red.
    LogG->setItemDelegateForColumn(2, new TActionDelegate(LogG));
    LogG->setContextMenuPolicy(Qt::ActionsContextMenu);
    DelPeriodItem = new QAction(QStringLiteral("&Удалить за период"), this);
    DelPeriodItem->setObjectName(QStringLiteral("DelPeriodItem"));
    DelPeriodItem->setEnabled(IsAdmin);
    LogG->addAction(DelPeriodItem);

    NoteGB = new QGroupBox(QStringLiteral("Действие: "), this);
    NoteGB->setObjectName(QStringLiteral("NoteGB"));
    NoteM = new QPlainTextEdit(NoteGB);
    NoteM->setObjectName(QStringLiteral("NoteM"));
    NoteM->setReadOnly(true);
    NoteM->setMaximumHeight(70);
    (new QVBoxLayout(NoteGB))->addWidget(NoteM);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filters);
    layout->addLayout(buttons);
    layout->addWidget(LogG, 1);
    layout->addWidget(NoteGB);

    connect(RefreshBtn, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(DelPeriodItem, &QAction::triggered, this, &TAudsForm::DeletePeriod);
    connect(FTabQuery.get(), &TQuery::CurrentChanged, this, [this] { ShowCurrentNote(); });
    connect(CardBtn, &QPushButton::clicked, this, [this] {
        if (FTabQuery->Active() && !FTabQuery->IsEmpty() &&
            FTabQuery->FieldByName(QStringLiteral("LOG_PAT_NO")).AsFloat() != 0)
            OpenRecordWindow(RecordForm::Patient,
                             FTabQuery->FieldByName(QStringLiteral("LOG_PAT_NO")).AsFloat());
    });
    connect(TextBtn, &QPushButton::clicked, this, [this] {
        const QString f =
            Dialogs().SaveFileName(QStringLiteral("Экспорт в текст"), QStringLiteral("Аудит.txt"),
                                   QStringLiteral("Текст (*.txt)"));
        if (!f.isEmpty())
            ExportText(f);
    });
    connect(ExcelBtn, &QPushButton::clicked, this, [this] { ExportExcel({}); });

    LocalizeForm(this);
    Refresh();
}

TAudsForm::~TAudsForm() = default;

void TAudsForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        ApplyGridFontStyle(this);
        MainState().ActiveFormCode = AudsFormSlot;
    } else {
        MainState().ActiveFormCode = InactiveFormCode;
    }
}

TAudsFilter TAudsForm::Filter() const
{
    TAudsFilter f;
    f.ByOperator = OperCB->isChecked();
    f.OperatorNo = OperE->text();
    f.ByData = DataCB->isChecked();
    f.DataText = DataE->currentText();
    f.ByAction = ActCB->isChecked();
    f.ActionText = ActE->currentText();
    f.ByFunction = FunCB->isChecked();
    f.FunctionNo = FunE->text();
    f.ByClient = PatCB->isChecked();
    f.ClientNo = PatE->text();
    f.BySpecialist = DocCB->isChecked();
    f.SpecialistNo = DocE->text();
    f.ByOrganisation = OrgCB->isChecked();
    f.OrganisationNo = OrgE->text();
    f.ByOrder = OrdCB->isChecked();
    f.OrderText = OrdE->text();
    f.ByPeriod = PeriodCB->isChecked();
    f.FromText = FromE->text();
    f.ToText = ToE->text();
    return f;
}

bool TAudsForm::Refresh()
{
    TAudsStatement s;
    try {
        s = BuildAudsQuery(Filter());
    } catch (const EConvertError& e) {
        ShowError(e.Message);
        return false;
    }
    FTabQuery->Close();
    FTabQuery->ClearParams();
    FTabQuery->SetSql(s.Sql);
    for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
        FTabQuery->SetParam(it.key(), it.value());
    try {
        FTabQuery->Open();
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    // The right's number stays out of sight: its name is shown.
    const int funNo = FTabQuery->FindFieldIndex(QStringLiteral("LOG_FUN_NO"));
    for (int c = 0; c < FTabQuery->FieldCount(); ++c)
        LogG->setColumnHidden(c, c == funNo);
    const int chars = LogG->fontMetrics().averageCharWidth();
    for (const auto& [field, width] :
         {std::pair{"LOG_DATE", 19}, std::pair{"LOG_ACTION", 14}, std::pair{"LOG_TABLE", 24},
          std::pair{"LOG_NOTE", 60}, std::pair{"FUN_NAME", 30}}) {
        const int c = FTabQuery->FindFieldIndex(QLatin1String(field));
        if (c >= 0)
            LogG->setColumnWidth(c, width * chars);
    }
    ShowCurrentNote();
    return true;
}

void TAudsForm::ShowCurrentNote()
{
    if (!FTabQuery->Active() || FTabQuery->IsEmpty()) {
        NoteM->clear();
        NoteGB->setTitle(QStringLiteral("Действие: "));
        return;
    }
    NoteM->setPlainText(FTabQuery->FieldByName(QStringLiteral("LOG_NOTE")).AsString());
    NoteGB->setTitle(
        QStringLiteral("Действие: ") +
        AuditActionText(FTabQuery->FieldByName(QStringLiteral("LOG_ACTION")).AsString()).toUpper());
}

void TAudsForm::ExportText(const QString& fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        ShowError(QStringLiteral("Не удалось записать файл %1").arg(fileName));
        return;
    }
    QStringList lines{QStringLiteral("Аудит работы пользователей"), QString()};
    QStringList header;
    QList<int> columns;
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (!LogG->isColumnHidden(c)) {
            columns << c;
            header << FModel->headerData(c, Qt::Horizontal).toString();
        }
    lines << header.join(u'\t');
    for (int r = 0; r < FModel->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << CsvNeutral(FModel->data(FModel->index(r, c)).toString().replace(u'\t', u' '));
        lines << cells.join(u'\t');
    }
    while (FModel->canFetchMore({})) {
        // The model fetches as the grid scrolls; an export takes every row.
        const int first = FModel->rowCount();
        FModel->fetchMore({});
        for (int r = first; r < FModel->rowCount(); ++r) {
            QStringList cells;
            for (int c : columns)
                cells << CsvNeutral(
                    FModel->data(FModel->index(r, c)).toString().replace(u'\t', u' '));
            lines << cells.join(u'\t');
        }
    }
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!file.commit())
        ShowError(QStringLiteral("Не удалось записать файл %1").arg(fileName));
}

void TAudsForm::ExportExcel(const QString& fileName)
{
    ExportGridToExcel(*LogG, QStringLiteral("Отчет Excel.xls"), 5,
                      PreDM() ? PreDM()->DocsDir : QString(), fileName);
}

void TAudsForm::DeletePeriod()
{
    if (!IsAdmin) {
        RequireMonitorAdmin();
        return;
    }
    QDate from;
    QDate to;
    try {
        from = DayOf(FromE->text());
        to = DayOf(ToE->text());
    } catch (const EConvertError& e) {
        ShowError(e.Message);
        return;
    }
    if (PurgeAuditPeriod(from, to) >= 0)
        Refresh();
}
