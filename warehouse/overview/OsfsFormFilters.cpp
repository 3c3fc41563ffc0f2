// The stock overview: building its filter column.
#include "warehouse/overview/OsfsForm.h"
#include "warehouse/overview/OsfsFormParts.h"

#include "clients/card/PatCard.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/Lib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/report/Report.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/LibWidgets.h"
#include "core/ui/ListExport.h"
#include "core/ui/PickDate.h"
#include "warehouse/StockUi.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"
#include "warehouse/lots/ParEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

using namespace OsfsFormParts;

// Sets the captions of the room and workplace boxes from ProfileCode. "KARVFOOD" gives "Зал:" and
// "Столик:", "KARVDENT" gives "Кабинет:" and "РМ:", and a code that matches none of the three
// gives "Помещение:" and "РМ:". Both boxes must exist before the call, since their pointers are
// used unchecked.
void TOsfsForm::ApplyProfileCaptions()
{
    const bool food = ProfileCode == QLatin1String("KARVFOOD");
    const bool clinic =
        ProfileCode == QLatin1String("KARVELIN") || ProfileCode == QLatin1String("KARVDENT");
    // The food profile is tested first, then the two clinic profiles; the neutral caption is what
    // remains for other codes, an empty one included.
    ByCabCB->setText(food ? U("Зал:") : clinic ? U("Кабинет:") : U("Помещение:"));
    ByPlaCB->setText(food ? U("Столик:") : U("РМ:"));
}

// Builds the column from top to bottom: the common filters, the document kinds, a stack of pages
// with filters of their own, then the print and export buttons. The widgets are stored in the
// form's members as they are made, so code that reads them, such as BuildTabReport with
// ControlSumCB, needs this to have run. A second call would point the members at a new set of
// widgets.
QWidget* TOsfsForm::BuildFilterColumn()
{
    // The form is the parent, and the groups, pages and fields below hang from this widget, so Qt
    // deletes them with the form and the caller must not.
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("Panel10"));
    auto* v = new QVBoxLayout(w);
    auto* common = new QGroupBox(U("Общие"), w);
    auto* form = new QGridLayout(common);
    // The next free line of the common grid. addRow advances it by reference; the boxes placed
    // without addRow must advance it themselves, or the next filter would land on top of them.
    int row = 0;
    // Each key filter has "=": the value of the current row of the current tab.
    static const std::map<QString, std::pair<const char*, TTakeKind>> takers{
        {QStringLiteral("ByDocCB"), {"SetDocBtn", TTakeKind::Doc}},
        {QStringLiteral("ByCabCB"), {"SetCabBtn", TTakeKind::Cab}},
        {QStringLiteral("ByStfCB"), {"SetStfBtn", TTakeKind::Stf}},
        {QStringLiteral("ByPatCB"), {"SetPatBtn", TTakeKind::Pat}},
        {QStringLiteral("ByParCB"), {"SetParBtn", TTakeKind::Par}}};
    // Lays out one filter: the box in column 0, its value in 1, the optional "..." button in 2 and
    // the optional "=" button in 3. A filter without a picker leaves column 2 empty, so the "="
    // buttons stay in line.
    const auto addRow = [&](QCheckBox* box, QWidget* value, QPushButton* pick = nullptr) {
        form->addWidget(box, row, 0);
        form->addWidget(value, row, 1);
        if (pick) {
            pick->setMaximumWidth(30);
            form->addWidget(pick, row, 2);
        }
        // The "=" button is found by the box's object name, not by its pointer: renaming a box
        // without its key in the table above makes the button silently disappear. The workplace
        // and "ФО:" boxes have no entry and so get none.
        const auto it = takers.find(box->objectName());
        if (it != takers.end()) {
            auto* take = Button(common, it->second.first, QStringLiteral("="),
                                U("Взять значение из текущей строки списка"));
            take->setMaximumWidth(30);
            // Copied out of the table entry because the click comes long after this call has
            // returned, when the local iterator is gone.
            const TTakeKind kind = it->second.second;
            connect(take, &QPushButton::clicked, this, [this, kind] { TakeFromList(kind); });
            form->addWidget(take, row, 3);
        }
        ++row;
    };
    ByDocCB = Box(common, "ByDocCB", U("Специалист:"));
    // Read-only because the text only shows the name that belongs to DocNo; typing over it would
    // change the name and leave the key behind. The other fields made with true follow the same
    // rule.
    DocE = Edit(common, "DocE", true);
    DocSelBtn = Button(common, "DocSelBtn", QStringLiteral("..."));
    addRow(ByDocCB, DocE, DocSelBtn);
    // The room and workplace captions follow the edition at every activation.
    ByCabCB = Box(common, "ByCabCB", QString());
    CabE = Edit(common, "CabE", true);
    auto* cabSel = Button(common, "CabSelBtn", QStringLiteral("..."));
    addRow(ByCabCB, CabE, cabSel);
    ByPlaCB = Box(common, "ByPlaCB", QString());
    // Must stand after both boxes are created and not between them: it sets the text of ByCabCB
    // and of ByPlaCB, which have been given empty captions until now.
    ApplyProfileCaptions();
    // Typed by hand: there is no picker and no separate key, so the text itself is the value.
    PlaE = Edit(common, "PlaE");
    addRow(ByPlaCB, PlaE);
    ByStfCB = Box(common, "ByStfCB", U("Материал:"));
    StfE = Edit(common, "StfE", true);
    auto* stfSel = Button(common, "StfSelBtn", QStringLiteral("..."), U("Справочник материалов"));
    addRow(ByStfCB, StfE, stfSel);
    ByPmtCB = Box(common, "ByPmtCB", U("ФО:"));
    PmtDBC = new QComboBox(common);
    PmtDBC->setObjectName(QStringLiteral("PmtDBC"));
    addRow(ByPmtCB, PmtDBC);
    BlackCB = Box(common, "BlackCB", QStringLiteral("+"));
    form->addWidget(BlackCB, row++, 0);
    ByPatCB = Box(common, "ByPatCB", U("Клиент:"));
    PatE = Edit(common, "PatE", true);
    auto* patSel = Button(common, "PatSelBtn", QStringLiteral("..."));
    addRow(ByPatCB, PatE, patSel);
    ByParCB = Box(common, "ByParCB", U("Партия:"));
    ParE = Edit(common, "ParE");
    auto* parSel = Button(common, "ParSelBtn", QStringLiteral("..."));
    addRow(ByParCB, ParE, parSel);
    ControlSumCB = Box(common, "ControlSumCB", U("Контроль неснижаемых остатков"));
    ControlSumCB->setToolTip(
        U("Контроль минимальных остатков (работает при отмеченной опции ПО СКЛАДУ)"));
    // Spans columns 0 to 2, as the long caption would otherwise widen the column of the short
    // filter captions.
    form->addWidget(ControlSumCB, row++, 0, 1, 3);
    v->addWidget(common);

    auto* types = new QGroupBox(U("По типу накладной"), w);
    auto* tv = new QVBoxLayout(types);
    // Names, texts and TypeBoxes are matched by position: index 0 is the receipts, index 5 the
    // second kind of transfer. A change of order must be made in both arrays and in whatever reads
    // TypeBoxes by index; a new kind also needs the loop's bound and the array's size raised.
    const char* const typeNames[] = {"ByInpCB", "ByGivCB", "ByOutCB",
                                     "ByGioCB", "ByMovCB", "ByMocCB"};
    const QString typeTexts[] = {U("Приходные"),
                                 U("Выдачи"),
                                 U("Расходные"),
                                 U("Списания (выдача и расход)"),
                                 U("Перемещения 1 - \"Склад - Склад\""),
                                 U("Перемещения 2 - \"Помещение - Помещение\"")};
    for (int i = 0; i < 6; ++i) {
        TypeBoxes[size_t(i)] = Box(types, typeNames[i], typeTexts[i]);
        tv->addWidget(TypeBoxes[size_t(i)]);
    }
    v->addWidget(types);

    // A page's index is the order of the addWidget calls below, from 0 for "Нак" to 5 for "Инв".
    // Inserting a page in the middle shifts the index of those after it.
    FilsPC = new QStackedWidget(w);
    FilsPC->setObjectName(QStringLiteral("FilsPC"));
    // "Нак"
    {
        auto* p = new QWidget(FilsPC);
        auto* g = new QGridLayout(p);
        int r = 0;
        // Makes a box with its field and stores both through the reference parameters, so the
        // members passed in are set here. Each call takes one grid line by way of r.
        const auto pair = [&](QCheckBox*& box, const char* boxName, const QString& text,
                              QLineEdit*& edit, const char* editName, bool readOnly) {
            box = Box(p, boxName, text);
            edit = Edit(p, editName, readOnly);
            g->addWidget(box, r, 0);
            g->addWidget(edit, r, 1);
            ++r;
        };
        pair(ByOsbIDCB, "ByOsbIDCB", U("ID"), OsbIDE, "OsbIDE", false);
        pair(ByOsbNumCB, "ByOsbNumCB", U("Номер"), OsbNumE, "OsbNumE", false);
        pair(ByOrgFrCB, "ByOrgFrCB", U("Поставщик:"), OrgFrE, "OrgFrE", true);
        pair(ByOrgToCB, "ByOrgToCB", U("Получатель:"), OrgToE, "OrgToE", true);
        pair(ByPerFrCB, "ByPerFrCB", U("От персоны:"), PerFrE, "PerFrE", true);
        pair(ByPerToCB, "ByPerToCB", U("К персоне:"), PerToE, "PerToE", true);
        // Here key refers to the form's member (OrgFrNo or OrgToNo), so the pick is written
        // straight into it. The picker fills a local first: with no picker set, or when it returns
        // false, the old key and the old name both stay, and the two never disagree.
        const auto pickOrg = [this](QCheckBox* box, QLineEdit* edit, double& key) {
            PickValue(box, [&, edit] {
                double k = 0;
                QString name;
                if (!StockPickers().Org || !StockPickers().Org(k, name))
                    return false;
                key = k;
                edit->setText(name);
                return true;
            });
        };
        // The same steps for a person, with PerFrNo or PerToNo as the key.
        const auto pickPer = [this](QCheckBox* box, QLineEdit* edit, double& key) {
            PickValue(box, [&, edit] {
                double k = 0;
                QString name;
                if (!StockPickers().Person || !StockPickers().Person(k, name))
                    return false;
                key = k;
                edit->setText(name);
                return true;
            });
        };
        auto* orgFr = Button(p, "OrgFrSelBtn", QStringLiteral("..."));
        auto* orgTo = Button(p, "OrgToSelBtn", QStringLiteral("..."));
        auto* perFr = Button(p, "PerFrSelBtn", QStringLiteral("..."));
        auto* perTo = Button(p, "PerToSelBtn", QStringLiteral("..."));
        g->addWidget(orgFr, 2, 2);
        g->addWidget(orgTo, 3, 2);
        g->addWidget(perFr, 4, 2);
        g->addWidget(perTo, 5, 2);
        // The helper is captured by value because it is local to this block, while the connection
        // outlives it.
        connect(orgFr, &QPushButton::clicked, this,
                [this, pickOrg] { pickOrg(ByOrgFrCB, OrgFrE, OrgFrNo); });
        connect(orgTo, &QPushButton::clicked, this,
                [this, pickOrg] { pickOrg(ByOrgToCB, OrgToE, OrgToNo); });
        connect(perFr, &QPushButton::clicked, this,
                [this, pickPer] { pickPer(ByPerFrCB, PerFrE, PerFrNo); });
        connect(perTo, &QPushButton::clicked, this,
                [this, pickPer] { pickPer(ByPerToCB, PerToE, PerToNo); });
        ExpBtn = Button(p, "ExpBtn", U("Экспорт..."), U("Экспорт накладной в файл PKG"));
        ImpBtn = Button(p, "ImpBtn", U("Импорт..."), U("Импорт накладной из файла PKG"));
        // After the six pairs r is 6, so the two package buttons come on the line under the last
        // field.
        g->addWidget(ExpBtn, r, 0);
        g->addWidget(ImpBtn, r, 1);
        connect(ExpBtn, &QPushButton::clicked, this, [this] { ExportPackage(); });
        connect(ImpBtn, &QPushButton::clicked, this, [this] { ImportPackage(); });
        FilsPC->addWidget(p);
    }
    // "Дв"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        ByPazCB = Box(p, "ByPazCB", U("Не привязанные к партиям"));
        LiveCB = Box(p, "LiveCB", QStringLiteral("V"));
        LiveCB->setToolTip(U("Обновлять списки после редактирования карты"));
        l->addWidget(ByPazCB);
        l->addWidget(LiveCB);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // "СС"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        // Radio buttons with the same parent exclude one another in Qt, so this page's choice is
        // independent of the similar three on the "ОП" page, which have another parent.
        ByParPluRB1 = Radio(p, "ByParPluRB1", U("Партии, имеющие движение ЗА ПЕРИОД"), true);
        ByParAllRB1 = Radio(p, "ByParAllRB1", U("Все партии за все время"));
        ByParMinRB1 = Radio(p, "ByParMinRB1", U("Партии, не имеющие движение ЗА ПЕРИОД"));
        ByNotNullCB = Box(p, "ByNotNullCB", U("Только с остатками"), true);
        NotNullE = new QComboBox(p);
        NotNullE->setObjectName(QStringLiteral("NotNullE"));
        NotNullE->addItems(NotNullRelations());
        // The element type is spelled out because the list mixes radio buttons, a check box and a
        // combo box, from which no common type would be deduced.
        for (QWidget* c : std::initializer_list<QWidget*>{ByParPluRB1, ByParAllRB1, ByParMinRB1,
                                                          ByNotNullCB, NotNullE})
            l->addWidget(c);
        auto* help = new QLabel(U("Справка: партии с движением за период, все партии или партии "
                                  "без движения за период; остаток на начало считается до даты Н."),
                                p);
        help->setWordWrap(true);
        l->addWidget(help);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // "ОП"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        ByParPluRB = Radio(p, "ByParPluRB", U("Партии, имеющие движение ЗА ПЕРИОД"), true);
        ByParAllRB = Radio(p, "ByParAllRB", U("Все партии за все время"));
        ByParMinRB = Radio(p, "ByParMinRB", U("Пустые партии (партии без движения)"));
        l->addWidget(ByParPluRB);
        l->addWidget(ByParAllRB);
        l->addWidget(ByParMinRB);
        auto* ex = new QHBoxLayout;
        ex->addWidget(new QLabel(U("Выделять истечение срока годности за:"), p));
        ExCB = new QComboBox(p);
        ExCB->setObjectName(QStringLiteral("ExCB"));
        ExCB->addItems({"1", "2", "3", "4", "5", "10", "15"});
        // Selects by text, so the value must be one of the items above; with no match the list
        // would stay on its first item, "1".
        ExCB->setCurrentText(QStringLiteral("3"));
        ex->addWidget(ExCB);
        ex->addWidget(new QLabel(U("дн."), p));
        l->addLayout(ex);
        AddDivBtn = Button(p, "AddDivBtn", U("Прикрепить к складу"),
                           U("Прикрепить выделенные партии к складу (подразделению)"));
        RemDivBtn = Button(p, "RemDivBtn", U("Открепить от склада"),
                           U("Открепить выделенные партии от склада (подразделения)"));
        l->addWidget(AddDivBtn);
        l->addWidget(RemDivBtn);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // "ОВ"
    {
        auto* p = new QWidget(FilsPC);
        auto* l = new QVBoxLayout(p);
        UseInvCB = Box(p, "UseInvCB", U("Использовать инвентаризацию"));
        PlusDateCB = Box(p, "PlusDateCB", U("Включать Дату Н в расчет оборота"));
        BySvoPluRB = Radio(p, "BySvoPluRB", U("Имеющие движение ЗА ПЕРИОД"), true);
        // The object name differs from the member's: a lookup by name must ask for "RadioButton2".
        BySvoAllRB = Radio(p, "RadioButton2", U("Все материалы"));
        BySvoMinRB = Radio(p, "BySvoMinRB", U("Не имеющие движение ЗА ПЕРИОД:"));
        ByDebSvoCB = Box(p, "ByDebSvoCB", U("Прих"), true);
        ByGivSvoCB = Box(p, "ByGivSvoCB", U("Выд"), true);
        ByKreSvoCB = Box(p, "ByKreSvoCB", U("Расх"), true);
        for (QWidget* c :
             std::initializer_list<QWidget*>{UseInvCB, PlusDateCB, BySvoPluRB, BySvoAllRB,
                                             BySvoMinRB, ByDebSvoCB, ByGivSvoCB, ByKreSvoCB})
            l->addWidget(c);
        l->addStretch(1);
        FilsPC->addWidget(p);
    }
    // An empty page, as this list has no filters of its own; it keeps index 5 valid in the stack.
    FilsPC->addWidget(new QWidget(FilsPC)); // "Инв"
    v->addWidget(FilsPC);

    auto* buttons = new QHBoxLayout;
    PrintOsbBtn = Button(w, "PrintOsbBtn", U("Печать..."));
    ExtBtn = Button(w, "ExtBtn", U("Экспорт в текст..."));
    ExpExcelBtn = Button(w, "ExpExcelBtn", U("Экспорт в Excel"));
    buttons->addWidget(PrintOsbBtn);
    buttons->addWidget(ExtBtn);
    buttons->addWidget(ExpExcelBtn);
    v->addLayout(buttons);
    v->addStretch(1);
    // The lambdas drop the button's checked flag and leave the file name to its default. With an
    // empty name PrintCurrentTab shows a preview and ExportXlsx asks where to save.
    connect(PrintOsbBtn, &QPushButton::clicked, this, [this] { PrintCurrentTab(); });
    connect(ExtBtn, &QPushButton::clicked, this, [this] { ExportText(); });
    connect(ExpExcelBtn, &QPushButton::clicked, this, [this] { ExportXlsx(); });

    // Pickers of the common filters.
    connect(DocSelBtn, &QPushButton::clicked, this, [this] {
        PickValue(ByDocCB, [this] {
            double k = 0;
            QString name;
            if (!StockPickers().Person || !StockPickers().Person(k, name))
                return false;
            DocNo = k;
            DocE->setText(name);
            return true;
        });
    });
    connect(cabSel, &QPushButton::clicked, this, [this] {
        // The field shows the room's code; the name the picker also returns is not used.
        PickValue(ByCabCB, [this] {
            double k = 0;
            QString code, name;
            if (!StockPickers().Cabinet || !StockPickers().Cabinet(k, code, name))
                return false;
            CabNo = k;
            CabE->setText(code);
            return true;
        });
    });
    connect(stfSel, &QPushButton::clicked, this, [this] {
        PickValue(ByStfCB, [this] {
            TMaterialPick pick;
            if (!StockPickers().Material || !StockPickers().Material(this, QString(), pick))
                return false;
            StfNo = pick.StfNo;
            StfE->setText(pick.Name);
            // UnitE1 is not created in this method, so it must exist by the time the button is
            // clicked.
            UnitE1->setText(pick.Unit);
            // Each material picked here sets the threshold to 10 again, so a value left from the
            // previous material does not carry over.
            StoreThreshold = 10;
            return true;
        });
    });
    connect(patSel, &QPushButton::clicked, this, [this] {
        PickValue(ByPatCB, [this] {
            const TLibPickResult r = LibPickers().Pick({TLibPicker::Pat});
            if (!r.Ok)
                return false;
            PatNo = r.Number(QStringLiteral("PER_NO"));
            PatE->setText(r.Text(QStringLiteral("PER_FULL_NAME")));
            return true;
        });
    });
    connect(parSel, &QPushButton::clicked, this, [this] {
        PickValue(ByParCB, [this] {
            TLotPickRequest req;
            // The lot choice is narrowed to the navigator's division only while its division
            // filter is on; otherwise the request keeps its default DivNo.
            if (NavigatorState().ByDiv)
                req.DivNo = NavigatorState().CurDivNo;
            TLotPick pick;
            if (!PickStoreLot(req, pick))
                return false;
            // The lot number goes into the field alone, with no key member beside it, and the
            // field can also be typed in. The cast keeps the number whole: as a double, 1234567
            // would be written "1.23457e+06".
            ParE->setText(QString::number(qint64(pick.ParNo)));
            return true;
        });
    });
    return w;
}
