/*
 * Edits one user's settings record on a set of tabbed pages. The constructor builds the pages once
 * and ties most widgets to columns of the query taken from TPreDM; Prepare fills them at each
 * show. Links to other tables work differently: a picker writes the key into the query, and an
 * unbound edit beside it shows the name, which ShowNames can look up again from the key. The
 * fiscal register driver belongs to the computer rather than to the record, so Prepare reads it
 * from QSettings and AfterOk writes it back.
 */
#include "core/shell/OptForm.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/shell/DivSel.h"
#include "core/shell/FiscalSettings.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/SettingsWidgets.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/FieldBinder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Value becomes the item's data and Text its UTF-8 caption. Some lists below use ints and others
// strings such as "0", so a new item should keep the type of its neighbours.
struct TChoice
{
    QVariant Value;
    const char* Text;
};

// Items keep the order of the list, and code may rely on it: the language handler on the general
// page selects LanfCB's "Yes" as index 0. The parent owns the combo.
QComboBox* ValueCombo(QWidget* parent, const QString& name, std::initializer_list<TChoice> items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const TChoice& c : items)
        combo->addItem(QString::fromUtf8(c.Text), c.Value);
    return combo;
}

// The division picker offers only the user's own division without right 100022, so that nobody
// moves himself to another division here.
void PickDivisionInto(TEditorForm* form, TQuery& udi, QLineEdit* edit, const char* field)
{
    // PickDivision reports through ok, and only the value 1 writes the key; any other outcome
    // leaves the field as it was. The edit's text is not set here, unlike in the other pickers:
    // the edit is handed to PickDivision instead.
    int ok = 0;
    const double key = PickDivision(edit, ok);
    if (ok == 1)
        SetEditedValue(form, udi, QLatin1String(field), key);
}

} // namespace

using namespace SettingsUi;

// The position of a code is the id of its radio button, so this order has to match the captions in
// BuildGeneralPage: KARVSALE is 0 and stands beside "CRM", KARVDENT is 4 and stands beside
// "Стоматология". The list is built on the first call and lives until the program ends, so the
// returned reference stays valid.
const QStringList& TOptForm::ProfileCodes()
{
    static const QStringList codes = {QStringLiteral("KARVSALE"),  QStringLiteral("KARVWARE"),
                                      QStringLiteral("KARVSTAFF"), QStringLiteral("KARVELIN"),
                                      QStringLiteral("KARVDENT"),  QStringLiteral("KARVSPORT"),
                                      QStringLiteral("KARVHOME"),  QStringLiteral("KARVFOOD")};
    return codes;
}

// The form keeps a reference to pre and the address of its query without owning either, so both
// have to outlive the form.
TOptForm::TOptForm(TPreDM& pre, QWidget* parent)
    : TEditorForm(parent), FPre(pre), FUdi(&pre.UdiOptQuery())
{
    setObjectName(QStringLiteral("OptForm"));
    setWindowTitle(QStringLiteral("Настройки частные "));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);
    BuildGeneralPage();
    BuildOptionsPage();
    BuildInvoicesPage();
    BuildVisitsPage();
    BuildStockPage();
    // Has to run before BuildPicturesPage, which finds the DirPicE edit created here by its object
    // name. In the reverse order the search would return null and the two edits of the pictures
    // folder would not follow each other.
    BuildExternalPage();
    BuildPicturesPage();
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &TOptForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TOptForm::CancelBtnClick);
    resize(680, 600);
    LocalizeForm(this);
}

void TOptForm::BuildGeneralPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Общие"), QStringLiteral("GeneralTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();

    auto* top = new QFormLayout;
    UserL = new QLabel(page);
    UserL->setObjectName(QStringLiteral("UserL"));
    top->addRow(QStringLiteral("Пользователь:"), UserL);
    v->addLayout(top);

    ProfileBox = Group(QStringLiteral("Профиль:"), page);
    ProfileBox->setObjectName(QStringLiteral("ProfileRG"));
    ProfileBox->setProperty("LocType", QStringLiteral("TRadioGroup"));
    auto* grid = new QGridLayout(ProfileBox);
    ProfileRG = new QButtonGroup(this);
    const char* captions[] = {"CRM",          "WMS",   "HRM",       "Медицина",
                              "Стоматология", "Спорт", "Гостиница", "Питание"};
    // The count 8 has to agree with both the captions and ProfileCodes(). The index serves as the
    // button id, which Prepare uses to check the right one, and places the button in rows of four:
    // i = 5 goes to row 1, column 1.
    for (int i = 0; i < 8; ++i) {
        auto* rb = new QRadioButton(QString::fromUtf8(captions[i]), ProfileBox);
        rb->setObjectName(QStringLiteral("Profile") + QString::number(i) + QStringLiteral("RB"));
        ProfileRG->addButton(rb, i);
        grid->addWidget(rb, i / 4, i % 4);
    }
    // The profile is shown, never chosen here.
    ProfileBox->setEnabled(false);
    v->addWidget(ProfileBox);

    QGroupBox* address = Group(QStringLiteral("Адресация "), page);
    auto* af = new QFormLayout(address);
    // The handler captures this and reads DivE when the button is clicked. The member is assigned
    // only after AddKeyRow returns, so capturing the pointer's value here would take it too early.
    DivE = AddKeyRow(af, address, QStringLiteral("Подразделение:"), QStringLiteral("DivE"), [this] {
               PickDivisionInto(this, *FUdi, DivE, "OPT_DIV_NO");
           }).Name;
    CabE = AddKeyRow(af, address, QStringLiteral("Кабинет:"), QStringLiteral("CabE"), [this] {
               // A cancelled pick returns before anything is touched, so key and shown name stay a
               // matching pair. The other library pickers in this form follow the same pattern.
               const TLibPickResult r = LibPickers().Pick({TLibPicker::Cabinet});
               if (!r.Ok)
                   return;
               SetEditedValue(this, *FUdi, QStringLiteral("OPT_CAB_NO"),
                              r.Number(QStringLiteral("CAB_NO")));
               // Code and name are joined in the same way as in the query of ShowNames, so the
               // text looks the same after a pick and after a reload; change both together. With
               // code "12" and no name the trim leaves "12".
               CabE->setText(
                   (r.Text(QStringLiteral("CAB_CODE")) + u' ' + r.Text(QStringLiteral("CAB_NAME")))
                       .trimmed());
           }).Name;
    SetByStaffBtn = new QPushButton(QStringLiteral("Установить по штатному расписанию"), address);
    SetByStaffBtn->setObjectName(QStringLiteral("SetByStaffBtn"));
    connect(SetByStaffBtn, &QPushButton::clicked, this, &TOptForm::SetByStaff);
    af->addRow(QString(), SetByStaffBtn);
    v->addWidget(address);

    QGroupBox* defaults = Group(QStringLiteral("Использовать по умолчанию "), page);
    auto* df = new QFormLayout(defaults);
    PmtCB = new TPmtCombo(defaults);
    PmtCB->setObjectName(QStringLiteral("PmtCB"));
    TrfCB = new TLookupCombo(
        QStringLiteral("select TRF_NO, TRF_NAME from TARIFFS order by TRF_NAME"), defaults);
    TrfCB->setObjectName(QStringLiteral("TrfCB"));
    df->addRow(QStringLiteral("Форма оплаты:"), PmtCB);
    df->addRow(QStringLiteral("Тариф оплаты:"), TrfCB);
    b.Bind(PmtCB, FUdi, QStringLiteral("OPT_PMT_NO"));
    b.Bind(TrfCB, FUdi, QStringLiteral("OPT_TRF_NO"));
    PasE = AddKeyRow(df, defaults, QStringLiteral("Шаблоны:"), QStringLiteral("PasE"), [this] {
               const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
               if (!r.Ok)
                   return;
               SetEditedValue(this, *FUdi, QStringLiteral("OPT_PAS_NO"),
                              r.Number(QStringLiteral("PAS_NO")));
               PasE->setText(r.Text(QStringLiteral("PAS_NAME")));
           }).Name;
    DivPerE =
        AddKeyRow(df, defaults, QStringLiteral("Заведующий:"), QStringLiteral("DivPerE"), [this] {
            const TLibPickResult r = LibPickers().Pick({TLibPicker::Doc});
            if (!r.Ok)
                return;
            SetEditedValue(this, *FUdi, QStringLiteral("OPT_DIV_PER_NO"),
                           r.Number(QStringLiteral("PER_NO")));
            DivPerE->setText(r.Text(QStringLiteral("PER_FULL_NAME")));
        }).Name;
    v->addWidget(defaults);

    QGroupBox* gui = Group(QStringLiteral("Графический интерфейс "), page);
    auto* gf = new QFormLayout(gui);
    GridFontCB =
        ValueCombo(gui, QStringLiteral("GridFontCB"),
                   {{QStringLiteral("Обычный"), "Обычный"}, {QStringLiteral("Жирный"), "Жирный"}});
    gf->addRow(QStringLiteral("Стиль шрифта в списках:"), GridFontCB);
    b.Bind(GridFontCB, FUdi, QStringLiteral("OPT_GRIDFONT_BOLD"), true);
    auto* lang = new QHBoxLayout;
    LanfCB = ValueCombo(gui, QStringLiteral("LanfCB"),
                        {{QStringLiteral("Yes"), "Yes"}, {QStringLiteral("No"), "No"}});
    LangCB = ValueCombo(gui, QStringLiteral("LangCB"),
                        {{QStringLiteral("German"), "German"},
                         {QStringLiteral("English"), "English"},
                         {QStringLiteral("Russian"), "Russian"},
                         {QStringLiteral("Spanish"), "Spanish"}});
    lang->addWidget(LanfCB);
    lang->addWidget(LangCB);
    lang->addStretch();
    gf->addRow(QStringLiteral("Активизировать язык:"), lang);
    b.Bind(LanfCB, FUdi, QStringLiteral("OPT_LANF"), true);
    b.Bind(LangCB, FUdi, QStringLiteral("OPT_LANG"), true);
    // Choosing a language also switches its activation on. The activated signal comes from the
    // user's choice and not from setCurrentIndex, so loading the record does not trigger this; it
    // does fire when the language already shown is chosen again.
    connect(LangCB, &QComboBox::activated, this, [this] {
        LanfCB->setCurrentIndex(0);
        // The setCurrentIndex call above emits no activated signal, so the field is written
        // explicitly to keep the record in step with the combo.
        SetEditedValue(this, *FUdi, QStringLiteral("OPT_LANF"), QStringLiteral("Yes"));
    });
    v->addWidget(gui);
    v->addStretch();
}

void TOptForm::BuildOptionsPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Опции"), QStringLiteral("OptionsTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();
    // The last argument selects the kind of value stored: strings "1" and "0" when true, numbers 1
    // and 0 when false. Only OPT_PAT_VISIBLE_RAI takes strings on this page, so a new box needs
    // the flag that suits its column.
    const auto check = [this, &b](QWidget* parent, QBoxLayout* into, const char* text,
                                  const char* name, const char* field, bool textual) {
        auto* box = new QCheckBox(QString::fromUtf8(text), parent);
        box->setObjectName(QLatin1String(name));
        into->addWidget(box);
        if (textual)
            b.Bind(box, FUdi, QLatin1String(field), QStringLiteral("1"), QStringLiteral("0"));
        else
            b.Bind(box, FUdi, QLatin1String(field), 1, 0);
    };
    check(page, v, "Показывать навигатор", "ShowNavCB", "OPT_SHOW_NAV", false);
    check(page, v, "Инициализировать драйвер ФР Spark", "SparkCB", "OPT_SPARK", false);
    QGroupBox* fiscal = Group(QStringLiteral("Фискальный регистратор этого компьютера "), page);
    auto* ff = new QFormLayout(fiscal);
    // This combo is not bound to the query. Its choice is loaded in Prepare and saved in AfterOk,
    // and the handler below marks the form as changed by hand. That handler listens to activated,
    // so the setCurrentIndex in Prepare does not count as an edit.
    SparkDriverCB = ValueCombo(
        fiscal, QStringLiteral("SparkDriverCB"),
        {{QString(), "не установлен"},
         {FiscalSettings::JournalDriver, "Журнал чеков (fiscal-journal.txt, без устройства)"}});
    ff->addRow(QStringLiteral("Драйвер ФР:"), SparkDriverCB);
    // The clerk on the receipts is named by the register panel's device initialisation, from the
    // person linked to the user: the window names none.
    connect(SparkDriverCB, &QComboBox::activated, this, [this] { SetChanged(true); });
    v->addWidget(fiscal);

    QGroupBox* card = Group(QStringLiteral("Карта клиента"), page);
    auto* cv = new QVBoxLayout(card);
    auto* days = new QHBoxLayout;
    QLineEdit* mainDays = NumberEdit(card, QStringLiteral("DocMainDaysE"), true);
    days->addWidget(new QLabel(QStringLiteral("Назначать нового вед. специалиста через "), card));
    days->addWidget(mainDays);
    days->addWidget(new QLabel(QStringLiteral("дней без посещений"), card));
    days->addWidget(new QLabel(QStringLiteral("(по статусу \"Пришел\")"), card));
    days->addStretch();
    cv->addLayout(days);
    b.Bind(mainDays, FUdi, QStringLiteral("OPT_DOC_MAIN_DAYS"));
    auto* year = new QHBoxLayout;
    // By the captions beside it, one number is both switch and limit: 0 leaves the year of birth
    // optional, while 1900 makes it mandatory with 1900 as the lowest value. This page only stores
    // the number.
    QLineEdit* fillYear = NumberEdit(card, QStringLiteral("PatFillYearE"), true);
    year->addWidget(new QLabel(QStringLiteral("Год рождения - минимальное значение:"), card));
    year->addWidget(fillYear);
    auto* notes = new QVBoxLayout;
    notes->addWidget(new QLabel(QStringLiteral("( 0 - заполнять не обязательно )"), card));
    notes->addWidget(new QLabel(QStringLiteral("( > 0 - заполнять обязательно )"), card));
    year->addLayout(notes);
    year->addStretch();
    cv->addLayout(year);
    b.Bind(fillYear, FUdi, QStringLiteral("OPT_PAT_FILL_YEAR"));
    check(card, cv, "Дата рождения - заполнять обязательно", "PatFillBirthCB", "OPT_PAT_FILL_BIRTH",
          false);
    check(card, cv, "Видимость панели <Район, Территория, Страна>", "PatVisibleRaiCB",
          "OPT_PAT_VISIBLE_RAI", true);
    v->addWidget(card);

    auto* row = new QHBoxLayout;
    QGroupBox* docs = Group(QStringLiteral("Выбирать СПЕЦИАЛИСТОВ "), page);
    auto* dv = new QVBoxLayout(docs);
    check(docs, dv, "По подразделению", "DocByDivCB", "OPT_DOC_BY_DIV", false);
    dv->addStretch();
    row->addWidget(docs);
    QGroupBox* jobs = Group(QStringLiteral("Выбирать УСЛУГИ "), page);
    auto* jv = new QVBoxLayout(jobs);
    check(jobs, jv, "По подразделению", "JobByDivCB", "OPT_JOB_BY_DIV", false);
    check(jobs, jv, "По кабинету", "JobByCabCB", "OPT_JOB_BY_CAB", false);
    check(jobs, jv, "По группам", "JobByGrpCB", "OPT_JOB_BY_GRP", false);
    row->addWidget(jobs);
    v->addLayout(row);

    QGroupBox* order = Group(QStringLiteral("Чек-заказ"), page);
    auto* of = new QFormLayout(order);
    QLineEdit* fontSize = NumberEdit(order, QStringLiteral("OreFontSizeE"), true);
    // Two characters at most, so the largest size that can be typed is 99.
    fontSize->setMaxLength(2);
    of->addRow(QStringLiteral("Размер шрифта в списках выбора:"), fontSize);
    b.Bind(fontSize, FUdi, QStringLiteral("OPT_ORE_FONT_SIZE"));
    v->addWidget(order);
    v->addStretch();
}

void TOptForm::BuildInvoicesPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Счета"), QStringLiteral("InvoicesTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();
    QGroupBox* tems = Group(QStringLiteral("Шаблоны: "), page);
    auto* tf = new QFormLayout(tems);
    // A callable is passed instead of the path, so TemplatesDir is read from FPre when the row
    // asks for it and a directory changed after construction is picked up.
    const auto templates = [this] { return FPre.TemplatesDir; };
    AddFileRow(this, FUdi, tf, tems, QStringLiteral("Шапка счета A4:"),
               QStringLiteral("SchetHeaderE"), QStringLiteral("OPT_SCHET_HEADER"), templates, true);
    AddFileRow(this, FUdi, tf, tems, QStringLiteral("Подвал счета A4:"),
               QStringLiteral("SchetFooterE"), QStringLiteral("OPT_SCHET_FOOTER"), templates, true);
    AddFileRow(this, FUdi, tf, tems, QStringLiteral("Шапка счета A5:"),
               QStringLiteral("SchetHeaderA5E"), QStringLiteral("OPT_SCHET_HEADER_A5"), templates,
               true);
    AddFileRow(this, FUdi, tf, tems, QStringLiteral("Подвал счета A5:"),
               QStringLiteral("SchetFooterA5E"), QStringLiteral("OPT_SCHET_FOOTER_A5"), templates,
               true);
    v->addWidget(tems);

    auto* f = new QFormLayout;
    // The item data, not the caption, identifies a choice, so captions can be reworded freely
    // while the numbers have to keep their meaning for records already saved.
    QComboBox* doc1 =
        ValueCombo(page, QStringLiteral("GetOrdDoc1CB"),
                   {{0, "Спец 1 = Специалист из контакта"},
                    {1, "Спец 1 = Текущий пользователь (определять по логину пользователя)"},
                    {2, "Спец 1 = Ведущий из карты клиента"}});
    f->addRow(QStringLiteral("Как заполнять специалиста 1 в новом счете "), doc1);
    b.Bind(doc1, FUdi, QStringLiteral("OPT_GET_ORD_DOC1"));
    QComboBox* osf =
        ValueCombo(page, QStringLiteral("GetOsfDocCB"),
                   {{0, "Спец  = Специалист 1 из счета"},
                    {1, "Спец  = Текущий пользователь (определять по логину пользователя)"}});
    f->addRow(QStringLiteral("Как заполнять специалиста для списания материалов в новом счете "),
              osf);
    b.Bind(osf, FUdi, QStringLiteral("OPT_GET_OSF_DOC"));
    v->addLayout(f);
    auto* autoIns =
        new QCheckBox(QStringLiteral("Создавать начисление по новому счету автоматически"), page);
    autoIns->setObjectName(QStringLiteral("KreAutoInsCB"));
    auto* autoAsk = new QCheckBox(
        QStringLiteral("Спрашивать об автоматическом начислении по новому счету"), page);
    autoAsk->setObjectName(QStringLiteral("KreAutoAskCB"));
    v->addWidget(autoIns);
    v->addWidget(autoAsk);
    // These two boxes are bound without explicit on and off values, unlike those on the options
    // page, so the values stored are the ones Bind itself supplies.
    b.Bind(autoIns, FUdi, QStringLiteral("OPT_KRE_AUTO_INS"));
    b.Bind(autoAsk, FUdi, QStringLiteral("OPT_KRE_AUTO_ASK"));
    auto* cf = new QFormLayout;
    QComboBox* colour =
        ValueCombo(page, QStringLiteral("OrdColorSelCB"),
                   {{0, "Не выделять"},
                    {1, "Выделять цветом \"Оплачен / Не оплачен\" (см. Настройки общие)"},
                    {2, "Выделять цветом подразделения ведущего специалиста"}});
    cf->addRow(QStringLiteral("Выделять счета цветом "), colour);
    b.Bind(colour, FUdi, QStringLiteral("OPT_ORD_COLOR_SEL"));
    v->addLayout(cf);
    v->addStretch();
}

void TOptForm::BuildVisitsPage()
{
    // ProfileCode is read once, while the page is built: KARVDENT gives the tab "Приемы", KARVSALE
    // gives "Контакты". The caption does not follow the record's OPT_PROFILE, which Prepare uses
    // for the radio buttons. The object name VisitsTS is the same in both cases.
    const bool medical = ProfileCode == u"KARVELIN" || ProfileCode == u"KARVDENT";
    QWidget* page =
        Page(PageControl, medical ? QStringLiteral("Приемы") : QStringLiteral("Контакты"),
             QStringLiteral("VisitsTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();
    QGroupBox* day = Group(QStringLiteral("Сетка на день"), page);
    auto* df = new QFormLayout(day);
    QLineEdit* start = Edit(day, QStringLiteral("VisDayStaE"), 8);
    QLineEdit* finish = Edit(day, QStringLiteral("VisDayFinE"), 8);
    QLineEdit* step = NumberEdit(day, QStringLiteral("VisDaySteE"), true);
    QLineEdit* shift = Edit(day, QStringLiteral("VisDaySmeE"), 8);
    // In seconds; by the caption, 0 turns the automatic refresh of the lists off.
    QLineEdit* timer = NumberEdit(day, QStringLiteral("VisTimerE"), true);
    for (QLineEdit* e : {start, finish, shift})
        e->setMaximumWidth(120);
    df->addRow(QStringLiteral("Начало сетки:"), start);
    df->addRow(QStringLiteral("Окончание сетки:"), finish);
    df->addRow(QStringLiteral("Шаг сетки:"), WithUnit(step, QStringLiteral("мин.")));
    df->addRow(QStringLiteral("Граница 1-й и 2-й смен:"), shift);
    df->addRow(QStringLiteral("Период автообновления списков:"),
               WithUnit(timer, QStringLiteral("сек.   (0 - не обновлять)")));
    b.Bind(start, FUdi, QStringLiteral("OPT_VISDAY_STA"));
    b.Bind(finish, FUdi, QStringLiteral("OPT_VISDAY_FIN"));
    b.Bind(step, FUdi, QStringLiteral("OPT_VISDAY_STE"));
    b.Bind(shift, FUdi, QStringLiteral("OPT_VISDAY_SME"));
    b.Bind(timer, FUdi, QStringLiteral("OPT_VIS_TIMER"));
    v->addWidget(day);

    auto* f = new QFormLayout;
    // The data here are strings, whereas the busy check below uses ints; the two lists are not
    // interchangeable even where the digits agree.
    QComboBox* ozkl = ValueCombo(page, QStringLiteral("VisOzklCB"),
                                 {{QStringLiteral("0"), "Заполнять не обязательно"},
                                  {QStringLiteral("1"), "Обязательно заполнять хотя бы один"},
                                  {QStringLiteral("2"), "Обязательно заполнять все"}});
    f->addRow(QStringLiteral("Поля Обращение /Запись / Консультации / Лечение: "), ozkl);
    b.Bind(ozkl, FUdi, QStringLiteral("OPT_VIS_OZKL"));
    // The row number differs from the stored value: the first row holds 1, the second 2 and the
    // last 0. Code that works with this combo has to use the item data and not currentIndex().
    QComboBox* busy = ValueCombo(page, QStringLiteral("VisTestBusyCB"),
                                 {{1, "Проверять занятость специалиста"},
                                  {2, "Проверять занятость кабинета"},
                                  {0, "Не проверять"}});
    f->addRow(QStringLiteral("Проверять занятость времени "), busy);
    b.Bind(busy, FUdi, QStringLiteral("OPT_VIS_TEST_BUSY"));
    v->addLayout(f);

    QGroupBox* visit = Group(QStringLiteral("Прием "), page);
    auto* vv = new QVBoxLayout(visit);
    // A row of the table below: caption, object name and column. The pointers refer to string
    // literals, so they stay valid for the whole run of the program.
    struct TRow
    {
        const char* Text;
        const char* Name;
        const char* Field;
    };
    // All four columns take the strings "1" and "0", like the textual variant on the options page.
    // A further group needs only another row here.
    for (const TRow& r :
         {TRow{"Видимость группы <Обращение>", "VisVisibleOCB", "OPT_VIS_VISIBLE_O"},
          TRow{"Видимость группы <Запись>", "VisVisibleZCB", "OPT_VIS_VISIBLE_Z"},
          TRow{"Видимость группы <Консультация>", "VisVisibleKCB", "OPT_VIS_VISIBLE_K"},
          TRow{"Видимость группы <Лечение>", "VisVisibleLCB", "OPT_VIS_VISIBLE_L"}}) {
        auto* box = new QCheckBox(QString::fromUtf8(r.Text), visit);
        box->setObjectName(QLatin1String(r.Name));
        vv->addWidget(box);
        b.Bind(box, FUdi, QLatin1String(r.Field), QStringLiteral("1"), QStringLiteral("0"));
    }
    v->addWidget(visit);
    v->addStretch();
}

void TOptForm::BuildStockPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Накладные"), QStringLiteral("StockTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();
    QGroupBox* receiver = Group(QStringLiteral("Получатель"), page);
    auto* rf = new QFormLayout(receiver);
    // Takes the address of the member rather than its value, because NakOrgE and NakPodE are
    // assigned only once AddKeyRow has returned. The edit is looked up through that address at the
    // click.
    const auto org = [this](QLineEdit** edit, const char* field) {
        const TLibPickResult r = LibPickers().Pick({TLibPicker::Org});
        if (!r.Ok)
            return;
        SetEditedValue(this, *FUdi, QLatin1String(field), r.Number(QStringLiteral("ORG_NO")));
        (*edit)->setText(r.Text(QStringLiteral("ORG_NAME")));
    };
    // The handler copies org by value. The lambda is local to this method, so a captured reference
    // would dangle by the time the button is clicked.
    NakOrgE = AddKeyRow(rf, receiver, QStringLiteral("Организация:"), QStringLiteral("NakOrgE"),
                        [=, this] { org(&NakOrgE, "OPT_NAK_ORG_NO"); })
                  .Name;
    // The receiver's subdivision is picked from the organisations too, and ShowNames looks its
    // name up in ORGANIZATIONS. The warehouse below is a division and comes from DIVISIONS.
    NakPodE = AddKeyRow(rf, receiver, QStringLiteral("Подразделение:"), QStringLiteral("NakPodE"),
                        [=, this] { org(&NakPodE, "OPT_NAK_POD_NO"); })
                  .Name;
    NakDivE = AddKeyRow(rf, receiver, QStringLiteral("Склад:"), QStringLiteral("NakDivE"), [this] {
                  PickDivisionInto(this, *FUdi, NakDivE, "OPT_NAK_DIV_NO");
              }).Name;
    v->addWidget(receiver);

    auto* f = new QFormLayout;
    QLineEdit* nds = NumberEdit(page, QStringLiteral("NakNdsE"), false);
    f->addRow(QStringLiteral("НДС:"), WithUnit(nds, QStringLiteral("%")));
    b.Bind(nds, FUdi, QStringLiteral("OPT_NAK_NDS"));
    // The numbers are the stored calculation mode: 0 is manual, 1 works down from the price
    // without VAT, 2 works up from the price with VAT.
    QComboBox* ndsType = ValueCombo(page, QStringLiteral("NakNdsTypeCB"),
                                    {{0, "Вручную"},
                                     {1, "Авто \"вниз\" от цены без НДС"},
                                     {2, "Авто \"вверх\" от цены с НДС"}});
    f->addRow(QStringLiteral("Способ расчета цены материала в накладной:"), ndsType);
    b.Bind(ndsType, FUdi, QStringLiteral("OPT_NAK_NDS_TYPE"));
    // The values run against the usual sense: 0 means "Да", round to kopecks, and 1 means "Нет".
    // Code reading OPT_ROUND_TO_CENTS as a plain yes/no flag would get it backwards.
    QComboBox* cents = ValueCombo(page, QStringLiteral("RoundToCentsCB"), {{0, "Да"}, {1, "Нет"}});
    f->addRow(QStringLiteral("Округлять до копеек "), cents);
    b.Bind(cents, FUdi, QStringLiteral("OPT_ROUND_TO_CENTS"));
    v->addLayout(f);
    v->addStretch();
}

void TOptForm::BuildExternalPage()
{
    QWidget* page =
        Page(PageControl, QStringLiteral("Внешние данные"), QStringLiteral("ExternalTS"));
    auto* v = new QVBoxLayout(page);
    auto* f = new QFormLayout;
    AddFolderRow(this, FUdi, f, page, QStringLiteral("Шаблоны:"), QStringLiteral("DirTemsE"),
                 QStringLiteral("OPT_DIR_TEMS"));
    AddFolderRow(this, FUdi, f, page, QStringLiteral("Данные и документы:"),
                 QStringLiteral("DirDocsE"), QStringLiteral("OPT_DIR_DOCS"));
    // The object name DirPicE is more than a label: BuildPicturesPage finds this edit by it, so
    // both places have to be renamed together.
    AddFolderRow(this, FUdi, f, page, QStringLiteral("Снимки:"), QStringLiteral("DirPicE"),
                 QStringLiteral("OPT_DIR_PIC"));
    v->addLayout(f);
    v->addStretch();
}

void TOptForm::BuildPicturesPage()
{
    QWidget* page = Page(PageControl, QStringLiteral("Снимки"), QStringLiteral("PicturesTS"));
    auto* v = new QVBoxLayout(page);
    TFieldBinder& b = Binder();
    auto* top = new QFormLayout;
    // A second edit for the column OPT_DIR_PIC, which the external data page already shows.
    // Without the connections below the two could display different folders for one field.
    QLineEdit* pic2 = AddFolderRow(
        this, FUdi, top, page, QStringLiteral("Директория для хранения снимков (внутренняя БД): "),
        QStringLiteral("DirPic2E"), QStringLiteral("OPT_DIR_PIC"));
    v->addLayout(top);
    if (auto* pic = findChild<QLineEdit*>(QStringLiteral("DirPicE"))) {
        // Each edit copies its text to the other, and the comparison ends the exchange. Typing in
        // pic sets pic2; pic2 then signals back, finds pic already equal and stops. A setText on
        // pic at that point would also throw the cursor to the end in the middle of typing.
        connect(pic, &QLineEdit::textChanged, pic2, [pic2](const QString& t) {
            if (pic2->text() != t)
                pic2->setText(t);
        });
        connect(pic2, &QLineEdit::textChanged, pic, [pic](const QString& t) {
            if (pic->text() != t)
                pic->setText(t);
        });
    }
    // AddRvgGroup returns the layout of the group it made, so the switch for the RVG link is added
    // as one more row of that group; f->parentWidget() supplies the group's widget as the combo's
    // parent.
    QFormLayout* f = AddRvgGroup(this, FUdi, page, v, QStringLiteral("OPT_"),
                                 QStringLiteral("Имя таблицы КЛИЕНТЫ:"));
    QComboBox* on =
        ValueCombo(f->parentWidget(), QStringLiteral("RvgOnCB"),
                   {{QStringLiteral("ON"), "Включена"}, {QStringLiteral("OFF"), "Выключена"}});
    f->addRow(QStringLiteral("Связь с базой данных RVG"), on);
    b.Bind(on, FUdi, QStringLiteral("OPT_RVG_ON"));
    v->addStretch();
}

// --- behaviour ----------------------------------------------------------------------------------

void TOptForm::showEvent(QShowEvent* event)
{
    // The constructor does not call Prepare, so showing the form is what loads the record. A form
    // shown again therefore displays the query's current values.
    TEditorForm::showEvent(event);
    Prepare();
}

void TOptForm::Prepare()
{
    // The lookup lists are refreshed before the binder loads, so that a stored key can find its
    // row, including one added since the last show. The cast gives both pointers one type, which
    // the braced list needs.
    for (TLookupCombo* c : {static_cast<TLookupCombo*>(PmtCB), TrfCB})
        c->Reload();
    Binder().Load();
    ShowNames();
    const QString profile =
        FUdi->Active() ? FUdi->FieldByName(QStringLiteral("OPT_PROFILE")).AsString() : QString();
    // An inactive query or an unknown code gives -1, and then no button is checked. KARVSPORT
    // gives 5 and checks button 5, "Спорт".
    const int id = int(ProfileCodes().indexOf(profile));
    // An exclusive group refuses to uncheck its checked button. Exclusivity is lifted while all
    // are cleared, otherwise a record with an unknown profile would still show the previous
    // record's one.
    ProfileRG->setExclusive(false);
    for (QAbstractButton* rb : ProfileRG->buttons())
        rb->setChecked(false);
    ProfileRG->setExclusive(true);
    if (id >= 0)
        ProfileRG->button(id)->setChecked(true);
    const double useNo =
        FUdi->Active() ? FUdi->FieldByName(QStringLiteral("OPT_USE_NO")).AsFloat() : 0.0;
    UserL->setText(
        NameOfKey(QStringLiteral("select USE_NAME from USERS where USE_NO = :No"), useNo));
    const QSettings settings;
    // The stored text is trimmed and lowered before the search, and findData compares exactly, so
    // the item values have to be in lower case to be found.
    const int driver = SparkDriverCB->findData(
        settings.value(FiscalSettings::DriverKey).toString().trimmed().toLower());
    // A missing or unknown driver gives -1, which is raised to 0, the "не установлен" row.
    SparkDriverCB->setCurrentIndex(std::max(driver, 0));
    // Remembers what the combo shows, not what was stored. If the settings hold an unlisted
    // driver, the combo shows "не установлен" and so does this field; AfterOk then sees no
    // difference and leaves the stored value alone.
    FShownDriver = SparkDriverCB->currentData().toString();
    // The test for 0 matters when the query is inactive: useNo is then 0, and without the test it
    // would match a UserNo of 0 and count as the user's own record.
    FOwnSettings = useNo != 0 && useNo == MainState().UserNo;
    // The combo's parent is the group box, so the whole group is disabled, label included, when
    // another user's record is open.
    SparkDriverCB->parentWidget()->setEnabled(FOwnSettings);
    // Has to stay last: the steps above only fill the widgets, and the form should start out as
    // unchanged.
    SetChanged(false);
}

void TOptForm::AfterOk()
{
    // Another user's settings leave this computer's register as it is; the user's own write only
    // what was changed here, so that a value another program wrote meanwhile is not put back.
    if (!FOwnSettings)
        return;
    const QString driver = SparkDriverCB->currentData().toString();
    // Compared with the value shown at loading, so choosing another driver and then going back to
    // the first writes nothing.
    if (driver != FShownDriver)
        QSettings().setValue(FiscalSettings::DriverKey, driver);
}

// Fills the unbound name edits from the keys in the query. Prepare calls it after loading, and
// SetByStaff after replacing two of the keys; a new key row needs its line here, or its edit would
// keep the name from the previous record.
void TOptForm::ShowNames()
{
    // With an inactive query the key is 0, so no field is read from a query that is not open.
    const auto key = [this](const char* field) {
        return FUdi->Active() ? FUdi->FieldByName(QLatin1String(field)).AsFloat() : 0.0;
    };
    // Joining with a null gives null in SQL, so without coalesce a cabinet lacking a code would
    // lose its name as well. With a null code and the name "X" the query returns " X", and the
    // trim leaves "X".
    const double cab = key("OPT_CAB_NO");
    CabE->setText(
        NameOfKey(
            QStringLiteral(
                "select coalesce(CAB_CODE, '') || ' ' || coalesce(CAB_NAME, '') from CABINETS "
                "where CAB_NO = :No"),
            cab)
            .trimmed());
    PasE->setText(NameOfKey(QStringLiteral("select PAS_NAME from PARAMETERS where PAS_NO = :No"),
                            key("OPT_PAS_NO")));
    DivPerE->setText(
        NameOfKey(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                  key("OPT_DIV_PER_NO")));
    const QString div = QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :No");
    DivE->setText(NameOfKey(div, key("OPT_DIV_NO")));
    NakDivE->setText(NameOfKey(div, key("OPT_NAK_DIV_NO")));
    const QString org = QStringLiteral("select ORG_NAME from ORGANIZATIONS where ORG_NO = :No");
    NakOrgE->setText(NameOfKey(org, key("OPT_NAK_ORG_NO")));
    NakPodE->setText(NameOfKey(org, key("OPT_NAK_POD_NO")));
}

// Follows the links from the record's user to the person and from there to the staff position,
// then takes over its division and cabinet. It uses the user the record belongs to, who need not
// be the one logged in.
void TOptForm::SetByStaff()
{
    if (!FUdi->Active())
        return;
    const QVariantMap use{
        {QStringLiteral("UseNo"), FUdi->FieldByName(QStringLiteral("OPT_USE_NO")).AsFloat()}};
    const double person =
        SelectFloat(QStringLiteral("select USE_PER_NO from USERS where USE_NO = :UseNo"), use);
    const QVariantMap per{{QStringLiteral("PerNo"), person}};
    // Both queries sort by PRP_NO, so for a person with several positions division and cabinet are
    // read from the same row: of rows 7 and 12, row 7 comes first in each. Changing the order in
    // one query alone could pair the division of one post with the cabinet of another.
    const double div = SelectFloat(
        QStringLiteral("select PRP_DIV_NO from POSPER where PRP_PER_NO = :PerNo order by PRP_NO"),
        per);
    const double cab = SelectFloat(
        QStringLiteral("select PRP_CAB_NO from POSPER where PRP_PER_NO = :PerNo order by PRP_NO"),
        per);
    SetEditedValue(this, *FUdi, QStringLiteral("OPT_DIV_NO"), div);
    SetEditedValue(this, *FUdi, QStringLiteral("OPT_CAB_NO"), cab);
    // DivE and CabE are not bound to the query, so without this call they would go on showing the
    // names of the former keys.
    ShowNames();
}
