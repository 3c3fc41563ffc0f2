/*
 * Shows a client's contacts inside the client's card and lets the user filter, add, open, delete
 * and print them, or make an invoice from one. The filter controls feed ListSql, and
 * InitRefreshVis turns that text into an open FList, which both grids show through one model.
 * Adding puts the client, course and type into the shared hand-over object, opens a record window
 * and then reads the list again. The current course comes from callbacks set from outside, so
 * their presence is tested before each use. The constructor leaves FList closed: until
 * InitRefreshVis runs, opening and deleting a contact do nothing.
 */
#include "clients/card/PatCardContacts.h"

#include "clients/card/CardDotPrint.h"
#include "clients/card/PatCard.h"
#include "clients/card/PatCardCourses.h"
#include "clients/list/PatientsData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridColumns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The Cyrillic captions are UTF-8 bytes and have to be decoded as such; QLatin1String would turn
// each byte into a character of its own.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Both rights restrict: a user who holds one loses something. This one turns the page into a
// view-only list, the next hides the events tab.
constexpr int ContactsReadOnlyRight = 100030;
constexpr int EventsHiddenRight = 100054;

// Contacts and the courses made from them are rows of their own, written at once under their own
// rights (100030, 100035, 100053): right 100027, which keeps the client's own data from being
// stored, leaves them open. A system person's card writes none.
bool CardRowsWritable(TPatientForm& card)
{
    // The bound itself is a system number: 10 gives false, 11 gives true.
    return card.PerNo() > 10;
}

} // namespace

// The order here is the order of the buttons on the events tab. The vector is static and constant
// because the click handlers keep references to its elements for as long as the buttons live.
const std::vector<TEventKind>& EventKinds()
{
    // The number becomes NewVtyNo in the hand-over and the last field names the window to open.
    // "Другое..." hands over 0, so no type is preset by it.
    static const std::vector<TEventKind> kinds = {
        {"InsVihBtn", "Заселение", 105, "TVihForm"},
        {"InsAlaBtn", "Будильник", 115, "TContactForm"},
        {"InsVidBtn", "Вызов врача", 111, "TContactForm"},
        {"InsEksBtn", "Экстренный вызов", 110, "TContactForm"},
        {"InsTecBtn", "Вызов техслужбы", 113, "TContactForm"},
        {"InsResBtn", "Заказ в ресторан", 112, "TContactForm"},
        {"InsRevBtn", "Визит в ресторан", 106, "TContactForm"},
        {"InsBarBtn", "Бар", 114, "TContactForm"},
        {"InsVisBtn", "Запись на прием", 100, "TVisForm"},
        {"InsVibBtn", "Вызов на прием", 104, "TVibForm"},
        {"InsTurBtn", "Экскурсия", 116, "TContactForm"},
        {"InsLibBtn", "Библиотека", 108, "TContactForm"},
        {"InsBasBtn", "Бассейн", 107, "TContactForm"},
        {"InsEveBtn", "Другое...", 0, "TContactForm"},
    };
    return kinds;
}

TPatCardContacts::TPatCardContacts(TPatientForm& card, QWidget* parent)
    : QWidget(parent), FCard(card)
{
    setObjectName(QStringLiteral("PatCardContacts"));
    const TCardEdition& ed = card.Edition();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    VisPC = new QTabWidget(this);
    VisPC->setObjectName(QStringLiteral("VisPC"));
    VisPC->setMaximumHeight(150);
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("TabSheet2"));
    auto* ag = new QGridLayout(actions);
    ByDocVisCB = new QCheckBox(ed.ByDocCaption, actions);
    ByDocVisCB->setObjectName(QStringLiteral("ByDocVisCB"));
    DocVisE = new QLineEdit(actions);
    DocVisE->setObjectName(QStringLiteral("DocVisE"));
    DocVisE->setReadOnly(true);
    DocSelVisBtn = new QPushButton(QStringLiteral("..."), actions);
    DocSelVisBtn->setObjectName(QStringLiteral("DocSelVisBtn"));
    DocSelVisBtn->setToolTip(U("Справочник персон"));
    ByPmtVisCB = new QCheckBox(U("По ФО:"), actions);
    ByPmtVisCB->setObjectName(QStringLiteral("ByPmtVisCB"));
    PmtVisDBC = new QComboBox(actions);
    PmtVisDBC->setObjectName(QStringLiteral("PmtVisDBC"));
    ByOrdVisCB = new QCheckBox(ed.ByOrdCaption, actions);
    ByOrdVisCB->setObjectName(QStringLiteral("ByOrdVisCB"));
    OrdVisUpBtn = new QPushButton(QStringLiteral("<"), actions);
    OrdVisUpBtn->setObjectName(QStringLiteral("OrdVisUpBtn"));
    OrdVisUpBtn->setToolTip(U("Предыдущее лечение"));
    OrdVisDnBtn = new QPushButton(QStringLiteral(">"), actions);
    OrdVisDnBtn->setObjectName(QStringLiteral("OrdVisDnBtn"));
    OrdVisDnBtn->setToolTip(U("Следующее лечение"));
    SearchBtn = new QPushButton(U("Поиск"), actions);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    ag->addWidget(ByDocVisCB, 0, 0);
    ag->addWidget(DocVisE, 0, 1);
    ag->addWidget(DocSelVisBtn, 0, 2);
    ag->addWidget(ByPmtVisCB, 1, 0);
    ag->addWidget(PmtVisDBC, 1, 1, 1, 2);
    ag->addWidget(ByOrdVisCB, 2, 0);
    auto* ordButtons = new QHBoxLayout;
    ordButtons->addWidget(OrdVisUpBtn);
    ordButtons->addWidget(OrdVisDnBtn);
    ordButtons->addStretch();
    ag->addLayout(ordButtons, 2, 1, 1, 2);
    ag->addWidget(SearchBtn, 0, 3);
    ag->setColumnStretch(4, 1);
    VisPC->addTab(actions, U("Действия"));

    EveTS = new QWidget;
    EveTS->setObjectName(QStringLiteral("EveTS"));
    auto* eg = new QGridLayout(EveTS);
    int i = 0;
    for (const TEventKind& kind : EventKinds()) {
        auto* b = new QPushButton(U(kind.Caption), EveTS);
        b->setObjectName(QLatin1String(kind.Name));
        // The captured kind refers to an element of the static vector, not to a copy local to the
        // loop, so it is still valid when the click comes.
        connect(b, &QPushButton::clicked, this, [this, &kind] { InsEveBtnClick(kind); });
        // "Запись на прием" opens the appointment window where the system has it.
        if (kind.VtyNo == 100)
            b->setVisible(HasRecordOpener(QLatin1String(kind.Window)));
        // Five buttons to a row: index 7 lands in row 1, column 2. A hidden appointment button
        // still uses up its index, so the buttons after it keep their cells.
        eg->addWidget(b, i / 5, i % 5);
        EventButtons.push_back(b);
        ++i;
    }
    VisPC->addTab(EveTS, U("События"));
    // The tab is addressed by position: 1 is the events tab because it was added second. A tab
    // inserted before it would be hidden in its place.
    if (HasUserFunction(EventsHiddenRight))
        VisPC->setTabVisible(1, false);
    root->addWidget(VisPC);

    auto* tools = new QHBoxLayout;
    VisInsBtn = new QPushButton(U("Добавить"), this);
    VisInsBtn->setObjectName(QStringLiteral("VisInsBtn"));
    VisUpdBtn = new QPushButton(U("Изменить"), this);
    VisUpdBtn->setObjectName(QStringLiteral("VisUpdBtn"));
    VisDelBtn = new QPushButton(U("Удалить"), this);
    VisDelBtn->setObjectName(QStringLiteral("VisDelBtn"));
    tools->addWidget(VisInsBtn);
    tools->addWidget(VisUpdBtn);
    tools->addWidget(VisDelBtn);
    InsOrd1Btn = new QPushButton(U("Создать счет"), this);
    InsOrd1Btn->setObjectName(QStringLiteral("InsOrd1Btn"));
    tools->addWidget(InsOrd1Btn);
    connect(InsOrd1Btn, &QPushButton::clicked, this, [this] { InsOrd1BtnClick(); });
    tools->addStretch();
    // The template print of the current contact.
    VisCopiesSE = new QSpinBox(this);
    VisCopiesSE->setObjectName(QStringLiteral("VisCopiesSE"));
    VisCopiesSE->setRange(1, 99);
    // The first callback fills TemplateContext for the print, the second supplies the number of
    // copies. FList is still null at this point and is created further down, so the first callback
    // must not run while the page is being built.
    VisPrint = new TCardDotPrint(
        this, "DotSelVisBtn", "PrintQRVisBtn", U("Печать"),
        [this] {
            FCard.SetPrintContextClient();
            // VisNo is 0 when the list is closed or empty, which also overwrites the number left
            // by an earlier print.
            TemplateContext.VisNo = FList->Active() && !FList->IsEmpty()
                                        ? FList->FieldByName(QStringLiteral("VIS_NO")).AsFloat()
                                        : 0;
        },
        [this] { return VisCopiesSE->value(); });
    tools->addWidget(new QLabel(U("Копий на печать:"), this));
    tools->addWidget(VisCopiesSE);
    tools->addWidget(VisPrint->ChooseBtn);
    tools->addWidget(VisPrint->PrintBtn);
    root->addLayout(tools);

    FList = std::make_unique<TQuery>(card.Data().Database());
    FModel = new TQueryModel(FList.get(), this);
    const std::pair<const char*, const char*> titles[] = {
        {"VIS_DATE_PS", "П с:"},   {"VIS_DATE_PF", "П по:"}, {"VIS_DATE_FS", "Ф с:"},
        {"VIS_DATE_FF", "Ф по:"},  {"VTY_NAME", "Тип"},      {"CAB_CODE", "Каб"},
        {"PER_FULL_NAME", "Врач"}, {"VIS_ORD_NO", "Леч"},    {"VIS_DATE_PAY", "Оплата до"},
        {"VIS_NO", "ID"},          {"VIS_STA_NO", "Сост"},   {"VIS_SOURCE", "Содержание"}};
    for (const auto& [field, title] : titles)
        FModel->SetColumnTitle(QLatin1String(field), U(title));
    // An edition replaces these four titles together, matched by position: VisColumns[1] becomes
    // the title of PER_FULL_NAME. With any other number of entries the titles set above stay.
    if (ed.VisColumns.size() == 4) {
        const char* fields[] = {"CAB_CODE", "PER_FULL_NAME", "VIS_ORD_NO", "VIS_DATE_PAY"};
        for (int c = 0; c < 4; ++c)
            FModel->SetColumnTitle(QLatin1String(fields[c]), ed.VisColumns[c]);
    }
    const auto grid = [this](const char* name) {
        auto* g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        g->verticalHeader()->setDefaultSectionSize(20);
        // Both grids get the same model, so there is one query and one set of titles whichever
        // grid is visible.
        g->setModel(FModel);
        connect(g, &QTableView::doubleClicked, this, [this] { VisUpdateItemClick(); });
        return g;
    };
    VisG = grid("VisG");
    ConG = grid("ConG");
    // The specialist's name, and the contact's content, take what the other columns leave, the
    // others as wide as their values: no name is cut (a narrow card scrolls sideways).
    KeepColumnsSizedAndFitted(VisG, QStringLiteral("PER_FULL_NAME"), 10, 250);
    KeepColumnsSizedAndFitted(ConG, QStringLiteral("VIS_SOURCE"), 4, 250);
    // The edition's ContactGrid flag picks the attached and visible grid here. InitRefreshVis
    // makes the same choice when it arranges columns, and the two must agree.
    FModel->AttachView(ed.ContactGrid ? ConG : VisG);
    VisG->setVisible(!ed.ContactGrid);
    ConG->setVisible(ed.ContactGrid);
    auto* body = new QHBoxLayout;
    body->addWidget(VisG, 1);
    body->addWidget(ConG, 1);
    SigP = new QWidget(this);
    SigP->setObjectName(QStringLiteral("SigP"));
    auto* sv = new QVBoxLayout(SigP);
    sv->addWidget(new QLabel(U("<b>Сигнальная информация</b>"), SigP));
    SigL = new QLabel(SigP);
    SigL->setObjectName(QStringLiteral("SigL"));
    SigL->setWordWrap(true);
    sv->addWidget(SigL);
    sv->addStretch();
    SigP->setMaximumWidth(220);
    SigP->setVisible(ed.SignalPanel);
    body->addWidget(SigP);
    root->addLayout(body, 1);

    FillPmtList();

    // Rights.
    const bool readOnly = HasUserFunction(ContactsReadOnlyRight) || !CardRowsWritable(card);
    VisInsBtn->setEnabled(!readOnly);
    // Invoices follow the rights of the courses, not readOnly: a user who may only view contacts
    // can still create an invoice from one.
    InsOrd1Btn->setEnabled(CardRowsWritable(card) && !HasUserFunction(CardRight::CoursesReadOnly) &&
                           !HasUserFunction(CardRight::NewInvoiceOff));
    VisDelBtn->setEnabled(!readOnly);
    // Disabling the whole tab page disables its buttons too, and InsEveBtnClick tests this same
    // state. VisUpdBtn is left enabled, since in read-only mode it still opens the contact for
    // viewing.
    EveTS->setEnabled(!readOnly);
    if (readOnly)
        VisUpdBtn->setText(U("Открыть для просмотра"));

    connect(SearchBtn, &QPushButton::clicked, this, [this] { InitRefreshVis(); });
    // The clicked signal comes from the user and not from setChecked, so DocSelVisBtnClick and
    // OrdVisMove can tick a box in code and refresh once themselves. With toggled the list would
    // be read twice.
    for (QCheckBox* box : {ByDocVisCB, ByPmtVisCB, ByOrdVisCB})
        connect(box, &QCheckBox::clicked, this, [this] { InitRefreshVis(); });
    // The activated signal is not sent when code changes the index. This matters because
    // InitRefreshVis may call FillPmtList, which clears and reselects; currentIndexChanged would
    // start a refresh inside the refresh.
    connect(PmtVisDBC, &QComboBox::activated, this, [this] { InitRefreshVis(); });
    connect(DocSelVisBtn, &QPushButton::clicked, this, [this] { DocSelVisBtnClick(); });
    connect(OrdVisUpBtn, &QPushButton::clicked, this, [this] { OrdVisMove(-1); });
    connect(OrdVisDnBtn, &QPushButton::clicked, this, [this] { OrdVisMove(1); });
    connect(VisInsBtn, &QPushButton::clicked, this, [this] { VisInsertItemClick(); });
    connect(VisUpdBtn, &QPushButton::clicked, this, [this] { VisUpdateItemClick(); });
    connect(VisDelBtn, &QPushButton::clicked, this, [this] { VisDeleteItemClick(); });
    // The moves through the courses are shown once the card links the courses page.
    OrdVisUpBtn->setVisible(false);
    OrdVisDnBtn->setVisible(false);
    // The plain caption is kept so that InitRefreshVis can add a course number to it and later put
    // it back. Without it, repeated refreshes would have no clean text to start from.
    if (QWidget* page = card.Page(QStringLiteral("PerVisTS")))
        FPageCaption = card.PerPageControl->tabText(card.PerPageControl->indexOf(page));
}

// Defined here, where TQuery is a complete type, which the unique_ptr needs in order to delete it.
TPatCardContacts::~TPatCardContacts() = default;

void TPatCardContacts::FillPmtList()
{
    // Method 121 is offered while the card's "+" box shows its rows; a method chosen before
    // stays chosen.
    FPmtListHidden = CardShowsHidden(&FCard);
    // Read before clear(), which drops the selection. With nothing selected the variant is
    // invalid, and the index is set to -1 at the end.
    const QVariant chosen = PmtVisDBC->currentData();
    PmtVisDBC->clear();
    try {
        TQuery p(FCard.Data().Database());
        p.SetSql(QStringLiteral("select PMT_NO, PMT_NAME from PAYMETHODS order by PMT_NAME"));
        // Method 121 passes when hidden rows are shown or when it was the choice already. If it
        // was chosen and the "+" box is then switched off, it stays in the list; if 5 was chosen,
        // 121 is left out.
        for (p.Open(); !p.Eof(); p.Next())
            if (FPmtListHidden || p.Fields(0).AsFloat() != 121 ||
                (chosen.isValid() && chosen.toDouble() == 121))
                PmtVisDBC->addItem(p.Fields(1).AsString(), p.Fields(0).AsFloat());
    } catch (const EDatabaseError&) {
        // A database without the methods' table offers none.
    }
    // findData gives -1 when the chosen method is no longer in the list, or when the query failed
    // and left it empty. ListSql then leaves the payment condition out even if its box is ticked.
    PmtVisDBC->setCurrentIndex(chosen.isValid() ? PmtVisDBC->findData(chosen) : -1);
}

// Each optional condition needs both a ticked box and a value. InitRefreshVis looks for the
// placeholders in this text to decide which parameters to set, so a placeholder renamed here must
// be renamed there as well.
QString TPatCardContacts::ListSql() const
{
    // The inner joins drop a contact whose specialist or type has no row, while the left join
    // keeps one without a cabinet. Fields that no grid lists are still needed: VisUpdateItemClick
    // reads VIS_VTY_NO to find the window.
    QString sql = QStringLiteral(
        "select VIS_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_FS, "
        "VIS_DATE_FF, VTY_NAME, CAB_CODE, PER_FULL_NAME, VIS_ORD_NO, VIS_DATE_PAY, VIS_STA_NO, "
        "VIS_SOURCE, VIS_DATE_RS, VIS_DATE_RF, VIS_OBR, VIS_ZAP, VIS_KON, VIS_ORD, VIS_DATE_KOU, "
        "VIS_DATE_KIN, VIS_DOC_NO, VIS_VTY_NO, VIS_CAB_NO\n"
        "from VISITS\n"
        "join PERSONS on (VIS_DOC_NO = PER_NO)\n"
        "left join CABINETS on (VIS_CAB_NO = CAB_NO)\n"
        "join VISTYPES on (VIS_VTY_NO = VTY_NO)\n"
        "where (VIS_PAT_NO = :PerNo)");
    if (ByDocVisCB->isChecked() && FDocNo != 0)
        sql += QStringLiteral("\n  and (VIS_DOC_NO = :DocNo)");
    if (ByPmtVisCB->isChecked() && PmtVisDBC->currentIndex() >= 0)
        sql += QStringLiteral("\n  and (VIS_PMT_NO = :PmtNo)");
    // The null test is needed because in SQL a comparison of null with 121 is not true, so
    // contacts without a payment method would vanish from the list.
    if (!FCard.BlackCB->isChecked())
        sql += QStringLiteral("\n  and ((VIS_PMT_NO is null) or (VIS_PMT_NO <> 121))");
    // Course 0 stands for no course: with the box ticked but no current course, the contacts of
    // all courses are shown.
    const double course = ByOrdVisCB->isChecked() && CurrentCourse ? CurrentCourse() : 0;
    if (course != 0)
        sql += QStringLiteral("\n  and (VIS_ORD_NO = :OrdNo)");
    // VIS_NO settles the order of contacts that have the same planned start, so they do not change
    // places between refreshes.
    return sql + QStringLiteral("\norder by VIS_DATE_PS desc, VIS_NO desc");
}

void TPatCardContacts::InitRefreshVis()
{
    // Done before the SQL is built, because refilling the list can change the selected method. It
    // runs only when the state of the "+" box differs from the one the list was filled for.
    if (FPmtListHidden != CardShowsHidden(&FCard))
        FillPmtList();
    // The current contact must be read before Close(), so that the cursor can return to it after
    // reopening; 0 means there was none.
    const double key = FList->Active() && !FList->IsEmpty()
                           ? FList->FieldByName(QStringLiteral("VIS_NO")).AsFloat()
                           : 0;
    const double course = ByOrdVisCB->isChecked() && CurrentCourse ? CurrentCourse() : 0;
    FList->Close();
    // The set of placeholders changes with the filters, so the parameters start empty each time
    // and those below are set only if the new text contains them.
    FList->ClearParams();
    FList->SetSql(ListSql());
    FList->SetParam(QStringLiteral("PerNo"), FCard.PerNo());
    if (FList->SqlText().contains(QStringLiteral(":DocNo")))
        FList->SetParam(QStringLiteral("DocNo"), FDocNo);
    if (FList->SqlText().contains(QStringLiteral(":PmtNo")))
        FList->SetParam(QStringLiteral("PmtNo"), PmtVisDBC->currentData());
    QTabWidget* pages = FCard.PerPageControl;
    const int tab = pages->indexOf(FCard.Page(QStringLiteral("PerVisTS")));
    if (FList->SqlText().contains(QStringLiteral(":OrdNo"))) {
        FList->SetParam(QStringLiteral("OrdNo"), course);
        // The cast keeps the number whole: course 1234567 as a double would be printed as
        // 1.23457e+06. Starting from FPageCaption keeps numbers from piling up on the tab.
        pages->setTabText(tab, FPageCaption + FCard.Edition().ContactsSuffix +
                                   QString::number(qint64(course)));
    } else if (!FPageCaption.isEmpty()) {
        pages->setTabText(tab, FPageCaption);
    }
    try {
        FList->Open();
    } catch (const EDatabaseError& e) {
        // After a failed open FList stays closed and the cursor, columns and signal text are not
        // updated. The handlers test Active() for this reason.
        ShowError(e.Message);
        return;
    }
    if (key != 0)
        FList->Locate(QStringLiteral("VIS_NO"), key);
    const bool contacts = FCard.Edition().ContactGrid;
    ArrangeGridColumns(
        contacts ? ConG : VisG, *FList,
        contacts ? QStringList{QStringLiteral("VIS_DATE_PS"), QStringLiteral("VIS_DATE_PF"),
                               QStringLiteral("VIS_SOURCE"), QStringLiteral("VTY_NAME"),
                               QStringLiteral("PER_FULL_NAME")}
                 : QStringList{QStringLiteral("VIS_DATE_PS"), QStringLiteral("VIS_DATE_PF"),
                               QStringLiteral("VIS_DATE_FS"), QStringLiteral("VIS_DATE_FF"),
                               QStringLiteral("VTY_NAME"), QStringLiteral("CAB_CODE"),
                               QStringLiteral("PER_FULL_NAME"), QStringLiteral("VIS_ORD_NO"),
                               QStringLiteral("VIS_DATE_PAY"), QStringLiteral("VIS_NO"),
                               QStringLiteral("VIS_STA_NO")},
        0);
    (contacts ? ConG : VisG)->horizontalScrollBar()->setValue(0);
    // Signal information of the client.
    QStringList signal;
    // An empty field is skipped together with its label, so the panel lists just what is known and
    // is blank when nothing is.
    const auto add = [&](const char* label, const char* field) {
        const QString v = FCard.FieldText(QLatin1String(field));
        if (!v.isEmpty())
            signal << U(label) + u' ' + v;
    };
    add("Группа крови:", "PER_GROUP_BLOOD");
    add("HBs:", "PER_ANALYSIS_HBS");
    add("ВИЧ:", "PER_ANALYSIS_AIDS");
    add("RW:", "PER_ANALYSIS_RW");
    add("Заболевания:", "PER_DISEASE");
    SigL->setText(signal.join(u'\n'));
}

namespace {

// The hand-over of a new contact: the client, and the course with its specialist when the
// course filter is on.
void SetContactContext(TPatientForm& card, double course, double courseDoc, int vtyNo, bool withOrg)
{
    // Without the shared object nothing is handed over, but the callers still go on to open the
    // window.
    TUdiDM* udi = UdiDM();
    if (!udi)
        return;
    // Clearing comes first so that values from an earlier hand-over do not reach this contact.
    // When withOrg is false, NewOrgNo is not assigned below and keeps what the clearing left.
    udi->ClearHandOver();
    udi->NewPerNo = card.PerNo();
    udi->NewOrdNo = course;
    udi->NewDocNo = courseDoc;
    udi->NewVtyNo = vtyNo;
    if (withOrg)
        udi->NewOrgNo = card.FieldValue(QStringLiteral("PER_OWN_ORG_NO")).toDouble();
    udi->NewCaption = QStringLiteral("Pat");
}

} // namespace

bool TPatCardContacts::VisInsertItemClick()
{
    // The right is tested again besides the button's state. The result is true only if the window
    // reports that a contact was stored.
    if (!VisInsBtn->isEnabled() || HasUserFunction(ContactsReadOnlyRight))
        return false;
    // The profile decides both the type and the window: KARVFOOD gives 106 in TContactForm,
    // KARVDENT gives 100 in TVisForm. An unlisted profile leaves before the client is stored or
    // anything is handed over.
    const QString code = ProfileCode;
    int vty = 0;
    QString window;
    if (code == u"KARVSTAFF" || code == u"KARVSALE" || code == u"KARVWARE" || code == u"KARVHOME") {
        vty = 119;
        window = QStringLiteral("TContactForm");
    } else if (code == u"KARVFOOD") {
        vty = 106;
        window = QStringLiteral("TContactForm");
    } else if (code == u"KARVELIN" || code == u"KARVDENT") {
        vty = 100;
        window = QStringLiteral("TVisForm");
    } else {
        return false; // an edition without new contacts of its own
    }
    // The client has to be stored before the hand-over, because the new contact refers to the
    // client by number.
    if (!EnsureClientStored(this))
        return false;
    // With the course box off, or no callback set, course and specialist go over as 0 even if a
    // course is current elsewhere on the card.
    const bool byCourse = ByOrdVisCB->isChecked() && CurrentCourse;
    SetContactContext(FCard, byCourse ? CurrentCourse() : 0,
                      byCourse && CurrentCourseDoc ? CurrentCourseDoc() : 0, vty, true);
    // Record number 0 asks for a new contact; VisUpdateItemClick passes the VIS_NO of an existing
    // one. The hand-over must be filled before this call.
    const bool stored = OpenRecordWindow(window, 0);
    if (stored)
        FCard.SetChanged(true);
    InitRefreshVis();
    return stored;
}

bool TPatCardContacts::InsEveBtnClick(const TEventKind& kind)
{
    // EnsureClientStored stands last so that the client is not stored on behalf of a user who may
    // not add contacts.
    if (!EveTS->isEnabled() || HasUserFunction(ContactsReadOnlyRight) || !EnsureClientStored(this))
        return false;
    const bool byCourse = ByOrdVisCB->isChecked() && CurrentCourse;
    // Unlike VisInsertItemClick, the type comes from the button pressed and the client's
    // organisation is not handed over.
    SetContactContext(FCard, byCourse ? CurrentCourse() : 0,
                      byCourse && CurrentCourseDoc ? CurrentCourseDoc() : 0, kind.VtyNo, false);
    const bool stored = OpenRecordWindow(QLatin1String(kind.Window), 0);
    if (stored)
        FCard.SetChanged(true);
    InitRefreshVis();
    return stored;
}

bool TPatCardContacts::VisUpdateItemClick()
{
    // No right is tested here, since viewing is open to read-only users as well; a double click in
    // either grid comes this way too.
    if (!FList->Active() || FList->IsEmpty())
        return false;
    const QString window =
        ContactWindowOf(FList->FieldByName(QStringLiteral("VIS_VTY_NO")).AsInteger());
    const bool stored =
        OpenRecordWindow(window, FList->FieldByName(QStringLiteral("VIS_NO")).AsFloat());
    if (stored)
        FCard.SetChanged(true);
    InitRefreshVis();
    return stored;
}

bool TPatCardContacts::VisDeleteItemClick()
{
    if (!VisDelBtn->isEnabled() || HasUserFunction(ContactsReadOnlyRight) || !FList->Active() ||
        FList->IsEmpty())
        return false;
    // Kept in a variable, since the number is needed for the check, the log and both deletes.
    const double visNo = FList->FieldByName(QStringLiteral("VIS_NO")).AsFloat();
    TDatabase* db = FCard.Data().Database();
    TQuery work(db);
    // A contact that an invoice points to through ORD_VIS_NO is refused, and this is checked
    // before the user is asked to confirm.
    if (!CheckNoRefsOr(work, QStringLiteral("ORDERS"), {QStringLiteral("ORD_VIS_NO")},
                       U("Удаление невозможно. На запись ссылается СЧЕТ"), {visNo}))
        return false;
    if (!AskYesNo(GetMes(1800)))
        return false;
    {
        // The log entry and both deletes belong to one transaction. An exception in any of them
        // leaves the block before Commit().
        TTransactionScope tx(db);
        // Logged while the contact's row still exists; after the deletes there would be nothing
        // left to read about it.
        FCard.Data().LogContactDelete(visNo);
        // The ACTLIS rows refer to the contact through AIL_VIS_NO, so they go first and none is
        // left pointing at a missing contact.
        for (const char* sql : {"delete from ACTLIS where AIL_VIS_NO = :No",
                                "delete from VISITS where VIS_NO = :No"}) {
            work.SetSql(QLatin1String(sql));
            work.ClearParams();
            work.SetParam(QStringLiteral("No"), visNo);
            work.ExecSql();
        }
        tx.Commit();
    }
    FCard.SetChanged(true);
    // FList keeps its SQL and parameters here, so the same filter still applies. A filter control
    // changed in code would need InitRefreshVis instead.
    ReopenAfterDelete(FList.get(), QStringLiteral("VIS_NO"));
    return true;
}

void TPatCardContacts::DocSelVisBtnClick()
{
    TPickResult r;
    TPickRequest request;
    request.CurrentNo = FDocNo;
    // Cancelling the picker leaves the earlier specialist and the box as they were.
    if (!RunPicker(TPickerKind::Doc, request, r))
        return;
    // The number outlives the tick: unticking the box shows every specialist again, and ticking it
    // once more filters by this same one.
    FDocNo = r.Key;
    TQuery n(FCard.Data().Database());
    n.SetSql(QStringLiteral(
        "select PER_LAS_NAME, PER_FIR_NAME, PER_SEC_NAME from PERSONS where PER_NO = :No"));
    n.SetParam(QStringLiteral("No"), r.Key);
    n.Open();
    // The short name is built from the three name fields; if the person's row is not found, the
    // name given by the picker is shown.
    DocVisE->setText(n.Eof() ? r.Name
                             : MakeShortName(n.Fields(0).AsString(), n.Fields(1).AsString(),
                                             n.Fields(2).AsString()));
    ByDocVisCB->setChecked(true);
    InitRefreshVis();
}

void TPatCardContacts::OrdVisMove(int step)
{
    // Moving to another course implies filtering by it, so the box is ticked first. The step is -1
    // for the previous course and 1 for the next, and the refresh then asks CurrentCourse for the
    // new number.
    ByOrdVisCB->setChecked(true);
    if (MoveCourse)
        MoveCourse(step);
    InitRefreshVis();
}

bool TPatCardContacts::InsOrd1BtnClick()
{
    if (!InsOrd1Btn->isEnabled())
        return false;
    // Stays 0 when no contact is current, and the courses page is still asked for a new course
    // with that number.
    double visNo = 0;
    if (FList && FList->Active() && !FList->IsEmpty() && FList->HasField(QStringLiteral("VIS_NO")))
        visNo = FList->FieldByName(QStringLiteral("VIS_NO")).AsFloat();
    // The courses page is built first when it was never shown.
    FCard.ShowPage(QStringLiteral("PerOrdTS"));
    QWidget* page = FCard.Page(QStringLiteral("PerOrdTS"));
    // The page may be absent, or present without the courses widget. Either way the card returns
    // to the contacts page before the message, so the user is not left on another tab.
    auto* courses = page ? page->findChild<TPatCardCourses*>() : nullptr;
    if (!courses) {
        FCard.ShowPage(QStringLiteral("PerVisTS"));
        ShowMessage(U("Счет можно создать, когда клиент будет сохранен."));
        return false;
    }
    return courses->NewCourseFromVisit(visNo);
}
