// The organisation card with its tabs, and the organisation payment operation editor.
#include "clients/dicts/Dictionaries.h"
#include "clients/orgs/Currencies.h"
#include "clients/orgs/OrgsForms.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QString Money(double v)
{
    return QString::asprintf("%10.2f", v).trimmed();
}

double PreValue(double TPreDM::*member)
{
    return PreDM() ? PreDM()->*member : 0;
}

// Runs a command; a database failure is told, not thrown into the event loop.
template <typename F> auto Guard(F f)
{
    return [f] {
        try {
            f();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    };
}

QPushButton* Button(QWidget* parent, QLayout* layout, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}

// The pop-up menu of a grid: each item runs a button of the page (while that button is enabled)
// and answers its key in the grid (Enter there opens the row rather than pressing the card's OK).
struct TMenuItem
{
    QString Text;
    QKeySequence Key;
    QPushButton* Button;
};

class TGridKeys : public QObject
{
public:
    TGridKeys(QObject* parent) : QObject(parent) {}
    QHash<int, QAction*> Actions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key() == Qt::Key_Enter ? int(Qt::Key_Return) : key->key();
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        QAction* a = Actions.value(code);
        if (!a)
            return false;
        a->trigger();
        return true;
    }
};

void AttachMenu(QTableView* view, std::initializer_list<TMenuItem> items)
{
    auto* menu = new QMenu(view);
    auto* keys = new TGridKeys(view);
    for (const TMenuItem& item : items) {
        QAction* a = menu->addAction(item.Text);
        QPushButton* button = item.Button;
        if (!item.Key.isEmpty()) {
            a->setShortcut(item.Key); // shown in the menu; the grid's filter answers the key
            keys->Actions.insert(item.Key[0].key(), a);
        }
        QObject::connect(a, &QAction::triggered, button, [button] {
            if (button->isEnabled())
                button->click();
        });
        QObject::connect(menu, &QMenu::aboutToShow, a,
                         [a, button] { a->setEnabled(button->isEnabled()); });
    }
    view->installEventFilter(keys);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        view, &QWidget::customContextMenuRequested, menu,
        [menu, view](const QPoint& p) { menu->popup(view->viewport()->mapToGlobal(p)); });
}

QTextEdit* ReadOnlyText(QWidget* parent, const char* name)
{
    auto* t = new QTextEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setReadOnly(true);
    return t;
}

// A stored rich text (RTF, or plain text of older rows) shown in a text box.
void ShowStoredText(QTextEdit* edit, const QVariant& value)
{
    edit->clear();
    if (!value.isNull())
        BlobToRichText(value.toByteArray(), edit->document());
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

// --- the organisation card -----------------------------------------------------------------------

TOrgForm::TOrgForm(TQuery& udi, QWidget* parent)
    : TEditorForm(parent), FUdi(udi), FPsaUdi(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("OrgForm"));
    setWindowTitle(QStringLiteral("Организация / Страховая компания / Семья:"));
    FPsaUdi->SetSql(QStringLiteral("select * from PATSALDO where PSA_NO = :UdiNo"));
    if (QScreen* screen = this->screen())
        resize(int(screen->availableGeometry().width() * 0.95),
               int(screen->availableGeometry().height() * 0.9));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages, 1);
    auto* general = new QWidget(Pages);
    Pages->addTab(general, QStringLiteral("      Общие сведения      "));
    BuildGeneral(general);
    BuildLists();
    BuildCombined();
    auto* requisites = new QWidget(Pages);
    Pages->addTab(requisites, QStringLiteral("Реквизиты"));
    BuildRequisites(requisites);

    auto* bottom = new QHBoxLayout;
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    BlackCB->setVisible(HasUserFunction(OrgRight::ShowHidden));
    BlackCB->setChecked(HasUserFunction(OrgRight::ShowHidden));
    bottom->addWidget(BlackCB);
    bottom->addStretch();
    OKBtn = Button(this, bottom, "OKBtn", QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    CancelBtn = Button(this, bottom, "CancelBtn", QStringLiteral("О&тмена"));
    layout->addLayout(bottom);
    // Read-only users see everything and store nothing.
    OKBtn->setEnabled(!HasUserFunction(OrgRight::ReadOnly));
    connect(OKBtn, &QPushButton::clicked, this, &TEditorForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditorForm::CancelBtnClick);
    connect(BlackCB, &QCheckBox::toggled, this, Guard([this] { RefreshAll(); }));
    connect(NameE, &QLineEdit::textChanged, this,
            [this](const QString& t) { setWindowTitle(QStringLiteral("Организация: ") + t); });
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

TOrgForm::~TOrgForm() = default;

double TOrgForm::OrgNo()
{
    return FUdi.FieldByName(QStringLiteral("ORG_NO")).AsFloat();
}

void TOrgForm::BuildGeneral(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    auto* form = new QFormLayout;
    NameE = Edit(page, "NameE");
    NameE->setMaxLength(128);
    Name1E = Edit(page, "Name1E");
    Name2E = Edit(page, "Name2E");
    CodeE = Edit(page, "CodeE");
    NoE = Edit(page, "NoE", true);
    UpOrgE = Edit(page, "UpOrgE", true);
    CityE = Edit(page, "CityE", true);
    CountryE = Edit(page, "CountryE", true);
    ZipE = Edit(page, "ZipE");
    Address1E = Edit(page, "Address1E");
    Address2E = Edit(page, "Address2E");
    Phone1E = Edit(page, "Phone1E");
    Phone2E = Edit(page, "Phone2E");
    FaxE = Edit(page, "FaxE");
    EmailE = Edit(page, "EmailE");
    WwwE = Edit(page, "WwwE");
    PmtE = Edit(page, "PmtE", true);
    PmtE->setToolTip(QStringLiteral("Форма оплаты"));
    TrfE = Edit(page, "TrfE", true);
    ColorE = Edit(page, "ColorE");
    SaldoRubE = Edit(page, "SaldoRubE", true);
    SaldoUsdE = Edit(page, "SaldoUsdE", true);
    NotesE = new QPlainTextEdit(page);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(60);
    auto* typeBox = new QGroupBox(QStringLiteral("Тип "), page);
    auto* typeL = new QHBoxLayout(typeBox);
    TypeOrgRB = new QRadioButton(QStringLiteral("Организация"), typeBox);
    TypeInsRB = new QRadioButton(QStringLiteral("Страховая"), typeBox);
    TypeFamRB = new QRadioButton(QStringLiteral("Семья"), typeBox);
    TypeOrgRB->setObjectName(QStringLiteral("TypeOrgRB"));
    TypeInsRB->setObjectName(QStringLiteral("TypeInsRB"));
    TypeFamRB->setObjectName(QStringLiteral("TypeFamRB"));
    for (QRadioButton* rb : {TypeOrgRB, TypeInsRB, TypeFamRB}) {
        typeL->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, [this] {
            FUdi.FieldByName(QStringLiteral("ORG_TYPE"))
                .SetAsString(TypeInsRB->isChecked()   ? QStringLiteral("INS")
                             : TypeFamRB->isChecked() ? QStringLiteral("FAM")
                                                      : QStringLiteral("ORG"));
            SetChanged(true);
        });
    }
    form->addRow(QStringLiteral("Наименование:"), NameE);
    form->addRow(QStringLiteral("Наименование 1:"), Name1E);
    form->addRow(QStringLiteral("Наименование 2:"), Name2E);
    form->addRow(QStringLiteral("Код:"), CodeE);
    form->addRow(typeBox);
    form->addRow(QStringLiteral("ID:"), NoE);
    const auto withButton = [this, page](QLineEdit* edit, const QString& hint, auto pick) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* b = new QPushButton(QStringLiteral("..."), page);
        b->setToolTip(hint);
        b->setMaximumWidth(30);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, Guard(pick));
        return row;
    };
    form->addRow(QStringLiteral("Вышестоящая:"),
                 withButton(UpOrgE, QStringLiteral("Выбор вышестоящей "), [this] {
                     TPickResult r;
                     if (RunPicker(TPickerKind::Org, {}, r)) {
                         FUdi.FieldByName(QStringLiteral("ORG_ORG_NO")).SetAsFloat(r.Key);
                         UpOrgE->setText(r.Name);
                         SetChanged(true);
                     }
                 }));
    form->addRow(
        QStringLiteral("Страна:"), withButton(CountryE, QStringLiteral("Выбор страны"), [this] {
            TPickResult r;
            if (RunPicker(TPickerKind::Country, {}, r)) {
                FUdi.FieldByName(QStringLiteral("ORG_COUNTRY_NO")).SetAsFloat(r.Key);
                FUdi.FieldByName(QStringLiteral("ORG_COUNTRY")).SetAsString(r.Name.left(32));
                CountryE->setText(r.Name);
                SetChanged(true);
            }
        }));
    form->addRow(
        QStringLiteral("Город:"), withButton(CityE, QStringLiteral("Выбор города"), [this] {
            TSettlementChain chain;
            if (!SelectSettlement(QString(), chain))
                return;
            FUdi.FieldByName(QStringLiteral("ORG_CIT_NO")).SetAsFloat(chain.SettNo);
            FUdi.FieldByName(QStringLiteral("ORG_CITY")).SetAsString(chain.SettName.left(15));
            FUdi.FieldByName(QStringLiteral("ORG_COUNTRY_NO")).SetAsFloat(chain.CtryNo);
            FUdi.FieldByName(QStringLiteral("ORG_COUNTRY")).SetAsString(chain.CtryName.left(32));
            CityE->setText(chain.SettName);
            CountryE->setText(chain.CtryName);
            SetChanged(true);
        }));
    TerrE = Edit(page, "TerrE", true);
    form->addRow(QStringLiteral("Регион:"),
                 withButton(TerrE, QStringLiteral("Выбор территории"), [this] {
                     double key = 0;
                     QString name;
                     if (!SelectTerritory(QString(), key, name))
                         return;
                     FUdi.FieldByName(QStringLiteral("ORG_TERR_NO")).SetAsFloat(key);
                     TerrE->setText(name);
                     SetChanged(true);
                 }));
    form->addRow(QStringLiteral("Индекс:"), ZipE);
    form->addRow(QStringLiteral("Адрес факт.:"), Address1E);
    form->addRow(QStringLiteral("Адрес почт.:"), Address2E);
    grid->addLayout(form, 0, 0);
    auto* form2 = new QFormLayout;
    form2->addRow(QStringLiteral("Тел. 1:"), Phone1E);
    form2->addRow(QStringLiteral("Тел. 2:"), Phone2E);
    form2->addRow(QStringLiteral("Факс:"), FaxE);
    form2->addRow(QStringLiteral("E-mail:"), EmailE);
    form2->addRow(QStringLiteral("WWW:"), WwwE);
    form2->addRow(QStringLiteral("ФО:"),
                  withButton(PmtE, QStringLiteral("Выбор формы оплаты по умолчанию"), [this] {
                      const double key = PickPayMethod(PmtE);
                      if (key == 0)
                          return;
                      FUdi.FieldByName(QStringLiteral("ORG_PMT_NO")).SetAsFloat(key);
                      SetChanged(true);
                  }));
    form2->addRow(QStringLiteral("Тариф:"), withButton(TrfE, QStringLiteral("Тариф"), [this] {
                      const double key = PickTariff(TrfE);
                      if (key == 0)
                          return;
                      FUdi.FieldByName(QStringLiteral("ORG_TRF_NO")).SetAsFloat(key);
                      SetChanged(true);
                  }));
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(ColorE, 1);
    ColorBtn = new QPushButton(QStringLiteral("..."), page);
    ColorBtn->setObjectName(QStringLiteral("ColorBtn"));
    ColorBtn->setToolTip(QStringLiteral("Цвет"));
    ColorBtn->setMaximumWidth(30);
    colorRow->addWidget(ColorBtn);
    connect(ColorBtn, &QPushButton::clicked, this, Guard([this] { PickColor(); }));
    form2->addRow(QStringLiteral("Цвет:"), colorRow);
    form2->addRow(QStringLiteral("Сальдо всего, руб.:"), SaldoRubE);
    form2->addRow(QStringLiteral("Сальдо всего, USD:"), SaldoUsdE);
    form2->addRow(QStringLiteral("Краткое описание "), NotesE);
    // Dates, staff and the trust threshold with its currency.
    auto* establ = Edit(page, "EstablE");
    MailerE = Edit(page, "MailerE");
    auto* mailer = MailerE;
    auto* changed = Edit(page, "ChangeE", true);
    auto* employees = Edit(page, "EmployeesE");
    auto* kreMax = Edit(page, "KreMaxE");
    auto* kreCur = new QComboBox(page);
    kreCur->setObjectName(QStringLiteral("KreCurCB"));
    {
        TQuery cur(&RequireMainDatabase());
        cur.SetSql(QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by "
                                  "CURRENCY_NO"));
        cur.Open();
        for (; !cur.Eof(); cur.Next())
            kreCur->addItem(cur.FieldByName(QStringLiteral("CUR_DENOTE")).AsString(),
                            cur.FieldByName(QStringLiteral("CURRENCY_NO")).Value());
        cur.Close();
    }
    auto* threshold = new QHBoxLayout;
    threshold->addWidget(kreMax, 1);
    threshold->addWidget(kreCur);
    form->addRow(QStringLiteral("Год основания:"), establ);
    form->addRow(QStringLiteral("Кол-во работников:"), employees);
    auto* mailerRow = new QHBoxLayout;
    mailerRow->addWidget(mailer, 1);
    MailerBtn = new QPushButton(QStringLiteral("..."), page);
    MailerBtn->setObjectName(QStringLiteral("MailerBtn"));
    MailerBtn->setToolTip(QStringLiteral("Календарь"));
    MailerBtn->setMaximumWidth(30);
    mailerRow->addWidget(MailerBtn);
    connect(MailerBtn, &QPushButton::clicked, this, Guard([this] { PickMailerDate(); }));
    form->addRow(QStringLiteral("Дата сверки:"), mailerRow);
    form->addRow(QStringLiteral("Дата изменения:"), changed);
    form->addRow(QStringLiteral("Порог доверия:"), threshold);
    Binder()
        .BindDate(establ, &FUdi, QStringLiteral("ORG_DATE_ESTABL"))
        .BindDate(mailer, &FUdi, QStringLiteral("ORG_DATE_MAILER"))
        .BindDate(changed, &FUdi, QStringLiteral("ORG_DATE_CHANGE"))
        .Bind(employees, &FUdi, QStringLiteral("ORG_EMPLOYEES"))
        .Bind(kreMax, &FUdi, QStringLiteral("ORG_KRE_MAX"))
        .Bind(kreCur, &FUdi, QStringLiteral("ORG_KRE_CUR_NO"));
    auto* advBox = new QGroupBox(QStringLiteral("Рекламный источник  "), page);
    advBox->setObjectName(QStringLiteral("AdvGB"));
    auto* advForm = new QFormLayout(advBox);
    AdgCB = new QComboBox(advBox);
    AdgCB->setObjectName(QStringLiteral("AdgCB"));
    AdsCB = new QComboBox(advBox);
    AdsCB->setObjectName(QStringLiteral("AdsCB"));
    AdsCB->setMaxVisibleItems(10);
    {
        TQuery adg(&RequireMainDatabase());
        adg.SetSql(QStringLiteral("select ADG_NO, ADG_NAME from ADVGROUPS order by ADG_NAME"));
        adg.Open();
        for (; !adg.Eof(); adg.Next())
            AdgCB->addItem(adg.Fields(1).AsString(), adg.Fields(0).Value());
    }
    advForm->addRow(QStringLiteral("Группа:"), AdgCB);
    advForm->addRow(QStringLiteral("Источник:"), AdsCB);
    form2->addRow(advBox);
    // Another group offers its own sources: the source chosen before goes.
    connect(AdgCB, &QComboBox::activated, this, [this] {
        FillAdvSources(AdgCB->currentData());
        if (FUdi.State() != TQuery::TState::Browse)
            FUdi.FieldByName(QStringLiteral("ORG_ADS_NO")).Clear();
    });
    Binder()
        .Bind(AdgCB, &FUdi, QStringLiteral("ORG_ADG_NO"))
        .Bind(AdsCB, &FUdi, QStringLiteral("ORG_ADS_NO"));
    grid->addLayout(form2, 0, 1);
    // The description in rich text, stored as RTF.
    auto* descBox = new QGroupBox(QStringLiteral("Описание"), page);
    auto* descL = new QVBoxLayout(descBox);
    DescriptionE = new QTextEdit(descBox);
    DescriptionE->setObjectName(QStringLiteral("DescriptionE"));
    DescriptionE->setAcceptRichText(true);
    auto* fmt = new QHBoxLayout;
    const std::tuple<const char*, const char*, const char*> styles[] = {
        {"BoldBtn", "Ж", "Полужирный"},
        {"ItalicBtn", "К", "Курсив"},
        {"UnderlineBtn", "Ч", "Подчеркнутый"}};
    for (const auto& [name, text, hint] : styles) {
        auto* b = Button(descBox, fmt, name, QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setMaximumWidth(30);
        const QString kind = QLatin1String(name);
        connect(b, &QPushButton::clicked, this, [this, kind] {
            const QTextCharFormat now = DescriptionE->currentCharFormat();
            QTextCharFormat f;
            if (kind == u"BoldBtn")
                f.setFontWeight(now.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
            else if (kind == u"ItalicBtn")
                f.setFontItalic(!now.fontItalic());
            else
                f.setFontUnderline(!now.fontUnderline());
            DescriptionE->mergeCurrentCharFormat(f);
            DescriptionE->setFocus();
        });
    }
    fmt->addStretch();
    descL->addLayout(fmt);
    descL->addWidget(DescriptionE);
    grid->addWidget(descBox, 1, 0);
    grid->setRowStretch(1, 1);
    Binder().Bind(
        DescriptionE, &FUdi, QStringLiteral("ORG_TEXT"),
        [](const QVariant& v, QTextEdit* e) { ShowStoredText(e, v); },
        [](const QTextEdit* e) {
            return e->document()->isEmpty() ? QVariant() : QVariant(RichTextToBlob(e->document()));
        });

    Binder()
        .Bind(NameE, &FUdi, QStringLiteral("ORG_NAME"))
        .Bind(Name1E, &FUdi, QStringLiteral("ORG_NAME1"))
        .Bind(Name2E, &FUdi, QStringLiteral("ORG_NAME2"))
        .Bind(CodeE, &FUdi, QStringLiteral("ORG_CODE"))
        .Bind(ZipE, &FUdi, QStringLiteral("ORG_ZIP"))
        .Bind(CityE, &FUdi, QStringLiteral("ORG_CITY"))
        .Bind(Address1E, &FUdi, QStringLiteral("ORG_ADDRESS1"))
        .Bind(Address2E, &FUdi, QStringLiteral("ORG_ADDRESS2"))
        .Bind(Phone1E, &FUdi, QStringLiteral("ORG_PHONE1"))
        .Bind(Phone2E, &FUdi, QStringLiteral("ORG_PHONE2"))
        .Bind(FaxE, &FUdi, QStringLiteral("ORG_PHONE3"))
        .Bind(EmailE, &FUdi, QStringLiteral("ORG_PHONE4"))
        .Bind(WwwE, &FUdi, QStringLiteral("ORG_WWW"))
        .Bind(NotesE, &FUdi, QStringLiteral("ORG_NOTES"));
    NotesE->setPlaceholderText(QStringLiteral("не более 128 знаков"));
    // Lengths of the columns, so that a store is never refused for a long text.
    const std::pair<QLineEdit*, int> lengths[] = {{Name1E, 254}, {Name2E, 254},    {CodeE, 32},
                                                  {ZipE, 12},    {Address1E, 128}, {Address2E, 128},
                                                  {Phone1E, 20}, {Phone2E, 20},    {FaxE, 20},
                                                  {EmailE, 128}, {WwwE, 128}};
    for (const auto& [edit, length] : lengths)
        edit->setMaxLength(length);
    connect(NotesE, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = NotesE->toPlainText();
        if (text.size() > 128) {
            NotesE->setPlainText(text.left(128));
            NotesE->moveCursor(QTextCursor::End);
        }
    });
    // A colour typed as a number of at most 9 characters paints the edit.
    connect(ColorE, &QLineEdit::textEdited, this, [this](const QString& t) {
        bool ok = false;
        const int colour = t.trimmed().toInt(&ok);
        if (t.isEmpty() || t.size() > 9 || !ok)
            return;
        FUdi.FieldByName(QStringLiteral("ORG_COLOR")).SetAsInteger(colour);
        PaintColor(colour);
        SetChanged(true);
    });
}

// The colour is kept as the system stores colours (red in the low byte).
void TOrgForm::PaintColor(qint64 colour)
{
    const QColor c = ColorRefToQColor(TColorRef(colour & 0xFFFFFF));
    ColorE->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

bool TOrgForm::PickColor()
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    const TField field = FUdi.FieldByName(QStringLiteral("ORG_COLOR"));
    if (!field.IsNull())
        dialog.setCurrentColor(ColorRefToQColor(TColorRef(field.AsLargeInt() & 0xFFFFFF)));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return false;
    const QColor c = dialog.selectedColor();
    const qint64 value = qint64(MakeColor(c.red(), c.green(), c.blue()));
    field.SetAsInteger(value);
    ColorE->setText(QString::number(value));
    PaintColor(value);
    SetChanged(true);
    return true;
}

bool TOrgForm::PickPeriodDate(QLineEdit* edit)
{
    const QDate shown = QDate::fromString(edit->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    PickDateForm()->SetDate(shown.isValid() ? shown : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    edit->setText(PickDateForm()->GetDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (PeriodCB->isChecked())
        RefreshPayments();
    else
        PeriodCB->setChecked(true); // which reloads
    return true;
}

bool TOrgForm::PickPmtFilter()
{
    const double key = PickPayMethod(PmtFilterE);
    if (key == 0)
        return false;
    PmtFilterNo = key;
    if (PmtFilterCB->isChecked())
        RefreshPayments();
    else
        PmtFilterCB->setChecked(true); // which reloads
    return true;
}

bool TOrgForm::PickMailerDate()
{
    const TField field = FUdi.FieldByName(QStringLiteral("ORG_DATE_MAILER"));
    PickDateForm()->SetDate(field.IsNull() ? QDate::currentDate() : field.AsDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return false;
    const QDate date = PickDateForm()->GetDate();
    field.SetAsDateTime(QDateTime(date, QTime(0, 0)));
    MailerE->setText(date.toString(QStringLiteral("dd.MM.yyyy")));
    SetChanged(true);
    return true;
}

void TOrgForm::BuildRequisites(QWidget* page)
{
    auto* form = new QFormLayout(page);
    Address3E = Edit(page, "Address3E");
    form->addRow(QStringLiteral("Юр. адрес:"), Address3E);
    Binder().Bind(Address3E, &FUdi, QStringLiteral("ORG_ADDRESS3"));
    const std::pair<const char*, const char*> fields[] = {{"В лице:", "ORG_INFACE"},
                                                          {"Руководитель:", "ORG_SENIORS"},
                                                          {"р/с:", "ORG_ACCOUNT"},
                                                          {"Банк:", "ORG_BANK"},
                                                          {"Корр. счет:", "ORG_CORRACC"},
                                                          {"БИК:", "ORG_BIK"},
                                                          {"ИНН:", "ORG_INN"},
                                                          {"КПП:", "ORG_KPP"},
                                                          {"ОКОНХ:", "ORG_OKONH"},
                                                          {"ОКПО:", "ORG_OKPO"},
                                                          {"ОГРН:", "ORG_OGRN"}};
    for (const auto& [label, field] : fields) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(field) + QStringLiteral("E"));
        form->addRow(QString::fromUtf8(label), e);
        Binder().Bind(e, &FUdi, QLatin1String(field));
    }
}

void TOrgForm::BuildLists()
{
    // Members ("Сотрудники") in the general page's lower area, beside the description.
    QWidget* general = Pages->widget(0);
    auto* membersPage = new QWidget(general);
    membersPage->setObjectName(QStringLiteral("MembersPanel"));
    auto* ml = new QVBoxLayout(membersPage);
    ml->setContentsMargins(0, 0, 0, 0);
    auto* mb = new QHBoxLayout;
    MembersL = new QLabel(QStringLiteral("Сотрудники - 0"), membersPage);
    MembersL->setObjectName(QStringLiteral("MembersL"));
    mb->addWidget(MembersL);
    auto* incl = Button(membersPage, mb, "InclMemberBtn", QStringLiteral("Включить"));
    incl->setToolTip(QStringLiteral("Включить сотрудника в список компании"));
    auto* open = Button(membersPage, mb, "OpenMemberBtn", QStringLiteral("Открыть"));
    open->setToolTip(QStringLiteral("Открыть карту персоны"));
    auto* excl = Button(membersPage, mb, "ExclMemberBtn", QStringLiteral("Исключить"));
    excl->setToolTip(QStringLiteral("Исключить сотрудника из списка компании"));
    mb->addStretch();
    ml->addLayout(mb);
    Members = new TOrgGrid(membersPage, QStringLiteral("MembersGrid"), QStringLiteral("PER_NO"),
                           {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("ФИО")},
                            {QStringLiteral("PER_NO"), QStringLiteral("PIN")},
                            {QStringLiteral("PER_STAFF_POS"), QStringLiteral("Должность")},
                            {QStringLiteral("PER_PHONE1"), QStringLiteral("Телефон 1")},
                            {QStringLiteral("PER_EMAIL"), QStringLiteral("E-mail")},
                            {QStringLiteral("PER_ICQ"), QStringLiteral("ICQ")},
                            {QStringLiteral("PER_ADDRESS1"), QStringLiteral("Адрес")}});
    Members->SetSortable(QStringLiteral("PER_FULL_NAME"), [this] { RefreshMembers(); });
    ml->addWidget(Members->View);
    if (auto* grid = qobject_cast<QGridLayout*>(general->layout()))
        grid->addWidget(membersPage, 1, 1);
    AttachMenu(Members->View, {{QStringLiteral("&Добавить"), Qt::Key_Insert, incl},
                               {QStringLiteral("&Открыть"), Qt::Key_Return, open},
                               {QStringLiteral("&Исключить"), Qt::Key_Delete, excl}});
    connect(incl, &QPushButton::clicked, this, Guard([this] { IncludeMemberPicked(); }));
    connect(open, &QPushButton::clicked, this, Guard([this] { OpenMember(); }));
    connect(Members->View, &QTableView::doubleClicked, this, Guard([this] { OpenMember(); }));
    connect(excl, &QPushButton::clicked, this, Guard([this] { ExcludeMember(); }));

    // Contracts.
    auto* cntPage = new QWidget(Pages);
    auto* cl = new QVBoxLayout(cntPage);
    auto* cb = new QHBoxLayout;
    auto* cntNew = Button(cntPage, cb, "NewCntBtn", QStringLiteral("Новый договор"));
    auto* cntUpd = Button(cntPage, cb, "UpdCntBtn", QStringLiteral("Изменить договор"));
    auto* cntDel = Button(cntPage, cb, "DelCntBtn", QStringLiteral("Удалить договор"));
    cb->addStretch();
    cl->addLayout(cb);
    Contracts = new TOrgGrid(cntPage, QStringLiteral("ContractsGrid"), QStringLiteral("CNT_NO"),
                             {{QStringLiteral("CNT_NAME"), QStringLiteral("Наименование")},
                              {QStringLiteral("CNT_DATE"), QStringLiteral("Дата")},
                              {QStringLiteral("CNT_CODE"), QStringLiteral("Код")},
                              {QStringLiteral("CNT_NUMBER"), QStringLiteral("Номер")}});
    Contracts->SetSortable(QStringLiteral("CNT_NUMBER DESC"), [this] { RefreshContracts(); });
    cl->addWidget(Contracts->View, 2);
    auto* cntTextBox = new QGroupBox(QStringLiteral("Содержание договора"), cntPage);
    auto* ctl = new QVBoxLayout(cntTextBox);
    CntText2E = ReadOnlyText(cntTextBox, "CntText2E");
    ctl->addWidget(CntText2E);
    cl->addWidget(cntTextBox, 1);
    Pages->addTab(cntPage, QStringLiteral("Договоры"));
    AttachMenu(Contracts->View, {{QStringLiteral("&Добавить"), Qt::Key_Insert, cntNew},
                                 {QStringLiteral("&Изменить"), Qt::Key_Return, cntUpd},
                                 {QStringLiteral("&Удалить"), Qt::Key_Delete, cntDel}});
    connect(cntNew, &QPushButton::clicked, this, Guard([this] { NewContract(); }));
    connect(cntUpd, &QPushButton::clicked, this, Guard([this] { EditContract(); }));
    connect(Contracts->View, &QTableView::doubleClicked, this, Guard([this] { EditContract(); }));
    connect(cntDel, &QPushButton::clicked, this, Guard([this] { DeleteContract(); }));
    connect(Contracts->View, &QTableView::clicked, this,
            [this] { ByContractCB->setChecked(true); });

    // Invoices and payments.
    auto* payPage = new QWidget(Pages);
    auto* pl = new QVBoxLayout(payPage);
    auto* split = new QSplitter(Qt::Vertical, payPage);
    auto* inv = new QWidget(split);
    auto* il = new QVBoxLayout(inv);
    auto* ib = new QHBoxLayout;
    auto* invNew = Button(inv, ib, "InsOrdBtn", QStringLiteral("Добавить"));
    auto* invUpd = Button(inv, ib, "UpdOrdBtn", QStringLiteral("Открыть..."));
    auto* invDel = Button(inv, ib, "DelOrdBtn", QStringLiteral("Удалить"));
    auto* unlock = Button(inv, ib, "UnlockBtn", QStringLiteral("Снять занятость"));
    unlock->setToolTip(QStringLiteral("&Снять признак занятости у выделенного счета"));
    unlock->setEnabled(HasUserFunction(OrgRight::ReleaseLock));
    ByContractCB = new QCheckBox(QStringLiteral("По договору"), inv);
    FinishedCB = new QCheckBox(QStringLiteral("Выполненные"), inv);
    PaidCB = new QCheckBox(QStringLiteral("Оплаченные"), inv);
    PersonsCB = new QCheckBox(QStringLiteral("Включая счета персон"), inv);
    PersonsCB->setToolTip(
        QStringLiteral("Показывать счета клиентов - персон по данной организации"));
    auto* invColorCB = new QCheckBox(QStringLiteral("Цвет"), inv);
    invColorCB->setObjectName(QStringLiteral("InvColorCB"));
    invColorCB->setToolTip(QStringLiteral("Выделять цветом отделения"));
    invColorCB->setChecked(true);
    for (QCheckBox* box : {ByContractCB, FinishedCB, PaidCB, PersonsCB, invColorCB}) {
        ib->addWidget(box);
        connect(box, &QCheckBox::toggled, this, Guard([this] { RefreshInvoices(); }));
    }
    auto* invRefresh = Button(inv, ib, "InvRefreshBtn", QStringLiteral("Обновить"));
    connect(invRefresh, &QPushButton::clicked, this, Guard([this] { RefreshInvoices(); }));
    ib->addStretch();
    il->addLayout(ib);
    InvCaptionL = new QLabel(QStringLiteral("Счета - 0"), inv);
    InvCaptionL->setObjectName(QStringLiteral("InvCaptionL"));
    il->addWidget(InvCaptionL);
    Invoices = new TOrgGrid(inv, QStringLiteral("InvoicesGrid"), QStringLiteral("ORD_NO"),
                            {{QStringLiteral("ORD_TITLE"), QStringLiteral("Титул")},
                             {QStringLiteral("ORD_NO"), QStringLiteral("Номер")},
                             {QStringLiteral("ORD_STRT"), QStringLiteral("Дата")},
                             {QStringLiteral("ORD_PAID"), QStringLiteral("Оплачен")},
                             {QStringLiteral("TRF_NAME"), QStringLiteral("Тариф")},
                             {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Спец")},
                             {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")},
                             {QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("К оплате")},
                             {QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("К оплате КО")},
                             {QStringLiteral("CUR_DENOTE"), QStringLiteral("-")},
                             {QStringLiteral("ORD_TYPE"), QStringLiteral("Тип")}});
    Invoices->SetRowColourField(QStringLiteral("DIV_COLOR"),
                                [invColorCB] { return invColorCB->isChecked(); });
    il->addWidget(Invoices->View);
    AttachMenu(Invoices->View, {{QStringLiteral("&Новый счет..."), Qt::Key_Insert, invNew},
                                {QStringLiteral("&Изменить счет"), Qt::Key_Return, invUpd},
                                {QStringLiteral("&Удалить счет"), Qt::Key_Delete, invDel},
                                {QStringLiteral("&Снять признак занятости у выделенного счета"),
                                 QKeySequence(), unlock}});
    auto* totals = new QHBoxLayout;
    InvDivL = new QLabel(inv);
    InvDivL->setObjectName(QStringLiteral("InvDivL"));
    totals->addWidget(InvDivL);
    const auto total = [inv, totals](const char* name, const QString& caption) {
        totals->addWidget(new QLabel(caption, inv));
        auto* l = new QLabel(QStringLiteral("0.00"), inv);
        l->setObjectName(QLatin1String(name));
        totals->addWidget(l);
        return l;
    };
    InvTotalL = total("InvTotalL", QStringLiteral("Итого:"));
    InvTotalKoL = total("InvTotalKoL", QStringLiteral("Итого с КО:"));
    InvClosedL = total("InvClosedL", QStringLiteral("Закрыто:"));
    InvClosedKoL = total("InvClosedKoL", QStringLiteral("Закрыто с КО:"));
    InvOpenL = total("InvOpenL", QStringLiteral("Не закрыто:"));
    InvOpenKoL = total("InvOpenKoL", QStringLiteral("Не закрыто с КО:"));
    totals->addStretch();
    il->addLayout(totals);
    connect(invNew, &QPushButton::clicked, this, Guard([this] { NewInvoice(); }));
    connect(invUpd, &QPushButton::clicked, this, Guard([this] { OpenInvoice(); }));
    connect(Invoices->View, &QTableView::doubleClicked, this, Guard([this] { OpenInvoice(); }));
    connect(invDel, &QPushButton::clicked, this, Guard([this] { DeleteInvoice(); }));
    connect(unlock, &QPushButton::clicked, this, Guard([this] { ReleaseLock(); }));
    connect(Invoices->View, &QTableView::clicked, this, [this] { ByInvoiceCB->setChecked(true); });

    auto* pay = new QWidget(split);
    auto* pyl = new QVBoxLayout(pay);
    auto* pb = new QHBoxLayout;
    const bool payReadOnly = HasUserFunction(OrgRight::PayReadOnly);
    PsaInsBtn = Button(pay, pb, "PsaInsBtn", QStringLiteral("Добавить"));
    PsaUpdBtn =
        Button(pay, pb, "PsaUpdBtn",
               payReadOnly ? QStringLiteral("Открыть для просмотра") : QStringLiteral("Изменить"));
    PsaDelBtn = Button(pay, pb, "PsaDelBtn", QStringLiteral("Удалить"));
    PsaInsBtn->setEnabled(!payReadOnly);
    ByInvoiceCB = new QCheckBox(QStringLiteral("По счету"), pay);
    pb->addWidget(ByInvoiceCB);
    pb->addWidget(new QLabel(QStringLiteral("Валюта итогов:"), pay));
    TotalsCurCB = new QComboBox(pay);
    TotalsCurCB->setObjectName(QStringLiteral("TotalsCurCB"));
    pb->addWidget(TotalsCurCB);
    pb->addStretch();
    pyl->addLayout(pb);
    // Filters of the payments: a period and a payment method.
    auto* pf = new QHBoxLayout;
    PeriodCB = new QCheckBox(QStringLiteral("За период c:"), pay);
    PeriodCB->setObjectName(QStringLiteral("PeriodCB"));
    FromE = Edit(pay, "FromE");
    ToE = Edit(pay, "ToE");
    pf->addWidget(PeriodCB);
    for (QLineEdit* e : {FromE, ToE}) {
        if (e == ToE)
            pf->addWidget(new QLabel(QStringLiteral("по:"), pay));
        e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
        e->setMaximumWidth(100);
        pf->addWidget(e);
        auto* b = new QPushButton(QStringLiteral("..."), pay);
        b->setObjectName(e == FromE ? QStringLiteral("FromBtn") : QStringLiteral("ToBtn"));
        b->setToolTip(QStringLiteral("Календарь"));
        b->setMaximumWidth(30);
        pf->addWidget(b);
        connect(b, &QPushButton::clicked, this, Guard([this, e] { PickPeriodDate(e); }));
        connect(e, &QLineEdit::editingFinished, this, Guard([this] {
                    if (PeriodCB->isChecked())
                        RefreshPayments();
                }));
    }
    PmtFilterCB = new QCheckBox(QStringLiteral("ФО:"), pay);
    PmtFilterCB->setObjectName(QStringLiteral("PmtFilterCB"));
    PmtFilterCB->setToolTip(QStringLiteral("По форме оплаты"));
    PmtFilterE = Edit(pay, "PmtFilterE", true);
    auto* pmtBtn = new QPushButton(QStringLiteral("..."), pay);
    pmtBtn->setObjectName(QStringLiteral("PmtFilterBtn"));
    pmtBtn->setToolTip(QStringLiteral("Выбор формы оплаты"));
    pmtBtn->setMaximumWidth(30);
    pf->addSpacing(12);
    pf->addWidget(PmtFilterCB);
    pf->addWidget(PmtFilterE);
    pf->addWidget(pmtBtn);
    pf->addStretch();
    pyl->addLayout(pf);
    for (QCheckBox* box : {PeriodCB, PmtFilterCB})
        connect(box, &QCheckBox::toggled, this, Guard([this] { RefreshPayments(); }));
    connect(pmtBtn, &QPushButton::clicked, this, Guard([this] { PickPmtFilter(); }));
    PayCaptionL = new QLabel(QStringLiteral("Начисления и платежи - 0"), pay);
    PayCaptionL->setObjectName(QStringLiteral("PayCaptionL"));
    pyl->addWidget(PayCaptionL);
    Payments = new TOrgGrid(pay, QStringLiteral("PaymentsGrid"), QStringLiteral("PSA_NO"),
                            {{QStringLiteral("PSA_PAYT_NAME"), QStringLiteral("Операция")},
                             {QStringLiteral("PSA_DATE"), QStringLiteral("Дата")},
                             {QStringLiteral("PSA_NO"), QStringLiteral("Номер")},
                             {QStringLiteral("PSA_ORD_NO"), QStringLiteral("Счет")},
                             {QStringLiteral("CHECK_MARK"), QStringLiteral("#")},
                             {QStringLiteral("PMT_NAME"), QStringLiteral("ФО")},
                             {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("Начисл")},
                             {QStringLiteral("KRE_DENOTE"), QStringLiteral("")},
                             {QStringLiteral("PSA_SUM_DEB"), QStringLiteral("Оплач")},
                             {QStringLiteral("DEB_DENOTE"), QStringLiteral("")},
                             {QStringLiteral("PSA_USD_RATE"), QStringLiteral("р./$")},
                             {QStringLiteral("KRE_CALC"), QStringLiteral("Начисл'")},
                             {QStringLiteral("DEB_CALC"), QStringLiteral("Оплач'")},
                             {QStringLiteral("PSA_PMT_NO"), QStringLiteral("ФО")}});
    Payments->SetMoneyFields({QStringLiteral("KRE_CALC"), QStringLiteral("DEB_CALC")});
    Payments->SetSortable(QStringLiteral("PSA_DATE DESC"), [this] { RefreshPayments(); });
    pyl->addWidget(Payments->View);
    AttachMenu(Payments->View, {{QStringLiteral("&Добавить"), Qt::Key_Insert, PsaInsBtn},
                                {QStringLiteral("&Изменить"), Qt::Key_Return, PsaUpdBtn},
                                {QStringLiteral("&Удалить"), Qt::Key_Delete, PsaDelBtn}});
    auto* ptot = new QHBoxLayout;
    const auto ptotal = [pay, ptot](const char* name, const QString& caption) {
        ptot->addWidget(new QLabel(caption, pay));
        auto* l = new QLabel(QStringLiteral("0.00"), pay);
        l->setObjectName(QLatin1String(name));
        ptot->addWidget(l);
        return l;
    };
    PayKreL = ptotal("PayKreL", QStringLiteral("Начислено:"));
    PayDebL = ptotal("PayDebL", QStringLiteral("Оплачено:"));
    PaySaldoL = ptotal("PaySaldoL", QStringLiteral("Сальдо:"));
    PaySaldoL->setToolTip(QStringLiteral("Сальдо по результатам запроса в указанной валюте"));
    ptot->addStretch();
    pyl->addLayout(ptot);
    split->addWidget(inv);
    split->addWidget(pay);
    pl->addWidget(split);
    Pages->addTab(payPage, QStringLiteral("Счета и оплата"));
    connect(PsaInsBtn, &QPushButton::clicked, this, Guard([this] { AddPayment(); }));
    connect(PsaUpdBtn, &QPushButton::clicked, this, Guard([this] { ChangePayment(); }));
    connect(Payments->View, &QTableView::doubleClicked, this, Guard([this] { ChangePayment(); }));
    connect(PsaDelBtn, &QPushButton::clicked, this, Guard([this] { DeletePayment(); }));
    connect(ByInvoiceCB, &QCheckBox::toggled, this, Guard([this] { RefreshPayments(); }));
    // The two filters show what they filter by, on red while on.
    const auto caption = [](QCheckBox* box, const QString& text, double key) {
        box->setText(box->isChecked() ? text + QStringLiteral(" ") + KeyText(key) : text);
        box->setStyleSheet(box->isChecked() ? QStringLiteral("background: red; color: white;")
                                            : QStringLiteral("background: #fdfdfd;"));
    };
    const auto captions = [this, caption] {
        caption(ByContractCB, QStringLiteral("По договору"), Contracts->CurrentKey());
        caption(ByInvoiceCB, QStringLiteral("По счету"), Invoices->CurrentKey());
    };
    for (QCheckBox* box : {ByContractCB, ByInvoiceCB})
        connect(box, &QCheckBox::toggled, this, captions);
    connect(Contracts, &TOrgGrid::CurrentChanged, this, captions);
    connect(Invoices, &TOrgGrid::CurrentChanged, this, captions);
    connect(TotalsCurCB, &QComboBox::currentIndexChanged, this,
            Guard([this] { RefreshPayments(); }));
    connect(Payments, &TOrgGrid::CurrentChanged, this, [this] { UpdatePaymentCommands(); });
    connect(Invoices, &TOrgGrid::CurrentChanged, this, Guard([this] {
                if (ByInvoiceCB->isChecked())
                    RefreshPayments();
            }));
    connect(Contracts, &TOrgGrid::CurrentChanged, this, Guard([this] {
                if (ByContractCB->isChecked())
                    RefreshInvoices();
            }));

    // Events.
    auto* evPage = new QWidget(Pages);
    auto* el = new QVBoxLayout(evPage);
    auto* eb = new QHBoxLayout;
    auto* evNew = Button(evPage, eb, "NewEventBtn", QStringLiteral("Вставить"));
    auto* evUpd = Button(evPage, eb, "UpdEventBtn", QStringLiteral("Изменить"));
    auto* evDel = Button(evPage, eb, "DelEventBtn", QStringLiteral("Удалить"));
    eb->addStretch();
    EventsL = new QLabel(QStringLiteral("Дела - События - Контакты - Документы - 0"), evPage);
    EventsL->setObjectName(QStringLiteral("EventsL"));
    el->addWidget(EventsL);
    el->addLayout(eb);
    Events = new TOrgGrid(evPage, QStringLiteral("EventsGrid"), QStringLiteral("VIS_NO"),
                          {{QStringLiteral("VIS_DATE_PS"), QStringLiteral("Дата")},
                           {QStringLiteral("VIS_TIME_S"), QStringLiteral("c:")},
                           {QStringLiteral("VIS_TIME_F"), QStringLiteral("по:")},
                           {QStringLiteral("VTY_NAME"), QStringLiteral("Тип")},
                           {QStringLiteral("VIS_SOURCE"), QStringLiteral("Содержание")},
                           {QStringLiteral("PAT_NAME"), QStringLiteral("Персона")},
                           {QStringLiteral("STA_NAME"), QStringLiteral("Состояние")},
                           {QStringLiteral("DOC_NAME"), QStringLiteral("Исполнитель")}});
    // "Дата" is the start's date, "c:" and "по:" the times of the start and the end; the text
    // takes the width left over.
    Events->SetStretchField(QStringLiteral("VIS_SOURCE"));
    Events->SetDateFormat(QStringLiteral("VIS_DATE_PS"), QStringLiteral("dd.MM.yyyy"));
    Events->SetDateFormat(QStringLiteral("VIS_TIME_S"), QStringLiteral("HH:mm"));
    Events->SetDateFormat(QStringLiteral("VIS_TIME_F"), QStringLiteral("HH:mm"));
    Events->SetSortable(QStringLiteral("VIS_DATE_PS DESC"), [this] {
        RefreshEvents();
        RefreshInvoiceEvents();
    });
    el->addWidget(Events->View, 2);
    AttachMenu(Events->View, {{QStringLiteral("&Добавить"), Qt::Key_Insert, evNew},
                              {QStringLiteral("&Изменить"), Qt::Key_Return, evUpd},
                              {QStringLiteral("&Удалить"), Qt::Key_Delete, evDel}});
    auto* evTextBox = new QGroupBox(QStringLiteral("Содержание"), evPage);
    auto* evtl = new QVBoxLayout(evTextBox);
    EventTextE = ReadOnlyText(evTextBox, "EventTextE");
    evtl->addWidget(EventTextE);
    el->addWidget(evTextBox, 1);
    connect(Events, &TOrgGrid::CurrentChanged, this,
            [this] { ShowStoredText(EventTextE, Events->Current(QStringLiteral("VIS_TEXT"))); });
    Pages->addTab(evPage, QStringLiteral("События - Документы"));
    connect(evNew, &QPushButton::clicked, this, Guard([this] { NewEvent(); }));
    connect(evUpd, &QPushButton::clicked, this, Guard([this] { EditEvent(); }));
    connect(Events->View, &QTableView::doubleClicked, this, Guard([this] { EditEvent(); }));
    connect(evDel, &QPushButton::clicked, this, Guard([this] { DeleteEvent(); }));

    // Documents.
    auto* docPage = new QWidget(Pages);
    auto* dl = new QVBoxLayout(docPage);
    auto* db = new QHBoxLayout;
    auto* docNew = Button(docPage, db, "NewDocBtn", QStringLiteral("Добавить новый"));
    auto* docUpd = Button(docPage, db, "UpdDocBtn", QStringLiteral("Изменить"));
    auto* docDel = Button(docPage, db, "DelDocBtn", QStringLiteral("Удалить"));
    auto* docAttach = Button(docPage, db, "AttachDocBtn", QStringLiteral("Прикрепить..."));
    docAttach->setToolTip(
        QStringLiteral("Прикрепить документ к организации из списка существующих..."));
    auto* docDetach = Button(docPage, db, "DetachDocBtn", QStringLiteral("Открепить"));
    docDetach->setToolTip(QStringLiteral("Открепить документ от организации"));
    db->addStretch();
    dl->addLayout(db);
    Docs = new TOrgGrid(docPage, QStringLiteral("DocsGrid"), QStringLiteral("DOT_NO"),
                        {{QStringLiteral("DOT_NAME"), QStringLiteral("Наименование")},
                         {QStringLiteral("DOT_DATE"), QStringLiteral("Дата")},
                         {QStringLiteral("DOT_NUMBER"), QStringLiteral("Номер")},
                         {QStringLiteral("DOT_CODE"), QStringLiteral("Код")}});
    Docs->SetSortable(QStringLiteral("DOT_DATE DESC, DOT_NUMBER"), [this] { RefreshDocs(); });
    dl->addWidget(Docs->View, 2);
    auto* docTextBox = new QGroupBox(QStringLiteral("Содержание документа"), docPage);
    auto* dtl = new QVBoxLayout(docTextBox);
    DocTextE = ReadOnlyText(docTextBox, "DocTextE");
    dtl->addWidget(DocTextE);
    dl->addWidget(docTextBox, 1);
    Pages->addTab(docPage, QStringLiteral("Документы"));
    AttachMenu(Docs->View, {{QStringLiteral("&Добавить"), Qt::Key_Insert, docNew},
                            {QStringLiteral("&Изменить"), Qt::Key_Return, docUpd},
                            {QStringLiteral("&Удалить"), Qt::Key_Delete, docDel}});
    connect(docNew, &QPushButton::clicked, this, Guard([this] { NewDocument(); }));
    connect(docUpd, &QPushButton::clicked, this, Guard([this] { EditDocument(); }));
    connect(Docs->View, &QTableView::doubleClicked, this, Guard([this] { EditDocument(); }));
    connect(Docs, &TOrgGrid::CurrentChanged, this, Guard([this] {
                QVariant text;
                if (!Docs->IsEmpty()) {
                    TQuery q(&RequireMainDatabase());
                    q.SetSql(QStringLiteral("select DOT_TEXT from DOCTEMPLETS where DOT_NO = :K"));
                    q.SetParam(QStringLiteral("K"), Docs->CurrentKey());
                    q.Open();
                    if (!q.IsEmpty())
                        text = q.FieldByName(QStringLiteral("DOT_TEXT")).Value();
                }
                ShowStoredText(DocTextE, text);
            }));
    connect(docDel, &QPushButton::clicked, this, Guard([this] { DeleteDocument(); }));
    connect(docAttach, &QPushButton::clicked, this,
            Guard([this] { OpenRecordWindow(RecordForm::DotSel, OrgNo()); }));
    connect(docDetach, &QPushButton::clicked, this, Guard([this] { DetachDocument(); }));
}

void TOrgForm::BuildCombined()
{
    CombinedPage = new QWidget(Pages);
    CombinedPage->setObjectName(QStringLiteral("CombinedPage"));
    auto* layout = new QVBoxLayout(CombinedPage);
    auto* split = new QSplitter(Qt::Vertical, CombinedPage);
    layout->addWidget(split);

    // Contracts, and the text of the current one.
    auto* cnt = new QWidget(split);
    auto* cl = new QVBoxLayout(cnt);
    auto* cb = new QHBoxLayout;
    cb->addWidget(new QLabel(QStringLiteral("Договоры"), cnt));
    auto* cntNew = Button(cnt, cb, "NewCnt2Btn", QStringLiteral("Новый договор"));
    auto* cntUpd = Button(cnt, cb, "UpdCnt2Btn", QStringLiteral("Изменить договор"));
    auto* cntDel = Button(cnt, cb, "DelCnt2Btn", QStringLiteral("Удалить договор"));
    cb->addStretch();
    cl->addLayout(cb);
    auto* ch = new QSplitter(Qt::Horizontal, cnt);
    QTableView* cntView =
        Contracts->AddView(ch, QStringLiteral("ContractsShortGrid"),
                           {{QStringLiteral("CNT_DATE"), QStringLiteral("Дата")},
                            {QStringLiteral("CNT_NUMBER"), QStringLiteral("Номер")},
                            {QStringLiteral("CNT_NAME"), QStringLiteral("Титул")}});
    auto* cntTextBox = new QGroupBox(QStringLiteral("Содержание договора"), ch);
    auto* ctl = new QVBoxLayout(cntTextBox);
    CntTextE = ReadOnlyText(cntTextBox, "CntTextE");
    ctl->addWidget(CntTextE);
    ch->addWidget(cntView);
    ch->addWidget(cntTextBox);
    cl->addWidget(ch);
    AttachMenu(cntView, {{QStringLiteral("&Добавить"), Qt::Key_Insert, cntNew},
                         {QStringLiteral("&Изменить"), Qt::Key_Return, cntUpd},
                         {QStringLiteral("&Удалить"), Qt::Key_Delete, cntDel}});
    connect(cntNew, &QPushButton::clicked, this, Guard([this] { NewContract(); }));
    connect(cntUpd, &QPushButton::clicked, this, Guard([this] { EditContract(); }));
    connect(cntView, &QTableView::doubleClicked, this, Guard([this] { EditContract(); }));
    connect(cntDel, &QPushButton::clicked, this, Guard([this] { DeleteContract(); }));
    connect(cntView, &QTableView::clicked, this, [this] { ByContractCB->setChecked(true); });
    connect(Contracts, &TOrgGrid::CurrentChanged, this, Guard([this] { ShowContractText(); }));

    // Invoices, and the events and documents of the current one.
    auto* inv = new QWidget(split);
    auto* il = new QVBoxLayout(inv);
    auto* ib = new QHBoxLayout;
    ib->addWidget(new QLabel(QStringLiteral("Счета"), inv));
    auto* invNew = Button(inv, ib, "InsOrd2Btn", QStringLiteral("Добавить"));
    auto* invUpd = Button(inv, ib, "UpdOrd2Btn", QStringLiteral("Открыть..."));
    auto* invDel = Button(inv, ib, "DelOrd2Btn", QStringLiteral("Удалить"));
    ByContractCB2 = new QCheckBox(QStringLiteral("По договору"), inv);
    ByContractCB2->setObjectName(QStringLiteral("ByContractCB2"));
    ib->addWidget(ByContractCB2);
    ib->addStretch();
    il->addLayout(ib);
    auto* ih = new QSplitter(Qt::Horizontal, inv);
    QTableView* invView =
        Invoices->AddView(ih, QStringLiteral("InvoicesShortGrid"),
                          {{QStringLiteral("ORD_STRT"), QStringLiteral("Дата")},
                           {QStringLiteral("ORD_NO"), QStringLiteral("Номер")},
                           {QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("Сумма")},
                           {QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("Сумма КО")},
                           {QStringLiteral("ORD_TITLE"), QStringLiteral("Титул")}});
    ih->addWidget(invView);
    auto* ev = new QWidget(ih);
    auto* evl = new QVBoxLayout(ev);
    evl->setContentsMargins(0, 0, 0, 0);
    auto* eb = new QHBoxLayout;
    InvEventsL = new QLabel(QStringLiteral("Документы и события по счету - 0"), ev);
    InvEventsL->setObjectName(QStringLiteral("InvEventsL"));
    eb->addWidget(InvEventsL);
    eb->addStretch();
    auto* evNew = Button(ev, eb, "NewInvEventBtn", QStringLiteral("Добавить новый"));
    auto* evUpd = Button(ev, eb, "UpdInvEventBtn", QStringLiteral("Изменить"));
    auto* evDel = Button(ev, eb, "DelInvEventBtn", QStringLiteral("Удалить"));
    evl->addLayout(eb);
    auto* evSplit = new QSplitter(Qt::Horizontal, ev);
    InvEvents = new TOrgGrid(evSplit, QStringLiteral("InvEventsGrid"), QStringLiteral("VIS_NO"),
                             {{QStringLiteral("VIS_DATE_PS"), QStringLiteral("Дата")},
                              {QStringLiteral("VTY_NAME"), QStringLiteral("Тип")},
                              {QStringLiteral("VIS_SOURCE"), QStringLiteral("Наименование")},
                              {QStringLiteral("PAT_NAME"), QStringLiteral("Персона")},
                              {QStringLiteral("STA_NAME"), QStringLiteral("Состояние")},
                              {QStringLiteral("DOC_NAME"), QStringLiteral("Исполнитель")}});
    InvEvents->SetDateFormat(QStringLiteral("VIS_DATE_PS"), QStringLiteral("dd.MM.yyyy"));
    evSplit->addWidget(InvEvents->View);
    auto* evTextBox = new QGroupBox(QStringLiteral("Содержание"), evSplit);
    auto* etl = new QVBoxLayout(evTextBox);
    InvEventTextE = ReadOnlyText(evTextBox, "InvEventTextE");
    etl->addWidget(InvEventTextE);
    evSplit->addWidget(evTextBox);
    evl->addWidget(evSplit);
    ih->addWidget(ev);
    il->addWidget(ih);
    AttachMenu(invView, {{QStringLiteral("&Новый счет..."), Qt::Key_Insert, invNew},
                         {QStringLiteral("&Изменить счет"), Qt::Key_Return, invUpd},
                         {QStringLiteral("&Удалить счет"), Qt::Key_Delete, invDel}});
    AttachMenu(InvEvents->View, {{QStringLiteral("&Добавить"), Qt::Key_Insert, evNew},
                                 {QStringLiteral("&Изменить"), Qt::Key_Return, evUpd},
                                 {QStringLiteral("&Удалить"), Qt::Key_Delete, evDel}});
    connect(invNew, &QPushButton::clicked, this, Guard([this] { NewInvoice(); }));
    connect(invUpd, &QPushButton::clicked, this, Guard([this] { OpenInvoice(); }));
    connect(invView, &QTableView::doubleClicked, this, Guard([this] { OpenInvoice(); }));
    connect(invDel, &QPushButton::clicked, this, Guard([this] { DeleteInvoice(); }));
    connect(invView, &QTableView::clicked, this, [this] { ByInvoiceCB->setChecked(true); });
    connect(evNew, &QPushButton::clicked, this, Guard([this] { NewInvoiceEvent(); }));
    connect(evUpd, &QPushButton::clicked, this, Guard([this] { EditInvoiceEvent(); }));
    connect(InvEvents->View, &QTableView::doubleClicked, this,
            Guard([this] { EditInvoiceEvent(); }));
    connect(evDel, &QPushButton::clicked, this, Guard([this] { DeleteInvoiceEvent(); }));
    connect(Invoices, &TOrgGrid::CurrentChanged, this, Guard([this] { RefreshInvoiceEvents(); }));
    connect(InvEvents, &TOrgGrid::CurrentChanged, this, [this] {
        ShowStoredText(InvEventTextE, InvEvents->Current(QStringLiteral("VIS_TEXT")));
    });

    // Payments.
    auto* pay = new QWidget(split);
    auto* pl = new QVBoxLayout(pay);
    auto* pb = new QHBoxLayout;
    pb->addWidget(new QLabel(QStringLiteral("Оплата"), pay));
    const bool payReadOnly = HasUserFunction(OrgRight::PayReadOnly);
    PsaIns2Btn = Button(pay, pb, "PsaIns2Btn", QStringLiteral("Добавить"));
    PsaUpd2Btn = Button(pay, pb, "PsaUpd2Btn", PsaUpdBtn->text());
    PsaDel2Btn = Button(pay, pb, "PsaDel2Btn", QStringLiteral("Удалить"));
    PsaIns2Btn->setEnabled(!payReadOnly);
    ByInvoiceCB2 = new QCheckBox(QStringLiteral("По счету"), pay);
    ByInvoiceCB2->setObjectName(QStringLiteral("ByInvoiceCB2"));
    pb->addWidget(ByInvoiceCB2);
    pb->addStretch();
    pl->addLayout(pb);
    QTableView* payView =
        Payments->AddView(pay, QStringLiteral("PaymentsShortGrid"),
                          {{QStringLiteral("PSA_DATE"), QStringLiteral("Дата")},
                           {QStringLiteral("PSA_NO"), QStringLiteral("Ном")},
                           {QStringLiteral("PSA_ORD_NO"), QStringLiteral("Сч")},
                           {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("Начисл")},
                           {QStringLiteral("PSA_SUM_DEB"), QStringLiteral("Оплач")}});
    pl->addWidget(payView);
    AttachMenu(payView, {{QStringLiteral("&Добавить"), Qt::Key_Insert, PsaIns2Btn},
                         {QStringLiteral("&Изменить"), Qt::Key_Return, PsaUpd2Btn},
                         {QStringLiteral("&Удалить"), Qt::Key_Delete, PsaDel2Btn}});
    connect(PsaIns2Btn, &QPushButton::clicked, this, Guard([this] { AddPayment(); }));
    connect(PsaUpd2Btn, &QPushButton::clicked, this, Guard([this] { ChangePayment(); }));
    connect(payView, &QTableView::doubleClicked, this, Guard([this] { ChangePayment(); }));
    connect(PsaDel2Btn, &QPushButton::clicked, this, Guard([this] { DeletePayment(); }));

    // The three lists share the height.
    for (int i = 0; i < 3; ++i)
        split->setStretchFactor(i, 1);

    // The filter twins: either box checks the other, and shows the same caption.
    const auto twin = [this](QCheckBox* own, QCheckBox* other) {
        connect(other, &QCheckBox::toggled, own, [own](bool on) { own->setChecked(on); });
        connect(own, &QCheckBox::toggled, other, [other](bool on) { other->setChecked(on); });
        const auto copy = [own, other] {
            other->setText(own->text());
            other->setStyleSheet(own->styleSheet());
        };
        connect(own, &QCheckBox::toggled, this, copy);
        connect(Contracts, &TOrgGrid::CurrentChanged, this, copy);
        connect(Invoices, &TOrgGrid::CurrentChanged, this, copy);
    };
    twin(ByContractCB, ByContractCB2);
    twin(ByInvoiceCB, ByInvoiceCB2);
    Pages->insertTab(1, CombinedPage, QStringLiteral("Договоры - Счета - Оплата - Документы"));
}

void TOrgForm::showEvent(QShowEvent* event)
{
    if (!FLoaded) {
        const bool isNew = Tag == 1;
        const bool changedBefore = Changed();
        if (isNew) {
            FUdi.FieldByName(QStringLiteral("ORG_KRE_CUR_NO"))
                .SetAsFloat(PreValue(&TPreDM::BaseCurNo));
            if (UdiDM())
                UdiDM()->NewOrgNo = OrgNo();
            FUdi.FieldByName(QStringLiteral("ORG_TYPE")).SetAsString(QStringLiteral("ORG"));
            FUdi.FieldByName(QStringLiteral("ORG_NAME")).SetAsString(NewOrgName().left(128));
            FUdi.FieldByName(QStringLiteral("ORG_PMT_NO")).SetAsFloat(PreValue(&TPreDM::PmtNo));
        }
        FillAdvSources(FUdi.FieldByName(QStringLiteral("ORG_ADG_NO")).Value());
        TEditorForm::showEvent(event); // shows the record, clears the mark
        FLoaded = true;
        NoE->setText(KeyText(OrgNo()));
        const QString type = FUdi.FieldByName(QStringLiteral("ORG_TYPE")).AsString();
        (type == QStringLiteral("INS")   ? TypeInsRB
         : type == QStringLiteral("FAM") ? TypeFamRB
                                         : TypeOrgRB)
            ->setChecked(type == QStringLiteral("INS") || type == QStringLiteral("FAM") ||
                         type == QStringLiteral("ORG"));
        const auto nameOf = [](const char* sql, double key) {
            return key == 0 ? QString()
                            : SelectStr(QLatin1String(sql), {{QStringLiteral("K"), key}});
        };
        const double upOrg = FUdi.FieldByName(QStringLiteral("ORG_ORG_NO")).AsFloat();
        UpOrgE->setText(
            upOrg == 0 ? QStringLiteral("N/A")
                       : nameOf("select ORG_NAME from ORGANIZATIONS where ORG_NO = :K", upOrg));
        PmtE->setText(nameOf("select PMT_NAME from PAYMETHODS where PMT_NO = :K",
                             FUdi.FieldByName(QStringLiteral("ORG_PMT_NO")).AsFloat()));
        TrfE->setText(nameOf("select TRF_NAME from TARIFFS where TRF_NO = :K",
                             FUdi.FieldByName(QStringLiteral("ORG_TRF_NO")).AsFloat()));
        CountryE->setText(FUdi.FieldByName(QStringLiteral("ORG_COUNTRY")).AsString());
        TerrE->setText(nameOf("select TERR_NAME from TERRITORY where TERR_NO = :K",
                              FUdi.FieldByName(QStringLiteral("ORG_TERR_NO")).AsFloat()));
        ColorE->setText(
            FUdi.FieldByName(QStringLiteral("ORG_COLOR")).IsNull()
                ? QString()
                : QString::number(FUdi.FieldByName(QStringLiteral("ORG_COLOR")).AsInteger()));
        if (!FUdi.FieldByName(QStringLiteral("ORG_COLOR")).IsNull())
            PaintColor(FUdi.FieldByName(QStringLiteral("ORG_COLOR")).AsLargeInt());
        FNameWhenOpened = FUdi.FieldByName(QStringLiteral("ORG_NAME")).AsString();
        setWindowTitle(QStringLiteral("Организация: ") + NameE->text());
        // The currencies of the payments totals, the base currency first chosen.
        TotalsCurCB->blockSignals(true);
        TQuery cur(&RequireMainDatabase());
        cur.SetSql(
            QStringLiteral("select CURRENCY_NO, CUR_DENOTE from CURRENCY order by CURRENCY_NO"));
        cur.Open();
        for (; !cur.Eof(); cur.Next())
            TotalsCurCB->addItem(cur.FieldByName(QStringLiteral("CUR_DENOTE")).AsString(),
                                 cur.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat());
        cur.Close();
        const int base = TotalsCurCB->findData(PreValue(&TPreDM::BaseCurNo));
        TotalsCurCB->setCurrentIndex(base >= 0 ? base : 0);
        TotalsCurCB->blockSignals(false);
        try {
            RefreshAll();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
        // A new card is stored on OK even without edits; an existing one only when changed, or
        // when it is shown again on values a refused store left unstored.
        SetChanged(isNew || changedBefore);
        NameE->setFocus();
        return;
    }
    QDialog::showEvent(event);
}

bool TOrgForm::Validate()
{
    if (NameE->text().trimmed().isEmpty() ||
        FUdi.FieldByName(QStringLiteral("ORG_TYPE")).AsString().isEmpty()) {
        ShowWarning(GetMes(1233));
        return false;
    }
    return true;
}

bool RunOrgCard(TQuery& udi, TQuery* list, double key, double* newKey)
{
    // The protocol runs without a transaction of its own, so that the tabs' commands commit
    // their own work; the row and its audit share the transaction begun when OK decides.
    TDatabase& db = RequireMainDatabase();
    bool began = false;
    const TEditorFactory card = [&udi, &db, &began] {
        // Shown again after a store refused as changed by another user: that attempt's audit row
        // is undone, and OK begins a new transaction.
        if (began) {
            began = false;
            db.Rollback();
        }
        auto form = std::make_unique<TOrgForm>(udi);
        form->BeforeStore = [&db, &began] {
            if (!began)
                began = db.StartTransaction();
        };
        return std::unique_ptr<TEditorForm>(form.release());
    };
    bool stored = false;
    try {
        if (key == 0) {
            double drawn = 0;
            stored = InsertViaFormKey(udi, list, QStringLiteral("ORG_NO_SEQ"),
                                      QStringLiteral("ORG_NO"), card, nullptr, drawn);
            if (newKey)
                *newKey = drawn;
        } else {
            stored = UpdateViaFormKey(udi, list, nullptr, QStringLiteral("ORG_NO"), card, key);
        }
    } catch (...) {
        if (began)
            db.Rollback();
        throw;
    }
    if (began) {
        if (stored)
            db.Commit();
        else
            db.Rollback();
    }
    return stored;
}

void TOrgForm::AfterOk()
{
    if (BeforeStore)
        BeforeStore();
    FUdi.FieldByName(QStringLiteral("ORG_DATE_CHANGE")).SetAsDateTime(QDateTime::currentDateTime());
    const QString name = FUdi.FieldByName(QStringLiteral("ORG_NAME")).AsString();
    LastOrgName() = name;
    // In the edit's transaction: the row and its audit are stored together.
    if (Tag == 1)
        LogIfRight(AuditEvent::OrgIns, AuditLabel::Org, AuditAction::Insert, OrgNo(),
                   AuditNote(QStringLiteral("Новая: <") + name + QStringLiteral(" >")), 0, 0, 0,
                   OrgNo());
    else
        LogIfRight(AuditEvent::OrgUpd, AuditLabel::Org, AuditAction::Update, OrgNo(),
                   AuditNote(QStringLiteral("Изменена: Наименование 1: <") + FNameWhenOpened +
                             QStringLiteral(">, Наименование 2: <") + name + QStringLiteral(" >")),
                   0, 0, 0, OrgNo());
}

void TOrgForm::RefreshAll()
{
    RefreshMembers();
    RefreshContracts();
    RefreshInvoices();
    RefreshPayments();
    RefreshEvents();
    RefreshInvoiceEvents();
    RefreshDocs();
}

void TOrgForm::RefreshMembers()
{
    Members->Open(QStringLiteral("select PER_NO, PER_FULL_NAME, PER_STAFF_POS, PER_ADDRESS1, "
                                 "PER_PHONE1, PER_PHONE2, PER_ICQ, PER_EMAIL from PERSONS where "
                                 "(PER_OWN_ORG_NO = :OrgNo) order by ") +
                      Members->Sort(),
                  {{QStringLiteral("OrgNo"), OrgNo()}});
    MembersL->setText(QStringLiteral("Сотрудники - ") + QString::number(Members->Count()));
}

void TOrgForm::RefreshContracts()
{
    Contracts->Open(QStringLiteral("select CNT_NO, CNT_NUMBER, CNT_DATE, CNT_NAME, CNT_CODE from "
                                   "CONTRACTS where (CNT_ORG_NO = :OrgNo) order by ") +
                        Contracts->Sort(),
                    {{QStringLiteral("OrgNo"), OrgNo()}});
}

void TOrgForm::RefreshInvoices()
{
    QStringList l{QStringLiteral(
        "select ORD_NO, ORD_TITLE, ORD_DOC1_NO, ORD_DOC3_NO, ORD_STRT, ORD_FINI, ORD_PAID, "
        "PER_FULL_NAME, TRF_NAME, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TYPE, CUR_DENOTE, DIV_NAME, "
        "DIV_COLOR, ORD_TEXT, ORD_CRN_NO, ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_PAT_NO, "
        "ORD_PMT_NO")};
    l << QStringLiteral("from ORDERS join PERSONS on (ORD_DOC1_NO = PER_NO) join TARIFFS on "
                        "(ORD_TRF_NO = TRF_NO) join CURRENCY on (ORD_CRN_NO = CURRENCY_NO) left "
                        "join DIVISIONS on (ORD_DIV_NO = DIV_NO)")
      << QStringLiteral("where (ORD_ORG_NO = :OrgNo)");
    QVariantMap p{{QStringLiteral("OrgNo"), OrgNo()}};
    if (ByContractCB->isChecked()) {
        l << QStringLiteral("and (ORD_CNT_NO = :CntNo)");
        p.insert(QStringLiteral("CntNo"), Contracts->CurrentKey());
    }
    if (FinishedCB->isChecked())
        l << QStringLiteral("and (ORD_FINI is not null)");
    if (PaidCB->isChecked())
        l << QStringLiteral("and (ORD_PAID is not null)");
    if (!BlackCB->isChecked())
        l << QStringLiteral("and ((ORD_PMT_NO <> 121) or (ORD_PMT_NO is null))");
    if (!PersonsCB->isChecked())
        l << QStringLiteral("and ((ORD_PAT_NO = 0) or (ORD_PAT_NO is null))");
    InvDivL->clear();
    if (HasUserFunction(100020)) {
        l << QStringLiteral("and (ORD_DIV_NO = :DivNo)");
        p.insert(QStringLiteral("DivNo"), PreValue(&TPreDM::DivNo));
        InvDivL->setText(
            QStringLiteral("По отделению: <") +
            SelectStr(QStringLiteral("select DIV_NAME from DIVISIONS where DIV_NO = :DivNo"),
                      {{QStringLiteral("DivNo"), PreValue(&TPreDM::DivNo)}}) +
            QStringLiteral(">"));
    }
    l << QStringLiteral("order by ORD_STRT DESC, ORD_NO");
    Invoices->Open(l.join(u'\n'), p);
    InvCaptionL->setText(QStringLiteral("Счета - ") + QString::number(Invoices->Count()));
    // Totals; invoices in more than one currency cannot be added up.
    double all = 0, allKo = 0, closed = 0, closedKo = 0;
    bool oneCurrency = true;
    QString denote;
    // Read by row, without moving the current invoice (which reloads the lists that follow it).
    TQuery& q = Invoices->Query();
    const int rows = q.RecordCount();
    const int denoteCol = q.FindFieldIndex(QStringLiteral("CUR_DENOTE"));
    const int priceCol = q.FindFieldIndex(QStringLiteral("ORD_TOTAL_PRICE"));
    const int payCol = q.FindFieldIndex(QStringLiteral("ORD_TOTAL_PAY"));
    const int paidCol = q.FindFieldIndex(QStringLiteral("ORD_PAID"));
    for (int row = 0; row < rows; ++row) {
        const QString d = q.Value(row, denoteCol).toString();
        if (!denote.isNull() && d != denote)
            oneCurrency = false;
        denote = d;
        const double price = q.Value(row, priceCol).toDouble();
        const double pay = q.Value(row, payCol).toDouble();
        all += price;
        allKo += pay;
        if (!q.Value(row, paidCol).isNull()) {
            closed += price;
            closedKo += pay;
        }
    }
    const auto show = [oneCurrency](QLabel* label, double v) {
        label->setText(oneCurrency ? QString::asprintf("%10.2f", v).trimmed()
                                   : QStringLiteral("N/A"));
    };
    show(InvTotalL, all);
    show(InvTotalKoL, allKo);
    show(InvClosedL, closed);
    show(InvClosedKoL, closedKo);
    show(InvOpenL, all - closed);
    show(InvOpenKoL, allKo - closedKo);
}

void TOrgForm::RefreshPayments()
{
    // The converted sums in the totals currency chosen now.
    const QString totals = TotalsCurCB->currentText();
    QStringList l{QStringLiteral("select S.*, K.CUR_DENOTE KRE_DENOTE, D.CUR_DENOTE DEB_DENOTE, "
                                 "PMT_NAME, case when PSA_CHECK = 1 then '#' else '-' end "
                                 "CHECK_MARK, ") +
                      PaymentCalcItems(totals, GetMes(1255)),
                  QStringLiteral("from PATSALDO S join PAYMETHODS on (PSA_PMT_NO = PMT_NO) left "
                                 "join CURRENCY D on (S.PSA_CUR_NO_DEB = D.CURRENCY_NO) left join "
                                 "CURRENCY K on (S.PSA_CUR_NO_KRE = K.CURRENCY_NO)"),
                  QStringLiteral("where (PSA_ORG_NO = :OrgNo)")};
    QVariantMap p{{QStringLiteral("OrgNo"), OrgNo()}};
    if (ByInvoiceCB->isChecked() && !Invoices->IsEmpty()) {
        l << QStringLiteral("and (PSA_ORD_NO = :OrdNo)");
        p.insert(QStringLiteral("OrdNo"), Invoices->CurrentKey());
    }
    // A period takes in its whole last day.
    const QDate from = QDate::fromString(FromE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    const QDate to = QDate::fromString(ToE->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (PeriodCB->isChecked() && from.isValid() && to.isValid()) {
        l << QStringLiteral("and (PSA_DATE >= :DateFrom)")
          << QStringLiteral("and (PSA_DATE < :DateTo)");
        p.insert(QStringLiteral("DateFrom"), QDateTime(from, QTime(0, 0)));
        p.insert(QStringLiteral("DateTo"), QDateTime(to.addDays(1), QTime(0, 0)));
    }
    if (PmtFilterCB->isChecked() && PmtFilterNo != 0) {
        l << QStringLiteral("and (PSA_PMT_NO = :PmtNo)");
        p.insert(QStringLiteral("PmtNo"), PmtFilterNo);
    }
    if (!BlackCB->isChecked())
        l << QStringLiteral("and (PSA_PMT_NO <> 121)");
    l << QStringLiteral("order by ") + Payments->Sort();
    Payments->Open(l.join(u'\n'), p);
    PayCaptionL->setText(QStringLiteral("Начисления и платежи - ") +
                         QString::number(Payments->Count()));
    // Totals: the converted sums of the rows, those that have one.
    double kre = 0, deb = 0;
    TQuery& q = Payments->Query();
    const int rows = q.RecordCount();
    const int kreCol = q.FindFieldIndex(QStringLiteral("KRE_CALC"));
    const int debCol = q.FindFieldIndex(QStringLiteral("DEB_CALC"));
    for (int row = 0; row < rows; ++row) {
        kre += q.Value(row, kreCol).toDouble();
        deb += q.Value(row, debCol).toDouble();
    }
    PayKreL->setText(Money(kre));
    PayDebL->setText(Money(deb));
    PaySaldoL->setText(Money(deb - kre));
    PaySaldoL->setStyleSheet(deb - kre >= 0 ? QStringLiteral("background: green; color: white;")
                                            : QStringLiteral("background: red; color: white;"));
    WriteBalance();
    UpdatePaymentCommands();
}

TOrgBalance TOrgForm::WriteBalance()
{
    const TOrgBalance b = OrgBalance(OrgNo());
    FUdi.FieldByName(QStringLiteral("ORG_SALDO_RUB")).SetAsFloat(b.Rub);
    FUdi.FieldByName(QStringLiteral("ORG_SALDO_USD")).SetAsFloat(b.Usd);
    SaldoRubE->setText(Money(b.Rub));
    SaldoUsdE->setText(Money(b.Usd));
    return b;
}

void TOrgForm::UpdatePaymentCommands()
{
    const bool verified = Payments->Current(QStringLiteral("PSA_CHECK")).toInt() == 1;
    const bool canDelete =
        !Payments->IsEmpty() && !verified && !HasUserFunction(OrgRight::PayReadOnly);
    PsaDelBtn->setEnabled(canDelete);
    PsaDel2Btn->setEnabled(canDelete);
}

QString TOrgForm::EventsSql(bool ofInvoice) const
{
    QString sql = QStringLiteral(
        "select VIS_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF, VIS_SOURCE, "
        "D.PER_FULL_NAME DOC_NAME, P.PER_FULL_NAME PAT_NAME, VIS_STA_NO, VIS_DOC_NO, VIS_VTY_NO, "
        "VTY_NAME, STA_NAME, VIS_TEXT, VIS_DATE_PS VIS_TIME_S, VIS_DATE_PF VIS_TIME_F\n"
        "from VISITS join PERSONS D on (VIS_DOC_NO = D.PER_NO) left join PERSONS P on "
        "(VIS_PAT_NO = P.PER_NO) join VISTYPES on (VIS_VTY_NO = VTY_NO) join STATES on "
        "(VIS_STA_NO = STA_NO)\n"
        "where (VIS_ORG_NO = :OrgNo)");
    if (ofInvoice)
        sql += QStringLiteral("\n  and (VIS_ORD_NO = :OrdNo)");
    if (!BlackCB->isChecked())
        sql += QStringLiteral("\nand ((VIS_PMT_NO <> 121) or (VIS_PMT_NO is null))");
    sql += QStringLiteral("\norder by ") + Events->Sort();
    return sql;
}

void TOrgForm::RefreshEvents()
{
    Events->Open(EventsSql(false), {{QStringLiteral("OrgNo"), OrgNo()}});
    EventsL->setText(QStringLiteral("Дела - События - Контакты - Документы - ") +
                     QString::number(Events->Count()));
}

void TOrgForm::RefreshInvoiceEvents()
{
    // Without an invoice there are no events of it to show.
    const double ordNo = Invoices->IsEmpty() ? -1 : Invoices->CurrentKey();
    InvEvents->Open(EventsSql(true),
                    {{QStringLiteral("OrgNo"), OrgNo()}, {QStringLiteral("OrdNo"), ordNo}});
    InvEventsL->setText(QStringLiteral("Документы и события по счету - ") +
                        QString::number(InvEvents->Count()));
    ShowStoredText(InvEventTextE, InvEvents->Current(QStringLiteral("VIS_TEXT")));
}

void TOrgForm::FillAdvSources(const QVariant& adgNo)
{
    AdsCB->clear();
    TQuery ads(&RequireMainDatabase());
    ads.SetSql(QStringLiteral(
        "select ADS_NO, ADS_NAME from ADVSOURCES where ADS_ADG_NO = :AdgNo order by ADS_NAME"));
    ads.SetParam(QStringLiteral("AdgNo"), adgNo);
    ads.Open();
    for (; !ads.Eof(); ads.Next())
        AdsCB->addItem(ads.Fields(1).AsString(), ads.Fields(0).Value());
    AdsCB->setCurrentIndex(-1);
}

void TOrgForm::ShowContractText()
{
    QVariant text;
    if (!Contracts->IsEmpty()) {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select CNT_TEXT from CONTRACTS where CNT_NO = :CntNo"));
        q.SetParam(QStringLiteral("CntNo"), Contracts->CurrentKey());
        q.Open();
        if (!q.IsEmpty())
            text = q.FieldByName(QStringLiteral("CNT_TEXT")).Value();
    }
    ShowStoredText(CntTextE, text);
    ShowStoredText(CntText2E, text);
}

void TOrgForm::RefreshDocs()
{
    Docs->Open(QStringLiteral("select DOT_NO, DOT_DATE, DOT_CODE, DOT_NUMBER, DOT_NAME from "
                              "DOCTEMPLETS where DOT_ORG_NO = :OrgNo order by ") +
                   Docs->Sort(),
               {{QStringLiteral("OrgNo"), OrgNo()}});
}

// --- members -------------------------------------------------------------------------------------

bool TOrgForm::IncludeMember(double perNo)
{
    if (!IncludeOrgMember(OrgNo(), perNo))
        return false;
    RefreshMembers();
    return true;
}

bool TOrgForm::IncludeMemberPicked()
{
    if (OrgWriteRefused())
        return false;
    TPickResult r;
    if (!RunPicker(TPickerKind::Pat, {}, r) || r.Key == 0)
        return false;
    return IncludeMember(r.Key);
}

bool TOrgForm::ExcludeMember()
{
    if (Members->IsEmpty() || !ExcludeOrgMember(Members->CurrentKey()))
        return false;
    RefreshMembers();
    return true;
}

bool TOrgForm::OpenMember()
{
    if (Members->IsEmpty())
        return false;
    // The client card works on the client data module: create it when no window has yet.
    EnsureClientModule();
    const bool stored = OpenRecordWindow(RecordForm::Patient, Members->CurrentKey());
    if (stored)
        RefreshMembers();
    return stored;
}

// --- contracts -----------------------------------------------------------------------------------

bool TOrgForm::NewContract()
{
    if (OrgWriteRefused())
        return false;
    if (UdiDM()) {
        UdiDM()->NewOrgNo = OrgNo();
        UdiDM()->NewPerNo = 0;
    }
    const bool stored = OpenRecordWindow(RecordForm::Dog, 0);
    if (stored)
        RefreshContracts();
    return stored;
}

bool TOrgForm::EditContract()
{
    if (Contracts->IsEmpty() || OrgWriteRefused())
        return false;
    const bool stored = OpenRecordWindow(RecordForm::Dog, Contracts->CurrentKey());
    if (stored)
        RefreshContracts();
    return stored;
}

bool TOrgForm::DeleteContract()
{
    if (Contracts->IsEmpty() || !DeleteOrgContract(Contracts->CurrentKey()))
        return false;
    ReopenAtPrior(&Contracts->Query(), QStringLiteral("CNT_NO"));
    RefreshContracts();
    return true;
}

// --- invoices ------------------------------------------------------------------------------------

namespace {
TInvoiceRow InvoiceRow(TOrgGrid& g)
{
    TInvoiceRow r;
    if (g.IsEmpty())
        return r;
    r.OrdNo = g.CurrentKey();
    r.Paid = !g.Current(QStringLiteral("ORD_PAID")).isNull();
    r.Doc1No = g.Current(QStringLiteral("ORD_DOC1_NO")).toDouble();
    r.PatNo = g.Current(QStringLiteral("ORD_PAT_NO")).toDouble();
    r.TotalPrice = g.Current(QStringLiteral("ORD_TOTAL_PRICE")).toDouble();
    return r;
}
} // namespace

bool TOrgForm::NewInvoice()
{
    if (OrgWriteRefused())
        return false;
    if (UdiDM()) {
        UdiDM()->NewOrgNo = OrgNo();
        UdiDM()->NewCntNo = Contracts->CurrentKey();
        UdiDM()->NewPerNo = 0; // the organisation's own invoice
    }
    const bool stored = OpenRecordWindow(OrderFormByProfile(ProfileCode), 0);
    if (UdiDM())
        UdiDM()->NewOrgNo = 0;
    if (stored)
        RefreshInvoices();
    return stored;
}

bool TOrgForm::OpenInvoice()
{
    const TInvoiceRow row = InvoiceRow(*Invoices);
    if (!CanEditOrgInvoice(Invoices->IsEmpty() ? nullptr : &row))
        return false;
    const bool stored = OpenRecordWindow(
        OrderFormByType(Invoices->Current(QStringLiteral("ORD_TYPE")).toInt(), ProfileCode),
        row.OrdNo);
    if (stored)
        RefreshInvoices();
    return stored;
}

bool TOrgForm::DeleteInvoice()
{
    if (Invoices->IsEmpty()) {
        ShowWarning(QStringLiteral("Список счетов пуст."));
        return false;
    }
    if (!DeleteOrgInvoice(InvoiceRow(*Invoices)))
        return false;
    ReopenAtPrior(&Invoices->Query(), QStringLiteral("ORD_NO"));
    RefreshInvoices();
    RefreshPayments();
    return true;
}

bool TOrgForm::ReleaseLock()
{
    return !Invoices->IsEmpty() && ReleaseInvoiceLock(Invoices->CurrentKey());
}

// --- payments ------------------------------------------------------------------------------------

namespace {

TOrgPaymentOps& PaymentOps()
{
    static TOrgPaymentOps ops;
    return ops;
}

QString PaymentsNotAvailable()
{
    return QStringLiteral("Функция «Платежная операция» в этой версии программы еще не "
                          "доступна.");
}

} // namespace

void RegisterOrgPaymentOps(TOrgPaymentOps ops)
{
    PaymentOps() = std::move(ops);
}

const TOrgPaymentOps& OrgPaymentOps()
{
    return PaymentOps();
}

bool TOrgForm::AddPayment()
{
    if (HasUserFunction(OrgRight::PayReadOnly) || OrgWriteRefused())
        return false;
    if (!OrgPaymentOps().Editor) {
        ShowMessage(PaymentsNotAvailable());
        return false;
    }
    TQuery& udi = *FPsaUdi;
    const double org = OrgNo();
    const bool stored = InsertViaForm(
        udi, &Payments->Query(), QStringLiteral("PSA_NO_SEQ"), QStringLiteral("PSA_NO"),
        [&udi, org] { return OrgPaymentOps().Editor(udi, org); }, &RequireMainDatabase());
    if (stored)
        SetChanged(true); // the new balance is stored with the card
    RefreshPayments();
    return stored;
}

bool TOrgForm::ChangePayment()
{
    if (Payments->IsEmpty() || !CanEditPayment(Payments->CurrentKey()))
        return false;
    if (!OrgPaymentOps().Editor) {
        ShowMessage(PaymentsNotAvailable());
        return false;
    }
    TQuery& udi = *FPsaUdi;
    const double org = OrgNo();
    const bool stored = UpdateViaFormKey(
        udi, &Payments->Query(), &RequireMainDatabase(), QStringLiteral("PSA_NO"),
        [&udi, org] { return OrgPaymentOps().Editor(udi, org); }, Payments->CurrentKey());
    if (stored)
        SetChanged(true);
    RefreshPayments();
    return stored;
}

bool TOrgForm::DeletePayment()
{
    if (Payments->IsEmpty() || !PsaDelBtn->isEnabled() || OrgWriteRefused())
        return false;
    if (!OrgPaymentOps().Delete) {
        ShowMessage(PaymentsNotAvailable());
        return false;
    }
    // The payments subsystem's delete: checks, asks, and writes the audit row with the delete.
    if (!OrgPaymentOps().Delete(Payments->CurrentKey()))
        return false;
    SetChanged(true);
    RefreshPayments();
    return true;
}

// --- events and documents ------------------------------------------------------------------------

bool TOrgForm::NewEvent()
{
    if (OrgWriteRefused())
        return false;
    if (UdiDM()) {
        UdiDM()->NewOrgNo = OrgNo();
        UdiDM()->NewOrdNo = 0;
    }
    const bool stored = OpenRecordWindow(RecordForm::Contact, 0);
    if (stored)
        RefreshEvents();
    return stored;
}

bool TOrgForm::EditEvent()
{
    if (Events->IsEmpty() || OrgWriteRefused())
        return false;
    const bool stored = OpenRecordWindow(RecordForm::Contact, Events->CurrentKey());
    if (stored)
        RefreshEvents();
    return stored;
}

bool TOrgForm::DeleteEvent()
{
    if (Events->IsEmpty() || OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("Удалить событие / контакт / документ?")))
        return false;
    ExecSqlText(QStringLiteral("delete from VISITS where VIS_NO = :VisNo"),
                {{QStringLiteral("VisNo"), Events->CurrentKey()}});
    ReopenAtPrior(&Events->Query(), QStringLiteral("VIS_NO"));
    RefreshEvents();
    return true;
}

bool TOrgForm::NewInvoiceEvent()
{
    if (OrgWriteRefused())
        return false;
    if (UdiDM()) {
        UdiDM()->NewOrgNo = OrgNo();
        UdiDM()->NewOrdNo = Invoices->CurrentKey();
    }
    const bool stored = OpenRecordWindow(RecordForm::Contact, 0);
    if (stored) {
        RefreshInvoiceEvents();
        RefreshEvents();
    }
    return stored;
}

bool TOrgForm::EditInvoiceEvent()
{
    if (InvEvents->IsEmpty() || OrgWriteRefused())
        return false;
    const bool stored = OpenRecordWindow(RecordForm::Contact, InvEvents->CurrentKey());
    if (stored) {
        RefreshInvoiceEvents();
        RefreshEvents();
    }
    return stored;
}

bool TOrgForm::DeleteInvoiceEvent()
{
    if (InvEvents->IsEmpty() || OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("Удалить документ / событие по счету?")))
        return false;
    ExecSqlText(QStringLiteral("delete from VISITS where VIS_NO = :VisNo"),
                {{QStringLiteral("VisNo"), InvEvents->CurrentKey()}});
    ReopenAtPrior(&InvEvents->Query(), QStringLiteral("VIS_NO"));
    RefreshInvoiceEvents();
    RefreshEvents();
    return true;
}

bool TOrgForm::NewDocument()
{
    if (OrgWriteRefused())
        return false;
    if (UdiDM()) {
        UdiDM()->NewOrgNo = OrgNo();
        UdiDM()->NewPerNo = 0;
        UdiDM()->NewKind = 1;
    }
    const bool stored = OpenRecordWindow(RecordForm::Dot, 0);
    if (stored)
        RefreshDocs();
    return stored;
}

bool TOrgForm::EditDocument()
{
    if (Docs->IsEmpty() || OrgWriteRefused())
        return false;
    const bool stored = OpenRecordWindow(RecordForm::Dot, Docs->CurrentKey());
    if (stored)
        RefreshDocs();
    return stored;
}

bool TOrgForm::DeleteDocument()
{
    if (Docs->IsEmpty() || OrgWriteRefused())
        return false;
    const QString name = Docs->Current(QStringLiteral("DOT_NAME")).toString();
    if (!AskYesNo(QStringLiteral("Документ <") + name +
                  QStringLiteral("> будет удален из базы данных БЕЗВОЗВРАТНО. Удалить документ <") +
                  name + QStringLiteral("> ?")))
        return false;
    ExecSqlText(QStringLiteral("delete from DOCTEMPLETS where DOT_NO = :DotNo"),
                {{QStringLiteral("DotNo"), Docs->CurrentKey()}});
    ReopenAtPrior(&Docs->Query(), QStringLiteral("DOT_NO"));
    RefreshDocs();
    return true;
}

bool TOrgForm::AttachDocument(double dotNo)
{
    if (!AttachOrgDocument(OrgNo(), dotNo))
        return false;
    RefreshDocs();
    return true;
}

bool TOrgForm::DetachDocument()
{
    if (Docs->IsEmpty() || !DetachOrgDocument(Docs->CurrentKey(),
                                              Docs->Current(QStringLiteral("DOT_NAME")).toString()))
        return false;
    RefreshDocs();
    return true;
}
