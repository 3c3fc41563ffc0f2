/*
 * Provides two editors, for a position and for a line of the staff schedule, and a small list for
 * choosing a workplace. Both editors work on a query the caller owns and passes by reference, so
 * it has to outlive the dialog. Plain values travel through the field binder, while references to
 * other tables are shown as looked-up names and written to the query directly by the pick buttons,
 * which then mark the form as changed. An editor closes with 1 when there are changes to keep and
 * with 2 otherwise; the caller acts on that number.
 */
#include "clients/staff/PosEditors.h"

#include "clients/staff/DocSel.h"
#include "clients/staff/WorkFolders.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lookups.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Creates a child widget that the parent owns and deletes, and gives it its object name. The name
// is read as Latin-1, so it should stay plain ASCII.
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QDoubleSpinBox* Money(QWidget* parent, const char* name)
{
    auto* e = Named<QDoubleSpinBox>(parent, name);
    // The range has to be set: a QDoubleSpinBox otherwise stops at 99.99, far below a salary.
    // Negative amounts cannot be entered, and a value set from code is clamped to the same limits
    // and rounded to two decimals.
    e->setRange(0, 1e12);
    e->setDecimals(2);
    return e;
}

// Cuts a memo to `limit` characters as it is typed.
void LimitMemo(QPlainTextEdit* memo, int limit)
{
    // setPlainText() emits textChanged again, so this handler is entered a second time from
    // within. That call ends at once because the text now fits: with a limit of 128, a pasted text
    // of 130 characters is cut to 128, and 128 > 128 is false.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, limit] {
        const QString text = memo->toPlainText();
        if (text.size() > limit)
            memo->setPlainText(text.left(limit));
    });
}

// Looks up a display name by key. The SQL has to name its parameter :Key. A null key, meaning that
// nothing is assigned, gives an empty string without a query.
QString NameOf(const char* sql, const QVariant& key)
{
    if (key.isNull())
        return {};
    return SelectStr(QString::fromLatin1(sql), {{QStringLiteral("Key"), key}});
}

} // namespace

// --- "Должность"
// -------------------------------------------------------------------------------------

TPosForm::TPosForm(TQuery& udi, QString listName, QWidget* parent)
    : TEditorForm(parent), FUdi(udi), FListName(std::move(listName))
{
    setObjectName(QStringLiteral("PosForm"));
    setWindowTitle(QStringLiteral("Должность"));
    auto* layout = new QVBoxLayout(this);
    auto* main = new QGroupBox(this);
    auto* mf = new QFormLayout(main);
    NameM = Named<QPlainTextEdit>(main, "NameM");
    NameM->setMaximumHeight(60);
    // The memo has no maximum length of its own as a QLineEdit does, so the limit is enforced by
    // cutting the text.
    LimitMemo(NameM, 128);
    CodeE = Named<QLineEdit>(main, "CodeE");
    CodeE->setMaxLength(6);
    SalaryE = Money(main, "SalaryE");
    SalaryE->setSuffix(QStringLiteral(" руб."));
    mf->addRow(QStringLiteral("Наименование:"), NameM);
    mf->addRow(QStringLiteral("Код:"), CodeE);
    mf->addRow(QStringLiteral("Оклад по должности:"), SalaryE);
    layout->addWidget(main);
    auto* arm = new QGroupBox(this);
    auto* al = new QHBoxLayout(arm);
    ArmNameE = Named<QLineEdit>(arm, "ArmNameE");
    ArmNameE->setReadOnly(true);
    ArmBtn = Named<QPushButton>(arm, "ArmBtn");
    ArmBtn->setText(QStringLiteral("..."));
    ArmBtn->setToolTip(QStringLiteral("Выбор рабочего места"));
    al->addWidget(new QLabel(QStringLiteral("Рабочее место:"), arm));
    al->addWidget(ArmNameE, 1);
    al->addWidget(ArmBtn);
    layout->addWidget(arm);
    // The prefix selects the POS_ folder fields of this record. The two edits that come back are
    // bound below together with the form's own widgets.
    const TWorkFolders folders = AddWorkFolders(this, FUdi, this, QStringLiteral("POS_"));
    DirDotE = folders.DirDotE;
    DirDocE = folders.DirDocE;
    layout->addWidget(folders.Group);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TPosForm::OkClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPosForm::CancelClick);
    connect(ArmBtn, &QPushButton::clicked, this, &TPosForm::ArmClick);
    // The workplace is not bound: its edit shows a name while the record holds the key POS_ARM_NO,
    // which ArmClick() writes itself.
    Binder()
        .Bind(NameM, &FUdi, QStringLiteral("POS_NAME"))
        .Bind(CodeE, &FUdi, QStringLiteral("POS_CODE"))
        .Bind(SalaryE, &FUdi, QStringLiteral("POS_SALARY"))
        .Bind(DirDotE, &FUdi, QStringLiteral("POS_DIR_DOT"))
        .Bind(DirDocE, &FUdi, QStringLiteral("POS_DIR_DOC"));
}

void TPosForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    // Cleared on each showing, so that a form shown again after an earlier close asks about
    // unsaved changes once more.
    FClosing = false;
    // Looked up anew at each showing, because the record may hold another key by then. A position
    // without a workplace shows an empty field.
    ArmNameE->setText(NameOf("select ARM_NAME from ARMS where ARM_NO = :Key",
                             FUdi.FieldByName(QStringLiteral("POS_ARM_NO")).Value()));
    // Only the administrator chooses the workplace of a position.
    ArmBtn->setEnabled(IsAdmin);
    NameM->setFocus();
}

// Returns true only when a workplace was taken. The administrator rule is tested here as well as
// on the button, so a direct call obeys it too.
bool TPosForm::ArmClick()
{
    if (!IsAdmin)
        return false;
    TArmSelForm picker;
    if (ShowModal(&picker) != 1 || picker.ArmQuery().IsEmpty())
        return false;
    // The values come from the picker's own query, so they are copied while the picker is still in
    // scope.
    FUdi.FieldByName(QStringLiteral("POS_ARM_NO"))
        .SetValue(picker.ArmQuery().FieldByName(QStringLiteral("ARM_NO")).Value());
    ArmNameE->setText(picker.ArmQuery().FieldByName(QStringLiteral("ARM_NAME")).AsString());
    // The key went into the query past the bound widgets, so the form has to be told of the
    // change; otherwise OkResult() could return 2 and report nothing to keep.
    SetChanged(true);
    return true;
}

// Checks the input and returns the dialog result without closing: 0 keeps the form open, 1 reports
// changes, 2 reports none. The widgets are stored first, so the later steps see the current input.
// The empty name is tested before Changed(), so OK refuses a blank name even on an untouched
// record.
int TPosForm::OkResult()
{
    Binder().Store();
    if (!Binder().CheckTextWidths())
        return 0;
    const QString name = NameM->toPlainText().trimmed();
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("Введите наименование или нажмите кнопку \"Отмена\""));
        return 0;
    }
    if (!Changed())
        return 2;
    // The query would also find the position's own row, so a name that still equals the one it was
    // opened with skips the check. With FListName "Врач" and the input " Врач ", both trim to the
    // same text and no query runs. A Tag of 1 forces the check even then.
    if (Tag == 1 || name != FListName.trimmed()) {
        TQuery check(&RequireMainDatabase());
        check.SetSql(QStringLiteral("Select POS_NO From POSITIONS Where POS_NAME = :ParStr"));
        if (!CheckUniqueStr(check, name,
                            QStringLiteral("Должность с таким наименованием уже есть")))
            return 0;
    }
    // Replaces the text taken from the memo with its trimmed form, the same one that was checked
    // for uniqueness.
    FUdi.FieldByName(QStringLiteral("POS_NAME")).SetValue(name);
    return 1;
}

void TPosForm::OkClick()
{
    const int result = OkResult();
    if (result == 0)
        return;
    // Set before done(), so that reject() and closeEvent() know the decision has been taken and do
    // not ask the user again.
    FClosing = true;
    done(result);
}

void TPosForm::CancelClick()
{
    if (Changed()) {
        const QMessageBox::StandardButton answer = Dialogs().Question(
            QStringLiteral("Сохранить изменения?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Saving from here goes through OkClick(), so the name and uniqueness checks apply just as
        // they do for the OK button.
        if (answer == QMessageBox::Yes) {
            OkClick();
            return;
        }
    }
    FClosing = true;
    done(2);
}

void TPosForm::reject()
{
    // Escape arrives here through QDialog and is treated as the Cancel button. CancelClick()
    // finishes with done() and not reject(), so the two do not call each other in a loop.
    if (FClosing) {
        QDialog::reject();
        return;
    }
    CancelClick();
}

void TPosForm::closeEvent(QCloseEvent* event)
{
    if (!FClosing)
        CancelClick();
    event->accept();
}

// --- "Позиция штатного расписания" ---------------------------------------------------------------

TPrpForm::TPrpForm(TQuery& udi, QWidget* parent) : TEditorForm(parent), FUdi(udi)
{
    setObjectName(QStringLiteral("PrpForm"));
    setWindowTitle(QStringLiteral("Позиция штатного расписания"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The position and the division are read-only and have no pick button: this dialog can
    // reassign the person and the room, but only displays the other two.
    PosNameE = Named<QLineEdit>(this, "PosNameE");
    PosNameE->setReadOnly(true);
    PerNameE = Named<QLineEdit>(this, "PerNameE");
    PerNameE->setReadOnly(true);
    PerBtn = Named<QPushButton>(this, "PerBtn");
    PerBtn->setText(QStringLiteral("..."));
    PerBtn->setToolTip(QStringLiteral("Выбор врача"));
    auto* perRow = new QHBoxLayout;
    perRow->addWidget(PerNameE, 1);
    perRow->addWidget(PerBtn);
    SalaryE = Money(this, "SalaryE");
    SalaryE->setSuffix(QStringLiteral(" руб."));
    PrcHourE = Money(this, "PrcHourE");
    PrcHourE->setSuffix(QStringLiteral(" руб."));
    CodeE = Named<QLineEdit>(this, "CodeE");
    CodeE->setMaxLength(6);
    IdE = Named<QLineEdit>(this, "IdE");
    IdE->setReadOnly(true);
    form->addRow(QStringLiteral("Должность:"), PosNameE);
    form->addRow(QStringLiteral("Персона:"), perRow);
    form->addRow(QStringLiteral("Оклад:"), SalaryE);
    form->addRow(QStringLiteral("Часовая ставка:"), PrcHourE);
    form->addRow(QStringLiteral("Код:"), CodeE);
    form->addRow(QStringLiteral("ID:"), IdE);
    layout->addLayout(form);
    auto* note = new QGroupBox(QStringLiteral("Комментарий: "), this);
    auto* nl = new QVBoxLayout(note);
    NoteM = Named<QPlainTextEdit>(note, "NoteM");
    NoteM->setMaximumHeight(60);
    LimitMemo(NoteM, 128);
    nl->addWidget(NoteM);
    layout->addWidget(note);
    auto* address = new QGroupBox(QStringLiteral("Адресация"), this);
    auto* af = new QFormLayout(address);
    CabCodeE = Named<QLineEdit>(address, "CabCodeE");
    CabCodeE->setReadOnly(true);
    CabCodeE->setMaximumWidth(80);
    CabNameE = Named<QLineEdit>(address, "CabNameE");
    CabNameE->setReadOnly(true);
    CabBtn = Named<QPushButton>(address, "CabBtn");
    CabBtn->setText(QStringLiteral("..."));
    CabBtn->setToolTip(QStringLiteral("Справочник отделений и кабинетов"));
    auto* cabRow = new QHBoxLayout;
    cabRow->addWidget(CabCodeE);
    cabRow->addWidget(CabNameE, 1);
    cabRow->addWidget(CabBtn);
    af->addRow(QStringLiteral("Помещение:"), cabRow);
    DivNameE = Named<QLineEdit>(address, "DivNameE");
    DivNameE->setReadOnly(true);
    af->addRow(QStringLiteral("Подразделение:"), DivNameE);
    layout->addWidget(address);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TPrpForm::StoreStep);
    connect(CancelBtn, &QPushButton::clicked, this, &TPrpForm::CancelStep);
    connect(PerBtn, &QPushButton::clicked, this, &TPrpForm::PerClick);
    connect(CabBtn, &QPushButton::clicked, this, &TPrpForm::CabClick);
    // Only these four values go through the binder. The person and room keys are written by
    // PerClick() and CabClick(), and the remaining fields are display only.
    Binder()
        .Bind(SalaryE, &FUdi, QStringLiteral("PRP_SALARY"))
        .Bind(PrcHourE, &FUdi, QStringLiteral("PRP_PRC_HOUR"))
        .Bind(CodeE, &FUdi, QStringLiteral("PRP_CODE"))
        .Bind(NoteM, &FUdi, QStringLiteral("PRP_NOTE"));
}

// Turns the keys in the record into names at each showing. References that are null leave their
// fields empty, so a vacant line shows no person.
void TPrpForm::showEvent(QShowEvent* event)
{
    TEditorForm::showEvent(event);
    IdE->setText(FUdi.FieldByName(QStringLiteral("PRP_NO")).AsString());
    DivNameE->setText(NameOf("select DIV_NAME from DIVISIONS where DIV_NO = :Key",
                             FUdi.FieldByName(QStringLiteral("PRP_DIV_NO")).Value()));
    const QVariant cab = FUdi.FieldByName(QStringLiteral("PRP_CAB_NO")).Value();
    CabNameE->setText(NameOf("select CAB_NAME from CABINETS where CAB_NO = :Key", cab));
    CabCodeE->setText(NameOf("select CAB_CODE from CABINETS where CAB_NO = :Key", cab));
    PerNameE->setText(NameOf("select PER_FULL_NAME from PERSONS where PER_NO = :Key",
                             FUdi.FieldByName(QStringLiteral("PRP_PER_NO")).Value()));
    PosNameE->setText(NameOf("select POS_NAME from POSITIONS where POS_NO = :Key",
                             FUdi.FieldByName(QStringLiteral("PRP_POS_NO")).Value()));
}

// Closes with 1 or 2 depending on Changed(). Text that fails the width check leaves the dialog
// open, and closeEvent() depends on that to tell a refused save from a finished one.
void TPrpForm::StoreStep()
{
    Binder().Store();
    if (!Binder().CheckTextWidths())
        return;
    done(Changed() ? 1 : 2);
}

void TPrpForm::CancelStep()
{
    // Cancel never stores without the user's word: a Cancel that stored every change unasked
    // (the hourly rate that payroll reads among them) left the user no way out of an edit.
    Binder().Store();
    // Changed() comes first, so an untouched form closes without a question. Yes goes on to
    // StoreStep(), which may refuse and leave the form open; the return keeps done(2) from closing
    // it in that case.
    if (Changed() && Dialogs().Question(QStringLiteral("Сохранить изменения?"),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                        QMessageBox::Yes) == QMessageBox::Yes) {
        StoreStep();
        return;
    }
    done(2);
}

void TPrpForm::reject()
{
    CancelStep();
}

void TPrpForm::closeEvent(QCloseEvent* event)
{
    // A form that is already hidden has been decided on, so no question is asked.
    if (isVisible())
        CancelStep();
    // done() hides the form, so one still visible here was refused by StoreStep(). For example,
    // the user answers Yes with a text that is too wide: the close event is ignored and the input
    // stays on screen for correction.
    if (isVisible())
        event->ignore();
    else
        event->accept();
}

bool TPrpForm::PerClick()
{
    TDocChoice choice;
    // With 0 no division is preset, and the user's own options decide the filter. On false the
    // record and the shown name stay as they were.
    if (!SelectSpecialist(0, choice))
        return false;
    FUdi.FieldByName(QStringLiteral("PRP_PER_NO")).SetValue(choice.PerNo);
    PerNameE->setText(choice.FullName);
    // Marks the form changed even if the same person was picked again, since the old key is not
    // compared.
    SetChanged(true);
    return true;
}

bool TPrpForm::CabClick()
{
    // 0 means that no room was chosen; the key in the record is then left alone. The picker is
    // handed both edits, so only the key is written here.
    const double cab = PickCabinet(CabNameE, CabCodeE);
    if (cab == 0)
        return false;
    FUdi.FieldByName(QStringLiteral("PRP_CAB_NO")).SetValue(cab);
    SetChanged(true);
    return true;
}

// --- "Выбор рабочего места" ----------------------------------------------------------------------

TArmSelForm::TArmSelForm(QWidget* parent)
    : QDialog(parent), FQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("ArmSelForm"));
    setWindowTitle(QStringLiteral("Выбор рабочего места"));
    auto* layout = new QVBoxLayout(this);
    FQuery->SetSql(QStringLiteral("select ARM_NO, ARM_NAME from ARMS order by ARM_NAME"));
    // Opened before the model is built and not reloaded by this form, so the emptiness test for
    // the OK button below is needed only once.
    FQuery->Open();
    ArmG = Named<QTableView>(this, "ArmG");
    ArmG->setSelectionBehavior(QAbstractItemView::SelectRows);
    ArmG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ArmG->horizontalHeader()->setStretchLastSection(true);
    auto* model = new TQueryModel(FQuery.get(), this);
    model->SetColumnTitle(QStringLiteral("ARM_NO"), QStringLiteral("ID"));
    model->SetColumnTitle(QStringLiteral("ARM_NAME"), QStringLiteral("Наименование"));
    model->AttachView(ArmG);
    layout->addWidget(ArmG);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    buttons.Ok->setObjectName(QStringLiteral("OKBtn"));
    buttons.Ok->setEnabled(!FQuery->IsEmpty());
    // Uses the same codes as the other dialogs, 1 for a choice and 2 for a cancel. A double click
    // on a row counts as OK, and ArmClick() then reads the current row of the query.
    connect(buttons.Ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(buttons.Cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(ArmG, &QTableView::doubleClicked, this, [this] { done(1); });
}

TArmSelForm::~TArmSelForm() = default;
