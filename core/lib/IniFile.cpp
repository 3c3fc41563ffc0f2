/*
 * Turns initialisation-file text into an ordered list of entries with a hash index over the keys,
 * and writes that list back out. Load decodes the bytes and hands the text to Parse, reads go
 * through the index, and WriteString edits the list in memory, so a change reaches the disk with
 * Save. Section headers, keys and kept lines share the one list, told apart by Kept and an empty
 * Key. The index stores list positions, so it has to be rebuilt when an insertion shifts them.
 */
#include "core/lib/IniFile.h"

#include "core/rtf/RtfCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

TIniFile::TIniFile(const QString& fileName)
{
    Load(fileName);
}

bool TIniFile::Load(const QString& fileName)
{
    // The name is stored before the file is opened: after a failed load the object is empty, but
    // Save can still create the file under that name.
    FFileName = fileName;
    FEntries.clear();
    FIndex.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    const QString text = DecodeLegacyText(bytes);
    // Bytes that come back unchanged when the text is encoded as UTF-8 count as UTF-8, which
    // includes plain ASCII. A byte-order mark also means UTF-8, whatever the comparison gives.
    FCp1251 = text.toUtf8() != bytes && !bytes.startsWith("\xEF\xBB\xBF");
    Parse(text);
    return true;
}

void TIniFile::Parse(const QString& text)
{
    FEntries.clear();
    FIndex.clear();
    QString section;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u';') || line.startsWith(u'#')) {
            FEntries.append({section, QString(), line, true});
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            FEntries.append({section, QString(), QString()}); // keeps empty sections visible
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c". A line
        // without "=", or starting with it, is kept as text.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) {
            FEntries.append({section, QString(), line, true});
            continue;
        }
        // In file order; a key given twice keeps its last value.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The text was split at line feeds, so none can occur in either name and the joined pair
        // stays unambiguous.
        const QString id = Norm(section) + u'\n' + Norm(key);
        const auto it = FIndex.constFind(id);
        if (it != FIndex.cend()) {
            FEntries[*it].Value = value;
        } else {
            FIndex.insert(id, int(FEntries.size()));
            FEntries.append({section, key, value, false});
        }
    }
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const auto it = FIndex.constFind(Norm(section) + u'\n' + Norm(key));
    return it == FIndex.cend() ? def : FEntries[*it].Value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    bool ok = false;
    // A missing key reads as an empty text, which fails the conversion just as "12abc" does; both
    // give the default.
    const int v = ReadString(section, key).toInt(&ok);
    return ok ? v : def;
}

bool TIniFile::SectionExists(const QString& section) const
{
    const QString s = Norm(section);
    for (const TEntry& e : FEntries)
        if (!e.Kept && Norm(e.Section) == s)
            return true;
    return false;
}

QStringList TIniFile::Sections() const
{
    QStringList sections;
    for (const TEntry& e : FEntries)
        if (!e.Kept && e.Key.isEmpty())
            sections << e.Section;
    return sections;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const auto breaksLine = [](const QString& text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator || c == u'\v' || c == u'\f' || c == u'\x85';
        });
    };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value) || key.trimmed().isEmpty() ||
        key.contains(u'=') || section.contains(u']'))
        return false;
    const QString id = Norm(section) + u'\n' + Norm(key);
    const auto it = FIndex.constFind(id);
    if (it != FIndex.cend()) {
        FEntries[*it].Value = value;
        return true;
    }
    // New keys go after the last key of their section (kept lines after it, such as closing
    // dashes, stay below), or into a new section at the end.
    int pos = int(FEntries.size());
    for (int i = int(FEntries.size()) - 1; i >= 0; --i)
        if (!FEntries[i].Kept && Norm(FEntries[i].Section) == Norm(section)) {
            pos = i + 1;
            break;
        }
    // The position also equals the list size when the section's last entry ends the list, so
    // SectionExists decides whether a header is needed.
    if (pos == FEntries.size() && !SectionExists(section)) {
        FEntries.append({section, QString(), QString()});
        pos = int(FEntries.size());
    }
    FEntries.insert(pos, {section, key, value, false});
    // The insertion moved the later entries by one, so the stored positions are computed anew.
    FIndex.clear();
    for (int i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].Key.isEmpty())
            FIndex.insert(Norm(FEntries[i].Section) + u'\n' + Norm(FEntries[i].Key), i);
    return true;
}

bool TIniFile::Save() const
{
    QString text;
    for (const TEntry& e : FEntries) {
        if (e.Kept) {
            text += e.Value + QStringLiteral("\r\n");
        } else if (e.Key.isEmpty()) {
            // Parse drops blank lines, so the separating one is produced here, except at the top
            // of the file.
            if (!text.isEmpty())
                text += QStringLiteral("\r\n");
            text += u'[' + e.Section + QStringLiteral("]\r\n");
        } else {
            text += e.Key + u'=' + e.Value + QStringLiteral("\r\n");
        }
    }
    QByteArray bytes;
    if (FCp1251) {
        for (const QChar c : text) {
            const int b = UnicodeToCp1251(c.unicode());
            bytes.append(b < 0 ? '?' : char(b));
        }
    } else {
        bytes = text.toUtf8();
    }
    // QSaveFile writes to a temporary file and replaces the old one at commit, so a failed write
    // leaves the old settings in place and returns false.
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}
