#pragma once

#include "core/ui/EditorForm.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TQuery;

// "Подразделение": the record dialog of one division, shown by the edit protocol on the edit
// module's single-record division query (Tag 1 insert, 2 edit). When it closes, by any button,
// the navigator's state receives the division's key, code, name and colour.
class TDivTwoForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TDivTwoForm(QWidget* parent = nullptr);

    QLineEdit* IdE;
    QLineEdit* ParentE; // "Род.:" read-only until the administrator's key word is typed
    QLineEdit* CodeE;
    QLineEdit* NameE;
    QPlainTextEdit* NotesE;
    QPlainTextEdit* SchStrE;
    QLineEdit* ColorE;
    QPushButton* SetColorBtn;
    QLineEdit* DirDotE;
    QLineEdit* DirDocE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The ten header and footer files, by column.
    QLineEdit* FileEdit(const QString& column) const;

    // Handles one typed character (the key word unlocks the parent field for the administrator).
    void CharTyped(QChar c);
    bool ParentUnlocked() const;
    // The colour of a stored value (blue-green-red); invalid for an empty or non-numeric text.
    static QColor ColorOfText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void done(int result) override;

private:
    void PaintColor();
    void ChooseColor();
    void ChooseFolder(QLineEdit* edit, const QString& start);
    void ChooseFile(QLineEdit* edit);

    TQuery* FUdi;
    std::vector<std::pair<QString, QLineEdit*>> FFileEdits;
};
