// The pieces the organisation card's files share: buttons and texts, the commands of a list with
// their pop-up menu, and the record-window edits of a list.
#include "clients/orgs/OrgCardParts.h"

#include "clients/orgs/OrgsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/UdiData.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/NamedWidgets.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace OrgCardParts {

QString Money(double v)
{
    // The width of ten only pads, and trimming removes the padding: 1234.5 becomes "   1234.50",
    // then "1234.50". A longer number is not cut.
    return QString::asprintf("%10.2f", v).trimmed();
}

double PreValue(double TPreDM::*member)
{
    // Without the data module the value reads as 0, so callers need no null check but cannot tell
    // a missing module from a stored zero.
    return PreDM() ? PreDM()->*member : 0;
}

QPushButton* Button(QWidget* parent, QLayout* layout, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    layout->addWidget(b);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly)
{
    return NamedLineEdit(parent, name, {}, readOnly);
}

// The editor is a child of the returned box and is deleted with it, so the pointer handed back
// through `text` must not outlive the box.
QGroupBox* TextBox(QWidget* parent, const QString& caption, const char* name, QTextEdit*& text)
{
    auto* box = new QGroupBox(caption, parent);
    auto* layout = new QVBoxLayout(box);
    text = new QTextEdit(box);
    text->setObjectName(QLatin1String(name));
    text->setReadOnly(true);
    layout->addWidget(text);
    return box;
}

void ShowStoredText(QTextEdit* edit, const QVariant& value)
{
    // Clearing comes first so that a null value leaves an empty box instead of the previous row's
    // text.
    edit->clear();
    if (!value.isNull())
        BlobToRichText(value.toByteArray(), edit->document());
}

QLabel* Total(QWidget* parent, QLayout* row, const char* name, const QString& caption)
{
    row->addWidget(new QLabel(caption, parent));
    auto* l = new QLabel(QStringLiteral("0.00"), parent);
    l->setObjectName(QLatin1String(name));
    row->addWidget(l);
    return l;
}

std::vector<TListCommand> RowCommands(const TRowCommandNames& names, std::function<void()> onNew,
                                      std::function<void()> onEdit, std::function<void()> onDelete,
                                      const QStringList& menuTexts)
{
    // Falls back item by item: with a single text given, the first command takes it and the other
    // two keep their usual ones. An empty string in the list counts as given, and Serve then makes
    // neither a menu item nor a key for that command.
    const auto menu = [&menuTexts](int i, const char* usual) {
        return i < menuTexts.size() ? menuTexts[i] : QString::fromUtf8(usual);
    };
    std::vector<TListCommand> commands;
    commands.push_back(
        {names.New, names.NewCaption, std::move(onNew), menu(0, "&Добавить"), Qt::Key_Insert});
    commands.push_back({names.Edit, names.EditCaption, std::move(onEdit), menu(1, "&Изменить"),
                        Qt::Key_Return, true});
    commands.push_back({names.Delete, names.DeleteCaption, std::move(onDelete), menu(2, "&Удалить"),
                        Qt::Key_Delete});
    return commands;
}

namespace {

// The keys of a grid's pop-up menu, answered in the grid.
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
        // Keypad Enter has its own key code, so it is folded into Return, the code under which the
        // edit command is registered.
        int code = key->key() == Qt::Key_Enter ? int(Qt::Key_Return) : key->key();
        // Combinations such as Shift+Delete are left to the grid. The keypad flag is ignored
        // because it only tells where the key sits.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        QAction* a = Actions.value(code);
        if (!a)
            return false;
        a->trigger();
        // Returning true ends the event here, so neither the grid nor the window around it sees
        // the key.
        return true;
    }
};

} // namespace

TListCommands::TListCommands(QWidget* parent, QLayout* row, std::vector<TListCommand> commands)
    : FCommands(std::move(commands))
{
    for (const TListCommand& c : FCommands) {
        QPushButton* b = Button(parent, row, c.Name, c.Caption);
        if (!c.ToolTip.isEmpty())
            b->setToolTip(c.ToolTip);
        // Guard copies the command, so the button goes on working after this TListCommands is
        // gone; AddListPage relies on that with its local one.
        QObject::connect(b, &QPushButton::clicked, b, Guard(c.Run));
        // Buttons are stored in the order of FCommands, and Serve pairs the two by index.
        FButtons.push_back(b);
    }
}

// Meant for one call per grid: a second call on the same view would connect its double click again
// and run the command twice.
void TListCommands::Serve(QTableView* view) const
{
    // Each menu item runs its button (while that button is enabled).
    auto* menu = new QMenu(view);
    auto* keys = new TGridKeys(view);
    for (size_t i = 0; i < FCommands.size(); ++i) {
        const TListCommand& c = FCommands[i];
        QPushButton* button = FButtons[i];
        if (c.OnDoubleClick)
            QObject::connect(view, &QTableView::doubleClicked, button, Guard(c.Run));
        // A command without a menu text gets no key either, but its double click is already
        // connected above.
        if (c.MenuText.isEmpty())
            continue;
        QAction* a = menu->addAction(c.MenuText);
        if (!c.Key.isEmpty()) {
            a->setShortcut(c.Key); // shown in the menu; the grid's filter answers the key
            keys->Actions.insert(c.Key[0].key(), a);
        }
        // Going through the button's click keeps one path for mouse, menu and key, with the same
        // error handling.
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

TListPage AddListPage(QTabWidget* pages, TListPageDescription described)
{
    // Value initialisation leaves Caption null for a page described without a CaptionName.
    TListPage made{};
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    const TListCommands commands(page, row, std::move(described.Commands));
    row->addStretch();
    if (described.CaptionName) {
        made.Caption = new QLabel(described.Caption, page);
        made.Caption->setObjectName(QLatin1String(described.CaptionName));
        layout->addWidget(made.Caption);
    }
    layout->addLayout(row);
    made.Grid =
        new TOrgGrid(page, described.GridName, described.KeyField, std::move(described.Columns));
    made.Grid->SetSortable(described.Sort, std::move(described.Reload));
    // Stretch factors 2 and 1 give the grid about two thirds of the spare height and the text box
    // one third.
    layout->addWidget(made.Grid->View, 2);
    layout->addWidget(TextBox(page, described.TextCaption, described.TextName, made.Text), 1);
    pages->addTab(page, described.Tab);
    // Comes last because the menu and keys need the grid's view, while the buttons had to exist
    // earlier to fill the row.
    commands.Serve(made.Grid->View);
    return made;
}

bool NewRecord(const TRecordList& list)
{
    if (OrgWriteRefused())
        return false;
    // Prepare is optional and is skipped when there is no edit data module for it to fill.
    if (UdiDM() && list.Prepare)
        list.Prepare();
    // Key 0 asks for a new row, where EditRecord passes the current key. The list is reloaded only
    // if the window reports a stored record.
    const bool stored = OpenRecordWindow(list.Form, 0);
    if (stored)
        list.Reload();
    return stored;
}

bool EditRecord(const TRecordList& list)
{
    if (list.Grid->IsEmpty() || OrgWriteRefused())
        return false;
    const bool stored = OpenRecordWindow(list.Form, list.Grid->CurrentKey());
    if (stored)
        list.Reload();
    return stored;
}

bool DeleteRecord(const TRecordList& list, const QString& question, const QString& table)
{
    if (list.Grid->IsEmpty() || OrgWriteRefused())
        return false;
    if (!AskYesNo(question))
        return false;
    // Names cannot be bound as parameters, so the table and key field are joined into the text and
    // must be plain identifiers; the key value is bound. Table T with key field ID gives "delete
    // from T where ID = :K". If this throws, the reopening and reload below are skipped and the
    // caller must handle it.
    ExecSqlText(QStringLiteral("delete from ") + table + QStringLiteral(" where ") +
                    list.Grid->KeyField + QStringLiteral(" = :K"),
                {{QStringLiteral("K"), list.Grid->CurrentKey()}});
    ReopenAtPrior(&list.Grid->Query(), list.Grid->KeyField);
    list.Reload();
    return true;
}

QVariant CurrentText(TOrgGrid* grid, const QString& sql)
{
    if (grid->IsEmpty())
        return {};
    TQuery q(&RequireMainDatabase());
    q.SetSql(sql);
    q.SetParam(QStringLiteral("K"), grid->CurrentKey());
    q.Open();
    // A missing row gives a null value, which ShowStoredText turns into an empty box.
    return q.IsEmpty() ? QVariant() : q.Fields(0).Value();
}

void OpenOrgRows(TOrgGrid* grid, const QString& select, double orgNo)
{
    // The sort order is read at each opening and appended as it stands, so `select` needs its
    // trailing space after "order by".
    grid->Open(select + grid->Sort(), {{QStringLiteral("OrgNo"), orgNo}});
}

} // namespace OrgCardParts
