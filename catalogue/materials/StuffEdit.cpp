#include "catalogue/materials/StuffEdit.h"

#include "catalogue/CatalogueSql.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;

void FillCombo(TDatabase& db, QComboBox* cb, const QString& sql, qint64 current)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.Open();
    cb->addItem(QString(), 0);
    for (; !q.Eof(); q.Next())
        cb->addItem(q.Fields(1).AsString(), q.Fields(0).AsLargeInt());
    const int i = cb->findData(current);
    cb->setCurrentIndex(i < 0 ? 0 : i);
}

QString Money(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 2) : QString();
}

QString FirstUpper(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

TStfForm::TStfForm(TDatabase& db, TStuffRecord& record, TStuffEditMemory& memory, QWidget* parent)
    : QDialog(parent), FDb(db), FRecord(record), FMemory(memory)
{
    setObjectName(QStringLiteral("StfForm"));
    setWindowTitle(Str("Материал | Препарат | Оборудование"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](const char* name, const char* label) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        form->addRow(Str(label), e);
        connect(e, &QLineEdit::textEdited, this, [this] { FChanged = true; });
        return e;
    };
    NameE = edit("NameE", "Торговое наименование:");
    FullNameE = edit("FullNameE", "Полное наименование:");
    LatE = edit("LatE", "лат:");
    RusE = edit("RusE", "рус:");
    ArticulE = edit("ArticulE", "Регистрационный номер:");
    CodeE = edit("CodeE", "Код АТХ:");
    NotesE = edit("NotesE", "Дополнительная информация:");
    PrcE = edit("PrcE", "Цена без НДС:");
    PriceE = edit("PriceE", "Цена с НДС:");
    NdsE = edit("NdsE", "НДС, %:");
    CurrencyCB = new QComboBox(this);
    CurrencyCB->setObjectName(QStringLiteral("CurrencyCB"));
    form->addRow(Str("Валюта:"), CurrencyCB);
    UnitCB = new QComboBox(this);
    UnitCB->setObjectName(QStringLiteral("UnitCB"));
    form->addRow(Str("Ед. измерения:"), UnitCB);
    layout->addLayout(form);

    auto* recalc = new QHBoxLayout;
    DownBtn = new QPushButton(Str("Пересчитать все сверху вниз"), this);
    UpBtn = new QPushButton(Str("Пересчитать все снизу вверх"), this);
    recalc->addWidget(DownBtn);
    recalc->addWidget(UpBtn);
    layout->addLayout(recalc);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton(Str("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Str("О&тмена"), this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    const bool insert = FRecord.No == 0;
    FillCombo(db, CurrencyCB,
              QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CUR_DENOTE"),
              insert ? FMemory.DefaultCurrency : FRecord.CurrencyNo);
    FillCombo(db, UnitCB,
              QStringLiteral("select UNIT_NO, UNIT_DENOTE from UNITS order by UNIT_DENOTE"),
              insert ? FMemory.LastUnitNo : FRecord.UnitNo);
    if (insert) {
        NameE->setText(FirstUpper(FMemory.InitialName));
        NdsE->setText(QString::number(FMemory.DefaultVat));
        PriceE->setText(QStringLiteral("0"));
    } else {
        NameE->setText(FRecord.Name);
        FullNameE->setText(FRecord.FullName);
        LatE->setText(FRecord.NameLat);
        RusE->setText(FRecord.NameRus);
        ArticulE->setText(FRecord.Articul);
        CodeE->setText(FRecord.Code);
        NotesE->setText(FRecord.Notes);
        PrcE->setText(Money(FRecord.PriceWithoutVat));
        PriceE->setText(Money(FRecord.Price));
        NdsE->setText(FRecord.Vat ? QString::number(*FRecord.Vat)
                                  : QString::number(FMemory.DefaultVat));
    }
    FNameTyped = !FRecord.Name.isEmpty() || !FMemory.InitialName.isEmpty();
    connect(NameE, &QLineEdit::textEdited, this, [this] {
        FNameTyped = !NameE->text().isEmpty();
        CapitalizeEdit(NameE);
    });
    connect(FullNameE, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!FNameTyped)
            NameE->setText(FirstUpper(text));
    });
    connect(UnitCB, &QComboBox::currentIndexChanged, this, [this] { FChanged = true; });
    connect(CurrencyCB, &QComboBox::currentIndexChanged, this, [this] { FChanged = true; });
    connect(DownBtn, &QPushButton::clicked, this, &TStfForm::RecalcDown);
    connect(UpBtn, &QPushButton::clicked, this, &TStfForm::RecalcUp);
    connect(OKBtn, &QPushButton::clicked, this, &TStfForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    OKBtn->setEnabled(!StuffReadOnly());
}

bool TStfForm::RecalcDown()
{
    const auto prc = TextToFloat(PrcE->text());
    const auto nds = TextToFloat(NdsE->text());
    if (!prc || !nds) {
        ShowWarning(Str("Цена без НДС и ставка НДС должны быть числами."));
        return false;
    }
    PriceE->setText(QString::number(StuffPriceWithVat(*prc, *nds), 'f', 2));
    FChanged = true;
    return true;
}

bool TStfForm::RecalcUp()
{
    const auto price = TextToFloat(PriceE->text());
    const auto nds = TextToFloat(NdsE->text());
    if (!price || !nds || *nds == -100) {
        ShowWarning(Str("Цена с НДС и ставка НДС должны быть числами."));
        return false;
    }
    PrcE->setText(QString::number(StuffPriceWithoutVat(*price, *nds), 'f', 2));
    FChanged = true;
    return true;
}

void TStfForm::Collect()
{
    FRecord.Name = NameE->text().trimmed();
    FRecord.FullName = FullNameE->text().trimmed();
    FRecord.NameLat = LatE->text().trimmed();
    FRecord.NameRus = RusE->text().trimmed();
    FRecord.Articul = ArticulE->text().trimmed();
    FRecord.Code = CodeE->text().trimmed();
    FRecord.Notes = NotesE->text().trimmed();
    FRecord.PriceWithoutVat = TextToFloat(PrcE->text());
    FRecord.Price = TextToFloat(PriceE->text());
    FRecord.Vat = TextToFloat(NdsE->text());
    FRecord.UnitNo = UnitCB->currentData().toLongLong();
    FRecord.CurrencyNo = CurrencyCB->currentData().toLongLong();
}

void TStfForm::OKBtnClick()
{
    if (StuffReadOnly())
        return;
    TStuffRecord typed = FRecord;
    Collect();
    const QString refusal = StuffStoreRefusal(FDb, FRecord);
    if (refusal.isEmpty() || refusal == GetMes(902))
        FMemory.LastUnitNo = FRecord.UnitNo;
    if (!refusal.isEmpty()) {
        FRecord = typed;
        ShowWarning(refusal);
        return; // the editor stays open with the record as typed
    }
    done(FChanged ? 1 : 2);
}

bool EditStuff(TDatabase& db, QWidget* parent, TStuffRecord& record, TStuffEditMemory& memory)
{
    TStuffRecord work = record;
    TStfForm form(db, work, memory, parent);
    const int result = ShowModal(&form);
    memory.InitialName.clear();
    if (result != 1)
        return false;
    StoreStuff(db, work);
    record = work;
    return true;
}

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
        if (!q.Eof()) {
            nameE->setText(q.Fields(0).AsString());
            codeE->setText(q.Fields(1).AsString());
        }
    }
    bool changed = false;
    QObject::connect(nameE, &QLineEdit::textEdited, &d, [&] {
        changed = true;
        CapitalizeEdit(nameE);
    });
    QObject::connect(codeE, &QLineEdit::textEdited, &d, [&] { changed = true; });
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        if (nameE->text().trimmed().isEmpty()) {
            ShowWarning(Str("Введите наименование группы. Для отказа от ввода нажмите "
                            "\"Отмена\""));
            return;
        }
        d.done(changed ? 1 : 2);
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, [&] { d.done(2); });
    ok->setEnabled(!StuffReadOnly());
    if (ShowModal(&d) != 1)
        return 0;
    if (sliNo) {
        UpdateStuffList(db, sliNo, codeE->text().trimmed(), nameE->text().trimmed());
        return sliNo;
    }
    return InsertStuffList(db, parentNo, codeE->text().trimmed(), nameE->text().trimmed());
}
