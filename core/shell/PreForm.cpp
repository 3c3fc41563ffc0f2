/*
 * Edits the one general settings record, held by the settings module's single-record query, in a
 * window of seven pages. The constructor builds the pages and binds the plain controls to their
 * columns. Values that need a lookup or a conversion (names behind keys, colours, the logo) are
 * instead written into the record with SetEditedValue and drawn by hand. Each showing of the
 * window runs Prepare, which fills both kinds from the record and then clears the changed mark.
 * FPreparing is up during that time, so that the host string's handler does not take loading for
 * typing.
 */
#include "core/shell/PreForm.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/UdiData.h"
#include "core/shell/BasForm.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/SettingsWidgets.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString PictField = QStringLiteral("PRE_PICT");
const QString HostField = QStringLiteral("PRE_HOST_STRING");
// Offered as the list's one ready item, and put into an empty host string when the user switches
// to the remote server.
const QString DefaultHost = QStringLiteral("@ORCL");

} // namespace

using namespace SettingsUi;

TPreForm::TPreForm(TPreDM& pre, QWidget* parent)
    : TEditorForm(parent), FPre(pre), FUdi(&pre.UdiPreQuery())
{
    setObjectName(QStringLiteral("PreForm"));
    setWindowTitle(QStringLiteral("Настройки общие"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Both list queries have to exist before the pages: the clients page gives FBands to its grid
    // model, and the exchange page does the same with FBases. They are only described here;
    // Prepare opens them.
    FBases = std::make_unique<TQuery>(pre.Database());
    FBases->AddSql(QStringLiteral("select BAS_NO, BAS_CODE, BAS_NAME, BAS_EXP_DIR"));
    FBases->AddSql(QStringLiteral("from BASES"));
    FBases->AddSql(QStringLiteral("order by BAS_CODE"));
    FBands = std::make_unique<TQuery>(pre.Database());
    // PARLIS ties a scale to its bands and PARVALS holds the bands' values. The joins are inner
    // ones, so a band without a value is left out and a band with two values appears twice: a
    // scale of three bands, one of them without a value and the others with one each, gives two
    // rows.
    FBands->AddSql(QStringLiteral("select PAS_NAME, PAS_VALMIN, PAS_VALMAX, PRV_VALNUM, PRV_CODE"));
    FBands->AddSql(QStringLiteral("from PARAMETERS, PARVALS, PARLIS"));
    FBands->AddSql(QStringLiteral("where (PIL_PLI_NO = :PliNo)"));
    FBands->AddSql(QStringLiteral("  and (PIL_PAS_NO = PAS_NO)"));
    FBands->AddSql(QStringLiteral("  and (PRV_PAR_NO = PAS_NO)"));
    FBands->AddSql(QStringLiteral("order by PAS_CODE"));

    // The external data page must come before the pictures page, which connects its own folder
    // edit to the DirPicE created there.
    BuildGeneralPage();
    BuildExternalPage();
    BuildClientsPage();
    BuildInvoicesPage();
    BuildPicturesPage();
    BuildExchangePage();
    BuildServicePage();

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &TPreForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPreForm::CancelBtnClick);
    resize(640, 560);
    // Runs after the pages and the button row are complete, so that their captions exist by then.
    ApplyLocalization(this);
}

// Defined here, where TQuery is a complete type, as the unique_ptr members need for their
// deletion.
TPreForm::~TPreForm() = default;

// --- pages --------------------------------------------------------------------------------------

void TPreForm::BuildGeneralPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Общие"), QStringLiteral("GeneralTS"));
    auto* v = new QVBoxLayout(page);

    QGroupBox* org = Group(QStringLiteral("Ваша организация "), page);
    auto* orgForm = new QFormLayout(org);
    // Puts a picked key into the record and only the name into the edit: picking an organization
    // with ORG_NO 7 writes 7 to PRE_OUR_ORG_NO and shows its ORG_NAME. The edit is passed by the
    // address of its member and read at the click, when AddKeyRow has long returned and the member
    // is set. The slots below copy this lambda, because the local one is gone once the page is
    // built.
    const auto pickInto = [this](TLibPicker picker, const char* keyField, const char* nameField,
                                 QLineEdit** edit, const char* field) {
        // A cancelled pick leaves before either side is touched, so the key in the record and the
        // name on the screen stay a pair.
        const TLibPickResult r = LibPickers().Pick({picker});
        if (!r.Ok)
            return;
        SetEditedValue(this, *FUdi, QLatin1String(field), r.Number(QLatin1String(keyField)));
        (*edit)->setText(r.Text(QLatin1String(nameField)));
    };
    OrgE =
        AddKeyRow(orgForm, org, QStringLiteral("Наименование:"), QStringLiteral("OrgE"), [=, this] {
            pickInto(TLibPicker::Org, "ORG_NO", "ORG_NAME", &OrgE, "PRE_OUR_ORG_NO");
        }).Name;
    BosE =
        AddKeyRow(orgForm, org, QStringLiteral("Руководитель:"), QStringLiteral("BosE"), [=, this] {
            pickInto(TLibPicker::Doc, "PER_NO", "PER_FULL_NAME", &BosE, "PRE_BOS_PER_NO");
        }).Name;
    NurE =
        AddKeyRow(orgForm, org, QStringLiteral("Зам. руководителя:"), QStringLiteral("NurE"),
                  [=, this] {
                      pickInto(TLibPicker::Doc, "PER_NO", "PER_FULL_NAME", &NurE, "PRE_NUR_PER_NO");
                  })
            .Name;
    v->addWidget(org);

    QGroupBox* logo = Group(QStringLiteral("Логотип "), page);
    auto* logoRow = new QHBoxLayout(logo);
    PictImage = new QLabel(logo);
    PictImage->setObjectName(QStringLiteral("PictImage"));
    PictImage->setFixedSize(160, 80);
    PictImage->setFrameShape(QFrame::StyledPanel);
    PictImage->setAlignment(Qt::AlignCenter);
    logoRow->addWidget(PictImage);
    auto* logoButtons = new QVBoxLayout;
    LoadPictBtn = new QPushButton(QStringLiteral("Загрузить логотип из файла на диске"), logo);
    LoadPictBtn->setObjectName(QStringLiteral("LoadPictBtn"));
    SavePictBtn = new QPushButton(QStringLiteral("Записать изображение в файл"), logo);
    SavePictBtn->setObjectName(QStringLiteral("SavePictBtn"));
    ClearPictBtn = new QPushButton(QStringLiteral("Очистить изображение"), logo);
    ClearPictBtn->setObjectName(QStringLiteral("ClearPictBtn"));
    for (QPushButton* b : {LoadPictBtn, SavePictBtn, ClearPictBtn})
        logoButtons->addWidget(b);
    logoRow->addLayout(logoButtons);
    connect(LoadPictBtn, &QPushButton::clicked, this, &TPreForm::LoadPicture);
    connect(SavePictBtn, &QPushButton::clicked, this, &TPreForm::SavePicture);
    connect(ClearPictBtn, &QPushButton::clicked, this, &TPreForm::ClearPicture);
    v->addWidget(logo);

    QGroupBox* pay = Group(QStringLiteral("Параметры оплаты "), page);
    auto* payForm = new QFormLayout(pay);
    PmtCB = new TPmtCombo(pay);
    PmtCB->setObjectName(QStringLiteral("PmtCB"));
    BnlPmtCB = new TPmtCombo(pay, true);
    BnlPmtCB->setObjectName(QStringLiteral("BnlPmtCB"));
    // Both currency combos offer the same list; they differ only in the column that each one is
    // bound to.
    const QString currencies =
        QStringLiteral("select CURRENCY_NO, CUR_NAME from CURRENCY order by CUR_NAME");
    CalcCurCB = new TLookupCombo(currencies, pay);
    CalcCurCB->setObjectName(QStringLiteral("CalcCurCB"));
    BaseCurCB = new TLookupCombo(currencies, pay);
    BaseCurCB->setObjectName(QStringLiteral("BaseCurCB"));
    UetPrcE = NumberEdit(pay, QStringLiteral("UetPrcE"), false);
    NdsE = NumberEdit(pay, QStringLiteral("NdsE"), false);
    payForm->addRow(QStringLiteral("Форма оплаты по умолчанию:"), PmtCB);
    payForm->addRow(QStringLiteral("Безналичная форма оплаты: "), BnlPmtCB);
    // Mind the crossing of captions and columns: "Базовая валюта" edits PRE_CALC_CUR_NO, while
    // "Валюта приведения" in the next row edits PRE_BASE_CUR_NO.
    payForm->addRow(QStringLiteral("Базовая валюта:"), CalcCurCB);
    payForm->addRow(QStringLiteral("Валюта приведения:"), BaseCurCB);
    payForm->addRow(QStringLiteral("Расчетная стоимость 1 УЕТ: "),
                    WithUnit(UetPrcE, QStringLiteral("руб.")));
    payForm->addRow(QStringLiteral("НДС:"), WithUnit(NdsE, QStringLiteral("%")));
    v->addWidget(pay);

    QGroupBox* base = Group(QStringLiteral("База данных "), page);
    auto* baseForm = new QFormLayout(base);
    BaseNameE = Edit(base, QStringLiteral("BaseNameE"));
    UcodeE = NumberEdit(base, QStringLiteral("UcodeE"), true);
    // Three characters at most, so the installation number ends at 999.
    UcodeE->setMaxLength(3);
    baseForm->addRow(QStringLiteral("Наименование: "), BaseNameE);
    baseForm->addRow(QStringLiteral("Номер установки:"), UcodeE);
    v->addWidget(base);
    v->addStretch();

    // The organization, its two persons and the logo are missing from these bindings on purpose of
    // their form: the record holds keys or image bytes for them, not the text shown, so the
    // pickers write them and Prepare displays them.
    TFieldBinder& b = Binder();
    b.Bind(PmtCB, FUdi, QStringLiteral("PRE_PMT_NO"));
    b.Bind(BnlPmtCB, FUdi, QStringLiteral("PRE_BNL_PMT_NO"));
    b.Bind(CalcCurCB, FUdi, QStringLiteral("PRE_CALC_CUR_NO"));
    b.Bind(BaseCurCB, FUdi, QStringLiteral("PRE_BASE_CUR_NO"));
    b.Bind(UetPrcE, FUdi, QStringLiteral("PRE_UET_PRC"));
    b.Bind(NdsE, FUdi, QStringLiteral("PRE_NDS"));
    b.Bind(BaseNameE, FUdi, QStringLiteral("PRE_BASE_NAME"));
    b.Bind(UcodeE, FUdi, QStringLiteral("PRE_UCODE"));
}

void TPreForm::BuildExternalPage()
{
    QWidget* page =
        Page(PageControl, QStringLiteral("Внешние данные"), QStringLiteral("ExternalTS"));
    auto* v = new QVBoxLayout(page);
    QGroupBox* box = Group(QStringLiteral("Связь с внешними данными  "), page);
    auto* f = new QFormLayout(box);
    // A folder left empty is still usable: after the window closes, LoadPre passes the empty text
    // to DataFolder together with a default name, "_Шаблоны" for this one. The templates,
    // documents and pictures folders are then replaced by the user's private ones where those are
    // filled in.
    DirTemsE = AddFolderRow(this, FUdi, f, box, QStringLiteral("Шаблоны:"),
                            QStringLiteral("DirTemsE"), QStringLiteral("PRE_DIR_TEMS"));
    DirDocsE = AddFolderRow(this, FUdi, f, box, QStringLiteral("Данные и документы:"),
                            QStringLiteral("DirDocsE"), QStringLiteral("PRE_DIR_DOCS"));
    DirFlexE = AddFolderRow(this, FUdi, f, box, QStringLiteral("Графика:"),
                            QStringLiteral("DirFlexE"), QStringLiteral("PRE_DIR_FLEX"));
    DirPicE = AddFolderRow(this, FUdi, f, box, QStringLiteral("Снимки:"), QStringLiteral("DirPicE"),
                           QStringLiteral("PRE_DIR_PIC"));
    DirBioE = AddFolderRow(this, FUdi, f, box, QStringLiteral("Отпечатки:"),
                           QStringLiteral("DirBioE"), QStringLiteral("PRE_DIR_BIO"));
    v->addWidget(box);
    v->addStretch();
}

void TPreForm::BuildClientsPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Клиенты"), QStringLiteral("ClientsTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();

    QGroupBox* checks = Group(QStringLiteral("Проверки "), page);
    auto* cv = new QVBoxLayout(checks);
    auto* fnam = new QCheckBox(QStringLiteral("Проверять имя по словарю"), checks);
    fnam->setObjectName(QStringLiteral("CheckFnamCB"));
    auto* snam = new QCheckBox(QStringLiteral("Проверять отчество по словарю"), checks);
    snam->setObjectName(QStringLiteral("CheckSnamCB"));
    cv->addWidget(fnam);
    cv->addWidget(snam);
    b.Bind(fnam, FUdi, QStringLiteral("PRE_CHECK_FNAM"));
    b.Bind(snam, FUdi, QStringLiteral("PRE_CHECK_SNAM"));
    v->addWidget(checks);

    QGroupBox* docs = Group(QStringLiteral("Типы документов: "), page);
    auto* df = new QFormLayout(docs);
    // The document types are few: their list stands for the type picker.
    const auto pickType = [this](QLineEdit** edit, const char* field) {
        // Declared before the dialog, so the dialog is destroyed first when the function ends. The
        // combo is its child only while the dialog is on the screen.
        TLookupCombo types(
            QStringLiteral("select DTPS_NO, DTPS_NAME from DOCTYPES order by DTPS_NAME"));
        QDialog dialog(this);
        dialog.setObjectName(QStringLiteral("DocTypeSelForm"));
        dialog.setWindowTitle(QStringLiteral("Выбор типа документа"));
        auto* l = new QVBoxLayout(&dialog);
        types.setParent(&dialog);
        l->addWidget(&types);
        const TOkCancelButtons bb = AddOkCancelRow(&dialog, l);
        connect(bb.Ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        connect(bb.Cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        const int result = ShowModal(&dialog);
        // Takes the combo back from the dialog. Both live on the stack, and a dialog that still
        // owned the combo would delete it in its own destructor. The selection outlives the change
        // of parent and is read below.
        types.setParent(nullptr);
        // The value 1 is QDialog::Accepted. An index below 0 means OK was pressed with no type
        // selected, which is treated like Cancel.
        if (result != 1 || types.currentIndex() < 0)
            return;
        // The item's data is the type's DTPS_NO, the key from which Prepare finds the name again
        // at the next showing; its text goes to the edit alone.
        SetEditedValue(this, *FUdi, QLatin1String(field), types.currentData());
        (*edit)->setText(types.currentText());
    };
    PolE =
        AddKeyRow(df, docs, QStringLiteral("Страховой полис:"), QStringLiteral("PolE"), [=, this] {
            pickType(&PolE, "PRE_POL_NO");
        }).Name;
    PasE = AddKeyRow(df, docs, QStringLiteral("Паспорт:"), QStringLiteral("PasE"), [=, this] {
               pickType(&PasE, "PRE_PAS_NO");
           }).Name;
    v->addWidget(docs);

    QGroupBox* kids = Group(QStringLiteral("Дети "), page);
    auto* kf = new QFormLayout(kids);
    QLineEdit* age = NumberEdit(kids, QStringLiteral("AgeChildE"), true);
    QLineEdit* prefix = Edit(kids, QStringLiteral("PrefixChildE"));
    prefix->setMaxLength(6);
    kf->addRow(QStringLiteral("Возраст до:"), WithUnit(age, QStringLiteral("лет")));
    kf->addRow(QStringLiteral("Префикс детской карты:"), prefix);
    b.Bind(age, FUdi, QStringLiteral("PRE_AGE_CHILD"));
    b.Bind(prefix, FUdi, QStringLiteral("PRE_PREFIX_CHILD"));
    v->addWidget(kids);

    QGroupBox* scale = Group(QStringLiteral("Шкала накопительных скидок: "), page);
    auto* sv = new QVBoxLayout(scale);
    auto* sf = new QFormLayout;
    DisPliE =
        AddKeyRow(sf, scale, QStringLiteral("Справочник:"), QStringLiteral("DisPliE"), [this] {
            // Does not go through the pick helper of the general page, because it passes a title
            // of its own to the picker and has to refresh the grid below after the choice.
            const TLibPickResult r = LibPickers().Pick(
                {TLibPicker::ParList, 0, QStringLiteral("Выбор справочника накопительных скидок")});
            if (!r.Ok)
                return;
            // The record gets the new key before ReloadDiscountBands runs, since that method reads
            // the key from the record and not from the picker's result.
            SetEditedValue(this, *FUdi, QStringLiteral("PRE_DIS_PLI_NO"),
                           r.Number(QStringLiteral("PLI_NO")));
            DisPliE->setText(r.Text(QStringLiteral("PLI_NAME")));
            ReloadDiscountBands();
        }).Name;
    sv->addLayout(sf);
    DisG = new QTableView(scale);
    DisG->setObjectName(QStringLiteral("DisG"));
    // The model is attached while FBands is still closed. Rows arrive with ReloadDiscountBands,
    // which runs at each showing and after each choice of a scale.
    FBandsModel = new TQueryModel(FBands.get(), this);
    FBandsModel->SetColumnTitle(QStringLiteral("PAS_NAME"), QStringLiteral("Диапазон"));
    FBandsModel->SetColumnTitle(QStringLiteral("PAS_VALMIN"), QStringLiteral("От"));
    FBandsModel->SetColumnTitle(QStringLiteral("PAS_VALMAX"), QStringLiteral("До"));
    FBandsModel->SetColumnTitle(QStringLiteral("PRV_VALNUM"), QStringLiteral("КО"));
    FBandsModel->SetColumnTitle(QStringLiteral("PRV_CODE"), QStringLiteral("ед."));
    DisG->setModel(FBandsModel);
    // The bands are for viewing: this window changes which scale applies, not the scale's
    // contents.
    DisG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sv->addWidget(DisG);
    v->addWidget(scale, 1);
}

void TPreForm::BuildInvoicesPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Счета"), QStringLiteral("InvoicesTS"));
    auto* v = new QVBoxLayout(page);
    QGroupBox* tems = Group(QStringLiteral("Шаблон счета: "), page);
    auto* f = new QFormLayout(tems);
    // Handed over as a function, so the folder is read when it is asked for. A string copied here
    // would keep the value from the building of the page, although LoadPre and LoadOpt assign
    // TemplatesDir anew after every edit.
    const auto templates = [this] { return FPre.TemplatesDir; };
    struct TRow
    {
        const char* Label;
        const char* Name;
        const char* Field;
    };
    // The labels are UTF-8 literals and need fromUtf8; the object names and columns are plain
    // ASCII, for which QLatin1String is enough.
    for (const TRow& r : {TRow{"Шапка счета A4:", "SchetHeaderE", "PRE_SCHET_HEADER"},
                          TRow{"Подвал счета A4:", "SchetFooterE", "PRE_SCHET_FOOTER"},
                          TRow{"Шапка счета A5:", "SchetHeaderA5E", "PRE_SCHET_HEADER_A5"},
                          TRow{"Подвал счета A5:", "SchetFooterA5E", "PRE_SCHET_FOOTER_A5"}})
        AddFileRow(this, FUdi, f, tems, QString::fromUtf8(r.Label), QLatin1String(r.Name),
                   QLatin1String(r.Field), templates, true);
    v->addWidget(tems);

    QGroupBox* colours = Group(QStringLiteral("Цвет счета "), page);
    auto* cf = new QFormLayout(colours);
    // Builds one colour row and returns its swatch. The button takes the swatch's name plus "Btn",
    // so PaidColorP is accompanied by PaidColorPBtn.
    const auto panel = [this, colours, cf](const QString& label, const QString& name,
                                           const QString& field) {
        auto* p = new QLabel(colours);
        p->setObjectName(name);
        p->setFixedSize(120, 22);
        p->setFrameShape(QFrame::Box);
        // ShowColour changes only the palette's Window colour; without the automatic fill the
        // label would not paint it.
        p->setAutoFillBackground(true);
        auto* button = new QPushButton(QStringLiteral("..."), colours);
        button->setObjectName(name + QStringLiteral("Btn"));
        button->setMaximumWidth(32);
        // The swatch pointer and the column name are captured by value, as both are locals of a
        // call that has ended by the time of the click.
        connect(button, &QPushButton::clicked, this, [=, this] { ChooseColour(p, field); });
        auto* h = new QHBoxLayout;
        h->addWidget(p);
        h->addWidget(button);
        h->addStretch();
        cf->addRow(label, h);
        return p;
    };
    PaidColorP = panel(QStringLiteral("Оплаченный: "), QStringLiteral("PaidColorP"),
                       QStringLiteral("PRE_ORD_COLOR_PAID"));
    NpaidColorP = panel(QStringLiteral("Неоплаченный: "), QStringLiteral("NpaidColorP"),
                        QStringLiteral("PRE_ORD_COLOR_NPAID"));
    v->addWidget(colours);
    v->addStretch();
}

void TPreForm::BuildPicturesPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Снимки"), QStringLiteral("PicturesTS"));
    auto* v = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    // A second edit on the same column as DirPicE of the external data page, hence the two
    // connections below.
    DirPic2E = AddFolderRow(this, FUdi, top, page,
                            QStringLiteral("Директория для хранения снимков (внутренняя БД): "),
                            QStringLiteral("DirPic2E"), QStringLiteral("PRE_DIR_PIC"));
    v->addLayout(top);
    // Both edits of the pictures folder show what either wrote.
    connect(DirPicE, &QLineEdit::textChanged, DirPic2E, [this](const QString& t) {
        // The comparison ends the echo. Typing "D:/x" in DirPicE sets DirPic2E, whose signal then
        // finds DirPicE already equal and stops. An unconditional setText back would also throw
        // the cursor to the end of the text being typed.
        if (DirPic2E->text() != t)
            DirPic2E->setText(t);
    });
    connect(DirPic2E, &QLineEdit::textChanged, DirPicE, [this](const QString& t) {
        if (DirPicE->text() != t)
            DirPicE->setText(t);
    });
    // The prefix selects the general row's columns, which LoadPre reads as PRE_RVG_DIR,
    // PRE_RVG_ALIAS_NAME and so on. A user's own OPT_RVG_ value replaces a general one only when
    // it is not empty.
    AddRvgGroup(this, FUdi, page, v, QStringLiteral("PRE_"),
                QStringLiteral("Имя таблицы ПАЦИЕНТЫ:"));
    v->addStretch();
}

void TPreForm::BuildExchangePage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Обмены"), QStringLiteral("ExchangeTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();

    QGroupBox* bases = Group(QStringLiteral("Адресаты"), page);
    auto* bv = new QVBoxLayout(bases);
    BasG = new QTableView(bases);
    BasG->setObjectName(QStringLiteral("BasG"));
    FBasesModel = new TQueryModel(FBases.get(), this);
    FBasesModel->SetColumnTitle(QStringLiteral("BAS_NO"), QStringLiteral("ID"));
    FBasesModel->SetColumnTitle(QStringLiteral("BAS_CODE"), QStringLiteral("Код"));
    FBasesModel->SetColumnTitle(QStringLiteral("BAS_NAME"), QStringLiteral("Наименование"));
    FBasesModel->SetColumnTitle(QStringLiteral("BAS_EXP_DIR"), QStringLiteral("Стек экспорта"));
    // EditBase takes its key from the current record of FBases and not from the grid, so the
    // selected row and the query's record have to move together.
    FBasesModel->AttachView(BasG);
    // A double click is reserved for the base's own editor, so it must not start editing inside a
    // cell.
    BasG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BasG->setSelectionBehavior(QAbstractItemView::SelectRows);
    BasG->setMaximumHeight(120);
    connect(BasG, &QTableView::doubleClicked, this, [this] { EditBase(); });
    bv->addWidget(BasG);
    EditBasBtn = new QPushButton(QStringLiteral("Редактировать"), bases);
    EditBasBtn->setObjectName(QStringLiteral("EditBasBtn"));
    connect(EditBasBtn, &QPushButton::clicked, this, &TPreForm::EditBase);
    bv->addWidget(EditBasBtn, 0, Qt::AlignLeft);
    v->addWidget(bases);

    QGroupBox* exp = Group(QStringLiteral("Экспорт"), page);
    auto* ef = new QFormLayout(exp);
    AddFolderRow(this, FUdi, ef, exp, QStringLiteral("Директория - стек:"),
                 QStringLiteral("ExpDirE"), QStringLiteral("PRE_EXP_DIR"));
    AddFileRow(this, FUdi, ef, exp, QStringLiteral("Утилита экспорта:"), QStringLiteral("ExpOraE"),
               QStringLiteral("PRE_EXP_ORA"), nullptr, false);
    QLineEdit* expDate = Edit(exp, QStringLiteral("ExpDateE"));
    // Bound to show the stored date, but closed to typing; the date of the last import below is
    // handled in the same way.
    expDate->setReadOnly(true);
    ef->addRow(QStringLiteral("Последний экспорт:"), expDate);
    b.Bind(expDate, FUdi, QStringLiteral("PRE_EXP_DATE"));
    v->addWidget(exp);

    QGroupBox* imp = Group(QStringLiteral("Импорт "), page);
    auto* inf = new QFormLayout(imp);
    AddFolderRow(this, FUdi, inf, imp, QStringLiteral("Стек импорта:"), QStringLiteral("ImpDirE"),
                 QStringLiteral("PRE_IMP_DIR"));
    // Entered in seconds, while the timer counts milliseconds: LoadPre turns 30 into 30000. It
    // takes the period only when the automatic import is ticked and the number is above 0;
    // otherwise the timer keeps the interval it had.
    QLineEdit* period = NumberEdit(imp, QStringLiteral("ImpPeriodE"), true);
    inf->addRow(QStringLiteral("Период опроса:"), WithUnit(period, QStringLiteral("сек.")));
    b.Bind(period, FUdi, QStringLiteral("PRE_IMP_PERIOD"));
    // Ticking this does not start the timer. LoadPre enables the timer by the user's import right
    // alone and asks this column only whether to take the period above.
    auto* impAuto = new QCheckBox(QStringLiteral("Автоматический импорт"), imp);
    impAuto->setObjectName(QStringLiteral("ImpAutoCB"));
    inf->addRow(QString(), impAuto);
    b.Bind(impAuto, FUdi, QStringLiteral("PRE_IMP_AUTO"));
    AddFileRow(this, FUdi, inf, imp, QStringLiteral("Утилита импорта:"), QStringLiteral("ImpOraE"),
               QStringLiteral("PRE_IMP_ORA"), nullptr, false);
    QLineEdit* impDate = Edit(imp, QStringLiteral("ImpDateE"));
    impDate->setReadOnly(true);
    inf->addRow(QStringLiteral("Последний импорт:"), impDate);
    b.Bind(impDate, FUdi, QStringLiteral("PRE_IMP_DATE"));
    ImpModeL = new QLabel(imp);
    ImpModeL->setObjectName(QStringLiteral("ImpModeL"));
    inf->addRow(QString(), ImpModeL);
    v->addWidget(imp);

    auto* serverRow = new QHBoxLayout;
    QGroupBox* server = Group(QStringLiteral("Сервер"), page);
    server->setObjectName(QStringLiteral("ServerRG"));
    server->setProperty("LocType", QStringLiteral("TRadioGroup"));
    auto* sh = new QHBoxLayout(server);
    // The two buttons have no column of their own. Remote means that PRE_HOST_STRING is not empty,
    // local that it is, and every place that changes one side has to bring the other into line.
    LocalRB = new QRadioButton(QStringLiteral("Локальный"), server);
    LocalRB->setObjectName(QStringLiteral("LocalRB"));
    RemoteRB = new QRadioButton(QStringLiteral("Удаленный"), server);
    RemoteRB->setObjectName(QStringLiteral("RemoteRB"));
    sh->addWidget(LocalRB);
    sh->addWidget(RemoteRB);
    serverRow->addWidget(server);
    QGroupBox* host = Group(QStringLiteral("Host string "), page);
    auto* hf = new QFormLayout(host);
    HostStringCB = new QComboBox(host);
    HostStringCB->setObjectName(QStringLiteral("HostStringCB"));
    HostStringCB->setEditable(true);
    HostStringCB->addItem(DefaultHost);
    HostStringCB->lineEdit()->setMaxLength(32);
    hf->addRow(QStringLiteral("Строка соединения: "), HostStringCB);
    serverRow->addWidget(host, 1);
    v->addLayout(serverRow);
    b.Bind(HostStringCB, FUdi, HostField, true);
    // Connected to clicked and not to toggled: setChecked from code does not emit clicked, so
    // Prepare and the text handler below can move the buttons without calling SetServerRemote.
    connect(LocalRB, &QRadioButton::clicked, this, [this] { SetServerRemote(false); });
    connect(RemoteRB, &QRadioButton::clicked, this, [this] { SetServerRemote(true); });
    connect(HostStringCB, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // While the window is being filled, Prepare sets the buttons itself once the text is
        // loaded.
        if (FPreparing)
            return;
        // The first character typed switches to remote, and deleting the last one switches back to
        // local.
        const bool remote = !text.isEmpty();
        RemoteRB->setChecked(remote);
        LocalRB->setChecked(!remote);
    });
    v->addStretch();
}

void TPreForm::BuildServicePage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Служебные"), QStringLiteral("ServiceTS"));
    auto* v = new QVBoxLayout(page);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Технический перерыв на:"), page));
    StopE = NumberEdit(page, QStringLiteral("StopE"), true);
    // Four characters at most, so the break ends at 9999 minutes.
    StopE->setMaxLength(4);
    h->addWidget(StopE);
    h->addWidget(new QLabel(QStringLiteral("мин."), page));
    ClearStopBtn = new QPushButton(QStringLiteral("Очистить"), page);
    ClearStopBtn->setObjectName(QStringLiteral("ClearStopBtn"));
    h->addWidget(ClearStopBtn);
    h->addStretch();
    v->addLayout(h);
    v->addStretch();
    Binder().Bind(StopE, FUdi, QStringLiteral("PRE_STOP"));
    // Empties both sides, the visible text and the record, where the column becomes null and not
    // 0.
    connect(ClearStopBtn, &QPushButton::clicked, this, [this] {
        StopE->clear();
        SetEditedValue(this, *FUdi, QStringLiteral("PRE_STOP"), QVariant());
    });
}

// --- behaviour ----------------------------------------------------------------------------------

void TPreForm::showEvent(QShowEvent* event)
{
    // The record is read at the showing and not in the constructor, which therefore needs only the
    // query's address and not an open record.
    TEditorForm::showEvent(event);
    Prepare();
}

void TPreForm::Prepare()
{
    // Loading the bindings changes the host string's text and so fires its handler, which leaves
    // at once while this is set.
    FPreparing = true;
    QFont f = font();
    f.setBold(GridFontStyle().Bold);
    setFont(f);
    // The bases are read again at each showing, so the grid does not keep the rows of an earlier
    // one.
    ReopenQuery(FBases.get());
    // The lists are filled before the bindings load, because a stored key can only be selected
    // when its item is already in the combo. The casts give the list's elements one common type.
    for (TLookupCombo* c : {static_cast<TLookupCombo*>(PmtCB), static_cast<TLookupCombo*>(BnlPmtCB),
                            CalcCurCB, BaseCurCB})
        c->Reload();
    Binder().Load();
    // Gives 0 both for a closed query and for an empty column, so the lookups below need no check
    // of their own.
    const auto key = [this](const char* field) {
        return FUdi->Active() ? FUdi->FieldByName(QLatin1String(field)).AsFloat() : 0.0;
    };
    // The record carries only keys, and the bindings do not cover these edits, so each name is
    // fetched here.
    OrgE->setText(NameOfKey(QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No"),
                            key("PRE_OUR_ORG_NO")));
    const QString person = QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No");
    BosE->setText(NameOfKey(person, key("PRE_BOS_PER_NO")));
    NurE->setText(NameOfKey(person, key("PRE_NUR_PER_NO")));
    const QString type = QStringLiteral("select DTPS_NAME from DOCTYPES where DTPS_NO = :No");
    PolE->setText(NameOfKey(type, key("PRE_POL_NO")));
    PasE->setText(NameOfKey(type, key("PRE_PAS_NO")));
    DisPliE->setText(NameOfKey(QStringLiteral("select PLI_NAME from PERLISTS where PLI_NO = :No"),
                               key("PRE_DIS_PLI_NO")));
    ReloadDiscountBands();
    ShowColour(PaidColorP, QStringLiteral("PRE_ORD_COLOR_PAID"));
    ShowColour(NpaidColorP, QStringLiteral("PRE_ORD_COLOR_NPAID"));
    // Taken from the combo and not from the record, so it has to follow the loading of the
    // bindings.
    const bool remote = !HostStringCB->currentText().isEmpty();
    RemoteRB->setChecked(remote);
    LocalRB->setChecked(!remote);
    ShowPicture();
    // The maintenance stop closes every workstation: the administrator alone sets it.
    StopE->setEnabled(IsAdmin);
    ClearStopBtn->setEnabled(IsAdmin);
    // Reports the import right, the condition on which LoadPre enables the timer; the state of the
    // check box above plays no part.
    ImpModeL->setText(HasUserFunction(TPreDM::ImportRight) ? QStringLiteral("Режим: Автоматический")
                                                           : QStringLiteral("Режим: N/A"));
    // Comes after all the filling, since setting the controls may count as a change. Earlier, a
    // window merely opened could look edited.
    SetChanged(false);
    FPreparing = false;
}

void TPreForm::SetServerRemote(bool remote)
{
    // Sets both buttons whatever the caller, then makes the host string agree. With an empty
    // string, remote writes "@ORCL"; with "@ORCL" or any other text, local empties the field and
    // stores null. When text and choice already agree nothing is written, so a click on remote
    // keeps a string the user typed.
    RemoteRB->setChecked(remote);
    LocalRB->setChecked(!remote);
    if (remote && HostStringCB->currentText().isEmpty()) {
        HostStringCB->setEditText(DefaultHost);
        // The text above was set by code and not typed, so the record is written explicitly.
        SetEditedValue(this, *FUdi, HostField, DefaultHost);
    } else if (!remote && !HostStringCB->currentText().isEmpty()) {
        HostStringCB->setEditText(QString());
        SetEditedValue(this, *FUdi, HostField, QVariant());
    }
}

void TPreForm::ReloadDiscountBands()
{
    // Read from the record, so a scale just picked counts before it is stored. A closed query or a
    // record without a scale gives the key 0.
    const double pli =
        FUdi->Active() ? FUdi->FieldByName(QStringLiteral("PRE_DIS_PLI_NO")).AsFloat() : 0.0;
    // A new parameter takes effect only at the next opening; without closing first, the grid would
    // go on showing the former scale's rows.
    FBands->Close();
    FBands->SetParam(QStringLiteral("PliNo"), pli);
    FBands->Open();
}

void TPreForm::ShowColour(QLabel* panel, const QString& field)
{
    QPalette pal = panel->palette();
    // The test is for null and not for 0, because 0 is a colour as well: black. A null column
    // shows the window's own background.
    const bool has = FUdi->Active() && !FUdi->FieldByName(field).IsNull();
    pal.setColor(QPalette::Window,
                 has ? ColorRefToQColor(TColorRef(FUdi->FieldByName(field).AsFloat()))
                     : palette().color(QPalette::Window));
    panel->setPalette(pal);
}

void TPreForm::ChooseColour(QLabel* panel, const QString& field)
{
    // Starts from the colour the panel shows, which for an unset column is the window's
    // background.
    QColorDialog dialog(panel->palette().color(QPalette::Window), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    if (!c.isValid())
        return;
    // The colour goes into the record as a number, and ShowColour then reads it back, so the panel
    // shows what will be stored and not merely what was picked.
    SetEditedValue(this, *FUdi, field, double(MakeColor(c.red(), c.green(), c.blue())));
    ShowColour(panel, field);
}

void TPreForm::ShowPicture()
{
    // Draws from the record and not from a file, so loading, clearing and the first showing share
    // this one path. Bytes that cannot be decoded leave the image null and are treated like no
    // logo.
    QImage image;
    if (FUdi->Active() && !FUdi->FieldByName(PictField).IsNull())
        image.loadFromData(FUdi->FieldByName(PictField).Value().toByteArray());
    // The image is fitted into the 160 by 80 label with its proportions kept: 400 by 400 becomes
    // 80 by 80, and 320 by 80 becomes 160 by 40. Smaller images are enlarged by the same rule.
    if (image.isNull())
        PictImage->clear();
    else
        PictImage->setPixmap(QPixmap::fromImage(image).scaled(
            PictImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Writing to a file is offered only for an image that could be decoded, the same condition on
    // which SavePicture goes on.
    SavePictBtn->setEnabled(!image.isNull());
}

void TPreForm::LoadPicture()
{
    const QString name = Dialogs().OpenFileName(
        QStringLiteral("Загрузить логотип из файла на диске"), FPre.PicturesDir,
        QStringLiteral("Изображения (*.bmp *.jpg *.jpeg *.png);;Все файлы (*)"));
    if (name.isEmpty())
        return;
    QFile file(name);
    QImage image;
    if (!file.open(QIODevice::ReadOnly)) {
        ShowWarning(QStringLiteral("Файл ") + name + QStringLiteral(" не найден"));
        return;
    }
    // The file's own bytes are stored, not the decoded image, so the logo keeps its format and
    // quality.
    const QByteArray bytes = file.readAll();
    // Decoding serves only as a check here. The format is recognised from the contents, so the
    // file's extension does not matter, and a file that fails leaves the former logo in the
    // record.
    if (!image.loadFromData(bytes)) {
        ShowWarning(QStringLiteral("Файл ") + name + QStringLiteral(" не является изображением."));
        return;
    }
    // The record is written first, because ShowPicture draws from it.
    SetEditedValue(this, *FUdi, PictField, bytes);
    ShowPicture();
}

void TPreForm::SavePicture()
{
    // The same condition disables the button, but the method checks for itself and does not depend
    // on the button's state.
    if (!FUdi->Active() || FUdi->FieldByName(PictField).IsNull())
        return;
    QImage image;
    image.loadFromData(FUdi->FieldByName(PictField).Value().toByteArray());
    if (image.isNull())
        return;
    QString name =
        Dialogs().SaveFileName(QStringLiteral("Записать изображение в файл"), FPre.PicturesDir,
                               QStringLiteral("Windows Bitmap (*.bmp)"));
    if (name.isEmpty())
        return;
    // A name without a suffix gets one: "logo" becomes "logo.bmp". Any suffix already there is
    // left alone.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bmp");
    // The format argument decides the contents, so the logo is converted to BMP whatever format it
    // was loaded in.
    if (!image.save(name, "BMP"))
        ShowError(QStringLiteral("Не удалось записать файл ") + name);
}

void TPreForm::ClearPicture()
{
    // The picture goes with the record the dialog stores: Cancel keeps the logo.
    SetEditedValue(this, *FUdi, PictField, QVariant());
    // With the column now null, this empties the label and disables writing to a file.
    ShowPicture();
}

// Opens the editor of the selected exchange base, from the button or a double click. The base is a
// row of another table, so storing it changes no field of the settings record; the form is
// therefore marked as changed by hand once the editor reports success.
void TPreForm::EditBase()
{
    // Both ends at once mean an empty result, in which there is no record to take a key from.
    if (FBases->Eof() && FBases->Bof())
        return;
    const double key = FBases->FieldByName(QStringLiteral("BAS_NO")).AsFloat();
    // A key of 0 stands for no row. Without the module that runs the editors the click does
    // nothing.
    if (key == 0 || !UdiDM())
        return;
    // The base is stored with the settings: OK keeps it, Cancel undoes it.
    if (UdiDM()->Update(QStringLiteral("UdiBasQuery"), FBases.get(), QStringLiteral("BAS_NO"),
                        EditorOf<TBasForm>(), key))
        SetChanged(true);
}
