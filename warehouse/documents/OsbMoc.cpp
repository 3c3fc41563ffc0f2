/*
 * Passes issued materials from one room to another, with a header window built on the move between
 * stores and a line window that enters one leaving line. A new line takes its rooms from the
 * header; StfBtnClick then picks a lot of room 1, whose balance becomes FLimit, and both
 * QuantityChanged and Validate hold the typed quantity to it. The quantity is shown positive but
 * kept negative in OSF_STF_GIV. Storing a new line with its partner is left to the inherited
 * InsertLine, while a stored line opens disabled and Validate refuses it.
 */
#include "warehouse/documents/OsbMoc.h"

#include "core/db/ColumnWidths.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/RequiredFields.h"
#include "warehouse/StockUi.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString CapMessage =
    QStringLiteral("Заданное количество превышает остаток в кабинете 1. Количество будет "
                   "ограничено допустимым остатком.");

QString Quantity(double q)
{
    return QString::number(q, 'f', 3);
}

// Trimming drops the separating space when the code or the name is empty.
QString RoomText(double cabNo)
{
    QString name;
    const QString code = StockNames::CabinetCode(cabNo, &name);
    return (code + QLatin1Char(' ') + name).trimmed();
}

} // namespace

// --- the header ----------------------------------------------------------------------------------

TOsbMocForm::TOsbMocForm() : TOsbMovForm(TMovePlace::Room)
{
    // The key box is not shown; "Получил:" can be typed as well as picked.
    for (auto* form : findChildren<QFormLayout*>())
        if (form->indexOf(IdE) >= 0)
            form->setRowVisible(IdE, false);
    // The limit of 30 matches the length to which the default person name is cut in
    // TOsbMovForm::ApplyTypeDefaults. The edit is bound to the name field, so a typed name reaches
    // the header without a pick.
    ToPerE->setReadOnly(false);
    ToPerE->setMaxLength(30);
    Binder().Bind(ToPerE, &Header(), QStringLiteral("OSB_TO_PER_NAME"));
    // A stored line is only looked at.
    UpdBtn->setText(QStringLiteral("Просмотр..."));
    for (QAction* action : LineMenu->actions()) {
        if (action->shortcut() == QKeySequence(Qt::Key_Return))
            action->setText(QStringLiteral("&Просмотр"));
        if (action->shortcut() == QKeySequence(Qt::Key_Insert))
            action->setText(QStringLiteral("&Добавить"));
    }
    // A double-click on the arriving grid shows its leaving line (the grids follow each other).
    connect(InGrid, &QTableView::doubleClicked, this, [this] { UpdateLine(); });
    // Rooms' "code name" run long: the window widens by what the room edits lack for the longest
    // name the rooms' columns hold (both sides widen alike), within the screen; each room edit
    // tells its whole text in its tip.
    const int code = ColumnTextWidth(QStringLiteral("CABINETS"), QStringLiteral("CAB_CODE"));
    const int name = ColumnTextWidth(QStringLiteral("CABINETS"), QStringLiteral("CAB_NAME"));
    // Without a screen or a known name width the window keeps its size. The sample text has the
    // widths of both columns plus the space: a code of 5 and a name of 40 give 46 characters.
    if (const QScreen* s = screen(); s && name > 0) {
        layout()->activate(); // the edits' width at the window's own
        const QString longest = QString(code, u'0') + u' ' + QString(name, u'о');
        // Two room edits stand side by side, so an edit that lacks 40 pixels widens the window by
        // 80. The minimum holds this to the screen, the maximum keeps the window from shrinking.
        const int lack = EditWidthShowing(FrCabE, longest) - FrCabE->width();
        if (lack > 0)
            resize(std::max(width(), std::min(s->availableGeometry().width(), width() + 2 * lack)),
                   height());
    }
    for (QLineEdit* e : {FrCabE, ToCabE})
        connect(e, &QLineEdit::textChanged, e, [e](const QString& text) { e->setToolTip(text); });
}

// The values are copied when the factory is made, so it has to be asked for anew before each line
// command to carry the header's current rooms and payment form.
TEditorFactory TOsbMocForm::LineEditor()
{
    TOsfMocForm::TDefaults d;
    d.OsbNo = Key();
    d.FrCabNo = HeaderNumber("OSB_FR_CAB_NO");
    d.ToCabNo = HeaderNumber("OSB_TO_CAB_NO");
    d.PmtNo = HeaderNumber("OSB_PMT_NO");
    return [d] { return std::unique_ptr<TEditorForm>(new TOsfMocForm(d)); };
}

// Unlike the inherited version it opens no pair savepoint and writes no partner, since Validate
// turns a stored line away. It returns false because nothing in the document has changed.
bool TOsbMocForm::UpdateLine()
{
    const double key = CurrentLeavingKey();
    if (key == 0)
        return false;
    TOsfsDM* dm = OsfsDM();
    const bool stored = UpdateViaFormKey(dm->UdiQuery(), nullptr, dm->Database(),
                                         QStringLiteral("OSF_NO"), LineEditor(), key);
    RefreshLines(key);
    StoreLineChange(stored);
    return false;
}

// --- the line ------------------------------------------------------------------------------------

TOsfMocForm::TOsfMocForm(const TDefaults& defaults)
    : TOsfLineForm(QStringLiteral("OsfMocForm"),
                   QStringLiteral("Перемещение из кабинета в кабинет"), QString(), 1182),
      FDefaults(defaults)
{
    FMaterialOnlyWithoutLot = false;
    auto* layout = new QVBoxLayout(this);
    QFormLayout* top = AddTopRows(layout, false);
    StfE = AddPickRow(top, this, QStringLiteral("Материал:"), "StfE", "StfBtn",
                      QStringLiteral("Выбор материала"), &StfBtn);
    ParE = new QLineEdit(this);
    ParE->setObjectName(QStringLiteral("ParE"));
    ParE->setReadOnly(true);
    top->addRow(QStringLiteral("Партия:"), ParE);
    auto* sides = new QHBoxLayout;
    layout->addLayout(sides);
    auto side = [&](const QString& title, const QString& label, const char* name) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        QLineEdit* edit = NewNameEdit(box, name);
        form->addRow(label, edit);
        sides->addWidget(box);
        return edit;
    };
    FrCabE = side(QStringLiteral("Откуда "), QStringLiteral("Помещение 1:"), "FrCabE");
    ToCabE = side(QStringLiteral("Куда "), QStringLiteral("Помещение 2:"), "ToCabE");
    layout->addWidget(AddPacking(QStringLiteral("Всего:"), "QtyE",
                                 QStringLiteral("Пересчитать количество всего")));
    // Closed until StfBtnClick finds a balance above 0 for the picked lot.
    QtyBox->setEnabled(false);
    LimitPanel = new QGroupBox(QStringLiteral("В остаток в кабинете 1:"), this);
    LimitPanel->setObjectName(QStringLiteral("LimitPanel"));
    auto* limitLayout = new QHBoxLayout(LimitPanel);
    LimitE = new QLineEdit(LimitPanel);
    LimitE->setObjectName(QStringLiteral("LimitE"));
    LimitE->setReadOnly(true);
    limitLayout->addWidget(LimitE);
    LimitPanel->setVisible(false);
    layout->addWidget(LimitPanel);
    auto* bottom = new QFormLayout;
    layout->addLayout(bottom);
    // The price and currency come from the lot.
    AddPriceRow(bottom, this, QStringLiteral("Цена без НДС:"), PrcE, CurCB);
    PrcE->setReadOnly(true);
    CurCB->setEnabled(false);
    PmtCB = AddLinePaymentRow(bottom, this);
    // Reacts to text set by the program as well as to typing; FLimit and FCapping tell
    // QuantityChanged when to stay out.
    connect(QtyE, &QLineEdit::textChanged, this, [this] { QuantityChanged(); });
    FinishForm(layout);
    UnderlineCaptions({FrCabE, ToCabE, ParE});
    // A line's rooms are its document's: the window is sized for their names before it is shown.
    FrCabE->setText(RoomText(FDefaults.FrCabNo));
    ToCabE->setText(RoomText(FDefaults.ToCabNo));
    FitSidesWhole(FrCabE, ToCabE);
}

void TOsfMocForm::ShowOwnNames()
{
    TQuery& q = Q();
    FrCabE->setText(RoomText(q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat()));
    ToCabE->setText(RoomText(q.FieldByName(QStringLiteral("OSF_CAB_NO_TO")).AsFloat()));
    FitSidesWhole(FrCabE, ToCabE);
}

void TOsfMocForm::ApplyNewDefaults()
{
    SetFields({{"OSF_DATE", NewLineDate(StockState().Context.DocDate)},
               {"OSF_OSB_NO", FDefaults.OsbNo},
               {"OSF_CAB_NO", FDefaults.FrCabNo},
               {"OSF_CAB_NO_TO", FDefaults.ToCabNo},
               {"OSF_PMT_NO", FDefaults.PmtNo}});
}

// The field holds the leaving quantity as a negative number: -5 is shown as "5.000" and 0 as an
// empty edit. FLimit is still 0 here, so filling the edit does not mark the line as changed.
void TOsfMocForm::FirstShown()
{
    const double giv = Q().FieldByName(QStringLiteral("OSF_STF_GIV")).AsFloat();
    QtyE->setText(giv != 0 ? Quantity(-giv) : QString());
    // A stored line is only looked at: to change a move the line is deleted and entered again.
    if (Tag != 1)
        DisableFormExcept(this, {});
}

// The typed values are stored first, since the later Load fills the edits from the fields and
// would lose them. The room is the one condition given to the picker, so the lot brings its
// material with it.
void TOsfMocForm::StfBtnClick()
{
    Binder().Store();
    TQuery& q = Q();
    TLotPick lot;
    if (!PickRoomLot({0, 0, q.FieldByName(QStringLiteral("OSF_CAB_NO")).AsFloat()}, lot))
        return;
    TakeLot(lot);
    SetFields({{"OSF_STF_GIV", 0}});
    Binder().Load();
    ShowNames();
    // The quantity starts at 0 and is open only for a lot that the room holds.
    FLimit = 0;
    // FLimit is 0 at this moment so that setting the text passes QuantityChanged by; with the
    // former lot's limit still in place it would be judged against the wrong balance. The new
    // limit is set right after.
    QtyE->setText(QStringLiteral("0"));
    FLimit = lot.OnHandBalance;
    LimitPanel->setVisible(true);
    LimitE->setText(QString::asprintf("%15.3f", FLimit).trimmed());
    PaintLimit(false);
    QtyBox->setEnabled(FLimit > 0);
    SetChanged(true);
}

// Runs at every change of the text and writes the capped quantity straight to the field. With a
// limit of 10, typing 12 stores -10, warns and puts "10.000" in the edit. Text that is no number
// leaves the field as it was; Validate reads the text again at OK.
void TOsfMocForm::QuantityChanged()
{
    if (FCapping || FLimit <= 0)
        return;
    const std::optional<double> typed = TextToFloat(QtyE->text().trimmed());
    if (!typed)
        return;
    const TCappedQuantity moved = CapRoomQuantity(*typed, FLimit);
    Q().FieldByName(QStringLiteral("OSF_STF_GIV")).SetValue(-moved.Quantity);
    SetChanged(true);
    PaintLimit(moved.Capped);
    if (!moved.Capped)
        return;
    ShowWarning(CapMessage);
    // Setting the text calls this method again. The flag ends that inner call at once, so the
    // limit stays painted as exceeded until the next change.
    FCapping = true;
    QtyE->setText(QString::asprintf("%15.3f", FLimit).trimmed());
    FCapping = false;
}

void TOsfMocForm::PaintLimit(bool exceeded)
{
    LimitE->setStyleSheet(exceeded ? QStringLiteral("background: red; color: white;")
                                   : QStringLiteral("background: white; color: red;"));
}

// No field is written here: the changed text goes through QuantityChanged, which caps and stores
// it.
void TOsfMocForm::TakeQuantity(double quantity)
{
    QtyE->setFocus();
    QtyE->setText(QString::asprintf("%15.3f", quantity).trimmed());
}

bool TOsfMocForm::Validate()
{
    // A stored line is never written again here.
    if (Tag != 1)
        return false;
    // The packing is worked out first, as it may change the total that is checked below.
    if (!CalcQuantity())
        return false;
    Binder().Store();
    if (!StoreNumberFields(Q(), {{UpaE, "OSF_UPA"}, {FasE, "OSF_FAS"}, {FalE, "OSF_FAL"}}))
        return false;
    TQuery& q = Q();
    const QString qtyText = QtyE->text().trimmed();
    if (q.FieldByName(QStringLiteral("OSF_DATE")).IsNull() || StfE->text().trimmed().isEmpty() ||
        FrCabE->text().trimmed().isEmpty() || ToCabE->text().trimmed().isEmpty() ||
        ParE->text().trimmed().isEmpty() || PmtCB->currentText().isEmpty() || qtyText.isEmpty()) {
        ShowWarning(QStringLiteral(
            "Введите все подчеркнутые поля. Для отказа от ввода нажмите \"Отмена\""));
        return false;
    }
    // Zero is accepted, unlike in the move between stores, where the quantity must be above 0.
    const std::optional<double> moved = TextToFloat(qtyText);
    if (!moved || *moved < 0) {
        ShowWarning(QStringLiteral("Количество должно быть неотрицательным числом."));
        QtyE->setFocus();
        return false;
    }
    // A lot without balance in room 1 moves nothing.
    const double quantity = FLimit > 0 ? CapRoomQuantity(*moved, FLimit).Quantity : 0;
    // The field is written again from the text, capped once more, so it agrees with what OK was
    // pressed on. The date check comes last and decides the result.
    q.FieldByName(QStringLiteral("OSF_STF_GIV")).SetValue(-quantity);
    return LineDatesWritable(FStoredDate, q.FieldByName(QStringLiteral("OSF_DATE")).AsDate());
}

void RegisterRoomMove()
{
    RegisterStockDocEditor(StockDocType::RoomMove,
                           QStringLiteral("Накладная перемещения С КАБИНЕТА НА КАБИНЕТ"),
                           EditorOf<TOsbMocForm>());
}
