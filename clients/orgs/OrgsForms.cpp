// The organisations window, its groups, the picker and the window openers.
#include "clients/orgs/OrgsForms.h"

#include "clients/orgs/Currencies.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/EditorFill.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"

#include <QCheckBox>
#include <QPointer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

// Compares the code exactly, case included. Any other profile, an empty one too, gets TOrcForm, so
// the result is never empty.
QString OrderFormByProfile(const QString& profileCode)
{
    if (profileCode == QStringLiteral("KARVELIN"))
        return QStringLiteral("TOrvForm");
    if (profileCode == QStringLiteral("KARVDENT"))
        return QStringLiteral("TOrdForm");
    return QStringLiteral("TOrcForm");
}

// Only type 100 depends on the profile: with "KARVDENT" it gives TOrdForm, with an unknown profile
// TOrcForm. Types 101, 102 and 105 fix the form whatever the profile, and a type not listed falls
// back to TOrcForm.
QString OrderFormByType(int ordType, const QString& profileCode)
{
    switch (ordType) {
    case 100:
        return OrderFormByProfile(profileCode);
    case 101:
        return QStringLiteral("TOrvForm");
    case 102:
        return QStringLiteral("TOrdForm");
    case 105:
        return QStringLiteral("TOrsForm");
    default:
        return QStringLiteral("TOrcForm");
    }
}

// One text for the whole process, written through the returned reference. InsertOrg and the
// picker's NewOrg set it just before RunOrgCard, so a value left from an earlier call lasts until
// one of them overwrites it.
QString& NewOrgName()
{
    static QString name;
    return name;
}

// Shared in the same way as NewOrgName, but read after the card: InsertOrg takes from it the name
// for its question about the group, because the user may have typed another name than the one
// searched for.
QString& LastOrgName()
{
    static QString name;
    return name;
}

// --- grid ----------------------------------------------------------------------------------------

namespace {

// The rows of a grid under other column titles (a short grid of the same list).
class TTitledRows : public QIdentityProxyModel
{
public:
    // Titles are keyed by the upper-case field name, while headerData looks them up with the name
    // just as the query gives it, so the match relies on the query reporting its fields in upper
    // case.
    TTitledRows(TQuery* query, const std::vector<std::pair<QString, QString>>& columns,
                QObject* parent)
        : QIdentityProxyModel(parent), FQuery(query)
    {
        for (const auto& [field, title] : columns)
            FTitles.insert(field.toUpper(), title);
    }
    // An identity proxy keeps the column numbers of its source, so the section is also the field
    // index in the query. A field without a title of its own falls through to the title set on the
    // shared model, and so do other roles and the vertical header.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString field = FQuery->FieldName(section);
            if (FTitles.contains(field))
                return FTitles.value(field);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    // Borrowed from the TOrgGrid that owns the query; it must outlive this model.
    TQuery* FQuery;
    QHash<QString, QString> FTitles;
};

// Draws the cells of a grid as the grid says they look.
class TLookDelegate : public QStyledItemDelegate
{
public:
    TLookDelegate(const TOrgGrid* grid, QObject* parent) : QStyledItemDelegate(parent), FGrid(grid)
    {}

protected:
    // Serves the main view and the extra views alike: their proxy keeps rows and columns in place,
    // so the index can be handed to the grid as a position in the query.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call has to come first: it fills option->text, which CellText hands back
        // unchanged for fields without a format, and it would overwrite colours set earlier.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = FGrid->CellText(index.row(), index.column(), option->text);
        const QColor text = FGrid->CellTextColour(index.column());
        // An invalid colour means "no opinion", so the style's own text colour stays.
        // QPalette::Text covers unselected cells; a selected row is normally drawn with the
        // highlight colours.
        if (text.isValid())
            option->palette.setColor(QPalette::Text, text);
        const QColor row = FGrid->RowColour(index.row());
        if (row.isValid())
            option->backgroundBrush = row;
    }

private:
    const TOrgGrid* FGrid;
};

} // namespace

// Replaces the earlier set instead of adding to it. Names are stored in upper case because
// CellText compares them with the query's field names without folding case.
void TOrgGrid::SetMoneyFields(const QStringList& fields)
{
    FLook.Money.clear();
    for (const QString& f : fields)
        FLook.Money << f.toUpper();
}

void TOrgGrid::SetRedFields(const QStringList& fields)
{
    FLook.Red.clear();
    for (const QString& f : fields)
        FLook.Red << f.toUpper();
}

// The condition is kept and asked again at each painting, not once here. That is why a tick box
// can switch the colours on and off with a mere repaint of the view and no reload.
void TOrgGrid::SetRowColourField(const QString& field, std::function<bool()> when)
{
    FLook.RowColour = field.toUpper();
    FLook.RowColourOn = std::move(when);
}

// Clicking a header sets the sort text and then calls reload, so the reload already sees the new
// order. Starting from "ORG_NAME", a click on that column gives "ORG_NAME DESC", the next one
// "ORG_NAME" again, and a click on another column starts it ascending. Each call adds one more
// connection, so call it once per grid.
void TOrgGrid::SetSortable(const QString& initialSort, std::function<void()> reload)
{
    FSort = initialSort;
    connect(View->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, reload = std::move(reload)](int section) {
                // Only a column of the list's own result, named as a plain identifier.
                const QString field = FQuery->FieldName(section);
                // A column name cannot be bound as a parameter, so only a plain identifier may
                // become part of the sort text. A click on a computed column with any other name
                // is ignored and the order stays.
                if (field.isEmpty() || !TDatabase::IsIdentifier(field))
                    return;
                // A sort over several columns never counts as the same column: with "A DESC, B"
                // the first word is A, but the comma makes a click on A start again with plain
                // ascending A.
                const bool same =
                    FSort.section(u' ', 0, 0).compare(field, Qt::CaseInsensitive) == 0 &&
                    !FSort.contains(u',');
                const bool descending = same && !FSort.endsWith(QStringLiteral(" DESC"));
                FSort = field + (descending ? QStringLiteral(" DESC") : QString());
                try {
                    reload();
                } catch (const EDatabaseError& e) {
                    ShowError(e.Message);
                }
            });
}

void TOrgGrid::SetDateFormat(const QString& field, const QString& format)
{
    FLook.DateFormats.insert(field.toUpper(), format);
}

// The date format is looked at first, then money; the rest is returned as shown. Both formats
// start from the query's raw value, not from the shown text. A null or invalid date gives an empty
// cell; a null sum is empty too, while zero shows as "0.00" and 1234.5 as "1234.50", with a point
// whatever the locale.
QString TOrgGrid::CellText(int row, int column, const QString& shown) const
{
    const QString field = FQuery->FieldName(column);
    if (FLook.DateFormats.contains(field)) {
        const QDateTime v = FQuery->Value(row, column).toDateTime();
        return v.isValid() ? v.toString(FLook.DateFormats.value(field)) : QString();
    }
    if (!FLook.Money.contains(field))
        return shown;
    const QVariant v = FQuery->Value(row, column);
    return v.isNull() ? QString() : QString::asprintf("%.2f", v.toDouble());
}

QColor TOrgGrid::CellTextColour(int column) const
{
    return FLook.Red.contains(FQuery->FieldName(column)) ? QColor(Qt::red) : QColor();
}

// Gives an invalid colour, which the delegate skips, when no field is set, the condition is
// missing or false, the field is not in the result, or the value is 0. Zero therefore means "not
// coloured" and cannot stand for black.
QColor TOrgGrid::RowColour(int row) const
{
    if (FLook.RowColour.isEmpty() || !FLook.RowColourOn || !FLook.RowColourOn())
        return {};
    const int col = FQuery->FindFieldIndex(FLook.RowColour);
    const qint64 colour = col < 0 ? 0 : qint64(FQuery->Value(row, col).toDouble());
    // Only the low 24 bits carry the colour, with red in the lowest byte: 255 is pure red. The
    // mask also makes a negative number usable: -16777211 becomes 5.
    return colour == 0 ? QColor() : ColorRefToQColor(TColorRef(colour & 0xFFFFFF));
}

// The grid is a helper object, not a widget: the caller puts View into a layout, and both have the
// given parent. The query belongs to the grid and the model only points to it. Nothing is read
// here; the rows come with the first Open.
TOrgGrid::TOrgGrid(QWidget* parent, const QString& name, const QString& keyField,
                   std::vector<std::pair<QString, QString>> columns)
    : QObject(parent), View(new QTableView(parent)), KeyField(keyField),
      FQuery(std::make_unique<TQuery>(&RequireMainDatabase())),
      FModel(new TQueryModel(FQuery.get(), this)), FColumns(std::move(columns))
{
    View->setObjectName(name);
    View->setModel(FModel);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->verticalHeader()->setDefaultSectionSize(20);
    View->verticalHeader()->hide();
    FModel->AttachView(View);
    View->setItemDelegate(new TLookDelegate(this, View));
    for (const auto& [field, title] : FColumns)
        FModel->SetColumnTitle(field, title);
    // setModel gives the view a new selection model, so this connection has to follow it; made
    // earlier, it would listen to the wrong object or to none.
    connect(View->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Q_EMIT CurrentChanged(); });
}

TOrgGrid::~TOrgGrid() = default;

// Reloads the rows and tries to stay on the same record. CurrentChanged is emitted at the end even
// if the same record is current again, so listeners refresh what depends on the row after each
// load. A database error is not caught here but left to the caller.
void TOrgGrid::Open(const QString& sql, const QVariantMap& params)
{
    // Read before Close, after which there is no current row to ask. 0 means there was none, and
    // then nothing is looked for.
    const double key = CurrentKey();
    FQuery->Close();
    // Parameters of the last statement are dropped first, because the new one may have fewer: the
    // project parameter of the group list, for example, is present only while a project is set.
    FQuery->ClearParams();
    FQuery->SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        FQuery->SetParam(it.key(), it.value());
    FQuery->Open();
    if (key != 0)
        FQuery->Locate(KeyField, key);
    // The columns can be laid out only now, as their positions depend on the result just opened.
    // It is repeated at each Open because another statement may return the fields in another
    // order.
    LayOut(View, FColumns, false);
    for (const TExtraView& extra : FExtra)
        LayOut(extra.View, extra.Columns, true);
    FollowQuery(FQuery->CurrentRow());
    Q_EMIT CurrentChanged();
}

// Hides all columns, then shows the listed ones in the order of the list; a listed field that the
// result lacks is skipped. Fields such as a colour can thus be in the result for the grid's own
// use without being seen.
void TOrgGrid::LayOut(QTableView* view, const std::vector<std::pair<QString, QString>>& columns,
                      bool stretchLast)
{
    QHeaderView* header = view->horizontalHeader();
    for (int c = 0; c < FModel->columnCount(); ++c)
        view->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& [field, title] : columns) {
        const int logical = FQuery->FindFieldIndex(field);
        if (logical < 0)
            continue;
        view->setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
        // A named stretch field wins. Otherwise the first shown column stretches, or the last one
        // with stretchLast. visual has already been raised by moveSection's argument, so it is 1
        // for the first column, and for the last of three listed columns, all found, it is 3.
        const bool stretch = !FStretchField.isEmpty() ? field == FStretchField
                             : stretchLast            ? visual == int(columns.size())
                                                      : visual == 1;
        header->setSectionResizeMode(logical, stretch ? QHeaderView::Stretch
                                                      : QHeaderView::ResizeToContents);
    }
}

// Adds a second view over the same query, with its own columns and titles but one common current
// record. Call it before or after Open. The proxy and the delegate belong to the new view.
QTableView* TOrgGrid::AddView(QWidget* parent, const QString& name,
                              std::vector<std::pair<QString, QString>> columns)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    auto* titled = new TTitledRows(FQuery.get(), columns, view);
    titled->setSourceModel(FModel);
    view->setModel(titled);
    view->setItemDelegate(new TLookDelegate(this, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->hide();
    // columns may be moved away only here, after TTitledRows has copied its titles from it. From
    // now on FExtra holds the list, and later layouts take it from there.
    FExtra.push_back({view, titled, std::move(columns)});
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // FFollowing marks a change that came from the code and not from the user. Without
                // this test, moving the query would move the views, which would move the query
                // again.
                if (FFollowing || !current.isValid() || !FQuery->Active())
                    return;
                // The main view follows the query and tells of the change.
                FFollowing = true;
                // View rows count from 0 and query records from 1, so row 4 is record 5. The flag
                // is up during the move, so the query's own signal is ignored, and FollowQuery
                // then brings the other extra views along.
                FQuery->SetRecNo(current.row() + 1);
                FFollowing = false;
                FollowQuery(current.row());
            });
    // Covers moves that start elsewhere, such as a click in the main view or a Locate: the extra
    // views then go to the same row.
    connect(FQuery.get(), &TQuery::CurrentChanged, this, [this](int row) {
        if (!FFollowing)
            FollowQuery(row);
    });
    // On an open query nobody would lay out this view before the next Open, so it is done at once.
    if (FQuery->Active())
        LayOut(view, FExtra.back().Columns, true);
    return view;
}

// Puts the extra views on the given row, counted from 0. A row out of range, such as -1 for no
// record, leaves them as they are. A nested call returns at once, since setCurrentIndex triggers
// the handlers that call this.
void TOrgGrid::FollowQuery(int row)
{
    if (FFollowing)
        return;
    FFollowing = true;
    for (const TExtraView& extra : FExtra) {
        if (row >= 0 && row < extra.Model->rowCount()) {
            const QModelIndex at = extra.View->currentIndex();
            // Only the row follows; the column the user stood on in that view is kept.
            extra.View->setCurrentIndex(extra.Model->index(row, at.isValid() ? at.column() : 0));
        }
    }
    FFollowing = false;
}

// A query not yet opened counts as empty, so the readers below can be called before the first Open
// and give 0, an invalid value or an empty list.
bool TOrgGrid::IsEmpty()
{
    return !FQuery->Active() || FQuery->IsEmpty();
}

int TOrgGrid::Count()
{
    return IsEmpty() ? 0 : FQuery->RecordCount();
}

// 0 stands for "no current record"; callers such as CutOrgs and PasteOrgs therefore take a group
// key of 0 or less as no group.
double TOrgGrid::CurrentKey()
{
    return IsEmpty() ? 0 : FQuery->FieldByName(KeyField).AsFloat();
}

// An unknown field is treated like an empty grid: an invalid QVariant, which turns into an empty
// string or 0 when converted.
QVariant TOrgGrid::Current(const QString& field)
{
    return IsEmpty() || !FQuery->HasField(field) ? QVariant() : FQuery->FieldByName(field).Value();
}

// Goes through SelectedRefs with the key field in place of the name, so both give the same rows in
// the same order.
QList<double> TOrgGrid::SelectedKeys(bool currentWhenNone)
{
    QList<double> keys;
    for (const TOrgRef& r : SelectedRefs(KeyField, currentWhenNone))
        keys << r.OrgNo;
    return keys;
}

// Reads the selected rows by moving the query's cursor to each in turn and puts it back
// afterwards, so the current record is the same before and after.
QList<TOrgRef> TOrgGrid::SelectedRefs(const QString& nameField, bool currentWhenNone)
{
    QList<TOrgRef> refs;
    if (IsEmpty())
        return refs;
    const int keep = FQuery->RecNo();
    QList<int> rows = SelectedRowsInOrder(View);
    // The rows come in the order of selection; sorting makes the result follow the list from top
    // to bottom.
    std::sort(rows.begin(), rows.end());
    // With nothing selected the current record can stand in. RecNo counts from 1 and rows from 0:
    // record 5 is added as row 4 and reached again below as SetRecNo(5). With currentWhenNone
    // false the result is empty instead.
    if (rows.isEmpty() && currentWhenNone)
        rows << keep - 1;
    for (int row : rows) {
        FQuery->SetRecNo(row + 1);
        refs << TOrgRef{FQuery->FieldByName(KeyField).AsFloat(),
                        FQuery->FieldByName(nameField).AsString()};
    }
    if (keep > 0)
        FQuery->SetRecNo(keep);
    return refs;
}

// --- the group editor ----------------------------------------------------------------------------

std::unique_ptr<TEditorForm> MakeOrgListForm(TQuery& udi)
{
    using K = TDictEditField::TKind;
    // The same editor serves new and existing groups: InsertGroup and UpdateGroup pass this
    // function as a factory, with the query FUdiOli it is to edit. The name is the only required
    // field; the code may stay empty.
    TDictEditorDef e;
    e.FormName = QStringLiteral("OrgListForm");
    e.Caption = QStringLiteral("Список организаций");
    e.Fields = {{QStringLiteral("Наименование:"), QStringLiteral("OLI_NAME"), K::Text, 128},
                {QStringLiteral("Код:"), QStringLiteral("OLI_CODE"), K::Text, 10},
                {QStringLiteral("ID:"), QStringLiteral("OLI_NO"), K::Key}};
    e.Required = {QStringLiteral("OLI_NAME")};
    e.RequiredMessage =
        QStringLiteral("Введите наименование. Для отказа от ввода нажмите \"Отмена\"");
    e.Flow = TDictOkFlow::StoreIfChanged;
    e.FocusField = QStringLiteral("OLI_NAME");
    return std::unique_ptr<TEditorForm>(new TDictEditor(e, udi));
}

// --- the organisations window --------------------------------------------------------------------

TOrgsForm::TOrgsForm(QWidget* parent)
    : QWidget(parent), FUdiOrg(std::make_unique<TQuery>(&RequireMainDatabase())),
      FUdiOli(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("OrgsForm"));
    setWindowTitle(QStringLiteral("Организации"));
    // Both statements fetch a single record by UdiNo for the editors. They are separate from the
    // list queries, so editing a record does not disturb the rows on show.
    FUdiOrg->SetSql(QStringLiteral("select * from ORGANIZATIONS where ORG_NO = :UdiNo"));
    FUdiOli->SetSql(QStringLiteral("select * from ORGLISTS where OLI_NO = :UdiNo"));
    // Read once, for captions and enabled states only. Each write asks for the right again through
    // OrgWriteRefused, so the commands left enabled for a read-only user are refused there.
    const bool readOnly = HasUserFunction(OrgRight::ReadOnly);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const auto button = [this, top](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        top->addWidget(b);
        return b;
    };
    InsBtn =
        button("InsBtn", QStringLiteral("Добавить"), QStringLiteral("Вставить новую организацию"));
    // A read-only user keeps this button, since the card is also the way to look at an
    // organisation; only its caption changes.
    UpdBtn = button("UpdBtn", readOnly ? QStringLiteral("Просмотреть") : QStringLiteral("Изменить"),
                    QStringLiteral("Открыть карту организации для редактирования"));
    DelBtn = button("DelBtn", QStringLiteral("Удалить"), QStringLiteral("Удалить организацию"));
    CutBtn = button("CutBtn", QStringLiteral("Вырезать"),
                    QStringLiteral("Вырезать - исключить выделенную запись из группы и/или взять "
                                   "в буфер обмена для переноса в другую группу"));
    CopyBtn = button("CopyBtn", QStringLiteral("Копировать"),
                     QStringLiteral("Копировать - взять выделенную запись в буфер обмена для "
                                    "копирования, переноса или прикрепления к другой группе"));
    PasteBtn = button("PasteBtn", QStringLiteral("Вставить"),
                      QStringLiteral("Вставить - включить запись из буфера обмена в выделенную "
                                     "группу"));
    GroupCB = new QCheckBox(QStringLiteral("По группе:"), this);
    GroupCB->setObjectName(QStringLiteral("GroupCB"));
    GroupCB->setToolTip(QStringLiteral("Показывать клиентов по выделенному списку"));
    top->addWidget(GroupCB);
    GroupL = new QLabel(this);
    top->addWidget(GroupL);
    ColorCB = new QCheckBox(QStringLiteral("Выделять цветом"), this);
    ColorCB->setObjectName(QStringLiteral("ColorCB"));
    ColorCB->setToolTip(QStringLiteral("Выделять цветом отделения"));
    ColorCB->setChecked(true);
    top->addWidget(ColorCB);
    top->addStretch();
    layout->addLayout(top);
    InsBtn->setEnabled(!readOnly);
    DelBtn->setEnabled(!readOnly);

    auto* search = new QHBoxLayout;
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // The order of the items must be that of TOrgsMode, because Filter casts the index straight to
    // the enum: "по коду" is index 2 and so TOrgsMode::Code.
    ModeCB->addItems({QStringLiteral("по наименованию"), QStringLiteral("по PIN"),
                      QStringLiteral("по коду"), QStringLiteral("по телефону 1"),
                      QStringLiteral("по телефону 2")});
    OrgCB = new QCheckBox(QStringLiteral("Организации"), this);
    InsCB = new QCheckBox(QStringLiteral("Страховые компании"), this);
    FamCB = new QCheckBox(QStringLiteral("Семьи"), this);
    BlackCB = new QCheckBox(QStringLiteral("+"), this);
    BlackCB->setObjectName(QStringLiteral("BlackCB"));
    // Users with the right see the box and start with it ticked. For the others it is both hidden
    // and unticked, so Filter gives ShowHidden as false for them.
    BlackCB->setVisible(HasUserFunction(OrgRight::ShowHidden));
    BlackCB->setChecked(HasUserFunction(OrgRight::ShowHidden));
    AutoGroupCB = new QCheckBox(
        QStringLiteral("Устанавливать фильтр \"По группе\" по клику на группе автоматически "),
        this);
    AutoGroupCB->setChecked(true);
    WordStartCB = new QCheckBox(QStringLiteral("Контекстный поиск от начала слова"), this);
    auto* refresh = new QPushButton(QStringLiteral("Обновить список   F10"), this);
    auto* help = new QPushButton(QStringLiteral("Помощь"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    connect(help, &QPushButton::clicked, this,
            [] { ShowMessage(QStringLiteral("Справочная система в этой версии недоступна.")); });
    search->addWidget(SearchE, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{ModeCB, OrgCB, InsCB, FamCB, BlackCB,
                                                      WordStartCB, refresh, help})
        search->addWidget(w);
    layout->addLayout(search);
    auto* options = new QHBoxLayout;
    options->addWidget(AutoGroupCB);
    options->addStretch();
    layout->addLayout(options);

    auto* split = new QSplitter(this);
    auto* left = new QWidget(split);
    auto* leftL = new QVBoxLayout(left);
    leftL->setContentsMargins(0, 0, 0, 0);
    CaptionL = new QLabel(left);
    CaptionL->setObjectName(QStringLiteral("CaptionL"));
    Orgs = new TOrgGrid(left, QStringLiteral("OrgsGrid"), QStringLiteral("ORG_NO"),
                        {{QStringLiteral("ORG_NAME"), QStringLiteral("Наименование")},
                         {QStringLiteral("ORG_CODE"), QStringLiteral("Код")},
                         {QStringLiteral("SETT_NAME"), QStringLiteral("Город")},
                         {QStringLiteral("ORG_ADDRESS1"), QStringLiteral("Адрес")},
                         {QStringLiteral("ORG_PHONE1"), QStringLiteral("Телефон")},
                         {QStringLiteral("ORG_TYPE"), QStringLiteral("Тип")},
                         {QStringLiteral("ORG_NO"), QStringLiteral("PIN")},
                         {QStringLiteral("ORG_SALDO_RUB"), QStringLiteral("S, руб.")},
                         {QStringLiteral("ORG_SALDO_USD"), QStringLiteral("S, USD")}});
    Orgs->View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Orgs->SetMoneyFields({QStringLiteral("ORG_SALDO_RUB"), QStringLiteral("ORG_SALDO_USD")});
    Orgs->SetRedFields({QStringLiteral("ORG_TYPE")});
    // The box is asked while the rows are painted, so the toggle connected next has only to
    // repaint the viewport; the query is not run again.
    Orgs->SetRowColourField(QStringLiteral("ORG_COLOR"), [this] { return ColorCB->isChecked(); });
    connect(ColorCB, &QCheckBox::toggled, this, [this] { Orgs->View->viewport()->update(); });
    leftL->addWidget(CaptionL);
    leftL->addWidget(Orgs->View);
    auto* right = new QWidget(split);
    auto* rightL = new QVBoxLayout(right);
    rightL->setContentsMargins(0, 0, 0, 0);
    GroupsCaptionL = new QLabel(right);
    auto* groupButtons = new QHBoxLayout;
    InsGroupBtn = new QPushButton(QStringLiteral("Новый список"), right);
    UpdGroupBtn = new QPushButton(QStringLiteral("Изменить"), right);
    DelGroupBtn = new QPushButton(QStringLiteral("Удалить список"), right);
    for (QPushButton* b : {InsGroupBtn, UpdGroupBtn, DelGroupBtn})
        groupButtons->addWidget(b);
    Groups = new TOrgGrid(right, QStringLiteral("GroupsGrid"), QStringLiteral("OLI_NO"),
                          {{QStringLiteral("OLI_NAME"), QStringLiteral("Наименование")},
                           {QStringLiteral("OLI_CODE"), QStringLiteral("N")}});
    Groups->View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rightL->addWidget(GroupsCaptionL);
    rightL->addLayout(groupButtons);
    rightL->addWidget(Groups->View);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // Every command tells a database failure instead of letting it reach the event loop.
    const auto guarded = [](auto f) {
        // The wrapper takes no arguments, so it fits signals with and without them: Qt drops those
        // the slot does not accept. f is copied into it, as the connection outlives the
        // constructor. Only EDatabaseError is caught.
        return [f] {
            try {
                f();
            } catch (const EDatabaseError& e) {
                ShowError(e.Message);
            }
        };
    };
    connect(InsBtn, &QPushButton::clicked, this, guarded([this] { InsertOrg(); }));
    connect(UpdBtn, &QPushButton::clicked, this, guarded([this] { UpdateOrg(); }));
    connect(DelBtn, &QPushButton::clicked, this, guarded([this] { DeleteOrg(); }));
    connect(CutBtn, &QPushButton::clicked, this, guarded([this] { CutOrgs(); }));
    connect(CopyBtn, &QPushButton::clicked, this, guarded([this] { CopyOrgs(); }));
    connect(PasteBtn, &QPushButton::clicked, this, guarded([this] { PasteOrgs(); }));
    connect(InsGroupBtn, &QPushButton::clicked, this, guarded([this] { InsertGroup(); }));
    connect(UpdGroupBtn, &QPushButton::clicked, this, guarded([this] { UpdateGroup(); }));
    connect(DelGroupBtn, &QPushButton::clicked, this, guarded([this] { DeleteGroup(); }));
    // Groups go first, because the organisations statement reads the current group from that grid.
    connect(refresh, &QPushButton::clicked, this, guarded([this] {
                RefreshGroups();
                RefreshOrgs();
            }));
    connect(Orgs->View, &QTableView::doubleClicked, this, guarded([this] { UpdateOrg(); }));
    connect(Groups->View, &QTableView::doubleClicked, this, guarded([this] { UpdateGroup(); }));
    // The signals are connected only after the boxes and the mode list have their initial values,
    // so building the window runs no query. From here on each typed character or changed box
    // reloads the list.
    connect(SearchE, &QLineEdit::textChanged, this, guarded([this] { RefreshOrgs(); }));
    connect(ModeCB, &QComboBox::currentIndexChanged, this, guarded([this] { RefreshOrgs(); }));
    for (QCheckBox* box : {OrgCB, InsCB, FamCB, BlackCB, GroupCB, WordStartCB})
        connect(box, &QCheckBox::toggled, this, guarded([this] { RefreshOrgs(); }));
    // Ticking the box fires its toggled signal, and that reloads the organisations. Once it is
    // ticked, a click on another group reloads through CurrentChanged instead, so nothing more is
    // needed here.
    connect(Groups->View, &QTableView::clicked, this, [this] {
        if (AutoGroupCB->isChecked() && !GroupCB->isChecked())
            GroupCB->setChecked(true);
    });
    // The RTF editor follows the current organisation, and its record buttons step this list.
    connect(Orgs, &TOrgGrid::CurrentChanged, this, [this] {
        TTemplateContext keys;
        keys.OrgNo = Orgs->IsEmpty() ? 0 : Orgs->CurrentKey();
        RefillTemplateEditor(keys);
    });
    // The registered function can outlive the window, hence the QPointer: after the window is gone
    // it gives false instead of touching a deleted form. 32 is the number under which
    // RegisterOrgWindows registers this window.
    RegisterRecordStepper(32, [form = QPointer<TOrgsForm>(this)](int delta) {
        return form && StepListRecord(form->Orgs->Query(), delta);
    });
    // Fires on a move to another group and at the end of each Open of the group grid. With the
    // filter ticked, reloading the groups therefore reloads the organisations as well.
    connect(Groups, &TOrgGrid::CurrentChanged, this, guarded([this] {
                GroupsCaptionL->setText(QStringLiteral("Группы - ") +
                                        QString::number(Groups->Count()));
                if (GroupCB->isChecked())
                    RefreshOrgs();
            }));
    // Sorts by the clicked column: a first click ascending, a second one descending, a third
    // ascending again. From "ORG_CODE" a click on the same column gives "ORG_CODE DESC". FSort
    // reaches the statement through Filter.
    connect(
        Orgs->View->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            const QString field = Orgs->Query().FieldName(section);
            QString dir;
            if (FSort.section(u' ', 0, 0) == field)
                dir = FSort.endsWith(QStringLiteral(" DESC")) ? QString() : QStringLiteral(" DESC");
            FSort = field + dir;
            try {
                RefreshOrgs();
            } catch (const EDatabaseError& e) {
                ShowError(e.Message);
            }
        });

    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("&Добавить"), this, guarded([this] { InsertOrg(); }))
        ->setEnabled(!readOnly);
    menu->addAction(readOnly ? QStringLiteral("&Просмотреть") : QStringLiteral("&Изменить"), this,
                    guarded([this] { UpdateOrg(); }));
    menu->addAction(QStringLiteral("&Удалить"), this, guarded([this] { DeleteOrg(); }))
        ->setEnabled(!readOnly);
    menu->addAction(QStringLiteral("&Включить в группу"), this,
                    guarded([this] { IncludeInGroup(); }));
    menu->addAction(QStringLiteral("&Исключить из группы"), this,
                    guarded([this] { ExcludeFromGroup(); }));
    menu->addAction(QStringLiteral("Выделить все"), Orgs->View, &QTableView::selectAll);
    Orgs->View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Orgs->View, &QWidget::customContextMenuRequested, this,
            [menu, this](const QPoint& p) { menu->popup(Orgs->View->mapToGlobal(p)); });
    auto* groupMenu = new QMenu(this);
    groupMenu->addAction(QStringLiteral("&Включить в проект"), this,
                         guarded([this] { IncludeGroupsInProject(); }));
    groupMenu->addAction(QStringLiteral("&Исключить из проекта"), this,
                         guarded([this] { ExcludeGroupsFromProject(); }));
    Groups->View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Groups->View, &QWidget::customContextMenuRequested, this,
            [groupMenu, this](const QPoint& p) { groupMenu->popup(Groups->View->mapToGlobal(p)); });
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

TOrgsForm::~TOrgsForm() = default;

// The lists are loaded at the first showing, not in the constructor, and not again when the window
// is hidden and shown. ProjectNo must be set by then for the first group list to be limited to the
// project.
void TOrgsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (FirstTime(FShown)) {
        try {
            RefreshGroups();
            RefreshOrgs();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    }
}

// F10 reloads the organisations only, while the button with the same key in its caption reloads
// the groups too. Other keys go on to the base class.
void TOrgsForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        RefreshOrgs();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Collects the state of the controls without changing anything. A mode box with no current item
// (-1) counts as the first mode, the search by name.
TOrgsFilter TOrgsForm::Filter() const
{
    TOrgsFilter f;
    f.Text = SearchE->text();
    f.Mode = TOrgsMode(ModeCB->currentIndex() < 0 ? 0 : ModeCB->currentIndex());
    f.Org = OrgCB->isChecked();
    f.Ins = InsCB->isChecked();
    f.Fam = FamCB->isChecked();
    f.ShowHidden = BlackCB->isChecked();
    f.FromWordStart = WordStartCB->isChecked();
    // -1 switches the group filter off. A ticked box with no current group gives 0, which is not
    // below 0, so the filter stays on, for group number 0.
    f.GroupNo = GroupCB->isChecked() ? Groups->CurrentKey() : -1;
    f.Sort = FSort;
    return f;
}

// Called after any change that can alter the list. The current organisation is kept by Open when
// it is still in the result. With the filter on, the caption has the group's name in capitals and
// the count, such as "Организации - БАНКИ - 12".
void TOrgsForm::RefreshOrgs()
{
    const TDictSql sql = BuildOrgsSql(Filter());
    Orgs->Open(sql.Text, sql.Params);
    const QString count = QString::number(Orgs->Count());
    const QString group = Groups->Current(QStringLiteral("OLI_NAME")).toString();
    GroupL->setText(GroupCB->isChecked() ? group : QString());
    CaptionL->setText(GroupCB->isChecked() ? QStringLiteral("Организации - ") + group.toUpper() +
                                                 QStringLiteral(" - ") + count
                                           : QStringLiteral("Организации - ") + count);
}

void TOrgsForm::RefreshGroups()
{
    QString sql = QStringLiteral("select * from ORGLISTS");
    QVariantMap params;
    // With a project set, the list holds only the groups linked to it through OLICNT. A group just
    // created is therefore missing until its link is written, which InsertGroup offers to do.
    if (ProjectNo > 0) {
        sql += QStringLiteral(", OLICNT where (OCN_OLI_NO = OLI_NO) and (OCN_CNT_NO = :CntNo)");
        params.insert(QStringLiteral("CntNo"), ProjectNo);
    }
    sql += QStringLiteral(" order by OLI_CODE, OLI_NAME");
    Groups->Open(sql, params);
    GroupsCaptionL->setText(QStringLiteral("Группы - ") + QString::number(Groups->Count()));
}

// Checks the right, reminds the user to look for a duplicate, runs the card, offers the current
// group and shows the new record. A refusal, a No to the reminder or a cancelled card ends it with
// false; a No to the group question does not, as the organisation is already stored.
bool TOrgsForm::InsertOrg()
{
    if (OrgWriteRefused())
        return false;
    NewOrgName() = SearchE->text();
    if (!AskYesNo(QStringLiteral("НАПОМИНАНИЕ: Перед добавлением НОВОЙ ОРГАНИЗАЦИИ рекомендуем "
                                 "предварительно проверить, что такой ОРГАНИЗАЦИИ еще нет в базе "
                                 "данных. Продолжить работу? ")))
        return false;
    double key = 0;
    // No list and the key 0 ask for a new record; its number comes back in key and is needed for
    // the membership and for finding the row.
    if (!RunOrgCard(*FUdiOrg, nullptr, 0, &key))
        return false;
    // While the list is filtered by group, a new organisation would not be seen in it without a
    // membership, so it is offered here. The record has just been made, so it cannot be a member
    // yet and no check for an existing pair is needed.
    if (GroupCB->isChecked() && Groups->CurrentKey() > 0) {
        const QString group = Groups->Current(QStringLiteral("OLI_NAME")).toString();
        if (AskYesNo(QStringLiteral("Включить организацию <") + LastOrgName() +
                     QStringLiteral("> в список <") + group + QStringLiteral("> ?")))
            ExecSqlText(
                QStringLiteral("insert into ORGLIS (OIL_OLI_NO, OIL_ORG_NO) values "
                               "(:OliNo, :OrgNo)"),
                {{QStringLiteral("OliNo"), Groups->CurrentKey()}, {QStringLiteral("OrgNo"), key}});
    }
    RefreshOrgs();
    // RefreshOrgs returns to the record that was current before, so the new one has to be looked
    // up after it.
    Orgs->Query().Locate(QStringLiteral("ORG_NO"), key);
    return true;
}

// Does not ask OrgWriteRefused, because a read-only user comes this way to view the card. The list
// is reloaded even when nothing was stored; the result tells whether it was.
bool TOrgsForm::UpdateOrg()
{
    if (Orgs->IsEmpty())
        return false;
    const bool stored = RunOrgCard(*FUdiOrg, &Orgs->Query(), Orgs->CurrentKey());
    RefreshOrgs();
    return stored;
}

// A key of 0 is turned away, as CurrentKey gives the same value for "no record". The question to
// the user and the checks for references are inside DeleteOrganisation; false covers a refusal
// there too.
bool TOrgsForm::DeleteOrg()
{
    if (Orgs->IsEmpty() || Orgs->CurrentKey() == 0)
        return false;
    if (!DeleteOrganisation(Orgs->CurrentKey()))
        return false;
    // Must come before RefreshOrgs: that one keeps whichever record is current, and the deleted
    // one can no longer be found. RefreshOrgs then also brings the captions up to date.
    ReopenAtPrior(&Orgs->Query(), QStringLiteral("ORG_NO"));
    RefreshOrgs();
    return true;
}

// Keeps keys only, so names are read afresh when needed. Each copy replaces the one before; on an
// empty list the user is warned and the stored keys stay as they were.
void TOrgsForm::CopyOrgs()
{
    if (Orgs->IsEmpty()) {
        ShowWarning(QStringLiteral("Список для выполнения действия пуст"));
        return;
    }
    Clipboard = Orgs->SelectedKeys();
}

// Makes sure the list shows the group just changed, with one reload either way. Ticking the box
// reloads through its signal; a box already ticked sends none, so the reload is called directly.
void TOrgsForm::CheckGroupFilter()
{
    if (!GroupCB->isChecked())
        GroupCB->setChecked(true); // reloads
    else
        RefreshOrgs();
}

// The copy is made before the question, so the keys are ready to paste even after a No. Without a
// current group, Cut does no more than Copy.
void TOrgsForm::CutOrgs()
{
    CopyOrgs();
    if (Clipboard.isEmpty())
        return;
    const double group = Groups->CurrentKey();
    if (group <= 0)
        return;
    const QString name = Groups->Current(QStringLiteral("OLI_NAME")).toString();
    if (!AskYesNo(QStringLiteral("Исключить выделенные организации из группы <") + name +
                  QStringLiteral("> ?")))
        return;
    // false stops ExcludeOrgsFromGroup from asking again, as the question was put just above.
    ExcludeOrgsFromGroup(group, name, Clipboard, false);
    CheckGroupFilter();
}

// The clipboard is not emptied, so the same organisations can be pasted into several groups one
// after another. The list turns to the group only while the automatic filter is ticked.
void TOrgsForm::PasteOrgs()
{
    const double group = Groups->CurrentKey();
    if (group <= 0)
        return;
    PasteOrgsIntoGroup(group, Groups->Current(QStringLiteral("OLI_NAME")).toString(), Clipboard);
    if (AutoGroupCB->isChecked())
        CheckGroupFilter();
}

// Takes only rows really selected; false keeps the current row from standing in for an empty
// selection. Names go along because pairs that already exist are reported. With nothing written
// the list is left alone.
int TOrgsForm::IncludeInGroup()
{
    const int done = IncludeOrgsInGroup(Groups->CurrentKey(),
                                        Groups->Current(QStringLiteral("OLI_NAME")).toString(),
                                        Orgs->SelectedRefs(QStringLiteral("ORG_NAME"), false));
    if (done > 0)
        CheckGroupFilter();
    return done;
}

// Unlike CutOrgs it leaves ask at its default of true, so the question comes from
// ExcludeOrgsFromGroup. The clipboard is not touched.
int TOrgsForm::ExcludeFromGroup()
{
    const int done = ExcludeOrgsFromGroup(Groups->CurrentKey(),
                                          Groups->Current(QStringLiteral("OLI_NAME")).toString(),
                                          Orgs->SelectedKeys(false));
    if (done > 0)
        CheckGroupFilter();
    return done;
}

bool TOrgsForm::InsertGroup()
{
    if (OrgWriteRefused())
        return false;
    double key = 0;
    TQuery& udi = *FUdiOli;
    // The new number is drawn from the sequence OLI_NO_SEQ and returned in key. The form is passed
    // as a factory, so the helper decides when to build it.
    const bool stored = InsertViaFormKey(
        udi, nullptr, QStringLiteral("OLI_NO_SEQ"), QStringLiteral("OLI_NO"),
        [&udi] { return MakeOrgListForm(udi); }, &RequireMainDatabase(), key);
    if (!stored)
        return false;
    RefreshGroups();
    Groups->Query().Locate(QStringLiteral("OLI_NO"), key);
    if (ProjectNo > 0 && AskYesNo(QStringLiteral("Включить созданную группу в проект <") +
                                  ProjectNumber + QStringLiteral("> ?"))) {
        ExecSqlText(QStringLiteral("insert into OLICNT (OCN_CNT_NO, OCN_OLI_NO) values (:CntNo, "
                                   ":OliNo)"),
                    {{QStringLiteral("CntNo"), ProjectNo}, {QStringLiteral("OliNo"), key}});
        // The project's list is a join with OLICNT, so the group can show up only after the link
        // has been inserted; the reload above came too early for that.
        RefreshGroups();
    }
    return true;
}

bool TOrgsForm::UpdateGroup()
{
    // The order matters for the user: on an empty list nothing happens, and the read-only message
    // appears only when there is a group to change.
    if (Groups->IsEmpty() || OrgWriteRefused())
        return false;
    TQuery& udi = *FUdiOli;
    return UpdateViaFormKey(
        udi, &Groups->Query(), &RequireMainDatabase(), QStringLiteral("OLI_NO"),
        [&udi] { return MakeOrgListForm(udi); }, Groups->CurrentKey());
}

// DeleteOrgGroup asks and also removes the memberships. Both lists are reloaded, since the
// organisations would otherwise follow only while the group filter is ticked.
bool TOrgsForm::DeleteGroup()
{
    if (Groups->IsEmpty() || !DeleteOrgGroup(Groups->CurrentKey()))
        return false;
    RefreshGroups();
    RefreshOrgs();
    return true;
}

int TOrgsForm::IncludeGroupsInProject()
{
    // The leading :: is required: inside the class the bare name finds this member, which takes no
    // arguments, and the call would not compile.
    const int done = ::IncludeGroupsInProject(
        ProjectNo, ProjectNumber, Groups->SelectedRefs(QStringLiteral("OLI_NAME"), false));
    if (done > 0)
        RefreshGroups();
    return done;
}

int TOrgsForm::ExcludeGroupsFromProject()
{
    const int done =
        ::ExcludeGroupsFromProject(ProjectNo, ProjectNumber, Groups->SelectedKeys(false));
    // Within a project the groups just excluded no longer belong in the list, so it is read again;
    // after 0 pairs there is nothing to update.
    if (done > 0)
        RefreshGroups();
    return done;
}

// --- the picker ----------------------------------------------------------------------------------

TOrgSelForm::TOrgSelForm(QWidget* parent)
    : QDialog(parent), FUdi(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("OrgSelForm"));
    setWindowTitle(QStringLiteral("Выбор организации"));
    resize(560, 480);
    FUdi->SetSql(QStringLiteral("select * from ORGANIZATIONS where ORG_NO = :UdiNo"));
    auto* layout = new QVBoxLayout(this);
    auto* search = new QHBoxLayout;
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    ModeCB = new QComboBox(this);
    ModeCB->setObjectName(QStringLiteral("ModeCB"));
    // Refresh reads the positions: 1 is the PIN and 2 the code, anything else the name. The
    // message numbers are therefore not in ascending order, and sorting them would swap two modes.
    ModeCB->addItems({GetMes(1265), GetMes(1267), GetMes(1266)});
    auto* find = new QPushButton(QStringLiteral("Поиск"), this);
    find->setToolTip(QStringLiteral("Поиск   F10"));
    search->addWidget(SearchE, 1);
    search->addWidget(ModeCB);
    search->addWidget(find);
    layout->addLayout(search);
    Grid = new TOrgGrid(this, QStringLiteral("OrgSelGrid"), QStringLiteral("ORG_NO"),
                        {{QStringLiteral("ORG_NAME"), QStringLiteral("Организация")},
                         {QStringLiteral("ORG_NO"), QStringLiteral("PIN")}});
    layout->addWidget(Grid->View, 1);
    auto* buttons = new QHBoxLayout;
    NewBtn = new QPushButton(QStringLiteral("Новая..."), this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));
    NewBtn->setToolTip(QStringLiteral("Вставить нового пациента ...    Ins"));
    // The Ins key tests this same enabled state, so one line governs both ways to add an
    // organisation.
    NewBtn->setEnabled(!HasUserFunction(OrgRight::ReadOnly));
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(NewBtn);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    // Shared by the typing, mode, button and header handlers, so that a database error in any of
    // them is shown and the dialog stays open.
    const auto refresh = [this] {
        try {
            Refresh();
        } catch (const EDatabaseError& e) {
            ShowError(e.Message);
        }
    };
    connect(SearchE, &QLineEdit::textChanged, this, refresh);
    connect(ModeCB, &QComboBox::currentIndexChanged, this, refresh);
    connect(find, &QPushButton::clicked, this, refresh);
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewOrg(); });
    // On an empty list OK does nothing and the dialog stays, so a result of 1 comes with a record
    // to return.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (!Grid->IsEmpty())
            done(1);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(0); });
    // A single click chooses: the press has already made the row current, and the signal comes
    // only from a real cell, so no test for an empty list is needed.
    connect(Grid->View, &QTableView::clicked, this, [this] { done(1); });
    // Here a click sorts ascending each time; there is no second direction as in the organisations
    // window.
    connect(Grid->View->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, refresh](int section) {
                Sort = Grid->Query().FieldName(section);
                refresh();
            });
    // Translated from LOC; the key word zorq stores its texts there.
    LocalizeForm(this);
}

TOrgSelForm::~TOrgSelForm() = default;

void TOrgSelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FirstTime(FShown)) {
        SearchE->setText(StartText); // reloads when it differs
        // Needed even after setText: with an empty StartText the field does not change, no signal
        // is sent, and the list would stay unopened.
        Refresh();
        SearchE->setFocus();
    }
}

// Ins works only while the button is enabled. The keys not handled here must reach QDialog, which
// closes the dialog on Escape and presses the default button on Enter.
void TOrgSelForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        Refresh();
        return;
    }
    if (event->key() == Qt::Key_Insert && NewBtn->isEnabled()) {
        NewOrg();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Rebuilds the statement from the three things that define it: mode, search text and Sort. A mode
// box without a current item (-1) searches by name.
void TOrgSelForm::Refresh()
{
    const TOrgPickMode mode = ModeCB->currentIndex() == 1   ? TOrgPickMode::Pin
                              : ModeCB->currentIndex() == 2 ? TOrgPickMode::Code
                                                            : TOrgPickMode::Name;
    const TDictSql sql = BuildOrgPickerSql(mode, SearchE->text(), Sort);
    Grid->Open(sql.Text, sql.Params);
}

// True means that the new organisation was stored and, if found, made current. The dialog stays
// open: the user still has to confirm the choice with OK or a click.
bool TOrgSelForm::NewOrg()
{
    if (OrgWriteRefused())
        return false;
    if (!AskYesNo(QStringLiteral("НАПОМИНАНИЕ: Перед добавлением НОВОЙ ОРГАНИЗАЦИИ рекомендуем "
                                 "предварительно проверить, что такой ОРГАНИЗАЦИИ еще нет в базе "
                                 "данных. Продолжить работу? ")))
        return false;
    // The card starts with the text searched for.
    NewOrgName() = ModeCB->currentIndex() == 0 ? SearchE->text() : QString();
    double key = 0;
    bool stored = false;
    try {
        // Clicks and keys call NewOrg directly, without the wrapper the other handlers have, so an
        // error from the card is caught here and ends the attempt.
        stored = RunOrgCard(*FUdi, nullptr, 0, &key);
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return false;
    }
    if (!stored)
        return false;
    // Show the new organisation, whatever the search said.
    SearchE->blockSignals(true);
    // Signals are blocked around the clearing so that it does not start a reload of its own; the
    // single Refresh below loads the list, and Locate needs those rows.
    SearchE->clear();
    SearchE->blockSignals(false);
    Refresh();
    Grid->Query().Locate(QStringLiteral("ORG_NO"), key);
    return true;
}

double TOrgSelForm::CurrentNo()
{
    return Grid->CurrentKey();
}

QString TOrgSelForm::CurrentName()
{
    return Grid->Current(QStringLiteral("ORG_NAME")).toString();
}

// key and name are written only on success; after Cancel, or with no record, the caller's values
// stay as they were. The search starts with startText.
bool SelectOrganisation(const QString& startText, double& key, QString& name)
{
    TOrgSelForm form;
    form.StartText = startText;
    if (ShowModal(&form) != 1 || form.Grid->IsEmpty())
        return false;
    key = form.CurrentNo();
    name = form.CurrentName();
    return true;
}

namespace {
// Gives the same dialog to code that knows only the IPicker interface. It holds no state: each
// Execute builds a new dialog on the stack and copies key and name out before the dialog is
// destroyed.
class TOrgPicker : public IPicker
{
public:
    bool Execute(const TPickRequest& request, TPickResult& result) override
    {
        TOrgSelForm form;
        // A request that already has an organisation gets the list in name order; otherwise the
        // dialog keeps its own initial order. The number is used for nothing else, so the list
        // does not open on that record.
        if (request.CurrentNo != 0)
            form.Sort = QStringLiteral("ORG_NAME");
        if (ShowModal(&form) != 1 || form.Grid->IsEmpty())
            return false;
        result.Key = form.CurrentNo();
        result.Name = form.CurrentName();
        return true;
    }
};
} // namespace

// Has to run once at start-up, before any of these windows is asked for. It registers factories
// only, so no window or query is created here; the messages go first because the dialogs read
// their texts while being built.
void RegisterOrgWindows()
{
    AddOrgMessages();
    RegisterWindowFactory(32, [](QWidget* owner) { return new TOrgsForm(owner); });
    RegisterWindowFactory(8, [](QWidget* owner) { return new TCursForm(owner); });
    RegisterPicker(TPickerKind::Org, [] { return std::unique_ptr<IPicker>(new TOrgPicker); });
    // The day grid and the contacts window open an organisation's card.
    RegisterRecordOpener(RecordForm::Org, [](double key) {
        // There is no window here to lend its query, so the shared data module's one is used, and
        // no list is passed. Without the module the opener gives false. Otherwise the result is
        // that of the card.
        TUdiDM* udi = UdiDM();
        return udi && RunOrgCard(udi->Query(QStringLiteral("UdiOrgQuery")), nullptr, key);
    });
}
