/*
 * Turns one sheet of a workbook file into a grid of text cells. The first bytes of the file choose
 * between a zip book, read as a stream of XML, and a binary book read through FreeXL; both book
 * classes offer the same Open, Names and ReadSheet, so one template drives either. Open has to
 * come first, because it fills the sheet names whose positions ReadSheet takes as its index.
 * Failures travel back as false with a text in an optional error pointer, and a sheet that fails
 * halfway is discarded. Limits and the progress callback are handed down with the request and
 * checked while cells are being read.
 */
#include "core/lib/SheetReader.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QXmlStreamReader>
#include <freexl.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <memory>

namespace {

// The shift gives 268435456 bytes; the refusal texts shift it back by 20 to show 256.
constexpr qint64 MaxPartBytes = qint64(256) << 20; // an XML part larger than this is refused

// Packs a position into one hash key: the row sits above the low 20 bits and the column fills
// them. Row 2, column 3 gives 2 * 1048576 + 3 = 2097155. Keys stay distinct as long as the column
// is below 1048576, far above the sheet width allowed here.
qint64 CellKey(int row, int column)
{
    return (qint64(row) << 20) | qint64(column);
}

// Fifteen significant digits hide the tail of binary fractions: a stored 0.30000000000000004 comes
// out as 0.3. Both book formats use it, so the same number reads alike from either.
QString NumberText(double value)
{
    return QString::number(value, 'g', 15);
}

// --- .xlsx ---------------------------------------------------------------------------------------

class TXlsxBook
{
public:
    // Must succeed before ReadSheet is called: it creates the archive object and fills the name
    // and target lists that ReadSheet indexes.
    bool Open(const QString& fileName, QString* error)
    {
        FZip = std::make_unique<QuaZip>(fileName);
        if (!FZip->open(QuaZip::mdUnzip)) {
            Fail(error, QStringLiteral("Не удалось открыть файл %1").arg(fileName));
            return false;
        }
        return ReadSheetList(error);
    }

    const QStringList& Names() const { return FNames; }

    // Reads the shared strings first, since cells refer to them by index, then streams the sheet
    // itself. Progress therefore runs from the start twice when the book has both parts, each time
    // against the size of the part being read.
    bool ReadSheet(int index, TSheetData& data, QString* error, const TSheetReading& how)
    {
        QStringList shared;
        // The shared strings part is optional. Without it the list stays empty, and books that
        // keep their texts inside the cells still read. The block also closes this part before the
        // archive is moved on to the sheet.
        if (FZip->setCurrentFile(QStringLiteral("xl/sharedStrings.xml"), QuaZip::csInsensitive)) {
            QuaZipFile file(FZip.get());
            if (!file.open(QIODevice::ReadOnly)) {
                Fail(error, QStringLiteral("Не удалось прочитать часть xl/sharedStrings.xml"));
                return false;
            }
            TPartReading part{&file, how, error};
            // The size the archive states is checked before any parsing, so an oversized part is
            // refused at once; Going repeats the check against what has really been read.
            if (file.usize() > MaxPartBytes)
                return part.Refuse(QStringLiteral("Часть книги больше %1 МБ: она не читается.")
                                       .arg(MaxPartBytes >> 20));
            if (!SharedStrings(part, shared))
                return false;
        }
        // An index outside the list yields an empty name, which ends in the same refusal as a part
        // that the archive does not hold.
        const QString name = FTargets.value(index);
        if (name.isEmpty() || !FZip->setCurrentFile(name, QuaZip::csInsensitive)) {
            Fail(error, QStringLiteral("В книге нет части %1").arg(name));
            return false;
        }
        QuaZipFile file(FZip.get());
        if (!file.open(QIODevice::ReadOnly)) {
            Fail(error, QStringLiteral("Не удалось прочитать часть %1").arg(name));
            return false;
        }
        TPartReading part{&file, how, error};
        if (file.usize() > MaxPartBytes)
            return part.Refuse(QStringLiteral("Часть книги больше %1 МБ: она не читается.")
                                   .arg(MaxPartBytes >> 20));
        return ParseSheet(part, shared, data);
    }

private:
    static void Fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
    }

    // Loads a whole part into memory, which suits the small directory parts; the sheet and the
    // shared strings are streamed instead. A null `error` makes a failure silent.
    bool Part(const QString& name, QByteArray& out, QString* error)
    {
        if (name.isEmpty() || !FZip->setCurrentFile(name, QuaZip::csInsensitive)) {
            Fail(error, QStringLiteral("В книге нет части %1").arg(name));
            return false;
        }
        QuaZipFile file(FZip.get());
        if (!file.open(QIODevice::ReadOnly) || file.usize() > MaxPartBytes) {
            Fail(error, QStringLiteral("Не удалось прочитать часть %1").arg(name));
            return false;
        }
        // Asks for one byte more than the bound, so that a part longer than its stated size shows
        // up as too large instead of being cut off unnoticed.
        out = file.read(MaxPartBytes + 1);
        if (out.size() > MaxPartBytes) {
            Fail(error, QStringLiteral("Не удалось прочитать часть %1").arg(name));
            return false;
        }
        return true;
    }

    // Fills FNames and FTargets side by side, one entry in each per sheet, in the order of the
    // workbook part. The relationships part maps a sheet's id to the path of its XML.
    bool ReadSheetList(QString* error)
    {
        QByteArray book, rels;
        if (!Part(QStringLiteral("xl/workbook.xml"), book, error))
            return false;
        QHash<QString, QString> targets;
        // No error is passed because this part may be missing: the map then stays empty and the
        // sheets fall back to numbered paths.
        if (Part(QStringLiteral("xl/_rels/workbook.xml.rels"), rels, nullptr)) {
            QXmlStreamReader x(rels);
            while (!x.atEnd()) {
                if (x.readNext() == QXmlStreamReader::StartElement &&
                    x.name() == QLatin1String("Relationship")) {
                    QString target = x.attributes().value(QLatin1String("Target")).toString();
                    // Targets come either from the archive root or relative to xl/. Both
                    // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
                    // "xl/worksheets/sheet1.xml", the form in which the archive is searched.
                    if (target.startsWith(u'/'))
                        target = target.mid(1);
                    else
                        target = QStringLiteral("xl/") + target;
                    targets.insert(x.attributes().value(QLatin1String("Id")).toString(), target);
                }
            }
        }
        QXmlStreamReader x(book);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement ||
                x.name() != QLatin1String("sheet"))
                continue;
            const QXmlStreamAttributes a = x.attributes();
            QString rid;
            // Compares the local name, so the relationship id is found whatever namespace prefix
            // the book uses; "sheetId" is a different name and does not match.
            for (const QXmlStreamAttribute& attr : a)
                if (attr.name() == QLatin1String("id"))
                    rid = attr.value().toString();
            FNames << a.value(QLatin1String("name")).toString();
            QString target = targets.value(rid);
            // The name has already been appended, so the size is this sheet's number from 1: the
            // first sheet falls back to sheet1.xml.
            if (target.isEmpty())
                target = QStringLiteral("xl/worksheets/sheet%1.xml").arg(FNames.size());
            FTargets << target;
        }
        // The loop also ends on malformed XML, so the error state has to be asked for afterwards
        // to tell a damaged book from a finished one.
        if (x.hasError()) {
            Fail(error, QStringLiteral("Книга повреждена: %1").arg(x.errorString()));
            return false;
        }
        return true;
    }

    // One XML part read as a stream from the archive: it tells how far it has come and stops
    // when the reading is cancelled.
    struct TPartReading
    {
        // File, How and Error are borrowed from the caller, so this object must not outlive the
        // ReadSheet call that builds it.
        QuaZipFile* File;
        const TSheetReading& How;
        QString* Error;
        int Steps = 0;

        // Asked every so many elements; false when cancelled (the error then says so).
        bool Going()
        {
            // The real work happens on every 4096th call only, which keeps the callback cheap; a
            // part with fewer steps than that never reports progress and cannot be cancelled.
            if (++Steps % 4096 != 0)
                return true;
            // Guards against a part whose stated size was smaller than what it unpacks to.
            if (File->pos() > MaxPartBytes)
                return Refuse(QStringLiteral("Часть книги больше %1 МБ: она не читается.")
                                  .arg(MaxPartBytes >> 20));
            if (!How.Progress)
                return true;
            if (How.Progress(File->pos(), File->usize()))
                return true;
            Fail(Error, QStringLiteral("Чтение книги отменено."));
            return false;
        }
        // Returns false in every case, so a caller can store the message and leave in one
        // statement.
        bool Refuse(const QString& text)
        {
            Fail(Error, text);
            return false;
        }
    };

    // Text of an <si> or <is> element: every <t> inside it, phonetic runs (<rPh>) left out.
    static QString InlineText(QXmlStreamReader& x)
    {
        // The reader stands on the opening element, whose name is kept to recognise its end. On
        // return that end element has been consumed. For runs "ab" and "c" followed by a phonetic
        // run "x" the result is "abc".
        const QString end = x.name().toString();
        QString text;
        int phonetic = 0;
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("rPh"))
                    ++phonetic;
                else if (x.name() == QLatin1String("t") && phonetic == 0)
                    text += x.readElementText();
            } else if (token == QXmlStreamReader::EndElement) {
                if (x.name() == QLatin1String("rPh"))
                    --phonetic;
                else if (x.name() == end)
                    break;
            }
        }
        return text;
    }

    // Appends one entry per <si>, empty ones too, because cells address the strings by position
    // and a skipped entry would shift all later ones.
    static bool SharedStrings(TPartReading& part, QStringList& out)
    {
        const TSheetLimits& limits = part.How.Limits;
        QXmlStreamReader x(part.File);
        qint64 chars = 0;
        while (!x.atEnd()) {
            if (!part.Going())
                return false;
            if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("si"))
                continue;
            // Checked before the string is added, so exactly MaxSharedStrings entries are still
            // accepted.
            if (out.size() >= limits.MaxSharedStrings)
                return part.Refuse(QStringLiteral("В книге больше %1 общих строк: она не "
                                                  "читается.")
                                       .arg(limits.MaxSharedStrings));
            out << InlineText(x);
            // Counts characters over the whole list, since a modest number of very long strings
            // could use as much memory as a huge number of short ones.
            chars += out.last().size();
            if (chars > limits.MaxSharedChars)
                return part.Refuse(QStringLiteral("Общие строки книги длиннее %1 знаков: она не "
                                                  "читается.")
                                       .arg(limits.MaxSharedChars));
        }
        if (x.hasError())
            return part.Refuse(QStringLiteral("Книга повреждена: %1").arg(x.errorString()));
        return true;
    }

    // Walks the sheet with a running row and column, because references on rows and cells may be
    // left out. Only cells with text reach `data`; on failure the cells stored so far remain
    // there, and ReadFrom clears them.
    static bool ParseSheet(TPartReading& part, const QStringList& shared, TSheetData& data)
    {
        const TSheetLimits& limits = part.How.Limits;
        const auto tooFar = [&part, &limits] {
            return part.Refuse(QStringLiteral("На листе больше %1 строк или %2 столбцов: он не "
                                              "читается.")
                                   .arg(limits.MaxRow)
                                   .arg(limits.MaxColumn));
        };
        QXmlStreamReader x(part.File);
        int row = 0, column = 0;
        qint64 cells = 0;
        while (!x.atEnd()) {
            if (!part.Going())
                return false;
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("row")) {
                bool ok = false;
                const qint64 r = x.attributes().value(QLatin1String("r")).toLongLong(&ok);
                // A row without a usable number follows the previous one: after row 5 comes 6. The
                // value stays 64-bit until the bound is checked, so a huge number is refused
                // rather than cut down to an int.
                const qint64 next = ok && r > 0 ? r : qint64(row) + 1;
                if (next > limits.MaxRow)
                    return tooFar();
                row = int(next);
                column = 0;
            } else if (x.name() == QLatin1String("c")) {
                // Counted before the content is looked at, so empty and merely formatted cells use
                // up the bound as well.
                if (++cells > limits.MaxCells)
                    return part.Refuse(QStringLiteral("На листе больше %1 ячеек: он не читается.")
                                           .arg(limits.MaxCells));
                const QXmlStreamAttributes a = x.attributes();
                int r = 0, c = 0;
                // A reference overrides the running position: "C7" sets row 7 and column 3, and a
                // following cell without a reference lands in column 4.
                if (ParseCellRef(a.value(QLatin1String("r")).toString(), r, c)) {
                    row = r;
                    column = c;
                } else {
                    ++column;
                }
                // Applies to a cell met before any row element, when no row has been set yet.
                if (row == 0)
                    row = 1;
                if (row > limits.MaxRow || column > limits.MaxColumn)
                    return tooFar();
                const QString type = a.value(QLatin1String("t")).toString();
                QString value;
                bool inlineSeen = false;
                // Consumes everything up to the cell's end tag. Only the value and the inline
                // string are kept; a formula's text is passed over, so its stored result is what
                // gets read.
                while (!x.atEnd()) {
                    const auto token = x.readNext();
                    if (token == QXmlStreamReader::StartElement) {
                        if (x.name() == QLatin1String("v"))
                            value = x.readElementText();
                        else if (x.name() == QLatin1String("is")) {
                            value = InlineText(x);
                            inlineSeen = true;
                        }
                    } else if (token == QXmlStreamReader::EndElement &&
                               x.name() == QLatin1String("c")) {
                        break;
                    }
                }
                QString text;
                // The value is an index from 0 into the shared strings. An index that is out of
                // range or not a number gives an empty text, and the cell is not stored.
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    text = ok ? shared.value(i) : QString();
                } else if (type == QLatin1String("inlineStr") || inlineSeen ||
                           type == QLatin1String("str") || type == QLatin1String("b") ||
                           type == QLatin1String("e")) {
                    // Taken as written, without number formatting: a string "007" keeps its zeros,
                    // while an untyped 007 goes through the branch below and becomes 7.
                    text = value;
                } else {
                    bool ok = false;
                    const double d = value.toDouble(&ok);
                    // What does not parse as a number is kept as it stands rather than lost.
                    text = ok ? NumberText(d) : value;
                }
                if (!text.isEmpty())
                    data.SetCell(row, column, text);
            }
        }
        if (x.hasError())
            return part.Refuse(QStringLiteral("Лист поврежден: %1").arg(x.errorString()));
        return true;
    }

    std::unique_ptr<QuaZip> FZip;
    QStringList FNames;
    QStringList FTargets;
};

// --- .xls ----------------------------------------------------------------------------------------

class TXlsBook
{
public:
    ~TXlsBook()
    {
        if (FHandle)
            freexl_close(FHandle);
    }

    bool Open(const QString& fileName, QString* error)
    {
        // The handle is set back to null after a failed open, so the destructor has nothing to
        // close.
        if (freexl_open(QFile::encodeName(fileName).constData(), &FHandle) != FREEXL_OK) {
            FHandle = nullptr;
            if (error)
                *error = QStringLiteral("Не удалось открыть файл %1").arg(fileName);
            return false;
        }
        unsigned int count = 0;
        freexl_get_info(FHandle, FREEXL_BIFF_SHEET_COUNT, &count);
        for (unsigned int i = 0; i < count; ++i) {
            const char* name = nullptr;
            freexl_get_worksheet_name(FHandle, static_cast<unsigned short>(i), &name);
            // A sheet whose name cannot be had still gets an empty entry, which keeps list
            // positions equal to FreeXL's worksheet numbers.
            FNames << QString::fromUtf8(name ? name : "");
        }
        return true;
    }

    const QStringList& Names() const { return FNames; }

    bool ReadSheet(int index, TSheetData& data, QString* error, const TSheetReading& how)
    {
        unsigned int rows = 0;
        unsigned short columns = 0;
        // FreeXL's size and cell calls work on the active worksheet, so the selection has to come
        // before both. The index counts from 0, while the message shows it from 1.
        if (freexl_select_active_worksheet(FHandle, static_cast<unsigned short>(index)) !=
                FREEXL_OK ||
            freexl_worksheet_dimensions(FHandle, &rows, &columns) != FREEXL_OK) {
            if (error)
                *error = QStringLiteral("Не удалось прочитать лист %1").arg(index + 1);
            return false;
        }
        // The dimensions are read inclusively: cells past the end answer with an error.
        qint64 cells = 0;
        for (unsigned int r = 0; r <= rows; ++r) {
            // Row 0 is included, so the callback hears of the reading before the first cell and
            // can cancel right away; after that it is asked at rows 256, 512 and so on.
            if (how.Progress && r % 256 == 0 && !how.Progress(r, qint64(rows) + 1)) {
                if (error)
                    *error = QStringLiteral("Чтение книги отменено.");
                return false;
            }
            if (qint64(r) + 1 > how.Limits.MaxRow)
                break;
            for (unsigned int c = 0; c <= columns && c < 0xffff; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(FHandle, r, static_cast<unsigned short>(c), &v) !=
                    FREEXL_OK)
                    continue;
                QString text;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = NumberText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // FreeXL hands over dates and times as ready text, so they share the path of
                    // strings. Types not listed leave the text empty, and the cell is skipped.
                    text = QString::fromUtf8(v.value.text_value ? v.value.text_value : "");
                    break;
                default:
                    break;
                }
                if (text.isEmpty())
                    continue;
                if (++cells > how.Limits.MaxCells) {
                    if (error)
                        *error = QStringLiteral("На листе больше %1 ячеек: он не читается.")
                                     .arg(how.Limits.MaxCells);
                    return false;
                }
                // FreeXL counts rows and columns from 0, TSheetData from 1.
                data.SetCell(int(r) + 1, int(c) + 1, text);
            }
        }
        return true;
    }

private:
    const void* FHandle = nullptr;
    QStringList FNames;
};

// Only the content decides, so a wrong file extension does no harm. A file that cannot be opened
// or is shorter than four bytes counts as no zip and goes to the .xls reader, whose own open
// reports the failure.
bool IsZip(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(4) == QByteArray("PK\x03\x04", 4);
}

// An exact name wins over a number: with sheets "2" and "Data" the text "2" gives index 0, while
// with "Jan" and "Feb" it gives 1. Spaces are trimmed for the number but not for the name. Returns
// -1 when neither fits.
int SheetIndex(const QStringList& names, const QString& sheet)
{
    const int byName = int(names.indexOf(sheet));
    if (byName >= 0)
        return byName;
    bool ok = false;
    const int n = sheet.trimmed().toInt(&ok);
    if (ok && n >= 1 && n <= names.size())
        return n - 1;
    return -1;
}

// The common course for both formats. TBook needs only Open, Names and ReadSheet with matching
// signatures; no base class is involved.
template <class TBook>
bool ReadFrom(TBook& book, const QString& fileName, const QString& sheet, TSheetData& data,
              QString* error, const TSheetReading& how)
{
    if (!book.Open(fileName, error))
        return false;
    const int index = SheetIndex(book.Names(), sheet);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("В книге %1 нет листа %2").arg(fileName, sheet);
        return false;
    }
    if (!book.ReadSheet(index, data, error, how)) {
        // Drops the cells stored before the failure or cancellation, so a caller cannot take part
        // of a sheet for the whole.
        data = TSheetData();
        return false;
    }
    return true;
}

} // namespace

std::function<bool(qint64, qint64)> SheetReadingProgress(const QString& fileName)
{
    // Held by a shared pointer because std::function copies its callable: the copies drive the
    // same dialog, which goes away with the last of them.
    auto dialog = std::make_shared<QProgressDialog>(
        QStringLiteral("Чтение книги %1...").arg(QFileInfo(fileName).fileName()),
        QStringLiteral("Отмена"), 0, 1000, QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("SheetProgress"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(500);
    // Together with the cap of 999 below, this keeps the dialog from closing or resetting itself
    // between the parts of one reading.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    return [dialog](qint64 done, qint64 total) {
        // Scales to thousandths: 500 of 2000 gives 250. A total of zero shows 0 instead of
        // dividing by it.
        dialog->setValue(total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 999)) : 0);
        // The reading runs in the calling thread, so without this a click on the cancel button
        // would not be noticed.
        QCoreApplication::processEvents();
        return !dialog->wasCanceled();
    };
}

QString TSheetData::Cell(int row, int column) const
{
    return FCells.value(CellKey(row, column));
}

void TSheetData::SetCell(int row, int column, const QString& text)
{
    // Positions below 1 are ignored silently. Setting a cell again replaces its text, and the row
    // and column counts only ever grow, even for an empty text.
    if (row < 1 || column < 1)
        return;
    FCells.insert(CellKey(row, column), text);
    FRowCount = std::max(FRowCount, row);
    FColumnCount = std::max(FColumnCount, column);
}

// Accepts ASCII letters followed by ASCII digits and nothing else, so "A", "12", "$A$1" and "A0"
// are refused. `row` and `column` are written only on success.
bool ParseCellRef(const QString& ref, int& row, int& column)
{
    int i = 0, c = 0, r = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        // Letters count in base 26 with A as 1: for "AB12" the column is 1 * 26 + 2 = 28 and the
        // row 12. Testing the bound after each letter, as after each digit below, also keeps a
        // long text from overflowing the int.
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit() || ref[i].unicode() >= 128)
            return false;
        r = r * 10 + (ref[i].unicode() - '0');
        if (r > 1048576)
            return false;
    }
    if (r < 1)
        return false;
    row = r;
    column = c;
    return true;
}

// Opens the book just for its list of sheets; no cells are read, and the file is released on
// return. `names` keeps its old content when the call fails.
bool ReadSheetNames(const QString& fileName, QStringList& names, QString* error)
{
    if (!QFile::exists(fileName)) {
        if (error)
            *error = QStringLiteral("Файл %1 не найден.").arg(fileName);
        return false;
    }
    if (IsZip(fileName)) {
        TXlsxBook book;
        if (!book.Open(fileName, error))
            return false;
        names = book.Names();
        return true;
    }
    TXlsBook book;
    if (!book.Open(fileName, error))
        return false;
    names = book.Names();
    return true;
}

bool ReadSheet(const QString& fileName, const QString& sheet, TSheetData& data, QString* error,
               const TSheetReading& how)
{
    // Cleared before the first check, so that early refusals also leave no cells from an earlier
    // reading.
    data = TSheetData();
    if (!QFile::exists(fileName)) {
        if (error)
            *error = QStringLiteral("Файл %1 не найден.").arg(fileName);
        return false;
    }
    if (IsZip(fileName)) {
        TXlsxBook book;
        return ReadFrom(book, fileName, sheet, data, error, how);
    }
    TXlsBook book;
    return ReadFrom(book, fileName, sheet, data, error, how);
}
