/*
 * Runs the contracts browser: the contract list on the left; on the right the contract text,
 * orders with payments, and service programmes with their services and clients. Each list has its
 * own Refresh method, which collects the switches and parent keys it needs, has the SQL built and
 * passes it to Reopen. A row change travels down through ConChanged, EncChanged, OrvChanged and
 * JliChanged, and the FBatch counter silences these while several lists are refreshed together.
 * Button handlers store through the shared edit module or helper functions, then reopen the lists
 * concerned. Data is first loaded on the first show, not in the constructor.
 */
#include "contracts/Contracts.h"

#include "clients/list/PatSel.h"
#include "clients/list/PatientsData.h"
#include "clients/orgs/OrgsForms.h"
#include "contracts/ContractEditors.h"
#include "contracts/Dog.h"
#include "contracts/EditorParts.h"
#include "contracts/Enclosure.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/NavData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/FlowLayout.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Holds the browser window for ContractsCurrent. A QPointer turns null by itself when the window
// is destroyed, so nobody has to clear it; a newly constructed TContractsForm replaces the one
// held before.
QPointer<TContractsForm>& Instance()
{
    static QPointer<TContractsForm> form;
    return form;
}

// Reads a column of the grid's current row; a null value comes out as an empty string.
QString Text(TOrgGrid* g, const char* field)
{
    return g->Current(QLatin1String(field)).toString();
}

// Drops the time part of the column. A null value gives an invalid QDate, which callers have to
// expect for optional dates such as CNT_EXP_DATE.
QDate Date(TOrgGrid* g, const char* field)
{
    return g->Current(QLatin1String(field)).toDateTime().date();
}

// Keys and numbers travel as double here. A null column comes back as 0, which the handlers treat
// as "not set", as InsJobBtnClick does with the tariff.
double Number(TOrgGrid* g, const char* field)
{
    return g->Current(QLatin1String(field)).toDouble();
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = QString())
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Makes the bold heading of a list. The text given here lasts only until Reopen replaces it with
// the title and the row count.
QLabel* Caption(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Reopens a list; `widened` is the column that takes the width the others leave.
void Reopen(TOrgGrid* grid, const TConsSql& sql, QLabel* caption, const QString& title,
            const QString& widened = QString())
{
    // A failed query is reported here and goes no further, so a method that refreshes several
    // lists carries on with the next one. The query is closed first, so that the grid does not
    // stay on a half-opened result.
    try {
        grid->Open(sql.Text, sql.Params);
    } catch (const std::exception& e) {
        grid->Query().Close();
        ShowError(QString::fromUtf8(e.what()));
    }
    // The heading is rewritten on each reopening, after a failure too; with 12 rows it reads
    // "Договоры - 12".
    caption->setText(title + QStringLiteral(" - ") + QString::number(grid->Count()));
    // The column is looked up by field name because its position depends on the query. Without a
    // `widened` name, or when the result lacks that field, the method leaves the header's resize
    // modes as they are.
    const int wide = widened.isEmpty() ? -1 : grid->Query().FindFieldIndex(widened);
    if (wide < 0)
        return;
    QHeaderView* header = grid->View->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        header->setSectionResizeMode(c, c == wide ? QHeaderView::Stretch
                                                  : QHeaderView::ResizeToContents);
}

// Rows of the service groups filled with the colour of their division (stored blue-green-red).
class TDivColorDelegate : public QStyledItemDelegate
{
public:
    // The view is the delegate's parent, so Qt deletes the delegate with it. The grid and the box
    // are only borrowed and have to live as long as the view paints.
    TDivColorDelegate(TOrgGrid* grid, QCheckBox* box)
        : QStyledItemDelegate(grid->View), FGrid(grid), FBox(box)
    {}

protected:
    // Runs for each cell painted and changes nothing but the background. It returns early, leaving
    // the normal look, when the box is off, the query has no DIV_COLOR column or the division has
    // no colour.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!FBox->isChecked())
            return;
        TQuery& q = FGrid->Query();
        const int column = q.FindFieldIndex(QStringLiteral("DIV_COLOR"));
        if (column < 0)
            return;
        // The view row is used directly as the query row. This holds while sorting is done by SQL,
        // as sortBy does it; a sorting proxy between view and query would put colours on the wrong
        // rows.
        const QVariant v = q.Value(index.row(), column);
        if (v.isNull())
            return;
        // Red sits in the lowest byte. For example 33023 is 0x0080FF: the low byte gives red 255,
        // the next green 128 and the third blue 0, so the row turns orange.
        const qint64 c = v.toLongLong();
        option->backgroundBrush =
            QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
    }

private:
    TOrgGrid* FGrid;
    QCheckBox* FBox;
};

// Gives the handlers a reference they can use without a null check. A missing module becomes an
// exception, which the guard wrapper in the constructor shows as a message.
TUdiDM& Udi()
{
    if (!UdiDM())
        throw std::runtime_error("the edit module is not created");
    return *UdiDM();
}

} // namespace

// Lets other code ask which contract and programme are selected without knowing the window. With
// no browser alive it returns false and leaves `current` untouched, so the result has to be tested
// before the fields are used.
bool ContractsCurrent(TConsCurrent& current)
{
    if (!Instance())
        return false;
    current = Instance()->Current();
    return true;
}

// Builds all widgets first and connects the signals only afterwards, so the setChecked and addTab
// calls made on the way trigger no refresh. No query is run here; showEvent does the first
// loading.
TContractsForm::TContractsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConsForm"));
    setWindowTitle(QStringLiteral("Договоры"));
    Instance() = this;
    auto* root = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split);

    // --- left: the contracts and the filters ---
    auto* left = new QWidget(split);
    auto* leftBox = new QVBoxLayout(left);
    ConCaptionL = Caption(left, "ConCaptionL", QStringLiteral("Договоры"));
    ConG = new TOrgGrid(left, QStringLiteral("ConG"), QStringLiteral("CNT_NO"),
                        {{QStringLiteral("CNT_DATE"), QStringLiteral("Дата")},
                         {QStringLiteral("CNT_NUMBER"), QStringLiteral("Номер")},
                         {QStringLiteral("ORG_NAME"), QStringLiteral("Организация")},
                         {QStringLiteral("PRO_NAME"), QStringLiteral("Проект")}});
    ConG->View->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* conButtons = new QHBoxLayout;
    // The tooltips name the keys of the matching ConPM actions. The buttons have no shortcuts
    // themselves, so a changed key has to be changed in both places.
    InsConBtn = Button(left, "InsConBtn", QStringLiteral("Добавить"), QStringLiteral("Ins"));
    UpdConBtn = Button(left, "UpdConBtn", QStringLiteral("Изменить"), QStringLiteral("Enter"));
    DelConBtn = Button(left, "DelConBtn", QStringLiteral("Удалить"), QStringLiteral("Del"));
    for (QPushButton* b : {InsConBtn, UpdConBtn, DelConBtn})
        conButtons->addWidget(b);
    conButtons->addStretch();
    ConPM = new QMenu(this);
    ConPM->setObjectName(QStringLiteral("ConPM"));
    QAction* insItem = ConPM->addAction(QStringLiteral("&Добавить"));
    insItem->setShortcut(QKeySequence(Qt::Key_Insert));
    QAction* updItem = ConPM->addAction(QStringLiteral("&Изменить"));
    updItem->setShortcut(QKeySequence(Qt::Key_Return));
    QAction* delItem = ConPM->addAction(QStringLiteral("&Удалить"));
    delItem->setShortcut(QKeySequence(Qt::Key_Delete));
    ConPM->addSeparator();
    AddProItem = ConPM->addAction(QStringLiteral("Прикрепить к проекту"));
    AddProItem->setObjectName(QStringLiteral("AddProItem"));
    RemProItem = ConPM->addAction(QStringLiteral("Открепить от проекта"));
    RemProItem->setObjectName(QStringLiteral("RemProItem"));
    ConG->View->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point arrives in the coordinates of the viewport, not of the whole table with its
    // headers, hence the mapping through viewport().
    connect(ConG->View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ConPM->popup(ConG->View->viewport()->mapToGlobal(p)); });

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), left);
    filters->setObjectName(QStringLiteral("FilterGB"));
    auto* fl = new QGridLayout(filters);
    NumberCB = new QCheckBox(QStringLiteral("Номер:"), filters);
    NumberCB->setObjectName(QStringLiteral("NumberCB"));
    IdE = new QLineEdit(filters);
    IdE->setObjectName(QStringLiteral("IdE"));
    IdE->setMaxLength(25);
    OrgCB = new QCheckBox(QStringLiteral("Организация:"), filters);
    OrgCB->setObjectName(QStringLiteral("OrgCB"));
    OrgE = new QLineEdit(filters);
    OrgE->setObjectName(QStringLiteral("OrgE"));
    // Read-only because the filter works with the key in FilterOrgNo, which OrgSelBtnClick sets.
    // Text typed here would not change that key and would show an organisation other than the one
    // filtered by.
    OrgE->setReadOnly(true);
    OrgSelBtn = Button(filters, "OrgSelBtn", QStringLiteral("..."),
                       QStringLiteral("Справочник организаций"));
    OrgSelBtn->setFixedWidth(28);
    PerCB = new QCheckBox(QStringLiteral("Персона:"), filters);
    PerCB->setObjectName(QStringLiteral("PerCB"));
    PerE = new QLineEdit(filters);
    PerE->setObjectName(QStringLiteral("PerE"));
    // Read-only for the same reason as OrgE: the filter uses FilterPerNo, and this field only
    // shows whose key it is.
    PerE->setReadOnly(true);
    PatSelBtn =
        Button(filters, "PatSelBtn", QStringLiteral("..."), QStringLiteral("Справочник пациентов"));
    PatSelBtn->setFixedWidth(28);
    fl->addWidget(NumberCB, 0, 0);
    fl->addWidget(IdE, 0, 1, 1, 2);
    fl->addWidget(OrgCB, 1, 0);
    fl->addWidget(OrgE, 1, 1);
    fl->addWidget(OrgSelBtn, 1, 2);
    fl->addWidget(PerCB, 2, 0);
    fl->addWidget(PerE, 2, 1);
    fl->addWidget(PatSelBtn, 2, 2);
    leftBox->addWidget(ConCaptionL);
    leftBox->addWidget(ConG->View, 1);
    leftBox->addLayout(conButtons);
    leftBox->addWidget(filters);

    // --- right: the pages ---
    TabPC = new QTabWidget(split);
    TabPC->setObjectName(QStringLiteral("TabPC"));
    TextE = new QTextEdit(TabPC);
    TextE->setObjectName(QStringLiteral("TextE"));
    TextE->setReadOnly(true);
    TabPC->addTab(TextE, QStringLiteral("Содержание договора"));

    auto* money = new QWidget(TabPC);
    auto* moneyBox = new QVBoxLayout(money);
    auto* orvBar = new TFlowLayout;
    OrvCaptionL = Caption(money, "OrvCaptionL", QStringLiteral("Счета"));
    OrvByConRB = new QRadioButton(QStringLiteral("По договору"), money);
    OrvByConRB->setObjectName(QStringLiteral("OrvByConRB"));
    OrvByConRB->setChecked(true);
    OrvAllRB = new QRadioButton(QStringLiteral("Все"), money);
    OrvAllRB->setObjectName(QStringLiteral("OrvAllRB"));
    auto* orvRefresh = Button(money, "OrvRefreshBtn", QStringLiteral("Обновить"));
    orvBar->addWidget(OrvCaptionL);
    orvBar->addWidget(OrvByConRB);
    orvBar->addWidget(OrvAllRB);
    orvBar->addWidget(orvRefresh);
    OrvG = new TOrgGrid(money, QStringLiteral("OrvG"), QStringLiteral("ORD_NO"),
                        {{QStringLiteral("ORD_NO"), QStringLiteral("Номер")},
                         {QStringLiteral("ORD_STRT"), QStringLiteral("Дата")},
                         {QStringLiteral("ORD_PAID"), QStringLiteral("Закрыт")},
                         {QStringLiteral("ORD_TITLE"), QStringLiteral("Титул")},
                         {QStringLiteral("ORG_NAME"), QStringLiteral("Организация")},
                         {QStringLiteral("PAT_NAME"), QStringLiteral("Персона")},
                         {QStringLiteral("PMT_NAME"), QStringLiteral("ФО")},
                         {QStringLiteral("ORD_TOTAL_PRC_ALL"), QStringLiteral("Всего")},
                         {QStringLiteral("ORD_TOTAL_PAY_ALL"), QStringLiteral("Всего КО")},
                         {QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("К оплате")},
                         {QStringLiteral("ORD_TOTAL_PAY"), QStringLiteral("К оплате КО")},
                         {QStringLiteral("CUR_DENOTE"), QStringLiteral("Валюта")},
                         {QStringLiteral("ORD_TYPE"), QStringLiteral("Тип")},
                         {QStringLiteral("DOC_NAME"), QStringLiteral("Специалист")},
                         {QStringLiteral("DIV_NAME"), QStringLiteral("Подразделение")}});
    auto* psaBar = new TFlowLayout;
    PsaCaptionL = Caption(money, "PsaCaptionL", QStringLiteral("Платежи"));
    PsaByOrvRB = new QRadioButton(QStringLiteral("По счету"), money);
    PsaByOrvRB->setObjectName(QStringLiteral("PsaByOrvRB"));
    PsaByOrvRB->setChecked(true);
    PsaByConRB = new QRadioButton(QStringLiteral("По договору"), money);
    PsaByConRB->setObjectName(QStringLiteral("PsaByConRB"));
    PsaAllRB = new QRadioButton(QStringLiteral("Все"), money);
    PsaAllRB->setObjectName(QStringLiteral("PsaAllRB"));
    auto* psaRefresh = Button(money, "PsaRefreshBtn", QStringLiteral("Обновить"));
    // The two choices are independent of each other.
    auto* orvGroup = new QButtonGroup(money);
    orvGroup->addButton(OrvByConRB);
    orvGroup->addButton(OrvAllRB);
    auto* psaGroup = new QButtonGroup(money);
    for (QRadioButton* r : {PsaByOrvRB, PsaByConRB, PsaAllRB})
        psaGroup->addButton(r);
    // Until the groups exist, all five buttons are exclusive among themselves because they share
    // the parent `money`, so checking PsaByOrvRB above has cleared OrvByConRB. Both defaults are
    // therefore set again once each set has its own group.
    OrvByConRB->setChecked(true);
    PsaByOrvRB->setChecked(true);
    psaBar->addWidget(PsaCaptionL);
    for (QWidget* w : std::initializer_list<QWidget*>{PsaByOrvRB, PsaByConRB, PsaAllRB, psaRefresh})
        psaBar->addWidget(w);
    PsaG = new TOrgGrid(money, QStringLiteral("PsaG"), QStringLiteral("PSA_NO"),
                        {{QStringLiteral("PSA_PAYT_NAME"), QStringLiteral("Операция")},
                         {QStringLiteral("PSA_NO"), QStringLiteral("Номер")},
                         {QStringLiteral("PSA_ORD_NO"), QStringLiteral("Счет")},
                         {QStringLiteral("PSA_DATE"), QStringLiteral("Дата")},
                         {QStringLiteral("PMT_NAME"), QStringLiteral("ФО")},
                         {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("Начисл")},
                         {QStringLiteral("KRE_DENOTE"), QStringLiteral("Вал.")},
                         {QStringLiteral("PSA_SUM_DEB"), QStringLiteral("Оплач")},
                         {QStringLiteral("DEB_DENOTE"), QStringLiteral("Вал.")},
                         {QStringLiteral("PSA_DOC_NO"), QStringLiteral("Сп1")},
                         {QStringLiteral("PSA_MED_NO"), QStringLiteral("Сп2")},
                         {QStringLiteral("PSA_USD_RATE"), QStringLiteral("р./$")}});
    auto* moneySplit = new QSplitter(Qt::Vertical, money);
    auto* orvPanel = new QWidget(moneySplit);
    auto* orvBox = new QVBoxLayout(orvPanel);
    orvBox->setContentsMargins(0, 0, 0, 0);
    orvBox->addLayout(orvBar);
    orvBox->addWidget(OrvG->View);
    auto* psaPanel = new QWidget(moneySplit);
    auto* psaBox = new QVBoxLayout(psaPanel);
    psaBox->setContentsMargins(0, 0, 0, 0);
    psaBox->addLayout(psaBar);
    psaBox->addWidget(PsaG->View);
    OrvG->View->setParent(orvPanel);
    PsaG->View->setParent(psaPanel);
    moneySplit->addWidget(orvPanel);
    moneySplit->addWidget(psaPanel);
    moneyBox->addWidget(moneySplit);
    TabPC->addTab(money, QStringLiteral("Счета и платежи"));

    // --- the programmes page ---
    auto* progs = new QWidget(TabPC);
    auto* progsBox = new QHBoxLayout(progs);
    auto* encPanel = new QWidget(progs);
    auto* encBox = new QVBoxLayout(encPanel);
    encBox->setContentsMargins(0, 0, 0, 0);
    EncCaptionL = Caption(encPanel, "EncCaptionL", QStringLiteral("Программы обслуживания"));
    EncByConCB = new QCheckBox(QStringLiteral("По договору"), encPanel);
    EncByConCB->setObjectName(QStringLiteral("EncByConCB"));
    EncByConCB->setChecked(true);
    EncG = new TOrgGrid(encPanel, QStringLiteral("EncG"), QStringLiteral("ENC_NO"),
                        {{QStringLiteral("ENC_NUMBER"), QStringLiteral("Номер")},
                         {QStringLiteral("ENC_FROM_DATE"), QStringLiteral("Начало")},
                         {QStringLiteral("ENC_TO_DATE"), QStringLiteral("Окончание")}});
    EncG->View->setSelectionMode(QAbstractItemView::SingleSelection);
    EncPM = new QMenu(this);
    EncPM->setObjectName(QStringLiteral("EncPM"));
    QAction* encIns = EncPM->addAction(QStringLiteral("&Вставить"));
    encIns->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Insert));
    QAction* encUpd = EncPM->addAction(QStringLiteral("&Изменить"));
    encUpd->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    QAction* encDel = EncPM->addAction(QStringLiteral("&Удалить"));
    encDel->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Delete));
    EncPM->addSeparator();
    // Sits in the programmes menu but acts on clicks in the contract list: ConGCellClick reads it
    // to decide whether to turn EncByConCB on.
    AutoByConItem = EncPM->addAction(
        QStringLiteral("Устанавливать фильтр \"По договору\" по клику на договоре автоматически "));
    AutoByConItem->setObjectName(QStringLiteral("AutoByConItem"));
    AutoByConItem->setCheckable(true);
    AutoByConItem->setChecked(true);
    EncG->View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(EncG->View, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { EncPM->popup(EncG->View->viewport()->mapToGlobal(p)); });
    auto* encButtons = new QHBoxLayout;
    auto* insEncBtn = Button(encPanel, "InsEncBtn", QStringLiteral("Вставить"));
    auto* updEncBtn = Button(encPanel, "UpdEncBtn", QStringLiteral("Изменить"));
    auto* delEncBtn = Button(encPanel, "DelEncBtn", QStringLiteral("Удалить"));
    for (QPushButton* b : {insEncBtn, updEncBtn, delEncBtn})
        encButtons->addWidget(b);
    encButtons->addStretch();
    encBox->addWidget(EncCaptionL);
    encBox->addWidget(EncByConCB);
    encBox->addWidget(EncG->View, 1);
    encBox->addLayout(encButtons);

    EncSplitter = new QSplitter(Qt::Vertical, progs);
    EncSplitter->setObjectName(QStringLiteral("EncSplitter"));
    auto* jliPanel = new QWidget(EncSplitter);
    auto* jliBox = new QVBoxLayout(jliPanel);
    jliBox->setContentsMargins(0, 0, 0, 0);
    auto* jliBar = new QHBoxLayout;
    JliCaptionL = Caption(jliPanel, "JliCaptionL", QStringLiteral("Группы услуг"));
    JliColorCB = new QCheckBox(QStringLiteral("Цвет"), jliPanel);
    JliColorCB->setObjectName(QStringLiteral("JliColorCB"));
    jliBar->addWidget(JliCaptionL);
    jliBar->addStretch();
    jliBar->addWidget(JliColorCB);
    JliGrid = new TOrgGrid(jliPanel, QStringLiteral("JliGrid"), QStringLiteral("JLI_NO"),
                           {{QStringLiteral("JLI_NAME"), QStringLiteral("Наименование")},
                            {QStringLiteral("JLI_CODE"), QStringLiteral("Код")}});
    JliGrid->View->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate reads JliColorCB at paint time, so toggling the box needs a repaint to show;
    // RefreshJli ends with one.
    JliGrid->View->setItemDelegate(new TDivColorDelegate(JliGrid, JliColorCB));
    jliBox->addLayout(jliBar);
    jliBox->addWidget(JliGrid->View);

    RightPC = new QTabWidget(EncSplitter);
    RightPC->setObjectName(QStringLiteral("RightPC"));
    RightPC->setTabPosition(QTabWidget::South);
    auto* jobPage = new QWidget(RightPC);
    auto* jobBox = new QVBoxLayout(jobPage);
    auto* jobBar = new TFlowLayout; // the bars wrap beside the navigator
    JobCaptionL = Caption(jobPage, "JobCaptionL", QStringLiteral("Услуги в программе"));
    JobByGroupCB = new QCheckBox(QStringLiteral("По группе"), jobPage);
    JobByGroupCB->setObjectName(QStringLiteral("JobByGroupCB"));
    JobValidCB = new QCheckBox(QStringLiteral("Только действующие"), jobPage);
    JobValidCB->setObjectName(QStringLiteral("JobValidCB"));
    JobValidCB->setChecked(true);
    InsJobBtn = Button(jobPage, "InsJobBtn", QStringLiteral("Добавить..."),
                       QStringLiteral("Выбор и добавление услуг из справочника"));
    JobDelBtn = Button(jobPage, "JobDelBtn", QStringLiteral("Удалить услугу"));
    jobBar->addWidget(JobCaptionL);
    for (QWidget* w :
         std::initializer_list<QWidget*>{JobByGroupCB, JobValidCB, InsJobBtn, JobDelBtn})
        jobBar->addWidget(w);
    JobG = new TOrgGrid(jobPage, QStringLiteral("JobG"), QStringLiteral("JOB_NO"),
                        {{QStringLiteral("JOB_NAME"), QStringLiteral("Наименование")},
                         {QStringLiteral("JOB_NO"), QStringLiteral("ID")},
                         {QStringLiteral("JOB_DENOTE"), QStringLiteral("Код")},
                         {QStringLiteral("JOB_VALID"), QStringLiteral("Действ. до")}});
    // Several services can be marked and removed in one go: JobDelBtnClick takes the selected
    // keys, not just the current row.
    JobG->View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    jobBox->addLayout(jobBar);
    jobBox->addWidget(JobG->View);
    RightPC->addTab(jobPage, QStringLiteral("Услуги в программе"));

    auto* attPage = new QWidget(RightPC);
    auto* attBox = new QVBoxLayout(attPage);
    auto* attBar = new TFlowLayout;
    AttCaptionL = Caption(attPage, "AttCaptionL", QStringLiteral("Клиенты в программе"));
    UpdatePatientBtn =
        Button(attPage, "UpdatePatientBtn", QStringLiteral("Открыть карту пациента"));
    InsPatBtn =
        Button(attPage, "InsPatBtn", QStringLiteral("Вставить"), QStringLiteral("Ctrl+Ins"));
    UpdPatBtn =
        Button(attPage, "UpdPatBtn", QStringLiteral("Изменить"), QStringLiteral("Ctrl+Enter"));
    DelPatBtn = Button(attPage, "DelPatBtn", QStringLiteral("Удалить"), QStringLiteral("Ctrl+Del"));
    attBar->addWidget(AttCaptionL);
    for (QPushButton* b : {UpdatePatientBtn, InsPatBtn, UpdPatBtn, DelPatBtn})
        attBar->addWidget(b);
    // The key of this list is the person, PER_NO, not the attachment. CurrentKey and SelectedKeys
    // therefore give persons, and code that needs the attachment record has to read ATT_NO from
    // the row, as UpdPatBtnClick does.
    AttG = new TOrgGrid(attPage, QStringLiteral("AttG"), QStringLiteral("PER_NO"),
                        {{QStringLiteral("PER_FULL_NAME"), QStringLiteral("ФИО")},
                         {QStringLiteral("PER_NO"), QStringLiteral("PIN")},
                         {QStringLiteral("ATT_DATE_STA"), QStringLiteral("Обсл. с")},
                         {QStringLiteral("ATT_DATE_FIN"), QStringLiteral("Обсл. по")},
                         {QStringLiteral("PER_BIRTH"), QStringLiteral("Дата рожд.")},
                         {QStringLiteral("PER_ADDRESS1"), QStringLiteral("Адрес")}});
    AttG->View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    attBox->addLayout(attBar);
    attBox->addWidget(AttG->View);
    RightPC->addTab(attPage, QStringLiteral("Клиенты в программе"));
    EncSplitter->addWidget(jliPanel);
    EncSplitter->addWidget(RightPC);
    EncSplitter->setStretchFactor(1, 2);

    progsBox->addWidget(encPanel, 1);
    progsBox->addWidget(EncSplitter, 2);
    TabPC->addTab(progs, QStringLiteral("Программы обслуживания"));
    split->addWidget(left);
    split->addWidget(TabPC);
    split->setStretchFactor(1, 2);
    split->setSizes({400, 800});

    // --- wiring ---
    const auto guard = [](auto step) {
        // Wraps a handler so that a std::exception ends in a message box, since Qt does not
        // support exceptions leaving a slot. The wrapper takes no arguments and drops the
        // handler's result; the bool, count or pointer a handler returns serves only direct
        // callers.
        return [step] {
            try {
                step();
            } catch (const std::exception& e) {
                ShowError(QString::fromUtf8(e.what()));
            }
        };
    };
    connect(InsConBtn, &QPushButton::clicked, this, guard([this] { InsConBtnClick(); }));
    connect(insItem, &QAction::triggered, this, guard([this] { InsConBtnClick(); }));
    connect(UpdConBtn, &QPushButton::clicked, this, guard([this] { UpdConBtnClick(); }));
    connect(updItem, &QAction::triggered, this, guard([this] { UpdConBtnClick(); }));
    connect(ConG->View, &QTableView::doubleClicked, this, guard([this] { UpdConBtnClick(); }));
    connect(DelConBtn, &QPushButton::clicked, this, guard([this] { DelConBtnClick(); }));
    connect(delItem, &QAction::triggered, this, guard([this] { DelConBtnClick(); }));
    connect(AddProItem, &QAction::triggered, this, guard([this] { AddProItemClick(); }));
    connect(RemProItem, &QAction::triggered, this, guard([this] { RemProItemClick(); }));
    connect(OrgSelBtn, &QPushButton::clicked, this, guard([this] { OrgSelBtnClick(); }));
    connect(PatSelBtn, &QPushButton::clicked, this, guard([this] { PatSelBtnClick(); }));
    // Bound to toggled, not clicked, because OrgSelBtnClick and PatSelBtnClick switch the boxes on
    // from code and count on this refresh.
    for (QCheckBox* b : {NumberCB, OrgCB, PerCB})
        connect(b, &QCheckBox::toggled, this, [this] { RefreshAll(); });
    // Typing alone refreshes nothing. The number is read by Filters at the next refresh, and Enter
    // asks for one at once.
    connect(IdE, &QLineEdit::returnPressed, this, [this] { RefreshAll(); });
    connect(ConG->View, &QTableView::clicked, this, [this] { ConGCellClick(); });
    connect(ConG, &TOrgGrid::CurrentChanged, this, [this] { ConChanged(); });
    connect(OrvG, &TOrgGrid::CurrentChanged, this, [this] { OrvChanged(); });
    connect(EncG, &TOrgGrid::CurrentChanged, this, [this] { EncChanged(); });
    connect(JliGrid, &TOrgGrid::CurrentChanged, this, [this] { JliChanged(); });
    // With clicked a switch causes one refresh. The toggled signal would come twice, once from the
    // button going off and once from the one going on. A click on the button already chosen simply
    // reads the list again.
    for (QRadioButton* r : {OrvByConRB, OrvAllRB})
        connect(r, &QRadioButton::clicked, this, [this] { RefreshOrv(); });
    connect(orvRefresh, &QPushButton::clicked, this, [this] { RefreshOrv(); });
    for (QRadioButton* r : {PsaByOrvRB, PsaByConRB, PsaAllRB})
        connect(r, &QRadioButton::clicked, this, [this] { RefreshPsa(); });
    connect(psaRefresh, &QPushButton::clicked, this, [this] { RefreshPsa(); });
    connect(TabPC, &QTabWidget::currentChanged, this, [this] { LoadText(); });
    connect(EncByConCB, &QCheckBox::toggled, this, [this] { RefreshEnc(); });
    connect(insEncBtn, &QPushButton::clicked, this, guard([this] { InsEncBtnClick(); }));
    connect(encIns, &QAction::triggered, this, guard([this] { InsEncBtnClick(); }));
    connect(updEncBtn, &QPushButton::clicked, this, guard([this] { UpdEncBtnClick(); }));
    connect(encUpd, &QAction::triggered, this, guard([this] { UpdEncBtnClick(); }));
    connect(EncG->View, &QTableView::doubleClicked, this, guard([this] { UpdEncBtnClick(); }));
    connect(delEncBtn, &QPushButton::clicked, this, guard([this] { DelEncBtnClick(); }));
    connect(encDel, &QAction::triggered, this, guard([this] { DelEncBtnClick(); }));
    // A mouse click on a service group turns on the "По группе" filter, and its toggled signal
    // then runs RefreshJob. CurrentChanged is not used for this, so that a reopened list or a move
    // by keyboard does not switch the filter on.
    connect(JliGrid->View, &QTableView::clicked, this, [this] {
        if (!JobByGroupCB->isChecked())
            JobByGroupCB->setChecked(true);
    });
    connect(JliColorCB, &QCheckBox::toggled, this, [this] { RefreshJli(); });
    connect(JobByGroupCB, &QCheckBox::toggled, this, [this] { RefreshJob(); });
    connect(JobValidCB, &QCheckBox::toggled, this, [this] { RefreshJob(); });
    connect(InsJobBtn, &QPushButton::clicked, this, guard([this] { InsJobBtnClick(); }));
    connect(JobDelBtn, &QPushButton::clicked, this, guard([this] { JobDelBtnClick(); }));
    connect(InsPatBtn, &QPushButton::clicked, this, guard([this] { InsPatBtnClick(); }));
    connect(UpdPatBtn, &QPushButton::clicked, this, guard([this] { UpdPatBtnClick(); }));
    connect(AttG->View, &QTableView::doubleClicked, this, guard([this] { UpdPatBtnClick(); }));
    connect(DelPatBtn, &QPushButton::clicked, this, guard([this] { DelPatBtnClick(); }));
    connect(UpdatePatientBtn, &QPushButton::clicked, this,
            guard([this] { UpdatePatientBtnClick(); }));
    connect(RightPC, &QTabWidget::currentChanged, this, [this] { RightPCChange(); });
    // Clicking a header stores its field name in `order` and reopens the list, so the sorting is
    // done by the database. For CNT_DATE successive clicks give "CNT_DATE", "CNT_DATE DESC", then
    // "CNT_DATE" again. `order` points at a member of the form; this is sound because the
    // connection has the form as its context and ends with it. The section number is used as the
    // field index, so view columns and query fields must keep the same order.
    const auto sortBy = [this](TOrgGrid* grid, QString* order, std::function<void()> refresh) {
        connect(grid->View->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [grid, order, refresh](int section) {
                    const QString field = grid->Query().FieldName(section);
                    if (field.isEmpty())
                        return;
                    // The same column again turns the order round.
                    *order = *order == field ? field + QStringLiteral(" DESC") : field;
                    refresh();
                });
    };
    // The popups' keys work in their grids; F10 refreshes everything.
    for (QAction* a : ConPM->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
    // Adding the actions to the view makes their keys work without opening the menu. With the
    // WidgetShortcut context they fire only while this table has the focus, so Del in the IdE
    // filter still edits text and does not delete a contract.
    ConG->View->addActions(ConPM->actions());
    for (QAction* a : EncPM->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
    EncG->View->addActions(EncPM->actions());
    auto* refreshAll = new QAction(this);
    refreshAll->setShortcut(QKeySequence(Qt::Key_F10));
    // Unlike the menu keys, F10 works with the focus on the form or on any child widget in it, a
    // filter field included.
    refreshAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshAll, &QAction::triggered, this, [this] { RefreshAll(); });
    addAction(refreshAll);
    sortBy(ConG, &ConOrder, [this] { RefreshAll(); });
    sortBy(EncG, &EncOrder, [this] { RefreshEnc(); });
    sortBy(AttG, &AttOrder, [this] { RefreshAtt(); });
    sortBy(JliGrid, &JliOrder, [this] { RefreshJli(); });
    resize(1200, 700);
    // Comes last so that all widgets, menus and tooltips created above already exist when the form
    // is localised.
    LocalizeForm(this);
}

// The client picker is a window of its own that stays above the others, so it is closed together
// with the browser it attaches clients for.
TContractsForm::~TContractsForm()
{
    if (PatPicker)
        PatPicker->close();
}

void TContractsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, such as after the window was hidden or minimised, keep the lists and the
    // selected rows as they are. FShown is set before RefreshAll, so a show event arriving during
    // the loading does not start a second one.
    if (FShown)
        return;
    FShown = true;
    RefreshAll();
    ShowNavigatorByOption();
}

// Takes a snapshot of the filter controls. The organisation and person keys are passed even when
// their boxes are off; only the On flags say whether they count. This lets a box be turned off and
// on again without choosing anew.
TConFilters TContractsForm::Filters() const
{
    TConFilters f;
    f.NumberOn = NumberCB->isChecked();
    f.NumberText = IdE->text();
    f.OrgOn = OrgCB->isChecked();
    f.OrgNo = FilterOrgNo;
    f.PerOn = PerCB->isChecked();
    f.PerNo = FilterPerNo;
    return f;
}

// Gathers the contract part from ConG and the programme part from EncG. With EncByConCB off,
// ConChanged leaves EncG alone, so the two rows then move independently and the programme need not
// belong to the contract.
TConsCurrent TContractsForm::Current()
{
    TConsCurrent c;
    c.CntNo = ConG->CurrentKey();
    c.CntNumber = Text(ConG, "CNT_NUMBER");
    c.CntDate = Date(ConG, "CNT_DATE");
    c.CntExpDate = Date(ConG, "CNT_EXP_DATE");
    c.CntTariffNo = Number(ConG, "CNT_TARIFF_NO");
    c.CntOrgNo = Number(ConG, "CNT_ORG_NO");
    c.EncNo = EncG->CurrentKey();
    c.EncNumber = Text(EncG, "ENC_NUMBER");
    c.EncDate = Date(EncG, "ENC_DATE");
    return c;
}

// --- lists ---------------------------------------------------------------------------------------

void TContractsForm::RefreshAll()
{
    // The order matters, because each step reads current keys left by earlier ones: clients need
    // the programme, services need the programme and the group, orders need the contract, and
    // payments need the order and the contract. FBatch stays above zero meanwhile, so row changes
    // during reopening do not run the same queries again through the Changed methods.
    ++FBatch;
    RefreshCon();
    RefreshEnc();
    RefreshAtt();
    RefreshJli();
    RefreshJob();
    RefreshOrv();
    RefreshPsa();
    --FBatch;
    // Called here because ConChanged, which otherwise brings the text up to date, does nothing
    // during the batch.
    LoadText();
}

// The project restriction comes from the shared navigator state, not from a control of this form.
// Code that changes ByCnt or CurCntNo has to do so before calling this, as ProjectLinkChanged
// does.
void TContractsForm::RefreshCon()
{
    TConListState s;
    s.ByProject = NavigatorState().ByCnt;
    s.ProjectNo = NavigatorState().CurCntNo;
    s.Order = ConOrder;
    Reopen(ConG, BuildConSql(s), ConCaptionL, QStringLiteral("Договоры"),
           QStringLiteral("ORG_NAME"));
}

// The contract key is passed in either mode, and ByContract tells the builder whether to use it.
// Called outside a batch, for instance by the radio buttons, a row change in the reopened list
// goes on to OrvChanged and refreshes the payments.
void TContractsForm::RefreshOrv()
{
    TOrvListState s;
    s.ByContract = OrvByConRB->isChecked();
    s.CntNo = ConG->CurrentKey();
    s.Filters = Filters();
    s.ShowPayMethod121 = HasUserFunction(PayMethod121Right);
    Reopen(OrvG, BuildOrvSql(s), OrvCaptionL, QStringLiteral("Счета"), QStringLiteral("ORG_NAME"));
    // Repeated after each reopening, since it works on the freshly opened query. A new money
    // column in OrvG has to be added to this list as well.
    ShowAmounts(OrvG->View, OrvG->Query(),
                {QStringLiteral("ORD_TOTAL_PRC_ALL"), QStringLiteral("ORD_TOTAL_PAY_ALL"),
                 QStringLiteral("ORD_TOTAL_PRICE"), QStringLiteral("ORD_TOTAL_PAY")});
}

void TContractsForm::RefreshPsa()
{
    TPsaListState s;
    // The three buttons form an exclusive group, so All is what remains when neither of the first
    // two is checked. Both the order key and the contract key are filled in whatever the mode.
    s.Mode = PsaByOrvRB->isChecked()   ? TPsaMode::ByOrder
             : PsaByConRB->isChecked() ? TPsaMode::ByContract
                                       : TPsaMode::All;
    s.OrdNo = OrvG->CurrentKey();
    s.CntNo = ConG->CurrentKey();
    s.Filters = Filters();
    s.ShowPayMethod121 = HasUserFunction(PayMethod121Right);
    Reopen(PsaG, BuildPsaSql(s), PsaCaptionL, QStringLiteral("Платежи"));
    ShowAmounts(PsaG->View, PsaG->Query(),
                {QStringLiteral("PSA_SUM_KRE"), QStringLiteral("PSA_SUM_DEB")});
}

// Called alone, when EncByConCB is toggled, it leaves FBatch at zero, so EncChanged can bring
// clients and services into line with the new current programme.
void TContractsForm::RefreshEnc()
{
    TEncListState s;
    s.ByContract = EncByConCB->isChecked();
    s.CntNo = ConG->CurrentKey();
    s.Order = EncOrder;
    Reopen(EncG, BuildEncSql(s), EncCaptionL, QStringLiteral("Программы обслуживания"),
           QStringLiteral("ENC_TO_DATE"));
}

// Depends on the current row of EncG, so within a batch it has to follow RefreshEnc.
void TContractsForm::RefreshAtt()
{
    Reopen(AttG, BuildAttSql(EncG->CurrentKey(), AttOrder), AttCaptionL,
           QStringLiteral("Клиенты в программе"), QStringLiteral("PER_ADDRESS1"));
}

// The groups depend on neither contract nor programme, which is why ConChanged and EncChanged
// leave this list out. The repaint at the end makes the delegate apply the current state of
// JliColorCB.
void TContractsForm::RefreshJli()
{
    Reopen(JliGrid, BuildJliSql(JliOrder), JliCaptionL, QStringLiteral("Группы услуг"));
    JliGrid->View->viewport()->update();
}

// Needs the current rows of both EncG and JliGrid, so it has to come after their refreshes. The
// reference time for ValidOnly is the server's, so a wrong clock on the workstation does not
// change which services are listed.
void TContractsForm::RefreshJob()
{
    TJobListState s;
    s.EncNo = EncG->CurrentKey();
    s.ByGroup = JobByGroupCB->isChecked();
    s.JliNo = JliGrid->CurrentKey();
    s.ValidOnly = JobValidCB->isChecked();
    s.Now = ServerNow();
    s.Order = JobOrder;
    Reopen(JobG, BuildJobSql(s), JobCaptionL, QStringLiteral("Услуги в программе"));
}

// Refreshes only what depends on the contract under the current switches. Programmes, clients and
// services follow when EncByConCB is on, orders when OrvByConRB is on. During a batch it returns
// at once, because the method that raised FBatch refreshes the lists itself.
void TContractsForm::ConChanged()
{
    if (FBatch > 0)
        return;
    // Raised so that the row changes of EncG and OrvG below do not call EncChanged and OrvChanged,
    // which would repeat the queries made here.
    ++FBatch;
    if (EncByConCB->isChecked()) {
        RefreshEnc();
        RefreshAtt();
        RefreshJob();
    }
    if (OrvByConRB->isChecked())
        RefreshOrv();
    // Payments also follow when the orders were reopened, since the current order may then be
    // another one. With OrvAllRB and PsaByOrvRB chosen nothing is done, as the order has not
    // moved; with OrvAllRB and PsaByConRB only the payments are read again.
    if (OrvByConRB->isChecked() || PsaByConRB->isChecked())
        RefreshPsa();
    --FBatch;
    LoadText();
}

// A new current order matters only while payments are shown by order; by contract or for all, the
// payment list stays as it is.
void TContractsForm::OrvChanged()
{
    if (FBatch == 0 && PsaByOrvRB->isChecked())
        RefreshPsa();
}

// Clients and services both hang on the programme and are reopened together; the service groups do
// not change with it.
void TContractsForm::EncChanged()
{
    if (FBatch > 0)
        return;
    ++FBatch;
    RefreshAtt();
    RefreshJob();
    --FBatch;
}

// The current group narrows the services only while "По группе" is on, so otherwise no query is
// spent on the move.
void TContractsForm::JliChanged()
{
    if (FBatch == 0 && JobByGroupCB->isChecked())
        RefreshJob();
}

void TContractsForm::LoadText()
{
    // The text follows the contracts only while its page is shown.
    if (TabPC->currentIndex() != 0) {
        // Clearing here keeps the text of an earlier contract from showing for a moment when the
        // page is opened again; the tab's currentChanged signal then loads the current one.
        TextE->clear();
        return;
    }
    const double key = ConG->CurrentKey();
    // The old text goes before the key is tested and the row is read. An empty contract list (key
    // 0) or a row no longer found in CONTRACTS thus leaves the page blank and not with another
    // contract's text.
    TextE->clear();
    if (key == 0)
        return;
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select CNT_TEXT from CONTRACTS where CNT_NO = :CntNo"));
    q.SetParam(QStringLiteral("CntNo"), key);
    q.Open();
    if (!q.IsEmpty())
        BlobToRichText(q.FieldByName(QStringLiteral("CNT_TEXT")).AsBytes(), TextE->document());
    q.Close();
}

void TContractsForm::RightPCChange()
{
    // The clients page has no use for the service groups: their panel folds away.
    if (RightPC->currentIndex() == 1) {
        // The sizes are saved on each switch to the clients page, so a splitter position the user
        // has dragged comes back later. With sizes 200 and 400 the panels become 0 and 600, and on
        // return 200 and 400 again. The zero handle width leaves nothing to drag the folded panel
        // open with.
        FJliSizes = EncSplitter->sizes();
        EncSplitter->setSizes({0, FJliSizes.value(0) + FJliSizes.value(1)});
        EncSplitter->setHandleWidth(0);
    } else if (!FJliSizes.isEmpty()) {
        EncSplitter->setSizes(FJliSizes);
        // Gives the splitter a handle that can be dragged again. Before the first folding
        // FJliSizes is empty and this branch is skipped, so the initial layout stays.
        EncSplitter->setHandleWidth(4);
    }
}

// --- contracts -----------------------------------------------------------------------------------

bool TContractsForm::InsConBtnClick()
{
    // The browser hands no defaults of its own: nothing another window left behind is taken.
    Udi().ClearHandOver();
    double key = 0;
    // Insert runs the editor that fits the user's profile and hands the new contract's key back
    // through `key`. A false result means that nothing was stored, and the lists are left as they
    // are.
    const bool stored = Udi().Insert(QStringLiteral("UdiConQuery"), &ConG->Query(),
                                     ContractEditorForProfile(), &key);
    if (!stored)
        return false;
    RefreshAll();
    // Reopening loses the position, so the new contract is sought by its key. This has to precede
    // AddProItemClick, which works on the current row of ConG.
    ConG->Query().Locate(QStringLiteral("CNT_NO"), key);
    // With a project chosen in the navigator the new contract is to be attached to it at once. The
    // outcome is not looked at: the contract is already stored, so the method returns true even if
    // the attachment does not take place.
    if (NavigatorState().CurCntNo > 0)
        AddProItemClick();
    return true;
}

// Returns false both for an empty list and when the editor stored nothing, and refreshes only
// after a real change. All lists are refreshed, as contract data also shows or counts in the
// others.
bool TContractsForm::UpdConBtnClick()
{
    if (ConG->IsEmpty())
        return false;
    const bool stored =
        Udi().Update(QStringLiteral("UdiConQuery"), &ConG->Query(), QStringLiteral("CNT_NO"),
                     ContractEditorForProfile(), ConG->CurrentKey());
    if (stored)
        RefreshAll();
    return stored;
}

// Nothing is reopened unless DeleteContract reports success. The contract list is dealt with first
// by ReopenAfterDelete; RefreshAll then brings the dependent lists into line with the row that has
// become current.
bool TContractsForm::DelConBtnClick()
{
    if (ConG->IsEmpty() || !DeleteContract(ConG->CurrentKey()))
        return false;
    ReopenAfterDelete(&ConG->Query(), QStringLiteral("CNT_NO"));
    RefreshAll();
    return true;
}

namespace {

// After a contract's project changed: the navigator's project filter is put on (or its list
// refreshed), and the browser shows the project's contracts.
void ProjectLinkChanged(TContractsForm* form)
{
    // The main form or its navigator may be absent. Then only the shared flag is set, which is
    // enough for RefreshCon to ask for the project's contracts.
    TMainForm* main = MainForm();
    if (main && main->Navigator) {
        if (NavigatorState().ByCnt)
            main->RefreshForProject();
        else
            main->Navigator->SetByCnt(true);
    } else {
        NavigatorState().ByCnt = true;
    }
    // Has to come last: RefreshCon takes ByCnt from the navigator state, so the flag must be in
    // place by then.
    form->RefreshAll();
}

} // namespace

bool TContractsForm::AddProItemClick()
{
    if (ConG->IsEmpty())
        return false;
    // A project key of zero or below means that none is chosen. InsConBtnClick tests for this
    // beforehand, so the message appears only when the menu item is used directly.
    if (NavigatorState().CurCntNo <= 0) {
        ShowMessage(QStringLiteral("Выберите проект в навигаторе (страница \"Проекты\")."));
        return false;
    }
    // The key is kept in a variable because ProjectLinkChanged reopens ConG and the current row
    // may then be another one; Locate uses it to return to the contract just attached.
    const double key = ConG->CurrentKey();
    if (!AttachContractToProject(key, Text(ConG, "CNT_NUMBER"), NavigatorState().CurCntNo,
                                 NavigatorState().CurCntName))
        return false;
    ProjectLinkChanged(this);
    ConG->Query().Locate(QStringLiteral("CNT_NO"), key);
    return true;
}

// Detaches the current contract and then shows the project's contracts. Unlike AddProItemClick it
// does not look for the row again, as the contract no longer belongs to the project being shown.
bool TContractsForm::RemProItemClick()
{
    if (ConG->IsEmpty() || !DetachContractFromProject(ConG->CurrentKey(), Text(ConG, "CNT_NUMBER")))
        return false;
    ProjectLinkChanged(this);
    return true;
}

void TContractsForm::OrgSelBtnClick()
{
    if (!LibDM())
        return;
    const double key = LibDM()->SelectOrg(OrgE);
    if (key == 0)
        return;
    // Stored before the box is touched, because setChecked calls the toggled slot at once and
    // RefreshAll reads the key through Filters. A choice ended with key 0 never gets here, so the
    // previous filter stays.
    FilterOrgNo = key;
    // Either way there is one refresh: a box already on would send no toggled signal, so
    // RefreshAll is called directly, and otherwise switching it on does it.
    if (OrgCB->isChecked())
        RefreshAll();
    else
        OrgCB->setChecked(true);
}

void TContractsForm::PatSelBtnClick()
{
    if (!LibDM())
        return;
    const double key = LibDM()->SelectPat(PerE, 0);
    if (key == 0)
        return;
    // Works as in OrgSelBtnClick: first the key, then either a direct refresh or the one caused by
    // checking the box.
    FilterPerNo = key;
    if (PerCB->isChecked())
        RefreshAll();
    else
        PerCB->setChecked(true);
}

// Reacts to mouse clicks only; moving through the contracts by keyboard leaves EncByConCB alone.
// Checking the box runs RefreshEnc through its toggled signal, so no refresh is needed here.
void TContractsForm::ConGCellClick()
{
    if (AutoByConItem->isChecked() && !EncByConCB->isChecked())
        EncByConCB->setChecked(true);
}

// --- programmes ----------------------------------------------------------------------------------

bool TContractsForm::InsEncBtnClick()
{
    // A programme belongs to a contract, so without one the user gets a message and not an editor.
    if (ConG->IsEmpty()) {
        ShowMessage(NoContractsText);
        return false;
    }
    // Reset before the programme editor is opened, here and in UpdEncBtnClick, so that a view-only
    // state left by an earlier opening does not carry over.
    EncViewOnly = false;
    double key = 0;
    const bool stored = Udi().Insert(QStringLiteral("UdiEncQuery"), &EncG->Query(),
                                     EditorOf<TEnclosureForm>(), &key);
    if (stored) {
        // Contracts and orders are not affected by a new programme, so only EncG is reopened; the
        // new row is then found by the key that Insert gave back.
        RefreshEnc();
        EncG->Query().Locate(QStringLiteral("ENC_NO"), key);
    }
    return stored;
}

// Serves the button, the menu key and a double click alike. The key is read from the current row
// before the editor opens, and EncG is reopened only if something was stored.
bool TContractsForm::UpdEncBtnClick()
{
    if (EncG->IsEmpty())
        return false;
    EncViewOnly = false;
    const bool stored =
        Udi().Update(QStringLiteral("UdiEncQuery"), &EncG->Query(), QStringLiteral("ENC_NO"),
                     EditorOf<TEnclosureForm>(), EncG->CurrentKey());
    if (stored)
        RefreshEnc();
    return stored;
}

bool TContractsForm::DelEncBtnClick()
{
    // The emptiness test comes first, so DeleteProgramme is never called without a current
    // programme.
    if (EncG->IsEmpty() || !DeleteProgramme(EncG->CurrentKey()))
        return false;
    ReopenAfterDelete(&EncG->Query(), QStringLiteral("ENC_NO"));
    RefreshEnc();
    return true;
}

// Returns how many services were added; 0 also stands for no programme and for a picker closed
// without a choice.
int TContractsForm::InsJobBtnClick()
{
    if (EncG->IsEmpty()) {
        ShowMessage(NoProgrammesText);
        return 0;
    }
    TServiceSetRequest request;
    // The tariff comes from the current contract and is passed to the service picker. Its name is
    // looked up only when a tariff is set, as 0 means none; `code` is merely the place GetTrfByNo
    // needs for a value not used here.
    request.TariffNo = Number(ConG, "CNT_TARIFF_NO");
    QString code;
    if (LibDM() && request.TariffNo != 0)
        LibDM()->GetTrfByNo(code, request.TariffName, request.TariffNo);
    QList<TServiceSetRow> rows;
    if (!PickServiceSet(request, rows))
        return 0;
    const int added = AddProgrammeServices(EncG->CurrentKey(), Text(EncG, "ENC_NUMBER"), rows);
    // The "По группе" and "Только действующие" switches still apply to the reopened list, so a
    // service just added may not be visible in it.
    RefreshJob();
    return added;
}

bool TContractsForm::JobDelBtnClick()
{
    // With no programme the list of keys is left empty without asking JobG.
    // RemoveProgrammeServices is called even then, and its false result ends the method before any
    // refresh.
    const QList<double> keys = EncG->IsEmpty() ? QList<double>() : JobG->SelectedKeys(false);
    if (!RemoveProgrammeServices(EncG->CurrentKey(), Text(EncG, "ENC_NUMBER"), keys))
        return false;
    RefreshJob();
    return true;
}

// Opens a picker that does not block the browser, so the user can attach several clients and
// change the programme in between. It returns at once; the attaching is done later through the two
// callbacks given to the picker.
TPatSelForm* TContractsForm::InsPatBtnClick()
{
    if (EncG->IsEmpty()) {
        ShowMessage(NoProgrammesText);
        return nullptr;
    }
    // Only one picker is kept per browser. If it is still open it is brought to the front and
    // returned, so no second window competes for the same programme.
    if (PatPicker) {
        PatPicker->show();
        PatPicker->raise();
        PatPicker->activateWindow();
        return PatPicker;
    }
    auto* picker = new TPatSelForm(this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Without this the picker would disappear behind other windows as soon as the user clicks
    // elsewhere to choose another programme.
    picker->setWindowFlag(Qt::WindowStaysOnTopHint);
    picker->setModal(false);
    picker->PickMode = TPatPickMode::Programme;
    // The callbacks hold a QPointer and not `this`, so a call that comes after the browser is gone
    // finds null and does nothing.
    QPointer<TContractsForm> self = this;
    // The programme is given as a question and not as a fixed value, because the selection can
    // change while the picker is open. Each call reads the rows current at that moment; false
    // means there is no programme to attach to.
    picker->CurrentProgramme = [self](TPatSelProgramme& p) {
        if (!self)
            return false;
        // Tested again although the method began with the same test: the list may have become
        // empty since the picker was opened, for instance by deleting the last programme.
        if (self->EncG->IsEmpty()) {
            ShowMessage(NoProgrammesText);
            return false;
        }
        const TConsCurrent c = self->Current();
        p.EncNo = c.EncNo;
        p.EncNumber = c.EncNumber;
        p.CntNumber = c.CntNumber;
        p.CntExpDate = c.CntExpDate;
        p.CntTariffNo = c.CntTariffNo;
        p.CntOrgNo = c.CntOrgNo;
        return true;
    };
    picker->Attached = [self](double perNo, double) {
        if (!self)
            return;
        // Shows the new client at once while the picker stays open. The search by person number
        // works because AttG is keyed by PER_NO.
        self->RefreshAtt();
        self->AttG->Query().Locate(QStringLiteral("PER_NO"), perNo);
    };
    PatPicker = picker;
    picker->show();
    return picker;
}

bool TContractsForm::UpdPatBtnClick()
{
    if (AttG->IsEmpty())
        return false;
    // The attachment record is edited, so its own number is read from the row. CurrentKey would
    // give the person's number, PER_NO, and so address the wrong record.
    const double key = Number(AttG, "ATT_NO");
    const bool stored = Udi().Update(QStringLiteral("UdiAttQuery"), &AttG->Query(),
                                     QStringLiteral("ATT_NO"), EditorOf<TAttachmentForm>(), key);
    if (stored)
        RefreshAtt();
    return stored;
}

bool TContractsForm::DelPatBtnClick()
{
    // The selected keys are person numbers; only together with the programme key passed next to
    // them do they say which attachments are to go.
    const QList<double> keys = EncG->IsEmpty() ? QList<double>() : AttG->SelectedKeys(false);
    if (!RemoveProgrammeClients(EncG->CurrentKey(), Text(EncG, "ENC_NUMBER"), keys))
        return false;
    RefreshAtt();
    return true;
}

// Opens the client's own card, not the attachment that UpdPatBtnClick edits. It requires the
// clients window to be registered and otherwise shows a message and returns false.
bool TContractsForm::UpdatePatientBtnClick()
{
    if (!FormsRegistry().Window(ClientsSlot)) {
        ShowMessage(GetMes(1507));
        return false;
    }
    if (AttG->IsEmpty())
        return false;
    // Has to precede OpenRecordWindow, which is to open a record belonging to the client module.
    EnsureClientModule();
    const bool stored = OpenRecordWindow(RecordForm::Patient, AttG->CurrentKey());
    // Name, birth date and address in this list are data of the person, so a stored card makes the
    // shown rows out of date.
    if (stored)
        RefreshAtt();
    return stored;
}
