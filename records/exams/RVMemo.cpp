/*
 * Gathers value records into one editable rich-text document and saves it as RTF. Gather walks the
 * selected grid rows and passes each to AddRecord, which appends at the end of Memo, so repeated
 * calls accumulate. Type 2 records have their text fetched from NOTES by key, and other types use
 * the title already present in the query row. SaveRtf then writes whatever Memo holds at that
 * moment, manual edits included.
 */
#include "records/exams/RVMemo.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/PreData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "records/exams/LabsData.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A missing row and an empty text both come back as an empty array, which AddRecord treats as
// nothing to add.
QByteArray NoteText(double noteNo)
{
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select NOTE_TEXT from NOTES where NOTE_NO = :No"));
    q.SetParam(QStringLiteral("No"), noteNo);
    q.Open();
    return q.Eof() ? QByteArray() : q.Fields(0).AsBytes();
}

} // namespace

TRVMemoForm::TRVMemoForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RVMemoForm"));
    setWindowTitle(QStringLiteral("Текст в формате RVF"));
    Memo = new QTextEdit;
    Memo->setObjectName(QStringLiteral("Memo"));
    SaveBtn = new QPushButton(QStringLiteral("Сохранить RTF..."));
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    ExitBtn = new QPushButton(QStringLiteral("&Выход"));
    ExitBtn->setObjectName(QStringLiteral("ExitBtn"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(SaveBtn);
    row->addStretch(1);
    row->addWidget(ExitBtn);
    layout->addLayout(row);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveRtf(); });
    connect(ExitBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Without a primary screen the height counts as 768, which gives a 750 pixel window; a 1080
    // pixel screen gives 972.
    const int screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size().height() : 768;
    resize(800, screen <= 768 ? 750 : qRound(screen * 0.9));
}

// For type 2 the name and title are ignored. Text that is empty or can't be decoded returns before
// the document is touched, so it leaves neither a blank paragraph nor a separator.
void TRVMemoForm::AddRecord(double noteNo, int type, const QString& name, const QString& title)
{
    // This is a separate cursor on the document, so the place where the user has clicked in Memo
    // doesn't affect where the record lands.
    QTextCursor cursor(Memo->document());
    cursor.movePosition(QTextCursor::End);
    if (type == 2) {
        const QByteArray text = NoteText(noteNo);
        if (text.isEmpty())
            return;
        QTextDocument doc;
        if (!BlobToRichText(text, &doc) || doc.isEmpty())
            return;
        if (!Memo->document()->isEmpty())
            cursor.insertBlock();
        cursor.insertFragment(QTextDocumentFragment(&doc));
        // The separator: a red dotted rule.
        cursor.insertHtml(QStringLiteral("<hr style=\"border-top: 1px dotted red; color: red\"/>"));
        return;
    }
    if (title.isEmpty())
        return;
    // A new block is started only when something precedes it, which keeps the first record from
    // following an empty paragraph.
    if (!Memo->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(name + QStringLiteral(": ") + title);
}

bool TRVMemoForm::Gather(TQuery& values, QTableView* grid)
{
    if (!values.Active() || values.IsEmpty()) {
        ShowMessage(QStringLiteral("Список записей пуст."));
        return false;
    }
    return ForEachSelectedRow(
        values, grid, QStringLiteral("NOTE_NO"), QString(), [&](const TField&) {
            // The try block sits inside the row callback, so a failing record doesn't end the walk
            // over the remaining rows.
            try {
                AddRecord(values.FieldByName(QStringLiteral("NOTE_NO")).AsFloat(),
                          values.FieldByName(QStringLiteral("PAS_TYPE")).AsInteger(),
                          values.FieldByName(QStringLiteral("PAS_NAME")).AsString(),
                          values.FieldByName(QStringLiteral("NOTE_TITLE")).AsString());
            } catch (const std::exception&) {
                // A record that cannot be read is left out.
            }
        });
}

// A given file name skips the dialog. Otherwise the dialog proposes the FileStem name in the
// documents folder, or a plain relative name when PreDM() is null.
bool TRVMemoForm::SaveRtf(const QString& fileName)
{
    QString file = fileName;
    if (file.isEmpty()) {
        const QString folder = PreDM() ? PreDM()->DocsDir : QString();
        file = Dialogs().SaveFileName(
            QStringLiteral("Сохранить -> rtf"),
            QDir(folder).filePath(SafeBaseName(FileStem) + QStringLiteral(".rtf")),
            QStringLiteral("Rich Text Files (*.rtf)"));
        if (file.isEmpty())
            return false;
    }
    QFile out(file);
    // The write is attempted only after a successful open, and either failure gives the same
    // message and false. Opening for writing truncates an existing file.
    if (!out.open(QIODevice::WriteOnly) || out.write(DocumentToRtf(Memo->document())) < 0) {
        ShowError(QStringLiteral("Не могу сохранить файл ") + file);
        return false;
    }
    return true;
}
