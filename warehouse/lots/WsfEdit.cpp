/*
 * Edits one balance row, which says how much of a material is held by a store, a person, a room or
 * a place. The constructor builds the widgets and binds the plain inputs to a query of the stock
 * data module; the pick buttons write keys to that row themselves and show the matching text. On
 * showing, a new row first gets its defaults, then the names and the kind are drawn from the row.
 * Choosing another kind clears the holders that no longer apply, and Validate stores the numbers
 * and checks what the kind requires.
 */
#include "warehouse/lots/WsfEdit.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockState.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The values of WSF_GIVKRE_KIND for store, person, room and place. The index is also the radio
// button's id and the index in HolderL, so the order here, in the captions and in the label calls
// must stay the same.
const char* const KindValues[4] = {"И", "В", "К", "М"};
} // namespace

TWsfForm::TWsfForm()
{
    setObjectName(QStringLiteral("WsfForm"));
    setWindowTitle(QStringLiteral("Остаток материала или оборудования"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    layout->addLayout(top);
    DateE = AddPickRow(top, this, QStringLiteral("Дата:"), "DateE", "DateBtn",
                       QStringLiteral("Календарь"), &DateBtn);
    DateE->setReadOnly(false);
    auto* kinds = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* captions[4] = {"На складе", "У персоны", "В кабинете", "На РМ"};
    for (int i = 0; i < 4; ++i) {
        KindRB[i] = new QRadioButton(QString::fromUtf8(captions[i]), this);
        KindRB[i]->setObjectName(QStringLiteral("KindRB%1").arg(i));
        group->addButton(KindRB[i], i);
        kinds->addWidget(KindRB[i]);
    }
    layout->addLayout(kinds);
    // idClicked comes from the user's clicks only, not from setChecked, so ShowKind can set the
    // buttons without starting the clearing in KindClick.
    connect(group, &QButtonGroup::idClicked, this, &TWsfForm::KindClick);

    WarGB = new QGroupBox(QStringLiteral("Остаток на складе"), this);
    WarGB->setObjectName(QStringLiteral("WarGB"));
    auto* warForm = new QFormLayout(WarGB);
    // The label of the last row of a form, named for its holder.
    const auto holderLabel = [](QFormLayout* form, const char* name) {
        auto* label = qobject_cast<QLabel*>(
            form->itemAt(form->rowCount() - 1, QFormLayout::LabelRole)->widget());
        label->setObjectName(QLatin1String(name));
        return label;
    };
    WarE = AddPickRow(warForm, WarGB, QStringLiteral("Склад:"), "WarE", "WarBtn",
                      QStringLiteral("Выбор склада"), &WarBtn);
    // Has to follow its own row at once, because the helper takes the label of the last row; after
    // the quantity row it would pick up the wrong label.
    HolderL[0] = holderLabel(warForm, "WarL");
    DebGivE = new QLineEdit(WarGB);
    DebGivE->setObjectName(QStringLiteral("DebGivE"));
    warForm->addRow(QStringLiteral("Количество:"), DebGivE);
    layout->addWidget(WarGB);

    GivGB = new QGroupBox(QStringLiteral("Остаток на руках "), this);
    GivGB->setObjectName(QStringLiteral("GivGB"));
    auto* givForm = new QFormLayout(GivGB);
    DocE = AddPickRow(givForm, GivGB, QStringLiteral("Специалист:"), "DocE", "DocBtn",
                      QStringLiteral("Выбор специалиста"), &DocBtn);
    HolderL[1] = holderLabel(givForm, "DocL");
    CabE = AddPickRow(givForm, GivGB, QStringLiteral("Кабинет:"), "CabE", "CabBtn",
                      QStringLiteral("Выбор кабинета / помещения"), &CabBtn);
    HolderL[2] = holderLabel(givForm, "CabL");
    PlaE = new QLineEdit(GivGB);
    PlaE->setObjectName(QStringLiteral("PlaE"));
    PlaE->setMaxLength(10);
    givForm->addRow(QStringLiteral("Место:"), PlaE);
    HolderL[3] = holderLabel(givForm, "PlaL");
    GivKreE = new QLineEdit(GivGB);
    GivKreE->setObjectName(QStringLiteral("GivKreE"));
    givForm->addRow(QStringLiteral("Количество:"), GivKreE);
    layout->addWidget(GivGB);

    auto* bottom = new QFormLayout;
    layout->addLayout(bottom);
    StfE = AddPickRow(bottom, this, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Справочник материалов"), &StfBtn);
    AddPriceRow(bottom, this, QStringLiteral("СВЦ:"), PrcE, CurCB);
    TDatabase* db = OsfsDM()->Database();
    PmtCB = AddPaymentRowWithHidden(bottom, this, db, BlackCB);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;

    FillCurrencyCombo(db, CurCB);
    TQuery* q = &Q();
    // The kind and the keys of store, person, room and material are not bound here. They are
    // written to the row by the handlers, and their edits only show text, so new code that changes
    // such a key must update both.
    Binder()
        .BindDate(DateE, q, QStringLiteral("WSF_DATE"))
        .Bind(DebGivE, q, QStringLiteral("WSF_DEBGIV"))
        .Bind(GivKreE, q, QStringLiteral("WSF_GIVKRE"))
        .Bind(PlaE, q, QStringLiteral("WSF_PLA_NUM"))
        .Bind(PrcE, q, QStringLiteral("WSF_STF_PRC"))
        .Bind(CurCB, q, QStringLiteral("WSF_STF_CUR_NO"))
        .Bind(PmtCB, q, QStringLiteral("WSF_PMT_NO"));

    // A cancelled pick returns before anything is touched. Otherwise the key goes to the row, the
    // name to the edit, and the form is marked as changed; the other pick buttons work the same
    // way.
    connect(WarBtn, &QPushButton::clicked, this, [this] {
        double key = 0;
        QString name;
        if (!StockPickers().Division(key, name))
            return;
        Q().FieldByName(QStringLiteral("WSF_WAR_NO")).SetValue(key);
        WarE->setText(name);
        SetChanged(true);
    });
    connect(DocBtn, &QPushButton::clicked, this, [this] {
        // The specialists of the row's store when it has one.
        double key = 0;
        QString name;
        if (!StockPickers().DivisionPerson(
                Q().FieldByName(QStringLiteral("WSF_WAR_NO")).AsFloat(), key, name))
            return;
        Q().FieldByName(QStringLiteral("WSF_DOC_NO")).SetValue(key);
        DocE->setText(name);
        SetChanged(true);
    });
    connect(CabBtn, &QPushButton::clicked, this, [this] {
        double key = 0;
        QString code, name;
        if (!StockPickers().Cabinet(key, code, name))
            return;
        Q().FieldByName(QStringLiteral("WSF_CAB_NO")).SetValue(key);
        CabE->setText(code);
        SetChanged(true);
    });
    // Picking a material also replaces the price and the currency with those of the pick. The row
    // and the widgets are set together, because Validate later stores the price from its edit;
    // 12.5 is shown as "12.50".
    connect(StfBtn, &QPushButton::clicked, this, [this] {
        TMaterialPick pick;
        if (!StockPickers().Material(this, QString(), pick))
            return;
        TQuery& r = Q();
        r.FieldByName(QStringLiteral("WSF_STF_NO")).SetValue(pick.StfNo);
        r.FieldByName(QStringLiteral("WSF_STF_PRC")).SetValue(pick.Price);
        r.FieldByName(QStringLiteral("WSF_STF_CUR_NO")).SetValue(pick.CurNo);
        StfE->setText(pick.Name);
        PrcE->setText(QString::number(pick.Price, 'f', 2));
        SetComboKey(CurCB, pick.CurNo);
        SetChanged(true);
    });
    // The picker leaves the chosen date as text in the edit, so it is parsed from there and
    // written to the row.
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (!PickDBEditDate(DateE, false))
            return;
        Q().FieldByName(QStringLiteral("WSF_DATE")).SetValue(ParseDateText(DateE->text()));
        SetChanged(true);
    });
    // OK stores a new row as proposed (the overview's closing balances), touched or not.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (Tag == 1)
            SetChanged(true);
        OKBtnClick();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &TWsfForm::CancelBtnClick);
    LocalizeForm(this);
}

// The row lives in a query of the data module and not in the form, so all methods here read and
// change the same current row.
TQuery& TWsfForm::Q()
{
    return OsfsDM()->UdiWsfQuery();
}

// Fills a new row from the shared stock state: the date, the holder with the proposed quantity,
// the material and the payment form. It writes only to the row; ShowNames has to run afterwards to
// show the names.
void TWsfForm::ApplyNewDefaults()
{
    const TStockState& st = StockState();
    const TStockContext& c = st.Context;
    TQuery& q = Q();
    auto set = [&q](const char* field, const QVariant& v) {
        q.FieldByName(QLatin1String(field)).SetValue(v);
    };
    set("WSF_DATE", c.DocDate.isValid() ? QVariant(c.DocDate) : QVariant());
    // Writes all the holder fields at once, so a later call leaves nothing of an earlier one
    // behind.
    auto holder = [&](const char* kind, double war, double doc, double cab, const QString& pla,
                      double deb, double giv) {
        set("WSF_GIVKRE_KIND", QString::fromUtf8(kind));
        set("WSF_WAR_NO", war);
        set("WSF_DOC_NO", doc);
        set("WSF_CAB_NO", cab);
        set("WSF_PLA_NUM", pla.isEmpty() ? QVariant() : QVariant(pla));
        set("WSF_DEBGIV", deb);
        set("WSF_GIVKRE", giv);
    };
    // The four filters are tested in turn and the last one set wins: with both the store and the
    // room filter on, the row becomes kind "К" with store 0 and the on-hand quantity. With none
    // set, the kind and the holder fields are left alone.
    if (c.ByDivFilter)
        holder("И", st.LineDefaults.CurrentStore, 0, 0, QString(), c.ProposedStoreQnt, 0);
    if (c.ByDocFilter)
        holder("В", 0, c.PresetDocNo, 0, QString(), 0, c.ProposedOnHandQnt);
    if (c.ByCabFilter)
        holder("К", 0, 0, c.PresetCabNo, QString(), 0, c.ProposedOnHandQnt);
    if (c.ByPlaFilter)
        holder("М", 0, 0, 0, c.PresetPlaNum, 0, c.ProposedOnHandQnt);
    set("WSF_STF_NO", c.PresetStfNo);
    set("WSF_PMT_NO", c.PresetPmtNo);
}

// Looks up the texts for the keys in the row, so it must run after the row has its values. It ends
// with ShowKind, which enables and colours the parts for the row's kind.
void TWsfForm::ShowNames()
{
    TQuery& q = Q();
    WarE->setText(StockNames::DivisionName(q.FieldByName(QStringLiteral("WSF_WAR_NO")).AsFloat()));
    DocE->setText(StockNames::PersonName(q.FieldByName(QStringLiteral("WSF_DOC_NO")).AsFloat()));
    CabE->setText(StockNames::CabinetCode(q.FieldByName(QStringLiteral("WSF_CAB_NO")).AsFloat()));
    StfE->setText(StockNames::StuffName(q.FieldByName(QStringLiteral("WSF_STF_NO")).AsFloat()));
    SetComboKey(PmtCB, q.FieldByName(QStringLiteral("WSF_PMT_NO")).AsFloat());
    ShowKind();
}

// Draws the form from the kind stored in the row, not from the buttons, so KindClick must write
// the kind before calling it. An unknown or empty kind gives -1.
void TWsfForm::ShowKind()
{
    const QString kind = Q().FieldByName(QStringLiteral("WSF_GIVKRE_KIND")).AsString();
    int chosen = -1;
    for (int i = 0; i < 4; ++i)
        if (kind == QString::fromUtf8(KindValues[i]))
            chosen = i;
    // Qt ignores unchecking the checked button of an exclusive group, so it is checking the new
    // one that releases the old. Going from 0 to 2, the call for 0 does nothing and the call for 2
    // clears it.
    for (int i = 0; i < 4; ++i)
        KindRB[i]->setChecked(i == chosen);
    if (chosen >= 0) {
        // Person, room and place share the second box, so just one of the two boxes is enabled.
        // With no kind found, both boxes and the colours stay as they are.
        WarGB->setEnabled(chosen == 0);
        GivGB->setEnabled(chosen != 0);
        // The quantity of the chosen side coloured, the other in the button face.
        const QColor entered(221, 255, 218); // 14352093 of the original (blue-green-red)
        const QColor face = palette().color(QPalette::Button);
        for (QLineEdit* e : {DebGivE, GivKreE}) {
            QPalette p = e->palette();
            // True when the edit belongs to the chosen side. For kind 0 DebGivE gives true == true
            // and is coloured; for kind 2 it gives true == false, while GivKreE gives false ==
            // false and is coloured instead.
            p.setColor(QPalette::Base, (e == DebGivE) == (chosen == 0) ? entered : face);
            e->setPalette(p);
        }
    }
    // The chosen holder's label bold and underlined in red (217), the others bold in the dark
    // shadow colour.
    for (int i = 0; i < 4; ++i) {
        QFont f = HolderL[i]->font();
        f.setBold(true);
        // With -1 no index matches, so all four labels stay without underline and in the shadow
        // colour.
        f.setUnderline(i == chosen);
        HolderL[i]->setFont(f);
        QPalette p = HolderL[i]->palette();
        p.setColor(QPalette::WindowText,
                   i == chosen ? QColor(217, 0, 0) : palette().color(QPalette::Shadow));
        HolderL[i]->setPalette(p);
    }
}

void TWsfForm::showEvent(QShowEvent* event)
{
    // A form can be shown more than once, and the flag keeps a second showing from writing the
    // defaults over what the user has entered.
    if (Tag == 1 && !FDefaultsApplied) {
        FDefaultsApplied = true;
        ApplyNewDefaults();
    }
    ShowNames();
    TEditorForm::showEvent(event);
}

// Makes the row fit the clicked kind by emptying the fields of the other holders. Each field is
// cleared together with its edit, because Validate reads the edits: a leftover text would pass for
// a chosen holder, and a leftover quantity would be stored again.
void TWsfForm::KindClick(int kind)
{
    // The id is used as an index into KindValues, so anything outside 0 to 3 is turned away first.
    if (kind < 0 || kind > 3)
        return;
    // Pending input goes to the row before the clearing, so that the clearing has the last word.
    Binder().Store();
    TQuery& q = Q();
    auto zero = [&q](const char* field) { q.FieldByName(QLatin1String(field)).SetValue(0); };
    q.FieldByName(QStringLiteral("WSF_GIVKRE_KIND")).SetValue(QString::fromUtf8(KindValues[kind]));
    // The quantity on hand is kept when moving between person, room and place; only a switch to or
    // from the store sets the side being left to zero.
    if (kind != 0) {
        zero("WSF_WAR_NO");
        zero("WSF_DEBGIV");
        WarE->clear();
        DebGivE->setText(QStringLiteral("0"));
    } else {
        zero("WSF_DOC_NO");
        zero("WSF_CAB_NO");
        zero("WSF_GIVKRE");
        // The place is text, so it is emptied with NULL, as in the defaults, and not with 0.
        q.FieldByName(QStringLiteral("WSF_PLA_NUM")).SetValue(QVariant());
        DocE->clear();
        CabE->clear();
        PlaE->clear();
        // "0" and not blank, because Validate requires this quantity for every kind, the store
        // included.
        GivKreE->setText(QStringLiteral("0"));
    }
    // Together the three tests leave one holder on the on-hand side. For kind 3 the first clears
    // the room and the last the person, while the middle one is skipped and the place stays.
    if (kind == 1 || kind == 3) {
        zero("WSF_CAB_NO");
        CabE->clear();
    }
    if (kind == 1 || kind == 2) {
        q.FieldByName(QStringLiteral("WSF_PLA_NUM")).SetValue(QVariant());
        PlaE->clear();
    }
    if (kind == 2 || kind == 3) {
        zero("WSF_DOC_NO");
        DocE->clear();
    }
    ShowKind();
    SetChanged(true);
}

bool TWsfForm::Validate()
{
    // Runs first, as it moves the typed numbers into the row; if it fails, the other checks and
    // their warning are skipped.
    if (!StoreNumberFields(
            Q(), {{DebGivE, "WSF_DEBGIV"}, {GivKreE, "WSF_GIVKRE"}, {PrcE, "WSF_STF_PRC"}}))
        return false;
    const QString kind = Q().FieldByName(QStringLiteral("WSF_GIVKRE_KIND")).AsString();
    // Needed for every kind: a date in the row, a material, a payment form (key 0 means none) and
    // text in the on-hand quantity.
    bool ok = !Q().FieldByName(QStringLiteral("WSF_DATE")).IsNull() && !StfE->text().isEmpty() &&
              ComboKey(PmtCB) != 0 && !GivKreE->text().trimmed().isEmpty();
    // The kind adds its own condition: a store quantity, a specialist, a room, or a place that is
    // more than blanks. A row with no known kind fails, so the user has to choose one before it
    // can be stored.
    if (kind == QString::fromUtf8(KindValues[0]))
        ok = ok && !DebGivE->text().trimmed().isEmpty();
    else if (kind == QString::fromUtf8(KindValues[1]))
        ok = ok && !DocE->text().isEmpty();
    else if (kind == QString::fromUtf8(KindValues[2]))
        ok = ok && !CabE->text().isEmpty();
    else if (kind == QString::fromUtf8(KindValues[3]))
        ok = ok && !PlaE->text().trimmed().isEmpty();
    else
        ok = false;
    // One common warning covers all missing fields; it does not say which one is empty.
    if (!ok) {
        ShowWarning(GetMes(1227));
        return false;
    }
    return true;
}
