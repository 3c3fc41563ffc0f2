/*
 * Edits one diagnosis line directly in the course module's current record, which Q() hands out.
 * Showing the dialog either seeds a new record from the course's remembered values or displays the
 * stored one, and from then on the code fields, pickers and tooth buttons write their ODI_ fields
 * at once and mirror them in the edits. Accepting checks the displayed texts and then writes the
 * change-log row. The tooth picture depends on a drawing geometry shared by the whole program, so
 * it is set on show and handed back when the dialog finishes.
 */
#include "courses/dental/OrdDia.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "catalogue/objects/ObjSel.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "courses/data/OrdsData.h"
#include "courses/dental/PickTeeth.h"
#include "courses/dental/ToothChart.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Auto-default is switched off because QDialog would otherwise let Enter in a text field press one
// of these small buttons and open a picker.
QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    b->setFixedWidth(28);
    return b;
}

// A region button shows its region on a small tooth.
QIcon RegionIcon(int location)
{
    // SetToothGeometry changes state that later tooth drawings also use, so the current values are
    // copied first and put back after the icon is drawn. Without that, the next picture would be
    // drawn at icon size.
    const TToothGeometry kept = ToothGeometry();
    QImage image(28, 28, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Radii 5, 9 and 12 around the centre (14, 14): the outer ring runs from 2 to 26 and so fits
    // the 28-pixel icon.
    SetToothGeometry(5, 9, 12, 14, 14);
    DrawToothLocation(location, 0x808000, QString(), false, image);
    SetToothGeometry(kept.R1, kept.R2, kept.R3, kept.CX, kept.CY);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

void AddDentalMessages()
{
    // The constructor calls this before anything else, since the window titles (532, 533) and the
    // refusal in CheckRequired (534) are fetched by number through GetMes.
    AddBuiltInMessages({
        {532, "Новый диагноз пациенту: "},
        {533, "Диагноз пациенту: "},
        {534, "Не заполнены обязательные поля (дата, объект, врач, диагноз)."},
        {1487, "по коду"},
        {1488, "по наименованию"},
        {1489, "Сначала укажите зуб, затем щелкните на диагноз для его добавления в счет"},
    });
}

TOrdDiaForm::TOrdDiaForm()
{
    AddDentalMessages();
    setObjectName(QStringLiteral("OrdDiaForm"));
    setWindowTitle(QStringLiteral("Диагноз пациенту"));
    TQuery* q = &Q();

    auto* head = new QGridLayout;
    // The last widget of each form line advances the counter with row++, so a field added in
    // between needs its own increment or it lands on its neighbour.
    int row = 0;
    const auto label = [this](const char* text) {
        return new QLabel(QString::fromUtf8(text), this);
    };
    DocNameE = OrdLineEdit(this, "DocNameE", true);
    DocSelBtn =
        Button(this, "DocSelBtn", QStringLiteral("..."), QStringLiteral("Справочник врачей"));
    head->addWidget(label("Врач:"), row, 0);
    head->addWidget(DocNameE, row, 1, 1, 2);
    head->addWidget(DocSelBtn, row++, 3);
    DateE = OrdLineEdit(this, "DateE");
    // With a mask the dots stay in the text even when nothing is typed, so an empty date is not an
    // empty string. That is why the code tests the date by parsing it and not with isEmpty.
    DateE->setInputMask(QStringLiteral("99.99.9999;_"));
    DateE->setMaximumWidth(90);
    SelDateBtn = Button(this, "SelDateBtn", QStringLiteral("..."), QStringLiteral("Календарь"));
    head->addWidget(label("Дата:"), row, 0);
    auto* date = new QHBoxLayout;
    date->addWidget(DateE);
    date->addWidget(SelDateBtn);
    date->addStretch(1);
    head->addLayout(date, row++, 1, 1, 3);
    ObjCodeE = OrdLineEdit(this, "ObjCodeE");
    ObjCodeE->setMaximumWidth(60);
    ObjectE = OrdLineEdit(this, "ObjectE", true);
    // A line edit has no clicked signal; eventFilter turns a mouse press on this edit into a call
    // of the tooth picker.
    ObjectE->installEventFilter(this);
    ObjSelBtn =
        Button(this, "ObjSelBtn", QStringLiteral("..."), QStringLiteral("Выбор объекта лечения"));
    PickTeethBtn = Button(this, "PickTeethBtn", QStringLiteral("З"), QStringLiteral("Выбор зуба"));
    head->addWidget(label("Объект:"), row, 0);
    head->addWidget(ObjCodeE, row, 1);
    head->addWidget(ObjectE, row, 2);
    auto* objButtons = new QHBoxLayout;
    objButtons->addWidget(ObjSelBtn);
    objButtons->addWidget(PickTeethBtn);
    head->addLayout(objButtons, row++, 3);
    OdiDiaCodeE = OrdLineEdit(this, "OdiDiaCodeE");
    OdiDiaCodeE->setToolTip(QStringLiteral("Код диагноза для быстрого ввода"));
    OdiDiaCodeE->setMaximumWidth(60);
    DiaNameE = OrdLineEdit(this, "DiaNameE", true);
    DiaNameE->installEventFilter(this);
    DiaSelBtn =
        Button(this, "DiaSelBtn", QStringLiteral("..."), QStringLiteral("Справочник диагнозов"));
    head->addWidget(label("Диагноз:"), row, 0);
    head->addWidget(OdiDiaCodeE, row, 1);
    head->addWidget(DiaNameE, row, 2);
    head->addWidget(DiaSelBtn, row++, 3);
    OdE = OrdLineEdit(this, "OdE");
    OsE = OrdLineEdit(this, "OsE");
    OdE->setMaximumWidth(80);
    OsE->setMaximumWidth(80);
    auto* values = new QHBoxLayout;
    values->addWidget(label("1:"));
    values->addWidget(OdE);
    values->addWidget(label("2:"));
    values->addWidget(OsE);
    values->addStretch(1);
    head->addWidget(label("Значение:"), row, 0);
    head->addLayout(values, row++, 1, 1, 3);
    head->setColumnStretch(2, 1);

    // Location on the tooth.
    LocGB = new QGroupBox(QStringLiteral("Локализация: "), this);
    LocGB->setObjectName(QStringLiteral("LocGB"));
    ToothImage = new QLabel(LocGB);
    ToothImage->setObjectName(QStringLiteral("ToothImage"));
    ToothImage->setFixedSize(120, 120);
    FImage = QImage(120, 120, QImage::Format_RGB32);
    FImage.fill(palette().color(QPalette::Button));
    auto* regions = new QGridLayout;
    regions->setSpacing(1);
    // Location numbers by grid position, 0 meaning no button. The last row holds 52 alone, which
    // leaves its columns 1 to 3 for the "Очистить" button.
    const int layout[5][4] = {
        {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}, {41, 42, 43, 44}, {52, 0, 0, 0}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) {
            const int location = layout[r][c];
            if (location == 0)
                continue;
            auto* b = new QToolButton(LocGB);
            b->setObjectName(QStringLiteral("Btn%1").arg(location));
            b->setIcon(RegionIcon(location));
            b->setIconSize(QSize(28, 28));
            b->setToolTip(QString::number(location));
            LocBtns.insert(location, b);
            regions->addWidget(b, r, c);
            // The location is captured by value: the loop variable is gone by the time a button is
            // clicked.
            connect(b, &QToolButton::clicked, this, [this, location] { LocBtnClick(location); });
        }
    ClearLocBtn = new QPushButton(QStringLiteral("Очистить"), LocGB);
    ClearLocBtn->setObjectName(QStringLiteral("ClearLocBtn"));
    ClearLocBtn->setAutoDefault(false);
    regions->addWidget(ClearLocBtn, 4, 1, 1, 3);
    auto* classes = new QHBoxLayout;
    classes->setSpacing(1);
    classes->addWidget(new QLabel(QStringLiteral("Класс:"), LocGB));
    const std::pair<const char*, const char*> claButtons[] = {
        {"1", ""}, {"2", ""},           {"3", ""},           {"4", ""},
        {"5", ""}, {"M", "Медиальная"}, {"D", "Дистальная"}, {"MD", "Медиально-дистальная"}};
    for (const auto& [caption, hint] : claButtons) {
        auto* b = new QToolButton(LocGB);
        const QString text = QLatin1String(caption);
        b->setText(text);
        b->setToolTip(QString::fromUtf8(hint));
        b->setObjectName(QStringLiteral("Cla%1SB").arg(text));
        b->setFixedSize(text.size() > 1 ? 30 : 22, 22);
        ClaBtns.insert(text, b);
        classes->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, text] { ClassBtnClick(text); });
    }
    // Shown for reading; the class changes through the buttons, so that ODI_LOC_CLA and the region
    // in ODI_LOC are written together by ApplySurfaceClass.
    LocClaE = OrdLineEdit(LocGB, "LocClaE", true);
    LocClaE->setMaximumWidth(40);
    classes->addWidget(LocClaE);
    classes->addStretch(1);
    auto* loc = new QGridLayout(LocGB);
    loc->addWidget(ToothImage, 0, 0, Qt::AlignTop);
    loc->addLayout(regions, 0, 1);
    loc->addLayout(classes, 1, 0, 1, 2);

    TextGB = new QGroupBox(QStringLiteral("Текущее наблюдение:"), this);
    OdiTextE = new QPlainTextEdit(TextGB);
    OdiTextE->setObjectName(QStringLiteral("OdiTextE"));
    auto* tl = new QVBoxLayout(TextGB);
    tl->addWidget(OdiTextE);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(QStringLiteral("От&мена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* middle = new QHBoxLayout;
    middle->addWidget(LocGB);
    middle->addWidget(TextGB, 1);
    auto* layoutAll = new QVBoxLayout(this);
    layoutAll->addLayout(head);
    layoutAll->addLayout(middle, 1);
    layoutAll->addLayout(buttons);

    // Four plain fields go through the binder. Specialist, object, diagnosis and location need a
    // lookup or a redraw as well, so their handlers write them with SetField.
    Binder()
        .BindDate(DateE, q, QStringLiteral("ODI_DATE"))
        .Bind(OdE, q, QStringLiteral("ODI_DIA_OD"))
        .Bind(OsE, q, QStringLiteral("ODI_DIA_OS"))
        .Bind(OdiTextE, q, QStringLiteral("ODI_TEXT"));

    connect(DocSelBtn, &QPushButton::clicked, this, &TOrdDiaForm::DocSelBtnClick);
    connect(SelDateBtn, &QPushButton::clicked, this, &TOrdDiaForm::SelDateBtnClick);
    // A valid date is also remembered in LineDate, from which InitNewDiagnosis dates the next new
    // line. FActivated keeps out signals that arrive while showEvent is still filling the dialog.
    connect(DateE, &QLineEdit::editingFinished, this, [this] {
        const QDate d = QDate::fromString(DateE->text(), QStringLiteral("dd.MM.yyyy"));
        if (FActivated && d.isValid())
            Dm().LineDate = d;
    });
    connect(ObjSelBtn, &QPushButton::clicked, this, &TOrdDiaForm::ObjSelBtnClick);
    connect(PickTeethBtn, &QPushButton::clicked, this, &TOrdDiaForm::PickTeethBtnClick);
    connect(DiaSelBtn, &QPushButton::clicked, this, &TOrdDiaForm::DiaSelBtnClick);
    connect(OdiDiaCodeE, &QLineEdit::editingFinished, this, &TOrdDiaForm::OdiDiaCodeEExit);
    connect(ObjCodeE, &QLineEdit::editingFinished, this, &TOrdDiaForm::ObjCodeEExit);
    connect(ClearLocBtn, &QPushButton::clicked, this, &TOrdDiaForm::ClearLocBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    // Other profiles have no tooth: the note takes the width.
    if (ProfileCode.trimmed().toUpper() != QLatin1String("KARVDENT")) {
        PickTeethBtn->hide();
        LocGB->hide();
    }
    LocalizeForm(this);
    resize(560, 470);
}

TQuery& TOrdDiaForm::Q() const
{
    // A reference to the module's own query: the dialog owns no data, and what it sets is visible
    // to the module straight away.
    return OrdsDM()->UdiDiaQuery();
}

// FActivated is false while the fields are filled, so the exit handlers ignore that phase. A new
// line is seeded before the base handler runs, a stored one is displayed after it.
// SetChanged(false) comes after the filling, so that opening the dialog does not count as an edit.
void TOrdDiaForm::showEvent(QShowEvent* event)
{
    FActivated = false;
    const int* g = EditorToothGeometry;
    SetToothGeometry(g[0], g[1], g[2], g[3], g[4]);
    // Starts from a bare outline each time, which removes the region drawn earlier. A new line
    // keeps it; for a stored line ShowDiagnosis draws the region over it.
    DrawToothOutline(FImage);
    if (Tag == 1)
        InitNewDiagnosis();
    TEditorForm::showEvent(event);
    if (Tag != 1)
        ShowDiagnosis();
    ToothImage->setPixmap(QPixmap::fromImage(FImage));
    SetChanged(false);
    FActivated = true;
    OdiDiaCodeE->setFocus();
}

// Date, specialist and patient come from the values the course module remembers. An invalid
// remembered date is written as null, so CheckRequired will ask for one.
void TOrdDiaForm::InitNewDiagnosis()
{
    SetField("ODI_ORD_NO", Dm().OrdNo());
    SetField("ODI_DATE", Dm().LineDate.isValid() ? QVariant(Dm().LineDate) : QVariant());
    SetField("ODI_DOC_NO", Dm().LineDoc1No);
    SetField("ODI_PAT_NO", Dm().LinePatNo);
    DocNameE->setText(OrdPersonName(Dm().LineDoc1No));
    setWindowTitle(GetMes(532) + OrdPersonName(Dm().LinePatNo));
}

void TOrdDiaForm::ShowDiagnosis()
{
    DocNameE->setText(OrdPersonName(Num("ODI_DOC_NO")));
    setWindowTitle(GetMes(533) + OrdPersonName(Num("ODI_PAT_NO")));
    QString name;
    LibDM()->GetObjByNo(ObjCodeE, name, Num("ODI_OBJ_NO"));
    // When the catalogue lookup yields no name, the text stored in the line itself is shown.
    // Catalogue names are cut to 20 characters, the same length ShowObject stores.
    ObjectE->setText(name.isEmpty() ? Q().FieldByName(QStringLiteral("ODI_OBJECT")).AsString()
                                    : name.left(20));
    ShowDia(Num("ODI_DIA_NO"));
    LocClaE->setText(Q().FieldByName(QStringLiteral("ODI_LOC_CLA")).AsString());
    // Must follow ShowDia, which sets both the colour and the code used in the drawing.
    DrawTooth(true);
    // Keeps the diagnosis name as it was before editing, for example "< Кариес >". AfterOk builds
    // the new text in the same form so that the two can be compared in the log.
    Dm().OldOdiText = QStringLiteral("< ") + DiaNameE->text() + QStringLiteral(" >");
}

// Fills the code, the name and FColour from a diagnosis number without touching the record;
// callers that change the diagnosis set ODI_DIA_NO themselves.
void TOrdDiaForm::ShowDia(double diaNo)
{
    int colour = 0;
    QString text;
    OdiDiaCodeE->clear();
    LibDM()->GetDiaByNo(OdiDiaCodeE, colour, text, diaNo);
    // Marks the code as filled by the program, so OdiDiaCodeEExit does not look it up again when
    // the focus merely passes through.
    OdiDiaCodeE->setModified(false);
    FColour = colour;
    DiaNameE->setText(text);
}

// Stores the object number together with a copy of its name, at most 20 characters: a name of 26
// loses its last 6. An empty name is stored as null. Both the object picker and the tooth picker
// end here.
void TOrdDiaForm::ShowObject(double objNo)
{
    SetField("ODI_OBJ_NO", objNo);
    QString name;
    ObjCodeE->clear();
    LibDM()->GetObjByNo(ObjCodeE, name, objNo);
    ObjCodeE->setModified(false);
    SetField("ODI_OBJECT", name.isEmpty() ? QVariant() : QVariant(name.left(20)));
    ObjectE->setText(name.left(20));
    SetChanged(true);
}

// Draws the region in ODI_LOC with the colour of the current diagnosis. The caption is the
// diagnosis code when a stored line is opened and the object code after a click on a region or
// class button.
void TOrdDiaForm::DrawTooth(bool showCode)
{
    DrawToothLocation(int(Num("ODI_LOC")), FColour,
                      showCode ? OdiDiaCodeE->text() : ObjCodeE->text(), showCode, FImage);
    ToothImage->setPixmap(QPixmap::fromImage(FImage));
}

void TOrdDiaForm::OdiDiaCodeEExit()
{
    // editingFinished also fires when the focus leaves an untouched field. The isModified test
    // limits the lookup to a code the user has typed.
    if (!FActivated || !OdiDiaCodeE->isModified())
        return;
    double key = 0;
    QString text;
    LibDM()->GetDiaByCode(OdiDiaCodeE->text().trimmed(), key, text);
    // A code whose lookup leaves the key at 0 puts 0 into the record; if ShowDia then finds no
    // name, CheckRequired refuses the line on the empty name.
    SetField("ODI_DIA_NO", key);
    ShowDia(key);
    SetChanged(true);
}

void TOrdDiaForm::ObjCodeEExit()
{
    if (!FActivated || !ObjCodeE->isModified())
        return;
    double key = 0;
    QString name;
    LibDM()->GetObjByCode(ObjCodeE->text().trimmed(), key, name);
    SetField("ODI_OBJ_NO", key);
    SetField("ODI_OBJECT", name.isEmpty() ? QVariant() : QVariant(name.left(20)));
    ObjectE->setText(name.left(20));
    // ShowObject is not used here, so the typed code stays as it is and its modified flag has to
    // be cleared by hand. Otherwise the same code would be looked up at the next exit.
    ObjCodeE->setModified(false);
    SetChanged(true);
}

void TOrdDiaForm::DiaSelBtnClick()
{
    TDiaChoice choice;
    // Number 0 is treated like a cancelled picker: the record and the shown diagnosis stay
    // unchanged.
    if (!PickDiagnosis(RequireMainDatabase(), this, choice) || choice.DiaNo == 0)
        return;
    SetField("ODI_DIA_NO", double(choice.DiaNo));
    ShowDia(double(choice.DiaNo));
    SetChanged(true);
}

void TOrdDiaForm::ObjSelBtnClick()
{
    // The key goes in as the current object and comes back as the chosen one.
    qint64 key = qint64(Num("ODI_OBJ_NO"));
    QString name;
    if (PickObject(RequireMainDatabase(), this, key, name))
        ShowObject(double(key));
}

void TOrdDiaForm::PickTeethBtnClick()
{
    TPickedTooth picked;
    if (!PickTeeth(this, picked))
        return;
    ShowObject(picked.ObjNo);
    // The picked tooth is also remembered in the course module, which the general object picker
    // above does not do.
    Dm().LineObjNo = picked.ObjNo;
}

void TOrdDiaForm::DocSelBtnClick()
{
    // A cancelled picker leaves the specialist and the name.
    const double doc = LibDM()->SelectDoc(DocNameE);
    if (doc == 0)
        return;
    SetField("ODI_DOC_NO", doc);
    SetChanged(true);
}

void TOrdDiaForm::SelDateBtnClick()
{
    const QDate current = QDate::fromString(DateE->text(), QStringLiteral("dd.MM.yyyy"));
    PickDateForm()->SetDate(current.isValid() ? current : QDate::currentDate());
    if (ShowModal(PickDateForm()) != QDialog::Accepted)
        return;
    const QDate d = PickDateForm()->GetDate();
    // setText does not emit textEdited, so the signal is sent by hand for listeners that wait for
    // typing. LineDate is set directly because editingFinished does not fire on setText either.
    DateE->setText(d.toString(QStringLiteral("dd.MM.yyyy")));
    Q_EMIT DateE->textEdited(DateE->text());
    Dm().LineDate = d;
}

void TOrdDiaForm::LocBtnClick(int location)
{
    // A region picked directly replaces one derived from a class, so the stored class is emptied
    // to null along with its display.
    SetField("ODI_LOC_CLA", QVariant());
    SetField("ODI_LOC", location);
    LocClaE->clear();
    DrawTooth(false);
    SetChanged(true);
}

// The buffer has two places, the digit first and the side second, and each click replaces one of
// them. From two blanks, "3" gives "3 ", then "MD" gives "3V", then "D" gives "3D".
void TOrdDiaForm::ClassBtnClick(const QString& caption)
{
    if (caption.size() == 1 && caption[0].isDigit())
        FClass[0] = caption[0];
    else
        FClass[1] = caption == QLatin1String("MD") ? QLatin1Char('V') : caption[0];
    ApplySurfaceClass();
}

void TOrdDiaForm::ApplySurfaceClass()
{
    SetField("ODI_LOC_CLA", FClass);
    // The region depends on the object as well as on the class, so the object number is read from
    // the record at the moment of the click.
    SetField("ODI_LOC", ClassCodeToLoc(FClass, Num("ODI_OBJ_NO")));
    LocClaE->setText(FClass);
    DrawTooth(false);
    SetChanged(true);
}

void TOrdDiaForm::ClearLocBtnClick()
{
    SetField("ODI_LOC", 0);
    SetField("ODI_LOC_CLA", QVariant());
    // Two blanks, not an empty string: ClassBtnClick writes to positions 0 and 1 and needs both to
    // exist.
    FClass = QStringLiteral("  ");
    LocClaE->clear();
    DrawToothOutline(FImage);
    ToothImage->setPixmap(QPixmap::fromImage(FImage));
    SetChanged(true);
}

// Tests what the user sees, not the record. Object and diagnosis count as filled when their names
// are shown, so a code without a found name is refused, as is an impossible date such as
// 31.02.2024.
bool TOrdDiaForm::CheckRequired()
{
    const QDate d = QDate::fromString(DateE->text(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid() || ObjectE->text().trimmed().isEmpty() ||
        DocNameE->text().trimmed().isEmpty() || DiaNameE->text().trimmed().isEmpty()) {
        ShowMessage(GetMes(534));
        return false;
    }
    return true;
}

bool TOrdDiaForm::Validate()
{
    return CheckRequired();
}

void TOrdDiaForm::AfterOk()
{
    // Written with the stored change, in the protocol's transaction.
    if (Tag == 1) {
        Dm().LogOdi(QStringLiteral("I"));
    } else {
        // Set before LogOdi, as the counterpart of OldOdiText. Both hold the diagnosis name alone,
        // so after a change of the note or date the two texts are equal.
        Dm().NewOdiText = QStringLiteral("< ") + DiaNameE->text() + QStringLiteral(" >");
        Dm().LogOdi(QStringLiteral("U"));
    }
}

// QDialog passes accepting, cancelling and closing through done, so the geometry is restored
// whichever way the dialog ends.
void TOrdDiaForm::done(int result)
{
    // The course window's single tooth draws with its own geometry again.
    SetSingleToothGeometry();
    TEditorForm::done(result);
}

bool TOrdDiaForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // isVisibleTo tells whether the tooth button was hidden for a non-dental profile; there a
        // press on the object name opens nothing. The press still goes on to the base class.
        if (watched == ObjectE && PickTeethBtn->isVisibleTo(this))
            PickTeethBtnClick();
        else if (watched == DiaNameE)
            DiaSelBtnClick();
    }
    return TEditorForm::eventFilter(watched, event);
}
