// The course window base: card entries and the rich text.
#include "courses/window/OrdWindow.h"
#include "courses/window/OrdWindowParts.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/db/ColumnWidths.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Amounts.h"
#include "core/lib/BaseLib.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Lib.h"
#include "core/lib/LibData.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/lib/Messages.h"
#include "core/lib/UdiData.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
#include "core/ui/Guarded.h"
#include "core/ui/ListExport.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace OrdWindowParts;

// --- card entries
// ---------------------------------------------------------------------------------

void TOrdWindowForm::InsNoteClick()
{
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(L("Окно \"Запись в карте\" в этой версии недоступно."));
        return;
    }
    if (!NotesWritable() || !Dm().CanWriteLines(TOrdLineKind::Other))
        return;
    // The new entry is the course's: its client and first specialist, without an organisation.
    // Its kind is the entry editor's own ("Z", shown among the client's records): the course
    // hands over no kind, where a note's "D" kept the entry out of the card's records.
    TOrdsDM& dm = Dm();
    if (TUdiDM* udi = UdiDM()) {
        udi->NewPerNo = dm.OrdNumber(QStringLiteral("ORD_PAT_NO"));
        udi->NewOrgNo = 0;
        udi->NewOrdNo = dm.OrdNo();
        udi->NewDocNo = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
        udi->NewNoteType.clear();
    }
    // A new course's row is posted first, as it stands now: the entry's store keeps it with the
    // entry, so that the entry always has its course.
    if (Tag == 1 && dm.UdiQuery().State() == TQuery::TState::Insert) {
        if (CardEntryFieldsFilled()) {
            const bool posted = Guarded([&] {
                Binder().Store();
                TQuery& udi = dm.UdiQuery();
                udi.Post();
                udi.Edit();
                return true;
            });
            if (!posted)
                return;
            FPosted = true;
        } else {
            ShowMessage(L("Перед тем, как вставлять шаблонную запись из файла, пожалуйста "
                          "заполните все обязательные (подчеркнутые) поля."));
        }
    }
    const bool stored = OpenRecordWindow(RecordForm::OrvNote, 0);
    if (stored) {
        RefreshNotes();
        Modified();
    }
}

void TOrdWindowForm::UpdNoteClick()
{
    if (!FNotes->Active() || FNotes->IsEmpty() || !NotesWritable())
        return;
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(L("Окно \"Запись в карте\" в этой версии недоступно."));
        return;
    }
    const double key = FNotes->FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
    if (OpenRecordWindow(RecordForm::OrvNote, key))
        RefreshNotes();
}

void TOrdWindowForm::DelNoteClick()
{
    if (!FNotes->Active() || FNotes->IsEmpty() || !NotesWritable() ||
        !Dm().CanWriteLines(TOrdLineKind::Other))
        return;
    if (!AskYesNo(L("Удалить запись в карте?")))
        return;
    const QVariantMap key{
        {QStringLiteral("No"), FNotes->FieldByName(QStringLiteral("NOTE_NO")).AsFloat()}};
    // The entry goes with its values and its links to stored files. A delete the user confirmed
    // stays deleted, as an entry added here stays: inside the course's transaction it is stored
    // as the entry editor's OK stores (the course's work so far with it, its totals written with
    // its lines), so that the course's Cancel no longer brings the entry back.
    const bool deleted = Guarded([&] {
        TDatabase* db = Dm().Database();
        TTransactionScope tx(db, TTransactionScope::TMode::Savepoint);
        ExecSqlText(QStringLiteral("delete from ORDPAS where OPA_NOTE_NO = :No"), key);
        ExecSqlText(
            QStringLiteral("delete from FILINN where FIN_TAB_KEY = 'NOTE' and FIN_TAB_NO = :No"),
            key);
        ExecSqlText(QStringLiteral("delete from NOTES where NOTE_NO = :No"), key);
        tx.Commit();
        if (!tx.Began() && db->InTransaction())
            db->CommitAndContinue();
        return true;
    });
    RefreshNotes();
    if (!deleted)
        return;
    Modified();
}

// --- rich text -----------------------------------------------------------------------------------

bool TOrdWindowForm::OpenTemplateFile(const QString& fileName)
{
    if (QFileInfo(fileName).suffix().toUpper() != u"RTF") {
        ShowWarning(L("Выбранный файл не является файлом формата RTF."));
        return false;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(L("Не удалось открыть файл ") + fileName + L(": ") + f.errorString());
        return false;
    }
    QString error;
    if (!RtfToDocument(f.readAll(), TextM->document(), &error)) {
        ShowError(error);
        return false;
    }
    Binder().SetChanged(true);
    Modified();
    FillTemplateClick();
    return true;
}

void TOrdWindowForm::OpenTemplateClick()
{
    const QString file =
        Dialogs().OpenFileName(L("Открыть"), UserTemplatesDir,
                               L("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)"));
    if (!file.isEmpty())
        OpenTemplateFile(file);
}

void TOrdWindowForm::FillTemplateClick()
{
    if (!LibDM())
        return;
    LibDM()->FillRVTemplate(TextM, Dm().OrdNumber(QStringLiteral("ORD_PAT_NO")), Dm().OrdNo(), 0, 0,
                            0, 0, 0, 0);
    Modified();
}

void TOrdWindowForm::PreviewTextClick()
{
    PreviewRichEdit(TextM);
}

void TOrdWindowForm::PrintTextClick()
{
    PrintRichEdit(TextM, QString());
}

namespace {
// Each row of the list in its order, composed by `row`; the list returns to its row.
QString JoinRows(TQuery& q, const std::function<QString(TQuery&)>& row)
{
    QString text;
    if (!q.Active() || q.IsEmpty())
        return text;
    const int at = q.RecNo();
    for (q.First(); !q.Eof(); q.Next())
        text += row(q);
    q.SetRecNo(at);
    return text;
}
} // namespace

void TOrdWindowForm::InsertDiasText()
{
    TextM->insertPlainText(JoinRows(Dm().TabDiaQuery(), [](TQuery& q) {
        return u'<' + q.FieldByName(QStringLiteral("DIA_CODE")).AsString() + QStringLiteral("> ") +
               q.FieldByName(QStringLiteral("DIA_TEXT")).AsString() + u';';
    }));
}

void TOrdWindowForm::InsertJobsText()
{
    TextM->insertPlainText(JoinRows(Dm().TabJobQuery(), [](TQuery& q) {
        return u'<' + q.FieldByName(QStringLiteral("JOB_DENOTE")).AsString() +
               QStringLiteral("> ") + q.FieldByName(QStringLiteral("JOB_NAME")).AsString() + u';';
    }));
}

void TOrdWindowForm::InsertStfsText()
{
    TextM->insertPlainText(JoinRows(Dm().TabStfQuery(), [](TQuery& q) {
        return q.FieldByName(QStringLiteral("STUFF_NAME")).AsString() + u';';
    }));
}

void TOrdWindowForm::AlignText(Qt::Alignment alignment)
{
    TextM->setAlignment(alignment);
}

void TOrdWindowForm::IndentText(int delta)
{
    QTextCursor c = TextM->textCursor();
    QTextBlockFormat f = c.blockFormat();
    f.setLeftMargin(qBound(0.0, f.leftMargin() + delta, 200.0));
    c.mergeBlockFormat(f);
    TextM->setTextCursor(c);
}

void TOrdWindowForm::ParagraphBackgroundClick()
{
    QMessageBox::StandardButton answer;
    {
        // The dialogs service titles its boxes with AppTitle: lent the question's own title.
        const struct TTitle
        {
            QString Saved = AppTitle;
            ~TTitle() { AppTitle = Saved; }
        } restore;
        AppTitle = L("Фон параграфа");
        answer = Dialogs().Question(L("Сделать фон выбранного параграфа прозрачным??\n(ДА - "
                                      "сделать прозрачным; Нет - выбрать цвет)"),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                    QMessageBox::Cancel);
    }
    QTextCursor c = TextM->textCursor();
    QTextBlockFormat f = c.blockFormat();
    if (answer == QMessageBox::Yes) {
        f.clearBackground();
    } else if (answer == QMessageBox::No) {
        const QColor start =
            f.background().style() == Qt::NoBrush ? QColor(Qt::white) : f.background().color();
        const QColor chosen = QColorDialog::getColor(start, this, L("Фон параграфа"));
        if (!chosen.isValid())
            return;
        f.setBackground(chosen);
    } else {
        return;
    }
    c.setBlockFormat(f);
    TextM->setTextCursor(c);
    Modified();
}
