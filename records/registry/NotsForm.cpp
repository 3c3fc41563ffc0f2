/*
 * Builds the registry window and runs it: filter boxes on top, then the record list, the document
 * tabs and the table of values side by side. A refresh takes a snapshot of the boxes with
 * Filter(), turns it into a statement with the functions of NotsData.h and reopens a query, whose
 * model feeds a view. The record list leads: a change of its current record goes through
 * RecordChanged(), which loads the text or PDF, sets the panel layout and reopens the value table.
 * FShownNote holds the record on display, and -1 in it forces the next load. Records must be
 * refreshed before values, because the value statement takes the current record's number.
 */
#include "records/registry/NotsForm.h"

#include "clients/card/PatCard.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lookups.h"
#include "core/lib/TemplateFields.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/GridColumns.h"
#include "core/ui/Guarded.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"
#include "core/ui/PdfView.h"
#include "core/ui/PickDate.h"
#include "records/ListWindowParts.h"
#include "records/cards/OrvNote.h"
#include "records/forms/ParsForms.h"
#include "records/registry/NotOpaSel.h"
#include "records/registry/PdfResults.h"
#include "records/storage/FilsData.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The size of one record panel in pixels. The delegate's size hint, the list's least width and
// greatest height and the width of the records column in ViewCBClick() all derive from these two,
// so a change here moves them together.
constexpr int PanelWidth = 244;
constexpr int PanelHeight = 77;

// Passes on the text and the parameters alone. The NotANumber mark of a statement is left to the
// caller, as InitRefreshNot() does for the ID field.
void Reopen(TQuery& q, const TSqlText& t)
{
    ReopenStatement(q, t.Sql, t.Params);
}

// Fetches the text of one record by its own query, so the list does not have to carry the text of
// each record it shows. A number with no record gives an empty array.
QByteArray NoteText(double noteNo)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select NOTE_TEXT from NOTES where NOTE_NO = :No"));
    q.SetParam(QStringLiteral("No"), noteNo);
    q.Open();
    return q.IsEmpty() ? QByteArray() : q.FieldByName(QStringLiteral("NOTE_TEXT")).AsBytes();
}

// The form in which dates stand in the period fields; Filter() reads them back through
// ParseDateText(). An invalid date gives an empty string.
QString DateText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A record drawn as a panel: a red line on top, the specialist and the date, the client, the
// title.
class TNotePanelDelegate : public QStyledItemDelegate
{
public:
    // The query and the check box are borrowed, not owned. The box is created by BuildFilters(),
    // which is why that method has to run before BuildRecords().
    TNotePanelDelegate(TQuery* query, QCheckBox* showDoc, QObject* parent)
        : QStyledItemDelegate(parent), FQuery(query), FShowDoc(showDoc)
    {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // One size for all rows, as setUniformItemSizes(true) on the list requires: the view
        // measures a single item and applies the result to the rest.
        return {PanelWidth, PanelHeight};
    }
    // Draws from the model's row, not from the query's current record, so painting the visible
    // panels does not move the current record.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // Finds the column by field name, so the order of columns in the statement does not
        // matter. A field the statement lacks gives an empty QVariant and is drawn as empty text.
        const auto field = [&](const char* name) {
            const int column = FQuery->FindFieldIndex(QString::fromLatin1(name));
            return column < 0
                       ? QVariant()
                       : index.model()->data(index.sibling(index.row(), column), Qt::EditRole);
        };
        painter->save();
        // Leaves a gap between panels and room for the frame, since drawRect() with a thin pen
        // reaches one pixel past the width and height. An item of 244 by 77 at 0,0 gives a
        // rectangle from 1,1 to 241,74, with the frame ending at 242,75.
        const QRect r = option.rect.adjusted(1, 1, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(r, selected ? option.palette.highlight().color().lighter(170)
                                      : option.palette.base().color());
        painter->setPen(option.palette.mid().color());
        painter->drawRect(r);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 3), QColor(Qt::red));
        // Text starts below the red line, which takes the top 3 pixels.
        int y = r.top() + 4;
        const int line = option.fontMetrics.height();
        painter->setPen(option.palette.text().color());
        const QString date = field("NOTE_DATE").toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
        // The specialist shares the first line with the date, so the name is cut 90 pixels short
        // of the panel's width: of 241 pixels it gets at most 151, and the date stands at the
        // right.
        if (FShowDoc->isChecked()) {
            painter->drawText(QRect(r.left() + 4, y, r.width() - 8, line), Qt::AlignLeft,
                              option.fontMetrics.elidedText(field("DOC_NAME").toString(),
                                                            Qt::ElideRight, r.width() - 90));
            y += line;
        }
        painter->drawText(QRect(r.left() + 4, r.top() + 4, r.width() - 8, line), Qt::AlignRight,
                          date);
        // Without the specialist the date still occupies the first line. Both branches thus move
        // down by exactly one line, and the client's name stands at the same height in either
        // mode.
        if (!FShowDoc->isChecked())
            y += line;
        // The name is measured with the metrics of the bold font. The ordinary metrics would give
        // too small a width and let a long name run out of its rectangle before it is shortened.
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->drawText(QRect(r.left() + 4, y, r.width() - 8, line), Qt::AlignLeft,
                          QFontMetrics(bold).elidedText(field("PAT_NAME").toString(),
                                                        Qt::ElideRight, r.width() - 8));
        y += line;
        painter->setFont(option.font);
        // The title wraps in whatever height is left and is clipped there. With lines of 15 pixels
        // in a panel at the top, y is 1 + 4 + 15 + 15 = 35 and the title gets 74 - 35 = 39 pixels,
        // two full lines and part of a third.
        painter->drawText(QRect(r.left() + 4, y, r.width() - 8, r.bottom() - y),
                          Qt::AlignLeft | Qt::TextWordWrap, field("NOTE_TITLE").toString());
        painter->restore();
    }

private:
    TQuery* FQuery;
    QCheckBox* FShowDoc;
};

// The column list for both the value table and the query table, so the two can be compared side by
// side. It is built at the first call and shared afterwards.
const QStringList& OpaColumns()
{
    static const QStringList columns{QStringLiteral("PAS_NAME"),      QStringLiteral("PIL_ROW"),
                                     QStringLiteral("OPA_PAS_TEXT"),  QStringLiteral("PAS_VALMIN"),
                                     QStringLiteral("PAS_VALMAX"),    QStringLiteral("UNIT_DENOTE"),
                                     QStringLiteral("PER_FULL_NAME"), QStringLiteral("PAS_NO"),
                                     QStringLiteral("PAS_CODE"),      QStringLiteral("PAS_TYPE")};
    return columns;
}

// Titles are tied to field names, not positions, so the two models can use them though their rows
// come from different statements.
void TitleOpaColumns(TQueryModel* model)
{
    TitleColumns(model, {{"PIL_ROW", "Код"},
                         {"PAS_NAME", "Параметр"},
                         {"OPA_PAS_TEXT", "Знач"},
                         {"PAS_VALMIN", "Min"},
                         {"PAS_VALMAX", "Max"},
                         {"UNIT_DENOTE", "Ед."},
                         {"PER_FULL_NAME", "Клиент"},
                         {"PAS_NO", "ID Пар"},
                         {"PAS_CODE", "Код Пар"},
                         {"PAS_TYPE", "Тип Пар"}});
}

} // namespace

// The order of construction matters. The queries exist before the models that read them, FPdf
// before the control bar that takes it, and the filter boxes before the record list, which uses
// ShowDocCB and RowsE. The first refresh comes last because it reaches widgets of all four parts.
TNotsForm::TNotsForm(QWidget* parent)
    : QWidget(parent), FNot(std::make_unique<TQuery>(&RequireMainDatabase())),
      FOpa(std::make_unique<TQuery>(&RequireMainDatabase())),
      FQry(std::make_unique<TQuery>(&RequireMainDatabase())),
      FVec(std::make_unique<TQuery>(&RequireMainDatabase()))
{
    setObjectName(QStringLiteral("NotsForm"));
    setWindowTitle(QStringLiteral("Реестр записей и результатов обследований"));
    // The key columns are the same ones by which the refresh methods find the previous row again
    // after reopening.
    FNot->SetUniqueKey({QStringLiteral("NOTE_NO")});
    FOpa->SetUniqueKey({QStringLiteral("OPA_NO")});
    FPdf = new TPdfDocument(this);

    QWidget* filters = BuildFilters();
    QWidget* records = BuildRecords();
    QWidget* document = BuildDocument();
    QWidget* table = BuildTable();
    MainSplit = new QSplitter(Qt::Horizontal, this);
    MainSplit->setObjectName(QStringLiteral("MainSplit"));
    MainSplit->setHandleWidth(10);
    MainSplit->addWidget(records);
    MainSplit->addWidget(document);
    MainSplit->addWidget(table);
    // Index 1 is the document, which takes the spare width. ViewCBClick() later sets explicit
    // sizes for the three panels in this same order: records, document, table.
    MainSplit->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(filters);
    layout->addWidget(MainSplit, 1);

    // Refreshing the records is enough for F10: InitRefreshNot() ends in a forced RecordChanged(),
    // and that reopens the value table as well.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { InitRefreshNot(); });
    InitRefreshAll();
    ViewCBClick();
}

// Defined here, where core/db/Query.h makes TQuery a complete type, which std::unique_ptr needs in
// order to delete it.
TNotsForm::~TNotsForm() = default;

// The panel widths are computed anew from the new window width, so splitter positions dragged by
// hand last only until the next resize or the next change of the view boxes.
void TNotsForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ViewCBClick();
}

// The boxes get their initial values first and their connections at the end, so setting up the
// window starts no refresh.
QWidget* TNotsForm::BuildFilters()
{
    auto* w = new QWidget(this);
    // Two rows that wrap beside the navigator.
    auto* lines = new QVBoxLayout(w);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* first = new TFlowLayout;
    auto* second = new TFlowLayout;
    lines->addLayout(first);
    lines->addLayout(second);
    // A registry of millions of records opens on its period: today and tomorrow.
    PeriodCB = NamedCheckBox(w, "PeriodCB", QStringLiteral("За период:"), true);
    // The end date stands for the midnight that begins it, so one whole day needs the next day in
    // the second field: 05.03 to 06.03 lists the records of 05.03.
    FromE = NamedLineEdit(w, "FromE", DateText(QDate::currentDate()));
    ToE = NamedLineEdit(w, "ToE", DateText(QDate::currentDate().addDays(1)));
    FromE->setMaximumWidth(90);
    ToE->setMaximumWidth(90);
    DayBtn =
        NamedButton(w, "DayBtn", QStringLiteral("..."), QStringLiteral("Выбор даты просмотра"));
    PrevDayBtn =
        NamedButton(w, "PrevDayBtn", QStringLiteral("<"), QStringLiteral("Листать на день назад"));
    NextDayBtn =
        NamedButton(w, "NextDayBtn", QStringLiteral(">"), QStringLiteral("Листать на день вперед"));
    for (QPushButton* b : {DayBtn, PrevDayBtn, NextDayBtn})
        b->setMaximumWidth(28);
    IdCB = NamedCheckBox(w, "IdCB", QStringLiteral("ID:"));
    IdKindCmb = new QComboBox(w);
    IdKindCmb->setObjectName(QStringLiteral("IdKindCmb"));
    // The order of the items is a contract with TNotsFilter::IdKind, which takes the current
    // index: 0 is the client's ID, 1 the record's.
    IdKindCmb->addItems({QStringLiteral("ID клиента:"), QStringLiteral("ID записи:")});
    IdE = NamedLineEdit(w, "IdE");
    IdE->setMaximumWidth(80);
    IdNoteL = NumberNoteLabel(w);
    TypeCB = NamedCheckBox(w, "TypeCB", QStringLiteral("Тип:"));
    // Shows a name only. The key that filters is kept apart in FPliKey, just as PatE goes with
    // FPatKey and DocE with FDocKey; Filter() reads the keys and not these texts.
    TypeE = NamedLineEdit(w, "TypeE", {}, true);
    auto* typeBtn = NamedButton(w, "TypeBtn", QStringLiteral("..."), QStringLiteral("Выбор формы"));
    PatCB = NamedCheckBox(w, "PatCB", QStringLiteral("Клиент:"));
    PatE = NamedLineEdit(w, "PatE", {}, true);
    auto* patBtn = NamedButton(w, "PatBtn", QStringLiteral("..."), QStringLiteral("Выбор клиента"));
    DocCB = NamedCheckBox(w, "DocCB", QStringLiteral("Специалист:"));
    DocE = NamedLineEdit(w, "DocE", {}, true);
    auto* docBtn =
        NamedButton(w, "DocBtn", QStringLiteral("..."), QStringLiteral("Выбор специалиста"));
    for (QPushButton* b : {typeBtn, patBtn, docBtn})
        b->setMaximumWidth(28);
    ZCB = NamedCheckBox(w, "ZCB", QStringLiteral("Z"));
    FCB = NamedCheckBox(w, "FCB", QStringLiteral("F"));
    ShowDocCB = NamedCheckBox(w, "ShowDocCB", QStringLiteral("Показывать специалиста"), true);
    auto* rowsL = new QLabel(QStringLiteral("Cтрок:"), w);
    RowsE = new QSpinBox(w);
    RowsE->setObjectName(QStringLiteral("RowsE"));
    RowsE->setRange(1, 50);
    RowsE->setValue(11);
    RefreshBtn = NamedButton(w, "RefreshBtn", QStringLiteral("Обновить"),
                             QStringLiteral("Обновить список   F10"));
    for (QLineEdit* e : {TypeE, PatE, DocE})
        e->setMaximumWidth(170);
    for (QWidget* x :
         std::initializer_list<QWidget*>{PeriodCB, FromE, ToE, DayBtn, PrevDayBtn, NextDayBtn, IdCB,
                                         IdKindCmb, IdE, IdNoteL, ZCB, FCB, RefreshBtn})
        first->addWidget(x);
    for (QWidget* x : std::initializer_list<QWidget*>{TypeCB, TypeE, typeBtn, PatCB, PatE, patBtn,
                                                      DocCB, DocE, docBtn, ShowDocCB, rowsL, RowsE})
        second->addWidget(x);

    // Toggling a box reloads both lists at once. The ID field waits for Enter instead of querying
    // at each keystroke, and dates typed by hand have no handler here, so they take effect with
    // the next refresh.
    const auto all = [this] { InitRefreshAll(); };
    // ShowDocCB is not part of the filter. It changes how the panels are drawn, and the reload is
    // what redraws them.
    for (QCheckBox* b : {PeriodCB, IdCB, TypeCB, PatCB, DocCB, ZCB, FCB, ShowDocCB})
        connect(b, &QCheckBox::toggled, this, all);
    connect(IdKindCmb, &QComboBox::currentIndexChanged, this, all);
    connect(IdE, &QLineEdit::returnPressed, this, all);
    // Allows 4 pixels of spacing for each panel and 8 for the frame: 11 rows give 11 * (77 + 4) +
    // 8 = 899 pixels. BuildRecords() uses the same formula for the starting height, so the two
    // must be changed together.
    connect(RowsE, &QSpinBox::valueChanged, this, [this](int rows) {
        NotsLV->setMaximumHeight(rows * (PanelHeight + 4) + 8);
        InitRefreshAll();
    });
    connect(RefreshBtn, &QPushButton::clicked, this, [this] { InitRefreshNot(); });
    // Wraps a date picker into a click handler. If the pick returns false nothing happens. With
    // the period box ticked the lists are reloaded directly, because setChecked(true) on a ticked
    // box emits no signal; otherwise ticking it triggers the reload through its toggled handler.
    // Either way there is one reload. The picker is captured by value because the returned handler
    // outlives this call.
    const auto period = [this](std::function<bool()> pick) {
        return [this, pick] {
            if (!pick())
                return;
            if (PeriodCB->isChecked())
                InitRefreshAll();
            else
                PeriodCB->setChecked(true);
        };
    };
    connect(DayBtn, &QPushButton::clicked, this,
            period([this] { return PickDayRange(FromE, ToE); }));
    connect(PrevDayBtn, &QPushButton::clicked, this, period([this] {
                PrevDayRange(FromE, ToE);
                return true;
            }));
    connect(NextDayBtn, &QPushButton::clicked, this, period([this] {
                NextDayRange(FromE, ToE);
                return true;
            }));
    // The picker's result says whether FilterBoxRefresh() has to reload. When it is false no
    // reload is made here, and a tick that changes brings its own through the toggled handler.
    connect(typeBtn, &QPushButton::clicked, this,
            [this] { FilterBoxRefresh(PickPliFilter(FPliKey, TypeE, TypeCB)); });
    connect(patBtn, &QPushButton::clicked, this,
            [this] { FilterBoxRefresh(PickPatFilter(FPatKey, PatE, PatCB)); });
    connect(docBtn, &QPushButton::clicked, this,
            [this] { FilterBoxRefresh(PickDocFilter(FDocKey, DocE, DocCB)); });
    return w;
}

// The list and the query each have a current row, and the two connections below keep them equal in
// both directions. Each side compares before it sets, which ends the exchange after one step.
QWidget* TNotsForm::BuildRecords()
{
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    NotsL = new QLabel(w);
    NotsL->setObjectName(QStringLiteral("NotsL"));
    NotsLV = new QListView(w);
    NotsLV->setObjectName(QStringLiteral("NotsLV"));
    FNotModel = new TQueryModel(FNot.get(), this);
    NotsLV->setModel(FNotModel);
    NotsLV->setItemDelegate(new TNotePanelDelegate(FNot.get(), ShowDocCB, NotsLV));
    NotsLV->setUniformItemSizes(true);
    NotsLV->setSelectionMode(QAbstractItemView::SingleSelection);
    NotsLV->setMinimumWidth(PanelWidth + 24);
    NotsLV->setMaximumHeight(RowsE->value() * (PanelHeight + 4) + 8);
    connect(NotsLV->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // List rows count from 0 and RecNo from 1, so row 4 is record 5. The comparison
                // keeps a move that came from the query from being sent back to it.
                if (current.isValid() && FNot->Active() && FNot->RecNo() != current.row() + 1)
                    FNot->SetRecNo(current.row() + 1);
            });
    connect(FNot.get(), &TQuery::CurrentChanged, this, [this](int row) {
        // The row is checked against the model before use, as the signal can carry a row that the
        // list does not have, for instance with an empty result.
        if (row >= 0 && row < FNotModel->rowCount() && NotsLV->currentIndex().row() != row)
            NotsLV->setCurrentIndex(FNotModel->index(row, 0));
        // Called even if the list already stands on the row. RecordChanged() itself returns early
        // when the record is the one on display.
        RecordChanged();
    });
    connect(NotsLV, &QListView::doubleClicked, this, [this] { EditClick(); });
    // With this policy Qt builds the context menu from the actions added to the widget, so a new
    // entry needs no menu code, just one more line in the array.
    NotsLV->setContextMenuPolicy(Qt::ActionsContextMenu);
    const std::pair<const char*, TRowFilter> rowFilters[] = {
        {"Отфильтровать по типу обследования из списка", TRowFilter::Type},
        {"Отфильтровать по клиенту из списка", TRowFilter::Client},
        {"Отфильтровать по специалисту из списка", TRowFilter::Specialist}};
    for (const auto& [text, which] : rowFilters) {
        auto* action = new QAction(QString::fromUtf8(text), NotsLV);
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its name.
        connect(action, &QAction::triggered, this, [this, w = which] { FilterFromRow(w); });
        NotsLV->addAction(action);
    }
    auto* buttons = new TFlowLayout; // the panels' rows wrap rather than widen the window
    AddBtn = NamedButton(w, "AddBtn", QStringLiteral("&Добавить"),
                    QStringLiteral("Добавить новую запись в обследование"));
    EditBtn = NamedButton(w, "EditBtn", QStringLiteral("&Изменить"),
                     QStringLiteral("Изменить запись в обследовании"));
    DelBtn = NamedButton(w, "DelBtn", QStringLiteral("&Удалить"),
                    QStringLiteral("Удалить запись из обследования"));
    CardBtn =
        NamedButton(w, "CardBtn", QStringLiteral("Карта"), QStringLiteral("Открыть карту клиента"));
    ImpPdfBtn = NamedButton(w, "ImpPdfBtn", QStringLiteral("Импортировать"),
                       QStringLiteral("Импортировать документы PDF из папки ...\\INPUT"));
    ImpXlsBtn = NamedButton(w, "ImpXlsBtn", QStringLiteral("Импортировать XLS..."),
                       QStringLiteral("Импортировать пакет биометрии в формате Excel"));
    for (QPushButton* b : {AddBtn, EditBtn, DelBtn, CardBtn, ImpPdfBtn, ImpXlsBtn})
        buttons->addWidget(b);
    v->addWidget(NotsL);
    v->addWidget(NotsLV, 1);
    v->addLayout(buttons);
    AddBtn->setShortcut(QKeySequence(Qt::Key_Insert));
    DelBtn->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(CardBtn, &QPushButton::clicked, this, [this] { CardClick(); });
    connect(ImpPdfBtn, &QPushButton::clicked, this, [this] { ImpPdfBtnClick(); });
    connect(ImpXlsBtn, &QPushButton::clicked, this, [this] { ImportXlsClick(); });
    return w;
}

// The order and the titles of the tabs are both relied on. RecordChanged() and ShowRecordPdf()
// select by index, 0 for RTF and 1 for PDF, while UpdateDocCaption() compares titles. A tab
// inserted before these two, or a renamed one, needs changes there.
QWidget* TNotsForm::BuildDocument()
{
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new TFlowLayout;
    DocViewCB = NamedCheckBox(w, "DocViewCB", QStringLiteral("Документ"), true);
    TabViewCB = NamedCheckBox(w, "TabViewCB", QStringLiteral("Таблица"), true);
    QueryViewCB = NamedCheckBox(w, "QueryViewCB", QStringLiteral("Запрос"));
    ShowRtfCB = NamedCheckBox(w, "ShowRtfCB", QStringLiteral("Показывать RTF"), true);
    ShowPdfCB = NamedCheckBox(w, "ShowPdfCB", QStringLiteral("Показывать PDF"), true);
    for (QCheckBox* b : {DocViewCB, TabViewCB, QueryViewCB, ShowRtfCB, ShowPdfCB})
        boxes->addWidget(b);
    DocCaptionL = new QLabel(w);
    DocCaptionL->setObjectName(QStringLiteral("DocCaptionL"));
    DocPC = new QTabWidget(w);
    DocPC->setObjectName(QStringLiteral("DocPC"));
    RtfView = new QTextEdit(DocPC);
    RtfView->setObjectName(QStringLiteral("RtfView"));
    RtfView->setReadOnly(true);
    DocPC->addTab(RtfView, QStringLiteral("RTF"));

    auto* pdfPage = new QWidget(DocPC);
    pdfPage->setObjectName(QStringLiteral("PdfTS"));
    PdfBar = new TPdfControlBar(FPdf, pdfPage);
    // The bar's buttons may be cut on a narrow document panel rather than widen the window.
    PdfBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PdfBar->setMinimumWidth(0);
    PdfPanel = new QWidget(pdfPage);
    PdfPanel->setObjectName(QStringLiteral("PdfPanel"));
    auto* panelLayout = new QVBoxLayout(PdfPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    PdfTextE = new QTextEdit(pdfPage);
    PdfTextE->setObjectName(QStringLiteral("PdfTextE"));
    // Pasted text loses its formatting. The field stays editable, and recognition and value
    // extraction read what stands in it, so corrections made by hand count.
    PdfTextE->setAcceptRichText(false);
    RecognizePDFBtn = NamedButton(pdfPage, "RecognizePDFBtn", QStringLiteral("Распознать"),
                                  QStringLiteral("Распознать содержание PDF и сохранить данные в "
                                                 "табличной форме"));
    ExtractValsBtn = NamedButton(pdfPage, "ExtractValsBtn", QStringLiteral("Извлечь значения"));
    // Kept for checking what a PDF gives as text; hidden from the user.
    PdfTextBtn = NamedButton(pdfPage, "PdfTextBtn", QStringLiteral("Текст"));
    PdfTestBtn = NamedButton(pdfPage, "PdfTestBtn", QStringLiteral("Тест"));
    PdfTestMemo = new QPlainTextEdit(pdfPage);
    PdfTestMemo->setObjectName(QStringLiteral("PdfTestMemo"));
    // Hidden but still connected below, so showing them again is enough to use them.
    for (QWidget* hidden : std::initializer_list<QWidget*>{PdfTextBtn, PdfTestBtn, PdfTestMemo})
        hidden->hide();
    auto* pdfSplit = new QSplitter(Qt::Vertical, pdfPage);
    pdfSplit->addWidget(PdfPanel);
    pdfSplit->addWidget(PdfTextE);
    pdfSplit->setStretchFactor(0, 3);
    auto* pdfButtons = new TFlowLayout;
    pdfButtons->addWidget(RecognizePDFBtn);
    pdfButtons->addWidget(ExtractValsBtn);
    auto* pv = new QVBoxLayout(pdfPage);
    pv->setContentsMargins(2, 2, 2, 2);
    // "Print": the shown document, while the viewer is active.
    PdfPrintBtn = NamedButton(pdfPage, "PdfPrintBtn", QString(), QStringLiteral("Print"));
    PdfPrintBtn->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    PdfPrintBtn->setEnabled(false);
    connect(PdfPrintBtn, &QPushButton::clicked, this, [this] { PrintPdfClick(); });
    // A checked ActiveBtn means that the viewer is switched off. Printing needs two things, an
    // active viewer and a loaded document, and they change separately; the StatusChanged handler
    // below therefore repeats the same condition, and the two must stay alike.
    connect(PdfBar->ActiveBtn, &QToolButton::toggled, this, [this](bool deactivated) {
        PdfPrintBtn->setEnabled(!deactivated &&
                                FPdf->Status() == TPdfDocument::TStatus::Ready);
    });
    auto* pdfTop = new QHBoxLayout;
    pdfTop->addWidget(PdfPrintBtn);
    pdfTop->addWidget(PdfBar, 1);
    pv->addLayout(pdfTop);
    pv->addWidget(pdfSplit, 1);
    pv->addLayout(pdfButtons);
    DocPC->addTab(pdfPage, QStringLiteral("PDF"));

    auto* xlsPage = new QWidget(DocPC);
    xlsPage->setObjectName(QStringLiteral("XlsTS"));
    auto* form = new QFormLayout;
    // Makes one labelled field and returns it for its member. The label is decoded as UTF-8
    // because it is Cyrillic; the object name and the value are plain ASCII digits and letters.
    const auto setting = [&](const char* name, const char* label, const char* value) {
        QLineEdit* e = NamedLineEdit(xlsPage, name, QString::fromLatin1(value));
        e->setMaximumWidth(60);
        form->addRow(QString::fromUtf8(label), e);
        return e;
    };
    // The texts are the starting layout of the sheet: nine columns from 4 to 12, with data from
    // row 2. ImportSettings() reads the fields at the moment of import, so a change applies to the
    // next file without being stored anywhere here.
    XlsHistE = setting("XlsHistE", "НИБ:", "4");
    XlsDateE = setting("XlsDateE", "Дата:", "5");
    XlsLastE = setting("XlsLastE", "Фамилия:", "6");
    XlsFirstE = setting("XlsFirstE", "Имя:", "7");
    XlsSecondE = setting("XlsSecondE", "Отчество:", "8");
    XlsNameE = setting("XlsNameE", "Наименование параметра:", "9");
    XlsValueE = setting("XlsValueE", "Значение параметра:", "10");
    XlsUnitE = setting("XlsUnitE", "Единицы измерения:", "11");
    XlsRangeE = setting("XlsRangeE", "Референтные значения:", "12");
    XlsRowE = setting("XlsRowE", "Начинать со строки:", "2");
    XlsPliE = setting("XlsPliE", "Привязывать к форме:", "0");
    auto* help = new QPlainTextEdit(xlsPage);
    help->setObjectName(QStringLiteral("XlsHelpM"));
    help->setReadOnly(true);
    help->setPlainText(QStringLiteral(
        "Справка: Импортируемый файл в формате Excel должен содержать сплошную "
        "последовательность строк. Каждая строка содержит одно значение параметра состояния в "
        "формате: НИБ, ДАТА, ФАМИЛИЯ, ИМЯ, ОТЧЕСТВО, НАИМЕНОВАНИЕ, ЗНАЧЕНИЕ, ЕДИНИЦА ИЗМЕРЕНИЯ, "
        "РЕФЕРЕНТНЫЕ ЗНАЧЕНИЯ. В процессе импорта выполняется проверка на существование записей "
        "в базе данных и автоматически создаются новые документы с результатами исследований, а "
        "также новые карты клиентов. Справочники параметров состояния и единиц измерения также "
        "пополняются автоматически. Все новые параметры добавляемые в базу, автоматически "
        "привязываются к форме, указанной в параметре \"Привязывать к форме\""));
    auto* xlsGroup = new QGroupBox(QStringLiteral("Импорт данных в формате XLS "), xlsPage);
    xlsGroup->setObjectName(QStringLiteral("XlsGB"));
    auto* group = new QVBoxLayout(xlsGroup);
    group->addLayout(form);
    group->addWidget(help, 1);
    (new QVBoxLayout(xlsPage))->addWidget(xlsGroup);
    // The page is scrolled as a whole, so its long form and help text do not dictate the height of
    // the window.
    auto* xlsScroll = new QScrollArea(DocPC);
    xlsScroll->setWidget(xlsPage);
    xlsScroll->setWidgetResizable(true);
    DocPC->addTab(xlsScroll, QStringLiteral("Импорт XLS"));

    auto* tplPage = new QWidget(DocPC);
    tplPage->setObjectName(QStringLiteral("TplQueryTS"));
    TplQuerySelBtn = NamedButton(tplPage, "TplQuerySelBtn", QStringLiteral("Выбор запроса"));
    TplQueryE = NamedLineEdit(tplPage, "TplQueryE", {}, true);
    TplQueryL = new QLabel(tplPage);
    TplQueryL->setObjectName(QStringLiteral("TplQueryL"));
    TplQueryG = new QTableView(tplPage);
    TplQueryG->setObjectName(QStringLiteral("TplQueryG"));
    SetupRowGrid(TplQueryG);
    // A second view of the chosen state vector, with its own query and more columns than the table
    // on the right. InitRefreshQuery() fills both together.
    FVecModel = new TQueryModel(FVec.get(), this);
    const std::pair<const char*, const char*> vectorTitles[] = {
        {"PIL_ROW", "N"},         {"PAS_CODE", "Код"},   {"PAS_NAME", "Параметр"},
        {"OPA_PAS_TEXT", "Знач"}, {"PAS_VALMIN", "Min"}, {"PAS_VALMAX", "Max"},
        {"UNIT_DENOTE", "Ед."},   {"PAS_TYPE", "Тип"},   {"EPA_ROW", "Стр Ex"},
        {"EPA_COL", "Ст Ex"},     {"PAS_NO", "ID"}};
    for (const auto& [field, title] : vectorTitles)
        FVecModel->SetColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    AttachValueGrid(TplQueryG, FVecModel);
    auto* tplTop = new QHBoxLayout;
    tplTop->addWidget(new QLabel(QStringLiteral("Запрос:"), tplPage));
    tplTop->addWidget(TplQueryE, 1);
    tplTop->addWidget(TplQuerySelBtn);
    auto* tv = new QVBoxLayout(tplPage);
    tv->setContentsMargins(2, 2, 2, 2);
    tv->addLayout(tplTop);
    tv->addWidget(TplQueryL);
    tv->addWidget(TplQueryG, 1);
    DocPC->addTab(tplPage, QStringLiteral("Запрос по шаблону"));

    v->addLayout(boxes);
    v->addWidget(DocCaptionL);
    v->addWidget(DocPC, 1);

    // These boxes only share out the widths; no data is reloaded by them.
    for (QCheckBox* b : {DocViewCB, TabViewCB, QueryViewCB})
        connect(b, &QCheckBox::toggled, this, [this] { ViewCBClick(); });
    connect(ShowRtfCB, &QCheckBox::toggled, this, [this] { RecordChanged(); });
    connect(ShowPdfCB, &QCheckBox::toggled, this, [this] {
        // The current record is already the one on display, so without the reset RecordChanged()
        // would return at once and the tick would change nothing until another record is chosen.
        FShownNote = -1;
        RecordChanged();
    });
    connect(DocPC, &QTabWidget::currentChanged, this, [this] { UpdateDocCaption(); });
    connect(RecognizePDFBtn, &QPushButton::clicked, this, [this] { RecognizePDFBtnClick(); });
    connect(ExtractValsBtn, &QPushButton::clicked, this, [this] { ExtractValsBtnClick(); });
    connect(TplQuerySelBtn, &QPushButton::clicked, this, [this] { SelectQueryClick(); });
    connect(PdfTextBtn, &QPushButton::clicked, this, [this] {
        PdfTextE->clear();
        PdfTextToRichEdit(PdfTextE, FPdf);
    });
    connect(PdfTestBtn, &QPushButton::clicked, this, [this] {
        // The page text arrives through a callback, which fills the memo when it is called.
        WithPdfPageText(FPdf, 1, PdfTestMemo, [this](const QStringList& lines) {
            PdfTestMemo->setPlainText(lines.join(u'\n'));
        });
    });
    // The record's PDF is printed once the helper has loaded it.
    connect(FPdf, &TPdfDocument::StatusChanged, this, [this] {
        PdfPrintBtn->setEnabled(!PdfBar->ActiveBtn->isChecked() &&
                                FPdf->Status() == TPdfDocument::TStatus::Ready);
    });
    // The tabs were added before currentChanged was connected, so the first caption has to be set
    // by hand.
    UpdateDocCaption();
    return w;
}

// Two panels in an inner splitter: the values of the records and, beside them, the values of the
// record chosen as a query. ViewCBClick() opens and closes the second one by giving it a width.
QWidget* TNotsForm::BuildTable()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("TablePanel"));
    TableSplit = new QSplitter(Qt::Horizontal, w);
    TableSplit->setHandleWidth(10);
    auto* table = new QWidget(TableSplit);
    auto* v = new QVBoxLayout(table);
    v->setContentsMargins(0, 0, 0, 0);
    OpaL = new QLabel(table);
    OpaL->setObjectName(QStringLiteral("OpaL"));
    auto* top = new TFlowLayout;
    ByFormCB = NamedCheckBox(table, "ByFormCB", QStringLiteral("По форме"), true);
    ParCB = NamedCheckBox(table, "ParCB", QStringLiteral("Параметр:"));
    ParE = NamedLineEdit(table, "ParE", {}, true);
    auto* parBtn =
        NamedButton(table, "ParBtn", QStringLiteral("..."), QStringLiteral("Выбор параметра"));
    parBtn->setMaximumWidth(28);
    top->addWidget(ByFormCB);
    top->addWidget(ParCB);
    top->addWidget(ParE);
    top->addWidget(parBtn);
    OpaG = new QTableView(table);
    OpaG->setObjectName(QStringLiteral("OpaG"));
    SetupRowGrid(OpaG);
    FOpaModel = new TQueryModel(FOpa.get(), this);
    TitleOpaColumns(FOpaModel);
    AttachValueGrid(OpaG, FOpaModel);
    KeepColumnFitted(OpaG, QStringLiteral("PAS_NAME"), 6);
    OpaMemo = new QPlainTextEdit(table);
    OpaMemo->setObjectName(QStringLiteral("OpaMemo"));
    OpaMemo->setReadOnly(true);
    OpaMemo->setMaximumHeight(60);
    auto* buttons = new QGridLayout;
    AddParBtn = NamedButton(table, "AddParBtn", QStringLiteral("Добавить"),
                            QStringLiteral("Добавить новый параметр"));
    EditParBtn = NamedButton(table, "EditParBtn", QStringLiteral("Изменить"),
                             QStringLiteral("Изменить параметр"));
    DelParBtn = NamedButton(table, "DelParBtn", QStringLiteral("Удалить"),
                            QStringLiteral("Удалить параметр из базы данных"));
    SetupParBtn = NamedButton(table, "SetupParBtn", QStringLiteral("Настроить"),
                              QStringLiteral("Настроить параметр, как элемент формы"));
    DblEditRB = new QRadioButton(QStringLiteral("Изменить"), table);
    DblEditRB->setObjectName(QStringLiteral("DblEditRB"));
    DblEditRB->setChecked(true);
    DblSetupRB = new QRadioButton(QStringLiteral("Настроить"), table);
    DblSetupRB->setObjectName(QStringLiteral("DblSetupRB"));
    buttons->addWidget(AddParBtn, 0, 0);
    buttons->addWidget(EditParBtn, 0, 1);
    buttons->addWidget(DelParBtn, 1, 0);
    buttons->addWidget(SetupParBtn, 1, 1);
    buttons->addWidget(new QLabel(QStringLiteral("Двойной клик:"), table), 2, 0, 1, 2);
    buttons->addWidget(DblEditRB, 3, 0);
    buttons->addWidget(DblSetupRB, 3, 1);
    v->addWidget(OpaL);
    v->addLayout(top);
    v->addWidget(OpaG, 1);
    v->addWidget(OpaMemo);
    v->addLayout(buttons);

    auto* query = new QWidget(TableSplit);
    query->setObjectName(QStringLiteral("QueryPanel"));
    auto* q = new QVBoxLayout(query);
    q->setContentsMargins(0, 0, 0, 0);
    auto* qtop = new QHBoxLayout;
    QuerySelBtn = NamedButton(query, "QuerySelBtn", QStringLiteral("Выбор запроса"));
    QueryE = NamedLineEdit(query, "QueryE", {}, true);
    qtop->addWidget(new QLabel(QStringLiteral("Запрос:"), query));
    qtop->addWidget(QueryE, 1);
    qtop->addWidget(QuerySelBtn);
    QueryL = new QLabel(query);
    QueryL->setObjectName(QStringLiteral("QueryL"));
    QueryG = new QTableView(query);
    QueryG->setObjectName(QStringLiteral("QueryG"));
    SetupRowGrid(QueryG);
    FQryModel = new TQueryModel(FQry.get(), this);
    // The same titles as in the value table; the column list is shared as well, in
    // InitRefreshQuery().
    TitleOpaColumns(FQryModel);
    AttachValueGrid(QueryG, FQryModel);
    q->addLayout(qtop);
    q->addWidget(QueryL);
    q->addWidget(QueryG, 1);
    TableSplit->addWidget(table);
    TableSplit->addWidget(query);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(TableSplit);

    OpaG->setContextMenuPolicy(Qt::ActionsContextMenu);
    const std::pair<const char*, TRowFilter> valueFilters[] = {
        {"Отфильтровать по параметру из списка", TRowFilter::Parameter},
        {"Отфильтровать по клиенту из списка", TRowFilter::Client},
        {"Отфильтровать по специалисту из списка", TRowFilter::Specialist}};
    for (const auto& [text, which] : valueFilters) {
        auto* action = new QAction(QString::fromUtf8(text), OpaG);
        connect(action, &QAction::triggered, this, [this, w = which] { FilterFromRow(w); });
        OpaG->addAction(action);
    }
    // The box affects both statements. It decides whether the value table follows the current
    // record, and when unticked it puts the registry's period in force for the record list too, so
    // the records have to be reloaded before the values.
    connect(ByFormCB, &QCheckBox::toggled, this, [this] {
        InitRefreshNot();
        InitRefreshOpa();
    });
    connect(ParCB, &QCheckBox::toggled, this, [this] { InitRefreshOpa(); });
    connect(parBtn, &QPushButton::clicked, this, [this] {
        // The parameter filter concerns the value table alone, so the record list and the current
        // record stay as they are.
        if (PickPasFilter(FPasKey, ParE, ParCB))
            InitRefreshOpa();
    });
    // Shows in full a value that may be too long for its cell. The check covers an empty or closed
    // query, where there is no field to read and the memo is cleared.
    connect(FOpa.get(), &TQuery::CurrentChanged, this, [this] {
        OpaMemo->setPlainText(FOpa->Active() && !FOpa->IsEmpty()
                                  ? FOpa->FieldByName(QStringLiteral("OPA_PAS_TEXT")).AsString()
                                  : QString());
    });
    // The header reports the logical section, which equals the field's index in the query even if
    // columns were moved on screen. The chosen field and direction then enter the statement
    // through Filter(), so sorting is done by the database.
    connect(OpaG->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        FOpaOrder = FOpa->FieldName(section);
        ToggleSortOrder(FOpaOrder, FOpaDirection);
        InitRefreshOpa();
    });
    // Shared by the button and the double click. The table is reloaded only if the window returns
    // true, so a cancelled edit costs no query.
    const auto editValue = [this] {
        if (FOpa->Active() && !FOpa->IsEmpty() &&
            OpenRecordWindow(RecordForm::Opa,
                             FOpa->FieldByName(QStringLiteral("OPA_NO")).AsFloat()))
            InitRefreshOpa();
    };
    const auto setupRow = [this] {
        if (!FOpa->Active() || FOpa->IsEmpty())
            return;
        // A PIL_NO of zero means that the value's parameter has no place on a form, so there is no
        // form element to set up. The user is told this instead of getting an empty window.
        const double pilNo = FOpa->FieldByName(QStringLiteral("PIL_NO")).AsFloat();
        if (pilNo == 0) {
            ShowMessage(QStringLiteral("Параметр не привязан к форме."));
            return;
        }
        if (UdiDM() &&
            UpdateViaFormKey(UdiDM()->Query(QStringLiteral("UdiPilQuery")), nullptr, MainDatabase(),
                             QStringLiteral("PIL_NO"), EditorOf<TPilForm>(), pilNo))
            InitRefreshOpa();
    };
    connect(EditParBtn, &QPushButton::clicked, this, editValue);
    connect(SetupParBtn, &QPushButton::clicked, this, setupRow);
    // The radio buttons under the table decide what a double click does. The two lambdas are
    // captured by copy because they are locals of this method, gone by the time of the click.
    connect(OpaG, &QTableView::doubleClicked, this, [this, editValue, setupRow] {
        if (DblEditRB->isChecked())
            editValue();
        else
            setupRow();
    });
    connect(AddParBtn, &QPushButton::clicked, this, [this] {
        const double noteNo = NoteNo();
        if (noteNo == 0)
            return;
        const double pasNo = PickParameter(nullptr);
        if (pasNo == 0 || !UdiDM())
            return;
        // The new row gets its parameter and its record through these two fields of the shared
        // data module. They must be set before the window opens, with 0 as the number of a new
        // row, and go back to 0 afterwards, so that the next value window does not start from
        // them.
        UdiDM()->NewPasNo = pasNo;
        UdiDM()->NewOpaNoteNo = noteNo;
        const bool stored = OpenRecordWindow(RecordForm::Opa, 0);
        UdiDM()->NewPasNo = 0;
        UdiDM()->NewOpaNoteNo = 0;
        if (stored)
            InitRefreshOpa();
    });
    connect(DelParBtn, &QPushButton::clicked, this, [this] {
        // The question is the last of the three conditions, so nothing is asked when the table has
        // no row.
        if (!FOpa->Active() || FOpa->IsEmpty() || !AskYesNo(QStringLiteral("Удалить запись?")))
            return;
        Guarded([this] {
            ExecSqlText(
                QStringLiteral("delete from ORDPAS where OPA_NO = :No"),
                {{QStringLiteral("No"), FOpa->FieldByName(QStringLiteral("OPA_NO")).Value()}});
            return true;
        });
        // Reloaded whatever came of the deletion, so the table shows what the database holds.
        InitRefreshOpa();
    });
    connect(QuerySelBtn, &QPushButton::clicked, this, [this] { SelectQueryClick(); });
    return w;
}

// Takes all settings at one moment, and both list statements are built from such a snapshot. A key
// not yet chosen is an empty string and becomes 0. Each key goes along even if its box is
// unticked; the flag next to it tells whether it applies.
TNotsFilter TNotsForm::Filter() const
{
    TNotsFilter f;
    f.ClassZ = ZCB->isChecked();
    f.ClassF = FCB->isChecked();
    f.ByPeriod = PeriodCB->isChecked();
    f.ByForm = ByFormCB->isChecked();
    f.From = ParseDateText(FromE->text());
    f.To = ParseDateText(ToE->text());
    f.ById = IdCB->isChecked();
    f.IdKind = IdKindCmb->currentIndex();
    // Passed on as typed. Whether it is a number is decided while the statement is built, and
    // InitRefreshNot() shows the result beside the field.
    f.IdText = IdE->text();
    f.ByType = TypeCB->isChecked();
    f.PliNo = FPliKey.toDouble();
    f.ByClient = PatCB->isChecked();
    f.PerNo = FPatKey.toDouble();
    f.ByDoc = DocCB->isChecked();
    f.DocNo = FDocKey.toDouble();
    f.ByParameter = ParCB->isChecked();
    f.PasNo = FPasKey.toDouble();
    f.Order = FOrder;
    // The parts are joined without a space, so a direction that is not empty has to bring its own.
    f.OpaOrder = FOpaOrder + FOpaDirection;
    return f;
}

// Starts from the defaults of TLabImportSettings and replaces those for which a usable number was
// typed. An empty field, "abc", "0" or "-3" keeps the default, while " 7 " gives 7, as columns and
// rows count from 1.
TLabImportSettings TNotsForm::ImportSettings() const
{
    TLabImportSettings s;
    const auto number = [](QLineEdit* e, int fallback) {
        bool ok = false;
        const int n = e->text().trimmed().toInt(&ok);
        return ok && n > 0 ? n : fallback;
    };
    s.HistColumn = number(XlsHistE, s.HistColumn);
    s.DateColumn = number(XlsDateE, s.DateColumn);
    s.LastNameColumn = number(XlsLastE, s.LastNameColumn);
    s.FirstNameColumn = number(XlsFirstE, s.FirstNameColumn);
    s.SecondNameColumn = number(XlsSecondE, s.SecondNameColumn);
    s.NameColumn = number(XlsNameE, s.NameColumn);
    s.ValueColumn = number(XlsValueE, s.ValueColumn);
    s.UnitColumn = number(XlsUnitE, s.UnitColumn);
    s.RangeColumn = number(XlsRangeE, s.RangeColumn);
    s.FirstRow = number(XlsRowE, s.FirstRow);
    // Read differently from the columns: 0 is a permitted entry here, and a text that is not a
    // number also gives 0.
    s.PliNo = XlsPliE->text().trimmed().toDouble();
    return s;
}

// The second half of a filter pick: reloads if the box was already ticked, since then no toggled
// signal comes to do it. The argument is returned unchanged so that a caller can tell the two
// cases apart.
bool TNotsForm::FilterBoxRefresh(bool wasTicked, bool tableOnly)
{
    if (wasTicked) {
        if (tableOnly)
            InitRefreshOpa();
        else
            InitRefreshAll();
    }
    return wasTicked;
}

// The number of the current record, or 0 if the query is closed or empty. The methods below treat
// 0 as having no record to work on.
double TNotsForm::NoteNo()
{
    return FNot->Active() && !FNot->IsEmpty()
               ? FNot->FieldByName(QStringLiteral("NOTE_NO")).AsFloat()
               : 0;
}

void TNotsForm::InitRefreshAll()
{
    // First the records, then the values: NotsOpaSql() is given NoteNo(), which is settled only
    // after the list is reopened and its current row found again.
    InitRefreshNot();
    InitRefreshOpa();
}

// Reloads the list and tries to stay on the same record. A record that the new filter leaves out
// is not found, and the list then stands where reopening put it.
void TNotsForm::InitRefreshNot()
{
    Guarded([this] {
        // The key has to be taken before the query is reopened, since the old rows are gone
        // afterwards.
        const QVariant key = FNot->Active() && !FNot->IsEmpty()
                                 ? FNot->FieldByName(QStringLiteral("NOTE_NO")).Value()
                                 : QVariant();
        const TSqlText sql = NotsListSql(Filter());
        Reopen(*FNot, sql);
        // An ID such as "12a" lists nothing, and the label beside the field is what tells the user
        // why. It is set at each reload, so it also goes away once the text is corrected.
        ShowNumberNote(IdNoteL, sql.NotANumber);
        if (key.isValid())
            FNot->Locate(QStringLiteral("NOTE_NO"), key);
        // The list's selection is set explicitly from the query, RecNo 1 being row 0. With no
        // records RecNo is not above 0 and nothing is selected.
        if (FNot->RecNo() > 0)
            NotsLV->setCurrentIndex(FNotModel->index(FNot->RecNo() - 1, 0));
        NotsL->setText(QStringLiteral("Данные обследований: ") +
                       QString::number(FNot->RecordCount()));
        return true;
    });
    // The same record may be current again with new contents, for instance after an edit. Without
    // -1 RecordChanged() would take it for already shown and keep the old text and PDF.
    FShownNote = -1;
    RecordChanged();
}

// Reloads the value table for the current record or, without "По форме", for the filtered records,
// and returns to the row the user was on if it is still there.
void TNotsForm::InitRefreshOpa()
{
    Guarded([this] {
        const QVariant key = FOpa->Active() && !FOpa->IsEmpty()
                                 ? FOpa->FieldByName(QStringLiteral("OPA_NO")).Value()
                                 : QVariant();
        Reopen(*FOpa, NotsOpaSql(Filter(), NoteNo()));
        if (key.isValid())
            FOpa->Locate(QStringLiteral("OPA_NO"), key);
        // The columns are arranged after reopening, since they are looked up among the fields of
        // the new result.
        ArrangeGridColumns(OpaG, *FOpa, OpaColumns(), 180);
        OpaL->setText(QStringLiteral("Табличная форма - ") + QString::number(FOpa->RecordCount()) +
                      QStringLiteral(" записей"));
        return true;
    });
}

// Loads the chosen record FQueryNoteNo twice: into the table beside the values, in the same sort
// order as theirs, and into the template tab, whose statement takes no order from here.
void TNotsForm::InitRefreshQuery()
{
    Guarded([this] {
        Reopen(*FQry, StateQuerySql(FQueryNoteNo, FOpaOrder + FOpaDirection));
        ArrangeGridColumns(QueryG, *FQry, OpaColumns(), 180);
        QueryL->setText(QStringLiteral("Запрос - ") + QString::number(FQry->RecordCount()) +
                        QStringLiteral(" записей"));
        Reopen(*FVec, NotOpaSelValuesSql(FQueryNoteNo));
        ArrangeGridColumns(TplQueryG, *FVec,
                           {QStringLiteral("PAS_NAME"), QStringLiteral("PIL_ROW"),
                            QStringLiteral("PAS_CODE"), QStringLiteral("OPA_PAS_TEXT"),
                            QStringLiteral("PAS_VALMIN"), QStringLiteral("PAS_VALMAX"),
                            QStringLiteral("UNIT_DENOTE"), QStringLiteral("PAS_TYPE"),
                            QStringLiteral("EPA_ROW"), QStringLiteral("EPA_COL"),
                            QStringLiteral("PAS_NO")},
                           180);
        TplQueryL->setText(QStringLiteral("Параметры состояния:  - ") +
                           QString::number(FVec->RecordCount()));
        return true;
    });
}

// Applies a record's NOTE_VIEW to the boxes: 1 shows the document alone, 2 the table alone, 3
// both. Another value, such as 0, leaves the user's choice in place.
void TNotsForm::SetViewChecks(int view)
{
    // With the signals blocked the two boxes change silently, and the layout is computed once at
    // the end instead of after each box, with no passing state in which both are unticked.
    const QSignalBlocker a(DocViewCB), b(TabViewCB);
    if (view == 1 || view == 3)
        DocViewCB->setChecked(true);
    if (view == 2 || view == 3)
        TabViewCB->setChecked(true);
    if (view == 1)
        TabViewCB->setChecked(false);
    if (view == 2)
        DocViewCB->setChecked(false);
    ViewCBClick();
}

// Divides the width between the three panels. For 1400 pixels the records get 274, the table 406
// and the document the remaining 720. The table alone gets 406 + 720 = 1126, and so does the
// document alone. With both boxes unticked the document is shown, so the window is not left with
// the records only.
void TNotsForm::ViewCBClick()
{
    // The lower bound keeps the remainder positive: a width of 600 would give the document 600 -
    // 274 - 406 = -80, while 800 gives 120. QSplitter treats the sizes as proportions and fits
    // them to its real width.
    const int total = std::max(MainSplit->width(), 800);
    const int records = PanelWidth + 30;
    int table = 406;
    int document = total - records - table;
    if (TabViewCB->isChecked() && !DocViewCB->isChecked()) {
        table += document;
        document = 0;
    } else if (!TabViewCB->isChecked()) {
        document += table;
        table = 0;
    }
    // The query panel needs a visible table to stand beside. It takes room from the document but
    // no more than there is: of 720 pixels 406 go over, leaving 314, and of 120 all go over, so
    // the document closes.
    if (QueryViewCB->isChecked() && table > 0 && document > 0) {
        // The query panel takes as much again as the table.
        const int more = std::min(table, document);
        table += more;
        document -= more;
    }
    MainSplit->setSizes({records, document, table});
    // Keeps both halves at one pixel or more when the table is closed, so the inner splitter is
    // not given two zeros. With the widened table of 812 pixels each half gets 406.
    const int tableWidth = std::max(table, 2);
    TableSplit->setSizes(QueryViewCB->isChecked() ? QList<int>{tableWidth / 2, tableWidth / 2}
                                                  : QList<int>{tableWidth, 0});
}

// The caption depends on the tab's title. A title not listed here falls back to the general
// wording.
void TNotsForm::UpdateDocCaption()
{
    const QString tab = DocPC->tabText(DocPC->currentIndex());
    if (tab == QLatin1String("RTF"))
        DocCaptionL->setText(QStringLiteral("Содержание документа RTF"));
    else if (tab == QLatin1String("PDF"))
        DocCaptionL->setText(QStringLiteral("Содержание документа PDF"));
    else if (tab == QStringLiteral("Запрос по шаблону"))
        DocCaptionL->setText(QStringLiteral("Содержание запроса"));
    else if (tab == QStringLiteral("Импорт XLS"))
        DocCaptionL->setText(QStringLiteral("Импорт из Excel"));
    else
        DocCaptionL->setText(QStringLiteral("Содержание документа"));
}

// The single place where the document side follows the list. It is called from row changes,
// refreshes and the view boxes, often several times for one record, and the comparison with
// FShownNote reduces these calls to one load.
void TNotsForm::RecordChanged()
{
    const double noteNo = NoteNo();
    if (noteNo == FShownNote)
        return;
    // Set before anything is loaded, so that a call arriving during the load finds the record
    // already marked as shown.
    FShownNote = noteNo;
    RtfView->clear();
    PdfTextE->clear();
    // Without a record the value table is still reopened; otherwise it would go on showing the
    // values of the record that was current before.
    if (noteNo == 0) {
        InitRefreshOpa();
        return;
    }
    if (ShowRtfCB->isChecked())
        Guarded([&] {
            BlobToRichText(NoteText(noteNo), RtfView->document());
            return true;
        });
    // The record's own view is applied each time it is loaded, so it takes precedence over boxes
    // the user has changed in between.
    SetViewChecks(FNot->FieldByName(QStringLiteral("NOTE_VIEW")).AsInteger());
    InitRefreshOpa();
    // The extension is compared in capitals, so ".pdf" and ".Pdf" count too. A record with an
    // extension but no file name is not taken as a PDF.
    const bool pdf =
        !FNot->FieldByName(QStringLiteral("NOTE_FILE")).AsString().isEmpty() &&
        FNot->FieldByName(QStringLiteral("NOTE_EXT")).AsString().toUpper() == QLatin1String(".PDF");
    // With "Показывать PDF" unticked the PDF tab is still brought forward for such a record, but
    // its file is not opened.
    if (pdf && ShowPdfCB->isChecked())
        ShowRecordPdf();
    else
        DocPC->setCurrentIndex(pdf ? 1 : 0);
}

// Opens the current record's file in the PDF tab and returns true only if it is shown. It checks
// the record itself and does not rely on the caller having done so.
bool TNotsForm::ShowRecordPdf()
{
    const QString file = FNot->Active() && !FNot->IsEmpty()
                             ? FNot->FieldByName(QStringLiteral("NOTE_FILE")).AsString()
                             : QString();
    const QString ext = FNot->Active() && !FNot->IsEmpty()
                            ? FNot->FieldByName(QStringLiteral("NOTE_EXT")).AsString().toUpper()
                            : QString();
    if (file.isEmpty() || ext != QLatin1String(".PDF")) {
        DocPC->setCurrentIndex(0);
        return false;
    }
    DocPC->setCurrentIndex(1);
    // A stored name is a base name inside the documents folder; anything else is not opened.
    if (file.contains(u'/') || file.contains(u'\\') || file == QLatin1String("..")) {
        ShowWarning(QStringLiteral("Файл ") + file + QStringLiteral(" вне папки документов."));
        return false;
    }
    // Printing stays off while the new file loads; the StatusChanged handler turns it on again
    // when the document is ready.
    PdfPrintBtn->setEnabled(false);
    // The folder and the name are joined as they are, so DocumentsFolder() has to end with a
    // separator.
    if (!ShowPdfFile(DocumentsFolder() + file, FPdf, FPdfView, PdfPanel)) {
        // A file that cannot be shown leaves the bar with what the panel holds now.
        PdfBar->SetViewer(FPdfView);
        return false;
    }
    // The bar gets its viewer first, because the update, the rotation reset and the fit to width
    // that follow are all made through the bar.
    PdfBar->SetViewer(FPdfView);
    PdfBar->Update();
    PdfBar->ResetRotation();
    PdfBar->FitWidthBtn->click();
    PdfBar->PageE->setFocus();
    // The text field is filled from the new document, so recognition and extraction work on the
    // record now shown.
    PdfTextToRichEdit(PdfTextE, FPdf);
    return true;
}

bool TNotsForm::PrintPdfClick()
{
    // The button's state already combines an active viewer with a loaded document. Testing it here
    // applies the same rule to a call that does not come from a click.
    if (!PdfPrintBtn->isEnabled())
        return false;
    return PrintPdf(FPdf, FNot->FieldByName(QStringLiteral("NOTE_FILE")).AsString());
}

bool TNotsForm::AddClick()
{
    // The number 0 opens the window for a new record. If it was not stored, the lists are not
    // reloaded.
    if (!OpenRecordWindow(RecordForm::OrvNote, 0))
        return false;
    InitRefreshAll();
    return true;
}

// Serves the button and the double click on a panel. The result is true only if a record was
// current and its window reported a change.
bool TNotsForm::EditClick()
{
    const double noteNo = NoteNo();
    if (noteNo == 0 || !OpenRecordWindow(RecordForm::OrvNote, noteNo))
        return false;
    FShownNote = -1;
    InitRefreshAll();
    return true;
}

bool TNotsForm::DeleteClick()
{
    // The number is fixed before the question is asked, so the record deleted is the one named in
    // the question even if the current row changes while the question is open.
    const double noteNo = NoteNo();
    if (noteNo == 0 ||
        !AskYesNo(DeleteRecordQuestion(FNot->FieldByName(QStringLiteral("PAT_NAME")).AsString(),
                                       FNot->FieldByName(QStringLiteral("NOTE_DATE")).AsDateTime(),
                                       FNot->FieldByName(QStringLiteral("NOTE_TITLE")).AsString())))
        return false;
    // The record, its values and its attachment links go in one transaction.
    const bool done = Guarded([noteNo] {
        DeleteNote(noteNo);
        return true;
    });
    // The lists are reloaded even if the deletion failed, and the result of the deletion is
    // returned separately.
    InitRefreshAll();
    return done;
}

bool TNotsForm::CardClick()
{
    // The card is opened only while ClientsListOpen() holds.
    if (!ClientsListOpen())
        return false;
    const double perNo = FNot->Active() && !FNot->IsEmpty()
                             ? FNot->FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat()
                             : 0;
    // A record without a client has no card to open.
    if (perNo <= 0)
        return false;
    const bool stored = OpenRecordWindow(RecordForm::Patient, perNo);
    // The panels show the client's name, which may have been changed in the card.
    if (stored)
        InitRefreshNot();
    return stored;
}

// With a path given no file dialog appears, but the question before the import is still asked. The
// result tells whether data was written.
bool TNotsForm::ImportXlsClick(const QString& given)
{
    const QString inbox = PdfInboxFolder(DocumentsFolder());
    const QString file =
        !given.isEmpty()
            ? given
            : Dialogs().OpenFileName(QStringLiteral("Импорт данных в формате Excel"), inbox,
                                     QStringLiteral("Файлы Excel (*.xls *.xlsx);;Все файлы (*)"));
    if (file.isEmpty())
        return false;
    bool written = false;
    if (AskYesNo(QStringLiteral("Импортировать данные из файла ") + QDir::toNativeSeparators(file) +
                 u'?'))
        written = Guarded([&] { return ImportLabResultsFromExcel(file, ImportSettings()); });
    // Done after a refusal too, so the lists are current whichever way the question was answered.
    InitRefreshAll();
    return written;
}

// Imports the files waiting in the inbox folder and returns how many were accepted. The list is
// read once, and the same names are shown in the question, imported and counted, so a file that
// arrives meanwhile waits for the next import.
int TNotsForm::ImpPdfBtnClick()
{
    const QString docs = DocumentsFolder();
    const QStringList names = ListPdfInbox(PdfInboxFolder(docs));
    if (names.isEmpty())
        return 0;
    if (!AskYesNo(QStringLiteral("Документы PDF в папке Input:\n") + names.join(u'\n') +
                  QStringLiteral("\n\nИмпортировать данные в базу системы KV Karvelin ?")))
        return 0;
    // One moment serves for the whole batch: it is handed to the import and also printed in the
    // report.
    const QDateTime now = QDateTime::currentDateTime();
    const TPdfInboxReport report = Guarded([&] {
        return ImportPdfInbox(docs, names, now, [this](const QString& status) {
            NotsL->setText(status);
            // The import runs inside this click, so the event loop does not get to paint the
            // label. repaint() draws the progress text at once, where update() would leave it
            // until the end.
            NotsL->repaint();
        });
    });
    QString text =
        QStringLiteral("Дата и время импорта: ") +
        now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
        QStringLiteral("\nПринято файлов: %1 из %2.").arg(report.Imported.size()).arg(names.size());
    if (!report.Failed.isEmpty())
        text += QStringLiteral("\nНе приняты:\n") + report.Failed.join(u'\n');
    ShowMessage(text);
    // Removes the last progress text; the reload then puts the record count in its place.
    NotsL->clear();
    InitRefreshAll();
    return int(report.Imported.size());
}

// Finds the forms whose keywords occur in the PDF text and, after a question for each, fills the
// record's values from the form's template. Returns the number of forms accepted.
int TNotsForm::RecognizePDFBtnClick()
{
    const double noteNo = NoteNo();
    if (noteNo == 0)
        return 0;
    QList<TKeywordForm> forms;
    // Caught here so that the message names recognition as the failed step; nothing has been
    // written at this point.
    try {
        forms = RecognizeForms(PdfTextE->toPlainText());
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Ошибка распознавания: ") + QString::fromUtf8(e.what()));
        return 0;
    }
    int accepted = 0;
    for (const TKeywordForm& form : forms) {
        // Counted anew for each form, because a form accepted earlier in the loop has filled the
        // table. With two forms and an empty table, the first question says nothing of existing
        // rows and the second one does.
        const bool hadRows =
            SelectInt(QStringLiteral("select count(*) from ORDPAS where OPA_NOTE_NO = :No"),
                      {{QStringLiteral("No"), noteNo}}) > 0;
        if (!AskYesNo(RecognizeQuestion(form.Name, hadRows)))
            continue;
        // A failed fill ends the loop, while a refusal just moves on to the next form.
        if (!FillOrdPasFromTemplate(true, form.PliNo, noteNo,
                                    FNot->FieldByName(QStringLiteral("NOTE_PER_NO")).AsFloat(),
                                    FNot->FieldByName(QStringLiteral("NOTE_DOC_NO")).AsFloat(),
                                    FNot->FieldByName(QStringLiteral("NOTE_DATE")).AsDate()))
            break;
        ++accepted;
        InitRefreshOpa();
        if (hadRows)
            ShowMessage(QStringLiteral("Содержание таблицы было полностью очищено и заменено на "
                                       "новое. В таблицу добавлены поля по шаблону <") +
                        form.Name + u'>');
        ImpXlsBtn->setEnabled(true);
    }
    // Separates a text without keywords from one whose forms were all refused: both return 0, but
    // only the first gets a message.
    if (forms.isEmpty())
        ShowMessage(QStringLiteral("Документ не распознан: ни одно ключевое слово форм не "
                                   "найдено в тексте."));
    return accepted;
}

TExtractReport TNotsForm::ExtractValsBtnClick()
{
    const double noteNo = NoteNo();
    if (noteNo == 0)
        return {};
    // Works on the text as it stands in the field, including the user's corrections, and not on
    // the file.
    const TExtractReport report =
        Guarded([&] { return ExtractValues(noteNo, PdfTextE->toPlainText()); });
    InitRefreshOpa();
    // The reload returned to the earlier row; after an extraction the table is shown from its
    // beginning instead.
    if (FOpa->Active())
        FOpa->First();
    // Values found but not converted are listed for the user, who can then enter them by hand.
    if (!report.NotConverted.isEmpty())
        ShowWarning(QStringLiteral("Значения не преобразованы:\n") +
                    report.NotConverted.join(u'\n'));
    return report;
}

bool TNotsForm::SelectQueryClick()
{
    TNotOpaSelForm form(this);
    // An accepted dialog without a chosen record counts as cancelled, so the earlier query stays
    // in both places.
    if (ShowModal(&form) != QDialog::Accepted || form.NoteNo() == 0)
        return false;
    FQueryNoteNo = form.NoteNo();
    QueryE->setText(form.NoteTitle());
    TplQueryE->setText(form.NoteTitle());
    // Ticking the box runs ViewCBClick() through its signal, and that gives the query panel its
    // width. A box already ticked needs no new layout.
    if (!QueryViewCB->isChecked())
        QueryViewCB->setChecked(true);
    InitRefreshQuery();
    return true;
}

// Turns a value of the current row into a filter. The switch picks the key and the three members
// that belong to it, and the common part below writes the key and the name and starts the reload.
// It returns false if the row has no such key.
bool TNotsForm::FilterFromRow(TRowFilter which)
{
    const auto number = [](TQuery& q, const char* field) {
        return q.Active() && !q.IsEmpty() ? q.FieldByName(QString::fromLatin1(field)).AsFloat()
                                          : 0.0;
    };
    // With "По форме" ticked all rows of the value table belong to the current record, so client
    // and specialist come from the record. Otherwise the rows come from many records, and the
    // selected row carries its own.
    const bool byRecord = ByFormCB->isChecked();
    double key = 0;
    QString name;
    QString* keyText = nullptr;
    QLineEdit* nameEdit = nullptr;
    QCheckBox* box = nullptr;
    switch (which) {
    case TRowFilter::Type:
        key = number(*FNot, "NOTE_PLI_NO");
        name = GetParListName(key);
        keyText = &FPliKey;
        nameEdit = TypeE;
        box = TypeCB;
        break;
    case TRowFilter::Parameter:
        key = number(*FOpa, "PAS_NO");
        name = GetParameterName(key);
        keyText = &FPasKey;
        nameEdit = ParE;
        box = ParCB;
        break;
    case TRowFilter::Client:
        key = byRecord ? number(*FNot, "NOTE_PER_NO") : number(*FOpa, "OPA_PAT_NO");
        keyText = &FPatKey;
        nameEdit = PatE;
        box = PatCB;
        break;
    case TRowFilter::Specialist:
        key = byRecord ? number(*FNot, "NOTE_DOC_NO") : number(*FOpa, "OPA_DOC_NO");
        keyText = &FDocKey;
        nameEdit = DocE;
        box = DocCB;
        break;
    }
    if (key == 0)
        return false;
    // Client and specialist are both persons, so one lookup serves the two cases. It comes after
    // the test for 0 and is not run for a missing key.
    if (which == TRowFilter::Client || which == TRowFilter::Specialist)
        name = SelectStr(QStringLiteral("select PER_FULL_NAME from PERSONS where PER_NO = :No"),
                         {{QStringLiteral("No"), key}});
    *keyText = QString::number(qlonglong(key));
    // The key was stored through qlonglong because QString::number() writes a double with six
    // significant digits: 1234567 would become "1.23457e+06", and Filter() would read back
    // 1234570.
    nameEdit->setText(name);
    // The key has to be in place by now, since both branches lead to Filter(). A ticked box emits
    // nothing, so the reload is called directly; an unticked one reloads through its toggled
    // handler.
    if (box->isChecked()) {
        if (which == TRowFilter::Parameter)
            InitRefreshOpa();
        else
            InitRefreshAll();
    } else {
        box->setChecked(true);
    }
    return true;
}

// The window is created by the factory when its slot is opened, and the owner becomes its Qt
// parent, which deletes it.
void RegisterNotsWindow()
{
    RegisterWindowFactory(NotsSlot, [](QWidget* owner) { return new TNotsForm(owner); });
}
