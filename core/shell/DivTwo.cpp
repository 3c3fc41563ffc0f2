/*
 * Edits one division record, with its colour, folders and template files. Most edits are tied to
 * query columns through Binder(), while the ID, parent and colour numbers are filled in by
 * showEvent and the last two are written back by handlers here. The query must hold its record
 * before the form is shown, because showEvent reads it and, for an insert, adds defaults. Validate
 * checks the input, and done copies the division's key data to NavigatorState(). An event filter
 * on the child widgets passes typed characters to CharTyped, which can unlock the parent field.
 */
#include "core/shell/DivTwo.h"
#include "core/ui/RequiredFields.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/lib/UdiData.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/ModalRunner.h"

#include <QColorDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Right 100042: divisions may be looked at, not changed.
constexpr int ViewOnlyRight = 100042;

struct TFileColumn
{
    const char* Column;
    const char* Caption;
};
// One entry yields a caption, an edit, a browse button and a binding in the constructor. The
// column name is also the key for FileEdit.
const TFileColumn FileColumns[] = {
    {"DIV_SCHET_HEADER", "Счет A4 - шапка:"},    {"DIV_SCHET_FOOTER", "Счет A4 - подвал:"},
    {"DIV_DOGO1_HEADER", "Договор 1 - шапка:"},  {"DIV_DOGO1_FOOTER", "Договор 1 - подвал:"},
    {"DIV_DOGO2_HEADER", "Договор 2 - шапка:"},  {"DIV_DOGO2_FOOTER", "Договор 2 - подвал:"},
    {"DIV_DOGO3_HEADER", "Договор 3 - шапка:"},  {"DIV_DOGO3_FOOTER", "Договор 3 - подвал:"},
    {"DIV_SCHET_HEADER_A5", "Счет A5 - шапка:"}, {"DIV_SCHET_FOOTER_A5", "Счет A5 - подвал:"},
};

// Format 'f' with no decimals keeps long keys readable: 1234567 stays "1234567", where the default
// format would give "1.23457e+06". A null value becomes empty text, not "0".
QString NumberText(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 0);
}

} // namespace

// UdiDM() must already exist, since its query is taken without a null check; PreDM() may be null,
// and the choosers then start with no folder.
TDivTwoForm::TDivTwoForm(QWidget* parent)
    : TEditorForm(parent), FUdi(&UdiDM()->Query(QStringLiteral("UdiDivQuery")))
{
    setObjectName(QStringLiteral("DivTwoForm"));
    setWindowTitle(QStringLiteral("Подразделение"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds a captioned edit in the next grid row and moves `row` on. A button meant for the same
    // row therefore has to use row - 1.
    const auto line = [&](const char* name, const QString& caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        auto* label = new QLabel(caption, this);
        label->setBuddy(e);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row, 1);
        ++row;
        return e;
    };
    IdE = line("IdE", QStringLiteral("ID:"));
    IdE->setReadOnly(true);
    ParentE = line("ParentE", QStringLiteral("Род.:"));
    ParentE->setReadOnly(true);
    ParentE->setBackgroundRole(QPalette::Button);
    ParentE->setAutoFillBackground(true);
    CodeE = line("CodeE", QStringLiteral("Код:"));
    CodeE->setMaxLength(20);
    NameE = line("NameE", QStringLiteral("Наименование:"));
    NameE->setMaxLength(60);
    UnderlineCaptions({CodeE, NameE});
    NotesE = new QPlainTextEdit(this);
    NotesE->setObjectName(QStringLiteral("NotesE"));
    NotesE->setMaximumHeight(60);
    grid->addWidget(new QLabel(QStringLiteral("Описание:"), this), row, 0);
    grid->addWidget(NotesE, row++, 1);
    SchStrE = new QPlainTextEdit(this);
    SchStrE->setObjectName(QStringLiteral("SchStrE"));
    SchStrE->setMaximumHeight(60);
    grid->addWidget(new QLabel(QStringLiteral("График работы:"), this), row, 0);
    grid->addWidget(SchStrE, row++, 1);
    ColorE = line("ColorE", QStringLiteral("Цвет:"));
    SetColorBtn = new QPushButton(QStringLiteral("Цвет"), this);
    SetColorBtn->setObjectName(QStringLiteral("SetColorBtn"));
    grid->addWidget(SetColorBtn, row - 1, 2);
    DirDotE = line("DirDotE", QStringLiteral("Папка шаблонов:"));
    auto* dotBtn = new QPushButton(QStringLiteral("..."), this);
    dotBtn->setObjectName(QStringLiteral("DirDotBtn"));
    grid->addWidget(dotBtn, row - 1, 2);
    DirDocE = line("DirDocE", QStringLiteral("Папка документов:"));
    auto* docBtn = new QPushButton(QStringLiteral("..."), this);
    docBtn->setObjectName(QStringLiteral("DirDocBtn"));
    grid->addWidget(docBtn, row - 1, 2);
    for (const TFileColumn& f : FileColumns) {
        const QString column = QLatin1String(f.Column);
        QLineEdit* e = line(f.Column, QString::fromUtf8(f.Caption));
        // Replaces the plain column name that `line` has just set, so edit and button end in "E"
        // and "Btn".
        e->setObjectName(column + QStringLiteral("E"));
        auto* btn = new QPushButton(QStringLiteral("..."), this);
        btn->setObjectName(column + QStringLiteral("Btn"));
        grid->addWidget(btn, row - 1, 2);
        connect(btn, &QPushButton::clicked, this, [this, e] { ChooseFile(e); });
        FFileEdits.emplace_back(column, e);
        Binder().Bind(e, FUdi, column);
    }
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, row, 0, 1, 3);

    Binder()
        .Bind(CodeE, FUdi, QStringLiteral("DIV_CODE"))
        .Bind(NameE, FUdi, QStringLiteral("DIV_NAME"))
        .Bind(NotesE, FUdi, QStringLiteral("DIV_NOTES"))
        .Bind(SchStrE, FUdi, QStringLiteral("DIV_SCHSTR"))
        .Bind(DirDotE, FUdi, QStringLiteral("DIV_DIR_DOT"))
        .Bind(DirDocE, FUdi, QStringLiteral("DIV_DIR_DOC"));
    // The two numbers are written here, as numbers.
    connect(ColorE, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Valid text is stored as a number and empty text as null. Anything else leaves the field
        // at its last good value: after "12", typing "12a" keeps 12 there, and Validate then
        // rejects the text.
        const QColor c = ColorOfText(text);
        if (c.isValid() || text.trimmed().isEmpty())
            FUdi->FieldByName(QStringLiteral("DIV_COLOR"))
                .SetValue(text.trimmed().isEmpty() ? QVariant() : QVariant(text.toLongLong()));
        if (!text.isEmpty() && text.size() <= 9)
            PaintColor();
        SetChanged(true);
    });
    connect(ParentE, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that is not a number leaves the stored parent unchanged.
        if (const std::optional<double> parentNo = TextToFloat(text))
            FUdi->FieldByName(QStringLiteral("DIV_DIV_NO")).SetValue(*parentNo);
        SetChanged(true);
    });
    connect(SetColorBtn, &QPushButton::clicked, this, [this] { ChooseColor(); });
    connect(dotBtn, &QPushButton::clicked, this,
            [this] { ChooseFolder(DirDotE, PreDM() ? PreDM()->TemplatesDir : QString()); });
    connect(docBtn, &QPushButton::clicked, this,
            [this] { ChooseFolder(DirDocE, PreDM() ? PreDM()->DocsDir : QString()); });
    connect(OKBtn, &QPushButton::clicked, this, &TDivTwoForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDivTwoForm::CancelBtnClick);
    // Has to follow the creation of all widgets, because findChildren returns only those that
    // exist at this point.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Validate tests the same right again, so the view-only rule does not rest on the button
    // alone.
    OKBtn->setEnabled(!HasUserFunction(ViewOnlyRight));
}

// Returns null for a column that is not in the table, so callers must check.
QLineEdit* TDivTwoForm::FileEdit(const QString& column) const
{
    for (const auto& [name, edit] : FFileEdits)
        if (name == column)
            return edit;
    return nullptr;
}

// The lowest byte is red, the next green, the third blue: 255 is pure red and 16711680 (255 *
// 65536) pure blue. Bits above the third byte are ignored. Negative numbers give an invalid
// colour, as empty text does.
QColor TDivTwoForm::ColorOfText(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return {};
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void TDivTwoForm::PaintColor()
{
    const QColor c = ColorOfText(ColorE->text());
    QPalette p = ColorE->palette();
    // For text that is no colour the edit returns to the form's normal background.
    p.setColor(QPalette::Base, c.isValid() ? c : palette().color(QPalette::Base));
    ColorE->setPalette(p);
}

void TDivTwoForm::showEvent(QShowEvent* event)
{
    // An insert gets its defaults before the edits are filled below, so they show up there. The
    // record must already have its key, which also serves as the first code: key 57 gives code
    // "57".
    if (Tag == 1) {
        const double key = FUdi->FieldByName(QStringLiteral("DIV_NO")).AsFloat();
        FUdi->FieldByName(QStringLiteral("DIV_TYPE")).SetValue(0);
        FUdi->FieldByName(QStringLiteral("DIV_DIV_NO")).SetValue(NavigatorState().NewDivParentNo);
        FUdi->FieldByName(QStringLiteral("DIV_CHILDS")).SetValue(0);
        FUdi->FieldByName(QStringLiteral("DIV_CODE")).SetValue(QString::number(key, 'f', 0));
    }
    // setText does not emit textEdited, so filling these edits does not run the handlers that
    // write to the query.
    IdE->setText(NumberText(FUdi->FieldByName(QStringLiteral("DIV_NO")).Value()));
    ParentE->setText(NumberText(FUdi->FieldByName(QStringLiteral("DIV_DIV_NO")).Value()));
    ColorE->setText(NumberText(FUdi->FieldByName(QStringLiteral("DIV_COLOR")).Value()));
    PaintColor();
    TEditorForm::showEvent(event);
    // Comes after all the filling, so that a form just opened counts as unchanged.
    SetChanged(false);
    if (Tag == 1)
        NameE->setFocus();
}

// Blanks alone do not satisfy the required fields. The colour may be empty, but if given it must
// be a whole number not below zero. A user with the view-only right is refused last, without a
// message.
bool TDivTwoForm::Validate()
{
    if (CodeE->text().trimmed().isEmpty() || NameE->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("Введите все подчеркнутые поля. Для отказа от ввода нажмите "
                                   "\"Отмена\""));
        return false;
    }
    if (!ColorE->text().trimmed().isEmpty() && !ColorOfText(ColorE->text()).isValid()) {
        ShowWarning(QStringLiteral("Цвет должен быть целым числом."));
        ColorE->setFocus();
        return false;
    }
    if (HasUserFunction(ViewOnlyRight))
        return false;
    return true;
}

void TDivTwoForm::done(int result)
{
    // The state is filled before the base class closes the form, so it is ready when the caller
    // goes on. Without an active query the key is 0, and an empty or invalid colour is passed as 0
    // too.
    TNavigatorState& s = NavigatorState();
    s.EditedDivNo = FUdi->Active() ? FUdi->FieldByName(QStringLiteral("DIV_NO")).AsFloat() : 0;
    s.EditedDivCode = CodeE->text();
    s.EditedDivName = NameE->text();
    const QString color = ColorE->text().trimmed();
    s.EditedDivColor = ColorOfText(color).isValid() ? int(color.toLongLong()) : 0;
    TEditorForm::done(result);
}

// Packs the colour the opposite way to ColorOfText: red 255, green 128, blue 0 gives 255 + 128 *
// 256 = 33023. The field is set directly because setText does not run the textEdited handler.
// Cancelling the colour dialog changes nothing.
void TDivTwoForm::ChooseColor()
{
    QColorDialog dialog(this);
    const QColor current = ColorOfText(ColorE->text());
    if (current.isValid())
        dialog.setCurrentColor(current);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    const qint64 value = qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
    FUdi->FieldByName(QStringLiteral("DIV_COLOR")).SetValue(value);
    ColorE->setText(QString::number(value));
    PaintColor();
    SetChanged(true);
}

void TDivTwoForm::ChooseFolder(QLineEdit* edit, const QString& start)
{
    QString folder;
    if (!ChooseDirectory(start, folder))
        return;
    edit->setText(folder);
    // setText emits only textChanged, so textEdited is sent by hand to make the choice count as
    // typed input.
    Q_EMIT edit->textEdited(folder);
}

void TDivTwoForm::ChooseFile(QLineEdit* edit)
{
    const QString file = Dialogs().OpenFileName(
        QString(), PreDM() ? PreDM()->TemplatesDir : QString(),
        QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt);;Все файлы (*)"));
    if (file.isEmpty())
        return;
    // Only the file name is kept, without its folder: "/templates/bill.rtf" is stored as
    // "bill.rtf".
    const QString name = QFileInfo(file).fileName();
    edit->setText(name);
    Q_EMIT edit->textEdited(name);
}

// The read-only flag is itself the lock state; there is no second flag to keep in step.
bool TDivTwoForm::ParentUnlocked() const
{
    return !ParentE->isReadOnly();
}

// KeyWordTyped stands first in the condition, so it receives each character whoever is typing.
// Once unlocked, the parent field stays open for the life of the form.
void TDivTwoForm::CharTyped(QChar c)
{
    // The key word works only for the administrator; anyone else typing it changes nothing.
    if (KeyWordTyped(c, AdminName()) && IsAdmin) {
        ParentE->setReadOnly(false);
        ParentE->setBackgroundRole(QPalette::Base);
    }
}

// Key text may hold several characters or control codes such as Backspace; only printable ones are
// passed on, one at a time. The event then goes to the base class, so the filter only listens and
// typing works as usual.
bool TDivTwoForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        for (QChar c : text)
            if (c.isPrint())
                CharTyped(c);
    }
    return TEditorForm::eventFilter(watched, event);
}
