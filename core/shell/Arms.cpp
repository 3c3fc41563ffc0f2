/*
 * Lets an administrator maintain workplaces and the data forms granted to each. The left list
 * drives the window: a change of its current row makes ReadArmForms reread the granted forms,
 * while the list of available forms is fixed when the window is built. Commands change the
 * database first and then reread the lists from it, so the screen shows what was stored. Workplace
 * number 0 stands for "none" throughout. FViewStyle is shared by the two form lists, and new items
 * need ApplyViewStyle to match it.
 */
#include "core/shell/Arms.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/shell/UsersData.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString Q(const char* text)
{
    // The literals hold Cyrillic text as UTF-8 bytes, so the source has to stay in that encoding.
    return QString::fromUtf8(text);
}

// KeyRole holds the workplace number in ArmsL but the form index in FormsL and ArmFormsL.
// CaptionRole keeps the bare caption of a form, since the visible text may carry its index too.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int CaptionRole = Qt::UserRole + 2;

} // namespace

// The list is built on the first call and the same vector is returned from then on. Ind is the key
// handed to AddArmForm and is unrelated to the position: the second entry has 67. The window does
// not sort, so a new entry appears where it is placed here.
const std::vector<TArmFormEntry>& AvailableArmForms()
{
    static const std::vector<TArmFormEntry> forms{
        {0, "Главная форма"},
        {67, "Договоры и программы обслуживания"},
        {68, "Документы"},
        {26, "Журнал работы пользователей (аудит)"},
        {79, "Записи и обследования"},
        {22, "Запись на день"},
        {80, "Запись по дням"},
        {20, "Клиенты"},
        {73, "Комплексные обследования"},
        {70, "Контакты и задачи"},
        {74, "Контроль рабочего времени (биометрический модуль)"},
        {76, "Монитор базы данных (SQL)"},
        {78, "Общий учет и контроль стандартов"},
        {19, "Общий учет материалов"},
        {18, "Общий учет начислений и платежей"},
        {16, "Общий учет событий"},
        {17, "Общий учет услуг"},
        {14, "Организации"},
        {75, "Пакеты обмена данными"},
        {5, "Пользователи"},
        {3, "Рабочие места"},
        {23, "Расписание работы сотрудников"},
        {13, "Расчет зарплаты"},
        {62, "Редактор векторной графики"},
        {6, "Редактор документов"},
        {77, "Резервный перенос данных"},
        {63, "Служба питания"},
        {61, "Служба размещения"},
        {21, "Сотрудники и штатное расписание"},
        {32, "Справочник валют"},
        {36, "Справочник единиц измерения"},
        {39, "Справочник категорий клиентов"},
        {40, "Справочник категорий сотрудников"},
        {30, "Справочник материалов и оборудования"},
        {47, "Справочник населенных пунктов"},
        {31, "Справочник объектов работы"},
        {38, "Справочник праздников"},
        {52, "Справочник районов"},
        {33, "Справочник стандартов работ"},
        {41, "Справочник стран"},
        {43, "Справочник тарифов оплаты"},
        {42, "Справочник территорий"},
        {37, "Справочник типов документов"},
        {49, "Справочник улиц"},
        {29, "Справочник услуг"},
        {48, "Справочник участков обслуживания"},
        {28, "Справочник форм и шаблонов"},
        {34, "Справочник форм оплаты"},
        {24, "Статистика по администраторам"},
        {64, "Статистика по заселению"},
        {27, "Статистика по предприятию"},
        {72, "Статистика по рекламе"},
        {25, "Статистика по специалистам"},
        {35, "Структура организации"},
        {60, "Структура помещений"},
        {71, "Счета и записи"},
        {81, "Хранилище данных"},
    };
    return forms;
}

TArmsForm::TArmsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ArmsForm"));
    setWindowTitle(Q("Конфигурирование рабочих мест"));
    // Closing destroys the window, so a plain pointer to it kept elsewhere dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* top = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text, void (TArmsForm::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
        return b;
    };
    button("AddB", Q("&Добавить"), &TArmsForm::AddArmCommand);
    button("EditB", Q("&Изменить"), &TArmsForm::EditArmCommand);
    button("DeleteB", Q("&Удалить"), &TArmsForm::DeleteArmCommand);
    top->addStretch();
    ViewCB = new QComboBox(this);
    ViewCB->setObjectName(QStringLiteral("ViewCB"));
    ViewCB->addItems({Q("Список"), Q("Крупные значки"), Q("Таблица")});
    top->addWidget(new QLabel(Q("Вид:"), this));
    top->addWidget(ViewCB);

    ArmsL = new QListWidget(this);
    ArmsL->setObjectName(QStringLiteral("ArmsL"));
    connect(ArmsL, &QListWidget::currentRowChanged, this, [this] { ReadArmForms(); });
    connect(ArmsL, &QListWidget::itemDoubleClicked, this, [this] { EditArmCommand(); });

    FormsL = new QListWidget(this);
    FormsL->setObjectName(QStringLiteral("FormsL"));
    FormsL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const TArmFormEntry& e : AvailableArmForms()) {
        auto* item = new QListWidgetItem(QString::fromUtf8(e.Caption), FormsL);
        item->setData(KeyRole, e.Ind);
        // The caption is saved before ApplyViewStyle first rewrites the item's text.
        item->setData(CaptionRole, item->text());
    }
    ArmFormsL = new QListWidget(this);
    ArmFormsL->setObjectName(QStringLiteral("ArmFormsL"));
    ArmFormsL->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // The two buttons follow the selection of their list.
    auto* connectB = new QPushButton(Q(" Подключить к АРМ"), this);
    connectB->setObjectName(QStringLiteral("ConnectB"));
    connectB->setEnabled(false);
    connect(connectB, &QPushButton::clicked, this, &TArmsForm::ConnectForms);
    connect(FormsL, &QListWidget::itemSelectionChanged, this,
            [this, connectB] { connectB->setEnabled(!FormsL->selectedItems().isEmpty()); });
    auto* disconnectB = new QPushButton(Q(" Отключить от АРМ"), this);
    disconnectB->setObjectName(QStringLiteral("DisconnectB"));
    disconnectB->setEnabled(false);
    connect(disconnectB, &QPushButton::clicked, this, &TArmsForm::DisconnectForms);
    connect(ArmFormsL, &QListWidget::itemSelectionChanged, this, [this, disconnectB] {
        disconnectB->setEnabled(!ArmFormsL->selectedItems().isEmpty());
    });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Q("Рабочие места"), this), 0, 0);
    grid->addWidget(new QLabel(Q("Предоставленные формы данных"), this), 0, 1);
    grid->addWidget(new QLabel(Q("Доступные формы данных"), this), 0, 2);
    grid->addWidget(ArmsL, 1, 0);
    grid->addWidget(ArmFormsL, 1, 1);
    grid->addWidget(FormsL, 1, 2);
    grid->addWidget(disconnectB, 2, 1);
    grid->addWidget(connectB, 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    // Connected only after both lists exist. addItems has already moved the combo from -1 to 0,
    // and had the connection been made before that, SetViewStyle would have run on lists not yet
    // created.
    connect(ViewCB, &QComboBox::currentIndexChanged, this, &TArmsForm::SetViewStyle);
    // Has to come before Refresh, whose ReadArmForms formats the granted forms by FViewStyle.
    SetViewStyle(ListView);
    Refresh();
}

// Serves both the combo and direct calls. The style value is also the combo index, so the order of
// the combo's entries and the style constants must change together.
void TArmsForm::SetViewStyle(int style)
{
    FViewStyle = style;
    if (ViewCB->currentIndex() != style) {
        // Without the blocker, moving the combo would call this method again and style both lists
        // twice.
        const QSignalBlocker block(ViewCB);
        ViewCB->setCurrentIndex(style);
    }
    ApplyViewStyle(FormsL);
    ApplyViewStyle(ArmFormsL);
}

// Applies FViewStyle to the list and to each item it holds now. Items added later get neither icon
// nor the right text until this runs again, which is why ReadArmForms ends with it.
void TArmsForm::ApplyViewStyle(QListWidget* list)
{
    const bool icons = FViewStyle == LargeIconsView;
    list->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    list->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
    list->setWordWrap(icons);
    list->setGridSize(icons ? QSize(110, 72) : QSize());
    // Makes the items flow anew when the list is resized; Qt's default would keep the old layout.
    list->setResizeMode(QListView::Adjust);
    // Icon mode would otherwise let the user drag items about.
    list->setMovement(QListView::Static);
    // "Список" flows in columns as the space allows; "Таблица" is one row per window.
    list->setFlow(FViewStyle == ListView ? QListView::TopToBottom : QListView::LeftToRight);
    list->setWrapping(FViewStyle != TableView);
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setIcon(icon);
        const QString caption = item->data(CaptionRole).toString();
        // The text is rebuilt from the roles, never from the previous text, so switching views
        // cannot pile up prefixes. In the table view the index is padded to three places: 5 with
        // "Пользователи" gives "  5   Пользователи", and the other views restore the bare caption.
        item->setText(
            FViewStyle == TableView
                ? QStringLiteral("%1   %2").arg(item->data(KeyRole).toInt(), 3).arg(caption)
                : caption);
    }
}

// Rereads the workplaces and tries to stay on keepArmNo; 0 means the one current now. That number
// must be taken before the clear, which drops the current item.
void TArmsForm::Refresh(double keepArmNo)
{
    if (keepArmNo == 0)
        keepArmNo = CurrentArmNo();
    {
        // Keeps the clearing and filling from firing currentRowChanged, which would query the
        // forms for passing rows. The block ends with this scope, before a row is chosen.
        const QSignalBlocker block(ArmsL);
        ArmsL->clear();
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select ARM_NO, ARM_NAME from ARMS order by ARM_NAME"));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            auto* item = new QListWidgetItem(q.Fields(1).AsString(), ArmsL);
            item->setData(KeyRole, q.Fields(0).AsFloat());
        }
    }
    // A number no longer in the list selects nothing, and the first row is taken instead.
    SelectArm(keepArmNo);
    if (ArmsL->currentRow() < 0 && ArmsL->count() > 0)
        ArmsL->setCurrentRow(0);
    // Choosing a row has already read the forms through the signal, but with no workplaces at all
    // no row changes, and this call is what empties ArmFormsL.
    ReadArmForms();
}

double TArmsForm::CurrentArmNo() const
{
    const QListWidgetItem* item = ArmsL->currentItem();
    return item ? item->data(KeyRole).toDouble() : 0;
}

void TArmsForm::SelectArm(double armNo)
{
    // The numbers are doubles compared exactly, which works because both sides come unchanged from
    // the same key. Without a match the current row stays as it was.
    for (int i = 0; i < ArmsL->count(); ++i)
        if (ArmsL->item(i)->data(KeyRole).toDouble() == armNo) {
            ArmsL->setCurrentRow(i);
            return;
        }
}

void TArmsForm::ReadArmForms()
{
    // Cleared before the number is tested, so having no current workplace leaves an empty list and
    // not the forms of the previous one.
    ArmFormsL->clear();
    const double armNo = CurrentArmNo();
    if (!armNo)
        return;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select FORM_TITLE, FORM_IND from FORMS, ARMFORMS "
                            "where ARF_ARM_NO = :A and ARF_FORM_NO = FORM_NO "
                            "order by FORM_TITLE"));
    q.SetParam(QStringLiteral("A"), armNo);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const QString ind = q.Fields(1).AsString().trimmed();
        // A blank index would convert to 0, which is the key of "Главная форма", and the row would
        // pass for the main form.
        if (ind.isEmpty())
            continue;
        auto* item = new QListWidgetItem(q.Fields(0).AsString(), ArmFormsL);
        item->setData(KeyRole, ind.toInt());
        item->setData(CaptionRole, item->text());
    }
    ApplyViewStyle(ArmFormsL);
}

TArmForm::TArmForm(double armNo, const QString& name, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ArmForm"));
    setWindowTitle(Q("Рабочее место"));
    // The cast keeps large numbers readable: as a double, 1234567 would appear as 1.23457e+06. A
    // number of 0 leaves the field blank.
    IdE = new QLineEdit(armNo != 0 ? QString::number(qint64(armNo)) : QString(), this);
    IdE->setObjectName(QStringLiteral("IdE"));
    IdE->setReadOnly(true);
    NameE = new QLineEdit(name, this);
    NameE->setObjectName(QStringLiteral("NameE"));
    NameE->setMaxLength(60); // ARM_NAME
    NameE->setMinimumWidth(320);
    auto* form = new QFormLayout;
    form->addRow(Q("ID:"), IdE);
    form->addRow(Q("Наименование:"), NameE);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    OKBtn = buttons.Ok;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &TArmForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    NameE->setFocus();
    LocalizeForm(this);
}

QString TArmForm::Name() const
{
    return NameE->text().trimmed();
}

// A name of spaces alone counts as blank, since Name() trims it. accept is not called then, so the
// dialog stays open for a correction.
void TArmForm::OKBtnClick()
{
    if (Name().isEmpty()) {
        ShowWarning(Q("Следует заполнить поле Наименование"));
        NameE->setFocus();
        return;
    }
    accept();
}

namespace {

// The name of the record dialog; empty when cancelled.
QString AskArmName(QWidget* parent, double armNo, const QString& current)
{
    // OKBtnClick refuses a blank name, so callers can take an empty result as a cancel. The name
    // is copied out before the dialog goes out of scope.
    TArmForm form(armNo, current, parent);
    return ShowModal(&form) == QDialog::Accepted ? form.Name() : QString();
}

} // namespace

void TArmsForm::AddArmCommand()
{
    // The key is drawn first, so that "ID:" shows it; a cancelled dialog leaves it unused.
    const double key = NewArmKey();
    if (!key)
        return;
    const QString name = AskArmName(this, key, QString());
    if (name.trimmed().isEmpty())
        return;
    // The number AddArm returns, not the drawn key, decides which row is selected after the
    // reread.
    const double armNo = AddArm(name, key);
    Refresh(armNo);
}

void TArmsForm::EditArmCommand()
{
    const double armNo = CurrentArmNo();
    // With no current workplace, as in an empty list, the command acts as "add".
    if (!armNo) {
        AddArmCommand();
        return;
    }
    // ArmsL is never passed to ApplyViewStyle, so its item text is the bare name and can be
    // checked against the protected one. The copy also outlives the item, which Refresh deletes.
    const QString old = ArmsL->currentItem()->text();
    if (IsProtectedArmName(old)) {
        ShowWarning(Q("АРМ \"Администратор системы\" изменять нельзя"));
        return;
    }
    if (!RequireUsersAdmin())
        return;
    const QString name = AskArmName(this, armNo, old);
    // An unchanged name causes no write. The dialog's name is trimmed, so a stored name with outer
    // spaces counts as changed even if the user only presses OK.
    if (!name.trimmed().isEmpty() && name != old)
        RenameArm(armNo, name);
    // Runs after a cancel too, so changes made elsewhere show up and the same workplace stays
    // selected if it still exists.
    Refresh(armNo);
}

void TArmsForm::DeleteArmCommand()
{
    const double armNo = CurrentArmNo();
    if (!armNo)
        return;
    // The protected name is tested before the rights and the question, so nobody is asked to
    // confirm a deletion that would be refused.
    if (IsProtectedArmName(ArmsL->currentItem()->text())) {
        ShowWarning(Q("АРМ \"Администратор системы\" удалять нельзя"));
        return;
    }
    if (!RequireUsersAdmin())
        return;
    if (Dialogs().Question(Q(" Удалить АРМ и все связанные с ним данные ?"),
                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                           QMessageBox::Question) != QMessageBox::Ok)
        return;
    DeleteArm(armNo);
    // The deleted number is no longer found in the reread list, so the selection falls to the
    // first row, or to none if the list is empty.
    Refresh();
}

void TArmsForm::ConnectForms()
{
    const double armNo = CurrentArmNo();
    if (!armNo)
        return;
    for (QListWidgetItem* item : FormsL->selectedItems())
        AddArmForm(armNo, item->data(KeyRole).toInt());
    // One reread after the loop covers the whole selection and puts the new forms in title order,
    // as the query sorts them.
    ReadArmForms();
}

void TArmsForm::DisconnectForms()
{
    const double armNo = CurrentArmNo();
    if (!armNo)
        return;
    // The selection is a list of pointers to items that ReadArmForms deletes, so the reread has to
    // wait until the loop is over.
    for (QListWidgetItem* item : ArmFormsL->selectedItems())
        RemoveArmForm(armNo, item->data(KeyRole).toInt());
    ReadArmForms();
}
