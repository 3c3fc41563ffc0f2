/*
 * Implements the dialogs that edit a parameter, a template form, a parameter's row in a form, a
 * template value, an Excel form and its cells. A constructor lays out the controls, binds the
 * simple ones to fields of an edit query through Binder() and connects pickers, OK and Cancel.
 * Choices shown by name or by several boxes, such as the links and the view, are written by their
 * own handlers. showEvent() puts the defaults of a new record (Tag 1) into the query before the
 * base class runs and fills unbound controls afterwards. ParsDefaults() carries the caller's
 * values in.
 */
#include "records/forms/ParsForms.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/FileStorage.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/UdiData.h"
#include "core/shell/DivSel.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"
#include "core/ui/RichEditor.h"
#include "records/forms/ParsData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Pairs a type number with the caption of its radio button. TPrvForm switches on the numbers 1 to
// 4 as read from PAS_TYPE, so renumbering one of them here also needs a change there and in the
// stored rows.
struct TParameterType
{
    int Value;
    // Holds the bytes of the literal; TPasForm decodes them with fromUtf8, which the Cyrillic
    // captions need.
    const char* Caption;
};
// The radio group "Тип " in its order.
const TParameterType ParameterTypes[] = {{1, "Строка до 256 символов"},
                                         {2, "Большой текст"},
                                         {3, "Число"},
                                         {4, "Дата"},
                                         {0, "Заголовок 1"},
                                         {-1, "Заголовок 2"}};

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression. The name goes through fromLatin1 and therefore has to stay within Latin-1.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Key 0 stands for "no division" and gives an empty text without a query. The picker handler and
// ShowLinks() both take the text from here, so a division reads the same right after the pick and
// when the record is opened again.
QString DivisionName(double divNo)
{
    return divNo == 0
               ? QString()
               : SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No"),
                           {{QStringLiteral("No"), divNo}});
}

// The room's counterpart of DivisionName(), with the same meaning of key 0.
QString CabinetText(double cabNo)
{
    if (cabNo == 0)
        return {};
    return SelectStr(QStringLiteral("select CAB_NAME from CABINETS where CAB_NO = :No"),
                     {{QStringLiteral("No"), cabNo}});
}

// The view boxes from PAS_VIEW / PLI_VIEW / PRV_VIEW: 1 text, 2 table, 3 both.
void ShowView(int view, QCheckBox* text, QCheckBox* table)
{
    // setChecked() would emit toggled while the pair is half set. For view 3 the first call ticks
    // the text box with the table box still clear, and a handler that stored ViewOf() at that
    // moment would write 1 over the 3.
    const QSignalBlocker a(text);
    const QSignalBlocker b(table);
    // View 3 ticks both boxes; a value outside 1 to 3, such as 0, leaves both clear.
    text->setChecked(view == 1 || view == 3);
    table->setChecked(view == 2 || view == 3);
}

// The view the boxes give; with neither ticked the old value stays.
int ViewOf(const QCheckBox* text, const QCheckBox* table, int old)
{
    // The pair has to be tested before the single boxes, otherwise both ticks together would be
    // taken for view 1.
    if (text->isChecked() && table->isChecked())
        return 3;
    if (text->isChecked())
        return 1;
    if (table->isChecked())
        return 2;
    // Unticking the last box does not empty the field: a record with view 2 whose table box is
    // cleared keeps 2, and the next opening ticks that box again.
    return old;
}

// A division and a room with their pickers; a cancelled picker keeps the link, the clear button
// removes it.
void LinkRows(QFormLayout* form, QLineEdit*& divE, QPushButton*& divBtn, QPushButton*& divClear,
              QLineEdit*& cabE, QPushButton*& cabBtn, QPushButton*& cabClear)
{
    // Builds one row and hands its three widgets back through the reference parameters, which sets
    // the dialog's member pointers. ConnectLinks() takes those pointers by value, so it has to be
    // called after LinkRows().
    auto row = [form](const QString& label, QLineEdit*& edit, QPushButton*& pick,
                      QPushButton*& clear, const char* name, const QString& hint) {
        auto* box = new QHBoxLayout;
        edit = Named(new QLineEdit, name);
        // The name is display only. The key behind it changes through the buttons, so a typed name
        // cannot disagree with the stored key.
        edit->setReadOnly(true);
        pick = new QPushButton(QStringLiteral("..."));
        pick->setToolTip(hint);
        clear = new QPushButton(QStringLiteral("×"));
        clear->setToolTip(QStringLiteral("Очистить"));
        box->addWidget(edit, 1);
        box->addWidget(pick);
        box->addWidget(clear);
        form->addRow(label, box);
    };
    row(QStringLiteral("Подразделение:"), divE, divBtn, divClear, "DivE",
        QStringLiteral("Выбор подразделений"));
    row(QStringLiteral("Помещение:"), cabE, cabBtn, cabClear, "CabE",
        QStringLiteral("Выбор помещения / кабинета"));
    divBtn->setObjectName(QStringLiteral("DivBtn"));
    cabBtn->setObjectName(QStringLiteral("CabBtn"));
}

// Wires the rows made by LinkRows() to two key fields of the record. The links are not bound
// through Binder(), so each handler does the whole job itself: it writes the key, updates the
// shown name and marks the form changed.
void ConnectLinks(TEditorForm* form, TQuery* udi, const QString& divField, const QString& cabField,
                  QLineEdit* divE, QPushButton* divBtn, QPushButton* divClear, QLineEdit* cabE,
                  QPushButton* cabBtn, QPushButton* cabClear)
{
    // The lambda copies the pointers and field names, so it does not depend on this function's
    // arguments after it returns. The form is the context object, which ends the connection with
    // the form; the query has to live as long as the form does.
    QObject::connect(divBtn, &QPushButton::clicked, form, [=] {
        int ok = 0;
        const double divNo = PickDivision(divE, ok);
        // The acceptance comes back in ok, apart from the key, so the test does not depend on
        // which key was returned.
        if (ok != 1)
            return;
        udi->FieldByName(divField).SetValue(divNo);
        divE->setText(DivisionName(divNo));
        form->SetChanged(true);
    });
    QObject::connect(divClear, &QPushButton::clicked, form, [=] {
        // 0 is how a removed link is stored; DivisionName() turns it back into an empty text when
        // the record is next shown.
        udi->FieldByName(divField).SetValue(0);
        divE->clear();
        form->SetChanged(true);
    });
    QObject::connect(cabBtn, &QPushButton::clicked, form, [=] {
        const double cabNo = PickCabinet(cabE, nullptr);
        // This picker has no separate flag, so a result of 0 is taken as "nothing picked" and the
        // link stays. Removing the room is left to the clear button.
        if (cabNo == 0)
            return;
        udi->FieldByName(cabField).SetValue(cabNo);
        cabE->setText(CabinetText(cabNo));
        form->SetChanged(true);
    });
    QObject::connect(cabClear, &QPushButton::clicked, form, [=] {
        udi->FieldByName(cabField).SetValue(0);
        cabE->clear();
        form->SetChanged(true);
    });
}

// Creates the OK and Cancel buttons and returns them through the reference parameters, still
// unconnected; each constructor connects them to TEditorForm. The widgets get their parent when
// the returned box joins the dialog's layout, so the caller has to add it.
QHBoxLayout* Buttons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    auto* box = new QHBoxLayout;
    ok = Named(new QPushButton(QStringLiteral("OK")), "OKBtn");
    cancel = Named(new QPushButton(QStringLiteral("Отмена")), "CancelBtn");
    // Lets Enter confirm the dialog.
    ok->setDefault(true);
    box->addStretch(1);
    box->addWidget(ok);
    box->addWidget(cancel);
    Q_UNUSED(dialog);
    return box;
}

// The read-only parameter name with its picker button ("Справочник параметров состояния").
QHBoxLayout* ParameterRow(QLineEdit*& name, QPushButton*& button)
{
    // The caller receives both widgets through the reference parameters and connects the button
    // itself, because the field that takes the key differs: PIL_PAS_NO in the form row, EPA_PAS_NO
    // in the Excel cell.
    auto* row = new QHBoxLayout;
    name = Named(new QLineEdit, "PasNameE");
    name->setReadOnly(true);
    button = Named(new QPushButton(QStringLiteral("...")), "PasBtn");
    button->setToolTip(QStringLiteral("Справочник параметров состояния"));
    row->addWidget(name, 1);
    row->addWidget(button);
    return row;
}

// The picked parameter (none when cancelled) into the record's field, its key and its name.
void PickParameterInto(TEditorForm* form, TQuery* udi, const QString& field, QLineEdit* key,
                       QLineEdit* name)
{
    // Unlike the division and room pickers, the result is written even when it is 0. The key and
    // name boxes are then emptied together with the field, and the name check in the dialogs'
    // Validate() stops OK until a parameter is picked.
    const double pasNo = PickParameter(name);
    udi->FieldByName(field).SetValue(pasNo);
    // The cast to an integer keeps every digit of the key. QString::number() on the double itself
    // uses six significant digits, so 1234567 would be shown as 1.23457e+06.
    key->setText(pasNo != 0 ? QString::number(qint64(pasNo)) : QString());
    name->setText(pasNo != 0 ? GetParameterName(pasNo) : QString());
    form->SetChanged(true);
}

} // namespace

// Appends the form types to whatever the box already holds, so a caller that wants an empty first
// entry adds it before this call, as TParListForm does. It stands outside the unnamed namespace
// and can be used from other units.
void AddListKinds(QComboBox* box)
{
    AddQueryItems(box, QStringLiteral("select *\nfrom PLITYPES\norder by PLT_CODE"), "PLT_NAME",
                  "PLT_NO");
}

// --- the parameter -------------------------------------------------------------------------------

TPasForm::TPasForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("PasForm"));
    setWindowTitle(QStringLiteral("Параметр"));
    // The reference is taken once and its address goes into the bindings and link handlers below,
    // so the query object behind ParsDM() must stay the same for the dialog's lifetime.
    TQuery& udi = Udi();
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    PasNameE = Named(new QPlainTextEdit, "PasNameE");
    PasNameE->setMaximumHeight(60);
    form->addRow(QStringLiteral("Наименование:"), PasNameE);
    auto* format = Named(new QGroupBox(QStringLiteral("Формат ")), "FormatG");
    auto* formatBox = new QHBoxLayout(format);
    ViewTextB = Named(new QCheckBox(QStringLiteral("Текст")), "ViewTextB");
    ViewTableB = Named(new QCheckBox(QStringLiteral("Таблица")), "ViewTableB");
    PasTypeZB = Named(new QCheckBox(QStringLiteral("Показывать в записях")), "PasTypeZB");
    PasTypeZB->setToolTip(QStringLiteral("Показывать в общем списке \"Записи в карте\""));
    formatBox->addWidget(ViewTextB);
    formatBox->addWidget(ViewTableB);
    formatBox->addWidget(PasTypeZB);
    form->addRow(format);
    PasCodeE = Named(new QLineEdit, "PasCodeE");
    PasNoE = Named(new QLineEdit, "PasNoE");
    PasNoE->setReadOnly(true);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(PasCodeE);
    codeRow->addWidget(new QLabel(QStringLiteral("ID:")));
    codeRow->addWidget(PasNoE);
    form->addRow(QStringLiteral("Код:"), codeRow);
    UnitC = Named(new QComboBox, "UnitC");
    UnitC->setMaxVisibleItems(20);
    form->addRow(QStringLiteral("Ед. измерения:"), UnitC);
    ColorBtn = Named(new QPushButton(QStringLiteral("Цвет...")), "ColorBtn");
    form->addRow(QStringLiteral("Цвет:"), ColorBtn);
    auto* ranges = Named(new QGroupBox(QStringLiteral("Референтные значения ")), "RangeG");
    auto* rangeBox = new QHBoxLayout(ranges);
    ValMinE = Named(new QLineEdit, "ValMinE");
    ValMaxE = Named(new QLineEdit, "ValMaxE");
    rangeBox->addWidget(new QLabel(QStringLiteral("min:")));
    rangeBox->addWidget(ValMinE);
    rangeBox->addWidget(new QLabel(QStringLiteral("max:")));
    rangeBox->addWidget(ValMaxE);
    form->addRow(ranges);
    auto* types = Named(new QGroupBox(QStringLiteral("Тип ")), "TypeRG");
    auto* typeBox = new QGridLayout(types);
    TypeG = new QButtonGroup(this);
    int i = 0;
    for (const TParameterType& t : ParameterTypes) {
        auto* radio = new QRadioButton(QString::fromUtf8(t.Caption));
        TypeG->addButton(radio, t.Value);
        // Fills the grid downwards, three radios to a column: the fifth entry has i = 4 and lands
        // in row 1, column 1, next to "Большой текст".
        typeBox->addWidget(radio, i % 3, i / 3);
        ++i;
    }
    form->addRow(types);
    auto* dictRow = new QHBoxLayout;
    UseDictB = Named(new QCheckBox(QStringLiteral("Использовать справочник")), "UseDictB");
    DictE = Named(new QLineEdit, "DictE");
    DictE->setReadOnly(true);
    DictBtn = Named(new QPushButton(QStringLiteral("...")), "DictBtn");
    dictRow->addWidget(UseDictB);
    dictRow->addWidget(DictE, 1);
    dictRow->addWidget(DictBtn);
    form->addRow(dictRow);
    auto* links = Named(new QGroupBox(QStringLiteral("Связи ")), "LinksG");
    auto* linkForm = new QFormLayout(links);
    // "Объект:": its code for quick entry, its name, and the objects picker.
    ObjCodeE = Named(new QLineEdit, "ObjCodeE");
    ObjCodeE->setMaximumWidth(80);
    ObjNameE = Named(new QLineEdit, "ObjNameE");
    ObjNameE->setReadOnly(true);
    for (QLineEdit* e : {ObjCodeE, ObjNameE})
        e->setToolTip(QStringLiteral("Код диагноза для быстрого ввода"));
    ObjBtn = Named(new QPushButton(QStringLiteral("...")), "ObjBtn");
    ObjBtn->setToolTip(QStringLiteral("Выбор объекта лечения"));
    auto* objRow = new QHBoxLayout;
    objRow->addWidget(ObjCodeE);
    objRow->addWidget(ObjNameE, 1);
    objRow->addWidget(ObjBtn);
    linkForm->addRow(QStringLiteral("Объект:"), objRow);
    LinkRows(linkForm, DivE, DivBtn, DivClearBtn, CabE, CabBtn, CabClearBtn);
    form->addRow(links);
    main->addLayout(form);
    UnderlineCaptions({PasNameE});
    main->addLayout(Buttons(this, OKBtn, CancelBtn));

    // Only controls that stand for one field are bound. The type, the view boxes, the colour, the
    // dictionary and the links are missing here on purpose: their handlers below write the fields,
    // and showEvent() fills the controls, apart from the colour, which is seen only in its own
    // dialog.
    Binder()
        .Bind(PasNameE, &udi, QStringLiteral("PAS_NAME"))
        .Bind(PasCodeE, &udi, QStringLiteral("PAS_CODE"))
        .Bind(PasNoE, &udi, QStringLiteral("PAS_NO"))
        .Bind(UnitC, &udi, QStringLiteral("PAS_UNIT_NO"))
        .Bind(ValMinE, &udi, QStringLiteral("PAS_VALMIN"))
        .Bind(ValMaxE, &udi, QStringLiteral("PAS_VALMAX"))
        .Bind(PasTypeZB, &udi, QStringLiteral("PAS_TYPEZ"), QStringLiteral("Z"),
              QStringLiteral("-"));

    // idClicked comes from a user's click and not from setChecked(), so selecting the stored type
    // in showEvent() does not write the field back or mark the form changed.
    connect(TypeG, &QButtonGroup::idClicked, this, [this](int id) {
        Udi().FieldByName(QStringLiteral("PAS_TYPE")).SetValue(id);
        SetChanged(true);
    });
    connect(ViewTextB, &QCheckBox::toggled, this, [this] { SetView(); });
    connect(ViewTableB, &QCheckBox::toggled, this, [this] { SetView(); });
    connect(ColorBtn, &QPushButton::clicked, this, [this] {
        // The lowest byte is red, so the three bytes are taken apart in the order red, green, blue
        // for QColor.
        const int stored = Udi().FieldByName(QStringLiteral("PAS_COLOR")).AsInteger();
        // Colours are kept as blue-green-red.
        const QColor colour = QColorDialog::getColor(
            QColor(stored & 0xff, (stored >> 8) & 0xff, (stored >> 16) & 0xff), this);
        // A cancelled colour dialog returns an invalid colour; the stored one stays.
        if (!colour.isValid())
            return;
        // Packs the colour the same way it was unpacked: red 255, green 128, blue 0 gives 255 +
        // 128 * 256 = 33023. Both places have to keep the same byte order, or red and blue would
        // change places each time.
        Udi()
            .FieldByName(QStringLiteral("PAS_COLOR"))
            .SetValue(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
        SetChanged(true);
    });
    // Only unticking has an effect here, and it removes the dictionary. The box is disabled while
    // no dictionary is set, so a dictionary is attached through the picker button, which then
    // ticks the box by way of SetDictionary().
    connect(UseDictB, &QCheckBox::toggled, this, [this](bool on) {
        if (!on && !FShowing)
            SetDictionary(0);
    });
    connect(DictBtn, &QPushButton::clicked, this, [this] {
        const double pliNo = PickParList(DictE);
        // 0 means that nothing was picked, and the dictionary already set is kept.
        if (pliNo != 0)
            SetDictionary(pliNo);
    });
    // Has to follow LinkRows() above, which creates the six widgets passed here.
    ConnectLinks(this, &udi, QStringLiteral("PAS_DIV_NO"), QStringLiteral("PAS_CAB_NO"), DivE,
                 DivBtn, DivClearBtn, CabE, CabBtn, CabClearBtn);
    connect(ObjBtn, &QPushButton::clicked, this, &TPasForm::ObjBtnClick);
    // A code typed and left is looked up.
    connect(ObjCodeE, &QLineEdit::editingFinished, this, [this] {
        // isModified() is true only after typing; setText() from ObjBtnClick() or ShowLinks()
        // resets it. Without the test, merely leaving the box would start a lookup, rewrite the
        // object and mark the form changed.
        if (ObjCodeE->isModified())
            SetObjectByCode(ObjCodeE->text());
    });
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    LocalizeForm(this);
}

// Writes the object's key and fills the code and name boxes straight from the picked row, so no
// second lookup is needed. setText() leaves the code box unmodified, so the editingFinished
// handler does not look the same code up again.
void TPasForm::ObjBtnClick()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Obj});
    if (!r.Ok) // a cancelled picker keeps the object
        return;
    Udi().FieldByName(QStringLiteral("PAS_OBJ_NO")).SetValue(r.Number(QStringLiteral("OBJ_NO")));
    ObjCodeE->setText(r.Text(QStringLiteral("OBJ_CODE")));
    ObjNameE->setText(r.Text(QStringLiteral("OBJ_NAME")));
    SetChanged(true);
}

// Replaces the object by the one that the library finds for a typed code. The key starts at 0 and
// the name empty, so without LibDM() the link is removed rather than left pointing at an object
// that no longer matches the typed code.
void TPasForm::SetObjectByCode(const QString& code)
{
    double key = 0;
    QString name;
    if (TLibDM* lib = LibDM())
        lib->GetObjByCode(code.trimmed(), key, name);
    Udi().FieldByName(QStringLiteral("PAS_OBJ_NO")).SetValue(key);
    ObjNameE->setText(name);
    // Marks the typed code as handled, so that a further editingFinished for the same text, for
    // example on losing focus after Enter, does not repeat the lookup.
    ObjCodeE->setModified(false);
    SetChanged(true);
}

TPasForm::~TPasForm() = default;

// Gives the edit query shared through ParsDM(). The pointers are dereferenced unchecked, so
// ParsDM() must exist before the dialog is constructed.
TQuery& TPasForm::Udi()
{
    return *ParsDM()->UdiQuery;
}

// Prefills the record of a new parameter. The type and unit come from the last parameter that
// passed Validate(), the name from the caller's prefill, and the division from the navigator. The
// fields are written directly, so this has to run before the base showEvent().
void TPasForm::InitNewParameter()
{
    TParsDefaults& d = ParsDefaults();
    TQuery& udi = Udi();
    udi.FieldByName(QStringLiteral("PAS_TYPE")).SetValue(d.LastParameterType);
    udi.FieldByName(QStringLiteral("PAS_NAME")).SetValue(d.NewParameterPrefill);
    const TNavigatorState& nav = NavigatorState();
    // The division is preset only while the navigator works by division; otherwise the field is
    // left as it is.
    if (nav.ByDiv)
        udi.FieldByName(QStringLiteral("PAS_DIV_NO")).SetValue(nav.CurDivNo);
    udi.FieldByName(QStringLiteral("PAS_OBJ_NO")).SetValue(0);
    udi.FieldByName(QStringLiteral("PAS_UNIT_NO")).SetValue(ParsDM()->LastParameterUnit);
    // The code is worked out from the current parameter's code, the automatic coding switch and
    // its step, so the caller has to refresh these in ParsDefaults() before opening the dialog.
    udi.FieldByName(QStringLiteral("PAS_CODE"))
        .SetValue(NewParameterCode(d.CurrentParameterCode, d.AutoCode, d.AutoCodeStep));
}

// The order matters: units and new-record defaults first, then the base class, then the controls
// that are not bound, and last SetChanged(false), so that filling the dialog does not count as an
// edit. FShowing is set throughout to keep the view and dictionary handlers from writing to the
// record.
void TPasForm::showEvent(QShowEvent* event)
{
    FShowing = true;
    // The units are read on the first show only. The empty entry with key 0 comes first so that a
    // parameter can have no unit, and the list is ready before the base class handles the show
    // event.
    if (UnitC->count() == 0) {
        UnitC->addItem(QString(), 0);
        AddQueryItems(UnitC, QStringLiteral("select * from UNITS order by UNIT_DENOTE"),
                      "UNIT_DENOTE", "UNIT_NO");
    }
    // A show event can come more than once for one dialog. FInitialised lets the defaults in only
    // the first time, so a later show does not overwrite what the user has entered.
    if (Tag == 1 && !FInitialised)
        InitNewParameter();
    FInitialised = true;
    TEditorForm::showEvent(event);
    // -99 stands for a type that is not set. It is kept apart from 0, which is a real type
    // ("Заголовок 1") and would otherwise be selected for an empty field.
    const int type = Udi().FieldByName(QStringLiteral("PAS_TYPE")).IsNull()
                         ? -99
                         : Udi().FieldByName(QStringLiteral("PAS_TYPE")).AsInteger();
    // button() returns null for a number without a radio, -99 included; no radio is then checked,
    // and Validate() asks for a type.
    if (QAbstractButton* b = TypeG->button(type))
        b->setChecked(true);
    ShowLinks();
    ShowFormatAndDictionary();
    SetChanged(false);
    FShowing = false;
    PasNameE->setFocus();
}

// Translates the three stored keys into text. The object's code and name come from the library,
// the division and room names from the helpers above; nothing is written to the record.
void TPasForm::ShowLinks()
{
    QString objName;
    // Cleared first because LibDM() may be null; the box then stays empty instead of showing an
    // earlier object's code.
    ObjCodeE->clear();
    if (TLibDM* lib = LibDM())
        lib->GetObjByNo(ObjCodeE, objName,
                        Udi().FieldByName(QStringLiteral("PAS_OBJ_NO")).AsFloat());
    ObjNameE->setText(objName);
    DivE->setText(DivisionName(Udi().FieldByName(QStringLiteral("PAS_DIV_NO")).AsFloat()));
    CabE->setText(CabinetText(Udi().FieldByName(QStringLiteral("PAS_CAB_NO")).AsFloat()));
}

// Shows PAS_VIEW and PAS_PLI_NO with signals blocked, so that setting the boxes does not run the
// handlers that write these fields.
void TPasForm::ShowFormatAndDictionary()
{
    ShowView(Udi().FieldByName(QStringLiteral("PAS_VIEW")).AsInteger(), ViewTextB, ViewTableB);
    const double pliNo = Udi().FieldByName(QStringLiteral("PAS_PLI_NO")).AsFloat();
    const QSignalBlocker block(UseDictB);
    UseDictB->setChecked(pliNo != 0);
    // With no dictionary there is nothing to switch off, so the box is disabled until the picker
    // sets one.
    UseDictB->setEnabled(pliNo != 0);
    DictE->setText(pliNo != 0 ? GetParListName(pliNo) : QString());
}

// Runs when either view box is toggled. Both boxes share PAS_VIEW, so the value is recomputed from
// the pair, with the old value passed along for the case that neither is ticked.
void TPasForm::SetView()
{
    if (FShowing)
        return;
    TField view = Udi().FieldByName(QStringLiteral("PAS_VIEW"));
    view.SetValue(ViewOf(ViewTextB, ViewTableB, view.AsInteger()));
    SetChanged(true);
}

// Sets or, with 0, removes the dictionary, and brings the box and the name in line with it. Both
// the picker and the unticking of UseDictB end up here.
void TPasForm::SetDictionary(double pliNo)
{
    Udi().FieldByName(QStringLiteral("PAS_PLI_NO")).SetValue(pliNo);
    // Without the blocker, setChecked(false) could emit toggled and call this method again from
    // inside itself.
    const QSignalBlocker block(UseDictB);
    UseDictB->setChecked(pliNo != 0);
    UseDictB->setEnabled(pliNo != 0);
    DictE->setText(pliNo != 0 ? GetParListName(pliNo) : QString());
    SetChanged(true);
}

bool TPasForm::Validate()
{
    // The name must have more than blanks, and a radio must be checked; checkedButton() is null
    // when none is.
    if (PasNameE->toPlainText().trimmed().isEmpty() || TypeG->checkedId() == -99 ||
        !TypeG->checkedButton()) {
        ShowWarning(QStringLiteral(
            "Введите наименование и тип параметра. Для отказа от ввода нажмите <Отмена>"));
        return false;
    }
    // The next new parameter starts with this one's type and unit, confirmed or unchanged.
    ParsDefaults().LastParameterType = TypeG->checkedId();
    ParsDM()->LastParameterUnit = Udi().FieldByName(QStringLiteral("PAS_UNIT_NO")).AsFloat();
    return true;
}

// The name prefill is meant for one dialog only. It is dropped here on OK and on Cancel alike,
// before the base class finishes, so the next new parameter does not start with this name.
void TPasForm::done(int result)
{
    ParsDefaults().NewParameterPrefill.clear();
    TEditorForm::done(result);
}

// Closing the window drops the prefill in the same way as done().
void TPasForm::closeEvent(QCloseEvent* event)
{
    ParsDefaults().NewParameterPrefill.clear();
    TEditorForm::closeEvent(event);
}

// --- the form ------------------------------------------------------------------------------------

TParListForm::TParListForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("ParListForm"));
    setWindowTitle(QStringLiteral("Форма Karvelin / Группа шаблонов"));
    TQuery& udi = Udi();
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    PliNameE = Named(new QLineEdit, "PliNameE");
    form->addRow(QStringLiteral("Наименование:"), PliNameE);
    PliCodeE = Named(new QLineEdit, "PliCodeE");
    PliNoE = Named(new QLineEdit, "PliNoE");
    PliNoE->setReadOnly(true);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(PliCodeE);
    codeRow->addWidget(new QLabel(QStringLiteral("ID:")));
    codeRow->addWidget(PliNoE);
    form->addRow(QStringLiteral("Код:"), codeRow);
    KindC = Named(new QComboBox, "KindC");
    form->addRow(QStringLiteral("Тип:"), KindC);
    ExcelC = Named(new QComboBox, "ExcelC");
    ExcelC->setToolTip(QStringLiteral("Форма Excel - образец для импорта / экспорта"));
    form->addRow(QStringLiteral("Форма Excel:"), ExcelC);
    KeywordE = Named(new QLineEdit, "KeywordE");
    form->addRow(QStringLiteral("Ключевое слово:"), KeywordE);
    ValidB = Named(new QCheckBox(QStringLiteral("Действующая")), "ValidB");
    form->addRow(ValidB);
    auto* format = Named(new QGroupBox(QStringLiteral("Формат ")), "FormatG");
    auto* formatBox = new QHBoxLayout(format);
    ViewTextB = Named(new QCheckBox(QStringLiteral("Текст")), "ViewTextB");
    ViewTableB = Named(new QCheckBox(QStringLiteral("Таблица")), "ViewTableB");
    PliTypeZB = Named(new QCheckBox(QStringLiteral("Показывать в записях")), "PliTypeZB");
    formatBox->addWidget(ViewTextB);
    formatBox->addWidget(ViewTableB);
    formatBox->addWidget(PliTypeZB);
    form->addRow(format);
    auto* links = Named(new QGroupBox(QStringLiteral("Связи ")), "LinksG");
    auto* linkForm = new QFormLayout(links);
    LinkRows(linkForm, DivE, DivBtn, DivClearBtn, CabE, CabBtn, CabClearBtn);
    form->addRow(links);
    main->addLayout(form);
    UnderlineCaptions({PliNameE, KindC});
    main->addLayout(Buttons(this, OKBtn, CancelBtn));

    // The empty entry has an invalid value, which Validate() recognises as "no type chosen". Both
    // lists are filled before the binding below, so the record's keys have entries to match.
    KindC->addItem(QString(), QVariant());
    AddListKinds(KindC);
    // An Excel form is optional: the empty entry carries key 0, and Validate() does not ask for
    // one.
    ExcelC->addItem(QString(), 0);
    AddQueryItems(ExcelC, QStringLiteral("select *\nfrom EXCELREPS\norder by ERE_CODE, ERE_NAME"),
                  "ERE_NAME", "ERE_NO");

    Binder()
        .Bind(PliNameE, &udi, QStringLiteral("PLI_NAME"))
        .Bind(PliCodeE, &udi, QStringLiteral("PLI_CODE"))
        .Bind(PliNoE, &udi, QStringLiteral("PLI_NO"))
        .Bind(KindC, &udi, QStringLiteral("PLI_PLT_NO"))
        .Bind(ExcelC, &udi, QStringLiteral("PLI_ERE_NO"))
        .Bind(KeywordE, &udi, QStringLiteral("PLI_KEYWORD"))
        .Bind(ValidB, &udi, QStringLiteral("PLI_VALID"))
        .Bind(PliTypeZB, &udi, QStringLiteral("PLI_TYPEZ"), QStringLiteral("Z"),
              QStringLiteral("-"));
    // One handler serves both view boxes, with the same rule as TPasForm::SetView(): nothing is
    // written while showEvent() fills the dialog, and with neither box ticked the old PLI_VIEW
    // stays.
    auto setView = [this] {
        if (FShowing)
            return;
        TField view = Udi().FieldByName(QStringLiteral("PLI_VIEW"));
        view.SetValue(ViewOf(ViewTextB, ViewTableB, view.AsInteger()));
        SetChanged(true);
    };
    connect(ViewTextB, &QCheckBox::toggled, this, setView);
    connect(ViewTableB, &QCheckBox::toggled, this, setView);
    ConnectLinks(this, &udi, QStringLiteral("PLI_DIV_NO"), QStringLiteral("PLI_CAB_NO"), DivE,
                 DivBtn, DivClearBtn, CabE, CabBtn, CabClearBtn);
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    LocalizeForm(this);
}

TParListForm::~TParListForm() = default;

// A different query from the one TPasForm uses, so a form and a parameter are edited in separate
// records.
TQuery& TParListForm::Udi()
{
    return *ParsDM()->UdiPliQuery;
}

void TParListForm::showEvent(QShowEvent* event)
{
    FShowing = true;
    // A new form is preset as valid and takes the navigator's division when that works by
    // division. The fields are written before the base class shows the record.
    if (Tag == 1) {
        const TNavigatorState& nav = NavigatorState();
        if (nav.ByDiv)
            Udi().FieldByName(QStringLiteral("PLI_DIV_NO")).SetValue(nav.CurDivNo);
        Udi().FieldByName(QStringLiteral("PLI_VALID")).SetValue(1);
    }
    TEditorForm::showEvent(event);
    ShowLinks();
    ShowView(Udi().FieldByName(QStringLiteral("PLI_VIEW")).AsInteger(), ViewTextB, ViewTableB);
    // Comes after all the controls are filled, so that only the user's own edits count as changes.
    SetChanged(false);
    FShowing = false;
    PliNameE->setFocus();
}

// The two links are kept as keys and shown as names, so they need filling by hand after the bound
// fields.
void TParListForm::ShowLinks()
{
    DivE->setText(DivisionName(Udi().FieldByName(QStringLiteral("PLI_DIV_NO")).AsFloat()));
    CabE->setText(CabinetText(Udi().FieldByName(QStringLiteral("PLI_CAB_NO")).AsFloat()));
}

bool TParListForm::Validate()
{
    // The type is refused both as the invalid value of the empty entry and as key 0. The name and
    // the type are the two captions underlined in the constructor, which is what the warning
    // refers to.
    if (PliNameE->text().trimmed().isEmpty() || !KindC->currentData().isValid() ||
        KindC->currentData().toDouble() == 0) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}

// --- the form row --------------------------------------------------------------------------------

TPilForm::TPilForm(QWidget* parent, TQuery* udi)
    : TEditorForm(parent), FUdi(udi ? udi : &UdiDM()->Query(QStringLiteral("UdiPilQuery")))
{
    setObjectName(QStringLiteral("PilForm"));
    setWindowTitle(QStringLiteral("Параметр в форме Karvelin"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    PilNoE = Named(new QLineEdit, "PilNoE");
    PilNoE->setReadOnly(true);
    form->addRow(QStringLiteral("ID записи:"), PilNoE);
    PilPasNoE = Named(new QLineEdit, "PilPasNoE");
    PilPasNoE->setReadOnly(true);
    form->addRow(QStringLiteral("ID параметра:"), PilPasNoE);
    form->addRow(QStringLiteral("Параметр:"), ParameterRow(PasNameE, PasBtn));
    PilRowE = Named(new QLineEdit, "PilRowE");
    form->addRow(QStringLiteral("Код в форме:"), PilRowE);
    auto* fragment = Named(new QGroupBox(QStringLiteral("Фрагмент:")), "FragmentG");
    auto* fragmentForm = new QFormLayout(fragment);
    PilC1E = Named(new QLineEdit, "PilC1E");
    PilC2E = Named(new QLineEdit, "PilC2E");
    PilCxE = Named(new QLineEdit, "PilCxE");
    fragmentForm->addRow(QStringLiteral("От позиции:"), PilC1E);
    fragmentForm->addRow(QStringLiteral("До позиции:"), PilC2E);
    fragmentForm->addRow(QStringLiteral("Пропустить символ:"), PilCxE);
    form->addRow(fragment);
    auto* words = Named(new QGroupBox(QStringLiteral("Признаки распознавания:")), "WordsG");
    auto* wordsForm = new QFormLayout(words);
    Word1E = Named(new QLineEdit, "Word1E");
    Word2E = Named(new QLineEdit, "Word2E");
    wordsForm->addRow(QStringLiteral("Метка 1:"), Word1E);
    wordsForm->addRow(QStringLiteral("Метка 2:"), Word2E);
    form->addRow(words);
    main->addLayout(form);
    main->addLayout(Buttons(this, OKBtn, CancelBtn));

    Binder()
        .Bind(PilNoE, FUdi, QStringLiteral("PIL_NO"))
        .Bind(PilPasNoE, FUdi, QStringLiteral("PIL_PAS_NO"))
        .Bind(PilRowE, FUdi, QStringLiteral("PIL_ROW"))
        .Bind(PilC1E, FUdi, QStringLiteral("PIL_C1"))
        .Bind(PilC2E, FUdi, QStringLiteral("PIL_C2"))
        .Bind(PilCxE, FUdi, QStringLiteral("PIL_CX"))
        .Bind(Word1E, FUdi, QStringLiteral("PIL_WORD1"))
        .Bind(Word2E, FUdi, QStringLiteral("PIL_WORD2"));
    // The parameter is changed only through the picker, since both its key box and its name box
    // are read-only.
    connect(PasBtn, &QPushButton::clicked, this, [this] {
        PickParameterInto(this, FUdi, QStringLiteral("PIL_PAS_NO"), PilPasNoE, PasNameE);
    });
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    LocalizeForm(this);
}

TPilForm::~TPilForm() = default;

// For a new row the key of the owning form comes from ParsDefaults().NewFormRowPliNo, which the
// caller sets beforehand. It has no control in the dialog, so the field is written directly, ahead
// of the base class.
void TPilForm::showEvent(QShowEvent* event)
{
    if (Tag == 1) {
        FUdi->FieldByName(QStringLiteral("PIL_PLI_NO")).SetValue(ParsDefaults().NewFormRowPliNo);
        ParsDefaults().NewFormRowPliNo = 0;
    }
    TEditorForm::showEvent(event);
    // The record holds only the parameter's key. Its name has no binding and is looked up here,
    // and Validate() relies on it.
    PasNameE->setText(GetParameterName(FUdi->FieldByName(QStringLiteral("PIL_PAS_NO")).AsFloat()));
}

bool TPilForm::Validate()
{
    // A blank name means that no parameter was picked, or that none was found for the stored key.
    // The code in the form, the fragment and the marks may stay empty.
    if (PasNameE->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("Введите все поля. Для отказа от ввода нажмите <Отмена>"));
        return false;
    }
    return true;
}

// --- the template value --------------------------------------------------------------------------

TPrvForm::TPrvForm(QWidget* parent, TQuery* udi)
    : TEditorForm(parent), FUdi(udi ? udi : &UdiDM()->Query(QStringLiteral("UdiPrvQuery"))),
      FPasNo(ParsDefaults().CurrentParameterNo)
{
    // The parameter's number was taken from ParsDefaults().CurrentParameterNo as the dialog was
    // created, so the caller must set it before that. It decides the type, and the type decides
    // which controls exist; changing the default later has no effect on this dialog.
    setObjectName(QStringLiteral("PrvForm"));
    setWindowTitle(QStringLiteral("Значение параметра / шаблонной записи"));
    const QVariantMap key{{QStringLiteral("No"), FPasNo}};
    const QString name =
        SelectStr(QStringLiteral("select PAS_NAME from PARAMETERS where PAS_NO = :No"), key);
    FType = SelectInt(QStringLiteral("select PAS_TYPE from PARAMETERS where PAS_NO = :No"), key);
    auto* main = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    ParameterE = Named(new QLineEdit(name), "ParameterE");
    ParameterE->setReadOnly(true);
    head->addRow(QStringLiteral("Параметр:"), ParameterE);
    PrvCodeE = Named(new QLineEdit, "PrvCodeE");
    head->addRow(QStringLiteral("Код:"), PrvCodeE);
    main->addLayout(head);
    Binder().Bind(PrvCodeE, FUdi, QStringLiteral("PRV_CODE"));

    auto* group =
        Named(new QGroupBox(FType == 1 ? QStringLiteral("Значение - строка (до 256 символов):")
                                       : QStringLiteral("Значение:")),
              "ValueG");
    auto* groupBox = new QVBoxLayout(group);
    // Builds only the editor that suits the type. showEvent() and OpenRtfFile() test the editor
    // pointers, so those that are not created here have to be null.
    switch (FType) {
    case 1:
        ValStrE = Named(new QPlainTextEdit, "ValStrE");
        groupBox->addWidget(ValStrE);
        Binder().Bind(ValStrE, FUdi, QStringLiteral("PRV_VALSTR"));
        break;
    case 2: {
        auto* form = new QFormLayout;
        TitleE = Named(new QLineEdit, "TitleE");
        form->addRow(QStringLiteral("Титул:"), TitleE);
        groupBox->addLayout(form);
        UnderlineCaptions({TitleE});
        auto* tools = new QHBoxLayout;
        OpenBtn = Named(new QPushButton(QStringLiteral("Открыть...")), "OpenBtn");
        OpenBtn->setToolTip(QStringLiteral("Открыть файл БЕЗ ЗАПОЛНЕНИЯ шаблонных полей"));
        SaveAsBtn = Named(new QPushButton(QStringLiteral("Сохранить как...")), "SaveAsBtn");
        auto* fieldBtn = Named(new QPushButton(QStringLiteral("Шаблонное поле 1...")), "FieldBtn");
        fieldBtn->setToolTip(QStringLiteral("Вставить шаблонное поле"));
        auto* previewBtn = Named(new QPushButton(QStringLiteral("Просмотр")), "PreviewBtn");
        auto* printBtn = Named(new QPushButton(QStringLiteral("Печать")), "PrintBtn");
        for (QPushButton* b : {OpenBtn, SaveAsBtn, fieldBtn, previewBtn, printBtn})
            tools->addWidget(b);
        tools->addStretch(1);
        groupBox->addLayout(tools);
        Editor = Named(new TRichEditor, "Editor");
        Editor->SetPrintTitle(name);
        Editor->SetFileFolder(UserTemplatesDir);
        groupBox->addWidget(Editor, 1);
        // For the large text type PRV_VALSTR holds the title, while the formatted text goes to
        // PRV_VALLONG. For type 1 the same PRV_VALSTR holds the value itself.
        Binder().Bind(TitleE, FUdi, QStringLiteral("PRV_VALSTR"));
        Editor->Bind(Binder(), FUdi, QStringLiteral("PRV_VALLONG"));
        connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenRtfFile(); });
        // The parameter's name is captured by value because it is a local of the constructor. It
        // only proposes a file name; an empty answer means the dialog was cancelled, and nothing
        // is saved.
        connect(SaveAsBtn, &QPushButton::clicked, this, [this, name] {
            const QString file = Dialogs().SaveFileName(
                QStringLiteral("Сохранить как"),
                QDir(UserTemplatesDir).filePath(name + QStringLiteral(" - копия.rtf")),
                QStringLiteral("Rich Text Format Files (*.rtf);;RichView Format Files (*.rvf)"));
            if (!file.isEmpty())
                Editor->SaveRtfFile(file);
        });
        connect(fieldBtn, &QPushButton::clicked, Editor, &TRichEditor::InsertField);
        connect(previewBtn, &QPushButton::clicked, Editor, &TRichEditor::Preview);
        connect(printBtn, &QPushButton::clicked, Editor, &TRichEditor::Print);
        break;
    }
    case 3: {
        auto* form = new QFormLayout;
        NumberE = Named(new QLineEdit, "NumberE");
        form->addRow(QStringLiteral("Число:"), NumberE);
        groupBox->addLayout(form);
        Binder().Bind(NumberE, FUdi, QStringLiteral("PRV_VALNUM"));
        break;
    }
    case 4: {
        auto* row = new QHBoxLayout;
        DateE = Named(new QLineEdit, "DateE");
        CalendarBtn = Named(new QPushButton(QStringLiteral("...")), "CalendarBtn");
        CalendarBtn->setToolTip(QStringLiteral("Календарь"));
        row->addWidget(new QLabel(QStringLiteral("Дата:")));
        row->addWidget(DateE, 1);
        row->addWidget(CalendarBtn);
        groupBox->addLayout(row);
        Binder().BindDate(DateE, FUdi, QStringLiteral("PRV_VALDATE"));
        connect(CalendarBtn, &QPushButton::clicked, this, [this] {
            // The calendar opens at the date typed so far, or at today when the text is not a date
            // in the form dd.MM.yyyy. The pick is written back in that same form, so opening the
            // calendar again finds it.
            const QDate typed = QDate::fromString(DateE->text(), QStringLiteral("dd.MM.yyyy"));
            PickDateForm()->SetDate(typed.isValid() ? typed : QDate::currentDate());
            if (ShowModal(PickDateForm()) != QDialog::Accepted)
                return;
            DateE->setText(PickDateForm()->GetDate().toString(QStringLiteral("dd.MM.yyyy")));
            // The text was set from code and not typed, so it is stored into the record
            // explicitly.
            Binder().Store();
            SetChanged(true);
        });
        break;
    }
    // Reached for the heading types and any other number outside 1 to 4: they have no value to
    // edit, so a note takes the editor's place.
    default:
        NoTypeL = Named(new QLabel(QStringLiteral("Тип параметра не определен.")), "NoTypeL");
        groupBox->addWidget(NoTypeL);
        break;
    }
    main->addWidget(group, 1);

    auto* panel = new QHBoxLayout;
    ViewTextB = Named(new QCheckBox(QStringLiteral("Текст")), "ViewTextB");
    ViewTableB = Named(new QCheckBox(QStringLiteral("Таблица")), "ViewTableB");
    PrvTypeZB = Named(new QCheckBox(QStringLiteral("Показывать в записях")), "PrvTypeZB");
    panel->addWidget(ViewTextB);
    panel->addWidget(ViewTableB);
    panel->addWidget(PrvTypeZB);
    main->addLayout(panel);
    main->addLayout(Buttons(this, OKBtn, CancelBtn));
    Binder().Bind(PrvTypeZB, FUdi, QStringLiteral("PRV_TYPEZ"), QStringLiteral("Z"),
                  QStringLiteral("-"));
    // The same rule as in the parameter and form dialogs, applied to PRV_VIEW.
    auto setView = [this] {
        if (FShowing)
            return;
        TField view = FUdi->FieldByName(QStringLiteral("PRV_VIEW"));
        view.SetValue(ViewOf(ViewTextB, ViewTableB, view.AsInteger()));
        SetChanged(true);
    };
    connect(ViewTextB, &QCheckBox::toggled, this, setView);
    connect(ViewTableB, &QCheckBox::toggled, this, setView);
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    // The rich text editor and its tool row need more room than the single-line editors.
    if (FType == 2)
        resize(800, 600);
    LocalizeForm(this);
}

TPrvForm::~TPrvForm() = default;

// A new value is tied to its parameter through PRV_PAR_NO, which no control shows, and takes its
// view and record marks from ParsDefaults(). These are written before the base class runs; the
// view boxes are filled after it.
void TPrvForm::showEvent(QShowEvent* event)
{
    FShowing = true;
    if (Tag == 1) {
        FUdi->FieldByName(QStringLiteral("PRV_PAR_NO")).SetValue(FPasNo);
        FUdi->FieldByName(QStringLiteral("PRV_TYPEZ")).SetValue(ParsDefaults().NewValueTypeZ);
        FUdi->FieldByName(QStringLiteral("PRV_VIEW")).SetValue(ParsDefaults().NewValueView);
    }
    TEditorForm::showEvent(event);
    ShowView(FUdi->FieldByName(QStringLiteral("PRV_VIEW")).AsInteger(), ViewTextB, ViewTableB);
    SetChanged(false);
    FShowing = false;
    // Puts the cursor into the editor that the constructor built for this type. For the large text
    // it goes to the text and not to the title; with no editor the focus is left alone.
    if (ValStrE)
        ValStrE->setFocus();
    else if (Editor)
        Editor->Editor()->setFocus();
    else if (NumberE)
        NumberE->setFocus();
    else if (DateE)
        DateE->setFocus();
}

// Replaces the editor's text with an RTF file, the given one or one asked for. Returns false when
// the value is not a large text, when the question is cancelled, when the suffix is wrong or when
// loading fails; true means the text was loaded and the form marked changed.
bool TPrvForm::OpenRtfFile(const QString& given)
{
    if (!Editor)
        return false;
    const QString file =
        !given.isEmpty()
            ? given
            : Dialogs().OpenFileName(QStringLiteral("Открыть из файла"), UserTemplatesDir,
                                     QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files "
                                                    "(*.TXT *.txt)"));
    if (file.isEmpty())
        return false;
    // The suffix is compared in upper case, so "letter.Rtf" passes. Any other suffix is refused
    // before the editor is cleared, which leaves the present text as it was.
    if (QFileInfo(file).suffix().toUpper() != QStringLiteral("RTF")) {
        ShowWarning(QStringLiteral("Выбранный файл не является файлом формата RTF."));
        return false;
    }
    Editor->Editor()->clear();
    if (!Editor->LoadRtfFile(file))
        return false;
    // A title already entered is kept; a blank one is taken from the file name without its last
    // suffix, so "plan.2.rtf" gives "plan.2". It is set from code, hence the explicit Store().
    if (TitleE->text().trimmed().isEmpty()) {
        TitleE->setText(QFileInfo(file).completeBaseName());
        Binder().Store();
    }
    SetChanged(true);
    return true;
}

// Besides checking, this copies the text of a number or a date into PRV_VALSTR, next to the bound
// PRV_VALNUM or PRV_VALDATE. PRV_VALSTR thus has a readable text for those types too, as it has
// the string for type 1 and the title for type 2.
bool TPrvForm::Validate()
{
    if (FType == 3)
        FUdi->FieldByName(QStringLiteral("PRV_VALSTR")).SetValue(NumberE->text());
    else if (FType == 4)
        FUdi->FieldByName(QStringLiteral("PRV_VALSTR")).SetValue(DateE->text());
    else if (FType == 2 && TitleE->text().trimmed().isEmpty()) {
        ShowWarning(
            QStringLiteral("Заполните титул записи. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    return true;
}

// --- the Excel form ------------------------------------------------------------------------------

namespace {

// A small sheet with the report's start cell in red.
class TStartCellPicture : public QWidget
{
public:
    // Keeps pointers to the two edits without owning them and reads them on every paint, so they
    // must live as long as the picture is shown. textChanged also fires when the text is set from
    // code, so the picture follows a loaded record as well as typing.
    TStartCellPicture(QLineEdit* row, QLineEdit* column) : FRow(row), FColumn(column)
    {
        // Seven columns of 14 pixels and seven rows of 10, plus one pixel each way for the closing
        // grid line: 99 by 71. The loops and the cell below use the same numbers and have to
        // change with them.
        setFixedSize(7 * 14 + 1, 7 * 10 + 1);
        connect(row, &QLineEdit::textChanged, this, [this] { update(); });
        connect(column, &QLineEdit::textChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::gray);
        for (int c = 0; c <= 7; ++c)
            p.drawLine(c * 14, 0, c * 14, height());
        for (int r = 0; r <= 7; ++r)
            p.drawLine(0, r * 10, width(), r * 10);
        // Keeps the mark inside the small sheet: empty text reads as 0 and is shown at 1, and a
        // start in row 12 is shown in row 7. Only the picture is limited, not the stored value.
        const int row = qBound(1, FRow->text().toInt(), 7);
        const int column = qBound(1, FColumn->text().toInt(), 7);
        // Fills the inside of the cell and leaves the grid lines visible. Row 3, column 2 gives a
        // rectangle at x = 15, y = 21, 13 pixels wide and 9 high, between the lines at 14 and 28
        // and at 20 and 30.
        p.fillRect(QRect((column - 1) * 14 + 1, (row - 1) * 10 + 1, 13, 9), Qt::red);
    }

private:
    QLineEdit* FRow;
    QLineEdit* FColumn;
};

void AllFieldsMessage()
{
    ShowWarning(QStringLiteral("Введите все поля. Для отказа от ввода нажмите <Отмена>"));
}

} // namespace

TEreForm::TEreForm(QWidget* parent, TQuery* udi)
    : TEditorForm(parent), FUdi(udi ? udi : &UdiDM()->Query(QStringLiteral("UdiEreQuery")))
{
    // As in the form row dialog, the query comes from the caller or, by default, from UdiDM(), and
    // is only pointed to.
    setObjectName(QStringLiteral("EreForm"));
    setWindowTitle(QStringLiteral("Форма Excel"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EreNoE = Named(new QLineEdit, "EreNoE");
    EreNoE->setReadOnly(true);
    form->addRow(QStringLiteral("ID:"), EreNoE);
    EreCodeE = Named(new QLineEdit, "EreCodeE");
    form->addRow(QStringLiteral("Код:"), EreCodeE);
    EreNameE = Named(new QLineEdit, "EreNameE");
    form->addRow(QStringLiteral("Наименование:"), EreNameE);
    EreFileE = Named(new QLineEdit, "EreFileE");
    form->addRow(QStringLiteral("Файл Excel для экспорта:"), EreFileE);
    main->addLayout(form);
    auto* start = Named(new QGroupBox(QStringLiteral("Начало отчета ")), "StartG");
    auto* startBox = new QHBoxLayout(start);
    auto* startForm = new QFormLayout;
    RowStartE = Named(new QLineEdit, "RowStartE");
    ColStartE = Named(new QLineEdit, "ColStartE");
    for (QLineEdit* e : {RowStartE, ColStartE})
        e->setValidator(new QIntValidator(0, 99999, e));
    startForm->addRow(QStringLiteral("Строка:"), RowStartE);
    startForm->addRow(QStringLiteral("Столбец:"), ColStartE);
    startBox->addLayout(startForm);
    // Needs both edits to exist already, because its constructor connects to them.
    StartPicture = new TStartCellPicture(RowStartE, ColStartE);
    StartPicture->setObjectName(QStringLiteral("StartPicture"));
    startBox->addWidget(StartPicture);
    main->addWidget(start);
    main->addLayout(Buttons(this, OKBtn, CancelBtn));
    Binder()
        .Bind(EreNoE, FUdi, QStringLiteral("ERE_NO"))
        .Bind(EreCodeE, FUdi, QStringLiteral("ERE_CODE"))
        .Bind(EreNameE, FUdi, QStringLiteral("ERE_NAME"))
        .Bind(EreFileE, FUdi, QStringLiteral("ERE_FILE"))
        .Bind(RowStartE, FUdi, QStringLiteral("ERE_ROW_START"))
        .Bind(ColStartE, FUdi, QStringLiteral("ERE_COL_START"));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    LocalizeForm(this);
}

TEreForm::~TEreForm() = default;

// The name and the workbook file are required; the code and the start cell may stay empty.
bool TEreForm::Validate()
{
    if (EreNameE->text().trimmed().isEmpty() || EreFileE->text().trimmed().isEmpty()) {
        AllFieldsMessage();
        return false;
    }
    // The workbook is looked for in the templates folder and never outside it.
    const QString folder = PreDM() ? PreDM()->TemplatesDir : QString();
    QString path;
    // ConfinedPath() is asked only whether the name stays inside the folder; the path it works out
    // is not used further here. Surrounding blanks are ignored for the check.
    if (!folder.isEmpty() && !ConfinedPath(folder, EreFileE->text().trimmed(), path)) {
        ShowWarning(QStringLiteral("Укажите имя файла в папке шаблонов, без пути к другой папке."));
        return false;
    }
    return true;
}

// --- the cell of an Excel form -------------------------------------------------------------------

TEpaForm::TEpaForm(QWidget* parent, TQuery* udi)
    : TEditorForm(parent), FUdi(udi ? udi : &UdiDM()->Query(QStringLiteral("UdiEpaQuery")))
{
    setObjectName(QStringLiteral("EpaForm"));
    setWindowTitle(QStringLiteral("Параметр в отчете Excel"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EpaNoE = Named(new QLineEdit, "EpaNoE");
    EpaNoE->setReadOnly(true);
    form->addRow(QStringLiteral("ID epa_no:"), EpaNoE);
    EpaPasNoE = Named(new QLineEdit, "EpaPasNoE");
    // Here the key can be typed as well as picked, so it is limited to whole numbers of up to nine
    // digits.
    EpaPasNoE->setValidator(new QIntValidator(0, 999999999, EpaPasNoE));
    form->addRow(QStringLiteral("ID пар:"), EpaPasNoE);
    form->addRow(QStringLiteral("Параметр:"), ParameterRow(PasNameE, PasBtn));
    EpaRowE = Named(new QLineEdit, "EpaRowE");
    EpaColE = Named(new QLineEdit, "EpaColE");
    for (QLineEdit* e : {EpaRowE, EpaColE})
        e->setValidator(new QIntValidator(0, 99999, e));
    form->addRow(QStringLiteral("Строка:"), EpaRowE);
    form->addRow(QStringLiteral("Столбец:"), EpaColE);
    main->addLayout(form);
    main->addLayout(Buttons(this, OKBtn, CancelBtn));
    Binder()
        .Bind(EpaNoE, FUdi, QStringLiteral("EPA_NO"))
        .Bind(EpaPasNoE, FUdi, QStringLiteral("EPA_PAS_NO"))
        .Bind(EpaRowE, FUdi, QStringLiteral("EPA_ROW"))
        .Bind(EpaColE, FUdi, QStringLiteral("EPA_COL"));
    // The picker fills the key and the name together, so the lookup for a typed key is not needed
    // after it.
    connect(PasBtn, &QPushButton::clicked, this, [this] {
        PickParameterInto(this, FUdi, QStringLiteral("EPA_PAS_NO"), EpaPasNoE, PasNameE);
    });
    // A typed key shows its parameter's name.
    connect(EpaPasNoE, &QLineEdit::editingFinished, this,
            [this] { PasNameE->setText(GetParameterName(EpaPasNoE->text().toDouble())); });
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    LocalizeForm(this);
}

TEpaForm::~TEpaForm() = default;

void TEpaForm::showEvent(QShowEvent* event)
{
    // A new cell belongs to the Excel form named in ParsDefaults().CurrentExcelFormNo, which the
    // caller sets before the dialog is shown. No control shows this key.
    if (Tag == 1)
        FUdi->FieldByName(QStringLiteral("EPA_ERE_NO")).SetValue(ParsDefaults().CurrentExcelFormNo);
    TEditorForm::showEvent(event);
    // The name is not bound, so it is looked up from the stored key once the base class has run.
    PasNameE->setText(GetParameterName(FUdi->FieldByName(QStringLiteral("EPA_PAS_NO")).AsFloat()));
}

bool TEpaForm::Validate()
{
    // The column and a parameter with a name are required, while the row may stay empty. Checking
    // the name and not the key also turns away a typed number whose lookup gave no name.
    if (EpaColE->text().trimmed().isEmpty() || PasNameE->text().trimmed().isEmpty()) {
        AllFieldsMessage();
        return false;
    }
    return true;
}
