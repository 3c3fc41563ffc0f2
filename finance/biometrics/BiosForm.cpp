/*
 * Drives the working-time window: registration by finger or password, the journal of marks, and
 * the employees with their fingerprint samples. Reader commands go through Reader, which lets one
 * run at a time, shows its errors and has UpdateButtons set the buttons before and after. Both
 * ways of registering end in WriteRegistration, which stores the mark, shows TBioInfoForm and
 * rebuilds the journal. The lists are filled from TBiosDM's connection, and each rebuild returns
 * to the row that was current. Choosing a person leads on to the samples, and choosing a sample to
 * its picture.
 */
#include "finance/biometrics/BiosForm.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int BiosSlot = 5;
const QColor ArrivalColor = ColorRefToQColor(9615246);
const QColor DepartureColor = ColorRefToQColor(13736850);
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// Sets the object name and hands the widget back with its own type, so creation, naming and
// assignment fit in one expression.
template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* Button(const QString& text, const char* name)
{
    return Named(new QPushButton(text), name);
}

// The grids are read-only and select one whole row, so the current row alone says which record a
// command applies to.
QTableWidget* Grid(const QStringList& titles, const char* name)
{
    auto* grid = Named(new QTableWidget(0, int(titles.size())), name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return grid;
}

// The record's key is kept as user data beside the text. The lists put it in column 0, where
// CurrentKey and Locate look for it; the other cells carry none.
QTableWidgetItem* Cell(const QString& text, const QVariant& key = {})
{
    auto* item = new QTableWidgetItem(text);
    if (key.isValid())
        item->setData(Qt::UserRole, key);
    return item;
}

// Places a grid back on the row whose first column's key is `key` (the first row otherwise).
void Locate(QTableWidget* grid, const QVariant& key)
{
    // An empty grid gets row -1, which leaves it without a current cell. An invalid key, as on the
    // first filling, skips the search and selects the first row. If the key stands in several
    // rows, the last of them is taken.
    int row = grid->rowCount() > 0 ? 0 : -1;
    for (int r = 0; r < grid->rowCount() && key.isValid(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->data(Qt::UserRole) == key)
            row = r;
    grid->setCurrentCell(row, 0);
}

// Without a current row the result is an invalid QVariant, which converts to 0; the callers treat
// 0 as nothing chosen.
QVariant CurrentKey(const QTableWidget* grid)
{
    const int row = grid->currentRow();
    return row >= 0 && grid->item(row, 0) ? grid->item(row, 0)->data(Qt::UserRole) : QVariant();
}

// The query must be open already. The row is inserted before the callback runs, so the callback
// can set its cells at once, reading the fields of the record the query stands on.
void Fill(QTableWidget* grid, TQuery& q, const std::function<void(int row)>& row)
{
    grid->setRowCount(0);
    for (; !q.Eof(); q.Next()) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        row(r);
    }
}

// The values are bound by name and never joined to the text; the names in Params must match the
// placeholders that the SQL builder wrote.
void Prepare(TQuery& q, const TBioSql& sql)
{
    q.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

// Counterpart of the UTF-8 texts that TBiosDM throws; decoding them otherwise would garble the
// Russian messages.
QString ErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// --- TBioInfoForm -------------------------------------------------------------------------------

TBioInfoForm::TBioInfoForm(TDatabase* db, double perNo, const QDateTime& when, int type,
                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BioInfoForm"));
    setWindowTitle(QStringLiteral("Результат идентификации"));
    HeadL = Named(new QLabel(QStringLiteral("Идентификация выполнена успешно !")), "HeadL");
    QFont bold = HeadL->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    HeadL->setFont(bold);
    auto* photoBox = Named(new QGroupBox(QStringLiteral("Фотография сотрудника")), "PhotoP");
    PhotoL = Named(new QLabel, "PhotoL");
    PhotoL->setFixedSize(150, 190);
    PhotoL->setScaledContents(true);
    (new QVBoxLayout(photoBox))->addWidget(PhotoL);
    LastNameL = Named(new QLabel, "LastNameL");
    FirstNameL = Named(new QLabel, "FirstNameL");
    MiddleNameL = Named(new QLabel, "MiddleNameL");
    DateL = Named(new QLabel(when.toString(DateFormat)), "DateL");
    TimeL = Named(new QLabel(when.toString(QStringLiteral("hh:mm:ss"))), "TimeL");
    // Any type other than arrival is shown as a departure, so callers should pass only the two
    // known types.
    TypeL =
        Named(new QLabel(type == IouArrival ? QStringLiteral("ПРИХОД") : QStringLiteral("УХОД")),
              "TypeL");
    for (QLabel* l : {LastNameL, FirstNameL, MiddleNameL, DateL, TimeL, TypeL})
        l->setFont(bold);
    OKBtn = Button(QStringLiteral("OK"), "OKBtn");
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    TQuery q(db);
    q.SetSql(QStringLiteral("select PER_NO, PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME, "
                            "PER_FULL_NAME, PER_PIC, PER_IMG from PERSONS where PER_NO = :PerNo"));
    q.SetParam(QStringLiteral("PerNo"), qint64(perNo));
    q.Open();
    if (!q.Eof()) {
        LastNameL->setText(q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString());
        FirstNameL->setText(q.FieldByName(QStringLiteral("PER_FIR_NAME")).AsString());
        MiddleNameL->setText(q.FieldByName(QStringLiteral("PER_SEC_NAME")).AsString());
        QImage photo;
        // Bytes that do not decode as an image, including an empty field, leave the photograph's
        // frame blank.
        if (photo.loadFromData(q.FieldByName(QStringLiteral("PER_PIC")).AsBytes()))
            PhotoL->setPixmap(QPixmap::fromImage(photo));
    }

    auto* fields = new QGridLayout;
    const QStringList titles{QStringLiteral("Фамилия:"),  QStringLiteral("Имя:"),
                             QStringLiteral("Отчество:"), QStringLiteral("Дата:"),
                             QStringLiteral("Время:"),    QStringLiteral("Событие:")};
    // Paired with the titles by position; a new line needs an entry in both lists at the same
    // index.
    const QList<QLabel*> values{LastNameL, FirstNameL, MiddleNameL, DateL, TimeL, TypeL};
    for (int i = 0; i < titles.size(); ++i) {
        fields->addWidget(new QLabel(titles[i]), i, 0);
        fields->addWidget(values[i], i, 1);
    }
    auto* middle = new QHBoxLayout;
    middle->addWidget(photoBox);
    middle->addLayout(fields, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HeadL, 0, Qt::AlignHCenter);
    layout->addLayout(middle);
    layout->addWidget(OKBtn, 0, Qt::AlignHCenter);
}

// --- TBiosForm ----------------------------------------------------------------------------------

TBiosForm::TBiosForm(QWidget* parent, TDatabase* db)
    : QWidget(parent), FDm(std::make_unique<TBiosDM>(db ? db : MainDatabase()))
{
    setObjectName(QStringLiteral("BiosForm"));
    setWindowTitle(QStringLiteral("Биоконтроль и учет рабочего времени"));

    // "Регистрация"
    auto* manual = Named(new QGroupBox(QStringLiteral("Ручной режим")), "ManualGB");
    UserNameE = Named(new QLineEdit, "UserNameE");
    PasswordBtn = Button(QStringLiteral("&Пароль:"), "PasswordBtn");
    PasswordBtn->setToolTip(QStringLiteral("Личный пароль сотрудника"));
    PasswordE = Named(new QLineEdit, "PasswordE");
    PasswordE->setEchoMode(QLineEdit::Password);
    ManInBtn = Button(QStringLiteral("ПРИХОД"), "ManInBtn");
    ManOutBtn = Button(QStringLiteral("УХОД"), "ManOutBtn");
    auto* manualL = new QGridLayout(manual);
    manualL->addWidget(new QLabel(QStringLiteral("Пользователь:")), 0, 0);
    manualL->addWidget(UserNameE, 0, 1);
    manualL->addWidget(PasswordBtn, 1, 0);
    manualL->addWidget(PasswordE, 1, 1);
    manualL->addWidget(ManInBtn, 2, 0);
    manualL->addWidget(ManOutBtn, 2, 1);

    auto* scanner = Named(new QGroupBox(QStringLiteral("Сканер")), "ScannerGB");
    ScanInBtn = Button(QStringLiteral("ПРИХОД"), "ScanInBtn");
    ScanOutBtn = Button(QStringLiteral("УХОД"), "ScanOutBtn");
    auto* scannerL = new QGridLayout(scanner);
    scannerL->addWidget(new QLabel(QStringLiteral("Приложите палец к сканеру")), 0, 0, 1, 2);
    scannerL->addWidget(new QLabel(QStringLiteral("и нажмите одну из кнопок:")), 1, 0, 1, 2);
    scannerL->addWidget(ScanInBtn, 2, 0);
    scannerL->addWidget(ScanOutBtn, 2, 1);

    auto* options = Named(new QGroupBox(QStringLiteral("Опции")), "OptionsGB");
    auto* mode = new QGroupBox(QStringLiteral("Сканирование и регистрация"));
    SplitRB = Named(new QRadioButton(QStringLiteral("Раздельно")), "SplitRB");
    JointRB = Named(new QRadioButton(QStringLiteral("Совместно")), "JointRB");
    // The choice is fixed and shown for information: ScanRegister scans and registers in one step,
    // which is the joint mode.
    JointRB->setChecked(true);
    SplitRB->setEnabled(false);
    JointRB->setEnabled(false);
    auto* modeL = new QVBoxLayout(mode);
    modeL->addWidget(SplitRB);
    modeL->addWidget(JointRB);
    auto* kind = new QGroupBox(QStringLiteral("Тип идентификации: "));
    TypeBmpRB = Named(new QRadioButton(QStringLiteral("Обычный BMP (bmp)")), "TypeBmpRB");
    TypeWsqRB = Named(new QRadioButton(QStringLiteral("Сжатый BMP (wsq) ")), "TypeWsqRB");
    TypeDatRB = Named(new QRadioButton(QStringLiteral("Готовый шаблон (dat)")), "TypeDatRB");
    TypeDatRB->setChecked(true);
    TypeBmpRB->setEnabled(false);
    TypeWsqRB->setEnabled(false);
    auto* kindL = new QVBoxLayout(kind);
    kindL->addWidget(TypeBmpRB);
    kindL->addWidget(TypeWsqRB);
    kindL->addWidget(TypeDatRB);
    auto* optionsL = new QVBoxLayout(options);
    optionsL->addWidget(mode);
    optionsL->addWidget(kind);

    auto* registration = Named(new QGroupBox(QStringLiteral("Регистрация")), "RegGB");
    auto* registrationL = new QVBoxLayout(registration);
    registrationL->addWidget(manual);
    registrationL->addWidget(scanner);
    registrationL->addWidget(options);
    registrationL->addStretch();

    // "Биосканер"
    auto* bio = Named(new QGroupBox(QStringLiteral("Биосканер")), "BioGB");
    ScannerNameL = Named(new QLabel(QStringLiteral("unknown")), "ScannerNameL");
    InitBtn = Button(QStringLiteral("&Инициализировать сканер..."), "InitBtn");
    auto* imageBox = new QGroupBox(QStringLiteral(" Изображение "));
    ImageL = Named(new QLabel, "ImageL");
    ImageL->setFixedSize(160, 200);
    ImageL->setAlignment(Qt::AlignCenter);
    ImageL->setStyleSheet(QStringLiteral("background: grey"));
    (new QVBoxLayout(imageBox))->addWidget(ImageL);
    QualityL = Named(new QLabel(QStringLiteral("Качество: 0")), "QualityL");
    StageL = Named(new QLabel, "StageL");
    ScanBtn = Button(QStringLiteral("&Сканировать"), "ScanBtn");
    SaveSampleBtn = Button(QStringLiteral("Сохранить &образец..."), "SaveSampleBtn");
    IdentifyBtn = Button(QStringLiteral("И&дентифицировать"), "IdentifyBtn");
    CancelWaitBtn = Button(QStringLiteral("Отменить ожидание"), "CancelWaitBtn");
    // Appears only while a reader command is running; UpdateButtons switches it together with
    // FWaiting.
    CancelWaitBtn->setVisible(false);
    ResultM = Named(new QPlainTextEdit, "ResultM");
    ResultM->setReadOnly(true);
    ResultM->setMaximumHeight(90);
    auto* bioL = new QVBoxLayout(bio);
    bioL->addWidget(ScannerNameL);
    bioL->addWidget(InitBtn);
    bioL->addWidget(imageBox);
    bioL->addWidget(QualityL);
    bioL->addWidget(StageL);
    bioL->addWidget(ScanBtn);
    bioL->addWidget(SaveSampleBtn);
    bioL->addWidget(IdentifyBtn);
    bioL->addWidget(CancelWaitBtn);
    bioL->addWidget(new QLabel(QStringLiteral("Результат идентификации ")));
    bioL->addWidget(ResultM);
    bioL->addStretch();

    // "Журнал"
    auto* journal = Named(new QWidget, "JournalTS");
    PeriodCB = Named(new QCheckBox(QStringLiteral("За период с:")), "PeriodCB");
    DateFromE = Named(new QLineEdit(QDate::currentDate().toString(DateFormat)), "DateFromE");
    DateToE = Named(new QLineEdit(QDate::currentDate().addDays(1).toString(DateFormat)), "DateToE");
    // The sample text is one digit longer than a date, which leaves a little room beside a full
    // "dd.MM.yyyy".
    for (QLineEdit* e : {DateFromE, DateToE})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
    CalFromBtn = Button(QStringLiteral("..."), "CalFromBtn");
    CalToBtn = Button(QStringLiteral("..."), "CalToBtn");
    CalFromBtn->setToolTip(QStringLiteral("Календарь"));
    CalToBtn->setToolTip(QStringLiteral("Календарь"));
    PickDayBtn = Button(QStringLiteral("День"), "PickDayBtn");
    PickDayBtn->setToolTip(QStringLiteral("Выбор даты просмотра"));
    PrevDayBtn = Button(QStringLiteral("<"), "PrevDayBtn");
    PrevDayBtn->setToolTip(QStringLiteral("Листать на день назад"));
    NextDayBtn = Button(QStringLiteral(">"), "NextDayBtn");
    NextDayBtn->setToolTip(QStringLiteral("Листать на день вперед"));
    SearchBtn = Button(QStringLiteral("П&оиск"), "SearchBtn");
    // The small buttons of the period take no more room than their text.
    for (QPushButton* b : {CalFromBtn, CalToBtn, PickDayBtn, PrevDayBtn, NextDayBtn, SearchBtn})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 18);
    ColorCB = Named(new QCheckBox(QStringLiteral("Цвет")), "ColorCB");
    ColorCB->setChecked(true);
    JournalL = Named(new QLabel(QStringLiteral("Журнал приходов и уходов")), "JournalL");
    // The order of the titles is shared with the cells set in RebuildJournal and with the field
    // table in JournalTitleClick; moving a column means changing all three.
    JournalG = Grid({QStringLiteral("Время по расписанию"), QStringLiteral("Время фактическое"),
                     QStringLiteral("Разность"), QStringLiteral("Сотрудник"), QStringLiteral("Тип"),
                     QStringLiteral("ID")},
                    "JournalG");
    auto* filter = new TFlowLayout; // wraps beside the navigator
    filter->addWidget(PeriodCB);
    filter->addWidget(DateFromE);
    filter->addWidget(CalFromBtn);
    filter->addWidget(new QLabel(QStringLiteral("по:")));
    filter->addWidget(DateToE);
    filter->addWidget(CalToBtn);
    filter->addWidget(PickDayBtn);
    filter->addWidget(PrevDayBtn);
    filter->addWidget(NextDayBtn);
    filter->addWidget(SearchBtn);
    filter->addWidget(ColorCB);
    auto* journalL = new QVBoxLayout(journal);
    journalL->addLayout(filter);
    journalL->addWidget(JournalL);
    journalL->addWidget(JournalG);

    // "Образцы"
    auto* samples = Named(new QWidget, "SamplesTS");
    SearchE = Named(new QLineEdit, "SearchE");
    SearchTypeCB = Named(new QComboBox, "SearchTypeCB");
    // The position of each item selects the search kind in RebuildPersons, so the two lists must
    // keep the same order.
    SearchTypeCB->addItems({QStringLiteral("по имени"), QStringLiteral("по PIN"),
                            QStringLiteral("по коду"), QStringLiteral("по Таб #"),
                            QStringLiteral("*")});
    RefreshBtn = Button(QStringLiteral("Обновить список"), "RefreshBtn");
    PersonsL = Named(new QLabel(QStringLiteral("Специалисты")), "PersonsL");
    // These columns are matched by position in RebuildPersons and in the order table of
    // PersonsTitleClick.
    PersonsG = Grid({QStringLiteral("Имя"), QStringLiteral("Должность"),
                     QStringLiteral("Подразделение"), QStringLiteral("Код"), QStringLiteral("ID")},
                    "PersonsG");
    ByPersonCB = Named(new QCheckBox(QStringLiteral("По персоне")), "ByPersonCB");
    ByPersonCB->setChecked(true);
    SamplesL = Named(new QLabel(QStringLiteral("Шаблоны")), "SamplesL");
    SamplesG = Grid({QStringLiteral("Номер"), QStringLiteral("Дата")}, "SamplesG");
    NewSampleBtn = Button(QStringLiteral("Сохранить новый шаблон."), "NewSampleBtn");
    DeleteSampleBtn = Button(QStringLiteral("Удалить шаблон"), "DeleteSampleBtn");
    SampleImageL = Named(new QLabel, "SampleImageL");
    SampleImageL->setFixedSize(120, 150);
    SampleImageL->setScaledContents(true);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Поиск:")));
    search->addWidget(SearchE, 1);
    search->addWidget(SearchTypeCB);
    search->addWidget(RefreshBtn);
    auto* persons = new QVBoxLayout;
    persons->addLayout(search);
    persons->addWidget(PersonsL);
    persons->addWidget(PersonsG);
    auto* sampleSide = new QVBoxLayout;
    sampleSide->addWidget(ByPersonCB);
    sampleSide->addWidget(SamplesL);
    sampleSide->addWidget(SamplesG);
    sampleSide->addWidget(NewSampleBtn);
    sampleSide->addWidget(DeleteSampleBtn);
    sampleSide->addWidget(SampleImageL, 0, Qt::AlignHCenter);
    auto* samplesL = new QHBoxLayout(samples);
    samplesL->addLayout(persons, 3);
    samplesL->addLayout(sampleSide, 1);

    PageC = Named(new QTabWidget, "PageC");
    PageC->addTab(journal, QStringLiteral("Журнал"));
    PageC->addTab(samples, QStringLiteral("Образцы"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(registration);
    layout->addWidget(PageC, 1);
    layout->addWidget(bio);

    // The signals are connected only after the initial check marks, combo items and pages are in
    // place. Connected earlier, those settings would start rebuilding lists while the window is
    // still being built.
    connect(InitBtn, &QPushButton::clicked, this, &TBiosForm::InitBtnClick);
    connect(ScanBtn, &QPushButton::clicked, this, &TBiosForm::ScanBtnClick);
    connect(IdentifyBtn, &QPushButton::clicked, this, &TBiosForm::IdentifyBtnClick);
    connect(ScanInBtn, &QPushButton::clicked, this, [this] { ScanRegister(IouArrival); });
    connect(ScanOutBtn, &QPushButton::clicked, this, [this] { ScanRegister(IouDeparture); });
    connect(PasswordBtn, &QPushButton::clicked, this, &TBiosForm::PasswordBtnClick);
    connect(PasswordE, &QLineEdit::returnPressed, this, &TBiosForm::PasswordBtnClick);
    connect(ManInBtn, &QPushButton::clicked, this, [this] { ManRegister(IouArrival); });
    connect(ManOutBtn, &QPushButton::clicked, this, [this] { ManRegister(IouDeparture); });
    connect(SaveSampleBtn, &QPushButton::clicked, this, &TBiosForm::SaveSampleBtnClick);
    connect(NewSampleBtn, &QPushButton::clicked, this, &TBiosForm::SaveSampleBtnClick);
    connect(DeleteSampleBtn, &QPushButton::clicked, this, &TBiosForm::DeleteSampleBtnClick);
    // The buttons are created before any reader exists, so the handler has to check for one.
    connect(CancelWaitBtn, &QPushButton::clicked, this, [this] {
        if (FReader)
            FReader->Cancel();
    });
    // A date picked while the period is off also turns the period on. Ticking the box already
    // rebuilds the journal through its toggled signal, so the direct call is made only when it was
    // ticked before; otherwise the journal would be read twice.
    const auto rebuildPeriod = [this] {
        if (PeriodCB->isChecked())
            RebuildJournal();
        else
            PeriodCB->setChecked(true);
    };
    connect(PeriodCB, &QCheckBox::toggled, this, &TBiosForm::RebuildJournal);
    connect(CalFromBtn, &QPushButton::clicked, this, [this, rebuildPeriod] {
        // A dismissed calendar changes nothing, so the journal is not read again.
        if (PickEditDate(DateFromE))
            rebuildPeriod();
    });
    connect(CalToBtn, &QPushButton::clicked, this, [this, rebuildPeriod] {
        if (PickEditDate(DateToE))
            rebuildPeriod();
    });
    connect(PickDayBtn, &QPushButton::clicked, this, [this, rebuildPeriod] {
        if (PickDayRange(DateFromE, DateToE))
            rebuildPeriod();
    });
    connect(PrevDayBtn, &QPushButton::clicked, this, [this, rebuildPeriod] {
        PrevDayRange(DateFromE, DateToE);
        rebuildPeriod();
    });
    connect(NextDayBtn, &QPushButton::clicked, this, [this, rebuildPeriod] {
        NextDayRange(DateFromE, DateToE);
        rebuildPeriod();
    });
    connect(SearchBtn, &QPushButton::clicked, this, &TBiosForm::RebuildJournal);
    // Colours are put on the cells while a list is filled, so a change needs a new filling. The
    // persons are left alone until they have been listed once, which keeps their query from
    // running before it is needed.
    connect(ColorCB, &QCheckBox::toggled, this, [this] {
        RebuildJournal();
        if (FPersonsBuilt)
            RebuildPersons();
    });
    connect(JournalG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TBiosForm::JournalTitleClick);
    connect(PersonsG->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TBiosForm::PersonsTitleClick);
    connect(SearchE, &QLineEdit::textChanged, this, &TBiosForm::RebuildPersons);
    connect(SearchTypeCB, &QComboBox::currentIndexChanged, this, &TBiosForm::RebuildPersons);
    connect(RefreshBtn, &QPushButton::clicked, this,
            [this] { PageChanged(PageC->currentIndex()); });
    connect(PersonsG, &QTableWidget::currentCellChanged, this, &TBiosForm::RebuildSamples);
    // A click on a person asks for that person's samples, even when all samples were listed.
    // Ticking the box rebuilds them through its signal; when it is ticked already the rebuild is
    // called directly, which also serves a click on the row that is already current.
    connect(PersonsG, &QTableWidget::cellClicked, this, [this] {
        if (!ByPersonCB->isChecked())
            ByPersonCB->setChecked(true);
        else
            RebuildSamples();
    });
    connect(ByPersonCB, &QCheckBox::toggled, this, &TBiosForm::RebuildSamples);
    connect(SamplesG, &QTableWidget::currentCellChanged, this, &TBiosForm::ShowSamplePicture);
    connect(PageC, &QTabWidget::currentChanged, this, &TBiosForm::PageChanged);

    // Comes last because both calls use widgets and the data object created above. The journal is
    // the first page, so it is filled at once; the persons wait until their page is opened.
    UpdateButtons();
    RebuildJournal();
}

TBiosForm::~TBiosForm() = default;

void TBiosForm::closeEvent(QCloseEvent* event)
{
    // A finger still awaited is not awaited any longer; the window goes when the wait has ended.
    if (FWaiting && FReader)
        FReader->Cancel();
    QWidget::closeEvent(event);
}

// Gives 0 when no person is current. Person keys shown in the grid are whole numbers, so the
// conversion loses nothing at ordinary sizes.
double TBiosForm::CurrentPerNo() const
{
    return CurrentKey(PersonsG).toDouble();
}

qint64 TBiosForm::CurrentPicNo() const
{
    return CurrentKey(SamplesG).toLongLong();
}

// Recomputes the buttons from the reader's state, the running command and the user's right. It has
// to be called after any of them changes; SetWaiting does so on both sides of each reader command.
void TBiosForm::UpdateButtons()
{
    const bool open = FReader && FReader->IsOpen();
    for (QPushButton* b : {ScanInBtn, ScanOutBtn, IdentifyBtn, SaveSampleBtn, NewSampleBtn})
        b->setEnabled(open && !FWaiting);
    // The order of the conditions matters: "open" is true only when FReader exists, so CanCapture
    // is never called on a null reader.
    ScanBtn->setEnabled(open && !FWaiting && FReader->CanCapture());
    InitBtn->setEnabled(!FWaiting);
    CancelWaitBtn->setVisible(FWaiting);
    const bool mayEdit = FDm->MayEditSamples();
    // Narrows what the loop above has just set, so these two lines must stay after it. Deleting
    // needs the right but no reader, which is why its button is worked out separately.
    SaveSampleBtn->setEnabled(SaveSampleBtn->isEnabled() && mayEdit);
    NewSampleBtn->setEnabled(NewSampleBtn->isEnabled() && mayEdit);
    DeleteSampleBtn->setEnabled(mayEdit && !FWaiting);
    // The manual buttons are only switched off here, never on. PasswordBtnClick alone enables
    // them; enabling them here would bring back a button already used up by ManRegister as soon as
    // the next reader command ended.
    if (FPasswordPerNo <= 0) {
        ManInBtn->setEnabled(false);
        ManOutBtn->setEnabled(false);
    }
}

void TBiosForm::SetWaiting(bool waiting)
{
    FWaiting = waiting;
    UpdateButtons();
}

// Runs one reader command between SetWaiting(true) and SetWaiting(false). A call made while
// another command runs is refused with false and the command is not started. A standard exception
// is shown to the user and also gives false, so the waiting state is ended in that case too.
bool TBiosForm::Reader(const std::function<void()>& command)
{
    if (FWaiting)
        return false;
    SetWaiting(true);
    bool ok = true;
    try {
        command();
    } catch (const std::exception& e) {
        ok = false;
        ShowError(ErrorText(e));
    }
    // A progress text from an enrolment must not outlive it, whether it finished or failed.
    StageL->clear();
    SetWaiting(false);
    return ok;
}

// A reader may give no picture; the previous one then stays on show. The picture is stretched to
// the label's 160 by 200 without keeping its proportions.
void TBiosForm::ShowImage(const QImage& image)
{
    if (image.isNull())
        return;
    ImageL->setPixmap(QPixmap::fromImage(image).scaled(ImageL->size(), Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation));
}

void TBiosForm::InitBtnClick()
{
    if (FWaiting)
        return;
    // The reader is created at the first request and then kept. Pressing the button again opens
    // the same object, which lets the user try again after a failure; the name on the label
    // changes only if Open returns.
    if (!FReader)
        FReader = CreateFingerprintReader();
    Reader([this] { ScannerNameL->setText(FReader->Open()); });
}

void TBiosForm::ScanBtnClick()
{
    if (!FReader)
        return;
    // Capture only shows the picture and its quality. Nothing is kept for identification or
    // enrolment, which take scans of their own.
    Reader([this] {
        const TFingerprintScan scan = FReader->Capture();
        ShowImage(scan.Image);
        QualityL->setText(QStringLiteral("Качество: ") + QString::number(scan.Quality));
    });
}

void TBiosForm::IdentifyBtnClick()
{
    if (!FReader)
        return;
    ResultM->clear();
    // The previous result is dropped before the command starts. If the reader fails or the wait is
    // cancelled with an exception, FFound stays false and ScanRegister cannot write a mark for the
    // person found last time.
    FFound = false;
    FPerNo = 0;
    Reader([this] {
        // Every identification takes a touch of its own: nothing is identified by an older scan.
        const TFingerprintMatch match = FReader->Identify(FDm->Gallery());
        ShowImage(match.Image);
        // The reader answers with sample keys, and Resolve decides whether they stand for one
        // employee. A finger that matches several people leaves PerNo at 0, so it counts as not
        // found while the memo still names them.
        const TBioIdentity identity = FDm->Resolve(match.Keys);
        ResultM->setPlainText(identity.Memo.join(u'\n'));
        FFound = identity.PerNo > 0;
        FPerNo = identity.PerNo;
    });
}

// Identification and registration in one click. Identify returns its outcome through FFound and
// FPerNo, so they are read straight after it.
void TBiosForm::ScanRegister(int type)
{
    // The check for a running command comes before IdentifyBtnClick because that handler clears
    // the result fields first; called during another wait it would wipe them and then be refused
    // by Reader.
    if (!FReader || FWaiting)
        return;
    IdentifyBtnClick();
    if (!FFound) {
        ShowWarning(type == IouArrival ? NotIdentifiedIn : NotIdentifiedOut);
        return;
    }
    WriteRegistration(FPerNo, type, RegByReader);
}

// The common end of both ways of registering. Nothing is shown as successful unless Register
// returned, and the window uses the time that was stored. The journal is rebuilt after the message
// is closed, so the new mark appears then.
void TBiosForm::WriteRegistration(double perNo, int type, const QString& how)
{
    TBiosDM::TRegistration reg;
    try {
        reg = FDm->Register(perNo, type, how);
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
        return;
    }
    TBioInfoForm info(FDm->Database(), perNo, reg.When, type, this);
    ShowModal(&info);
    RebuildJournal();
}

void TBiosForm::PasswordBtnClick()
{
    // An earlier authorisation ends as soon as a new check begins, so a wrong password or an error
    // leaves nobody authorised and both buttons off.
    FPasswordPerNo = 0;
    ManInBtn->setEnabled(false);
    ManOutBtn->setEnabled(false);
    double perNo = 0;
    // The user's name is asked with the password: passwords are kept as hashes that cannot be
    // looked up by value, and user names are unique, so one password never stands for two
    // users and there is no "Неоднозначный пароль" to tell.
    try {
        perNo = FDm->CheckPassword(UserNameE->text(), PasswordE->text());
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
        return;
    }
    // Cleared for a right and a wrong password alike, so it does not stay in the field for the
    // next person at this computer.
    PasswordE->clear();
    if (perNo <= 0) {
        ShowWarning(WrongPasswordText);
        return;
    }
    // The person key and the two buttons are set together; ManRegister relies on the key, and
    // UpdateButtons keeps the buttons off while it is not positive.
    FPasswordPerNo = perNo;
    ManInBtn->setEnabled(true);
    ManOutBtn->setEnabled(true);
}

void TBiosForm::ManRegister(int type)
{
    // Guards the direct call as well: the button state alone is not what allows a mark.
    if (FPasswordPerNo <= 0) {
        ShowWarning(NoAuthText);
        return;
    }
    // One password check allows one arrival and one departure.
    (type == IouArrival ? ManInBtn : ManOutBtn)->setEnabled(false);
    // The button is already off at this point, so a second click during the message cannot write
    // the same mark twice. It stays off even if the writing fails, and a new password check is
    // then needed.
    WriteRegistration(FPasswordPerNo, type, RegByPassword);
}

void TBiosForm::SaveSampleBtnClick()
{
    if (!FReader || FWaiting)
        return;
    // Brings the employee list into view, so the user sees for whom the sample is taken. On the
    // first visit this fills the list through PageChanged, which is why the current person is read
    // only afterwards.
    PageC->setCurrentIndex(1);
    const double perNo = CurrentPerNo();
    const int row = PersonsG->currentRow();
    if (perNo <= 0 || row < 0)
        return;
    // Checked before the question and the scanning, so the user does not go through an enrolment
    // that StoreSample would refuse.
    if (!FDm->MayEditSamples()) {
        ShowWarning(QStringLiteral("В доступе отказано."));
        return;
    }
    const QString name = PersonsG->item(row, 0)->text();
    // The default answer is No. The name and the key are taken before the question, so the sample
    // goes to the person named in it even if the selection changes during the scanning.
    if (Dialogs().Question(QStringLiteral("Сохранить отсканированный отпечаток как образец для "
                                          "персоны <") +
                               name + QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Stays 0 when the enrolment or the storing throws, which is how the code after Reader knows
    // there is no new sample to select.
    qint64 picNo = 0;
    Reader([&] {
        // The callback reports progress while Enrol is still running; Reader clears the label when
        // it ends.
        const TFingerprintSample sample = FReader->Enrol([this](int done, int total) {
            StageL->setText(QStringLiteral("Этап %1 из %2").arg(done).arg(total));
        });
        ShowImage(sample.Image);
        picNo = FDm->StoreSample(perNo, sample);
    });
    RebuildSamples();
    // Rebuilding returns to the sample that was current before, so the new one has to be selected
    // explicitly. The selection then shows its picture through the grid's signal.
    if (picNo != 0)
        Locate(SamplesG, picNo);
}

void TBiosForm::DeleteSampleBtnClick()
{
    const qint64 picNo = CurrentPicNo();
    if (picNo == 0)
        return;
    if (Dialogs().Question(QStringLiteral("Удалить образец отпечатка <") + QString::number(picNo) +
                               QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        FDm->DeleteSample(picNo);
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
    // Runs after a failure as well, so the list shows what the database really holds.
    RebuildSamples();
}

// Reads the whole journal again with the present filter and order. The query is opened before Fill
// empties the grid, so a statement that fails to open leaves the old rows on show under the error
// message.
void TBiosForm::RebuildJournal()
{
    TBioJournalFilter filter;
    filter.Period = PeriodCB->isChecked();
    filter.From = ParseDateText(DateFromE->text());
    filter.To = ParseDateText(DateToE->text());
    filter.Order = FJournalOrder;
    // Must be read before the grid is emptied, since the current row disappears with the rows.
    const QVariant previous = CurrentKey(JournalG);
    try {
        TQuery q(FDm->Database());
        Prepare(q, BioJournalSql(filter));
        q.Open();
        const bool colour = ColorCB->isChecked();
        Fill(JournalG, q, [&](int r) {
            const int type = q.FieldByName(QStringLiteral("IOU_TYPE")).AsInteger();
            const QDateTime actual = q.FieldByName(QStringLiteral("IOU_DATE")).AsDateTime();
            // RCP_STA and RCP_FIN are null for a mark without a working-hours entry. An invalid
            // time is passed on for them, and CalcJournalRow then leaves the schedule and the
            // difference blank.
            const auto time = [&q](const char* field) {
                const TField f = q.FieldByName(QLatin1String(field));
                return f.IsNull() ? QDateTime() : f.AsDateTime();
            };
            const TBioJournalCalc calc =
                CalcJournalRow(type, actual, time("RCP_STA"), time("RCP_FIN"));
            const qint64 iouNo = q.FieldByName(QStringLiteral("IOU_NO")).AsLargeInt();
            // Holds the mark's key even when the scheduled time is blank, so the row can be found
            // again after a rebuild.
            JournalG->setItem(
                r, 0,
                Cell(calc.Scheduled.isValid() ? calc.Scheduled.toString(DateTimeFormat) : QString(),
                     iouNo));
            JournalG->setItem(r, 1, Cell(actual.toString(DateTimeFormat)));
            JournalG->setItem(r, 2, Cell(calc.HasDiff ? DiffText(calc.DiffSeconds) : QString()));
            JournalG->setItem(r, 3,
                              Cell(q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString()));
            JournalG->setItem(r, 4, Cell(calc.TypeText));
            JournalG->setItem(r, 5, Cell(QString::number(iouNo)));
            // Comes after all six cells are set, because the loop uses each item without checking
            // for null. Rows of an unknown type keep the ordinary background.
            if (colour && (type == IouArrival || type == IouDeparture))
                for (int c = 0; c < JournalG->columnCount(); ++c)
                    JournalG->item(r, c)->setBackground(type == IouArrival ? ArrivalColor
                                                                           : DepartureColor);
        });
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
    Locate(JournalG, previous);
    JournalL->setText(QStringLiteral("Журнал приходов и уходов - ") +
                      QString::number(JournalG->rowCount()));
}

void TBiosForm::JournalTitleClick(int column)
{
    // One field for each grid column. The difference is calculated after reading and has no field
    // to sort by, so its title sorts by the actual time like the one beside it. Each name must
    // also be in the list that BioJournalSql accepts, or the default order is used.
    static const char* const fields[] = {"RCP_STA",       "IOU_DATE", "IOU_DATE",
                                         "PER_FULL_NAME", "IOU_TYPE", "IOU_NO"};
    if (column < 0 || column >= int(std::size(fields)))
        return;
    // One direction for all columns, alternating on every click; the first click descends.
    FJournalDesc = !FJournalDesc;
    FJournalOrder = QLatin1String(fields[column]) +
                    (FJournalDesc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    RebuildJournal();
}

// Runs on every change of the search text as well as on a change of search kind or order.
void TBiosForm::RebuildPersons()
{
    static const TBioSearch searches[] = {TBioSearch::Name, TBioSearch::Pin, TBioSearch::Code,
                                          TBioSearch::StaffNo, TBioSearch::All};
    // A combo box without a current item gives -1, which is brought up to 0, the search by name,
    // and so stays inside the array.
    const int index = std::clamp(SearchTypeCB->currentIndex(), 0, 4);
    const QVariant previous = CurrentKey(PersonsG);
    // Emptying and refilling moves the current cell, and each move would read the samples again
    // for a passing row. With the signals held back they are read once, by the call at the end.
    PersonsG->blockSignals(true);
    try {
        TQuery q(FDm->Database());
        Prepare(q, BioPersonsSql(searches[index], SearchE->text(), FPersonsOrder));
        q.Open();
        const bool colour = ColorCB->isChecked();
        Fill(PersonsG, q, [&](int r) {
            const qint64 perNo = q.FieldByName(QStringLiteral("PER_NO")).AsLargeInt();
            PersonsG->setItem(
                r, 0, Cell(q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString(), perNo));
            PersonsG->setItem(r, 1, Cell(q.FieldByName(QStringLiteral("POS_NAME")).AsString()));
            PersonsG->setItem(r, 2, Cell(q.FieldByName(QStringLiteral("DIV_NAME")).AsString()));
            PersonsG->setItem(r, 3,
                              Cell(q.FieldByName(QStringLiteral("PER_STAFF_CODE")).AsString()));
            PersonsG->setItem(r, 4, Cell(QString::number(perNo)));
            const auto divColour =
                TColorRef(q.FieldByName(QStringLiteral("DIV_COLOR")).AsLargeInt());
            // A stored colour of 0 counts as no colour, so such rows keep the normal background
            // instead of turning black.
            if (colour && divColour != 0)
                for (int c = 0; c < PersonsG->columnCount(); ++c)
                    PersonsG->item(r, c)->setBackground(ColorRefToQColor(divColour));
        });
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
    Locate(PersonsG, previous);
    PersonsG->blockSignals(false);
    // From now on opening the page shows the existing list instead of reading it again.
    FPersonsBuilt = true;
    PersonsL->setText(QStringLiteral("Специалисты - ") + QString::number(PersonsG->rowCount()));
    RebuildSamples();
}

void TBiosForm::PersonsTitleClick(int column)
{
    // Listed in the order of the grid's columns. Each text must equal one of the orders in
    // BioPersonsSql exactly, the two-field one for the division included. Unlike the journal, the
    // persons have no descending order.
    static const char* const orders[] = {"PER_FULL_NAME", "POS_NAME", "DIV_NAME, PER_FULL_NAME",
                                         "PER_STAFF_CODE", "PER_NO"};
    if (column < 0 || column >= int(std::size(orders)))
        return;
    FPersonsOrder = QLatin1String(orders[column]);
    RebuildPersons();
}

// Lists the current person's samples or, with the box unticked, those of everyone. It follows the
// current row of PersonsG, so it has to run after that grid is settled.
void TBiosForm::RebuildSamples()
{
    const QVariant previous = CurrentKey(SamplesG);
    // Held back for the same reason as in RebuildPersons: each passing row would load a picture
    // file. The picture is shown once at the end, for the row finally chosen.
    SamplesG->blockSignals(true);
    try {
        TQuery q(FDm->Database());
        QString sql = QStringLiteral(
            "select PIC_NO, PIC_PER_NO, PIC_DATE, PIC_PATH from PICTURES where PIC_TYPE = 1");
        if (ByPersonCB->isChecked()) {
            sql += QStringLiteral(" and PIC_PER_NO = :PerNo");
            q.SetSql(sql + QStringLiteral(" order by PIC_DATE, PIC_NO"));
            q.SetParam(QStringLiteral("PerNo"), qint64(CurrentPerNo()));
        } else {
            q.SetSql(sql + QStringLiteral(" order by PIC_DATE, PIC_NO"));
        }
        q.Open();
        Fill(SamplesG, q, [&](int r) {
            const qint64 picNo = q.FieldByName(QStringLiteral("PIC_NO")).AsLargeInt();
            SamplesG->setItem(r, 0, Cell(QString::number(picNo), picNo));
            SamplesG->setItem(
                r, 1,
                Cell(q.FieldByName(QStringLiteral("PIC_DATE")).AsDate().toString(DateFormat)));
        });
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
    Locate(SamplesG, previous);
    SamplesG->blockSignals(false);
    SamplesL->setText(QStringLiteral("Шаблоны - ") + QString::number(SamplesG->rowCount()));
    ShowSamplePicture();
}

// The old picture is removed first, so a sample without a file, or no sample at all, leaves the
// frame empty and not showing another person's finger.
void TBiosForm::ShowSamplePicture()
{
    SampleImageL->clear();
    const qint64 picNo = CurrentPicNo();
    if (picNo == 0)
        return;
    QImage image;
    if (image.load(SamplePictureFile(FDm->Folder(), picNo)))
        SampleImageL->setPixmap(QPixmap::fromImage(image));
}

// The journal is read again every time its page is opened, since marks are added all the time. The
// persons are read only on the first visit and afterwards follow the search controls.
void TBiosForm::PageChanged(int index)
{
    if (index == 0)
        RebuildJournal();
    else if (!FPersonsBuilt)
        RebuildPersons();
}

void RegisterBiosWindow()
{
    // A new window is made on every call of the factory, with the given owner as its Qt parent.
    RegisterWindowFactory(BiosSlot, [](QWidget* owner) { return new TBiosForm(owner); });
}
