/*
 * Shows the card of a staff member and the small editor for one row of his employment history.
 * Both windows edit the live record of a query fetched from UdiDM(). Binder() ties plain boxes to
 * its columns, while names, country, city and photo are written by their own handlers, which also
 * flag the card as changed. The constructor builds pages and connections; showEvent then sets
 * defaults for a new member, fills the display-only boxes and closes the employment query, which
 * reopens when its page is turned to. Rows added before OK may force the member himself to be
 * stored early, which Cancel then has to undo.
 */
#include "clients/staff/StaffCard.h"

#include "clients/card/PatCard.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/staff/StaffData.h"
#include "clients/staff/WorkFolders.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorOkWrites.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace {

// The parent passed here owns the new widget, so callers keep plain pointers and never delete
// them. The object name lets the widget be found by name at run time, so renaming one can break a
// lookup or a style rule that relies on it.
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A maxLength of 0 means no limit of our own: QLineEdit then keeps its default of 32767
// characters.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* e = Named<QLineEdit>(parent, name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// Read-only, not disabled: the text can still be selected and copied. Boxes that must not take
// focus either are disabled separately by the constructor.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name)
{
    auto* e = Edit(parent, name);
    e->setReadOnly(true);
    return e;
}

QDoubleSpinBox* Number(QWidget* parent, const char* name)
{
    auto* e = Named<QDoubleSpinBox>(parent, name);
    // A new QDoubleSpinBox accepts only 0 to 99.99 with two decimals and forces other values into
    // that range, so a coefficient such as -1.5 or 0.125 would be altered merely by being shown.
    // The wider range and the three decimals prevent that; a fourth decimal is still rounded away.
    e->setRange(-1e6, 1e6);
    e->setDecimals(3);
    return e;
}

// Gives the date as day, month, year, so 5 March 2024 becomes "05.03.2024". A null value gives an
// empty text, which leaves the box blank.
QString DateText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// FUdi is the record being edited and belongs to UdiDM(), while FWorks and FPosition are this
// window's own queries and go with it. Nothing is read from the database here beyond preparing the
// SQL: showEvent opens FPosition, and FWorks waits for its page or for an insert.
TDoctorForm::TDoctorForm(QWidget* parent)
    : TEditorForm(parent), FUdi(UdiDM()->Query(QStringLiteral("UdiDocQuery"))),
      FWorks(std::make_unique<TQuery>(&RequireMainDatabase())),
      FPosition(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("DoctorForm"));
    setWindowTitle(QStringLiteral("Специалист:"));
    FWorks->SetSql(
        QStringLiteral("select * from WORKS where WRK_PER_NO = :PER_NO order by WRK_STR"));
    // The left joins keep a post that has no division or cabinet, whose columns then come back
    // null. A person may hold several posts; ordering by PRP_NO makes the choice of ShowPosition,
    // which reads just the first row, a stable one.
    FPosition->SetSql(QStringLiteral("select POS_NAME, DIV_NAME, CAB_NAME, CAB_CODE\n"
                                     "from POSPER\n"
                                     "  inner join POSITIONS on PRP_POS_NO = POS_NO\n"
                                     "  left join DIVISIONS on PRP_DIV_NO = DIV_NO\n"
                                     "  left join CABINETS on PRP_CAB_NO = CAB_NO\n"
                                     "where PRP_PER_NO = :PER_NO order by PRP_NO"));

    auto* layout = new QVBoxLayout(this);
    PageControl = Named<QTabWidget>(this, "PageControl");
    layout->addWidget(PageControl);

    // --- "Общие сведения"
    auto* general = new QWidget(PageControl);
    auto* grid = new QGridLayout(general);
    auto* person = new QFormLayout;
    LasNameE = Edit(general, "LasNameE", 128);
    FirNameE = Edit(general, "FirNameE", 15);
    SecNameE = Edit(general, "SecNameE", 20);
    SexCB = Named<QComboBox>(general, "SexCB");
    SexCB->addItems({QStringLiteral("М"), QStringLiteral("Ж")});
    SexCB->setToolTip(QStringLiteral("Пол пациента, быстрый выбор - пробелом"));
    // Sends the key presses of the box through eventFilter, where the space bar switches between
    // the two items.
    SexCB->installEventFilter(this);
    BirthE = Edit(general, "BirthE");
    BirthE->setToolTip(QStringLiteral("Дата рождения"));
    PinE = Edit(general, "PinE");
    PinE->setEnabled(false);
    person->addRow(QStringLiteral("Фамилия:"), LasNameE);
    person->addRow(QStringLiteral("Имя:"), FirNameE);
    person->addRow(QStringLiteral("Отчество:"), SecNameE);
    person->addRow(QStringLiteral("Пол:"), SexCB);
    auto* birthRow = new QHBoxLayout;
    birthRow->addWidget(BirthE, 1);
    auto* calendarBtn = Named<QPushButton>(general, "CalendarBtn");
    calendarBtn->setText(QStringLiteral("..."));
    calendarBtn->setToolTip(QStringLiteral("Календарь"));
    birthRow->addWidget(calendarBtn);
    person->addRow(QStringLiteral("ДР:"), birthRow);
    // With this policy the right-click menu holds the widget's own actions in place of the
    // standard edit menu, so the clear action added below is its single entry.
    BirthE->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* clearBirth = new QAction(QStringLiteral("Очистить"), BirthE);
    BirthE->addAction(clearBirth);
    // Clears the box and the column together and flags the change. An empty QVariant stores null,
    // not some default date.
    connect(clearBirth, &QAction::triggered, this, [this] {
        BirthE->clear();
        FUdi.FieldByName(QStringLiteral("PER_BIRTH")).SetValue(QVariant());
        SetChanged(true);
    });
    connect(calendarBtn, &QPushButton::clicked, this, [this] {
        const QDate shown = ParseDateText(BirthE->text());
        // PickDateForm() is one window used again for each pick, so it must be given its date
        // before every showing. If the text in the box is not a valid date, the calendar starts at
        // today. Leaving it without accepting changes neither the box nor the record.
        PickDateForm()->SetDate(shown.isValid() ? shown : QDate::currentDate());
        if (ShowModal(PickDateForm()) != QDialog::Accepted)
            return;
        const QDate picked = PickDateForm()->GetDate();
        BirthE->setText(picked.toString(QStringLiteral("dd.MM.yyyy")));
        FUdi.FieldByName(QStringLiteral("PER_BIRTH")).SetValue(picked);
        SetChanged(true);
    });
    person->addRow(QStringLiteral("PIN:"), PinE);
    grid->addLayout(person, 0, 0);

    auto* photoBox = new QVBoxLayout;
    PhotoImage = Named<QLabel>(general, "PhotoImage");
    PhotoImage->setToolTip(QStringLiteral("Место для фотографии"));
    PhotoImage->setFixedSize(120, 150);
    PhotoImage->setFrameShape(QFrame::Box);
    PhotoImage->setScaledContents(true);
    LoadPhotoBtn = Named<QPushButton>(general, "LoadPhotoBtn");
    LoadPhotoBtn->setText(QStringLiteral("Загрузить..."));
    LoadPhotoBtn->setToolTip(QStringLiteral("Загрузить фотографию из файла"));
    ClearPhotoBtn = Named<QPushButton>(general, "ClearPhotoBtn");
    ClearPhotoBtn->setText(QStringLiteral("Очистить"));
    ClearPhotoBtn->setToolTip(QStringLiteral("Очистить изображение"));
    photoBox->addWidget(PhotoImage);
    photoBox->addWidget(LoadPhotoBtn);
    photoBox->addWidget(ClearPhotoBtn);
    photoBox->addStretch();
    grid->addLayout(photoBox, 0, 1, 2, 1);

    auto* address = new QGroupBox(QStringLiteral("Адрес"), general);
    auto* af = new QFormLayout(address);
    ZipE = Edit(address, "ZipE", 12);
    CountryE = ReadOnlyEdit(address, "CountryE");
    CityE = ReadOnlyEdit(address, "CityE");
    Address1E = Edit(address, "Address1E", 50);
    Address2E = Edit(address, "Address2E", 50);
    auto* countryBtn = Named<QPushButton>(address, "CountryBtn");
    countryBtn->setText(QStringLiteral("..."));
    auto* cityBtn = Named<QPushButton>(address, "CityBtn");
    cityBtn->setText(QStringLiteral("..."));
    // Puts an edit and its button side by side as one form field. Adding them to the row's layout
    // moves both from the group box to the row widget, which becomes their parent; the stretch of
    // 1 gives spare width to the edit.
    auto withButton = [address](QLineEdit* e, QPushButton* b) {
        auto* row = new QWidget(address);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(e, 1);
        h->addWidget(b);
        return row;
    };
    af->addRow(QStringLiteral("Индекс:"), ZipE);
    af->addRow(QStringLiteral("Страна:"), withButton(CountryE, countryBtn));
    af->addRow(QStringLiteral("Город:"), withButton(CityE, cityBtn));
    af->addRow(QStringLiteral("Адрес,  часть 1:"), Address1E);
    af->addRow(QStringLiteral("Адрес,  часть 2:"), Address2E);
    grid->addWidget(address, 1, 0);

    auto* phones = new QGroupBox(QStringLiteral("Телефоны "), general);
    auto* pf = new QFormLayout(phones);
    Phone1E = Edit(phones, "Phone1E", 20);
    Phone2E = Edit(phones, "Phone2E", 20);
    Phone3E = Edit(phones, "Phone3E", 20);
    Phone4E = Edit(phones, "Phone4E", 20);
    // The ampersand makes a shortcut: the form layout sets the box as the label's buddy, so Alt+1
    // moves the focus to the first phone. The digits must stay different within the window for
    // that to work.
    pf->addRow(QStringLiteral("&1:"), Phone1E);
    pf->addRow(QStringLiteral("&2:"), Phone2E);
    pf->addRow(QStringLiteral("&3:"), Phone3E);
    pf->addRow(QStringLiteral("&4:"), Phone4E);
    grid->addWidget(phones, 2, 0);

    auto* ko = new QGroupBox(QStringLiteral("Личные коэффициенты "), general);
    auto* kf = new QFormLayout(ko);
    StaffTarifE = Number(ko, "StaffTarifE");
    StaffTarifE->setToolTip(QStringLiteral("Коэффициент оплаты специалиста"));
    DocKoE = Number(ko, "DocKoE");
    DocKoE->setToolTip(QStringLiteral("Коэффициент оплаты как специалиста 1"));
    MedKoE = Number(ko, "MedKoE");
    MedKoE->setToolTip(QStringLiteral("Коэффициент оплаты как специалиста 2"));
    kf->addRow(QStringLiteral("Ксп 0:"), StaffTarifE);
    kf->addRow(QStringLiteral("Ксп 1:"), DocKoE);
    kf->addRow(QStringLiteral("Ксп 2:"), MedKoE);
    grid->addWidget(ko, 2, 1);

    auto* flags = new QVBoxLayout;
    InclStatCB = Named<QCheckBox>(general, "InclStatCB");
    InclStatCB->setText(QStringLiteral("Включать в статистику по специалистам:"));
    InclStarCB = Named<QCheckBox>(general, "InclStarCB");
    InclStarCB->setText(QStringLiteral("Включать в статистику по регистраторам:"));
    InclVisCB = Named<QCheckBox>(general, "InclVisCB");
    InclVisCB->setText(QStringLiteral("Ведет прием"));
    flags->addWidget(InclStatCB);
    flags->addWidget(InclStarCB);
    flags->addWidget(InclVisCB);
    grid->addLayout(flags, 3, 0);

    auto* tab = new QGroupBox(QStringLiteral("Табельный номер:"), general);
    auto* tl = new QVBoxLayout(tab);
    StaffCodeE = Edit(tab, "StaffCodeE", 10);
    tl->addWidget(StaffCodeE);
    grid->addWidget(tab, 3, 1);

    auto* pos = new QGroupBox(QStringLiteral("Позиция в штатном расписании "), general);
    auto* posf = new QFormLayout(pos);
    PosNameE = ReadOnlyEdit(pos, "PosNameE");
    DivNameE = ReadOnlyEdit(pos, "DivNameE");
    DivNameE->setToolTip(QStringLiteral("Подразделение по штатному расписанию"));
    CabNameE = ReadOnlyEdit(pos, "CabNameE");
    CabNameE->setToolTip(QStringLiteral("Кабинет по штатному расписанию"));
    CabCodeE = ReadOnlyEdit(pos, "CabCodeE");
    posf->addRow(QStringLiteral("Должность:"), PosNameE);
    posf->addRow(QStringLiteral("Подразделение:"), DivNameE);
    auto* cabRow = new QHBoxLayout;
    cabRow->addWidget(CabNameE, 1);
    cabRow->addWidget(CabCodeE);
    posf->addRow(QStringLiteral("Кабинет:"), cabRow);
    grid->addWidget(pos, 4, 0);

    // The prefix selects the person's columns. The two edits that come back are bound below to
    // PER_DIR_DOT and PER_DIR_DOC like the other boxes.
    const TWorkFolders folders = AddWorkFolders(this, FUdi, general, QStringLiteral("PER_"));
    DirDotE = folders.DirDotE;
    DirDocE = folders.DirDocE;
    grid->addWidget(folders.Group, 4, 1);

    auto* notes = new QGroupBox(QStringLiteral("Комментарии"), general);
    auto* nl = new QVBoxLayout(notes);
    NotesM = Named<QPlainTextEdit>(notes, "NotesM");
    NotesM->setMaximumHeight(60);
    nl->addWidget(NotesM);
    grid->addWidget(notes, 5, 0, 1, 2);
    PageControl->addTab(general, QStringLiteral("Общие сведения"));

    // --- "Трудовая история"
    auto* history = new QWidget(PageControl);
    auto* hl = new QVBoxLayout(history);
    auto* bar = new QHBoxLayout;
    InsWorkBtn = Named<QPushButton>(history, "InsWorkBtn");
    InsWorkBtn->setText(QStringLiteral("&Вставить"));
    DelWorkBtn = Named<QPushButton>(history, "DelWorkBtn");
    DelWorkBtn->setText(QStringLiteral("&Удалить"));
    bar->addWidget(InsWorkBtn);
    bar->addWidget(DelWorkBtn);
    bar->addStretch();
    hl->addLayout(bar);
    WorkG = Named<QTableView>(history, "WorkG");
    WorkG->setSelectionBehavior(QAbstractItemView::SelectRows);
    WorkG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    WorkG->horizontalHeader()->setStretchLastSection(true);
    auto* model = new TQueryModel(FWorks.get(), this);
    model->SetColumnTitle(QStringLiteral("WRK_STR"), QStringLiteral("С"));
    model->SetColumnTitle(QStringLiteral("WRK_FIN"), QStringLiteral("По"));
    model->SetColumnTitle(QStringLiteral("WRK_PLACE"), QStringLiteral("Организация"));
    model->SetColumnTitle(QStringLiteral("WRK_POS"), QStringLiteral("Должность"));
    model->SetColumnTitle(QStringLiteral("WRK_NOTES"), QStringLiteral("Комментарии"));
    model->AttachView(WorkG);
    // FWorks selects every column, and the columns are known only once it is open, so the hiding
    // is done anew at each model reset. Names are compared in upper case to match the list. A
    // hidden column such as WRK_NO is still in the query, and UpdateWorkClick and DeleteWorkClick
    // read it from there.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        const QStringList shown = {QStringLiteral("WRK_STR"), QStringLiteral("WRK_FIN"),
                                   QStringLiteral("WRK_PLACE"), QStringLiteral("WRK_POS"),
                                   QStringLiteral("WRK_NOTES")};
        for (int c = 0; c < FWorks->FieldCount(); ++c)
            WorkG->setColumnHidden(c, !shown.contains(FWorks->FieldName(c).toUpper()));
    });
    hl->addWidget(WorkG, 1);
    auto* reg = new QFormLayout;
    RegDateE = ReadOnlyEdit(history, "RegDateE");
    RegNameE = ReadOnlyEdit(history, "RegNameE");
    RegNameE->setEnabled(false);
    ChangeDateE = ReadOnlyEdit(history, "ChangeDateE");
    ChangeDateE->setEnabled(false);
    ChangeDateE->setToolTip(QStringLiteral("Дата последнего изменения"));
    reg->addRow(QStringLiteral("Дата регистрации:"), RegDateE);
    reg->addRow(QStringLiteral("Оператор:"), RegNameE);
    reg->addRow(QStringLiteral("Дата изменения:"), ChangeDateE);
    hl->addLayout(reg);
    PageControl->addTab(history, QStringLiteral("Трудовая история"));

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // CountryE and CityE are absent on purpose: each shows a text that goes with a key column, and
    // the button handlers below write the key and the text together. The position boxes are absent
    // too, since they show data of other tables.
    Binder()
        .Bind(LasNameE, &FUdi, QStringLiteral("PER_LAS_NAME"))
        .Bind(FirNameE, &FUdi, QStringLiteral("PER_FIR_NAME"))
        .Bind(SecNameE, &FUdi, QStringLiteral("PER_SEC_NAME"))
        .Bind(SexCB, &FUdi, QStringLiteral("PER_SEX"), true)
        .BindDate(BirthE, &FUdi, QStringLiteral("PER_BIRTH"))
        .Bind(ZipE, &FUdi, QStringLiteral("PER_ZIP"))
        .Bind(Address1E, &FUdi, QStringLiteral("PER_ADDRESS1"))
        .Bind(Address2E, &FUdi, QStringLiteral("PER_ADDRESS2"))
        .Bind(Phone1E, &FUdi, QStringLiteral("PER_PHONE1"))
        .Bind(Phone2E, &FUdi, QStringLiteral("PER_PHONE2"))
        .Bind(Phone3E, &FUdi, QStringLiteral("PER_PHONE3"))
        .Bind(Phone4E, &FUdi, QStringLiteral("PER_PHONE4"))
        .Bind(StaffTarifE, &FUdi, QStringLiteral("PER_STAFF_TARIF"))
        .Bind(DocKoE, &FUdi, QStringLiteral("PER_DOC_KO"))
        .Bind(MedKoE, &FUdi, QStringLiteral("PER_MED_KO"))
        .Bind(InclStatCB, &FUdi, QStringLiteral("PER_INCL_STAT"), 1, 0)
        .Bind(InclStarCB, &FUdi, QStringLiteral("PER_INCL_STAR"), 1, 0)
        .Bind(InclVisCB, &FUdi, QStringLiteral("PER_INCL_VIS"), 1, 0)
        .Bind(StaffCodeE, &FUdi, QStringLiteral("PER_STAFF_CODE"))
        .Bind(DirDotE, &FUdi, QStringLiteral("PER_DIR_DOT"))
        .Bind(DirDocE, &FUdi, QStringLiteral("PER_DIR_DOC"))
        .Bind(NotesM, &FUdi, QStringLiteral("PER_NOTES"));

    // textEdited is emitted for typing by the user but not for setText, so filling the boxes from
    // code does not start NameEdited, and neither does a rewrite of the text inside it.
    for (QLineEdit* e : {LasNameE, FirNameE, SecNameE})
        connect(e, &QLineEdit::textEdited, this, &TDoctorForm::NameEdited);
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    // Closes with 2, which differs from both QDialog::Accepted (1) and QDialog::Rejected (0), so
    // the caller can tell this button from those results.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(LoadPhotoBtn, &QPushButton::clicked, this, [this] {
        const QString file = Dialogs().OpenFileName(
            QStringLiteral("Фотография"), QString(),
            QStringLiteral("Bitmaps (*.bmp);;JPEG (*.jpg *.jpeg);;All (*.*)"));
        LoadPhoto(file);
    });
    connect(ClearPhotoBtn, &QPushButton::clicked, this, &TDoctorForm::ClearPhoto);
    // The picker receives the present key and name and changes them through references; the record
    // is touched only after it reports success. The column gets the name cut to its width, while
    // the box shows it whole.
    connect(countryBtn, &QPushButton::clicked, this, [this] {
        double key = FUdi.FieldByName(QStringLiteral("PER_COUNTRY_NO")).AsFloat();
        QString name = CountryE->text();
        if (!SelectCountry(QString(), key, name))
            return;
        FUdi.FieldByName(QStringLiteral("PER_COUNTRY_NO")).SetValue(key);
        FUdi.FieldByName(QStringLiteral("PER_COUNTRY"))
            .SetValue(FitColumnText(FUdi.UpdateTable(), QStringLiteral("PER_COUNTRY"), name));
        CountryE->setText(name);
        SetChanged(true);
    });
    // One choice fills three columns: the key, the settlement name and the city text. They have to
    // change together, or the stored key would point to another place than the name shown. Only
    // PER_CITY is cut to its width here.
    connect(cityBtn, &QPushButton::clicked, this, [this] {
        TSettlementChain chain;
        if (!SelectSettlement(QString(), chain))
            return;
        FUdi.FieldByName(QStringLiteral("PER_SETT_NO")).SetValue(chain.SettNo);
        FUdi.FieldByName(QStringLiteral("PER_SETT_NAME")).SetValue(chain.SettName);
        FUdi.FieldByName(QStringLiteral("PER_CITY"))
            .SetValue(
                FitColumnText(FUdi.UpdateTable(), QStringLiteral("PER_CITY"), chain.SettName));
        CityE->setText(chain.SettName);
        SetChanged(true);
    });
    connect(InsWorkBtn, &QPushButton::clicked, this, &TDoctorForm::InsertWorkClick);
    connect(DelWorkBtn, &QPushButton::clicked, this, &TDoctorForm::DeleteWorkClick);
    connect(WorkG, &QTableView::doubleClicked, this, &TDoctorForm::UpdateWorkClick);
    // Employment rows are loaded when their page is first turned to, so opening a card costs no
    // query for them. Index 1 is the second addTab call above: adding a page before it means
    // changing this number.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1 && !FWorks->Active())
            ReopenWorks();
    });
    // A user who may only look at staff data cannot store the card.
    OKBtn->setEnabled(!StaffReadOnly());
}

TDoctorForm::~TDoctorForm()
{
    // The hook's lambda holds this window's pointer, and the database can outlive the window. Left
    // in place, it would call StoreWithFirstWork on a destroyed object at a later commit.
    // FContinueHook is set only for a new member, hence the first test.
    if (FContinueHook && FUdi.Database())
        FUdi.Database()->RemoveBeforeContinue(FContinueHook);
}

// Called by the database hook that showEvent registers. It acts only while FUdi is inserting and
// at least one employment row exists for the person's number; otherwise it leaves the record as it
// is, so a new card without employment rows is not stored early.
void TDoctorForm::StoreWithFirstWork()
{
    // A new member is stored with his first employment rows: a program that ends before OK or
    // Cancel leaves a staff member a user can find and delete, never employment rows of a person
    // that does not exist. Cancel removes him again.
    if (!FUdi.Active() || FUdi.State() != TQuery::TState::Insert)
        return;
    const double perNo = FUdi.FieldByName(QStringLiteral("PER_NO")).AsFloat();
    if (SelectFloat(QStringLiteral("select count(*) from WORKS where WRK_PER_NO = :No"),
                    {{QStringLiteral("No"), perNo}}) == 0)
        return;
    // Moves what stands in the bound boxes into the record first, so that the early post carries
    // what the user has typed so far and the tests below see it.
    Binder().Store();
    QString last = FUdi.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString().trimmed();
    // The message text loses its colons and gets the number after a space, so member 57 receives a
    // name ending in " 57". The cast to qint64 matters: QString::number on the double 1234567
    // would give "1.23457e+06". Only the column is filled, not LasNameE.
    if (last.isEmpty()) {
        // The last name is the one field the card asks for: a number stands in for it.
        last = GetMes(1410).remove(u':').trimmed() + u' ' + QString::number(qint64(perNo));
        FUdi.FieldByName(QStringLiteral("PER_LAS_NAME")).SetValue(last);
    }
    if (FUdi.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString().trimmed().isEmpty())
        FUdi.FieldByName(QStringLiteral("PER_FULL_NAME"))
            .SetValue(FitColumnText(
                FUdi.UpdateTable(), QStringLiteral("PER_FULL_NAME"),
                ComposeFullName(last, FUdi.FieldByName(QStringLiteral("PER_FIR_NAME")).AsString(),
                                FUdi.FieldByName(QStringLiteral("PER_SEC_NAME")).AsString())));
    // Post stores the new member, and Edit at once reopens the same record so the card stays
    // usable. The state is then no longer Insert, so a further commit finds the guard at the top
    // and does not post him a second time.
    FUdi.Post();
    FUdi.Edit();
    // The member as this commit stores him is this window's own (its employment rows are noted
    // by the protocol as their editor stores them).
    NoteWrittenRow(FUdi.Database(), QStringLiteral("PERSONS"), QStringLiteral("PER_NO"), perNo);
}

// Writes the starting values straight into the record of a new member. showEvent must not call it
// on a second showing, because it overwrites whatever the columns hold.
void TDoctorForm::NewMemberDefaults()
{
    // Defaults come from the settings and the ini file: a text is cut to its column.
    const auto set = [this](const char* field, const QVariant& value) {
        // Only texts are fitted to their column; numbers and dates pass through unchanged. The
        // type is taken from the QVariant, so a number handed over as text would be treated as a
        // text.
        const QString name = QLatin1String(field);
        FUdi.FieldByName(name).SetValue(
            value.typeId() == QMetaType::QString
                ? QVariant(FitColumnText(FUdi.UpdateTable(), name, value.toString()))
                : value);
    };
    TUdiDM* udi = UdiDM();
    set("PER_DIV_NO", 0);
    set("PER_SEX", QStringLiteral("-"));
    set("PER_STAFF", GetMes(1406));
    set("PER_CLIENT", GetMes(1407));
    set("PER_COUNTRY", udi->DefCountryName);
    set("PER_COUNTRY_NO", udi->DefCountryNo.toDouble());
    set("PER_SETT_NAME", udi->DefCityName);
    set("PER_CITY", udi->DefCityName);
    set("PER_SETT_NO", udi->DefCityNo.toDouble());
    set("PER_REG_DATE", QDate::currentDate());
    // Without a signed-in person the number is 0, and the operator's name is left blank instead of
    // being looked up.
    const double registrar = MainState().UserPerNo;
    set("PER_REG_NO", registrar);
    set("PER_REG_NAME",
        registrar == 0
            ? QString()
            : SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                        {{QStringLiteral("No"), registrar}}));
    set("PER_INCL_STAT", 0);
}

// FShown stays false while the window is being filled, so that NameEdited cannot take this for
// typing and flag a change. The defaults go into the record before the base class handles the
// event, and the display-only boxes are read from the record after it.
void TDoctorForm::showEvent(QShowEvent* event)
{
    FShown = false;
    // Shown again after a refused store: the values the user left are kept, no defaults over them.
    if (Tag == 1 && !EditorShownAgain(this))
        NewMemberDefaults();
    TEditorForm::showEvent(event);
    // A window can be shown more than once, but the hook and the repair must be set up once:
    // FContinueHook holds a single handle, so the destructor could not remove a second hook.
    // std::exchange tests and sets the flag in one step.
    if (Tag == 1 && !std::exchange(FRepairSet, true)) {
        // A settlement, street or country made from the address pickers commits, and with it the
        // employment rows written so far and the new member they belong to (stored with them):
        // Cancel on a new member then removes them, by their own keys, so that nothing of the
        // person stays; unless another user added or changed a row of his meanwhile: then the
        // member stays whole and stored, and the user is told so. (A settlement confirmed in its
        // own editor stays.)
        if (TDatabase* db = FUdi.Database())
            FContinueHook = db->AddBeforeContinue([this] { StoreWithFirstWork(); });
        // The number is copied into the lambda, so the clean-up removes this person's rows
        // whatever record FUdi holds by the time it runs.
        const double perNo = FUdi.FieldByName(QStringLiteral("PER_NO")).AsFloat();
        SetCancelRepair(FUdi, [perNo](TDatabase& db, const TWrittenRows& written) {
            const QVariantMap key{{QStringLiteral("PerNo"), perNo}};
            TWrittenRecord record;
            record.Caption = QStringLiteral("специалист ID %1").arg(qint64(perNo));
            record.Parts = {
                {QStringLiteral("WORKS"), QStringLiteral("WRK_NO"),
                 QStringLiteral("select WRK_NO from WORKS where WRK_PER_NO = :PerNo"), key},
                {QStringLiteral("PERSONS"), QStringLiteral("PER_NO"),
                 QStringLiteral("select PER_NO from PERSONS where PER_NO = :PerNo"), key}};
            RemoveWrittenRecord(db, written, record);
        });
    }
    const QString fullName = FUdi.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    if (Tag != 1)
        setWindowTitle(QStringLiteral("Специалист: ") + fullName);
    // These boxes have no binding, so they are filled by hand at each showing. Any new
    // display-only box needs a line here.
    PinE->setText(FUdi.FieldByName(QStringLiteral("PER_NO")).AsString());
    CountryE->setText(FUdi.FieldByName(QStringLiteral("PER_COUNTRY")).AsString());
    CityE->setText(FUdi.FieldByName(QStringLiteral("PER_SETT_NAME")).AsString());
    RegDateE->setText(DateText(FUdi.FieldByName(QStringLiteral("PER_REG_DATE")).Value()));
    RegNameE->setText(FUdi.FieldByName(QStringLiteral("PER_REG_NAME")).AsString());
    ChangeDateE->setText(DateText(FUdi.FieldByName(QStringLiteral("PER_CHANGE_DATE")).Value()));
    ShowPhoto();
    ShowPosition();
    // Drops rows left from an earlier showing. The page handler and InsertWorkClick open the query
    // only when it is inactive, so closing it is what makes them read again for the present
    // person.
    FWorks->Close();
    FShown = true;
    LasNameE->setFocus();
    // The limit includes 10: number 10 is locked, number 11 can be edited. The loop goes by widget
    // type, so the tabs stay usable and both pages can be read; a new kind of input widget must be
    // added to the test to be locked as well.
    if (FUdi.FieldByName(QStringLiteral("PER_NO")).AsFloat() <= 10) {
        // A system row can only be looked at.
        for (QWidget* w : findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QCheckBox*>(w) || qobject_cast<QPushButton*>(w) ||
                qobject_cast<QDoubleSpinBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QTableView*>(w))
                w->setEnabled(false);
        // The loop has disabled this button along with the others; it is given back so that the
        // user can leave the card.
        CancelBtn->setEnabled(true);
    }
}

// Shows the first post found for the person. Being at the end right after opening means there is
// none, and then all four boxes are blanked, so nothing of a previously shown person remains.
void TDoctorForm::ShowPosition()
{
    FPosition->Close();
    FPosition->SetParam(QStringLiteral("PER_NO"),
                        FUdi.FieldByName(QStringLiteral("PER_NO")).Value());
    FPosition->Open();
    const bool any = !FPosition->Eof();
    const auto text = [&](const char* f) {
        return any ? FPosition->FieldByName(QLatin1String(f)).AsString() : QString();
    };
    PosNameE->setText(text("POS_NAME"));
    DivNameE->setText(text("DIV_NAME"));
    CabNameE->setText(text("CAB_NAME"));
    CabCodeE->setText(text("CAB_CODE"));
}

// The person's number is set between Close and Open so that the rows are always fetched for the
// record now in FUdi.
void TDoctorForm::ReopenWorks()
{
    FWorks->Close();
    FWorks->SetParam(QStringLiteral("PER_NO"), FUdi.FieldByName(QStringLiteral("PER_NO")).Value());
    FWorks->Open();
}

// Runs at each keystroke in any of the three name boxes and treats all of them alike. The parts go
// to the record every time; the full name, the title and the changed flag follow only once
// showEvent has finished.
void TDoctorForm::NameEdited()
{
    for (QLineEdit* e : {LasNameE, FirNameE, SecNameE}) {
        // Replacing the text of a line edit moves the cursor to its end. Putting it back lets the
        // user type in the middle of a name: after a letter inserted at position 2 the cursor
        // stays at 3.
        const int pos = e->cursorPosition();
        CapitalizeEdit(e);
        e->setCursorPosition(pos);
    }
    FUdi.FieldByName(QStringLiteral("PER_LAS_NAME")).SetValue(LasNameE->text());
    FUdi.FieldByName(QStringLiteral("PER_FIR_NAME")).SetValue(FirNameE->text());
    FUdi.FieldByName(QStringLiteral("PER_SEC_NAME")).SetValue(SecNameE->text());
    if (!FShown)
        return;
    const QString full = ComposeFullName(LasNameE->text(), FirNameE->text(), SecNameE->text());
    // The column receives the full name cut to its width, while the window title shows it uncut.
    FUdi.FieldByName(QStringLiteral("PER_FULL_NAME"))
        .SetValue(FitColumnText(FUdi.UpdateTable(), QStringLiteral("PER_FULL_NAME"), full));
    setWindowTitle(GetMes(1410) + full);
    SetChanged(true);
}

// Three cases: a readable image is shown; bytes that Qt cannot decode leave an empty frame, a sign
// that something is stored; no bytes at all hide the frame. The format is recognised from the
// data, not from PER_IMG.
void TDoctorForm::ShowPhoto()
{
    const QByteArray bytes = FUdi.FieldByName(QStringLiteral("PER_PIC")).AsBytes();
    QPixmap pixmap;
    if (!bytes.isEmpty() && pixmap.loadFromData(bytes)) {
        PhotoImage->setPixmap(pixmap);
        PhotoImage->setVisible(true);
    } else {
        PhotoImage->clear();
        PhotoImage->setVisible(!bytes.isEmpty());
    }
}

// Puts the file's bytes unchanged into the record and shows them; they reach the database when the
// card is stored. An empty name, or a file that cannot be opened, returns false and leaves the
// photo columns as they were.
bool TDoctorForm::LoadPhoto(const QString& fileName)
{
    SetChanged(true);
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowWarning(FileNotFoundText(fileName));
        return false;
    }
    FUdi.FieldByName(QStringLiteral("PER_PIC")).SetValue(file.readAll());
    // Keeps at most three letters of the last suffix in upper case: "face.bmp" gives "BMP",
    // "face.jpeg" gives "JPE", and a name without a suffix gives an empty text.
    FUdi.FieldByName(QStringLiteral("PER_IMG"))
        .SetValue(QFileInfo(fileName).suffix().toUpper().left(3));
    ShowPhoto();
    PhotoImage->setVisible(true);
    return true;
}

void TDoctorForm::ClearPhoto()
{
    // The photo goes with the record when the card is stored; Cancel keeps it.
    FUdi.FieldByName(QStringLiteral("PER_PIC")).SetValue(QVariant());
    PhotoImage->clear();
    PhotoImage->setVisible(false);
    SetChanged(true);
}

// The list must be open before the editor starts, because InsertWork is handed that query. The
// card counts as changed only if a row was really added, so leaving the editor without a result
// does not mark it.
bool TDoctorForm::InsertWorkClick()
{
    if (!FWorks->Active())
        ReopenWorks();
    const bool done =
        InsertWork(FUdi.FieldByName(QStringLiteral("PER_NO")).AsFloat(), FWorks.get());
    if (done)
        SetChanged(true);
    return done;
}

// With no current row there is no WRK_NO to edit, so a closed or empty list leads to an insert
// instead.
bool TDoctorForm::UpdateWorkClick()
{
    if (!FWorks->Active() || FWorks->IsEmpty())
        return InsertWorkClick();
    const bool done =
        UpdateWork(FWorks->FieldByName(QStringLiteral("WRK_NO")).AsFloat(), FWorks.get());
    if (done)
        SetChanged(true);
    return done;
}

// Returns false without asking anything when there is no row to delete. As with the other two, the
// card is flagged only after success.
bool TDoctorForm::DeleteWorkClick()
{
    if (!FWorks->Active() || FWorks->IsEmpty())
        return false;
    const bool done =
        DeleteWork(FWorks->FieldByName(QStringLiteral("WRK_NO")).AsFloat(), FWorks.get());
    if (done)
        SetChanged(true);
    return done;
}

// A last name made of spaces counts as missing. When one is given, the birth date decides the
// result, so the user sees one complaint at a time.
bool TDoctorForm::Validate()
{
    if (!LasNameE->text().trimmed().isEmpty())
        return ValidateDateEdit(BirthE);
    ShowMessage(
        QStringLiteral("Введите фамилию специалиста. Для отказа от ввода нажмите <Отмена>"));
    return false;
}

void TDoctorForm::AfterOk()
{
    FUdi.FieldByName(QStringLiteral("PER_CHANGE_DATE")).SetValue(QDate::currentDate());
}

void TDoctorForm::keyPressEvent(QKeyEvent* event)
{
    // Arrows, Shift and similar keys carry no text; they pass a null character, since at(0) must
    // not be used on an empty string. The event then goes on to the base class, so its own keys
    // keep working.
    KeyWordTyped(event->text().isEmpty() ? QChar() : event->text().at(0), QStringLiteral("zorq"));
    TEditorForm::keyPressEvent(event);
}

// Space switches item 0 to 1 and item 1 to 0. With nothing selected (index -1) the selection stays
// as it is, but the key is still consumed.
bool TDoctorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SexCB && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        const int index = SexCB->currentIndex();
        if (index >= 0) {
            SexCB->setCurrentIndex(index == 0 ? 1 : 0);
            // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user.
            // Emitting it here makes the space bar look like a pick from the list to whoever
            // listens for that signal.
            Q_EMIT SexCB->activated(SexCB->currentIndex());
        }
        // Stops the key here; otherwise the combo box would open its list on the space bar.
        return true;
    }
    return TEditorForm::eventFilter(watched, event);
}

// --- employment record
// -------------------------------------------------------------------------------

double TWorkPerForm::NewPerNo = 0;

// Builds the editor for one employment row. For a new row the opener must put the person's number
// into the static NewPerNo before showing the window, because showEvent takes the owner of the row
// from there.
TWorkPerForm::TWorkPerForm(QWidget* parent)
    : TEditorForm(parent), FUdi(UdiDM()->Query(QStringLiteral("UdiWorkQuery")))
{
    setObjectName(QStringLiteral("WorkPerForm"));
    setWindowTitle(QStringLiteral("Запись в трудовой книжке"));
    auto* layout = new QVBoxLayout(this);
    auto* period = new QGroupBox(QStringLiteral("Период работы"), this);
    auto* pf = new QFormLayout(period);
    StrE = Edit(period, "StrE");
    FinE = Edit(period, "FinE");
    pf->addRow(QStringLiteral("С:"), StrE);
    pf->addRow(QStringLiteral("По:"), FinE);
    layout->addWidget(period);
    auto* place = new QGroupBox(QStringLiteral("Место работы"), this);
    auto* plf = new QFormLayout(place);
    PlaceE = Edit(place, "PlaceE", 50);
    PosE = Edit(place, "PosE", 30);
    NotesE = Edit(place, "NotesE", 128);
    plf->addRow(QStringLiteral("Организация:"), PlaceE);
    plf->addRow(QStringLiteral("Должность:"), PosE);
    plf->addRow(QStringLiteral("Комментарий:"), NotesE);
    layout->addWidget(place);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons.Cancel;
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("О&тмена"));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    // WRK_PER_NO has no box: it is no choice of the user, and showEvent fills it for a new row.
    Binder()
        .BindDate(StrE, &FUdi, QStringLiteral("WRK_STR"))
        .BindDate(FinE, &FUdi, QStringLiteral("WRK_FIN"))
        .Bind(PlaceE, &FUdi, QStringLiteral("WRK_PLACE"))
        .Bind(PosE, &FUdi, QStringLiteral("WRK_POS"))
        .Bind(NotesE, &FUdi, QStringLiteral("WRK_NOTES"));
}

// The owner is written for a new row only, and at the first showing only. NewPerNo is shared by
// all windows of this class, so reading it again on a later showing could attach the row to
// another person.
void TWorkPerForm::showEvent(QShowEvent* event)
{
    if (!FShownOnce && Tag == 1)
        FUdi.FieldByName(QStringLiteral("WRK_PER_NO")).SetValue(NewPerNo);
    FShownOnce = true;
    TEditorForm::showEvent(event);
}

// Both ends of the period have to be readable dates. One that is not brings up the message and
// returns false, without telling which box is meant.
bool TWorkPerForm::Validate()
{
    if (!ParseDateText(StrE->text()).isValid() || !ParseDateText(FinE->text()).isValid()) {
        ShowMessage(GetMes(1427));
        return false;
    }
    return true;
}
