#pragma once

// PDF results in the registry: the inbox folder "Input" inside the documents folder, whose PDF
// files become records of the registry; the recognition of a record's template form by the
// forms' keywords; and the extraction of the values from the text of the PDF's first page.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The inbox: the documents folder + "Input/".
QString PdfInboxFolder(const QString& documentsFolder);
// The inbox's folder of the files whose name no record can keep (a backslash in it, or too
// long): they are said once and moved there, with their journals.
extern const QString PdfInboxRejectedFolder;
// The PDF files waiting there, sorted by name: regular, readable, non-hidden files whose name
// ends in ".pdf" (any case); links and folders are skipped. Base names only.
QStringList ListPdfInbox(const QString& inboxFolder);

struct TPdfInboxReport
{
    QStringList Imported; // the names as they came
    QList<double> Notes;  // their records
    QStringList Failed;   // "name: reason"; the file stays in the inbox
};

// Takes every listed file in: the record's key is drawn first; the file is moved into the
// documents folder under "<key>_<name>" (never over an existing file) with its journal (the same
// name with ".log"), the record is written and committed (NOTE_FILE the stored name), and only
// then the journal (made when missing) gets "[Журнал] Импортировано и перемещено ..\Input". A
// failed record puts file and journal back as they came. Only regular files lying in the inbox
// are taken; one whose name no record can keep goes to PdfInboxRejectedFolder. `status` hears "Импорт: i из n" and "Принято: i из n".
TPdfInboxReport ImportPdfInbox(const QString& documentsFolder, const QStringList& names,
                               const QDateTime& now,
                               const std::function<void(const QString&)>& status = {});

// --- recognition ---------------------------------------------------------------------------------

struct TKeywordForm
{
    double PliNo = 0;
    QString Name;
    QString Keyword;
};
// The template forms whose keyword occurs in the text (case-sensitive), in the order of their keys.
QList<TKeywordForm> RecognizeForms(const QString& text);
// The question asked for one recognised form.
QString RecognizeQuestion(const QString& formName, bool tableHasRows);

// --- extraction ----------------------------------------------------------------------------------

// The text between the labels: from the first occurrence of `word1` to the first of `word2`
// (which must come after it). With c1 = 0 the text strictly between them; otherwise from the
// start of `word1` to the first character of `word2`. Empty when either label is missing or
// empty, or the second does not follow the first.
QString LabelFragment(const QString& text, const QString& word1, const QString& word2, int c1);

struct TExtractReport
{
    int Written = 0;
    int Skipped = 0;          // labels not found or an empty fragment
    QStringList NotConverted; // "parameter: text"
};
// Fills the record's value rows from the text: strings, numbers (point or comma) and dates by
// their parameter's type, each row's fragment cut by its form row (PIL_C1, PIL_C2, PIL_CX); all
// in one transaction. Rows whose text does not convert are reported and left as they were.
TExtractReport ExtractValues(double noteNo, const QString& text);
