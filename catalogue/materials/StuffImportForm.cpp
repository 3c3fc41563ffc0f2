/*
 * Gathers a workbook path, a sheet, a row range and three switches, and turns them into one call
 * of RunStuffImport. The constructor builds the widgets and wires the buttons; the values are read
 * from the widgets only when Import runs. Import asks for confirmation, checks the row numbers,
 * fills TStuffImportOptions and runs the import on the calling thread, which is why progress comes
 * back through a callback and is painted by hand. The dialog stays open after success and after
 * failure, so another file can follow.
 */
#include "catalogue/materials/StuffImportForm.h"

#include "catalogue/CatalogueSql.h"
#include "catalogue/materials/StuffImport.h"
#include "core/lib/Localization.h"
#include "core/ui/Dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using CatalogueSql::Str;
} // namespace

// The group and subgroup keys are copied here, so a later change of selection in the opening
// window does not reach the dialog. The database is held by reference and must outlive it.
TImpStfsForm::TImpStfsForm(TDatabase& db, qint64 group, qint64 sub, QWidget* parent)
    : QDialog(parent), FDb(db), FGroup(group), FSub(sub)
{
    setObjectName(QStringLiteral("ImpStfsForm"));
    setWindowTitle(Str("Импорт справочника материалов"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(
        Str("Формат данных файла Excel:  | Код | Наименование | Страна | Производитель |"), this));

    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    FileE = new QLineEdit(Str("C:\\1\\Лексредства.xlsx"), this);
    FileE->setObjectName(QStringLiteral("FileE"));
    FileE->setMinimumWidth(360);
    FileBtn = new QPushButton(QStringLiteral("..."), this);
    FileBtn->setObjectName(QStringLiteral("FileBtn"));
    fileRow->addWidget(FileE, 1);
    fileRow->addWidget(FileBtn);
    form->addRow(Str("Файл Excel:"), fileRow);
    SheetE = new QLineEdit(QStringLiteral("1"), this);
    SheetE->setObjectName(QStringLiteral("SheetE"));
    form->addRow(Str("Лист:"), SheetE);
    auto* rowsRow = new QHBoxLayout;
    FromE = new QLineEdit(QStringLiteral("2"), this);
    FromE->setObjectName(QStringLiteral("FromE"));
    ToE = new QLineEdit(QStringLiteral("1970"), this);
    ToE->setObjectName(QStringLiteral("ToE"));
    rowsRow->addWidget(FromE);
    rowsRow->addWidget(new QLabel(Str("по:"), this));
    rowsRow->addWidget(ToE);
    form->addRow(Str("Обработать строк с:"), rowsRow);
    root->addLayout(form);

    RowL = new QLabel(this);
    RowL->setObjectName(QStringLiteral("RowL"));
    root->addWidget(RowL);
    CodePlusGroupChk = new QCheckBox(Str("Код материала = Код Группы + Код материала"), this);
    CodePlusGroupChk->setObjectName(QStringLiteral("CodePlusGroupChk"));
    GroupChk = new QCheckBox(Str("Прикрепить к выделенной группе"), this);
    GroupChk->setObjectName(QStringLiteral("GroupChk"));
    SubChk = new QCheckBox(Str("Прикрепить к выделенной подгруппе"), this);
    SubChk->setObjectName(QStringLiteral("SubChk"));
    root->addWidget(CodePlusGroupChk);
    root->addWidget(GroupChk);
    root->addWidget(SubChk);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setValue(0);
    root->addWidget(Progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ImportBtn = new QPushButton(Str("Импорт..."), this);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ExitBtn = new QPushButton(Str("&Выход"), this);
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    buttons->addWidget(ImportBtn);
    buttons->addWidget(ExitBtn);
    root->addLayout(buttons);

    connect(FileBtn, &QPushButton::clicked, this, [this] { ChooseFile(); });
    connect(ImportBtn, &QPushButton::clicked, this, [this] { Import(); });
    connect(ExitBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last, when the widgets and their captions exist.
    LocalizeForm(this);
}

void TImpStfsForm::ChooseFile()
{
    const QString file =
        Dialogs().OpenFileName(Str("Импорт справочника материалов из файла MS Excel"),
                               FileE->text(), Str("Excel files (*.xls *.xlsx);;All files (*)"));
    // An empty answer means nothing was chosen; the path already typed then stays.
    if (!file.isEmpty())
        FileE->setText(file);
}

bool TImpStfsForm::Import()
{
    const QString file = FileE->text().trimmed();
    // No is the default button, and anything but Yes ends the import before the row numbers are
    // even read.
    if (Dialogs().Question(Str("Загрузить данные из файла формата MS Excel <") + file +
                               QStringLiteral(">?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    bool fromOk = false;
    bool toOk = false;
    TStuffImportOptions o;
    o.FirstRow = FromE->text().trimmed().toInt(&fromOk);
    o.LastRow = ToE->text().trimmed().toInt(&toOk);
    // toInt clears its flag for empty, non-numeric or overflowing text. Equal numbers pass, so 5
    // to 5 is a valid range, while 5 to 4 or a start of 0 is refused.
    if (!fromOk || !toOk || o.FirstRow < 1 || o.LastRow < o.FirstRow) {
        ShowWarning(Str("Номера строк \"с:\" и \"по:\" должны быть целыми числами, \"с:\" не "
                        "больше \"по:\"."));
        return false;
    }
    o.CodePlusGroup = CodePlusGroupChk->isChecked();
    // The subgroup wins when both are ticked.
    o.TargetList = SubChk->isChecked() ? FSub : GroupChk->isChecked() ? FGroup : 0;
    // The bar counts sheet rows from 0, not from the first row read, so that RowShown can pass its
    // row number on unchanged. A range of 1000 to 1970 therefore starts about half full.
    Progress->setRange(0, o.LastRow);
    Progress->setValue(o.FirstRow);
    // The row in work beside the progress; painted at once, while the import holds the thread.
    o.RowShown = [this](int row) {
        RowL->setText(Str("Обработка строки: ") + QString::number(row));
        Progress->setValue(row);
        RowL->repaint();
        Progress->repaint();
    };
    QString text;
    // A std::exception is turned into an error box here; the steps after the try block run only
    // when the import returned normally.
    try {
        text = RunStuffImport(FDb, file, SheetE->text().trimmed(), o);
    } catch (const std::exception& e) {
        // The row line keeps the row at which the import stopped.
        ShowError(QString::fromStdString(e.what()));
        return false;
    }
    // Fills the bar whatever row was reported last.
    Progress->setValue(o.LastRow);
    RowL->clear();
    ShowMessage(text);
    return true;
}
