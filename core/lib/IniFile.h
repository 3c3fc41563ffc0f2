#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The program's karvelin.ini: sections and keys with Cyrillic names, in UTF-8 or cp1251 (the
// original program wrote cp1251). Sections and keys are matched without regard to case, as the
// Windows initialisation-file routines did. Writing keeps the file's encoding.
class TIniFile
{
public:
    TIniFile() = default;
    explicit TIniFile(const QString& fileName);

    bool Load(const QString& fileName);
    bool Save() const;
    QString FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& def = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int def = 0) const;
    // Refuses (false, nothing written) a line break in the section, key or value, a key that is
    // empty or holds "=", and a section that holds "]": each would make the saved file say
    // something else than what was written.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool SectionExists(const QString& section) const;
    // The sections in file order, each once.
    QStringList Sections() const;
    // Writes the file in cp1251 (the encoding other installations read) instead of UTF-8; a file
    // loaded in cp1251 keeps it anyway.
    void SetCp1251(bool on) { FCp1251 = on; }

    // Replaces the settings by the text, already decoded (an empty text leaves none). Lines that
    // are neither sections nor keys (comments, closing dashes) are kept as they are and written
    // back in their place. The file name and the encoding stay.
    void Parse(const QString& text);

private:
    struct TEntry
    {
        QString Section;
        QString Key;
        QString Value; // for a kept line: the line itself
        bool Kept = false;
    };
    static QString Norm(const QString& s) { return s.trimmed().toUpper(); }
    QString FFileName;
    bool FCp1251 = false;
    QList<TEntry> FEntries;     // in file order
    QHash<QString, int> FIndex; // "SECTION\nKEY" -> entry
};
