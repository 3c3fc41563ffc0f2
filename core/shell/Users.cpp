/*
 * Shows the program's users in a grid, with the rights and workplaces of the current one beside
 * it, and edits them through a modal dialog. Refresh rebuilds the grid from the database and ends
 * in ReadUserDetails, which fills the rights tree and the list of granted workplaces; moving to
 * another row runs only the latter. Most actions take the key stored in the current or selected
 * rows, call a function of the data layer and then reread, so the window shows what was stored
 * rather than what was asked for. A key of 0 stands for no user throughout.
 */
#include "core/shell/Users.h"
#include "core/ui/FlowLayout.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/Pickers.h"
#include "core/shell/MainState.h"
#include "core/shell/OptForm.h"
#include "core/shell/PreData.h"
#include "core/shell/RightsTree.h"
#include "core/shell/UserRights.h"
#include "core/shell/UsersData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

#include <QHash>
#include <QSet>

namespace {

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// The key an item stands for, which differs by widget: USE_NO on a user's name cell, the function
// number on a leaf of the rights tree, ARM_NO in ArmsL and OPE_NO in UserArmsL. Group nodes of the
// tree carry none.
constexpr int KeyRole = Qt::UserRole + 1;
// The colour of the user's division, kept on the name cell so that PaintColors needs no query; 0
// means no colour.
constexpr int ColorRole = Qt::UserRole + 2;

// The columns the list may be sorted by, in the order of the grid's columns.
const char* const SortColumns[] = {"U.USE_NAME", "U.USE_CLINAME", "DIV_NAME", "POS_NAME"};

// "Name (code)", or the name alone.
QString NameAndCode(const QString& name, const QString& code)
{
    // A code of " 12 " after the name "X" gives "X (12)"; a code that is empty or only blanks
    // leaves the name alone.
    return code.trimmed().isEmpty() ? name : name + QStringLiteral(" (") + code.trimmed() + u')';
}

} // namespace

// The dialog collects the name, password and person; the caller stores them after OK. With `useNo`
// 0 there is no account yet, so everything that works on a stored user is left out or does
// nothing.
TUserForm::TUserForm(bool inserting, QWidget* parent, double useNo) : QDialog(parent), UseNo(useNo)
{
    setObjectName(QStringLiteral("UserForm"));
    setWindowTitle(Q("Пользователь"));
    auto* form = new QFormLayout(this);
    NameE = new QLineEdit(this);
    NameE->setObjectName(QStringLiteral("NameE"));
    NameE->setMaxLength(10);
    PasswordE = new QLineEdit(this);
    PasswordE->setObjectName(QStringLiteral("PasswordE"));
    PasswordE->setEchoMode(QLineEdit::Password);
    RepeatE = new QLineEdit(this);
    RepeatE->setObjectName(QStringLiteral("RepeatE"));
    RepeatE->setEchoMode(QLineEdit::Password);
    // The key is a double, and QString::number would print a large one in short form: 1234567
    // would come out as 1.23457e+06. Going through qint64 shows every digit.
    IdE = new QLineEdit(UseNo ? QString::number(qint64(UseNo)) : QString(), this);
    IdE->setObjectName(QStringLiteral("IdE"));
    IdE->setReadOnly(true);
    PersonE = new QLineEdit(this);
    PersonE->setObjectName(QStringLiteral("PersonE"));
    PersonE->setReadOnly(true);
    // A long name shows from its beginning, not its tail, and whole as the field's tip.
    connect(PersonE, &QLineEdit::textChanged, PersonE, [this](const QString& name) {
        PersonE->setCursorPosition(0);
        PersonE->setToolTip(name);
    });
    auto* pick = new QPushButton(Q("Выбор сотрудника"), this);
    pick->setObjectName(QStringLiteral("PickPersonB"));
    connect(pick, &QPushButton::clicked, this, [this] {
        TPickRequest request;
        request.CurrentNo = PerNo;
        TPickResult result;
        if (RunPicker(TPickerKind::Doc, request, result)) {
            PerNo = result.Key;
            PersonE->setText(result.Name);
            // For an existing user the staffing step runs as soon as a person is picked, not on
            // OK. For a new one there is no stored account to place yet.
            if (UseNo)
                SetByStaffing();
        }
    });
    auto* person = new QHBoxLayout;
    person->addWidget(PersonE);
    person->addWidget(pick);
    DivE = new QLineEdit(this);
    DivE->setObjectName(QStringLiteral("DivE"));
    DivE->setReadOnly(true);
    CabE = new QLineEdit(this);
    CabE->setObjectName(QStringLiteral("CabE"));
    CabE->setReadOnly(true);
    form->addRow(Q("Имя:"), NameE);
    form->addRow(inserting ? Q("Пароль:") : Q("Новый пароль:"), PasswordE);
    form->addRow(Q("Повтор пароля:"), RepeatE);
    form->addRow(Q("ID:"), IdE);
    form->addRow(Q("Сотрудник:"), person);
    form->addRow(Q("Подразделение:"), DivE);
    form->addRow(Q("Кабинет:"), CabE);
    if (!inserting) {
        auto* staffing = new QPushButton(Q("Установить по штатному расписанию"), this);
        staffing->setObjectName(QStringLiteral("StaffingB"));
        connect(staffing, &QPushButton::clicked, this, &TUserForm::SetByStaffing);
        form->addRow(staffing);
        // DivE and CabE must exist by now, because ShowPlace writes straight into them.
        ShowPlace();
    }
    if (!inserting) {
        auto* hint = new QLabel(Q("Оставьте пароль пустым, чтобы не менять его."), this);
        form->addRow(hint);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only an empty name is stopped here. The passwords are judged by CreateUser or
    // SetUserPassword once the dialog has closed, and a refusal there makes the caller show this
    // same dialog again.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (NameE->text().trimmed().isEmpty()) {
            ShowWarning(
                Q("Введите имя пользователя и пароль. Для отказа от ввода нажмите <Отмена>"));
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TUserForm::SetByStaffing()
{
    // Both keys are needed: without a stored user or a chosen person nothing is set, and the
    // fields below are merely read again.
    if (UseNo && PerNo)
        SetDivisionByStaffing(UseNo, PerNo);
    ShowPlace();
}

void TUserForm::ShowPlace()
{
    // Cleared before the query, so that a user without an OPTIONS row, or without a division or
    // cabinet, does not keep showing the previous values.
    DivE->clear();
    CabE->clear();
    if (!UseNo)
        return;
    TQuery q(&RequireMainDatabase());
    // Only the first row is used, so with several OPTIONS rows the lowest OPT_NO wins. The left
    // joins keep that row when the division or the cabinet is missing, which is why each name is
    // tested for null by itself.
    q.SetSql(QStringLiteral("select DIV_NAME, DIV_CODE, CAB_NAME, CAB_CODE from OPTIONS "
                            "left join DIVISIONS on DIV_NO = OPT_DIV_NO "
                            "left join CABINETS on CAB_NO = OPT_CAB_NO "
                            "where OPT_USE_NO = :U order by OPT_NO"));
    q.SetParam(QStringLiteral("U"), UseNo);
    q.Open();
    if (!q.Eof()) {
        if (!q.Fields(0).IsNull())
            DivE->setText(NameAndCode(q.Fields(0).AsString(), q.Fields(1).AsString()));
        if (!q.Fields(2).IsNull())
            CabE->setText(NameAndCode(q.Fields(2).AsString(), q.Fields(3).AsString()));
    }
    q.Close();
}

TUsersForm::TUsersForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UsersForm"));
    setWindowTitle(Q("Пользователи"));
    // Closing the window deletes it, so it has to be created with new and its pointer must not be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* top = new TFlowLayout; // the buttons wrap beside the navigator
    const auto button = [&](const char* name, const QString& text, void (TUsersForm::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
        return b;
    };
    button("NewB", Q("Новый пользователь.."), &TUsersForm::NewUser);
    button("EditB", Q("Изменить пользователя..."), &TUsersForm::EditUser);
    button("CopyB", Q("Копировать..."), &TUsersForm::CopyCurrentUser);
    button("DeleteB", Q("Удалить пользователя..."), &TUsersForm::DeleteCurrentUser);
    button("AttachDivB", Q("Прикрепить к выделенному подразделению"),
           &TUsersForm::AttachSelectedToDivision);
    button("DetachDivB", Q("Открепить от подразделения"), &TUsersForm::DetachSelectedFromDivision);
    button("SettingsB", Q("Настройки"), &TUsersForm::EditUserSettings)
        ->setToolTip(Q("Частные настройки пользователя"));
    ColorCB = new QCheckBox(Q("Цвет"), this);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    // Switching the colours only repaints the rows from the stored ColorRole values; the list is
    // not read again.
    connect(ColorCB, &QCheckBox::toggled, this, &TUsersForm::PaintColors);
    top->addWidget(ColorCB);

    NoPasswordL = new QLabel(this);
    NoPasswordL->setObjectName(QStringLiteral("NoPasswordL"));
    NoPasswordL->setWordWrap(true);
    QPalette red = NoPasswordL->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    NoPasswordL->setPalette(red);
    NoPasswordL->hide();

    UsersG = new QTableWidget(0, 4, this);
    UsersG->setObjectName(QStringLiteral("UsersG"));
    UsersG->setHorizontalHeaderLabels({Q("Имя"), Q("Персона"), Q("Подразделение"), Q("Должность")});
    UsersG->setSelectionBehavior(QAbstractItemView::SelectRows);
    UsersG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    UsersG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UsersG->horizontalHeader()->setStretchLastSection(true);
    UsersG->verticalHeader()->hide();
    // Each move to another row rereads the rights and workplaces. Refresh blocks this signal while
    // it fills the grid and calls ReadUserDetails itself.
    connect(UsersG, &QTableWidget::currentCellChanged, this, [this] { ReadUserDetails(); });
    connect(UsersG, &QTableWidget::cellDoubleClicked, this, [this] { EditUser(); });
    UsersG->horizontalHeader()->setSectionsClickable(true);
    UsersG->horizontalHeader()->setSortIndicatorShown(true);
    UsersG->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    connect(UsersG->horizontalHeader(), &QHeaderView::sectionClicked, this, &TUsersForm::SortBy);

    RightsPanel = new QWidget(this);
    RightsPanel->setObjectName(QStringLiteral("RightsPanel"));
    auto* rights = new QVBoxLayout(RightsPanel);
    RightsL = new QLabel(RightsPanel);
    rights->addWidget(RightsL);
    RightsTree = new QTreeWidget(RightsPanel);
    RightsTree->setObjectName(QStringLiteral("RightsTree"));
    RightsTree->setHeaderLabels({Q("Права и ограничения"), Q("Код")});
    // Group nodes by their full path, so that leaves naming the same group share one node and
    // equal captions under different parents stay apart.
    QHash<QString, QTreeWidgetItem*> groups;
    // Walks the path from the top and creates what is missing: "A/B" looks up "A", then "A/B"
    // beneath it, and returns the node of "B". A later "A/C" finds "A" in the hash and adds only
    // "C".
    const auto groupItem = [&](const QString& path) {
        QTreeWidgetItem* parentItem = nullptr;
        QString sofar;
        for (const QString& part : path.split(u'/')) {
            sofar += (sofar.isEmpty() ? QString() : QStringLiteral("/")) + part;
            // A reference into the hash: a path not seen yet yields a null entry, and the
            // assignment below stores the new node there.
            QTreeWidgetItem*& item = groups[sofar];
            if (!item) {
                item =
                    parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(RightsTree);
                item->setText(0, part);
            }
            parentItem = item;
        }
        return parentItem;
    };
    for (const TRightsLeaf& leaf : RightsTreeLeaves()) {
        auto* item = new QTreeWidgetItem(groupItem(QString::fromUtf8(leaf.Group)));
        item->setText(0, QString::fromUtf8(leaf.Caption));
        item->setText(1, QString::number(leaf.FunNo));
        // This value is what tells a right from a group; ReadUserDetails and ToggleRight skip
        // nodes without it.
        item->setData(0, KeyRole, leaf.FunNo);
        item->setCheckState(0, Qt::Unchecked);
        // The box shows what is stored; a right is granted or removed only by a double click or
        // "Предоставить / отменить", so a click on the box itself changes nothing.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // The names of the rights are shown whole (the tree scrolls sideways where the pane is
    // narrow: many begin alike and differ only at their end); the code column keeps the width of
    // its numbers. The whole name is the leaf's tool tip too.
    RightsTree->header()->setStretchLastSection(false);
    RightsTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (QTreeWidgetItemIterator it(RightsTree); *it; ++it)
        (*it)->setToolTip(0, (*it)->text(0));
    FitRightsColumn();
    // The column width is computed from the font, so eventFilter has to hear when the tree's font
    // changes.
    RightsTree->installEventFilter(this);
    connect(RightsTree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ToggleRight(item); });
    rights->addWidget(RightsTree);
    auto* toggle = new QPushButton(Q("Предоставить / отменить"), RightsPanel);
    toggle->setObjectName(QStringLiteral("ToggleRightB"));
    // Nothing may be current in the tree; ToggleRight accepts the null pointer and returns.
    connect(toggle, &QPushButton::clicked, this,
            [this] { ToggleRight(RightsTree->currentItem()); });
    rights->addWidget(toggle);

    auto* arms = new QWidget(this);
    auto* armsLayout = new QVBoxLayout(arms);
    armsLayout->addWidget(new QLabel(Q("Доступные рабочие места"), arms));
    ArmsL = new QListWidget(arms);
    ArmsL->setObjectName(QStringLiteral("ArmsL"));
    ArmsL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    armsLayout->addWidget(ArmsL);
    auto* connectB = new QPushButton(Q("Подключить"), arms);
    connectB->setObjectName(QStringLiteral("ConnectB"));
    connect(connectB, &QPushButton::clicked, this, &TUsersForm::ConnectSelected);
    auto* disconnectB = new QPushButton(Q("Отключить"), arms);
    disconnectB->setObjectName(QStringLiteral("DisconnectB"));
    connect(disconnectB, &QPushButton::clicked, this, &TUsersForm::DisconnectSelected);
    auto* armButtons = new QHBoxLayout;
    armButtons->addWidget(connectB);
    armButtons->addWidget(disconnectB);
    armsLayout->addLayout(armButtons);
    armsLayout->addWidget(new QLabel(Q("Предоставленные рабочие места"), arms));
    UserArmsL = new QListWidget(arms);
    UserArmsL->setObjectName(QStringLiteral("UserArmsL"));
    UserArmsL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    armsLayout->addWidget(UserArmsL);

    auto* split = new QSplitter(this);
    split->addWidget(UsersG);
    split->addWidget(RightsPanel);
    split->addWidget(arms);
    split->setStretchFactor(1, 2);
    split->setSizes({420, 560, 300});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(NoPasswordL);
    layout->addWidget(split, 1); // the lists take the height the buttons leave

    // The rights are shown to the administrator and to whoever holds "Доступ к функциям и
    // ограничениям"; changing them is the administrator's alone (UsersData.h).
    RightsPanel->setVisible(IsAdmin || HasUserFunction(100073));
    // The first fill comes last, because Refresh and ReadUserDetails write into the grid, the
    // label, the tree and both lists.
    Refresh();
}

// Makes the name column as wide as its widest node: indentation for each level, the check box with
// a margin, and the text. With an indentation of 20, a box of 16 + 12 and a text of 200, a node on
// the third level needs 60 + 28 + 200 = 288 pixels.
void TUsersForm::FitRightsColumn()
{
    int nameWidth = 0;
    const int box = RightsTree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12;
    for (QTreeWidgetItemIterator it(RightsTree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        // Counting starts at 1, so a top-level node is given one step of indentation too.
        int depth = 1;
        for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent())
            ++depth;
        // Measured over every node, the collapsed ones too.
        nameWidth =
            std::max(nameWidth, depth * RightsTree->indentation() + box +
                                    RightsTree->fontMetrics().horizontalAdvance(item->text(0)));
    }
    RightsTree->header()->resizeSection(0, nameWidth);
}

bool TUsersForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RightsTree && event->type() == QEvent::FontChange)
        FitRightsColumn();
    // The event is only observed: the base class's answer is passed on, so the tree still handles
    // its own font change.
    return QWidget::eventFilter(watched, event);
}

void TUsersForm::Refresh(double keepUseNo)
{
    // Without a key the current user is kept. It has to be read here, before the rows that hold it
    // are removed.
    if (keepUseNo == 0)
        keepUseNo = CurrentUseNo();
    // Left joins throughout, so that a user without settings, division, person or position still
    // yields a row.
    QString tables = QStringLiteral("from USERS U left join OPTIONS on OPT_USE_NO = U.USE_NO "
                                    "left join DIVISIONS on DIV_NO = OPT_DIV_NO "
                                    "left join POSPER on PRP_PER_NO = U.USE_PER_NO "
                                    "left join POSITIONS on POS_NO = PRP_POS_NO");
    const TSqlFilter div = MainDivFilter(QStringLiteral("OPT_DIV_NO"));
    QStringList lines{
        QStringLiteral("select U.USE_NO, U.USE_NAME, U.USE_CLINAME, DIV_NAME, POS_NAME, DIV_COLOR, "
                       "case when coalesce(trim(U.USE_PASSWORD), '') = '' then 1 else 0 end "
                       "as NO_PASSWORD"),
        tables + div.Tables, QStringLiteral("where (1 = 1)")};
    QVariantMap params;
    div.ApplyTo(lines, params);
    // The order comes after the filter's lines, since SQL wants it last. USE_NO breaks ties, so
    // that users with equal names or divisions do not change places between two refreshes.
    lines << QStringLiteral("order by ") + FOrder + QStringLiteral(", U.USE_NO");
    TQuery q(&RequireMainDatabase());
    q.SetSql(lines.join(u'\n'));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    // Holds until the method returns. Otherwise setting the current cell would run
    // ReadUserDetails, with its queries, in the middle of the rebuild and once more at the end.
    const QSignalBlocker block(UsersG);
    UsersG->setRowCount(0);
    QSet<double> seen; // a person with several positions is listed once
    QStringList withoutPassword;
    const bool admin = AdministratorLoggedIn();
    for (; !q.Eof(); q.Next()) {
        const double no = q.Fields(0).AsFloat();
        // The joins repeat a user for every position or OPTIONS row. The first row in the chosen
        // order is kept, so that one decides which division and position are shown.
        if (seen.contains(no))
            continue;
        seen.insert(no);
        const int row = UsersG->rowCount();
        UsersG->insertRow(row);
        // Field 0 is the key, so grid column c takes field c + 1.
        for (int c = 0; c < 4; ++c)
            UsersG->setItem(row, c, new QTableWidgetItem(q.Fields(c + 1).AsString()));
        QTableWidgetItem* name = UsersG->item(row, 0);
        name->setData(KeyRole, no);
        name->setData(ColorRole, q.Fields(5).IsNull() ? 0 : q.Fields(5).AsInteger());
        // Accounts without a password are marked for the administrator alone. The query counts a
        // null and a password of blanks as missing as well, and for anybody else the list stays
        // empty and the red line hidden.
        if (admin && q.Fields(6).AsInteger() != 0) {
            withoutPassword << name->text().trimmed();
            name->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
            name->setToolTip(Q("Пароль не задан: войти под этим именем нельзя."));
        }
    }
    q.Close();
    // Names, persons and divisions shown whole, as their header captions are (the grid font
    // included).
    FitColumnsToContents(UsersG);
    NoPasswordL->setText(Q("Пароль не задан (войти нельзя, задайте пароль): ") +
                         withoutPassword.join(QStringLiteral(", ")));
    NoPasswordL->setVisible(!withoutPassword.isEmpty());
    // The cells are new and have no background yet, so the colours must be applied again after
    // every rebuild.
    PaintColors();
    // The user may be gone, deleted or outside the division filter; then no row is current and the
    // first one is taken, if there is one.
    SelectUser(keepUseNo);
    if (UsersG->currentRow() < 0 && UsersG->rowCount() > 0)
        UsersG->setCurrentCell(0, 0);

    ArmsL->clear();
    TQuery arms(&RequireMainDatabase());
    arms.SetSql(QStringLiteral("select ARM_NO, ARM_NAME from ARMS order by ARM_NAME"));
    arms.Open();
    for (; !arms.Eof(); arms.Next()) {
        auto* item = new QListWidgetItem(arms.Fields(1).AsString(), ArmsL);
        item->setData(KeyRole, arms.Fields(0).AsFloat());
    }
    // Called directly because the grid's signals are still blocked; it also clears the details
    // when the list is empty.
    ReadUserDetails();
}

double TUsersForm::CurrentUseNo() const
{
    const int row = UsersG->currentRow();
    return row >= 0 && UsersG->item(row, 0) ? UsersG->item(row, 0)->data(KeyRole).toDouble() : 0;
}

// When no row has this key the current cell is left as it was; Refresh relies on that to fall back
// to the first row.
void TUsersForm::SelectUser(double useNo)
{
    for (int row = 0; row < UsersG->rowCount(); ++row)
        if (UsersG->item(row, 0)->data(KeyRole).toDouble() == useNo) {
            UsersG->setCurrentCell(row, 0);
            return;
        }
}

// Reads the current user's rights and workplaces from the database each time. With no current user
// the queries are skipped, all boxes are unchecked and the workplace list is emptied.
void TUsersForm::ReadUserDetails()
{
    const double useNo = CurrentUseNo();
    const QString name = useNo ? UsersG->item(UsersG->currentRow(), 0)->text() : QString();
    RightsL->setText(Q("Права и ограничения пользователя <") + name + QStringLiteral(">"));
    QSet<int> held;
    if (useNo) {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select USF_FUN_NO from USEFUNS where USF_USE_NO = :U"));
        q.SetParam(QStringLiteral("U"), useNo);
        q.Open();
        for (; !q.Eof(); q.Next())
            held.insert(q.Fields(0).AsInteger());
    }
    for (QTreeWidgetItemIterator it(RightsTree); *it; ++it)
        if ((*it)->data(0, KeyRole).isValid())
            (*it)->setCheckState(0, held.contains((*it)->data(0, KeyRole).toInt()) ? Qt::Checked
                                                                                   : Qt::Unchecked);
    UserArmsL->clear();
    if (useNo) {
        TQuery q(&RequireMainDatabase());
        q.SetSql(QStringLiteral("select OPE_NO, ARM_NAME from ARMS, OPERATORS "
                                "where OPE_USE_NO = :U and OPE_ARM_NO = ARM_NO order by ARM_NAME"));
        q.SetParam(QStringLiteral("U"), useNo);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            auto* item = new QListWidgetItem(q.Fields(1).AsString(), UserArmsL);
            // The key is that of the grant (OPE_NO), not of the workplace, because
            // DisconnectWorkplaces takes grants.
            item->setData(KeyRole, q.Fields(0).AsFloat());
        }
    }
}

void TUsersForm::NewUser()
{
    if (!RequireUsersAdmin())
        return;
    // The new account's key is drawn first, so that "ID:" shows it; a cancelled dialog leaves it
    // unused.
    const double key = NewUserKey();
    // The form's own UseNo stays 0 and the drawn key is only shown as text, so picking a person
    // does not start the staffing step for an account that does not exist yet.
    TUserForm form(true, this);
    form.IdE->setText(QString::number(qint64(key)));
    // CreateUser returns 0 when no account was made. The same form is then shown again with
    // everything typed still in it, until it succeeds or is cancelled.
    while (ShowModal(&form) == QDialog::Accepted) {
        const double no = CreateUser(form.NameE->text(), form.PasswordE->text(),
                                     form.RepeatE->text(), form.PerNo, form.PersonE->text(), key);
        if (no) {
            Refresh(no);
            return;
        }
    }
}

void TUsersForm::EditUser()
{
    const double useNo = CurrentUseNo();
    if (!useNo)
        return;
    const QString name = UsersG->item(UsersG->currentRow(), 0)->text();
    if (!RequireUsersAdmin())
        return;
    TUserForm form(false, this, useNo);
    form.PerNo = SelectFloat(QStringLiteral("select USE_PER_NO from USERS where USE_NO = :U"),
                             {{QStringLiteral("U"), useNo}});
    form.NameE->setText(name);
    // The administrator's account is recognised by its name, so that name cannot be edited.
    form.NameE->setEnabled(!IsAdminName(name));
    form.PersonE->setText(UsersG->item(UsersG->currentRow(), 1)->text());
    // Name, password and person are stored in this order. A refused step goes on with the loop,
    // which reopens the dialog with its entries, and the later steps wait for the next OK.
    while (ShowModal(&form) == QDialog::Accepted) {
        const QString typed = form.NameE->text().trimmed();
        if (typed != name && !RenameUser(useNo, typed))
            continue;
        // Both fields empty means the password stays. If just one is filled, SetUserPassword still
        // gets the pair to judge.
        if ((!form.PasswordE->text().isEmpty() || !form.RepeatE->text().isEmpty()) &&
            !SetUserPassword(useNo, form.PasswordE->text(), form.RepeatE->text()))
            continue;
        // With no person chosen, the stored person and display name are left untouched.
        if (form.PerNo != 0)
            ExecSqlText(QStringLiteral("update USERS set USE_PER_NO = :P, USE_CLINAME = :N "
                                       "where USE_NO = :U"),
                        {{QStringLiteral("P"), form.PerNo},
                         {QStringLiteral("N"), form.PersonE->text()},
                         {QStringLiteral("U"), useNo}});
        break;
    }
    // Runs after Cancel too, because the staffing button and the choice of a person act while the
    // dialog is still open.
    Refresh(useNo);
}

void TUsersForm::CopyCurrentUser()
{
    const double useNo = CurrentUseNo();
    if (!useNo || !RequireUsersAdmin())
        return;
    const QString name = UsersG->item(UsersG->currentRow(), 0)->text();
    if (!AskYesNo(
            Q("Вы хотите создать нового пользователя, взяв за основу настройки пользователя <") +
            name + QStringLiteral(">?")))
        return;
    const double copy = CopyUser(useNo);
    // The copy becomes the current row; when CopyUser returned 0, the source user stays current.
    Refresh(copy ? copy : useNo);
}

void TUsersForm::DeleteCurrentUser()
{
    const double useNo = CurrentUseNo();
    if (!useNo)
        return;
    const QString name = UsersG->item(UsersG->currentRow(), 0)->text();
    // Tested before the rights and the question, so the system account is refused for everybody.
    if (IsAdminName(name)) {
        ShowWarning(Q("Удаление системного пользователя %1 запрещено").arg(name));
        return;
    }
    if (!RequireUsersAdmin())
        return;
    if (!AskYesNo(Q("Удалить пользователя <") + name + Q("> и связанные с ним настройки ?")))
        return;
    DeleteUser(useNo);
    // The grid still holds the deleted key when Refresh reads it; the key is not found in the new
    // list, so the first row becomes current.
    Refresh();
}

void TUsersForm::ToggleRight(QTreeWidgetItem* leaf)
{
    const double useNo = CurrentUseNo();
    if (!leaf || !useNo || !leaf->data(0, KeyRole).isValid())
        return;
    const int funNo = leaf->data(0, KeyRole).toInt();
    // The box holds the state last read from the database, so it tells whether the right is to be
    // removed or granted.
    if (leaf->checkState(0) == Qt::Checked)
        RemoveRight(useNo, funNo);
    else
        GrantRight(useNo, funNo, leaf->text(0));
    // Reread instead of flipping the box, so that it changes only if the right really did.
    ReadUserDetails();
}

void TUsersForm::ConnectSelected()
{
    const double useNo = CurrentUseNo();
    if (!useNo)
        return;
    for (QListWidgetItem* item : ArmsL->selectedItems())
        ConnectWorkplace(useNo, item->data(KeyRole).toDouble());
    ReadUserDetails();
}

void TUsersForm::DisconnectSelected()
{
    // The keys are collected first and handed over in one call, so an empty selection ends here
    // without touching the database.
    QList<double> opeNos;
    for (QListWidgetItem* item : UserArmsL->selectedItems())
        opeNos << item->data(KeyRole).toDouble();
    if (opeNos.isEmpty())
        return;
    DisconnectWorkplaces(opeNos);
    ReadUserDetails();
}

QList<double> TUsersForm::SelectedUseNos() const
{
    QList<double> keys;
    for (int row : SelectedRowsInOrder(UsersG))
        keys << UsersG->item(row, 0)->data(KeyRole).toDouble();
    return keys;
}

void TUsersForm::AttachSelectedToDivision()
{
    const QList<double> keys = SelectedUseNos();
    // The question is asked only when users are selected; an empty list goes on to
    // AttachUsersToDivision without it.
    if (!keys.isEmpty() && !AskYesNo(Q("Прикрепить выделенных пользователей к подразделению <") +
                                     NavigatorState().CurDivName + QStringLiteral(">?")))
        return;
    AttachUsersToDivision(keys, NavigatorState().CurDivNo);
    Refresh();
}

void TUsersForm::DetachSelectedFromDivision()
{
    const QList<double> keys = SelectedUseNos();
    if (!keys.isEmpty() && !AskYesNo(Q("Открепить выделенных пользователей от подразделения <") +
                                     NavigatorState().CurDivName + QStringLiteral(">?")))
        return;
    DetachUsersFromDivision(keys);
    Refresh();
}

void TUsersForm::SortBy(int column)
{
    // The column is an index into SortColumns, whose constants are the only text this method puts
    // into the order clause; a column outside the table is ignored.
    if (column < 0 || column >= int(std::size(SortColumns)))
        return;
    FOrder = QLatin1String(SortColumns[column]);
    // A click on the header makes Qt flip its arrow, but the list is always sorted ascending, so
    // the arrow is set back.
    UsersG->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    Refresh();
}

void TUsersForm::PaintColors()
{
    const bool on = ColorCB->isChecked();
    for (int row = 0; row < UsersG->rowCount(); ++row) {
        // The stored colour is the system's BGR number.
        const int c = UsersG->item(row, 0)->data(ColorRole).toInt();
        // The lowest byte is red: 0xFF8000 gives red 0, green 128, blue 255. A stored 0 counts as
        // no colour, not as black, and the empty brush restores the normal background.
        const QBrush brush =
            on && c != 0 ? QBrush(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) : QBrush();
        for (int col = 0; col < UsersG->columnCount(); ++col)
            if (QTableWidgetItem* item = UsersG->item(row, col))
                item->setBackground(brush);
    }
}

void TUsersForm::EditUserSettings()
{
    const double useNo = CurrentUseNo();
    if (!useNo || !RequireUsersAdmin())
        return;
    try {
        // The settings module of the session when there is one (it reloads the logged-in user's
        // own row afterwards); otherwise one of its own for this edit.
        std::unique_ptr<TPreDM> own;
        TPreDM* pre = PreDM();
        if (!pre) {
            own = std::make_unique<TPreDM>(&RequireMainDatabase());
            pre = own.get();
        }
        // The user must be set before EditOpt, as the module is told in no other way here whose
        // settings are meant.
        pre->OptUserNo = useNo;
        pre->EditOpt([pre] { return std::unique_ptr<TEditorForm>(new TOptForm(*pre)); });
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
    }
    // Reached after a database error as well, so the list shows the stored state either way.
    Refresh(useNo);
}
