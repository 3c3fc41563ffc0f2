/*
 * Edits a diagnosis, a group of diagnoses or a service row of a standard, each in its own modal
 * dialog. An entry point at the end copies the caller's record, lets the dialog work on the copy,
 * and stores it only when the dialog ends with result 1; the caller's record is replaced after
 * that. Some fields reach the copy as soon as they are picked, others when OK has passed its
 * checks. FChanged gathers every kind of edit, and OK on an untouched record ends with 2, which
 * stores nothing.
 */
#include "catalogue/diagnoses/DiaEdit.h"
#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/ListParts.h"

#include "catalogue/objects/ObjSel.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/DivSel.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QBuffer>
#include <QColorDialog>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

// A Windows RGB value (red in the low byte) and back.
QColor FromRgbValue(qint64 v)
{
    // For example 33023 is 0x0080FF: the low byte gives red 255, the next green 128, the third
    // blue 0.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
qint64 ToRgbValue(const QColor& c)
{
    // Packs the same example back: 255 + 128 * 256 + 0 = 33023. The alpha channel has no place in
    // the value and is dropped.
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

bool DentalProfile()
{
    // The code is compared without outer spaces and regardless of case, as in DiaEditorCaptions().
    const QString p = ProfileCode.trimmed().toUpper();
    return p == QLatin1String("KARVELIN") || p == QLatin1String("KARVDENT");
}

} // namespace

QStringList DiaEditorCaptions(const QString& profileCode)
{
    // Every branch returns three titles in a fixed order: the diagnosis at 0, the group at 1, the
    // standard row at 2. The dialogs read them by index without checking the length, so a new
    // branch must keep both the count and the order.
    const QString p = profileCode.trimmed().toUpper();
    if (p == QLatin1String("KARVHOME"))
        return {Str("Стандарт работы"), Str("Группа стандартов обслуживания"),
                Str("Работа / товар / услуга по стандарту")};
    if (p == QLatin1String("KARVSALE") || p == QLatin1String("KARVSTAFF") ||
        p == QLatin1String("KARVWARE"))
        return {Str("Стандарт работы"), Str("Группа стандартов работы"),
                Str("Работа / товар / услуга по стандарту")};
    if (p == QLatin1String("KARVFOOD"))
        return {Str("Стандартный набор блюд"), Str("Группа стандартных наборов блюд"),
                Str("Блюдо в стандартном наборе")};
    if (p == QLatin1String("KARVELIN") || p == QLatin1String("KARVDENT"))
        return {Str("Диагноз и/или стандарт лечения"), Str("Группа диагнозов и стандартов лечения"),
                Str("Услуга по стандарту лечения")};
    // A profile not listed above gets the general wording.
    return {Str("Диагноз"), Str("Группа диагнозов"), Str("Услуга по стандарту")};
}

// --- the diagnosis
// --------------------------------------------------------------------------------

TDiaForm::TDiaForm(TDatabase& db, TDiaRecord& record, QWidget* parent)
    : QDialog(parent), FDb(db), FRecord(record)
{
    setObjectName(QStringLiteral("DiaForm"));
    setWindowTitle(DiaEditorCaptions(ProfileCode).at(0));
    auto* form = new QFormLayout;
    NameE = new QPlainTextEdit(record.Text, this);
    NameE->setObjectName(QStringLiteral("NameE"));
    NameE->setMaximumHeight(64);
    CodeE = new QLineEdit(record.Code, this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    CodeE->setMaxLength(10);
    IdE = ReadOnlyEdit(this, "IdE");
    // Key 0 marks a record not stored yet, so its ID is left blank.
    IdE->setText(record.No != 0 ? QString::number(record.No) : QString());
    auto* name = new QLabel(Str("<u>Наименование:</u>"), this);
    auto* code = new QLabel(Str("<u>Код:</u>"), this);
    form->addRow(name, NameE);
    form->addRow(code, CodeE);
    form->addRow(QStringLiteral("ID:"), IdE);
    ColorL = new QLabel(this);
    ColorL->setObjectName(QStringLiteral("ColorL"));
    ColorL->setFixedSize(60, 20);
    ColorL->setAutoFillBackground(true);
    ColorBtn = DialogButton(this, "ColorBtn", QStringLiteral("..."));
    auto* color = new QHBoxLayout;
    color->addWidget(ColorL);
    color->addWidget(ColorBtn);
    color->addStretch(1);
    form->addRow(Str("Цвет:"), color);
    const TPictogramRow pic = AddPictogramRow(form, this, 48);
    PicL = pic.PicL;
    LoadPicBtn = pic.LoadPicBtn;
    SavePicBtn = pic.SavePicBtn;

    auto* bind = new QGroupBox(Str("Привязка"), this);
    auto* bindForm = new QFormLayout(bind);
    ObjE = ReadOnlyEdit(bind, "ObjE");
    ObjBtn = DialogButton(bind, "ObjBtn", QStringLiteral("..."));
    ObjBtn->setToolTip(Str("Выбор объекта лечения"));
    auto* obj = new QHBoxLayout;
    obj->addWidget(ObjE, 1);
    obj->addWidget(ObjBtn);
    bindForm->addRow(Str("Объект:"), obj);
    // The rows hold references to the record's keys and to FChanged, so a pick lands in the
    // working record at once and OK has nothing to copy for them. The record must therefore
    // outlive the dialog.
    const TBindingRows rows =
        AddBindingRows(bindForm, bind, db, record.DivNo, record.CabNo, FChanged);
    DivE = rows.DivE;
    DivBtn = rows.DivBtn;
    CabCodeE = rows.CabCodeE;
    CabE = rows.CabE;
    CabBtn = rows.CabBtn;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bind);
    layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));

    ObjE->setText(ObjectNameOf(db, record.ObjNo));
    ShowColor();
    ShowPicture();
    // The read-only right lets the user look, not store.
    OKBtn->setEnabled(!HasUserFunction(DiasReadOnlyRight));
    // In these profiles the division and room are shown but cannot be picked here; a new record
    // can still receive them from the presets.
    if (DentalProfile()) {
        DivBtn->setEnabled(false);
        CabBtn->setEnabled(false);
    }

    // Connected after the constructor has filled the text, because textChanged also fires for text
    // set by code and would mark an untouched record as changed.
    connect(NameE, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit has no length limit of its own. Pasting 260 characters cuts them to 255;
        // setPlainText() then fires this handler again, and the inner call finds 255 and does not
        // cut, so the recursion ends there.
        if (NameE->toPlainText().size() > 255) {
            QString t = NameE->toPlainText().left(255);
            NameE->setPlainText(t);
        }
        FChanged = true;
    });
    connect(CodeE, &QLineEdit::textEdited, this, [this] { FChanged = true; });
    connect(ColorBtn, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(FromRgbValue(FRecord.Color), this);
        // A cancelled colour dialog returns an invalid colour.
        if (!c.isValid())
            return;
        FRecord.Color = ToRgbValue(c);
        FChanged = true;
        ShowColor();
    });
    connect(LoadPicBtn, &QPushButton::clicked, this, &TDiaForm::LoadPicture);
    connect(SavePicBtn, &QPushButton::clicked, this, &TDiaForm::SavePicture);
    connect(ObjBtn, &QPushButton::clicked, this, [this] {
        // The picker works on local copies, so a cancelled pick leaves the record's object alone.
        qint64 key = FRecord.ObjNo;
        QString objName;
        if (!PickObject(FDb, this, key, objName))
            return;
        FRecord.ObjNo = key;
        ObjE->setText(objName);
        FChanged = true;
    });
    connect(OKBtn, &QPushButton::clicked, this, &TDiaForm::OKBtnClick);
    // Any result other than 1 means "do not store", so 2 here and the 0 of a plain Escape are the
    // same to EditBound().
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    NameE->setFocus();
}

void TDiaForm::ShowColor()
{
    QPalette p = ColorL->palette();
    // The label shows this colour only because the constructor turned on its background filling.
    p.setColor(QPalette::Window, FromRgbValue(FRecord.Color));
    ColorL->setPalette(p);
}

void TDiaForm::ShowPicture()
{
    // The row is put together again from the stored pointers just to use its Show(); the braces
    // follow the order of the struct's fields, which must not change unnoticed.
    TPictogramRow{PicL, LoadPicBtn, SavePicBtn}.Show(FRecord.Pic);
}

void TDiaForm::LoadPicture()
{
    if (!LoadBitmapFile(FRecord.Pic))
        return;
    FChanged = true;
    ShowPicture();
}

void TDiaForm::SavePicture()
{
    SaveBitmapFile(FRecord.Pic);
}

void TDiaForm::OKBtnClick()
{
    // Repeats the button's state, so a direct call of this method cannot get round the read-only
    // right.
    if (!OKBtn->isEnabled())
        return;
    const QString text = NameE->toPlainText().trimmed();
    const QString code = CodeE->text().trimmed();
    // Both texts are trimmed first, so one made only of spaces counts as missing.
    if (text.isEmpty() || code.isEmpty()) {
        ShowWarning(GetMes(1460));
        return;
    }
    // Nothing was edited, so the dialog ends with 2 and the database is not written.
    if (!FChanged) {
        done(2);
        return;
    }
    // A new diagnosis repeats neither the code nor the name of another; an edit may keep its own.
    if (FRecord.No == 0 && DiaCodeOrNameTaken(FDb, code, text)) {
        ShowWarning(GetMes(1461));
        return;
    }
    // Name and code enter the record only here, once all checks have passed. Colour, picture,
    // object and bindings are already in it, written when they were picked.
    FRecord.Text = text;
    FRecord.Code = code;
    done(1);
}

// --- the group
// ------------------------------------------------------------------------------------

TDiaListForm::TDiaListForm(TDatabase& db, TDliRecord& record, QWidget* parent)
    : QDialog(parent), FDb(db), FRecord(record)
{
    setObjectName(QStringLiteral("DiaListForm"));
    setWindowTitle(DiaEditorCaptions(ProfileCode).at(1));
    auto* form = new QFormLayout;
    NameE = new QLineEdit(record.Name, this);
    NameE->setObjectName(QStringLiteral("NameE"));
    NameE->setMaxLength(128);
    CodeE = new QLineEdit(record.Code, this);
    CodeE->setObjectName(QStringLiteral("CodeE"));
    CodeE->setMaxLength(10);
    form->addRow(new QLabel(Str("<u>Наименование:</u>"), this), NameE);
    form->addRow(Str("Код:"), CodeE);
    auto* address = new QGroupBox(Str("Адресация"), this);
    auto* af = new QFormLayout(address);
    const TBindingRows rows = AddBindingRows(af, address, db, record.DivNo, record.CabNo, FChanged);
    DivE = rows.DivE;
    DivBtn = rows.DivBtn;
    CabCodeE = rows.CabCodeE;
    CabE = rows.CabE;
    CabBtn = rows.CabBtn;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(address);
    layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn, "&Отмена"));

    connect(NameE, &QLineEdit::textEdited, this, [this] { FChanged = true; });
    connect(CodeE, &QLineEdit::textEdited, this, [this] { FChanged = true; });
    connect(OKBtn, &QPushButton::clicked, this, &TDiaListForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    OKBtn->setEnabled(!HasUserFunction(DiasReadOnlyRight));
}

void TDiaListForm::OKBtnClick()
{
    if (!OKBtn->isEnabled())
        return;
    // Only the name is required for a group; the code may stay empty.
    if (NameE->text().trimmed().isEmpty()) {
        ShowWarning(GetMes(1462));
        return;
    }
    FRecord.Name = NameE->text().trimmed();
    FRecord.Code = CodeE->text().trimmed();
    // An unchanged group ends with 2, like a cancelled one, and is not stored.
    done(FChanged ? 1 : 2);
}

// --- the standard row
// -----------------------------------------------------------------------------

TJobDiaForm::TJobDiaForm(TDatabase& db, TJdiRecord& record, const QString& diaText, QWidget* parent)
    : QDialog(parent), FDb(db), FRecord(record)
{
    setObjectName(QStringLiteral("JobDiaForm"));
    setWindowTitle(DiaEditorCaptions(ProfileCode).at(2));
    auto* form = new QFormLayout;
    NameE = ReadOnlyEdit(this, "NameE");
    NameE->setText(record.JobName);
    JobsBtn = DialogButton(this, "JobsBtn", QStringLiteral("..."));
    JobsBtn->setToolTip(Str("Справочник работ"));
    auto* name = new QHBoxLayout;
    name->addWidget(NameE, 1);
    name->addWidget(JobsBtn);
    form->addRow(Str("Наименование:"), name);
    QntE = new QSpinBox(this);
    QntE->setObjectName(QStringLiteral("QntE"));
    QntE->setRange(0, int(MaxJdiQuantity));
    QntE->setValue(int(record.Quantity));
    form->addRow(Str("Кол-во:"), QntE);
    DiaE = ReadOnlyEdit(this, "DiaE");
    DiaE->setText(diaText);
    form->addRow(Str("По стандарту:"), DiaE);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
    resize(480, sizeHint().height());

    // Connected after the stored quantity is shown, so opening a row does not count as a change.
    // From then on the quantity goes to the record with each step of the spin box, and OK does not
    // copy it.
    connect(QntE, &QSpinBox::valueChanged, this, [this](int v) {
        FRecord.Quantity = v;
        FChanged = true;
    });
    connect(JobsBtn, &QPushButton::clicked, this, &TJobDiaForm::PickJob);
    connect(OKBtn, &QPushButton::clicked, this, &TJobDiaForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TJobDiaForm::CancelBtnClick);
    OKBtn->setEnabled(!HasUserFunction(DiasReadOnlyRight));
}

void TJobDiaForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes again whenever the dialog is hidden and shown; the new-row start below
    // must run once.
    if (FShown)
        return;
    // Set before the picker opens, so a show event arriving meanwhile cannot start a second one.
    FShown = true;
    if (FRecord.No == 0) {
        // A new row starts from the services picker over every tariff.
        {
            // Without the blocker setValue() would run the valueChanged handler and set FChanged,
            // and a new row would look edited before the user did anything. The braces end the
            // blocking before the picker opens.
            const QSignalBlocker block(QntE);
            QntE->setValue(1);
        }
        // The blocked signal did not carry the 1 into the record, so it is written by hand.
        FRecord.Quantity = 1;
        NameE->clear();
        PickJob();
    }
}

void TJobDiaForm::PickJob()
{
    TServicePick pick;
    if (!PickService(0, pick))
        return;
    // Key, stored name and visible name are replaced together; a cancelled pick returns earlier
    // and keeps all three.
    FRecord.JobNo = qint64(pick.JobNo);
    FRecord.JobName = pick.Name;
    NameE->setText(pick.Name);
    FChanged = true;
}

void TJobDiaForm::OKBtnClick()
{
    if (!OKBtn->isEnabled())
        return;
    // A spin box can have a blank text while its value still holds the last number, so the text is
    // tested as well as the key.
    if (NameE->text().isEmpty() || FRecord.JobNo == 0 || QntE->text().isEmpty()) {
        ShowWarning(GetMes(1492));
        return;
    }
    if (!FChanged) {
        done(2);
        return;
    }
    // Keeps a service from being added twice to the same standard. The test follows the one for
    // changes, so an untouched dialog closes without this query.
    if (FRecord.No == 0 && JdiExists(FDb, FRecord.DiaNo, FRecord.JobNo)) {
        ShowWarning(Str("Эта услуга уже присутствует в стандарте"));
        return;
    }
    done(1);
}

void TJobDiaForm::CancelBtnClick()
{
    const int result = CancelModalResult(FChanged);
    // Result 0 keeps the dialog open; any other value closes it and becomes its result.
    if (result != 0)
        done(result);
}

void TJobDiaForm::reject()
{
    // Escape and the window's close button both arrive at reject(). Sending them to the cancel
    // handler gives them the same treatment of unsaved changes as the button.
    CancelBtnClick();
}

// --- entry points
// ---------------------------------------------------------------------------------

namespace {

// Edits a diagnosis or a group in its editor; a new one starts bound to the preset division and
// room.
template <class TForm, class TRecord>
bool EditBound(TDatabase& db, QWidget* parent, TRecord& record, const TDiaPresets& presets,
               void (*store)(TDatabase&, TRecord&))
{
    // The dialog writes into its record while the user is still editing, so it gets a copy; after
    // a cancel the caller's record is as it was.
    TRecord work = record;
    if (work.No == 0) {
        // A zero preset means none and leaves the record's own value. With division 5 and room 0
        // preset, a new record starts in division 5 and keeps the room it came with.
        if (presets.DivNo != 0)
            work.DivNo = presets.DivNo;
        if (presets.CabNo != 0)
            work.CabNo = presets.CabNo;
    }
    TForm form(db, work, parent);
    if (ShowModal(&form) != 1)
        return false;
    // Storing comes before the assignment: if it throws, the caller's record is still the old one.
    // The function takes the copy by reference, so whatever it changes there reaches the caller
    // too.
    store(db, work);
    record = work;
    return true;
}

} // namespace

bool EditDia(TDatabase& db, QWidget* parent, TDiaRecord& record, const TDiaPresets& presets)
{
    // The form type is named because it cannot be deduced; the record type follows from the
    // arguments, and the store function must match it.
    return EditBound<TDiaForm>(db, parent, record, presets, &StoreDia);
}

bool EditDli(TDatabase& db, QWidget* parent, TDliRecord& record, const TDiaPresets& presets)
{
    return EditBound<TDiaListForm>(db, parent, record, presets, &StoreDli);
}

bool EditJdi(TDatabase& db, QWidget* parent, TJdiRecord& record, const QString& diaText)
{
    // The same copy, edit, store and assign order as in EditBound(), without presets, since this
    // record is not bound to a division or room here. The diagnosis text is only for display.
    TJdiRecord work = record;
    TJobDiaForm form(db, work, diaText, parent);
    if (ShowModal(&form) != 1)
        return false;
    StoreJdi(db, work);
    record = work;
    return true;
}
