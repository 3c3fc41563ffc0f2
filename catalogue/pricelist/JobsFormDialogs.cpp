// The price list window's small dialogs: code alignment, group editor and prices, group picker,
// import.
#include "catalogue/pricelist/JobsForm.h"
#include "catalogue/pricelist/JobsFormParts.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/pricelist/JobForm.h"
#include "catalogue/pricelist/JobSals.h"
#include "catalogue/pricelist/JobsImport.h"
#include "catalogue/pricelist/JobsPrint.h"
#include "catalogue/pricelist/JobsSalary.h"
#include "catalogue/pricelist/JobsTools.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/report/QuickPrint.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

using namespace JobsFormParts;

// --- code alignment dialog -----------------------------------------------------------------------

TRangeCodesForm::TRangeCodesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RangeCodesForm"));
    setWindowTitle(Str("Выравнивание кодов"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const auto edit = [this, row](const char* before, const char* name, const char* value) {
        row->addWidget(new QLabel(Str(before), this));
        auto* e = new QLineEdit(QString::fromUtf8(value), this);
        e->setObjectName(QLatin1String(name));
        e->setMaximumWidth(50);
        row->addWidget(e);
        return e;
    };
    // The starting values 9, 0 and 7 are plain text. Nothing is checked in this dialog: OK only
    // accepts, and AlignCodes in the window converts and tests the three fields.
    LengthE = edit("Дополнить до", "LengthE", "9");
    CharE = edit("символов, добавив", "CharE", "0");
    PosE = edit("в позицию", "PosE", "7");
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// --- group editor --------------------------------------------------------------------------------

TJobListForm::TJobListForm(const TJobGroupRecord& record, QWidget* parent)
    : QDialog(parent), Record(record)
{
    setObjectName(QStringLiteral("JobListForm"));
    setWindowTitle(Str("Группа услуг"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameE = new QLineEdit(record.Name, this);
    NameE->setObjectName(QStringLiteral("JLI_NAMEE"));
    NameE->setMaxLength(128);
    CodeE = new QLineEdit(record.Code, this);
    CodeE->setObjectName(QStringLiteral("JLI_CODEE"));
    CodeE->setMaxLength(10);
    form->addRow(Str("Наименование:"), NameE);
    form->addRow(Str("Код:"), CodeE);
    const auto number = [this](const char* name, qint64 value) {
        QLineEdit* e = ReadOnlyEdit(this, name);
        e->setText(QString::number(value));
        e->setMaximumWidth(100);
        return e;
    };
    IdE = number("JLI_NOE", record.No);
    ParentE = number("JLI_JLI_NOE", record.Parent);
    ChildsE = number("JLI_CHILDSE", record.Childs);
    form->addRow(Str("ID:"), IdE);
    form->addRow(Str("Входит в подгруппу:"), ParentE);
    form->addRow(Str("Содержит подгрупп:"), ChildsE);
    layout->addLayout(form);
    auto* bind = new QGroupBox(Str("Привязка"), this);
    auto* bf = new QFormLayout(bind);
    // Works on Record, the dialog's own copy, and not on the constructor's argument, because the
    // caller reads form.Record after the dialog. Changed is passed along as well, since the OK
    // handler below compares only code and name and not the binding.
    Binding = AddBindingRows(bf, bind, RequireMainDatabase(), Record.Binding.DivNo,
                             Record.Binding.CabNo, Changed);
    layout->addWidget(bind);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    // textEdited comes only from the user's typing and not from setText, so filling the fields by
    // code does not count as a change.
    for (QLineEdit* e : {NameE, CodeE})
        connect(e, &QLineEdit::textEdited, this, [this] { Changed = true; });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The accepted signal of the button box is not connected. OK is handled here because the name
    // has to be checked and the closing code chosen; an empty name, or one of spaces only, keeps
    // the dialog open.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (NameE->text().trimmed().isEmpty()) {
            ShowWarning(Str("Введите наименование группы. Для отказа от ввода нажмите \"Отмена\""));
            return;
        }
        const QString code = CodeE->text().trimmed();
        const QString name = NameE->text().trimmed();
        // A group with number 0 is new and counts as changed. The comparison also catches what
        // trimming alters: a stored name with a trailing space differs from its trimmed form and
        // is written even if nothing was typed. This must come before Record is overwritten below,
        // or both sides would be equal.
        const bool changed =
            Changed || Record.No == 0 || code != Record.Code || name != Record.Name;
        Record.Code = code;
        Record.Name = name;
        // Code 2 is neither Accepted nor Rejected. UpdateGroup goes on only after Accepted, so OK
        // without a change leads to no write.
        if (changed)
            accept();
        else
            done(2);
    });
}

// --- group price dialog ------------------------------------------------------------------------

namespace {

// An empty optional stands for text that cannot be read as a number. Callers must test the result
// before using it; RunBtnClick shows a message and leaves in that case.
std::optional<double> Coefficient(const QString& text)
{
    return TextToFloat(text);
}

} // namespace

TCalcJobsForm::TCalcJobsForm(TJobsForm* owner, const QString& mode)
    : QDialog(owner), Mode(mode), FOwner(owner)
{
    setObjectName(QStringLiteral("CalcJobsForm"));
    auto* form = new QFormLayout(this);
    // Both tariff lists are built in every mode, since RunBtnClick reads Trf1CB and Trf2CB before
    // it looks at the mode. Those without a use in the present mode are hidden further down.
    const auto tariffs = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        FillCombo(c, QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"),
                  QStringLiteral("TRF_NO"), QStringLiteral("TRF_NAME"), 0);
        return c;
    };
    Trf1CB = tariffs("Trf1CB");
    Trf2CB = tariffs("Trf2CB");
    KE = new QLineEdit(QStringLiteral("1,000"), this);
    KE->setObjectName(QStringLiteral("KE"));
    const auto coefficient = [this, form](const char* check, const char* edit, const char* text) {
        auto* c = new QCheckBox(Str(text), this);
        c->setObjectName(QLatin1String(check));
        c->setChecked(true);
        auto* e = new QLineEdit(QStringLiteral("1,000"), this);
        e->setObjectName(QLatin1String(edit));
        form->addRow(c, e);
        return std::pair{c, e};
    };
    // These pointers stay null in the modes without separate coefficients. RunBtnClick uses them
    // only in its last branch, which is reached for the same modes as the last branch here, so the
    // two chains of mode names must be kept in step.
    PrcChk = nullptr;
    DocChk = nullptr;
    MedChk = nullptr;
    PrcKE = DocKE = MedKE = nullptr;
    // The mode decides the title, the rows and the button text. Trf1CB is the tariff whose prices
    // are read or deleted, Trf2CB the one that gets new prices. CreateSelected shows no first
    // tariff because it takes the one chosen in the owner's window.
    if (mode == QLatin1String("Create")) {
        setWindowTitle(Str("Создание новых цен по образцу"));
        form->addRow(Str("Взять цены по Тарифу 1:"), Trf1CB);
        form->addRow(Str("Создать цены для Тарифа 2:"), Trf2CB);
        form->addRow(Str("*   Коэффициент К:"), KE);
        form->addRow(new QLabel(Str("ЦЕНА ПО ТАРИФУ Т2  =  К  *  ЦЕНА ПО ТАРИФУ Т1"), this));
        RunBtn = new QPushButton(Str("Создать"), this);
    } else if (mode == QLatin1String("Delete")) {
        setWindowTitle(Str("Удаление всех цен по тарифу"));
        form->addRow(Str("Удалить все цены по тарифу:"), Trf1CB);
        RunBtn = new QPushButton(Str("Удалить"), this);
    } else if (mode == QLatin1String("CreateSelected")) {
        setWindowTitle(Str("Создание цен по новому тарифу для выделенных услуг"));
        form->addRow(Str("Создать цены для тарифа:"), Trf2CB);
        form->addRow(Str("*   Коэффициент К:"), KE);
        RunBtn = new QPushButton(Str("Создать"), this);
    } else if (mode == QLatin1String("DeleteSelected")) {
        setWindowTitle(Str("Удаление цен по тарифу для выделенных услуг"));
        form->addRow(Str("Удалить цены по тарифу:"), Trf1CB);
        RunBtn = new QPushButton(Str("Удалить"), this);
    } else {
        setWindowTitle(Str("Изменение цен по тарифу для выделенных услуг"));
        form->addRow(new QLabel(Str("Изменение цен по тарифу <") +
                                    owner->TarCB->currentText().toUpper() +
                                    Str("> для выделенных услуг"),
                                this));
        std::tie(PrcChk, PrcKE) =
            coefficient("PrcChk", "PrcKE", "Изменить стоимость услуг с коэффициентом:");
        std::tie(DocChk, DocKE) =
            coefficient("DocChk", "DocKE", "Изменить начисления врачу с коэффициентом:");
        std::tie(MedChk, MedKE) =
            coefficient("MedChk", "MedKE", "Изменить начисления медсестре с коэффициентом:");
        RunBtn = new QPushButton(Str("Изменить"), this);
    }
    // A widget that has a parent but no place in the layout would still be drawn, on top of the
    // rows. indexOf gives -1 for such a widget and it is hidden; in Delete mode these are Trf2CB
    // and KE.
    for (QWidget* w :
         {static_cast<QWidget*>(Trf1CB), static_cast<QWidget*>(Trf2CB), static_cast<QWidget*>(KE)})
        if (form->indexOf(w) < 0)
            w->hide(); // not used in this mode
    RunBtn->setObjectName(QStringLiteral("RunBtn"));
    auto* close = new QPushButton(QStringLiteral("OK"), this);
    close->setObjectName(QStringLiteral("OKBtn"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(RunBtn);
    row->addWidget(close);
    form->addRow(row);
    // An exception must not leave a slot and reach Qt's event loop, so a database error is caught
    // and shown here, and the dialog stays open for another try.
    connect(RunBtn, &QPushButton::clicked, this, [this] {
        try {
            RunBtnClick();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    });
    // The button labelled OK only closes the dialog; the work is done by RunBtn, as often as it is
    // pressed.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Runs the operation of the current mode and then reloads the owner's list, so the window shows
// the result while this dialog is still open. The early returns leave before that reload. Database
// errors are not handled here but pass to the click handler of RunBtn.
void TCalcJobsForm::RunBtnClick()
{
    TDatabase& db = RequireMainDatabase();
    const qint64 t1 = Trf1CB->currentData().toLongLong();
    const qint64 t2 = Trf2CB->currentData().toLongLong();
    if (Mode == QLatin1String("Create")) {
        const std::optional<double> k = Coefficient(KE->text());
        if (!k) {
            ShowError(GetMes(1303));
            return;
        }
        // written counts the prices stored, and replaced the part of them that took the place of
        // an earlier price: 10 written with 4 replaced means 6 prices that did not exist before.
        int written = 0, replaced = 0;
        const QString refusal = CreateTariffPrices(db, t1, t2, *k, &written, &replaced);
        if (!refusal.isEmpty()) {
            ShowWarning(refusal);
            return;
        }
        // What was written, and that the other items' prices were left as they were.
        if (written == 0)
            ShowMessage(Str("По тарифу <") + Trf1CB->currentText() +
                        Str("> нет цен: цены по тарифу <") + Trf2CB->currentText() +
                        Str("> не созданы и не изменены."));
        else
            ShowMessage(GetMes(1304) + Trf2CB->currentText() + GetMes(1305) +
                        Str("\nЗаписано цен: %1, из них заменено прежних: %2. Цены по тарифу <")
                            .arg(written)
                            .arg(replaced) +
                        Trf2CB->currentText() + Str("> услуг без цены по тарифу <") +
                        Trf1CB->currentText() + Str("> не изменены."));
    } else if (Mode == QLatin1String("Delete")) {
        // Every price of a tariff goes: asked first.
        if (Dialogs().Question(Str("Удалить все цены по тарифу <") + Trf1CB->currentText() +
                                   Str(">?"),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
            return;
        DeleteTariffPrices(db, t1);
        ShowMessage(GetMes(1306) + Trf1CB->currentText() + GetMes(1307));
    } else if (Mode == QLatin1String("CreateSelected")) {
        const std::optional<double> k = Coefficient(KE->text());
        if (!k) {
            ShowError(GetMes(1303));
            return;
        }
        // The source tariff is the one chosen in the owner's window and not Trf1CB, which is
        // hidden in this mode.
        const int n = CreateSelectedPrices(db, FOwner->SelectedJobs(),
                                           FOwner->TarCB->currentData().toLongLong(), t2, *k);
        ShowMessage(Str("Создано цен: %1").arg(n));
    } else if (Mode == QLatin1String("DeleteSelected")) {
        const QList<qint64> jobs = FOwner->SelectedJobs();
        if (jobs.isEmpty() ||
            Dialogs().Question(Str("Удалить цены по тарифу <") + Trf1CB->currentText() +
                                   Str("> для выделенных услуг?"),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
            return;
        const int n = DeleteSelectedPrices(db, jobs, t1);
        ShowMessage(Str("Удалено цен: %1").arg(n));
    } else {
        // Works on price rows, not on item numbers as the two modes above do. CalcPrices shows
        // this mode without blocking, so the selection is read at each press of the button and may
        // differ from the previous run.
        const QList<qint64> rows = FOwner->SelectedPriceRows();
        if (rows.isEmpty()) {
            ShowMessage(Str("Не выделено ни одной услуги для пересчета. Чтобы выделить услуги, "
                            "используйте клавиши <Ctrl> + щелчок мыши или <Shift> + стрелки "
                            "клавиатуры."));
            return;
        }
        // An unchecked box gives 1.0 and its text is not read, so a bad number there does not
        // matter. With 2 beside the checked price box and the other boxes cleared, prc is 2.0
        // while doc and med are 1.0. Unreadable text beside a checked box gives an empty optional,
        // and then none of the three is applied.
        const auto k = [](QCheckBox* c, QLineEdit* e) {
            return c->isChecked() ? Coefficient(e->text()) : std::optional<double>(1.0);
        };
        const std::optional<double> prc = k(PrcChk, PrcKE), doc = k(DocChk, DocKE),
                                    med = k(MedChk, MedKE);
        if (!prc || !doc || !med) {
            ShowWarning(Str("Неверный коэффициент."));
            return;
        }
        if (Dialogs().Question(Str("Пересчитать цены для выделенных в списке услуг?"),
                               QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        UpdateSelectedPrices(db, rows, *prc, *doc, *med);
    }
    FOwner->InitRefreshJob();
}

// --- group picker --------------------------------------------------------------------------------

TJliSelForm::TJliSelForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JliSelForm"));
    setWindowTitle(Str("Выбор группы товаров и услуг"));
    auto* layout = new QVBoxLayout(this);
    CaptionL = new QLabel(this);
    CaptionL->setObjectName(QStringLiteral("CaptionL"));
    PathL = new QLabel(this);
    PathL->setObjectName(QStringLiteral("PathL"));
    PathL->setFrameShape(QFrame::StyledPanel);
    Query = new TQuery(&RequireMainDatabase(), this);
    Grid = MakeGrid(this, "JliGrid");
    auto* model = new TQueryModel(Query, this);
    model->AttachView(Grid);
    // "Поиск данных" reads the groups again; "Цвет" paints each group in its division's colour.
    auto* bar = new QHBoxLayout;
    SearchBtn = new QPushButton(Str("Поиск данных"), this);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    ColourCB = new QCheckBox(Str("Цвет"), this);
    ColourCB->setObjectName(QStringLiteral("ColourCB"));
    ColourCB->setToolTip(Str("Выделять цветом подразделения"));
    ColourCB->setChecked(true);
    bar->addWidget(SearchBtn);
    bar->addWidget(ColourCB);
    bar->addStretch();
    layout->addLayout(bar);
    // The delegate gets a function that asks the box, so the setting is not fixed at this moment.
    // A click on the box calls Refresh, which also repaints the grid.
    Grid->setItemDelegate(DivColourDelegate(Query, [this] { return ColourCB->isChecked(); }, this));
    connect(SearchBtn, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(ColourCB, &QCheckBox::clicked, this, [this] { Refresh(); });
    layout->addWidget(CaptionL);
    layout->addWidget(PathL);
    layout->addWidget(Grid, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(buttons);
    // OK goes through TryAccept and not straight to accept, so the current row is tested before
    // the dialog closes.
    connect(OKBtn, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Grid, &QTableView::doubleClicked, this, [this] { Walk(); });
    connect(Query, &TQuery::CurrentChanged, this,
            [this] { PathL->setText(Nav.PathText(CurrentName())); });
    // The first load comes after the controls are built, because Refresh writes to CaptionL, PathL
    // and OKBtn.
    Refresh();
    resize(460, 520);
}

// Gives 0 when there is no current row, on a closed or empty query. This covers the first Refresh
// from the constructor, when the query has not been opened yet.
qint64 TJliSelForm::CurrentKey() const
{
    return Query->Active() && !Query->IsEmpty()
               ? Query->FieldByName(QStringLiteral("JLI_NO")).AsLargeInt()
               : 0;
}

QString TJliSelForm::CurrentName() const
{
    return Query->Active() && !Query->IsEmpty()
               ? Query->FieldByName(QStringLiteral("JLI_NAME")).AsString()
               : QString();
}

// Reads the groups of Nav.Level again and passes the key of the row that was current to
// ReopenBuilt, so the cursor can return to it. Caption, path and OK button depend on the new rows
// and are therefore set after the reload; an empty list disables OK.
void TJliSelForm::Refresh()
{
    const qint64 keep = CurrentKey();
    const TBuiltSql b = BuildJobListsSql(Nav.Level, TJobSearchMode::ByName, {});
    ReopenBuilt(*Query, b, QStringLiteral("JLI_NO"), keep);
    ShowOnly(Grid, Query,
             {{QStringLiteral("PLUS_CALC"), QStringLiteral("+")},
              {QStringLiteral("JLI_NAME"), Str("Наименование")},
              {QStringLiteral("JLI_CODE"), Str("Код")}},
             qobject_cast<TQueryModel*>(Grid->model()), QStringLiteral("JLI_NAME"));
    Grid->viewport()->update();
    CaptionL->setText(Str("Группы - ") + QString::number(Query->RecordCount()));
    OKBtn->setEnabled(!Query->IsEmpty());
    PathL->setText(Nav.PathText(CurrentName()));
}

// Moves one level on a double click: into the group under the cursor, or up when the cursor is on
// the JliUpRowNo row. Only Nav changes here; Refresh then loads the rows of the new level.
void TJliSelForm::Walk()
{
    const qint64 key = CurrentKey();
    if (key == 0)
        return;
    if (key != JliUpRowNo) {
        Nav.Enter(key, CurrentName());
    } else {
        TQuery q(&RequireMainDatabase());
        // Nav.Up needs the parent of the group Nav.Parent, which is read from JOBLISTS. If
        // Nav.Parent is 5 and its JLI_JLI_NO is 2, Nav.Up gets 2; when no such row exists it gets
        // 0.
        q.SetSql(QStringLiteral("select JLI_JLI_NO from JOBLISTS where JLI_NO = :JliNo"));
        q.SetParam(QStringLiteral("JliNo"), Nav.Parent);
        q.Open();
        Nav.Up(q.Eof() ? 0 : q.Fields(0).AsLargeInt());
    }
    Refresh();
}

// OK is enabled for any list that is not empty, so the current row still has to be tested: a key
// of 0 or below is refused with a message and the dialog stays open.
void TJliSelForm::TryAccept()
{
    if (CurrentKey() <= 0) {
        ShowMessage(Str("Выберите группу."));
        return;
    }
    accept();
}

// Returns true only when a group was chosen. On false key and name are left untouched, so a caller
// keeps its earlier values. Both are read after the dialog has closed, which works because form
// and its query live until this function returns.
bool PickJobGroup(qint64& key, QString& name, QWidget* parent)
{
    TJliSelForm form(parent);
    if (ShowModal(&form) != QDialog::Accepted || form.CurrentKey() <= 0)
        return false;
    key = form.CurrentKey();
    name = form.CurrentName();
    return true;
}

// --- import dialog -------------------------------------------------------------------------------

TImpJobsForm::TImpJobsForm(qint64 selectedGroup, QWidget* parent)
    : QDialog(parent), FSelectedGroup(selectedGroup)
{
    setObjectName(QStringLiteral("ImpJobsForm"));
    setWindowTitle(Str("Импорт справочника услуг и товаров из файла MS Excel"));
    auto* form = new QFormLayout(this);
    auto* fileRow = new QHBoxLayout;
    FileE = new QLineEdit(this);
    FileE->setObjectName(QStringLiteral("FileE"));
    auto* fileBtn = new QPushButton(QStringLiteral("..."), this);
    fileBtn->setObjectName(QStringLiteral("FileBtn"));
    fileRow->addWidget(FileE, 1);
    fileRow->addWidget(fileBtn);
    form->addRow(Str("Файл Excel:"), fileRow);
    SheetE = new QLineEdit(QStringLiteral("1"), this);
    SheetE->setObjectName(QStringLiteral("SheetE"));
    form->addRow(Str("Лист:"), SheetE);
    auto* rows = new QHBoxLayout;
    FirstE = new QLineEdit(QStringLiteral("3"), this);
    FirstE->setObjectName(QStringLiteral("FirstE"));
    LastE = new QLineEdit(QStringLiteral("38"), this);
    LastE->setObjectName(QStringLiteral("LastE"));
    rows->addWidget(FirstE);
    rows->addWidget(new QLabel(Str("по:"), this));
    rows->addWidget(LastE);
    form->addRow(Str("Обработать строк с:"), rows);
    TarCB = new QComboBox(this);
    TarCB->setObjectName(QStringLiteral("TarCB"));
    // The empty first line carries 0, so an import started without choosing a tariff passes
    // TariffNo 0.
    TarCB->addItem(QString(), 0);
    {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"));
        for (q.Open(); !q.Eof(); q.Next())
            TarCB->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
    }
    form->addRow(Str("По тарифу:"), TarCB);
    CodeGroupChk = new QCheckBox(Str("Код услуги = Код услуги + Код Группы"), this);
    CodeGroupChk->setObjectName(QStringLiteral("CodeGroupChk"));
    AttachChk = new QCheckBox(Str("Прикрепить к существующей (выделенной) группе"), this);
    AttachChk->setObjectName(QStringLiteral("AttachChk"));
    form->addRow(CodeGroupChk);
    form->addRow(AttachChk);
    RowL = new QLabel(this);
    RowL->setObjectName(QStringLiteral("RowL"));
    RowL->setWordWrap(true);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setValue(0);
    form->addRow(Progress);
    form->addRow(RowL);
    auto* buttons = new QHBoxLayout;
    ImportBtn = new QPushButton(Str("Импорт..."), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    auto* exitBtn = new QPushButton(Str("&Выход"), this);
    exitBtn->setObjectName(QStringLiteral("ExitBtn"));
    buttons->addStretch(1);
    buttons->addWidget(ImportBtn);
    buttons->addWidget(exitBtn);
    form->addRow(buttons);
    // Only the user closes this window; an import leaves it open, so several files can be imported
    // one after another.
    connect(exitBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ImportBtn, &QPushButton::clicked, this, [this] { ImportBtnClick(); });
    connect(fileBtn, &QPushButton::clicked, this, [this] {
        // The present path is handed to the file dialog. An empty answer means that no file was
        // chosen, and the earlier path stays.
        const QString name = Dialogs().OpenFileName(
            Str("Файл Excel"), FileE->text(), Str("Excel files (*.xls *.xlsx);;All files (*)"));
        if (!name.isEmpty())
            FileE->setText(name);
    });
    resize(560, 300);
}

void TImpJobsForm::ImportBtnClick()
{
    bool okFirst = false, okLast = false;
    TJobsImportOptions o;
    o.FirstRow = FirstE->text().trimmed().toInt(&okFirst);
    o.LastRow = LastE->text().trimmed().toInt(&okLast);
    if (!okFirst || !okLast || o.FirstRow < 1) {
        ShowWarning(Str("Номера строк должны быть целыми числами."));
        return;
    }
    o.TariffNo = TarCB->currentData().toLongLong();
    const TPreDM* pre = PreDM();
    o.CurrencyNo = pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100;
    o.CodePlusGroup = CodeGroupChk->isChecked();
    o.AttachToSelected = AttachChk->isChecked();
    o.SelectedGroup = FSelectedGroup;
    // The group was fixed when the dialog opened, from the window's current group. If there was
    // none then, attaching is refused until the dialog is opened again with a group selected.
    if (o.AttachToSelected && o.SelectedGroup <= 0) {
        ShowWarning(Str("Выберите группу, к которой прикрепляются услуги."));
        return;
    }
    // The row in work beside the progress; painted at once, while the import holds the thread.
    Progress->setRange(0, std::max(o.FirstRow, o.LastRow));
    Progress->setValue(0);
    // repaint draws immediately, where update would wait for the event loop. The function captures
    // this dialog and is meant for the import run below, within the same call.
    o.RowShown = [this](int row) {
        RowL->setText(Str("Импорт строки: ") + QString::number(row));
        Progress->setValue(row);
        RowL->repaint();
        Progress->repaint();
    };
    try {
        // The text that RunJobsImport returns replaces the row counter. After a database error the
        // assignment is skipped, so the label keeps the last row reported while the error message
        // is shown.
        RowL->setText(RunJobsImport(RequireMainDatabase(), FileE->text(), SheetE->text(), o));
    } catch (const EDatabaseError& error) {
        ShowError(error.Message);
    }
}
