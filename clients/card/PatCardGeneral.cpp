// The pages "Общие сведения" and "Договор" of the client card: the fields of the PERSONS row, the
// name and address composers, the dictionaries' pickers, the identity documents, the photo, the
// contract conditions and the journal.
#include "clients/card/DocPer.h"
#include "clients/card/PatCard.h"
#include "clients/card/PatCardPrint.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/list/PatientsData.h"
#include "clients/orgs/OrgsForms.h"
#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/lib/UdiData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EnterStr.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/RequiredFields.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The Russian captions are UTF-8 char literals, so they need this conversion. A Latin-1
// conversion, as used for the object names, would garble them.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Object names go through QLatin1String and so must stay ASCII. A read-only box refuses typing but
// still takes setText, which is how the boxes that show a picked name are filled.
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

// The documents grid's "О" column: a mark on the paying document, nothing on the others.
class TDocMainMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The stored value is a number: 1 is drawn as a dot, and anything else, a null included (toInt
    // gives 0), as empty text. The change is in the drawing alone, so handlers can go on reading
    // SCS_MAIN as an integer.
    QString displayText(const QVariant& value, const QLocale&) const override
    {
        return value.toInt() == 1 ? QStringLiteral("\u25CF") : QString();
    }

protected:
    // The base call has to come first: it fills the option from the model, and an alignment set
    // before it could be overwritten.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

// The width is capped at 26 pixels and Row gives push buttons no stretch, so the box beside the
// button takes the free width.
QPushButton* Dots(QWidget* parent, const char* name, const char* hint)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(U(hint));
    b->setMaximumWidth(26);
    return b;
}

// A fixed item carries its own text as its data, so the text itself can serve as the stored value.
// Combos created without items get numeric keys as data in LoadLookups instead. Qt makes the first
// added item current, so a filled combo shows it until something else is selected.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items = {})
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (const QString& item : items)
        c->addItem(item, item);
    return c;
}

// A label and its controls in one row of a grid.
void Row(QGridLayout* grid, int row, const char* label, std::initializer_list<QWidget*> controls,
         QLabel** labelOut = nullptr)
{
    // The label is created without a parent; the grid gives it to the widget that owns the layout.
    // A caller that must restyle the label later receives it through labelOut.
    auto* l = new QLabel(U(label));
    grid->addWidget(l, row, 0);
    if (labelOut)
        *labelOut = l;
    auto* h = new QHBoxLayout;
    h->setSpacing(2);
    // Push buttons get stretch 0 and other controls 1. In {PerBirthDBE, BirthDateBtn} the box
    // therefore takes all the spare width, while in a row with inner labels the labels and boxes
    // share it.
    for (QWidget* c : controls)
        h->addWidget(c, qobject_cast<QPushButton*>(c) ? 0 : 1);
    grid->addLayout(h, row, 1);
}

} // namespace

// Widgets are created first, then bound to the columns of Udi(), then connected to their handlers,
// because each step uses the pointers set by the one before. The page is returned without a
// parent, for the caller to place. ExpDateSelBtn is created here but connected in BuildDogPage, so
// this method has to run first.
QWidget* TPatientForm::BuildGeneralPage()
{
    auto* page = new QWidget;
    auto* cols = new QHBoxLayout(page);
    cols->setContentsMargins(4, 4, 4, 4);
    TFieldBinder& b = Binder();
    TQuery* q = &Udi();

    // Left column: names, birth, phones, address.
    auto* left = new QVBoxLayout;
    auto* namesGB = new QGroupBox(page);
    namesGB->setObjectName(QStringLiteral("NamesGB"));
    auto* ng = new QGridLayout(namesGB);
    PerLastNameDBE = Edit(namesGB, "PerLastNameDBE");
    PerFirstNameDBE = Edit(namesGB, "PerFirstNameDBE");
    PerSecNameDBE = Edit(namesGB, "PerSecNameDBE");
    PerNoDBE = Edit(namesGB, "PerNoDBE", true);
    PerMedMapDBE = Edit(namesGB, "PerMedMapDBE");
    SexDBC = Combo(namesGB, "SexDBC", {U("М"), U("Ж")});
    // With the filter installed, the form sees the combo's events before the combo does, so a key
    // can be handled in the form's own way.
    SexDBC->installEventFilter(this);
    StatusE = Edit(namesGB, "StatusE", true);
    StatusBtn = Dots(namesGB, "StatusBtn", "Категории клиентов");
    PerAddress2DBE = Edit(namesGB, "PerAddress2DBE");
    PerBirthDBE = Edit(namesGB, "PerBirthDBE");
    BirthDateBtn = Dots(namesGB, "BirthDateBtn", "Календарь");
    PerYearDBE = Edit(namesGB, "PerYearDBE");
    PerYearDBE->setMaximumWidth(60);
    // The last name is always required; the birth date and year by the options (on show).
    QLabel* lastNameL = nullptr;
    Row(ng, 0, "Фамилия:", {PerLastNameDBE}, &lastNameL);
    Underlined(lastNameL);
    Row(ng, 1, "Имя:", {PerFirstNameDBE});
    Row(ng, 2, "Отчество:", {PerSecNameDBE});
    auto* pinL = new QLabel(U("PIN:"));
    auto* nkL = new QLabel(U("НК:"));
    auto* sexL = new QLabel(U("Пол:"));
    // The row's own label is empty because the three fields share one line, and each brings its
    // label along among the controls.
    Row(ng, 3, "", {pinL, PerNoDBE, nkL, PerMedMapDBE, sexL, SexDBC});
    Row(ng, 4, "Категория:", {StatusE, StatusBtn});
    Row(ng, 5, "Псевдоним:", {PerAddress2DBE});
    Row(ng, 6, "Дата рождения:", {PerBirthDBE, BirthDateBtn}, &BirthL);
    Row(ng, 7, "Год рождения:", {PerYearDBE}, &YearL);
    left->addWidget(namesGB);

    TelsGB = new QGroupBox(U("Телефоны"), page);
    TelsGB->setObjectName(QStringLiteral("TelsGB"));
    auto* tg = new QGridLayout(TelsGB);
    const char* phones[] = {"PER_PHONE1", "PER_PHONE2", "PER_PHONE3",
                            "PER_PHONE4", "PER_ICQ",    "PER_EMAIL"};
    const char* phoneLabels[] = {
        "Телефон 1:", "Телефон 2:", "Телефон 3:", "Телефон 4:", "ICQ:", "E-mail:"};
    // Six boxes go into two pairs of columns: i / 2 is the row, (i % 2) * 2 the label's column,
    // and the box stands one to the right. For i = 3 that is row 1, label in column 2, box in
    // column 3, named Per4DBE. The order of phones and phoneLabels must match.
    for (int i = 0; i < 6; ++i) {
        auto* e = Edit(TelsGB, "");
        e->setObjectName(QStringLiteral("Per%1DBE").arg(QString::number(i + 1)));
        // A phone written in full ("+7 (912) 345-67-89") shows whole.
        if (i < 4)
            e->setMinimumWidth(
                e->fontMetrics().horizontalAdvance(QStringLiteral("+0 (000) 000-00-00")) + 16);
        tg->addWidget(new QLabel(U(phoneLabels[i])), i / 2, (i % 2) * 2);
        tg->addWidget(e, i / 2, (i % 2) * 2 + 1);
        b.Bind(e, q, QLatin1String(phones[i]));
    }
    left->addWidget(TelsGB);

    auto* adrGB = new QGroupBox(U("Адрес"), page);
    adrGB->setObjectName(QStringLiteral("AdrGB"));
    auto* ag = new QGridLayout(adrGB);
    PerCountryDBE = Edit(adrGB, "PerCountryDBE", true);
    CountryBtn = Dots(adrGB, "CountryBtn", "Справочник стран");
    PerCityDBE = Edit(adrGB, "PerCityDBE", true);
    CitySelBtn = Dots(adrGB, "CitySelBtn", "Выбор населенного пункта");
    PerStrtDBE = Edit(adrGB, "PerStrtDBE", true);
    StrtSelBtn = Dots(adrGB, "StrtSelBtn", "Выбор улицы");
    PerHouseDBE = Edit(adrGB, "PerHouseDBE");
    PerBuildDBE = Edit(adrGB, "PerBuildDBE");
    PerFlatDBE = Edit(adrGB, "PerFlatDBE");
    PerZipDBE = Edit(adrGB, "PerZipDBE");
    PerAdr2DBE = Edit(adrGB, "PerAdr2DBE");
    SetAdr2Btn = Dots(adrGB, "SetAdr2Btn", "Заполнить");
    PerAddress1DBE = Edit(adrGB, "PerAddress1DBE", true);
    Row(ag, 0, "Страна:", {PerCountryDBE, CountryBtn});
    Row(ag, 1, "Город:", {PerCityDBE, CitySelBtn});
    Row(ag, 2, "Улица:", {PerStrtDBE, StrtSelBtn});
    Row(ag, 3, "Дом:",
        {PerHouseDBE, new QLabel(U("Корп:")), PerBuildDBE, new QLabel(U("Кв:")), PerFlatDBE,
         new QLabel(U("Индекс:")), PerZipDBE});
    Row(ag, 4, "Дополн.:", {PerAdr2DBE, SetAdr2Btn});
    // Territory and district sit in a widget of their own that spans both columns of the address
    // grid, so the two rows can be shown or hidden as one.
    RaiPanel = new QWidget(adrGB);
    RaiPanel->setObjectName(QStringLiteral("RaiPanel"));
    auto* rg = new QGridLayout(RaiPanel);
    rg->setContentsMargins(0, 0, 0, 0);
    TerrE = Edit(RaiPanel, "TerrE", true);
    TerrSelBtn = Dots(RaiPanel, "TerrSelBtn", "Выбор территории");
    PerDistDBE = Edit(RaiPanel, "PerDistDBE", true);
    DistSelBtn = Dots(RaiPanel, "DistSelBtn", "Выбор района");
    Row(rg, 0, "Область:", {TerrE, TerrSelBtn});
    Row(rg, 1, "Район:", {PerDistDBE, DistSelBtn});
    ag->addWidget(RaiPanel, 5, 0, 1, 2);
    Row(ag, 6, "Адрес:", {PerAddress1DBE});
    MainDocE = Edit(adrGB, "MainDocE", true);
    MainDocBtn = Dots(adrGB, "MainDocBtn", "Выбор специалиста");
    Row(ag, 7, "Ведущий:", {MainDocE, MainDocBtn});
    left->addWidget(adrGB);
    left->addStretch();

    // Middle column: work, payment, paying organisation, documents, advertising.
    auto* mid = new QVBoxLayout;
    auto* workGB = new QGroupBox(U("Место работы"), page);
    auto* wg = new QGridLayout(workGB);
    OwnOrgE = Edit(workGB, "OwnOrgE", true);
    OwnSelBtn = Dots(workGB, "OwnSelBtn", "Выбор организации");
    PerStaffPosDBE = Edit(workGB, "PerStaffPosDBE");
    PerStaffCodeDBE = Edit(workGB, "PerStaffCodeDBE");
    Row(wg, 0, "Место работы:", {OwnOrgE, OwnSelBtn});
    Row(wg, 1, "Должность:", {PerStaffPosDBE, new QLabel(U("Таб. №:")), PerStaffCodeDBE});
    mid->addWidget(workGB);

    auto* payGB = new QGroupBox(U("Параметры оплаты "), page);
    auto* pg = new QGridLayout(payGB);
    PerTrfDBC = Combo(payGB, "PerTrfDBC");
    PerPmtDBC = Combo(payGB, "PerPmtDBC");
    PerRatePayDBE = Edit(payGB, "PerRatePayDBE", true);
    Row(pg, 0, "Тариф:", {PerTrfDBC});
    Row(pg, 1, "Форма оплаты:", {PerPmtDBC});
    Row(pg, 2, "Коэфф. оплаты (КО):", {PerRatePayDBE});
    DiscAutoCB = new QCheckBox(U("Участник накопительной системы скидок"), payGB);
    DiscAutoCB->setObjectName(QStringLiteral("DiscAutoCB"));
    pg->addWidget(DiscAutoCB, 3, 0, 1, 2);
    mid->addWidget(payGB);

    OrgTS = new QGroupBox(U("Оплачивающая организация "), page);
    OrgTS->setObjectName(QStringLiteral("OrgTS"));
    auto* og = new QGridLayout(OrgTS);
    OrgE = Edit(OrgTS, "OrgE", true);
    OrgSelBtn = Dots(OrgTS, "OrgSelBtn", "Выбор организации");
    OrgOpenBtn = new QPushButton(U("Карта"), OrgTS);
    OrgOpenBtn->setObjectName(QStringLiteral("OrgOpenBtn"));
    OrgOpenBtn->setToolTip(U("Открыть карту организации"));
    PerPasportNumDBE = Edit(OrgTS, "PerPasportNumDBE");
    PerPasportDateDBE = Edit(OrgTS, "PerPasportDateDBE", true);
    og->addWidget(OrgE, 0, 0, 1, 2);
    auto* ob = new QHBoxLayout;
    ob->addWidget(OrgSelBtn);
    ob->addWidget(OrgOpenBtn);
    og->addLayout(ob, 0, 2);
    ExpDateSelBtn = Dots(OrgTS, "ExpDateSelBtn", "Календарь");
    Row(og, 1,
        "Полис:", {PerPasportNumDBE, new QLabel(U("До:")), PerPasportDateDBE, ExpDateSelBtn});
    mid->addWidget(OrgTS);

    auto* docGB = new QGroupBox(U("Документы"), page);
    docGB->setObjectName(QStringLiteral("DocsGB"));
    // Hiding the group does not remove its widgets. They are still created and connected, so the
    // methods that use DocG and the document buttons need no check for a hidden group.
    docGB->setVisible(FDM.DocsGroupVisible);
    auto* dv = new QVBoxLayout(docGB);
    DocG = new QTableView(docGB);
    DocG->setObjectName(QStringLiteral("DocG"));
    DocG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DocG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DocG->verticalHeader()->hide();
    // The grid shows the query held by FDM, not one of its own. The document handlers read the
    // current row of that same query and take no row number from the grid.
    FDocModel = new TQueryModel(&FDM.DocTabQuery(), this);
    FDocModel->SetColumnTitle(QStringLiteral("DTPS_NAME"), U("Документ"));
    FDocModel->SetColumnTitle(QStringLiteral("SCS_ORG_NAME"), U("Кем выдан"));
    FDocModel->SetColumnTitle(QStringLiteral("SCS_MAIN"), U("О"));
    FDocModel->SetColumnTitle(QStringLiteral("SCS_SER"), U("Серия"));
    FDocModel->SetColumnTitle(QStringLiteral("SCS_NUMBER"), U("Номер"));
    DocG->setModel(FDocModel);
    FDocModel->AttachView(DocG);
    // "О" shows the paying document's mark (its column is set once the list is open).
    (new TDocMainMarkDelegate(DocG))->setObjectName(QStringLiteral("DocMainMark"));
    DocG->setMinimumHeight(90);
    // The document's kind takes what the other columns leave, so the grid needs no scrolling.
    KeepColumnFitted(DocG, QStringLiteral("DTPS_NAME"), 4);
    dv->addWidget(DocG);
    auto* db = new QHBoxLayout;
    DocInsBtn = new QPushButton(U("Добавить"), docGB);
    DocInsBtn->setObjectName(QStringLiteral("DocInsBtn"));
    DocUpdBtn = new QPushButton(U("Изменить"), docGB);
    DocUpdBtn->setObjectName(QStringLiteral("DocUpdBtn"));
    DocDelBtn = new QPushButton(U("Удалить"), docGB);
    DocDelBtn->setObjectName(QStringLiteral("DocDelBtn"));
    DocMainBtn = new QPushButton(U("Оплачивающая организация"), docGB);
    DocMainBtn->setObjectName(QStringLiteral("DocMainBtn"));
    for (QPushButton* btn : {DocInsBtn, DocUpdBtn, DocDelBtn, DocMainBtn})
        db->addWidget(btn);
    dv->addLayout(db);
    mid->addWidget(docGB, 1);

    auto* advGB = new QGroupBox(U("Рекламный источник "), page);
    auto* avg = new QHBoxLayout(advGB);
    AdgDBC = Combo(advGB, "AdgDBC");
    AdsDBC = Combo(advGB, "AdsDBC");
    avg->addWidget(AdgDBC);
    avg->addWidget(AdsDBC);
    mid->addWidget(advGB);

    auto* printGB = new QGroupBox(U("Печать"), page);
    auto* prl = new QHBoxLayout(printGB);
    PatPrintBtn = new QPushButton(U("Печать"), printGB);
    PatPrintBtn->setObjectName(QStringLiteral("PatPrintBtn"));
    PatPrintBtn->setToolTip(U("Печать по шаблону \"Карта клиента.rtf\""));
    CopiesSE = new QSpinBox(printGB);
    CopiesSE->setObjectName(QStringLiteral("CopiesSE"));
    // The lower bound of 1 means that PatPrintBtnClick, which passes this value on, never asks for
    // zero copies.
    CopiesSE->setRange(1, 99);
    PatCardPrintBtn = new QPushButton(U("Печать карты клиента"), printGB);
    PatCardPrintBtn->setObjectName(QStringLiteral("PatCardPrintBtn"));
    // "Просмотр и печать..." prints the same template as "Печать".
    PatPrintPreviewBtn = new QPushButton(U("Просмотр и печать..."), printGB);
    PatPrintPreviewBtn->setObjectName(QStringLiteral("PatPrintPreviewBtn"));
    prl->addWidget(PatPrintBtn);
    prl->addWidget(PatPrintPreviewBtn);
    prl->addWidget(CopiesSE);
    prl->addWidget(PatCardPrintBtn);
    mid->addWidget(printGB);

    // Right column: photo, comments, signal information, edit information.
    auto* right = new QVBoxLayout;
    auto* photoGB = new QGroupBox(U("Фото"), page);
    auto* phv = new QVBoxLayout(photoGB);
    PicP = new QWidget(photoGB);
    PicP->setObjectName(QStringLiteral("PicP"));
    PicP->setMinimumSize(150, 150);
    // The label is a child of PicP with no layout, so that FitPhoto can set its geometry itself.
    // Scaled contents stretch the picture to fill the label, so the label's rectangle has to keep
    // the photo's proportions or the face is distorted.
    PhotoImage = new QLabel(PicP);
    PhotoImage->setObjectName(QStringLiteral("PhotoImage"));
    PhotoImage->setScaledContents(true);
    phv->addWidget(PicP, 1);
    auto* phb = new QHBoxLayout;
    LoadBtn = new QPushButton(U("Загрузить"), photoGB);
    LoadBtn->setObjectName(QStringLiteral("LoadBtn"));
    ClearBtn = new QPushButton(U("Очистить"), photoGB);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    SavePicBtn = new QPushButton(U("В файл"), photoGB);
    SavePicBtn->setObjectName(QStringLiteral("SavePicBtn"));
    for (QPushButton* btn : {LoadBtn, ClearBtn, SavePicBtn})
        phb->addWidget(btn);
    phv->addLayout(phb);
    right->addWidget(photoGB, 1);

    auto* notesGB = new QGroupBox(U("Комментарии"), page);
    auto* nv = new QVBoxLayout(notesGB);
    PerNotesDBM = new QPlainTextEdit(notesGB);
    PerNotesDBM->setObjectName(QStringLiteral("PerNotesDBM"));
    PerNotesDBM->setMaximumHeight(60);
    nv->addWidget(PerNotesDBM);
    right->addWidget(notesGB);

    auto* sigGB = new QGroupBox(U("Сигнальная информация"), page);
    auto* sg = new QGridLayout(sigGB);
    const QStringList analysis = {U("Отрицательно"), U("Положительно")};
    BloodDBC = Combo(
        sigGB, "BloodDBC",
        {QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"), QStringLiteral("IV")});
    HbsDBC = Combo(sigGB, "HbsDBC", analysis);
    AidsDBC = Combo(sigGB, "AidsDBC", analysis);
    RwDBC = Combo(sigGB, "RwDBC", analysis);
    Row(sg, 0, "Группа крови:", {BloodDBC});
    Row(sg, 1, "HBs:", {HbsDBC});
    Row(sg, 2, "ВИЧ:", {AidsDBC});
    Row(sg, 3, "RW:", {RwDBC});
    PerDiseaseDBM = new QPlainTextEdit(sigGB);
    PerDiseaseDBM->setObjectName(QStringLiteral("PerDiseaseDBM"));
    PerDiseaseDBM->setMaximumHeight(50);
    sg->addWidget(new QLabel(U("Заболевания")), 4, 0, 1, 2);
    sg->addWidget(PerDiseaseDBM, 5, 0, 1, 2);
    right->addWidget(sigGB);

    auto* regGB = new QGroupBox(U("Редакция"), page);
    auto* rgl = new QGridLayout(regGB);
    PerRegNameDBE = Edit(regGB, "PerRegNameDBE");
    PerRegDateDBE = Edit(regGB, "PerRegDateDBE");
    PerChangeDateDBE = Edit(regGB, "PerChangeDateDBE", true);
    PerChangeDateDBE->setEnabled(false);
    Row(rgl, 0, "Оператор:", {PerRegNameDBE});
    Row(rgl, 1, "Зарегистрирован:", {PerRegDateDBE});
    Row(rgl, 2, "Изменен:", {PerChangeDateDBE});
    right->addWidget(regGB);

    cols->addLayout(left, 4);
    cols->addLayout(mid, 4);
    cols->addLayout(right, 3);

    // Bindings.
    b.Bind(PerLastNameDBE, q, QStringLiteral("PER_LAS_NAME"))
        .Bind(PerFirstNameDBE, q, QStringLiteral("PER_FIR_NAME"))
        .Bind(PerSecNameDBE, q, QStringLiteral("PER_SEC_NAME"))
        .Bind(PerNoDBE, q, QStringLiteral("PER_NO"))
        .Bind(PerMedMapDBE, q, QStringLiteral("PER_NO_MED_MAP"))
        .Bind(SexDBC, q, QStringLiteral("PER_SEX"), true)
        .Bind(PerAddress2DBE, q, QStringLiteral("PER_ADDRESS2"))
        .BindDate(PerBirthDBE, q, QStringLiteral("PER_BIRTH"))
        .Bind(PerYearDBE, q, QStringLiteral("PER_BIRTH_YEAR"))
        .Bind(PerCountryDBE, q, QStringLiteral("PER_COUNTRY"))
        .Bind(PerCityDBE, q, QStringLiteral("PER_SETT_NAME"))
        .Bind(PerStrtDBE, q, QStringLiteral("PER_STRT_NAME"))
        .Bind(PerHouseDBE, q, QStringLiteral("PER_HOUSE_NUM"))
        .Bind(PerBuildDBE, q, QStringLiteral("PER_BUILD_NUM"))
        .Bind(PerFlatDBE, q, QStringLiteral("PER_FLAT_NUM"))
        .Bind(PerZipDBE, q, QStringLiteral("PER_ZIP"))
        .Bind(PerAdr2DBE, q, QStringLiteral("PER_ADDRESS2"))
        .Bind(PerDistDBE, q, QStringLiteral("PER_DIST_NAME"))
        .Bind(PerAddress1DBE, q, QStringLiteral("PER_ADDRESS1"))
        .Bind(PerStaffPosDBE, q, QStringLiteral("PER_STAFF_POS"))
        .Bind(PerStaffCodeDBE, q, QStringLiteral("PER_STAFF_CODE"))
        .Bind(PerTrfDBC, q, QStringLiteral("PER_TRF_NO"))
        .Bind(PerPmtDBC, q, QStringLiteral("PER_PMT_NO"))
        .Bind(PerRatePayDBE, q, QStringLiteral("PER_RATE_PAY"))
        .Bind(DiscAutoCB, q, QStringLiteral("PER_DISC_AUTO"), 1, 0)
        .Bind(PerPasportNumDBE, q, QStringLiteral("PER_PASPORT_NUM"))
        .BindDate(PerPasportDateDBE, q, QStringLiteral("PER_PASPORT_DATE"))
        .Bind(AdgDBC, q, QStringLiteral("PER_ADG_NO"))
        .Bind(AdsDBC, q, QStringLiteral("PER_ADS_NO"))
        .Bind(PerNotesDBM, q, QStringLiteral("PER_NOTES"))
        .Bind(BloodDBC, q, QStringLiteral("PER_GROUP_BLOOD"), true)
        .Bind(HbsDBC, q, QStringLiteral("PER_ANALYSIS_HBS"), true)
        .Bind(AidsDBC, q, QStringLiteral("PER_ANALYSIS_AIDS"), true)
        .Bind(RwDBC, q, QStringLiteral("PER_ANALYSIS_RW"), true)
        .Bind(PerDiseaseDBM, q, QStringLiteral("PER_DISEASE"))
        .Bind(PerRegNameDBE, q, QStringLiteral("PER_REG_NAME"))
        .BindDate(PerRegDateDBE, q, QStringLiteral("PER_REG_DATE"))
        .BindDate(PerChangeDateDBE, q, QStringLiteral("PER_CHANGE_DATE"));

    // Rules.
    for (QLineEdit* e : {PerLastNameDBE, PerFirstNameDBE, PerSecNameDBE, PerAddress2DBE})
        connect(e, &QLineEdit::textEdited, this, [this, e] { PerLastNameDBEChange(e); });
    // editingFinished comes on Enter or when the box loses focus, so the dictionary is asked about
    // a finished name and not after each letter.
    connect(PerFirstNameDBE, &QLineEdit::editingFinished, this,
            [this] { CheckNameDictionary(true); });
    connect(PerSecNameDBE, &QLineEdit::editingFinished, this,
            [this] { CheckNameDictionary(false); });
    connect(PerAddress2DBE, &QLineEdit::editingFinished, this,
            [this] { CheckNameDictionary(false); });
    // textEdited is sent for the user's typing and not for setText, so filling the boxes from code
    // does not recompose the address.
    for (QLineEdit* e : {PerHouseDBE, PerBuildDBE, PerFlatDBE})
        connect(e, &QLineEdit::textEdited, this, [this] { AddressChange(); });
    connect(PerBirthDBE, &QLineEdit::editingFinished, this, [this] { PerBirthDBEExit(); });
    // This policy replaces the box's standard copy and paste menu with the actions added to it,
    // here the single one that clears the date.
    PerBirthDBE->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* clearBirth = new QAction(U("Очистить"), PerBirthDBE);
    clearBirth->setObjectName(QStringLiteral("ClearBirthItem"));
    PerBirthDBE->addAction(clearBirth);
    connect(clearBirth, &QAction::triggered, this, [this] { ClearBirthItemClick(); });
    connect(PerYearDBE, &QLineEdit::editingFinished, this, [this] { PerYearDBEExit(); });
    connect(PerRegDateDBE, &QLineEdit::editingFinished, this,
            [this] { ValidateDateEdit(PerRegDateDBE); });
    connect(CountryBtn, &QPushButton::clicked, this, [this] { CountryBtnClick(); });
    connect(CitySelBtn, &QPushButton::clicked, this, [this] { CitySelBtnClick(); });
    connect(StrtSelBtn, &QPushButton::clicked, this, [this] { StrtSelBtnClick(); });
    connect(TerrSelBtn, &QPushButton::clicked, this, [this] { TerrSelBtnClick(); });
    connect(DistSelBtn, &QPushButton::clicked, this, [this] { DistSelBtnClick(); });
    connect(OrgSelBtn, &QPushButton::clicked, this, [this] { OrgSelBtnClick(); });
    connect(OwnSelBtn, &QPushButton::clicked, this, [this] { OwnSelBtnClick(); });
    connect(OrgOpenBtn, &QPushButton::clicked, this, [this] { OrgOpenBtnClick(); });
    connect(MainDocBtn, &QPushButton::clicked, this, [this] { MainDocBtnClick(); });
    connect(StatusBtn, &QPushButton::clicked, this, [this] { StatusBtnClick(); });
    connect(BirthDateBtn, &QPushButton::clicked, this, [this] { BirthDateBtnClick(); });
    connect(SetAdr2Btn, &QPushButton::clicked, this, [this] { SetAdr2BtnClick(); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { LoadBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(SavePicBtn, &QPushButton::clicked, this, [this] { SavePicBtnClick(); });
    connect(DocInsBtn, &QPushButton::clicked, this, [this] { DocInsertItemClick(); });
    connect(DocUpdBtn, &QPushButton::clicked, this, [this] { DocUpdateItemClick(); });
    connect(DocG, &QTableView::doubleClicked, this, [this] { DocUpdateItemClick(); });
    connect(DocDelBtn, &QPushButton::clicked, this, [this] { DocDeleteItemClick(); });
    connect(DocMainBtn, &QPushButton::clicked, this, [this] { SetMainDocument(); });
    connect(PatPrintBtn, &QPushButton::clicked, this, [this] { PatPrintBtnClick(); });
    connect(PatPrintPreviewBtn, &QPushButton::clicked, this, [this] { PatPrintBtnClick(); });
    connect(PatCardPrintBtn, &QPushButton::clicked, this, [this] { PatCardPrintBtnClick(); });
    // activated is sent when the user picks an item, not when code sets the index, so showing a
    // client does not wipe the stored source. After a pick the old source belongs to the former
    // group, so both the list and PER_ADS_NO are emptied.
    connect(AdgDBC, &QComboBox::activated, this, [this] {
        // Only the sources of the chosen group.
        AdsDBC->clear();
        TQuery s(FDM.Database());
        s.SetSql(QStringLiteral("select ADS_NO, ADS_NAME from ADVSOURCES where ADS_ADG_NO = "
                                ":ADG_NO order by ADS_NAME"));
        s.SetParam(QStringLiteral("ADG_NO"), AdgDBC->currentData());
        s.Open();
        for (; !s.Eof(); s.Next())
            AdsDBC->addItem(s.Fields(1).AsString(), s.Fields(0).AsFloat());
        // Qt makes the first item added to an empty combo current. Without this reset the box
        // would show a source while PER_ADS_NO is null.
        AdsDBC->setCurrentIndex(-1);
        SetField(QStringLiteral("PER_ADS_NO"), QVariant());
    });
    return page;
}

// Needs BuildGeneralPage to have run, because it connects ExpDateSelBtn, which is created there.
// It also creates FJournal, so RefreshJournal and the journal handlers can be used only after this
// method. The page is returned without a parent.
QWidget* TPatientForm::BuildDogPage()
{
    auto* page = new QWidget;
    auto* root = new QVBoxLayout(page);
    TFieldBinder& b = Binder();
    TQuery* q = &Udi();

    auto* top = new QHBoxLayout;
    auto* serGB = new QGroupBox(U("Условия обслуживания"), page);
    serGB->setObjectName(QStringLiteral("PerSerPanel"));
    serGB->setVisible(FDM.ServiceGroupVisible);
    auto* sg = new QGridLayout(serGB);
    CheckBox1 = new QCheckBox(U("Поликлиника"), serGB);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(U("Неотложная помощь"), serGB);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox3 = new QCheckBox(U("Стационар:"), serGB);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    PerHospitalDBE = Edit(serGB, "PerHospitalDBE");
    // Starts disabled: the hospital's name makes sense only with the third condition ticked, and
    // CheckBox3Click switches the box on and off with it.
    PerHospitalDBE->setEnabled(false);
    PerSecDBC = Combo(serGB, "PerSecDBC");
    sg->addWidget(CheckBox1, 0, 0);
    sg->addWidget(CheckBox2, 1, 0);
    sg->addWidget(CheckBox3, 2, 0);
    sg->addWidget(PerHospitalDBE, 2, 1);
    sg->addWidget(new QLabel(U("Участок:")), 3, 0);
    sg->addWidget(PerSecDBC, 3, 1);
    PerPasportDate2DBE = Edit(serGB, "PerPasportDate2DBE", true);
    ExpDateSel2Btn = Dots(serGB, "ExpDateSel2Btn", "Календарь");
    auto* until = new QHBoxLayout;
    until->addWidget(PerPasportDate2DBE);
    until->addWidget(ExpDateSel2Btn);
    sg->addWidget(new QLabel(U("До:")), 4, 0);
    sg->addLayout(until, 4, 1);
    // PER_PASPORT_DATE is shown on both pages, in PerPasportDateDBE and here. Both boxes are
    // read-only, and their two calendar buttons share the handler ExpDateSelClick, which writes
    // the one column.
    b.BindDate(PerPasportDate2DBE, q, QStringLiteral("PER_PASPORT_DATE"));
    for (QPushButton* btn : {ExpDateSelBtn, ExpDateSel2Btn})
        connect(btn, &QPushButton::clicked, this, [this] { ExpDateSelClick(); });
    top->addWidget(serGB, 1);

    auto* canGB = new QGroupBox(U("Снятие с учета"), page);
    auto* cg = new QGridLayout(canGB);
    PerCanDateDBE = Edit(canGB, "PerCanDateDBE");
    PerCanNoteDBE = Edit(canGB, "PerCanNoteDBE");
    PerCanDateBtn = Dots(canGB, "PerCanDateBtn", "Календарь");
    Row(cg, 0, "Снят с учета:", {PerCanDateDBE, PerCanDateBtn});
    Row(cg, 1, "Причина:", {PerCanNoteDBE});
    top->addWidget(canGB, 1);
    root->addLayout(top);

    // The six memos are read-only because their texts come from the contract, its enclosure and
    // the attachment, not from the client's row. ShowContractConditions fills them.
    const auto memo = [page](const char* name) {
        auto* m = new QPlainTextEdit(page);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        m->setMaximumHeight(54);
        return m;
    };
    auto* condGB = new QGroupBox(U("Условия по договору"), page);
    condGB->setObjectName(QStringLiteral("PerDog1Panel"));
    condGB->setVisible(FDM.ContractGroupVisible);
    auto* cv = new QGridLayout(condGB);
    CntL = new QLabel(U("Условия по Договору №:"), condGB);
    CntL->setObjectName(QStringLiteral("CntL"));
    EncL = new QLabel(U("Условия по Приложению №:"), condGB);
    EncL->setObjectName(QStringLiteral("EncL"));
    CntServiceM = memo("CntServiceM");
    CntRestrictM = memo("CntRestrictM");
    EncServiceM = memo("EncServiceM");
    EncRestrictM = memo("EncRestrictM");
    AttServiceM = memo("AttServiceM");
    AttRestrictM = memo("AttRestrictM");
    cv->addWidget(CntL, 0, 0);
    cv->addWidget(new QLabel(U("Ограничения:")), 0, 1);
    cv->addWidget(CntServiceM, 1, 0);
    cv->addWidget(CntRestrictM, 1, 1);
    cv->addWidget(EncL, 2, 0);
    cv->addWidget(new QLabel(U("Ограничения:")), 2, 1);
    cv->addWidget(EncServiceM, 3, 0);
    cv->addWidget(EncRestrictM, 3, 1);
    cv->addWidget(new QLabel(U("Индивидуальные условия по списку на прикрепление:")), 4, 0, 1, 2);
    cv->addWidget(AttServiceM, 5, 0);
    cv->addWidget(AttRestrictM, 5, 1);
    root->addWidget(condGB);

    auto* jornGB = new QGroupBox(U("Журнал"), page);
    auto* jv = new QVBoxLayout(jornGB);
    // The query is only prepared here; RefreshJournal sets PerNo and opens it. Type 'J' keeps
    // other kinds of notes out. Newest entries come first, and NOTE_NO settles the order of
    // entries with the same date.
    FJournal = std::make_unique<TQuery>(FDM.Database());
    FJournal->SetSql(QStringLiteral("select NOTE_NO, NOTE_DATE, NOTE_NOTE from NOTES where "
                                    "NOTE_PER_NO = :PerNo and NOTE_TYPE = 'J' order by NOTE_DATE "
                                    "desc, NOTE_NO desc"));
    JornG = new QTableView(jornGB);
    JornG->setObjectName(QStringLiteral("JornG"));
    JornG->setSelectionBehavior(QAbstractItemView::SelectRows);
    JornG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JornG->verticalHeader()->hide();
    // The model works on a plain pointer to the query that FJournal owns, so FJournal must not be
    // replaced while this model is in use. Refreshing closes and reopens the same object.
    FJornModel = new TQueryModel(FJournal.get(), this);
    FJornModel->SetColumnTitle(QStringLiteral("NOTE_DATE"), U("Дата"));
    FJornModel->SetColumnTitle(QStringLiteral("NOTE_NOTE"), U("Заметка"));
    JornG->setModel(FJornModel);
    FJornModel->AttachView(JornG);
    JornG->horizontalHeader()->setStretchLastSection(true);
    jv->addWidget(JornG, 1);
    auto* jb = new QHBoxLayout;
    JornInsBtn = new QPushButton(U("Добавить"), jornGB);
    JornInsBtn->setObjectName(QStringLiteral("JornInsBtn"));
    JornUpdBtn = new QPushButton(U("Изменить"), jornGB);
    JornUpdBtn->setObjectName(QStringLiteral("JornUpdBtn"));
    JornDelBtn = new QPushButton(U("Удалить"), jornGB);
    JornDelBtn->setObjectName(QStringLiteral("JornDelBtn"));
    for (QPushButton* btn : {JornInsBtn, JornUpdBtn, JornDelBtn})
        jb->addWidget(btn);
    jb->addStretch();
    jv->addLayout(jb);
    root->addWidget(jornGB, 1);

    b.BindDate(PerCanDateDBE, q, QStringLiteral("PER_CAN_DATE"))
        .Bind(PerCanNoteDBE, q, QStringLiteral("PER_CAN_NOTE"))
        .Bind(PerHospitalDBE, q, QStringLiteral("PER_HOSPITAL"))
        .Bind(PerSecDBC, q, QStringLiteral("PER_SEC_NO"));
    connect(PerCanDateBtn, &QPushButton::clicked, this, [this] { PerCanDateBtnClick(); });
    connect(PerCanDateDBE, &QLineEdit::editingFinished, this,
            [this] { ValidateDateEdit(PerCanDateDBE); });
    // Connected ahead of the loop below, and Qt runs slots in the order of connection. A click on
    // the third box thus first settles the hospital field, then writes PER_SERVICE and marks the
    // card as changed, which is why CheckBox3Click does not mark it itself.
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3})
        connect(box, &QCheckBox::clicked, this, [this] {
            // The three conditions are kept in PER_SERVICE, one character each.
            QString service;
            // The position in the string identifies the condition, so the order of the boxes must
            // not change. With the first and third ticked the result is "101"; with none it is
            // "000".
            for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3})
                service += c->isChecked() ? u'1' : u'0';
            SetField(QStringLiteral("PER_SERVICE"), service);
            SetChanged(true);
        });
    connect(JornInsBtn, &QPushButton::clicked, this, [this] { JornInsertItemClick(); });
    connect(JornUpdBtn, &QPushButton::clicked, this, [this] { JornUpdateItemClick(); });
    connect(JornG, &QTableView::doubleClicked, this, [this] { JornUpdateItemClick(); });
    connect(JornDelBtn, &QPushButton::clicked, this, [this] { JornDeleteItemClick(); });
    return page;
}

// Fills the combos from their dictionaries. The client's row should be open by then, because the
// tariff and the advertising source lists depend on its PER_TRF_NO and PER_ADG_NO. Without a
// connection it returns at once and leaves the combos as they are.
void TPatientForm::LoadLookups()
{
    TDatabase* db = FDM.Database();
    if (!db || !db->Connected())
        return;
    const bool all = HasUserFunction(PayMethod121Right);
    // Column 0 of the SELECT becomes the item's data and column 1 its text, so a new query must
    // keep that order. Errors are caught for each combo separately, so one missing table does not
    // stop the others from being filled.
    const auto fill = [db](QComboBox* box, const QString& sql, const QVariantMap& params = {}) {
        box->clear();
        try {
            TQuery l(db);
            l.SetSql(sql);
            for (auto it = params.begin(); it != params.end(); ++it)
                l.SetParam(it.key(), it.value());
            l.Open();
            for (; !l.Eof(); l.Next())
                box->addItem(l.Fields(1).AsString(), l.Fields(0).AsFloat());
        } catch (const EDatabaseError&) {
            // A base without this dictionary offers nothing to choose.
        }
        // Undoes Qt's own choice of the first added item. Otherwise a client with no stored value
        // would look as if the first entry had been chosen.
        box->setCurrentIndex(-1);
    };
    // Switched-off tariffs are offered only when the client has one already; the name of a
    // stored one still shows.
    fill(PerTrfDBC,
         QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS where (TRF_ON_OFF is "
                        "null or TRF_ON_OFF <> '-') or TRF_NO = :Own order by "
                        "TRF_NAME"),
         {{QStringLiteral("Own"), FieldValue(QStringLiteral("PER_TRF_NO")).toDouble()}});
    // Without the right, method 121 is left out by the SQL itself, so the user has no item to pick
    // for it.
    fill(PerPmtDBC,
         all ? QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME")
             : QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS where PMT_NO <> "
                              "121 order by PMT_NAME"));
    fill(AdgDBC, QStringLiteral("select ADG_NO, ADG_NAME from ADVGROUPS order by ADG_NAME"));
    fill(AdsDBC,
         QStringLiteral("select ADS_NO, ADS_NAME from ADVSOURCES where ADS_ADG_NO = "
                        ":ADG_NO order by ADS_NAME"),
         {{QStringLiteral("ADG_NO"), FieldValue(QStringLiteral("PER_ADG_NO")).toDouble()}});
    fill(PerSecDBC, QStringLiteral("select SEC_NO, SEC_NAME from SECTORS order by SEC_NAME"));
}

// Fills the unbound boxes by looking up each stored key in its own table. Call it after a key has
// changed without a name at hand, as SetMainDocument does, or when the name itself may have
// changed, as after the organisation's card.
void TPatientForm::ShowNames()
{
    const auto name = [this](const QString& sql, const char* field) {
        // A null field gives 0 here, and 0 is taken as "nothing chosen": the box is blanked
        // without a query. Blanking matters because the box may still hold the previous name.
        const double key = FieldValue(QLatin1String(field)).toDouble();
        if (key == 0)
            return QString();
        // A failed lookup yields an empty name rather than an exception, so the remaining boxes
        // are still filled.
        try {
            TQuery l(FDM.Database());
            l.SetSql(sql);
            l.SetParam(QStringLiteral("No"), key);
            l.Open();
            return l.Eof() ? QString() : l.Fields(0).AsString();
        } catch (const EDatabaseError&) {
            return QString();
        }
    };
    const QString org = QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No");
    OrgE->setText(name(org, "PER_ORG_NO"));
    OwnOrgE->setText(name(org, "PER_OWN_ORG_NO"));
    StatusE->setText(
        name(QStringLiteral("select STS_TEXT from STATUS where STS_NO = :No"), "PER_STATUS_NO"));
    TerrE->setText(
        name(QStringLiteral("select TERR_NAME from TERRITORY where TERR_NO = :No"), "PER_TERR_NO"));
    MainDocE->setText(name(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                           "PER_DOC_NO_MAIN"));
}

// --- composers ----------------------------------------------------------------------------------

void TPatientForm::PerLastNameDBEChange(QLineEdit* edit)
{
    // Runs on each keystroke in a name box. It first raises the first letter, then rebuilds
    // PER_FULL_NAME from the three boxes. Typing "и" into an empty last name puts "И" into the box
    // and the field, and then into the full name and caption.
    const QString text = edit->text();
    const QString capital = CapitalizeFirst(text);
    if (capital != text) {
        // setText moves the cursor to the end. Without restoring it, a user who corrects the start
        // of a name would be thrown to its end after the first letter.
        const int cursor = edit->cursorPosition();
        edit->setText(capital);
        edit->setCursorPosition(cursor);
        if (Udi().Active() && Udi().State() != TQuery::TState::Browse) {
            // setText does not send textEdited, so a listener on that signal would miss the raised
            // letter; the value is therefore written to the column here. A new name box added to
            // the connections needs its own branch, since an unlisted one falls through to
            // PER_ADDRESS2.
            const char* field = edit == PerLastNameDBE    ? "PER_LAS_NAME"
                                : edit == PerFirstNameDBE ? "PER_FIR_NAME"
                                : edit == PerSecNameDBE   ? "PER_SEC_NAME"
                                                          : "PER_ADDRESS2";
            Udi().FieldByName(QLatin1String(field)).SetValue(capital);
        }
    }
    // While the card is still loading, or the row is not being edited, the stored full name must
    // stay as it is and the card must not count as changed.
    if (!Loaded || !Udi().Active() || Udi().State() == TQuery::TState::Browse)
        return;
    // The names are taken from the boxes, which already hold the raised letter. The result is cut
    // to 60 characters, so a longer full name loses its end and not its beginning.
    Udi()
        .FieldByName(QStringLiteral("PER_FULL_NAME"))
        .SetValue(
            ComposeFullName(PerLastNameDBE->text(), PerFirstNameDBE->text(), PerSecNameDBE->text())
                .left(60));
    SetCaption();
    SetChanged(true);
}

// Looks the first name (first = true) or the second name up in the dictionary. It returns true
// when there is nothing to object to: the preference is not 1, the card is not loaded, the box is
// blank or the name is known. False means that the user was warned; the name itself is left as
// typed.
bool TPatientForm::CheckNameDictionary(bool first)
{
    QLineEdit* edit = first ? PerFirstNameDBE : PerSecNameDBE;
    if (CardPreferenceInt(first ? "PRE_CHECK_FNAM" : "PRE_CHECK_SNAM") != 1 || !Loaded ||
        edit->text().trimmed().isEmpty())
        return true;
    TQuery work(FDM.Database());
    if (NameInDictionary(work, first, edit->text().trimmed()))
        return true;
    Dialogs().Beep();
    // Ok, the default answer, returns the user to the box to correct the name; Cancel keeps the
    // unknown name and leaves the focus alone. The method returns false in both cases.
    if (Dialogs().Question(GetMes(first ? 1635 : 1636), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Ok, QMessageBox::Warning) == QMessageBox::Ok)
        edit->setFocus();
    return false;
}

// Rebuilds PER_ADDRESS1, whose box is read-only, from the parts of the address. It reads the
// fields and not the boxes, so callers must have stored the new part before calling it.
void TPatientForm::AddressChange()
{
    if (!Loaded || !Udi().Active() || Udi().State() == TQuery::TState::Browse)
        return;
    // The city is taken from PER_CITY, not from PER_SETT_NAME which the city box shows, so both
    // columns have to be set when a settlement changes. The composed text is cut to 50 characters.
    SetField(QStringLiteral("PER_ADDRESS1"),
             ComposeAddress(FieldText(QStringLiteral("PER_CITY")),
                            FieldText(QStringLiteral("PER_STRT_NAME")),
                            FieldText(QStringLiteral("PER_HOUSE_NUM")),
                            FieldText(QStringLiteral("PER_BUILD_NUM")),
                            FieldText(QStringLiteral("PER_FLAT_NUM")))
                 .left(50));
    SetChanged(true);
}

// --- pickers
// --------------------------------------------------------------------------------------

void TPatientForm::CountryBtnClick()
{
    // The present country name is handed to the picker as a starting text. The address line is not
    // rebuilt, because ComposeAddress takes no country.
    double key = 0;
    QString name;
    if (!SelectCountry(FieldText(QStringLiteral("PER_COUNTRY")), key, name))
        return;
    SetField(QStringLiteral("PER_COUNTRY"), name.left(15));
    SetField(QStringLiteral("PER_COUNTRY_NO"), key);
    SetChanged(true);
}

// One choice of a settlement brings its whole chain: country, territory and district are replaced
// along with it, as keys and names. This keeps the four levels in agreement, so a new level must
// be copied here too.
void TPatientForm::CitySelBtnClick()
{
    TSettlementChain c;
    if (!SelectSettlement(QString(), c))
        return;
    SetField(QStringLiteral("PER_SETT_NO"), c.SettNo);
    SetField(QStringLiteral("PER_SETT_NAME"), c.SettName.left(50));
    // The same name is kept at two lengths. "Каменск-Уральский" has 17 characters: PER_SETT_NAME
    // takes it whole, while PER_CITY keeps the first 15, "Каменск-Уральск", and this shorter form
    // goes into the composed address.
    SetField(QStringLiteral("PER_CITY"), c.SettName.left(15));
    SetField(QStringLiteral("PER_COUNTRY_NO"), c.CtryNo);
    SetField(QStringLiteral("PER_COUNTRY"), c.CtryName.left(15));
    SetField(QStringLiteral("PER_DIST_NO"), c.DistNo);
    SetField(QStringLiteral("PER_DIST_NAME"), c.DistName.left(50));
    SetField(QStringLiteral("PER_TERR_NO"), c.TerrNo);
    // The territory's name has no column among the fields set here, just its key, so the box is
    // filled directly.
    TerrE->setText(c.TerrName);
    // Has to follow the assignments above, because the address is composed from the fields they
    // set.
    AddressChange();
    SetChanged(true);
}

// The name is stored beside the key, cut to 50 characters, since AddressChange composes the
// address from PER_STRT_NAME. The address is rebuilt after both are set.
void TPatientForm::StrtSelBtnClick()
{
    double key = 0;
    QString name;
    if (!SelectStreet(QString(), key, name))
        return;
    SetField(QStringLiteral("PER_STRT_NO"), key);
    SetField(QStringLiteral("PER_STRT_NAME"), name.left(50));
    AddressChange();
    SetChanged(true);
}

// PERSONS gets the key alone and the name goes straight into the unbound box. The address needs no
// rebuilding, as the territory is not a part of it.
void TPatientForm::TerrSelBtnClick()
{
    double key = 0;
    QString name;
    if (!SelectTerritory(QString(), key, name))
        return;
    SetField(QStringLiteral("PER_TERR_NO"), key);
    TerrE->setText(name);
    SetChanged(true);
}

// Unlike the territory, the district keeps its name in the client's row, and PerDistDBE is bound
// to that column. The composed address does not contain the district.
void TPatientForm::DistSelBtnClick()
{
    TDistrictChoice c;
    if (!SelectDistrict(QString(), c))
        return;
    SetField(QStringLiteral("PER_DIST_NO"), c.DistNo);
    SetField(QStringLiteral("PER_DIST_NAME"), c.DistName.left(50));
    SetChanged(true);
}

// Sets the paying organisation by hand. SetMainDocument writes the same PER_ORG_NO from the paying
// document, so whichever runs last decides.
void TPatientForm::OrgSelBtnClick()
{
    TPickResult r;
    TPickRequest request;
    request.CurrentNo = FieldValue(QStringLiteral("PER_ORG_NO")).toDouble();
    if (!RunPicker(TPickerKind::Org, request, r))
        return;
    SetField(QStringLiteral("PER_ORG_NO"), r.Key);
    OrgE->setText(r.Name);
    SetChanged(true);
}

// The workplace has its own column, PER_OWN_ORG_NO, although the same organisations' picker is
// used. Choosing it leaves the paying organisation alone.
void TPatientForm::OwnSelBtnClick()
{
    TPickResult r;
    TPickRequest request;
    request.CurrentNo = FieldValue(QStringLiteral("PER_OWN_ORG_NO")).toDouble();
    if (!RunPicker(TPickerKind::Org, request, r))
        return;
    SetField(QStringLiteral("PER_OWN_ORG_NO"), r.Key);
    OwnOrgE->setText(r.Name);
    SetChanged(true);
}

// Does nothing for a client without a paying organisation, as there is no card to open. The names
// are read again afterwards, because the organisation may have been renamed in its card while the
// client still holds the same key.
void TPatientForm::OrgOpenBtnClick()
{
    const double org = FieldValue(QStringLiteral("PER_ORG_NO")).toDouble();
    if (org == 0)
        return;
    TQuery udi(FDM.Database());
    udi.SetSql(QStringLiteral("select * from ORGANIZATIONS where ORG_NO = :UdiNo"));
    RunOrgCard(udi, nullptr, org);
    ShowNames();
}

// The picker runs in its Doc kind, and the key it returns is looked up in PERSONS by ShowNames, so
// the specialist is a row of the same table as the client.
void TPatientForm::MainDocBtnClick()
{
    TPickResult r;
    TPickRequest request;
    request.CurrentNo = FieldValue(QStringLiteral("PER_DOC_NO_MAIN")).toDouble();
    if (!RunPicker(TPickerKind::Doc, request, r))
        return;
    SetField(QStringLiteral("PER_DOC_NO_MAIN"), r.Key);
    MainDocE->setText(r.Name);
    SetChanged(true);
}

void TPatientForm::StatusBtnClick()
{
    double key = 0;
    QString name;
    if (!SelectClientCategory(key, name))
        return;
    SetField(QStringLiteral("PER_STATUS_NO"), key);
    StatusE->setText(name);
    SetChanged(true);
}

// --- dates, sex, conditions ---------------------------------------------------------------------

void TPatientForm::BirthDateBtnClick()
{
    // The calendar opens on the stored birth date, or on today when there is none. Closing it
    // without accepting leaves both the date and the year untouched.
    const QDate current = FieldValue(QStringLiteral("PER_BIRTH")).toDate();
    PickDateForm()->SetDate(current.isValid() ? current : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return;
    const QDate date = PickDateForm()->GetDate();
    // The year follows a valid date, so picking 15.03.1980 also sets PER_BIRTH_YEAR to 1980. A
    // date that is not valid leaves the year as it was. The year check runs last, on the final
    // value.
    SetField(QStringLiteral("PER_BIRTH"), date);
    if (date.isValid())
        SetField(QStringLiteral("PER_BIRTH_YEAR"), date.year());
    SetChanged(true);
    PerYearDBEExit();
}

// The card's write permission is checked before the calendar opens, so on a read-only card the
// button does nothing at all.
void TPatientForm::PerCanDateBtnClick()
{
    if (!FWritable)
        return;
    const QDate current = FieldValue(QStringLiteral("PER_CAN_DATE")).toDate();
    PickDateForm()->SetDate(current.isValid() ? current : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return;
    SetField(QStringLiteral("PER_CAN_DATE"), PickDateForm()->GetDate());
    SetChanged(true);
}

// Serves the calendar buttons of both pages, which show the same PER_PASPORT_DATE. The calendar
// starts on today if no date is stored.
void TPatientForm::ExpDateSelClick()
{
    if (!FWritable)
        return;
    const QDate current = FieldValue(QStringLiteral("PER_PASPORT_DATE")).toDate();
    PickDateForm()->SetDate(current.isValid() ? current : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return;
    SetField(QStringLiteral("PER_PASPORT_DATE"), PickDateForm()->GetDate());
    SetChanged(true);
}

// Clears the date alone. PER_BIRTH_YEAR keeps its value, so a client can be left with a known year
// and no exact date.
void TPatientForm::ClearBirthItemClick()
{
    SetField(QStringLiteral("PER_BIRTH"), QVariant());
    SetChanged(true);
}

// Brings the year into line with a typed date, then checks it. The year is written only when it
// differs, so merely passing through the box does not touch the field. Without a valid date the
// year is left alone but is still checked.
void TPatientForm::PerBirthDBEExit()
{
    const QDate date = FieldValue(QStringLiteral("PER_BIRTH")).toDate();
    if (date.isValid() && FieldValue(QStringLiteral("PER_BIRTH_YEAR")).toInt() != date.year())
        SetField(QStringLiteral("PER_BIRTH_YEAR"), date.year());
    PerYearDBEExit();
}

// Warns about a year below the option's minimum but neither changes it nor stops the user. With a
// minimum of 1900, "1890" brings the warning, while "1900" and an empty year pass. A minimum of 0
// or less switches the check off.
void TPatientForm::PerYearDBEExit()
{
    const int minimum = CardOptionInt("OPT_PAT_FILL_YEAR");
    const QString year = FieldText(QStringLiteral("PER_BIRTH_YEAR"));
    if (minimum > 0 && !year.isEmpty() && year.toInt() < minimum)
        ShowWarning(QStringLiteral("Неверный год рождения"));
}

void TPatientForm::SexDBCKeyPress()
{
    // Turns the sex to the other value: "М" gives "Ж" and the reverse. With nothing chosen there
    // is no opposite, so the empty string ends the method without marking the card as changed.
    const QString sex = SexDBC->currentText();
    const QString other = sex == u"М"   ? QStringLiteral("Ж")
                          : sex == u"Ж" ? QStringLiteral("М")
                                        : "";
    if (other.isEmpty())
        return;
    SetField(QStringLiteral("PER_SEX"), other);
    SetChanged(true);
}

// The hospital box is open for typing only when the condition is ticked and the card is writable.
// Removing the tick also clears PER_HOSPITAL, so no name stays behind for a condition that no
// longer holds.
void TPatientForm::CheckBox3Click()
{
    PerHospitalDBE->setEnabled(CheckBox3->isChecked() && FWritable);
    if (!CheckBox3->isChecked())
        SetField(QStringLiteral("PER_HOSPITAL"), QVariant());
}

// Replaces the whole field with the standard text of message 1633, cut to 50 characters. What was
// typed there before is not kept.
void TPatientForm::SetAdr2BtnClick()
{
    SetField(QStringLiteral("PER_ADDRESS2"), GetMes(1633).left(50));
    SetChanged(true);
}

// --- photo
// ----------------------------------------------------------------------------------------

void TPatientForm::ShowPhoto()
{
    // Decodes the picture from PER_PIC each time, so it must be called after that field changes.
    // Empty or undecodable bytes give a null image: the label is then hidden and saving to a file
    // is disabled.
    QImage image;
    image.loadFromData(FieldValue(QStringLiteral("PER_PIC")).toByteArray());
    PhotoImage->setPixmap(QPixmap::fromImage(image));
    PhotoImage->setVisible(!image.isNull());
    SavePicBtn->setEnabled(!image.isNull());
    if (!image.isNull())
        FitPhoto();
}

void TPatientForm::FitPhoto()
{
    // Works from the picture already in the label, not from the field, so it can be repeated for a
    // new panel size without decoding again. A missing pixmap ends it, which also keeps the
    // division below from having a zero height.
    const QPixmap pixmap = PhotoImage->pixmap();
    if (pixmap.isNull() || pixmap.height() == 0)
        return;
    // The cast to double matters: a 300 by 200 photo has the ratio 1.5, while integer division
    // would give 1 and the photo would be laid out as a square.
    PhotoImage->setGeometry(
        FitPhotoRect(double(pixmap.width()) / pixmap.height(), PicP->width(), PicP->height()));
}

// Puts a picture file into the client's row. A cancelled dialog or a file Qt cannot read as an
// image leaves the stored photo as it was; in the second case the user is told.
void TPatientForm::LoadBtnClick()
{
    const QString file = Dialogs().OpenFileName(QStringLiteral("Фото"), QString(),
                                                QStringLiteral("Windows Bitmap (*.bmp);;Все (*)"));
    if (file.isEmpty())
        return;
    QImage image(file);
    if (image.isNull()) {
        ShowError(QStringLiteral("Файл не является изображением: ") + file);
        return;
    }
    // The image is encoded anew as BMP whatever it was read from, so a PNG picked through "Все
    // (*)" is stored as BMP bytes as well. SavePicBtnClick offers the same format.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    SetField(QStringLiteral("PER_PIC"), bytes);
    ShowPhoto();
    SetChanged(true);
}

// With the field emptied, ShowPhoto gets no bytes, hides the picture and disables saving, so the
// panel needs no separate clearing.
void TPatientForm::ClearBtnClick()
{
    SetField(QStringLiteral("PER_PIC"), QVariant());
    ShowPhoto();
    SetChanged(true);
}

// Reads the stored bytes rather than the pixmap on the screen, so the file has the photo's own
// size and not the size it was fitted to.
void TPatientForm::SavePicBtnClick()
{
    const QByteArray stored = FieldValue(QStringLiteral("PER_PIC")).toByteArray();
    if (stored.isEmpty())
        return;
    QString file = Dialogs().SaveFileName(QStringLiteral("Фото"), QString(),
                                          QStringLiteral("Windows Bitmap (*.bmp)"));
    if (file.isEmpty())
        return;
    // The extension is added when the user leaves it out: "photo" becomes "photo.bmp", while
    // "PHOTO.BMP" stays as typed because the comparison ignores case.
    if (!file.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
        file += QStringLiteral(".bmp");
    QImage image;
    image.loadFromData(stored);
    // Also covers stored bytes that could not be decoded: saving a null image fails, so the same
    // message is shown.
    if (!image.save(file, "BMP"))
        ShowError(QStringLiteral("Не удалось записать файл ") + file);
}

// --- identity documents
// -----------------------------------------------------------------------------

void TPatientForm::DocInsertItemClick()
{
    // A document belongs to a client's number, so a new client has to be stored before the
    // document is added. If that fails, nothing is inserted. The order of the two tests also means
    // that nothing is stored from a card that is not writable.
    if (!FWritable || !StoreNewClient())
        return;
    const bool changed = InsertClientDocument(FDM, PerNo());
    ArrangeDocuments();
    UpdateFromWrite(changed);
    // A document entered as the paying one has to go through SetMainDocument, which takes the mark
    // off the client's other documents and copies the organisation and number to the client. The
    // query's current row decides, after checks that there is one.
    if (changed && FDM.DocTabQuery().Active() && !FDM.DocTabQuery().IsEmpty() &&
        FDM.DocTabQuery().FieldByName(QStringLiteral("SCS_MAIN")).AsInteger() == 1)
        SetMainDocument();
}

// Also answers a double click on the grid. With no documents yet there is nothing to edit, so it
// goes over to adding one.
void TPatientForm::DocUpdateItemClick()
{
    if (!FWritable)
        return;
    if (!FDM.DocTabQuery().Active() || FDM.DocTabQuery().IsEmpty()) {
        DocInsertItemClick();
        return;
    }
    const bool changed = UpdateClientDocument(FDM);
    UpdateFromWrite(changed);
    // Repeats the step even for a document that was the paying one before, because its number or
    // organisation may have just been edited and the client's row holds copies of both.
    if (changed && FDM.DocTabQuery().FieldByName(QStringLiteral("SCS_MAIN")).AsInteger() == 1)
        SetMainDocument();
}

// The columns are arranged again after the deletion whether or not it took place. The client's
// copies of the organisation and number are not touched here.
void TPatientForm::DocDeleteItemClick()
{
    if (!FWritable)
        return;
    UpdateFromWrite(DeleteClientDocument(FDM));
    ArrangeDocuments();
}

// Makes the current document the paying one. The mark is moved in SERVICE_CARDS in a transaction
// of its own, then the organisation and number are copied to the client through SetField, and
// finally the list is reopened. It needs a writable card, a user without the read-only right, and
// a current document.
void TPatientForm::SetMainDocument()
{
    TQuery& docs = FDM.DocTabQuery();
    if (!FWritable || HasUserFunction(ClientsReadOnlyRight) || !docs.Active() || docs.IsEmpty())
        return;
    if (!StoreNewClient())
        return;
    // Everything needed from the row is copied now, because the query is reopened further down and
    // may then stand on another row. Series "12" and number "345" give "12 345".
    const double scsNo = docs.FieldByName(QStringLiteral("SCS_NO")).AsFloat();
    const QString number = docs.FieldByName(QStringLiteral("SCS_SER")).AsString() + u' ' +
                           docs.FieldByName(QStringLiteral("SCS_NUMBER")).AsString();
    const double orgNo = docs.FieldByName(QStringLiteral("SCS_ORG_NO")).AsFloat();
    {
        // Two updates in one transaction: first the mark is taken off all the client's documents,
        // then set on the chosen one. In the opposite order the first statement would wipe the
        // mark just set. Committing them together keeps others from seeing the client without a
        // paying document in between.
        TTransactionScope tx(FDM.Database());
        TQuery work(FDM.Database());
        work.SetSql(
            QStringLiteral("update SERVICE_CARDS set SCS_MAIN = 0 where SCS_PER_NO = :PerNo"));
        work.SetParam(QStringLiteral("PerNo"), PerNo());
        work.ExecSql();
        work.SetSql(QStringLiteral("update SERVICE_CARDS set SCS_MAIN = 1 where SCS_NO = :ScsNo"));
        // The first statement's PerNo is dropped, since the new text has a different parameter.
        work.ClearParams();
        work.SetParam(QStringLiteral("ScsNo"), scsNo);
        work.ExecSql();
        tx.Commit();
    }
    SetField(QStringLiteral("PER_ORG_NO"), orgNo);
    // The medical map number follows the document only if the MedCardFromDocument setting is on;
    // otherwise it stays as entered. The same text is cut to 24 characters here and to 64 for the
    // policy number.
    if (MedCardFromDocument)
        SetField(QStringLiteral("PER_NO_MED_MAP"), number.left(24));
    SetField(QStringLiteral("PER_PASPORT_NUM"), number.left(64));
    // PER_ORG_NO was changed by key alone, so the organisation's name has to be looked up anew.
    ShowNames();
    // Reopening shows the moved mark. The position is then restored by key, and the columns are
    // arranged last, once the query is open again.
    FDM.OpenDocuments(PerNo());
    docs.Locate(QStringLiteral("SCS_NO"), scsNo);
    ArrangeDocuments();
    SetChanged(true);
}

// --- printing
// -------------------------------------------------------------------------------------

void TPatientForm::PatPrintBtnClick()
{
    // The context has to be set before printing, so that the template is filled for a client. Both
    // the print and the preview buttons lead here.
    SetPrintContextClient();
    // Without the PreDM module the folder is empty, and the template's name is then looked for
    // relative to the current directory.
    const QString dir = PreDM() ? PreDM()->TemplatesDir : QString();
    PrintRtfFile(QDir(dir).filePath(QStringLiteral("Карта клиента.rtf")), 11, CopiesSE->value(), 0);
}

void TPatientForm::PatCardPrintBtnClick()
{
    // This print gets just the client's number and reads from the database. A card for a new
    // client (Tag 1) that has not been stored early has nothing there yet, so the user is told to
    // save first.
    if (Tag == 1 && !FStoredEarly) {
        ShowMessage(QStringLiteral("Карта клиента печатается после сохранения клиента."));
        return;
    }
    PrintClientCard(FDM.Database(), PerNo());
}

// --- "Договор" page ------------------------------------------------------------------------------

void TPatientForm::ShowContractConditions()
{
    // Everything is cleared before the query runs, so a client without a suitable attachment shows
    // empty memos and bare captions, not the texts of the client shown before.
    for (QPlainTextEdit* m :
         {CntServiceM, CntRestrictM, EncServiceM, EncRestrictM, AttServiceM, AttRestrictM})
        m->clear();
    CntL->setText(U("Условия по Договору №:"));
    EncL->setText(U("Условия по Приложению №:"));
    // The query is created on first use and kept, so later calls just change its parameters. The
    // inner joins mean that a contract counts only if it has an enclosure with an attachment
    // switched on ('+') for this client.
    if (!FConditions) {
        FConditions = std::make_unique<TQuery>(FDM.Database());
        FConditions->SetSql(QStringLiteral(
            "select C.CNT_NUMBER, C.CNT_DATE, C.CNT_SERVICE, C.CNT_RESTRICT, E.ENC_NUMBER, "
            "E.ENC_DATE, E.ENC_SERVICE, E.ENC_RESTRICT, A.ATT_SERVICE, A.ATT_RESTRICT\n"
            "from CONTRACTS C\n"
            "join ENCLOSURES E on (C.CNT_NO = E.ENC_CNT_NO)\n"
            "join ATTACHMENTS A on (E.ENC_NO = A.ATT_ENC_NO)\n"
            "where (E.ENC_DATE <= :Now) and (A.ATT_PER_NO = :PerNo) and (A.ATT_ON_OFF = '+')\n"
            "order by E.ENC_DATE"));
    }
    TQuery& c = *FConditions;
    // The query may still be open from the previous call, so it is closed before the parameters
    // change. Now is set again each time, which lets an enclosure take effect while the card's
    // query object lives on.
    c.Close();
    c.SetParam(QStringLiteral("Now"), QDateTime::currentDateTime());
    c.SetParam(QStringLiteral("PerNo"), PerNo());
    c.Open();
    if (c.IsEmpty())
        return;
    // Rows run from the oldest enclosure to the newest, and future ones are excluded, so the last
    // row is the latest already in force. With enclosures of 10.01.2020, 05.03.2022 and one dated
    // next year, the conditions of 05.03.2022 are shown.
    c.Last();
    const auto text = [&c](const char* f) { return c.FieldByName(QLatin1String(f)).AsString(); };
    const auto date = [&c](const char* f) {
        return c.FieldByName(QLatin1String(f)).AsDate().toString(QStringLiteral("dd.MM.yyyy"));
    };
    CntL->setText(U("Условия по Договору №: ") + text("CNT_NUMBER") + U(" от: ") +
                  date("CNT_DATE"));
    EncL->setText(U("Условия по Приложению №: ") + text("ENC_NUMBER") + U(" от: ") +
                  date("ENC_DATE"));
    CntServiceM->setPlainText(text("CNT_SERVICE"));
    CntRestrictM->setPlainText(text("CNT_RESTRICT"));
    EncServiceM->setPlainText(text("ENC_SERVICE"));
    EncRestrictM->setPlainText(text("ENC_RESTRICT"));
    AttServiceM->setPlainText(text("ATT_SERVICE"));
    AttRestrictM->setPlainText(text("ATT_RESTRICT"));
}

// Reads the entries for the current PerNo() again, so it is needed both when the client changes
// and after a write. Reopening loses the current row; callers that know the key restore it with
// Locate afterwards.
void TPatientForm::RefreshJournal()
{
    FJournal->Close();
    FJournal->SetParam(QStringLiteral("PerNo"), PerNo());
    FJournal->Open();
    ArrangeGridColumns(JornG, *FJournal, {QStringLiteral("NOTE_DATE"), QStringLiteral("NOTE_NOTE")},
                       130);
}

// Has to be repeated after the documents query is reopened, since the mark's column is found by
// the field's index and the widths are set for the open query.
void TPatientForm::ArrangeDocuments()
{
    // The index is negative when the query has no such field; the delegate is then not set. The
    // delegate itself is the one made in BuildGeneralPage, found again by name, so repeated calls
    // create no new ones.
    const int mark = FDM.DocTabQuery().FindFieldIndex(QStringLiteral("SCS_MAIN"));
    if (mark >= 0)
        DocG->setItemDelegateForColumn(
            mark, DocG->findChild<QStyledItemDelegate*>(QStringLiteral("DocMainMark")));
    if (!FDM.DocTabQuery().Active())
        return;
    ArrangeGridColumns(DocG, FDM.DocTabQuery(),
                       {QStringLiteral("DTPS_NAME"), QStringLiteral("SCS_SER"),
                        QStringLiteral("SCS_NUMBER"), QStringLiteral("SCS_ORG_NAME"),
                        QStringLiteral("SCS_MAIN")},
                       110);
    SizeColumnsToContent(DocG, FDM.DocTabQuery().FindFieldIndex(QStringLiteral("DTPS_NAME")), 150);
}

// Adds an entry in one of two ways: through the registered note editor if there is one, otherwise
// through a simple prompt and an INSERT made here. A new client is stored first, because the entry
// refers to the client's number.
void TPatientForm::JornInsertItemClick()
{
    if (!FWritable || HasUserFunction(ClientsReadOnlyRight) || !StoreNewClient())
        return;
    if (HasRecordOpener(RecordForm::Note) && UdiDM()) {
        // The journal entry editor of the records subsystem.
        UdiDM()->ClearHandOver();
        // The hand-over fields are cleared first so that values from an earlier opening do not
        // reach the editor. It then receives the client and the kind 'J', without which the entry
        // would not appear in this journal. The key 0 stands for a new entry.
        UdiDM()->NewPerNo = PerNo();
        UdiDM()->NewNoteKind = QStringLiteral("J");
        if (OpenRecordWindow(RecordForm::Note, 0)) {
            RefreshJournal();
            SetChanged(true);
        }
        return;
    }
    TEnterStrForm form;
    form.setWindowTitle(QStringLiteral("Заметка"));
    form.StrL->setText(QStringLiteral("Заметка:"));
    // A cancelled prompt or a text of blanks ends here, before the transaction is opened. This
    // also means that no transaction is held while the user is typing.
    if (ShowModal(&form) != QDialog::Accepted || form.StrE->text().trimmed().isEmpty())
        return;
    TDatabase* db = FDM.Database();
    TTransactionScope tx(db);
    TQuery work(db);
    work.SetSql(QStringLiteral("insert into NOTES (NOTE_NO, NOTE_DATE, NOTE_NOTE, NOTE_TYPE, "
                               "NOTE_PER_NO, NOTE_DOC_NO) values (:No, :Date, :Note, 'J', :PerNo, "
                               ":DocNo)"));
    // The key is taken from the sequence before the INSERT, so that it is known afterwards and the
    // new entry can be found with Locate.
    const double key = double(db->NextSequenceValue(QStringLiteral("NOTE_NO_SEQ")));
    work.SetParam(QStringLiteral("No"), key);
    work.SetParam(QStringLiteral("Date"), QDateTime::currentDateTime());
    // The text is cut to 255 characters; the rest of a longer note is dropped without a message.
    work.SetParam(QStringLiteral("Note"), form.StrE->text().left(255));
    work.SetParam(QStringLiteral("PerNo"), PerNo());
    work.SetParam(QStringLiteral("DocNo"), MainState().UserPerNo);
    work.ExecSql();
    tx.Commit();
    RefreshJournal();
    FJournal->Locate(QStringLiteral("NOTE_NO"), key);
    SetChanged(true);
}

// Also answers a double click on the journal grid. It uses the same two ways as adding: the
// registered editor, or a prompt and an UPDATE.
void TPatientForm::JornUpdateItemClick()
{
    if (!FWritable || HasUserFunction(ClientsReadOnlyRight))
        return;
    // With nothing to edit, it turns into adding an entry.
    if (!FJournal->Active() || FJournal->IsEmpty()) {
        JornInsertItemClick();
        return;
    }
    if (HasRecordOpener(RecordForm::Note) && UdiDM()) {
        // The key is read before the editor opens, because the journal is reopened afterwards and
        // the current row is lost. It then brings the cursor back to the same entry.
        const double key = FJournal->FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
        if (OpenRecordWindow(RecordForm::Note, key)) {
            RefreshJournal();
            FJournal->Locate(QStringLiteral("NOTE_NO"), key);
            SetChanged(true);
        }
        return;
    }
    TEnterStrForm form;
    form.setWindowTitle(QStringLiteral("Заметка"));
    form.StrL->setText(QStringLiteral("Заметка:"));
    form.StrE->setText(FJournal->FieldByName(QStringLiteral("NOTE_NOTE")).AsString());
    if (ShowModal(&form) != QDialog::Accepted)
        return;
    const double key = FJournal->FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
    TTransactionScope tx(FDM.Database());
    TQuery work(FDM.Database());
    // Only the text changes. NOTE_DATE stays as it was, so the entry keeps its place in the list,
    // which is ordered by date.
    work.SetSql(QStringLiteral("update NOTES set NOTE_NOTE = :Note where NOTE_NO = :No"));
    work.SetParam(QStringLiteral("Note"), form.StrE->text().left(255));
    work.SetParam(QStringLiteral("No"), key);
    work.ExecSql();
    tx.Commit();
    RefreshJournal();
    FJournal->Locate(QStringLiteral("NOTE_NO"), key);
    SetChanged(true);
}

// Removes the journal's current entry after a confirmation. All conditions are checked before the
// question, so a user who may not delete, or has nothing to delete, is not asked.
void TPatientForm::JornDeleteItemClick()
{
    if (!FWritable || HasUserFunction(ClientsReadOnlyRight) || !FJournal->Active() ||
        FJournal->IsEmpty())
        return;
    // Cancel is the default button, so pressing Enter by habit does not delete the entry.
    if (Dialogs().Question(GetMes(1671), QMessageBox::Ok | QMessageBox::Cancel,
                           QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    TTransactionScope tx(FDM.Database());
    TQuery work(FDM.Database());
    work.SetSql(QStringLiteral("delete from NOTES where NOTE_NO = :No"));
    work.SetParam(QStringLiteral("No"), FJournal->FieldByName(QStringLiteral("NOTE_NO")).AsFloat());
    work.ExecSql();
    tx.Commit();
    // Runs after the commit, so the reopened list no longer contains the entry. The key field is
    // passed along to identify rows, as the deleted one cannot be located again.
    ReopenAfterDelete(FJournal.get(), QStringLiteral("NOTE_NO"));
    SetChanged(true);
}
