/*
 * Turns the general course window into the one for invoices (type 103) and work orders (type 104).
 * Params() hands the base its type, wordings and switches before the base is built; the
 * constructor then hides, renames and moves the widgets the base has made and adds its own. The
 * services have two views, cards and grid, over one model and one selection, so work in either
 * acts on the same lines. CourseShown fills the type buttons from the record, TypeChosen writes a
 * switch back, and TemplateClick replaces the course text. RegisterInvoiceWindow makes the window,
 * its services picker and its prints available to the rest of the program.
 */
#include "courses/invoice/Orc.h"

#include "courses/invoice/JobsSep.h"
#include "courses/invoice/OrderPrint.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/CourseLock.h"
#include "core/lib/LibData.h"
#include "core/lib/LibPickers.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"
#include "core/ui/RichEditor.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include <utility>

namespace {

// The literals hold Cyrillic text in UTF-8, which QLatin1String would garble; that class serves
// here only for ASCII field and object names.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The least height of a card in pixels. It sets how many cards are shown; the cards then stretch
// to share the view's height.
constexpr int CardHeight = 48;

// "Вид 1": as many cards as the view's height holds by OrcCardsShown, sharing the height.
class TJobCardsView : public QListView
{
public:
    using QListView::QListView;
    // For a viewport 500 high, OrcCardsShown gives 500 / 48 - 1 = 9 cards, each 500 / 9 = 55
    // pixels high. Below 96 pixels the count is 0, and the fixed height stands in to avoid
    // dividing by zero.
    int CardHeightShown() const
    {
        const int shown = OrcCardsShown(viewport()->height());
        return shown > 0 ? viewport()->height() / shown : CardHeight;
    }

protected:
    // The card height depends on the viewport, but a list view in its default mode does not lay
    // its items out again on a resize, so without this call the cards would keep their old height.
    void resizeEvent(QResizeEvent* e) override
    {
        QListView::resizeEvent(e);
        doItemsLayout();
    }
};

// One card of "Вид 1": the service's name on top, below it the unit price, the amount, the
// quantity, the date and the code.
class TJobCardDelegate : public QStyledItemDelegate
{
public:
    // The view becomes the delegate's parent and deletes it. The query is only borrowed and has to
    // outlive the view.
    explicit TJobCardDelegate(TQuery* query, TJobCardsView* view)
        : QStyledItemDelegate(view), FQuery(query), FView(view)
    {}
    // The index is ignored: every card has the same height, which is what
    // setUniformItemSizes(true) on the view relies on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), FView->CardHeightShown()};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QAbstractItemModel* m = index.model();
        // Finds the column by field name, so the order of the select list does not matter. A field
        // the query lacks gives an empty text, and the display text is read, not the stored value.
        auto cell = [&](const char* field) {
            const int col = FQuery->FindFieldIndex(QLatin1String(field));
            return col < 0 ? QString() : m->index(index.row(), col).data().toString();
        };
        // The view uses one painter for all its cards; without save and restore the bold font and
        // the pen would leak into the next card.
        p->save();
        // Two pixels at the sides and one above and below stay unpainted, which leaves a gap
        // between neighbouring cards.
        const QRect r = option.rect.adjusted(2, 1, -2, -1);
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
        p->setPen(option.palette.mid().color());
        p->drawRect(r);
        p->setPen(selected ? option.palette.highlightedText().color()
                           : option.palette.text().color());
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        // The card is split in halves: with a height of 50 the name takes 23 pixels from offset 2
        // and the details take 23 from offset 25. The bold font is already set, so the elision
        // below measures the name in the face it is drawn in.
        const QRect top(r.left() + 4, r.top() + 2, r.width() - 8, r.height() / 2 - 2);
        p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(cell("JOB_NAME"), Qt::ElideRight, top.width()));
        p->setFont(option.font);
        const QRect bottom(r.left() + 4, r.top() + r.height() / 2, r.width() - 8,
                           r.height() / 2 - 2);
        // All five values go into one arg() call, which fills the markers in a single pass; a "%2"
        // inside a service's text is therefore not taken for a marker.
        const QString line = L("Цена: %1   Всего: %2   К-во: %3   Дата: %4   Код: %5")
                                 .arg(cell("OJB_JOB_PRC"), cell("CALC_TOT_PRC"),
                                      cell("OJB_JOB_QNT"), cell("OJB_DATE"), cell("JOB_DENOTE"));
        p->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(line, Qt::ElideRight, bottom.width()));
        p->restore();
    }

private:
    TQuery* FQuery;
    TJobCardsView* FView;
};

// The layout (at any depth under `root`) that holds `w` directly.
QLayout* LayoutHolding(QLayout* root, QWidget* w)
{
    if (!root)
        return nullptr;
    // indexOf sees only the layout's own items, so a hit here means that `w` lies directly in this
    // layout and can be inserted beside or replaced.
    if (root->indexOf(w) >= 0)
        return root;
    // Depth first, and only through nested layouts: an item that is a widget has no layout() here,
    // so the contents of a group box are not searched. Callers therefore start from the layout of
    // the widget's own parent.
    for (int i = 0; i < root->count(); ++i)
        if (QLayout* inner = root->itemAt(i)->layout())
            if (QLayout* found = LayoutHolding(inner, w))
                return found;
    return nullptr;
}

} // namespace

// Case and surrounding spaces do not matter: " karvsale " gives the same prefix as "KARVSALE".
QString OrcTitlePrefix(const QString& profileCode)
{
    static const QStringList invoice{QStringLiteral("KARVSALE"), QStringLiteral("KARVWARE"),
                                     QStringLiteral("KARVHOME"), QStringLiteral("KARVFOOD"),
                                     QStringLiteral("KARVELIN"), QStringLiteral("KARVDENT")};
    const QString p = profileCode.trimmed().toUpper();
    if (p == u"KARVSTAFF")
        return L("Счет - наряд");
    return invoice.contains(p) ? L("Счет") : QString();
}

// Any type but 104 is named as an invoice, the same rule by which CourseShown ticks the buttons.
QString OrcTypeTitle(int ordType, double ordNo)
{
    return (ordType == 104 ? L("Наряд № ") : L("Счет № ")) + KeyText(ordNo);
}

// 480 pixels give 480 / 48 - 1 = 9 cards. Anything under 96 gives 0, and max() keeps a height
// under 48 from giving -1.
int OrcCardsShown(int viewHeight)
{
    return std::max(0, viewHeight / CardHeight - 1);
}

// Static because the constructor calls it in its initializer list, before the base and this
// object's own members exist; it must not depend on any window state.
TOrdWindowParams TOrcForm::Params()
{
    TOrdWindowParams p;
    // The same type that NewCourseTypeAndTitle stores in a new record and RegisterInvoiceWindow
    // passes to the opener; the three belong together.
    p.OrdType = 103;
    p.Caption = L("Счет / Наряд - ");
    // Not in this window: the end date's print of the diagnosis list and the card entries.
    p.HiddenActions = {QStringLiteral("PrintSchemeItem")};
    // Where this window's wording differs from the general window's.
    p.JobsByDiaOff = L("По стандарту");
    // The %1 and %2 markers in these texts are left unfilled here, so their numbers must survive
    // any rewording.
    p.JobsByDiaOn = L("По стандарту: %1 %2");
    p.StfsByJobOff = L("По номенклатуре");
    p.StfsByJobOn = L("По номенклатуре: <%2>");
    p.JobsDeleteQuestion = L("Удалить выделенные записи и связанные с ними ТМЗ ?");
    p.JobVerifiedRefusal = L("Запись <%1/%2> имеет признак верификации и ее удаление невозможно. "
                             "Если Вы все же хотите удалить эту запись, то сначала снимите признак "
                             "верификации.");
    p.JobsDoneAllQuestion = L("Отметить выполнение ВСЕХ товаров, работ, услуг?");
    p.JobsExportTitle = L("ТОВАРЫ, РАБОТЫ, УСЛУГИ ПО СЧЕТУ");
    p.Doc1Warning = L("Предупреждение: У Вас не задан параметр \"Настройки частные / Счета / Как "
                      "заполнять ведущего специалиста в новом счете\". Чтобы поле \"Специалист "
                      "1\" заполнялось автоматически, рекомендуем задать этот параметр в частных "
                      "настройках.");
    p.JobsTabCaption = L("Работы, товары и услуги");
    p.StfsTabCaption = L("Списание");
    p.ChangeLogWithoutKo = true;
    p.NoTariffText = L("Сначала укажите тариф оплаты. Чтобы тариф заполнялся автоматически в новом "
                       "счете, он должен быть указан в карте Клиента.");
    p.StandardQuestion = L("Вы хотите добавить перечень товаров, работ, услуг по стандарту <%1>?");
    p.GiveFromCourseDivision = true;
    p.Stamp = TOrdWindowParams::TStamp::None; // right 100091 has no effect here
    // Copies the text set above, so it has to come after NoTariffText is assigned.
    p.CodeNoTariffText = p.NoTariffText;
    // The text page's character and paragraph formats and the edit commands.
    p.RichCommands = {QStringLiteral("UndoItem"),      QStringLiteral("CutItem"),
                      QStringLiteral("CopyItem"),      QStringLiteral("PasteItem"),
                      QStringLiteral("SelectAllItem"), QStringLiteral("BoldBtn"),
                      QStringLiteral("ItalicBtn"),     QStringLiteral("UnderlineBtn"),
                      QStringLiteral("ColorBtn"),      QStringLiteral("FontBtn"),
                      QStringLiteral("TextBackBtn"),   QStringLiteral("ParaBackBtn"),
                      QStringLiteral("LeftBtn"),       QStringLiteral("CenterBtn"),
                      QStringLiteral("RightBtn"),      QStringLiteral("JustifyBtn"),
                      QStringLiteral("IndentLeftBtn"), QStringLiteral("IndentRightBtn")};
    return p;
}

// The base constructor has already made the widgets used here, such as LeftPC, JobG, DiaG and
// OKBtn. This one rearranges them, so each step relies on where the base put them and on their
// object names or captions.
TOrcForm::TOrcForm(QWidget* parent) : TOrdWindowForm(Params(), parent)
{
    setObjectName(QStringLiteral("OrcForm"));
    FTitlePrefix = OrcTitlePrefix(ProfileCode);
    setWindowTitle(FTitlePrefix);

    // No card entries, no end date, no diagnosis list print and no joins into the text here.
    LeftPC->setTabVisible(LeftPC->indexOf(NoteTS), false);
    // These are hidden, not deleted, so the base's pointers to them stay valid.
    for (QWidget* w : std::initializer_list<QWidget*>{FiniE, FiniBtn, DiaPrintBtn, FillDiasBtn,
                                                      FillJobsBtn, FillStfsBtn})
        w->hide();
    // This label is found by its caption, so the text here has to match the base's wording
    // exactly, or the label stays on screen without its date field.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->text() == L("Окончено"))
            l->hide();
    FillFieldsBtn->setText(L("Заполнить шаблонные поля..."));
    // This window's own captions.
    const std::pair<const char*, const char*> captions[] = {
        {"PaidCapL", "Оплачен:"},
        {"CabCapL", "Помещение:"},
        {"CurCapL", "Валюта цены :"},
        {"TotalPriceCapL", "Итого:"},
        {"TotalPayCapL", "Итого к оплате (с КО):"},
        {"StfsPriceCapL", "Итого товарно-материальные запасы (по себестоимости): "}};
    // Labels are looked up by object name, and a name that is not found is skipped without a
    // message.
    for (const auto& [name, text] : captions)
        if (auto* l = findChild<QLabel*>(QLatin1String(name)))
            l->setText(L(text));
    BuildStandardsPanel();

    // "Тип " beside OK and Cancel.
    TypeP = new QGroupBox(L("Тип "), this);
    TypeP->setObjectName(QStringLiteral("TypeP"));
    auto* tl = new QHBoxLayout(TypeP);
    InvoiceRB = new QRadioButton(L("Счет"), TypeP);
    InvoiceRB->setObjectName(QStringLiteral("InvoiceRB"));
    WorkOrderRB = new QRadioButton(L("Наряд"), TypeP);
    WorkOrderRB->setObjectName(QStringLiteral("WorkOrderRB"));
    tl->addWidget(InvoiceRB);
    tl->addWidget(WorkOrderRB);
    auto* types = new QButtonGroup(TypeP);
    types->addButton(InvoiceRB, 103);
    // The button ids are the ORD_TYPE values themselves, so TypeChosen gets the type with no
    // translation.
    types->addButton(WorkOrderRB, 104);
    // The box goes before the item that precedes OK: with OK at index 2 it is inserted at 1. With
    // OK at 0 the index is -1, which QBoxLayout takes as the end of the row.
    if (QBoxLayout* bottom = qobject_cast<QBoxLayout*>(LayoutHolding(layout(), OKBtn)))
        bottom->insertWidget(bottom->indexOf(OKBtn) - 1, TypeP);
    // idClicked comes from a click on a button, not from setChecked, so ticking a button in code
    // does not come through here.
    connect(types, &QButtonGroup::idClicked, this, [this](int id) { TypeChosen(id); });

    // "Вид 1" (cards) and "Вид 2" (the grid) of the services, chosen by tabs at the bottom.
    JobViewsTC = new QTabWidget(this);
    JobViewsTC->setObjectName(QStringLiteral("JobViewsTC"));
    JobViewsTC->setTabPosition(QTabWidget::South);
    // replaceWidget hands back the layout item of the replaced widget, which the caller must
    // delete; the grid itself lives on and becomes a tab below. This has to happen before addTab,
    // which gives JobG another parent.
    if (QLayout* jl = LayoutHolding(JobG->parentWidget()->layout(), JobG))
        delete jl->replaceWidget(JobG, JobViewsTC);
    auto* cards = new TJobCardsView(JobViewsTC);
    CardsV = cards;
    CardsV->setObjectName(QStringLiteral("CardsV"));
    // The cards read the grid's own model. setModel comes first because it installs a fresh
    // selection model, which the next line replaces with the grid's, so that both views share the
    // current row and the selection.
    CardsV->setModel(JobG->model());
    CardsV->setSelectionModel(JobG->selectionModel());
    CardsV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CardsV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CardsV->setUniformItemSizes(true);
    CardsV->setItemDelegate(new TJobCardDelegate(&Dm().TabJobQuery(), cards));
    CardsV->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Takes the actions the grid has at this moment; one added to the grid later would not appear
    // in the menu of the cards.
    CardsV->addActions(JobG->actions());
    // The first tab added becomes the current one, so the window opens on the cards.
    JobViewsTC->addTab(CardsV, L("Вид 1"));
    JobViewsTC->addTab(JobG, L("Вид 2"));
    // The cards have no edit triggers of their own; a double click opens the line's editing only
    // when JobLineEditable() allows it.
    connect(CardsV, &QListView::doubleClicked, this, [this] {
        if (JobLineEditable())
            UpdJobClick();
    });

    // The template button above the text.
    TemplateBtn = new QPushButton(L("Открыть шаблон и заполнить шаблонные поля"), this);
    TemplateBtn->setObjectName(QStringLiteral("TemplateBtn"));
    TemplateBtn->setAutoDefault(false);
    // Without the rich editor the plain text widget is the one in the layout, so the button is
    // placed relative to whichever is there.
    QWidget* editor = Rich ? static_cast<QWidget*>(Rich) : TextM;
    if (QBoxLayout* tl2 = qobject_cast<QBoxLayout*>(LayoutHolding(TextTS->layout(), editor)))
        tl2->insertWidget(tl2->indexOf(editor), TemplateBtn);
    connect(TemplateBtn, &QPushButton::clicked, this, [this] { TemplateClick(); });
}

// Takes over the widget around the diagnosis grid as the panel, moves the arrows out of it to the
// services, and renames its columns and menu items. The steps depend on their order, since the
// arrow row serves to place the close button before the arrows leave it.
void TOrcForm::BuildStandardsPanel()
{
    // "Стандарты": the diagnosis lines, with a close button; the mode box and the standard
    // arrows of the services show it again.
    StandardsP = DiaG->parentWidget();
    if (auto* box = qobject_cast<QGroupBox*>(StandardsP))
        box->setTitle(L("Стандарты"));
    CloseStandardsBtn = new QPushButton(QStringLiteral("x"), StandardsP);
    CloseStandardsBtn->setObjectName(QStringLiteral("CloseStandardsBtn"));
    CloseStandardsBtn->setToolTip(L("Закрыть панель стандартов"));
    CloseStandardsBtn->setAutoDefault(false);
    CloseStandardsBtn->setMaximumWidth(28);
    // The row is found through DiaNextBtn, so this must run before the loop below takes that
    // button out of the panel.
    if (QBoxLayout* row =
            qobject_cast<QBoxLayout*>(LayoutHolding(StandardsP->layout(), DiaNextBtn)))
        row->addWidget(CloseStandardsBtn);
    connect(CloseStandardsBtn, &QPushButton::clicked, StandardsP, &QWidget::hide);
    // The arrows sit with the services, beside the mode box.
    if (QBoxLayout* jobs = qobject_cast<QBoxLayout*>(
            LayoutHolding(JobsByDiaCB->parentWidget()->layout(), JobsByDiaCB)))
        for (QPushButton* b : {DiaPrevBtn, DiaNextBtn}) {
            // Left in the panel, the arrows would vanish when it is closed, and they are among the
            // controls that open it again. Each is taken out of its old layout before it gets its
            // new parent and place.
            if (QLayout* old = LayoutHolding(StandardsP->layout(), b))
                old->removeWidget(b);
            b->setParent(JobsByDiaCB->parentWidget());
            jobs->addWidget(b);
        }
    // The standards' grid: "Дата", "Код", "Наименование", "1", "2", "Спец", "Об".
    if (auto* model = qobject_cast<TQueryModel*>(DiaG->model())) {
        for (const auto& [field, title] :
             {std::pair{"DIA_CODE", "Код"}, std::pair{"DIA_TEXT", "Наименование"},
              std::pair{"PER_FULL_NAME", "Спец"}, std::pair{"OBJ_CODE", "Об"}})
            model->SetColumnTitle(QLatin1String(field), L(title));
        // The specialist stands before the object here, after every read of the list.
        const auto arrange = [this] {
            // The columns can be arranged only when the query is open, since their fields are not
            // known before that.
            if (Dm().TabDiaQuery().Active())
                ArrangeGridColumns(DiaG, Dm().TabDiaQuery(),
                                   {QStringLiteral("ODI_DATE"), QStringLiteral("DIA_CODE"),
                                    QStringLiteral("DIA_TEXT"), QStringLiteral("ODI_DIA_OD"),
                                    QStringLiteral("ODI_DIA_OS"), QStringLiteral("PER_FULL_NAME"),
                                    QStringLiteral("OBJ_CODE")},
                                   0);
        };
        // The grid is the context object, so the connection ends with it. The direct call below
        // covers a list that was read before this point.
        connect(model, &QAbstractItemModel::modelReset, DiaG, arrange);
        arrange();
    }
    DiaPrevBtn->setToolTip(L("Предыдущий стандарт"));
    DiaNextBtn->setToolTip(L("Следующий стандарт"));
    // clicked answers the user alone, so changing the mode box in code does not open the panel;
    // unticking the box by hand does open it.
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{JobsByDiaCB, DiaPrevBtn, DiaNextBtn})
        connect(b, &QAbstractButton::clicked, StandardsP, &QWidget::show);
    const std::pair<const char*, const char*> items[] = {
        {"DiaInsItem", "&Добавить стандарт"},
        {"DiaUpdItem", "&Изменить стандарт"},
        {"DiaDelItem", "&Удалить стандарт"},
        {"DiaDelJobsItem", "Уд&алить стандарт и связанные с ним товары и работы"}};
    for (const auto& [name, text] : items)
        if (QAction* a = Action(QLatin1String(name)))
            a->setText(L(text));
    // "&Добавить стандарт" adds as "Добавить" does: through the diagnosis picker.
    if (QAction* add = Action(QStringLiteral("DiaInsItem"))) {
        // Drops the handlers this window already has on the item; otherwise one click would run
        // both the old one and AddDiasClick.
        disconnect(add, &QAction::triggered, this, nullptr);
        connect(add, &QAction::triggered, this, [this] { AddDiasClick(); });
    }
}

void TOrcForm::NewCourseTypeAndTitle()
{
    // A new course is an invoice; its title stays empty until the type is switched.
    Dm().SetOrdValue(QStringLiteral("ORD_TYPE"), 103);
}

void TOrcForm::CourseShown()
{
    // The base shows the card entries by the user's rights; this window has none.
    LeftPC->setTabVisible(LeftPC->indexOf(NoteTS), false);
    // "Стандарты" opens only for a course that has them.
    StandardsP->setVisible(Dm().TabDiaQuery().Active() && !Dm().TabDiaQuery().IsEmpty());
    // While this is false TypeChosen returns at once, so filling the buttons can neither write to
    // the record nor mark it as changed.
    FTypeShown = false;
    // Any stored type other than 104 is shown as an invoice; the record itself is not altered by
    // that.
    const int type = int(Dm().OrdNumber(QStringLiteral("ORD_TYPE")));
    InvoiceRB->setChecked(type != 104);
    WorkOrderRB->setChecked(type == 104);
    // The prefix comes from the profile until TypeChosen replaces it with the type and number; a
    // later call then shows that longer form.
    setWindowTitle(CourseWindowTitle(FTitlePrefix, OrgE->text()));
    FTypeShown = true;
}

// Writes the chosen type to the record and builds the numbered title from it. For type 104 and
// course 1234 the title starts with "Наряд № ".
void TOrcForm::TypeChosen(int ordType)
{
    if (!FTypeShown)
        return;
    TOrdsDM& dm = Dm();
    dm.SetOrdValue(QStringLiteral("ORD_TYPE"), ordType);
    (ordType == 104 ? WorkOrderRB : InvoiceRB)->setChecked(true);
    FTitlePrefix = OrcTypeTitle(ordType, dm.OrdNo());
    // Only an empty title is filled. One that was typed in, or set by an earlier switch of type,
    // stays as it is.
    if (dm.UdiQuery().FieldByName(QStringLiteral("ORD_TITLE")).AsString().isEmpty()) {
        const QString title =
            FitColumnText(QStringLiteral("ORDERS"), QStringLiteral("ORD_TITLE"), FTitlePrefix);
        // The record and the edit field get the same fitted text, so the two cannot differ after
        // the switch.
        dm.SetOrdValue(QStringLiteral("ORD_TITLE"), title);
        TitleE->setText(title);
    }
    Modified();
}

// Each way out before the text is cleared, whether a locked course, a cancelled picker or any
// answer but Yes, leaves the course text as it was.
void TOrcForm::TemplateClick()
{
    if (Locked())
        return;
    const TLibPickResult r = LibPickers().Pick({TLibPicker::Pas});
    if (!r.Ok)
        return;
    // No is the default button, so pressing Enter by habit does not destroy the text.
    if (Dialogs().Question(L("Содержимое печатной формы счета будет ПОЛНОСТЬЮ ЗАМЕНЕНО текстом из "
                             "выбранного шаблона. Продолжить работу?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QByteArray text = r.Values.value(QStringLiteral("PRV_VALLONG")).toByteArray();
    // The old text goes even when the chosen template is empty; the page is then left blank.
    TextM->clear();
    if (!text.isEmpty())
        BlobToRichText(text, TextM->document());
    TOrdsDM& dm = Dm();
    // Has to follow the loading, as it fills the placeholders in the text now standing in TextM.
    // Without LibDM the template stays with its placeholders unfilled.
    if (LibDM())
        LibDM()->FillRVTemplate(TextM, dm.OrdNumber(QStringLiteral("ORD_PAT_NO")), dm.OrdNo(), 0,
                                dm.OrdNumber(QStringLiteral("ORD_ORG_NO")), 0, 0, 0, 0);
    Modified();
}

// Must run before the first invoice is opened, as the opener, the services picker and the prints
// are reached through these registrations.
void RegisterInvoiceWindow()
{
    RegisterProgrammeServices();
    RegisterOrderPrints();
    RegisterRecordOpener(RecordForm::Orc, [](double key) {
        // The opener gets a function that makes the window, not a window, so nothing is built at
        // registration. The unique_ptr passes the ownership of the new form on to the caller.
        return OpenCourseWindow([] { return std::unique_ptr<TEditorForm>(new TOrcForm()); }, 103,
                                key);
    });
}
