/*
 * Edits one document or template row of DOCTEMPLETS in a form, and lets the user search for such a
 * row in a separate dialog. The editor works on a query fetched by name from UdiDM():
 * InsertDocument and EditDocument start it, showEvent presets or loads the row, and the pickers
 * put keys into the record and names into read-only edits. A new row takes its type and links from
 * the global NewDocumentDefaults, which has to be set before the form is shown. Filling from a
 * template needs the row in the database, so a new one is posted early and a repair step is left
 * for Cancel. The openers at the end connect both windows to their callers.
 */
#include "records/documents/Dot.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"
#include "records/pickers/TemplatePickers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

// Carries values from InsertDocument to the editor's showEvent, since the form is created inside
// the insert call and gets no arguments. It is one global, so it describes a single pending
// insert.
TNewDocumentDefaults NewDocumentDefaults;

namespace {

const QString kUdi = QStringLiteral("UdiDotQuery");

// The stored values of a document row as read on `db` (empty when there is no such row).
QVariantList StoredDocumentRow(TDatabase& db, double key)
{
    TQuery q(&db);
    // Takes all columns on purpose: PostAndEdit compares two such lists value by value, so a
    // change in any column shows as a difference. The list holds values by position, without field
    // names.
    q.SetSql(QStringLiteral("select * from DOCTEMPLETS where DOT_NO = :No"));
    q.SetParam(QStringLiteral("No"), key);
    q.Open();
    QVariantList values;
    if (!q.Eof())
        for (int i = 0; i < q.FieldCount(); ++i)
            values << q.Fields(i).Value();
    q.Close();
    return values;
}

QString NameOf(const char* sql, double key)
{
    // Key 0 means "no link", so it gives an empty name without a query. Otherwise the statement
    // must take its key as :Key, the one parameter supplied here.
    if (key == 0)
        return {};
    return SelectStr(QString::fromLatin1(sql), {{QStringLiteral("Key"), key}});
}

QString PersonName(double key)
{
    return NameOf("select PER_FULL_NAME from PERSONS where PER_NO = :Key", key);
}

QString DocsDir()
{
    // Without the PreDM() module the folder is an empty string, so callers need no check of their
    // own.
    return PreDM() ? PreDM()->DocsDir : QString();
}

QString TemplatesDir()
{
    return PreDM() ? PreDM()->TemplatesDir : QString();
}

QPushButton* SmallButton(QWidget* parent, const char* name, const QString& hint,
                         const QString& text = QStringLiteral("..."))
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

// The template windows' "OK" and "Отмена" under their layout, with their given names.
TOkCancelButtons DotButtons(QWidget* window, QBoxLayout* layout)
{
    const TOkCancelButtons buttons = AddOkCancelRow(window, layout, QStringLiteral("&OK"));
    buttons.Ok->setObjectName(QStringLiteral("OKBtn"));
    buttons.Cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons.Cancel->setText(QStringLiteral("О&тмена"));
    return buttons;
}

} // namespace

// --- TDotForm ------------------------------------------------------------------------------------

TDotForm::TDotForm(QWidget* parent) : TEditorForm(parent)
{
    setObjectName(QStringLiteral("DotForm"));
    setWindowTitle(QStringLiteral("Документ"));
    TQuery& udi = Udi();

    auto* head = new QGridLayout;
    NameE = Edit(this, "NameE");
    DateE = Edit(this, "DateE");
    // Fixes the layout to day, month and four-digit year, as in 05.03.2024, which is the
    // dd.MM.yyyy form that the calendar button's handler parses.
    DateE->setInputMask(QStringLiteral("99.99.9999;_"));
    DateBtn = SmallButton(this, "DateBtn", QStringLiteral("Календарь"));
    NumberE = Edit(this, "NumberE");
    FileE = Edit(this, "FileE");
    FileOpenBtn = SmallButton(this, "FileOpenBtn",
                              QStringLiteral("Открыть прикрепленный файл во внешнем редакторе"));
    ShortNameBtn = SmallButton(
        this, "ShortNameBtn",
        QStringLiteral("Оставить короткое имя файла - полный путь к файлу определяется настройкой "
                       "<Директория хранения документов / шаблонов>"),
        QStringLiteral("<>"));
    CodeE = Edit(this, "CodeE");
    IdE = Edit(this, "IdE", true);
    TemCB = new QCheckBox(QStringLiteral("Шаблон"), this);
    TemCB->setObjectName(QStringLiteral("TemCB"));
    PrivateCB = new QCheckBox(QStringLiteral("Частный"), this);
    PrivateCB->setObjectName(QStringLiteral("PrivateCB"));
    PrivateCB->setToolTip(QStringLiteral("Частный доступ к документу"));
    OrgE = Edit(this, "OrgE", true);
    OrgBtn = SmallButton(this, "OrgBtn", QStringLiteral("Выбор организации"));
    PerE = Edit(this, "PerE", true);
    PerBtn = SmallButton(this, "PerBtn", QStringLiteral("Выбор персоны    Shift+Enter"));
    PerBtn->setShortcut(QKeySequence(QStringLiteral("Shift+Return")));
    ProjectE = Edit(this, "ProjectE");
    CntE = Edit(this, "CntE");
    OrdE = Edit(this, "OrdE");
    PsaE = Edit(this, "PsaE");
    Per1E = Edit(this, "Per1E", true);
    Per1Btn = SmallButton(this, "Per1Btn", QStringLiteral("Выбор специалиста"));
    Per2E = Edit(this, "Per2E", true);
    Per3E = Edit(this, "Per3E", true);
    Per3Btn = SmallButton(this, "Per3Btn", QStringLiteral("Выбор специалиста"));
    AbstractsM = new QPlainTextEdit(this);
    AbstractsM->setObjectName(QStringLiteral("AbstractsM"));
    AbstractsM->setMaximumHeight(48);
    PasE = Edit(this, "PasE", true);
    PasBtn = new QPushButton(QStringLiteral("Заполнить по шаблону..."), this);
    PasBtn->setObjectName(QStringLiteral("PasBtn"));
    FillBtn = new QPushButton(QStringLiteral("Заполнить шаблонные поля"), this);
    FillBtn->setObjectName(QStringLiteral("FillBtn"));
    FillBtn->setToolTip(QStringLiteral("Заполнить шаблонные поля значениями из базы данных"));
    OpenFileBtn = new QPushButton(QStringLiteral("Открыть из файла..."), this);
    OpenFileBtn->setObjectName(QStringLiteral("OpenFileBtn"));

    // The first widget takes all the spare width and the others keep their natural size, so an
    // edit grows while its buttons stay small.
    auto row = [](QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(a, 1);
        if (b)
            box->addWidget(b);
        if (c)
            box->addWidget(c);
        return box;
    };
    // The row counter moves on only at the last item of each grid row, where r++ stands. An item
    // added after that one lands a row lower, so new items of a row go before it.
    int r = 0;
    head->addWidget(new QLabel(QStringLiteral("Наименование:"), this), r, 0);
    head->addWidget(NameE, r, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("ID:"), this), r, 4);
    head->addWidget(IdE, r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Дата:"), this), r, 0);
    head->addLayout(row(DateE, DateBtn), r, 1);
    head->addWidget(new QLabel(QStringLiteral("Номер:"), this), r, 2);
    head->addWidget(NumberE, r, 3);
    head->addWidget(new QLabel(QStringLiteral("Код:"), this), r, 4);
    head->addWidget(CodeE, r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Приложение:"), this), r, 0);
    head->addLayout(row(FileE, FileOpenBtn, ShortNameBtn), r, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Тип"), this), r, 4);
    head->addLayout(row(TemCB, PrivateCB), r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Организация:"), this), r, 0);
    head->addLayout(row(OrgE, OrgBtn), r, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Договор:"), this), r, 4);
    head->addWidget(CntE, r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Персона:"), this), r, 0);
    head->addLayout(row(PerE, PerBtn), r, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Счет:"), this), r, 4);
    head->addWidget(OrdE, r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Проект:"), this), r, 0);
    head->addWidget(ProjectE, r, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Оплата:"), this), r, 4);
    head->addWidget(PsaE, r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Создал:"), this), r, 0);
    head->addLayout(row(Per1E, Per1Btn), r, 1);
    head->addWidget(new QLabel(QStringLiteral("Изменил:"), this), r, 2);
    head->addWidget(Per2E, r, 3);
    head->addWidget(new QLabel(QStringLiteral("Утвердил:"), this), r, 4);
    head->addLayout(row(Per3E, Per3Btn), r++, 5);
    head->addWidget(new QLabel(QStringLiteral("Комментарий "), this), r, 0);
    head->addWidget(AbstractsM, r++, 1, 1, 5);
    head->addLayout(row(PasE, PasBtn), r, 0, 1, 4);
    head->addLayout(row(FillBtn, OpenFileBtn), r++, 4, 1, 2);

    auto* bodyBox = new QGroupBox(QStringLiteral("Содержание"), this);
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    Body = new TRichEditor(bodyBox);
    bodyLayout->addWidget(Body);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(bodyBox, 1);
    const TOkCancelButtons buttons = DotButtons(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;

    // The check box is bound with 0 for checked and 1 for unchecked, because DOT_TYPE 0 marks a
    // template and other values a document. The edits for the organisation and the persons are not
    // bound here: the record holds their keys, and ShowNames looks up the text.
    Binder()
        .Bind(NameE, &udi, QStringLiteral("DOT_NAME"))
        .BindDate(DateE, &udi, QStringLiteral("DOT_DATE"))
        .Bind(NumberE, &udi, QStringLiteral("DOT_NUMBER"))
        .Bind(FileE, &udi, QStringLiteral("DOT_FILENAME"))
        .Bind(CodeE, &udi, QStringLiteral("DOT_CODE"))
        .Bind(TemCB, &udi, QStringLiteral("DOT_TYPE"), 0, 1)
        .Bind(CntE, &udi, QStringLiteral("DOT_CNT_NO"))
        .Bind(OrdE, &udi, QStringLiteral("DOT_ORD_NO"))
        .Bind(PsaE, &udi, QStringLiteral("DOT_PSA_NO"))
        .Bind(AbstractsM, &udi, QStringLiteral("DOT_ABSTRACTS"));
    Body->Bind(Binder(), &udi, QStringLiteral("DOT_TEXT"));

    connect(OKBtn, &QPushButton::clicked, this, &TDotForm::OKBtnClick);
    // "Отмена" discards without a question; the window's close button asks.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    // Listens to clicked and not toggled: setChecked in showEvent does not emit clicked, so
    // showing a row cannot write a new owner into it.
    connect(PrivateCB, &QCheckBox::clicked, this, &TDotForm::PrivateClick);
    connect(OrgBtn, &QPushButton::clicked, this, &TDotForm::PickOrg);
    connect(PerBtn, &QPushButton::clicked, this, &TDotForm::PickPerson);
    connect(Per1Btn, &QPushButton::clicked, this, &TDotForm::PickCreator);
    connect(Per3Btn, &QPushButton::clicked, this, &TDotForm::PickApprover);
    connect(PasBtn, &QPushButton::clicked, this, &TDotForm::FillByTemplate);
    connect(FillBtn, &QPushButton::clicked, this, &TDotForm::FillTemplateFields);
    connect(ShortNameBtn, &QPushButton::clicked, this, &TDotForm::LeaveShortFileName);
    connect(FileOpenBtn, &QPushButton::clicked, this,
            [this] { OpenFileInShell(FileE->text(), DocsDir()); });
    // The start folder follows DOT_TYPE in the record: 0 opens the templates folder, any other
    // value the documents folder. The handlers below capture this lambda by copy, because the
    // local one is gone when the constructor returns. A cancelled dialog gives an empty name and
    // changes nothing.
    const auto openFile = [this](bool fill) {
        const bool document = Udi().FieldByName(QStringLiteral("DOT_TYPE")).AsInteger() != 0;
        const QString name = Dialogs().OpenFileName(
            QStringLiteral("Открыть из файла"), document ? DocsDir() : TemplatesDir(),
            QStringLiteral("All (*);;Текстовый файл (*.rtf)"));
        if (!name.isEmpty())
            OpenDocumentFile(name, fill);
    };
    connect(OpenFileBtn, &QPushButton::clicked, this, [openFile] { openFile(true); });
    // The body's own open is the document's open without filling: it keeps the file's name too.
    if (QAction* open = Body->Command(QStringLiteral("OpenFileItem"))) {
        // Drops the handlers already connected to this command. Without it one click would run
        // both the editor's own open and the one connected below.
        disconnect(open, &QAction::triggered, nullptr, nullptr);
        open->setText(QStringLiteral("Открыть из файла без заполнения шаблонных полей..."));
        connect(open, &QAction::triggered, this, [openFile] { openFile(false); });
    }
    // The body's menu also fills it from a template of the database and fills its fields.
    if (QMenu* popup = Body->PopupMenu()) {
        QAction* pas =
            popup->addAction(QStringLiteral("Открыть шаблон из справочника базы данных..."));
        pas->setObjectName(QStringLiteral("PasItem"));
        connect(pas, &QAction::triggered, this, &TDotForm::FillByTemplate);
        QAction* fill = popup->addAction(QStringLiteral("Заполнить шаблонные поля..."));
        fill->setObjectName(QStringLiteral("FillFieldsItem"));
        connect(fill, &QAction::triggered, this, &TDotForm::FillTemplateFields);
    }
    connect(DateBtn, &QPushButton::clicked, this, [this] {
        if (!PickEditDate(DateE))
            return;
        // The picker has put its date into the edit as text, so it is parsed back and written to
        // the record at midnight, as a plain date. A cancelled picker has already returned and
        // leaves the record alone.
        const QDate date = QDate::fromString(DateE->text(), QStringLiteral("dd.MM.yyyy"));
        Udi().FieldByName(QStringLiteral("DOT_DATE")).SetValue(QDateTime(date, QTime(0, 0)));
        SetChanged(true);
    });
    // The link of a name edit changes only through its picker, which marks the change itself.

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->availableGeometry();
        // Takes 95% of the free width, capped at 1100, and 85% of the height. An area of 1920 x
        // 1040 gives 1100 x 884, and one 1024 wide gives a width of 972. The integer arithmetic
        // multiplies before it divides, so the percentage is not lost.
        resize(std::min(g.width() * 95 / 100, 1100), g.height() * 85 / 100);
    }
    LocalizeForm(this);
}

TDotForm::~TDotForm() = default;

TQuery& TDotForm::Udi()
{
    // Looks the query up by name on each call, so the form keeps no pointer of its own. The form
    // and the insert or update call that shows it use the same name and so work on the same
    // record.
    return UdiDM()->Query(kUdi);
}

void TDotForm::showEvent(QShowEvent* event)
{
    TQuery& udi = Udi();
    const double user = MainState().UserPerNo;
    // Tag 1 marks a new row. Its presets go into the record before the base showEvent runs,
    // because that call loads the controls from the record; set later, they would be missing on
    // screen.
    if (Tag == 1) {
        const double key = udi.FieldByName(QStringLiteral("DOT_NO")).AsFloat();
        udi.FieldByName(QStringLiteral("DOT_TYPE")).SetValue(NewDocumentDefaults.Type);
        udi.FieldByName(QStringLiteral("DOT_ORG_NO")).SetValue(NewDocumentDefaults.OrgNo);
        udi.FieldByName(QStringLiteral("DOT_PAT_NO")).SetValue(NewDocumentDefaults.PerNo);
        udi.FieldByName(QStringLiteral("DOT_ORD_NO")).SetValue(NewDocumentDefaults.OrdNo);
        udi.FieldByName(QStringLiteral("DOT_DATE")).SetValue(QDateTime(QDate::currentDate(), {}));
        // The number starts as the row's own key, converted to an integer first. QString::number
        // on a double keeps six significant digits, so 1234567 would become 1.23457e+06 instead of
        // 1234567.
        udi.FieldByName(QStringLiteral("DOT_NUMBER")).SetValue(QString::number(qint64(key)));
        udi.FieldByName(QStringLiteral("DOT_PER1_NO")).SetValue(user);
        udi.FieldByName(QStringLiteral("DOT_PER2_NO")).SetValue(user);
        udi.FieldByName(QStringLiteral("DOT_PAPSIZE")).SetValue(QStringLiteral("A4"));
        udi.FieldByName(QStringLiteral("DOT_ORIENTION")).SetValue(GetMes(1369));
        // Owner 0 makes the new row common. The picker lists such rows to everyone under "Общие",
        // while a private row carries its owner's key here.
        udi.FieldByName(QStringLiteral("DOT_USE_NO")).SetValue(0);
        // Tells FillByTemplate that the row is not in the database yet and has to be posted first.
        FStored = false;
    } else {
        FStored = true;
    }
    TEditorForm::showEvent(event); // loads the bound controls, clears the changed mark
    IdE->setText(udi.FieldByName(QStringLiteral("DOT_NO")).AsString());
    // The box shows the row's privacy; only the user's own click changes the owner.
    PrivateCB->setChecked(udi.FieldByName(QStringLiteral("DOT_USE_NO")).AsFloat() != 0);
    // A new row has no template yet, so the lookup is made for existing rows only. Without the
    // library module the name stays empty.
    if (Tag != 1) {
        int color = 0;
        QString name, type;
        if (TLibDM* lib = LibDM())
            lib->GetPasByNo(nullptr, color, name, type,
                            udi.FieldByName(QStringLiteral("DOT_PAS_NO")).AsFloat());
        PasE->setText(name);
    }
    ShowNames();
    // A name shown counts as a change, so that a new row with its creator is stored on OK.
    if (!OrgE->text().isEmpty() || !PerE->text().isEmpty() || !Per1E->text().isEmpty() ||
        !Per2E->text().isEmpty() || !Per3E->text().isEmpty())
        SetChanged(true);
    setWindowTitle(TemCB->isChecked() ? QStringLiteral("Шаблон документа")
                                      : QStringLiteral("Документ"));
    Body->SetPrintTitle(NameE->text());
    Body->SetFileFolder(TemCB->isChecked() ? TemplatesDir() : DocsDir());
    NameE->setFocus();
    // Has to come last. The names shown above have set the changed mark, and it is cleared here so
    // that a form opened for reading has nothing to store. The editor stays enabled to allow
    // scrolling and selecting, which is why the body is also made read-only.
    if (ReadOnly) {
        DisableFormExcept(this, {CancelBtn, Body->Editor()});
        Body->SetReadOnly(true);
        SetChanged(false);
    }
}

// Rebuilds the five name edits from the keys in the record, so the record must already hold its
// presets or stored values. A key of 0 leaves its edit empty.
void TDotForm::ShowNames()
{
    TQuery& udi = Udi();
    QString org;
    if (const double orgNo = udi.FieldByName(QStringLiteral("DOT_ORG_NO")).AsFloat(); orgNo != 0)
        org = NameOf("select ORG_NAME from ORGANIZATIONS where ORG_NO = :Key", orgNo);
    OrgE->setText(org);
    PerE->setText(PersonName(udi.FieldByName(QStringLiteral("DOT_PAT_NO")).AsFloat()));
    Per1E->setText(PersonName(udi.FieldByName(QStringLiteral("DOT_PER1_NO")).AsFloat()));
    Per2E->setText(PersonName(udi.FieldByName(QStringLiteral("DOT_PER2_NO")).AsFloat()));
    Per3E->setText(PersonName(udi.FieldByName(QStringLiteral("DOT_PER3_NO")).AsFloat()));
}

void TDotForm::AfterOk()
{
    const double user = MainState().UserPerNo;
    // The field behind "Изменил" has no picker: it gets the current user here, and in showEvent
    // for a new row. The edit is refreshed too, so the window agrees with the record.
    Udi().FieldByName(QStringLiteral("DOT_PER2_NO")).SetValue(user);
    Per2E->setText(PersonName(user));
}

void TDotForm::done(int result)
{
    // Clears the hand-over whatever the result is, so a confirmed or cancelled document cannot
    // pass its client, organisation or order on to the next new row.
    NewDocumentDefaults = TNewDocumentDefaults();
    TEditorForm::done(result);
}

void TDotForm::PrivateClick(bool checked)
{
    // Checking the box makes the current user the owner, and unchecking it writes 0. The earlier
    // owner is not remembered: if user 42 switches the box off and on again on a row owned by 17,
    // the owner becomes 42.
    Udi().FieldByName(QStringLiteral("DOT_USE_NO")).SetValue(checked ? MainState().UserPerNo : 0.0);
    SetChanged(true);
}

void TDotForm::PickOrg()
{
    TPickResult result;
    TPickRequest request;
    request.CurrentNo = Udi().FieldByName(QStringLiteral("DOT_ORG_NO")).AsFloat();
    // A cancelled picker keeps the link.
    if (!RunPicker(TPickerKind::Org, request, result))
        return;
    // The key goes to the record and the name to the edit. Both must change together, since the
    // edit is not bound and would otherwise go on showing the old organisation. The other pickers
    // below work the same way.
    Udi().FieldByName(QStringLiteral("DOT_ORG_NO")).SetValue(result.Key);
    OrgE->setText(result.Name);
    SetChanged(true);
}

void TDotForm::PickPerson()
{
    TPickResult result;
    TPickRequest request;
    // The organisation is passed to the picker as context only. Choosing a person writes
    // DOT_PAT_NO and leaves DOT_ORG_NO as it was.
    request.OrgNo = Udi().FieldByName(QStringLiteral("DOT_ORG_NO")).AsFloat();
    request.CurrentNo = Udi().FieldByName(QStringLiteral("DOT_PAT_NO")).AsFloat();
    if (!RunPicker(TPickerKind::Pat, request, result))
        return;
    Udi().FieldByName(QStringLiteral("DOT_PAT_NO")).SetValue(result.Key);
    PerE->setText(result.Name);
    SetChanged(true);
}

void TDotForm::PickCreator()
{
    TPickResult result;
    if (!RunPicker(TPickerKind::Doc, {}, result))
        return;
    Udi().FieldByName(QStringLiteral("DOT_PER1_NO")).SetValue(result.Key);
    Per1E->setText(result.Name);
    SetChanged(true);
}

void TDotForm::PickApprover()
{
    TPickResult result;
    if (!RunPicker(TPickerKind::Doc, {}, result))
        return;
    Udi().FieldByName(QStringLiteral("DOT_PER3_NO")).SetValue(result.Key);
    Per3E->setText(result.Name);
    SetChanged(true);
}

bool TDotForm::PostAndEdit()
{
    // The new row is written into the step's open transaction, so that the template's fields
    // read it; OK stores it with the rest and Cancel rolls it back.
    TQuery& udi = Udi();
    TDatabase* db = udi.Database();
    const double key = udi.FieldByName(QStringLiteral("DOT_NO")).AsFloat();
    try {
        // Store moves the controls' contents into the record before Post writes it, and Edit
        // reopens the row at once, because the form goes on changing fields afterwards. An
        // exception from any of the three skips Commit.
        TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
        Binder().Store();
        udi.Post();
        udi.Edit();
        tx.Commit();
    } catch (const EDatabaseError& e) {
        // A failure after Post can leave the query in Browse. It is put back into Edit so that the
        // user can correct the data in the open form and try again.
        if (udi.Active() && udi.State() == TQuery::TState::Browse)
            udi.Edit();
        ShowError(QStringLiteral("Запись не сохранена: ") + e.Message);
        return false;
    }
    // Set only after the commit, so that after a failure the next FillByTemplate tries to post the
    // row again.
    FStored = true;
    // A child's commit (a client or an organisation confirmed in a picker) makes the row
    // durable: Cancel then removes it, unless another user has changed it meanwhile.
    const QVariantList written = StoredDocumentRow(*db, key);
    // The step runs after this method has returned, so it captures the key and the snapshot by
    // value. It reads through the database it is handed, not through the query of the form.
    SetCancelRepair(udi, [key, written](TDatabase& on) {
        const QVariantList now = StoredDocumentRow(on, key);
        // No row means that there is nothing left to remove, for example because the rollback has
        // already taken it away.
        if (now.isEmpty())
            return;
        if (now != written)
            throw EDatabaseError(QStringLiteral(
                "документ изменен другим пользователем после его сохранения и остается в базе "
                "данных."));
        ExecSqlTextOn(QStringLiteral("delete from DOCTEMPLETS where DOT_NO = :No"), &on,
                      {{QStringLiteral("No"), key}});
    });
    return true;
}

void TDotForm::FillByTemplate()
{
    // A new row is posted first because the fields are filled by its DOT_NO. If that fails, the
    // method stops before the picker opens, and the body stays unchanged.
    if (!FStored && !PostAndEdit())
        return;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
    if (r.Ok) {
        TQuery& udi = Udi();
        udi.FieldByName(QStringLiteral("DOT_PAS_NO")).SetValue(r.Number(QStringLiteral("PAS_NO")));
        PasE->setText(r.Text(QStringLiteral("PAS_NAME")));
        Body->SetBlob(r.Values.value(QStringLiteral("PRV_VALLONG")).toByteArray());
        // The body was replaced by code and not by typing, so it is stored into the record
        // explicitly, along with the other bound controls.
        Binder().Store();
        SetChanged(true);
        Q_EMIT Body->Replaced();
    }
    // Stands outside the condition: after a cancelled pick the fields of the present body are
    // filled all the same.
    FillTemplateFields();
}

void TDotForm::FillTemplateFields()
{
    TLibDM* lib = LibDM();
    // A body that could not be read is left alone, and without the library there is nothing to
    // fill from.
    if (lib == nullptr || Body->Unreadable())
        return;
    TQuery& udi = Udi();
    // The keys come from the record and not from the name edits, so a client or organisation
    // picked a moment ago is already used, even before OK.
    lib->FillRVTemplate(Body->Editor(), udi.FieldByName(QStringLiteral("DOT_PAT_NO")).AsFloat(),
                        udi.FieldByName(QStringLiteral("DOT_ORD_NO")).AsFloat(), 0,
                        udi.FieldByName(QStringLiteral("DOT_ORG_NO")).AsFloat(), 0, 0, 0,
                        udi.FieldByName(QStringLiteral("DOT_NO")).AsFloat());
}

void TDotForm::OpenDocumentFile(const QString& fileName, bool fill)
{
    const QFileInfo info(fileName);
    // Only the last extension counts, in any letter case: act.rtf is loaded into the body, while
    // act.rtf.docx is just linked. Fields are filled only if the caller asked for it and the RTF
    // file was loaded.
    if (info.suffix().toUpper() != QLatin1String("RTF")) {
        ShowMessage(QStringLiteral(
            "В базу данных будет помещена только ссылка на файл документа, поскольку "
            "регистрируемый документ не является файлом формата RTF. Вы сможете открыть документ "
            "во внешнем редакторе с помощью команды \"Открыть во внешнем редакторе\"."));
    } else if (Body->LoadRtfFile(fileName) && fill) {
        FillTemplateFields();
    }
    SetBound(FileE, QStringLiteral("DOT_FILENAME"), fileName);
    // A name that the user has already given is kept. For a blank one only the last extension is
    // cut off, so /docs/act.v2.rtf gives act.v2.
    if (NameE->text().trimmed().isEmpty())
        SetBound(NameE, QStringLiteral("DOT_NAME"), info.completeBaseName());
}

void TDotForm::SetBound(QLineEdit* edit, const QString& field, const QString& text)
{
    edit->setText(text);
    Udi().FieldByName(field).SetValue(text);
    SetChanged(true);
}

void TDotForm::LeaveShortFileName()
{
    if (Dialogs().Question(QStringLiteral("Оставить только короткое имя файла ? (полный путь к "
                                          "файлу будет определяться настройкой \"Директория для "
                                          "хранения документов\")"),
                           QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes) != QMessageBox::Yes)
        return;
    // Keeps the part after the last slash: /docs/2024/act.rtf becomes act.rtf.
    SetBound(FileE, QStringLiteral("DOT_FILENAME"), QFileInfo(FileE->text()).fileName());
    SetBound(NameE, QStringLiteral("DOT_NAME"), QFileInfo(NameE->text()).fileName());
}

bool InsertDocument(TQuery* list, const TNewDocumentDefaults& defaults, double* newKey)
{
    // Must be set before Insert, because the form reads it when it is shown inside that call. It
    // is reset again afterwards, which also covers an insert that ends without the form being
    // closed through done.
    NewDocumentDefaults = defaults;
    const bool stored = UdiDM()->Insert(kUdi, list, EditorOf<TDotForm>(), newKey);
    NewDocumentDefaults = TNewDocumentDefaults();
    return stored;
}

bool EditDocument(TQuery* list, double key, bool readOnly)
{
    // Builds the form in its own factory instead of EditorOf, because ReadOnly has to be set
    // between creating the form and showing it: showEvent reads the flag.
    return UdiDM()->Update(
        kUdi, list, QStringLiteral("DOT_NO"),
        [readOnly]() -> std::unique_ptr<TEditorForm> {
            auto form = std::make_unique<TDotForm>();
            form->ReadOnly = readOnly;
            return form;
        },
        key);
}

// --- TDotSelForm ---------------------------------------------------------------------------------

TDotSelSql BuildDotSelSql(bool privateRows, double userPerNo, bool templates, int kind,
                          const QString& text)
{
    // Each filter adds one condition, and values travel as parameters, not as part of the text.
    // For common templates searched by name with " akt ", the conditions are owner 0 or null,
    // DOT_TYPE = 0 and UPPER(DOT_NAME) like '%AKT%'.
    TDotSelSql sql;
    sql.Text = QStringLiteral("select * from DOCTEMPLETS");
    if (privateRows) {
        sql.Text += QStringLiteral("\nwhere (DOT_USE_NO = :UserPerNo)");
        sql.Params.insert(QStringLiteral("UserPerNo"), userPerNo);
    } else {
        sql.Text += QStringLiteral("\nwhere ((DOT_USE_NO = 0) or (DOT_USE_NO is null))");
    }
    // A row without a type counts as a document, so each row falls into exactly one of the two
    // lists. A plain <> 0 would lose the null ones, since comparing null is not true in SQL.
    sql.Text += templates ? QStringLiteral("\nand (DOT_TYPE = 0)")
                          : QStringLiteral("\nand ((DOT_TYPE <> 0) or (DOT_TYPE is null))");
    // As the list always did, a kind with an empty text still hides rows without a code or name.
    if (kind == 0 || kind == 1) {
        // The code is matched in the case typed, the name in upper case on both sides. An empty
        // text gives the pattern %%, which matches any value except null; hence the rows without a
        // code or name drop out.
        sql.Text += kind == 0 ? QStringLiteral("\nand (DOT_CODE like :SchText escape '\\')")
                              : QStringLiteral("\nand (UPPER(DOT_NAME) like :SchText escape '\\')");
        sql.Params.insert(QStringLiteral("SchText"),
                          QStringLiteral("%") +
                              EscapeLike(kind == 0 ? text.trimmed() : text.trimmed().toUpper()) +
                              QStringLiteral("%"));
    }
    sql.Text += QStringLiteral("\norder by DOT_CODE");
    return sql;
}

TDotSelForm::TDotSelForm(QWidget* parent)
    : QDialog(parent), FTabQuery(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("DotSelForm"));
    setWindowTitle(QStringLiteral("Выбор шаблона"));
    SchE = Edit(this, "SchE");
    QTypeCB = new QComboBox(this);
    QTypeCB->setObjectName(QStringLiteral("QTypeCB"));
    // The order matters: the index of the chosen item is passed to BuildDotSelSql as its kind, so
    // 0 is the code, 1 the name and 2 no search. The initial choice is made before the signals are
    // connected and therefore runs no query.
    QTypeCB->addItems(
        {QStringLiteral("по коду"), QStringLiteral("по наименованию"), QStringLiteral("*")});
    QTypeCB->setCurrentIndex(1);
    SchBtn = SmallButton(this, "SchBtn", QStringLiteral("Поиск данных"), QString());
    SchBtn->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    SchBtn->setShortcut(QKeySequence(Qt::Key_F10));
    ComRB = NamedRadioButton(this, "ComRB", QStringLiteral("Общие"));
    PriRB = NamedRadioButton(this, "PriRB", QStringLiteral("Частные"));
    TemRB = NamedRadioButton(this, "TemRB", QStringLiteral("Шаблоны"));
    DocRB = NamedRadioButton(this, "DocRB", QStringLiteral("Документы"));
    QWidget* owners = ButtonPanel(this, {ComRB, PriRB});
    QWidget* kinds = ButtonPanel(this, {TemRB, DocRB});
    // Checked once each group has its own panel: siblings exclude each other.
    ComRB->setChecked(true);
    TemRB->setChecked(true);
    auto* top = new QHBoxLayout;
    top->addWidget(SchE, 1);
    top->addWidget(QTypeCB);
    top->addWidget(SchBtn);
    top->addWidget(owners);
    top->addWidget(kinds);

    // Rows as high as the style has them.
    DotG = NamedRowGrid(this, "DotG", 0);
    FModel = new TQueryModel(FTabQuery.get(), this);
    FModel->SetColumnTitle(QStringLiteral("DOT_CODE"), QStringLiteral("Код"));
    FModel->SetColumnTitle(QStringLiteral("DOT_NAME"), QStringLiteral("Наименование"));
    FModel->SetColumnTitle(QStringLiteral("DOT_FILENAME"), QStringLiteral("Файл"));
    FModel->AttachView(DotG);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DotG, 1);
    const TOkCancelButtons buttons = DotButtons(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    // Closes with 1 only if the list has a row, so OK on an empty list keeps the dialog open. The
    // choice itself is the current row of FTabQuery, which callers read from the dialog after it
    // closes.
    auto ok = [this] {
        if (FTabQuery->Active() && !FTabQuery->IsEmpty())
            done(1);
    };
    connect(OKBtn, &QPushButton::clicked, this, ok);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    connect(DotG, &QTableView::clicked, this, ok);
    connect(DotG, &QTableView::doubleClicked, this, ok);
    connect(SchBtn, &QPushButton::clicked, this, &TDotSelForm::InitRefreshQuery);
    connect(SchE, &QLineEdit::textChanged, this, &TDotSelForm::InitRefreshQuery);
    connect(QTypeCB, &QComboBox::currentIndexChanged, this, &TDotSelForm::InitRefreshQuery);
    // Switching inside a group toggles two buttons, one off and one on. Reacting only to the one
    // switched on runs the query once instead of twice.
    for (QRadioButton* rb : {ComRB, PriRB, TemRB, DocRB})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                InitRefreshQuery();
        });
    resize(640, 460);
    LocalizeForm(this);
}

TDotSelForm::~TDotSelForm() = default;

void TDotSelForm::showEvent(QShowEvent* event)
{
    ApplyGridFontStyle(this);
    // The first load of the list: the constructor sets its controls up before connecting them, so
    // nothing has been queried until now.
    InitRefreshQuery();
    SchE->setFocus();
    QDialog::showEvent(event);
}

void TDotSelForm::InitRefreshQuery()
{
    // This also runs as a slot, on each change of the search text, and an exception must not
    // escape into Qt's event loop. A failed query is therefore reported here, and the dialog stays
    // open.
    try {
        const TDotSelSql sql =
            BuildDotSelSql(PriRB->isChecked(), MainState().UserPerNo, TemRB->isChecked(),
                           QTypeCB->currentIndex(), SchE->text());
        ReopenStatement(*FTabQuery, sql.Text, sql.Params, QStringLiteral("DOT_NO"));
        ArrangeGridColumns(DotG, *FTabQuery,
                           {QStringLiteral("DOT_NAME"), QStringLiteral("DOT_CODE"),
                            QStringLiteral("DOT_FILENAME")},
                           320);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// --- openers -------------------------------------------------------------------------------------

void RegisterDocumentOpeners()
{
    RegisterRecordOpener(RecordForm::Dot, [](double key) {
        if (key != 0)
            return EditDocument(nullptr, key);
        // The hand-over of the opener (a client or an organisation card), cleared when it closes.
        TNewDocumentDefaults defaults;
        if (TUdiDM* udi = UdiDM()) {
            // A kind of 0 means that none was handed over, so the new row becomes a document, type
            // 1. A template, type 0, cannot be requested through this field.
            defaults.Type = udi->NewKind != 0 ? udi->NewKind : 1;
            defaults.OrgNo = udi->NewOrgNo;
            defaults.PerNo = udi->NewPerNo;
            defaults.OrdNo = udi->NewOrdNo;
            // Cleared as soon as the values are copied and before the editor opens, so another
            // document created while it is open does not pick up the same links.
            udi->NewKind = 0;
            udi->NewOrgNo = 0;
            udi->NewPerNo = 0;
            udi->NewOrdNo = 0;
        }
        return InsertDocument(nullptr, defaults);
    });
    RegisterRecordOpener(RecordForm::DotSel, [](double orgNo) {
        TDotSelForm form;
        // Any result other than 1, an empty list or a zero organisation changes nothing and
        // returns false. The organisation is tested after the dialog, so the list can still be
        // browsed without one.
        if (ShowModal(&form) != 1 || form.TabQuery().IsEmpty() || orgNo == 0)
            return false;
        // Writes straight to the chosen row, without the editor. The new organisation replaces the
        // one the document had, because a row holds a single DOT_ORG_NO.
        ExecSqlText(
            QStringLiteral("update DOCTEMPLETS set DOT_ORG_NO = :OrgNo where DOT_NO = :DotNo"),
            {{QStringLiteral("OrgNo"), orgNo},
             {QStringLiteral("DotNo"),
              form.TabQuery().FieldByName(QStringLiteral("DOT_NO")).Value()}});
        return true;
    });
    // The main window's "Шаблонные поля": the catalogue, to browse and maintain.
    RegisterRecordOpener(RecordForm::TmgSel, [](double) {
        TTmgSelForm form;
        return ShowModal(&form) == QDialog::Accepted;
    });
    // Returns the key of the chosen template, or 0 if the dialog was cancelled, the list was empty
    // or the parameters could not be taken from the row. The form must stay alive until
    // DotPickerParams has finished, since it reads the dialog's own query.
    SetDotPicker([](TDotParams& params) -> double {
        TDotSelForm form;
        if (ShowModal(&form) != 1 || form.TabQuery().IsEmpty())
            return 0;
        if (!DotPickerParams(form.TabQuery(), params, TemplatesDir()))
            return 0.0;
        return params.Key;
    });
}
