// The course window base: card entries and the rich text.
#include "courses/window/OrdWindow.h"
#include "courses/window/OrdWindowParts.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/shell/ModuleNames.h"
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
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/FieldBinder.h"
#include "core/ui/GridColumns.h"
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

#include <utility>

using namespace OrdWindowParts;

// --- card entries
// ---------------------------------------------------------------------------------

namespace {

QList<QVariantMap> ReadRows(TDatabase& db, const QString& sql, double key)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("K"), key);
    QList<QVariantMap> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        QVariantMap row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row.insert(q.FieldName(i).toUpper(), q.Fields(i).Value());
        rows << row;
    }
    return rows;
}

void InsertRow(TDatabase& db, const QString& table, const QVariantMap& row)
{
    QStringList columns, values;
    QVariantMap params;
    int i = 0;
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++i) {
        if (!TDatabase::IsIdentifier(it.key()))
            throw EDatabaseError(QStringLiteral("Недопустимое имя столбца: ") + it.key());
        columns << it.key();
        values << QStringLiteral(":P%1").arg(i);
        params.insert(QStringLiteral("P%1").arg(i), it.value());
    }
    TQuery q(&db);
    q.SetSql(
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.SetParam(it.key(), it.value());
    q.ExecSql();
}

void ExecKeyed(TDatabase& db, const QString& sql, double key)
{
    TQuery q(&db);
    q.SetSql(sql);
    q.SetParam(QStringLiteral("K"), key);
    q.ExecSql();
}

} // namespace

QMap<double, TKeptCardEntry>& OrdWindowParts::KeptCardEntries()
{
    static QMap<double, TKeptCardEntry> kept;
    return kept;
}

void OrdWindowParts::KeepCardEntry(TDatabase& db, double noteNo)
{
    TKeptCardEntry entry;
    const QList<QVariantMap> note =
        ReadRows(db, QStringLiteral("select * from NOTES where NOTE_NO = :K"), noteNo);
    entry.Exists = !note.isEmpty();
    if (entry.Exists) {
        entry.Note = note.first();
        entry.Params =
            ReadRows(db, QStringLiteral("select * from ORDPAS where OPA_NOTE_NO = :K"), noteNo);
    }
    KeptCardEntries().insert(noteNo, entry);
}

void OrdWindowParts::RestoreKeptCardEntries(TDatabase& db)
{
    const QMap<double, TKeptCardEntry> kept = std::exchange(KeptCardEntries(), {});
    if (kept.isEmpty())
        return;
    try {
        TTransactionScope tx(&db);
        bool notes = false, params = false;
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            if (!it->Exists) {
                ExecKeyed(db, QStringLiteral("delete from NOTES where NOTE_NO = :K"), it.key());
                continue;
            }
            ExecKeyed(db, QStringLiteral("delete from ORDPAS where OPA_NOTE_NO = :K"), it.key());
            ExecKeyed(db, QStringLiteral("delete from NOTES where NOTE_NO = :K"), it.key());
            InsertRow(db, QStringLiteral("NOTES"), it->Note);
            for (const QVariantMap& row : it->Params)
                InsertRow(db, QStringLiteral("ORDPAS"), row);
            notes = true;
            params = params || !it->Params.isEmpty();
        }
        // The keys drawn for the rows written again stay drawn: a sequence that went back with
        // the rolled-back work is moved past them.
        if (notes)
            db.NextSequenceValue(QStringLiteral("NOTE_NO_SEQ"));
        if (params)
            db.NextSequenceValue(QStringLiteral("OPA_NO_SEQ"));
        tx.Commit();
    } catch (const EDatabaseError& e) {
        ShowError(L("Записи в карте не сохранены: ") + e.Message);
    }
}

namespace {
QList<double> CourseNoteKeys(TDatabase& db, double ordNo)
{
    QList<double> keys;
    for (const QVariantMap& row :
         ReadRows(db, QStringLiteral("select NOTE_NO from NOTES where NOTE_ORD_NO = :K"), ordNo))
        keys << row.value(QStringLiteral("NOTE_NO")).toDouble();
    return keys;
}
} // namespace

void TOrdWindowForm::InsNoteClick()
{
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(L("Окно \"Запись в карте\" в этой версии недоступно."));
        return;
    }
    if (!Dm().CanWriteLines(TOrdLineKind::Other))
        return;
    // The new entry is the course's: its client and first specialist, of type "D", without an
    // organisation.
    TOrdsDM& dm = Dm();
    if (TUdiDM* udi = UdiDM()) {
        udi->NewPerNo = dm.OrdNumber(QStringLiteral("ORD_PAT_NO"));
        udi->NewOrgNo = 0;
        udi->NewOrdNo = dm.OrdNo();
        udi->NewDocNo = dm.OrdNumber(QStringLiteral("ORD_DOC1_NO"));
        udi->NewNoteType = QStringLiteral("D");
    }
    TDatabase& db = *dm.Database();
    const QList<double> before = CourseNoteKeys(db, dm.OrdNo());
    const bool stored = OpenRecordWindow(RecordForm::OrvNote, 0);
    if (TUdiDM* udi = UdiDM())
        udi->NewNoteType.clear();
    if (stored) {
        for (double key : CourseNoteKeys(db, dm.OrdNo()))
            if (!before.contains(key))
                KeepCardEntry(db, key);
        RefreshNotes();
        Modified();
    }
}

void TOrdWindowForm::UpdNoteClick()
{
    if (!FNotes->Active() || FNotes->IsEmpty())
        return;
    if (!HasRecordOpener(RecordForm::OrvNote)) {
        ShowMessage(L("Окно \"Запись в карте\" в этой версии недоступно."));
        return;
    }
    const double key = FNotes->FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
    if (OpenRecordWindow(RecordForm::OrvNote, key)) {
        KeepCardEntry(*Dm().Database(), key);
        RefreshNotes();
    }
}

void TOrdWindowForm::DelNoteClick()
{
    if (!FNotes->Active() || FNotes->IsEmpty() || !Dm().CanWriteLines(TOrdLineKind::Other))
        return;
    if (!AskYesNo(L("Удалить запись в карте?")))
        return;
    const double key = FNotes->FieldByName(QStringLiteral("NOTE_NO")).AsFloat();
    ExecSqlText(QStringLiteral("delete from NOTES where NOTE_NO = :No"),
                {{QStringLiteral("No"), key}});
    KeepCardEntry(*Dm().Database(), key);
    RefreshNotes();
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
