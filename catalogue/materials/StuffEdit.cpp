/*
 * Runs the editors for one material and for one group, from filling the fields to storing the
 * result. EditStuff hands TStfForm a working copy; the constructor loads it into the widgets,
 * Collect reads them back on OK and StuffStoreRefusal judges the outcome. Only dialog result 1
 * leads to a write, and FChanged decides between 1 and 2, so code that alters a field on the
 * user's behalf has to set it. The edit memory carries the last unit and a proposed name between
 * openings. The group editor is a small dialog built inside one function and uses the same result
 * codes.
 */
#include "catalogue/materials/StuffEdit.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/EditorParts.h"
#include "catalogue/ListParts.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/RequiredFields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using CatalogueSql::Str;

// A list of keys and names with one item for "none" (key 0): the list's own row 0 where it has one
// (the units' system row "-"), else an empty item first.
void FillCombo(TDatabase& db, QComboBox* cb, const QString& sql, qint64 current)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.Open();
    // The statement must select the key first and the name second. The key travels as item data,
    // which Collect reads back.
    for (; !q.Eof(); q.Next())
        cb->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
    // After this an item with key 0 is sure to exist, which the fallback below relies on.
    if (cb->findData(qint64(0)) < 0)
        cb->insertItem(0, QString(), qint64(0));
    // A key that is not in the list, such as a unit deleted since, selects the "none" item. For
    // the required unit and currency the user then has to choose again, as StuffStoreRefusal
    // rejects key 0.
    const int i = cb->findData(current);
    cb->setCurrentIndex(i < 0 ? cb->findData(qint64(0)) : i);
}

// Two decimals with a point, so 12.5 shows as "12.50". A price that was not entered shows as an
// empty field, not as "0.00".
QString Money(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 2) : QString();
}

// Touches the first character only: "aspirin forte" becomes "Aspirin forte". The parameter is a
// copy, so the caller's string stays as it was.
QString FirstUpper(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

qint64 NewStuffCurrency()
{
    // As the price list's new prices: the catalogue's own rouble while the setting is empty.
    const TPreDM* pre = PreDM();
    // Falls back when there is no settings object as well as when its number is 0 or less. The
    // result is only a preselection: FillCombo shows "none" if no such currency exists.
    return pre && pre->CalcCurNo > 0 ? qint64(pre->CalcCurNo) : 100;
}

double GeneralVatRate()
{
    TPreDM* pre = PreDM();
    // The order matters: each test makes the next one possible, and the field is read only when
    // the query is open, has a row and contains the column. Otherwise the rate is 0.
    if (!pre || !pre->TabPreQuery().Active() || pre->TabPreQuery().IsEmpty() ||
        !pre->TabPreQuery().HasField(QStringLiteral("PRE_NDS")))
        return 0;
    return pre->TabPreQuery().FieldByName(QStringLiteral("PRE_NDS")).AsFloat();
}

TStuffCaptions StuffCaptionsOf(const QString& profileCode)
{
    // The captions are filled by position: title, form, group, article. Both branches have to keep
    // that order.
    if (StuffTradeProfile(profileCode))
        return {Str("Материал | Оборудование"), Str("Товарная форма:"), Str("Товарная группа:"),
                Str("Артикул:")};
    return {Str("Материал | Препарат | Оборудование"), Str("Лекарственная форма:"),
            Str("Фарм. группа:"), Str("Регистрационный номер:")};
}

// Builds the widgets, fills them from the record and only then connects the handlers that would
// take filling for editing. FRecord is the working copy that EditStuff stores afterwards, so
// whatever Collect writes there is what reaches the database.
TStfForm::TStfForm(TDatabase& db, TStuffRecord& record, TStuffEditMemory& memory, QWidget* parent)
    : QDialog(parent), FDb(db), FRecord(record), FMemory(memory)
{
    const TStuffCaptions captions = StuffCaptionsOf(ProfileCode);
    setObjectName(QStringLiteral("StfForm"));
    setWindowTitle(captions.Title);
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* form = new QFormLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(form, 3);
    columns->addLayout(right, 2);
    layout->addLayout(columns);
    // The required fields have underlined captions.
    const auto required = [this](const char* label) {
        return Underlined(new QLabel(Str(label), this));
    };
    // Creates a text field and ties it to FChanged. textEdited fires for typing but not for
    // setText, so loading a value does not count as a change. With a null layout no row is added,
    // and the caller places the field beside a label or unit of its own.
    auto edit = [this](QFormLayout* into, const char* name, const QString& label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (into)
            into->addRow(label, e);
        connect(e, &QLineEdit::textEdited, this, [this] { FChanged = true; });
        return e;
    };
    NameE = edit(nullptr, "NameE", QString());
    form->addRow(required("Торговое наименование:"), NameE);
    FullNameE = edit(form, "FullNameE", Str("Полное наименование:"));
    LatE = edit(form, "LatE", Str("Международное наименование, лат:"));
    RusE = edit(form, "RusE", Str("рус:"));
    // Shows the maker's name only. The key lives in FRecord.OrgNo, which PickOrg sets and Collect
    // leaves alone.
    OrgE = ReadOnlyEdit(this, "OrgE");
    OrgBtn = DialogButton(this, "OrgBtn", QStringLiteral("..."));
    OrgBtn->setToolTip(Str("Выбор организации"));
    auto* org = new QHBoxLayout;
    org->addWidget(OrgE, 1);
    org->addWidget(OrgBtn);
    form->addRow(Str("Производитель:"), org);
    ArticulE = edit(form, "ArticulE", captions.Articul);
    CodeE = edit(form, "CodeE", Str("Код АТХ:"));
    NotesE = edit(form, "NotesE", Str("Дополнительная информация:"));
    auto* lec = new QGroupBox(Str("Форма выпуска"), this);
    auto* lf = new QFormLayout(lec);
    LecFormE = edit(lf, "LecFormE", captions.LecForm);
    LecGroupE = edit(lf, "LecGroupE", captions.LecGroup);
    SizingE = edit(lf, "SizingE", Str("Форма выпуска:"));
    DosageE = edit(lf, "DosageE", Str("Дозировка:"));
    form->addRow(lec);

    auto* idForm = new QFormLayout;
    IdE = ReadOnlyEdit(this, "IdE");
    // A new material has no key yet; it is drawn in StoreStuff, after this form has closed.
    IdE->setText(record.No ? QString::number(record.No) : QString());
    idForm->addRow(Str("ID :"), IdE);
    UnitCB = new QComboBox(this);
    UnitCB->setObjectName(QStringLiteral("UnitCB"));
    idForm->addRow(required("Ед. измерения:"), UnitCB);
    right->addLayout(idForm);
    auto* prices = new QGroupBox(Str("Средневзвешенная цена:"), this);
    auto* pf = new QFormLayout(prices);
    PrcE = edit(pf, "PrcE", Str("Цена без НДС:"));
    PriceE = edit(nullptr, "PriceE", QString());
    pf->addRow(required("Цена с НДС:"), PriceE);
    NdsE = edit(nullptr, "NdsE", QString());
    auto* nds = new QHBoxLayout;
    nds->addWidget(NdsE);
    nds->addWidget(new QLabel(QStringLiteral("%"), this));
    pf->addRow(Str("НДС:"), nds);
    CurrencyCB = new QComboBox(this);
    CurrencyCB->setObjectName(QStringLiteral("CurrencyCB"));
    pf->addRow(required("Валюта:"), CurrencyCB);
    DownBtn = new QPushButton(Str("Пересчитать все сверху вниз"), this);
    DownBtn->setObjectName(QStringLiteral("DownBtn"));
    UpBtn = new QPushButton(Str("Пересчитать все снизу вверх"), this);
    UpBtn->setObjectName(QStringLiteral("UpBtn"));
    pf->addRow(DownBtn);
    pf->addRow(UpBtn);
    right->addWidget(prices);
    auto* mins = new QGroupBox(Str("Минимальные остатки "), this);
    auto* mf = new QFormLayout(mins);
    QList<QLabel*> unitLabels;
    // Adds a number field with a label for the unit behind it. The label is remembered in the list
    // so that all of them can follow the unit box.
    const auto minimum = [&](const char* name, const char* label) {
        QLineEdit* e = edit(nullptr, name, QString());
        auto* unit = new QLabel(this);
        unitLabels << unit;
        auto* row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(unit);
        mf->addRow(Str(label), row);
        return e;
    };
    MinDivE = minimum("MinDivE", "На складе:");
    MinDocE = minimum("MinDocE", "У персоны:");
    MinCabE = minimum("MinCabE", "В помещении:");
    MinPlaE = minimum("MinPlaE", "На рабочем месте:");
    right->addWidget(mins);
    right->addStretch(1);

    layout->addWidget(new QLabel(Str("Внешний вид"), this));
    PicE = new QTextEdit(this);
    PicE->setObjectName(QStringLiteral("PicE"));
    PicE->setMinimumHeight(90);
    layout->addWidget(PicE, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(Str("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Str("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    // No = 0 marks a new material, here as in StoreStuff. It selects the defaults below instead of
    // stored values.
    const bool insert = FRecord.No == 0;
    FillCombo(db, CurrencyCB,
              QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CUR_DENOTE"),
              insert ? NewStuffCurrency() : FRecord.CurrencyNo);
    // A new material starts with the unit confirmed last, which saves choosing it again when
    // several are entered in a row.
    FillCombo(db, UnitCB,
              QStringLiteral("select UNIT_NO, UNIT_DENOTE from UNITS order by UNIT_DENOTE"),
              insert ? FMemory.LastUnitNo : FRecord.UnitNo);
    // Up to 15 significant digits without padding, so 2.5 stays "2.5" and 0.125 is not cut to two
    // decimals as Money would do.
    const auto number = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'g', 15) : QString();
    };
    // The price starts as "0" because it is required and 0 counts as entered. The remaining fields
    // keep their empty state.
    if (insert) {
        NameE->setText(FirstUpper(FMemory.InitialName));
        NdsE->setText(QString::number(CurrentVatRate()));
        PriceE->setText(QStringLiteral("0"));
    } else {
        NameE->setText(FRecord.Name);
        FullNameE->setText(FRecord.FullName);
        LatE->setText(FRecord.NameLat);
        RusE->setText(FRecord.NameRus);
        ArticulE->setText(FRecord.Articul);
        CodeE->setText(FRecord.Code);
        NotesE->setText(FRecord.Notes);
        LecFormE->setText(FRecord.LecForm);
        LecGroupE->setText(FRecord.LecGroup);
        SizingE->setText(FRecord.Sizing);
        DosageE->setText(FRecord.Dosage);
        PrcE->setText(Money(FRecord.PriceWithoutVat));
        PriceE->setText(Money(FRecord.Price));
        // A material without a rate shows the general one. Collect reads the field like any other,
        // so storing the form makes that rate the material's own.
        NdsE->setText(FRecord.Vat ? QString::number(*FRecord.Vat)
                                  : QString::number(GeneralVatRate()));
        MinDivE->setText(number(FRecord.MinDiv));
        MinDocE->setText(number(FRecord.MinDoc));
        MinCabE->setText(number(FRecord.MinCab));
        MinPlaE->setText(number(FRecord.MinPla));
        if (!FRecord.Pic.isEmpty())
            BlobToRichText(FRecord.Pic, PicE->document());
        OrgE->setText(CatalogueSql::Value(db,
                                          // Organisation 0 stands for none: no maker.
                                          QStringLiteral("select ORG_NAME from ORGANIZATIONS "
                                                         "where (ORG_NO = :No) and (ORG_NO <> 0)"),
                                          {{QStringLiteral("No"), FRecord.OrgNo}})
                          .toString());
    }
    // The label list is captured by value, because it is a local of the constructor while the
    // handler lives as long as the form. With "none" selected the labels are blank, so the dash of
    // the units' own row 0 does not appear behind the numbers.
    const auto showUnit = [this, unitLabels] {
        for (QLabel* l : unitLabels)
            l->setText(UnitCB->currentData().toLongLong() != 0 ? UnitCB->currentText() : QString());
    };
    // The first call is made by hand, since the unit was selected before the handler is connected.
    showUnit();
    connect(UnitCB, &QComboBox::currentIndexChanged, this, showUnit);
    // Unlike textEdited, textChanged also fires when code changes the document, so it is connected
    // after the picture text has been loaded.
    connect(PicE, &QTextEdit::textChanged, this, [this] { FChanged = true; });
    // Tells whether the trade name is the user's own. While it is false, typing in the full name
    // fills the trade name too; a loaded or proposed name switches that off from the start.
    FNameTyped = !FRecord.Name.isEmpty() || !FMemory.InitialName.isEmpty();
    // Every text field takes no more than its column holds.
    const std::pair<QLineEdit*, const char*> textColumns[] = {
        {NameE, "STUFF_NAME"},          {FullNameE, "STUFF_NAME_FULL"}, {LatE, "STUFF_NAME_LAT"},
        {RusE, "STUFF_NAME_RUS"},       {ArticulE, "STUFF_ARTICUL"},    {CodeE, "STUFF_CODE"},
        {NotesE, "STUFF_NOTES"},        {LecFormE, "STUFF_LEC_FORM"},   {LecGroupE, "STUFF_LEC_GROUP"},
        {SizingE, "STUFF_SIZING"},      {DosageE, "STUFF_DOSAGE"}};
    for (const auto& [field, column] : textColumns)
        LimitToColumn(field, QStringLiteral("STUFF"), QLatin1String(column));
    // Clearing the trade name resets the flag, so the full name starts filling it again.
    connect(NameE, &QLineEdit::textEdited, this, [this] {
        FNameTyped = !NameE->text().isEmpty();
        CapitalizeEdit(NameE);
    });
    // Typing "aspirin" as the full name puts "Aspirin" into the trade name. The setText here does
    // not fire textEdited, so FNameTyped stays false and the copying goes on with the next letter.
    connect(FullNameE, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!FNameTyped)
            NameE->setText(FirstUpper(text));
    });
    connect(UnitCB, &QComboBox::currentIndexChanged, this, [this] { FChanged = true; });
    connect(CurrencyCB, &QComboBox::currentIndexChanged, this, [this] { FChanged = true; });
    connect(OrgBtn, &QPushButton::clicked, this, &TStfForm::PickOrg);
    connect(DownBtn, &QPushButton::clicked, this, &TStfForm::RecalcDown);
    connect(UpBtn, &QPushButton::clicked, this, &TStfForm::RecalcUp);
    connect(OKBtn, &QPushButton::clicked, this, &TStfForm::OKBtnClick);
    // 2 closes without storing, the same result as OK without a change.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    // With the read-only right the form still opens for viewing, and only OK is blocked.
    OKBtn->setEnabled(!StuffReadOnly());
    // Has to stay behind all the filling above, so that from here on the flag reflects what the
    // user does.
    FChanged = false;
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1366, 768);
    // 80 percent of the free height, for instance 832 of 1040, and a width of 900 unless the
    // screen is narrower. The fixed rectangle above serves when no primary screen is reported.
    resize(std::min(900, screen.width()), int(std::lround(screen.height() * 0.8)));
}

void TStfForm::PickOrg()
{
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Org});
    if (!r.Ok)
        return; // a cancelled pick keeps the maker
    // Goes straight into the record, not through Collect. OKBtnClick takes its backup later, so a
    // refused OK does not lose the chosen maker.
    FRecord.OrgNo = qint64(r.Number(QStringLiteral("ORG_NO")));
    OrgE->setText(r.Text(QStringLiteral("ORG_NAME")));
    FChanged = true;
}

bool TStfForm::RecalcDown()
{
    // Works from the texts as they stand. If either is not a number, the price with VAT is left
    // untouched and the caller gets false.
    const auto prc = TextToFloat(PrcE->text());
    const auto nds = TextToFloat(NdsE->text());
    if (!prc || !nds) {
        ShowWarning(Str("Цена без НДС и ставка НДС должны быть числами."));
        return false;
    }
    // Called without a rounding setting, so the default 0 applies. A price of 100 with a rate of
    // 20 gives "120.00".
    PriceE->setText(QString::number(StuffPriceWithVat(*prc, *nds), 'f', 2));
    // Set by hand, because setText does not fire the textEdited handler that normally sets it.
    FChanged = true;
    return true;
}

bool TStfForm::RecalcUp()
{
    const auto price = TextToFloat(PriceE->text());
    const auto nds = TextToFloat(NdsE->text());
    // A rate of -100 is a number but leaves nothing to divide by, and StuffPriceWithoutVat would
    // throw. It is caught here and answered with the warning.
    if (!price || !nds || *nds == -100) {
        ShowWarning(Str("Цена с НДС и ставка НДС должны быть числами."));
        return false;
    }
    // The reverse of RecalcDown: 120 with a rate of 20 contains 20 of VAT and gives "100.00".
    PrcE->setText(QString::number(StuffPriceWithoutVat(*price, *nds), 'f', 2));
    FChanged = true;
    return true;
}

// Copies the widgets into FRecord and returns false at the first minimum that is not a number.
// Some minimums may have been overwritten by then, so the caller has to keep a copy to go back to,
// as OKBtnClick does.
bool TStfForm::Collect()
{
    const std::pair<QLineEdit*, std::optional<double>*> numbers[] = {{MinDivE, &FRecord.MinDiv},
                                                                     {MinDocE, &FRecord.MinDoc},
                                                                     {MinCabE, &FRecord.MinCab},
                                                                     {MinPlaE, &FRecord.MinPla}};
    for (const auto& [e, value] : numbers) {
        const QString text = e->text().trimmed();
        *value = TextToFloat(text);
        // An empty field is valid and means that no minimum is set. Only text that does not
        // convert is refused, and the focus moves to that field.
        if (!text.isEmpty() && !*value) {
            ShowWarning(Str("Неверное число: ") + text);
            e->setFocus();
            return false;
        }
    }
    FRecord.Name = NameE->text().trimmed();
    FRecord.FullName = FullNameE->text().trimmed();
    FRecord.NameLat = LatE->text().trimmed();
    FRecord.NameRus = RusE->text().trimmed();
    FRecord.Articul = ArticulE->text().trimmed();
    FRecord.Code = CodeE->text().trimmed();
    FRecord.Notes = NotesE->text().trimmed();
    FRecord.LecForm = LecFormE->text().trimmed();
    FRecord.LecGroup = LecGroupE->text().trimmed();
    FRecord.Sizing = SizingE->text().trimmed();
    FRecord.Dosage = DosageE->text().trimmed();
    FRecord.PriceWithoutVat = TextToFloat(PrcE->text());
    // Text that does not convert leaves the price empty, and StuffStoreRefusal then reports it as
    // a missing required field.
    FRecord.Price = TextToFloat(PriceE->text());
    FRecord.Vat = TextToFloat(NdsE->text());
    // The "none" item yields 0 here and for the currency, which StuffStoreRefusal treats as not
    // filled in.
    FRecord.UnitNo = UnitCB->currentData().toLongLong();
    FRecord.CurrencyNo = CurrencyCB->currentData().toLongLong();
    // An empty document is not encoded, since its markup alone would make the value non-empty. The
    // empty array lets StoreStuff write null.
    FRecord.Pic = PicE->document()->isEmpty() ? QByteArray() : RichTextToBlob(PicE->document());
    return true;
}

void TStfForm::OKBtnClick()
{
    // Repeats the condition behind the disabled button, so the handler itself does not depend on
    // the button's state.
    if (StuffReadOnly())
        return;
    // Backup for the refusals below. It holds the record before Collect, including a maker picked
    // in the meantime.
    TStuffRecord typed = FRecord;
    if (!Collect()) {
        FRecord = typed;
        return;
    }
    const QString refusal = StuffStoreRefusal(FDb, FRecord);
    // The unit is remembered also when the only objection is a duplicate, because by then the
    // required fields have passed the check. The test compares message texts, so it works only
    // while StuffStoreRefusal returns message 902 unaltered.
    if (refusal.isEmpty() || refusal == GetMes(902))
        FMemory.LastUnitNo = FRecord.UnitNo;
    if (!refusal.isEmpty()) {
        // Must come after the unit has been remembered, since it puts the earlier unit back into
        // the record. The widgets keep what was typed.
        FRecord = typed;
        ShowWarning(refusal);
        return; // the editor stays open with the record as typed
    }
    // 1 asks EditStuff to store. Confirming without a change gives 2, and no statement is run.
    done(FChanged ? 1 : 2);
}

bool EditStuff(TDatabase& db, QWidget* parent, TStuffRecord& record, TStuffEditMemory& memory)
{
    // The form edits this copy, so a cancelled dialog leaves the caller's record as it was.
    TStuffRecord work = record;
    TStfForm form(db, work, memory, parent);
    const int result = ShowModal(&form);
    // The proposed name serves one opening only and is dropped whatever the result; the remembered
    // unit stays.
    memory.InitialName.clear();
    if (result != 1)
        return false;
    StoreStuff(db, work);
    // Copied back only after the store succeeded, and with the new key in it when the material was
    // inserted. If StoreStuff throws, the caller's record is unchanged.
    record = work;
    return true;
}

// Returns the key of the stored list, or 0 when nothing was stored. `parentNo` matters only for a
// new list: 0 makes it a group, a group's key makes it a subgroup.
qint64 EditStuffList(TDatabase& db, QWidget* parent, qint64 sliNo, qint64 parentNo)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("StfListForm"));
    d.setWindowTitle(Str("Группа препаратов / материалов / оборудования"));
    auto* form = new QFormLayout(&d);
    auto* nameE = new QLineEdit(&d);
    nameE->setObjectName(QStringLiteral("NameE"));
    auto* codeE = new QLineEdit(&d);
    codeE->setObjectName(QStringLiteral("CodeE"));
    form->addRow(Str("Наименование:"), nameE);
    form->addRow(Str("Код:"), codeE);
    auto* ok = new QPushButton(Str("&OK"), &d);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = new QPushButton(Str("&Отмена"), &d);
    form->addRow(ok, cancel);
    if (sliNo) {
        TQuery q(&db);
        q.SetSql(QStringLiteral("select SLI_NAME, SLI_CODE from STFLISTS where SLI_NO = :No"));
        q.SetParam(QStringLiteral("No"), sliNo);
        q.Open();
        // If the row is gone the fields stay empty, and the name has to be typed before OK accepts
        // anything.
        if (!q.Eof()) {
            nameE->setText(q.Fields(0).AsString());
            codeE->setText(q.Fields(1).AsString());
        }
    }
    LimitToColumn(nameE, QStringLiteral("STFLISTS"), QStringLiteral("SLI_NAME"));
    LimitToColumn(codeE, QStringLiteral("STFLISTS"), QStringLiteral("SLI_CODE"));
    // Captured by reference in the handlers below, like the widgets. That holds because ShowModal
    // returns before these locals go out of scope.
    bool changed = false;
    QObject::connect(nameE, &QLineEdit::textEdited, &d, [&] {
        changed = true;
        CapitalizeEdit(nameE);
    });
    QObject::connect(codeE, &QLineEdit::textEdited, &d, [&] { changed = true; });
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        // Only the name is required; an empty code is accepted. The return keeps the dialog open
        // with the texts as typed.
        if (nameE->text().trimmed().isEmpty()) {
            ShowWarning(Str("Введите наименование группы. Для отказа от ввода нажмите "
                            "\"Отмена\""));
            return;
        }
        d.done(changed ? 1 : 2);
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, [&] { d.done(2); });
    ok->setEnabled(!StuffReadOnly());
    // Any result other than 1 counts as no change, so an OK without an edit also returns 0 and not
    // `sliNo`.
    if (ShowModal(&d) != 1)
        return 0;
    // A known key updates name and code in place and is returned as it came. Otherwise the key
    // drawn by the insert is returned, so the caller can find the new list.
    if (sliNo) {
        UpdateStuffList(db, sliNo, codeE->text().trimmed(), nameE->text().trimmed());
        return sliNo;
    }
    return InsertStuffList(db, parentNo, codeE->text().trimmed(), nameE->text().trimmed());
}
